/*
 * Edits a preview copy of an instrument and hands back the finished record when the user leaves.
 * The sections and the kind's own panel work on a shared PreviewSession, whose onRebuild hook
 * makes the page refresh its display and sections. Leaving gives the preview's settings the edited
 * instrument's id and state, while deleting answers with an empty value. Either way closeWith
 * releases the preview's subscriptions, function block and display before it emits the answer and
 * pops the page. m_closed and m_released keep these steps from running twice.
 */
#include "quorvane_m/widget_settings/widget_settings_page.h"

#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signal_data_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signal_list.h"
#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/instrument_data_wiring.h"
#include "quorvane_m/widget_settings/panel_bundles.h"
#include "quorvane_m/widget_settings/signal_section_edits.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace widget_settings {

using instruments::ControlWidgetCopy;
using instruments::ControlWidgetRecord;
using instruments::ControlWidgetType;
using shell::AppLocalizations;

namespace {

constexpr int kAppBarHeight = 56;
constexpr int kRowHeight = 56;

QFrame* sectionDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName("divider");
    line->setFixedHeight(1);
    line->setStyleSheet("background: " + ui_kit::colors::divider.name(QColor::HexArgb) + ";");
    return line;
}

// A row that runs `tap` when pressed and released on it.
class TapRow : public QWidget
{
public:
    // An empty `tap` is allowed and leaves the row without effect.
    TapRow(std::function<void()> tap, QWidget* parent) : QWidget(parent), m_tap(std::move(tap))
    {
        setMinimumHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that took the press, wherever the pointer is by then.
        // The rect test drops a press that was dragged off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_tap)
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

QLabel* rowText(const QString& text, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString("color: %1; font-size: %2px; background: transparent;")
                             .arg(color.name(QColor::HexArgb))
                             .arg(pixelSize));
    return label;
}

bool isKind(const instruments::ControlWidget& record,
            std::initializer_list<ControlWidgetType> kinds)
{
    for (const auto kind : kinds)
        if (record.type() == kind)
            return true;
    return false;
}

// Button, image and general property carry no signals on this page.
bool withoutSignals(const instruments::ControlWidget& record)
{
    return isKind(record, {ControlWidgetType::button, ControlWidgetType::image,
                           ControlWidgetType::generalProperty});
}

bool showsLegendSwitch(const instruments::ControlWidget& record)
{
    if (withoutSignals(record))
        return false;
    // A digital meter loses the switch from its second signal on: with one signal or none it is
    // shown, with two it is not. The other kinds with signals keep it for any number.
    return !(record.type() == ControlWidgetType::digitalMeter && record.signalIds().size() > 1);
}

void dropFocusOf(QWidget* widget)
{
    // Reaches the children that exist now, at any depth. Children made later keep their own
    // policy, so this has to run again after the display takes a new record.
    widget->setFocusPolicy(Qt::NoFocus);
    for (auto* child : widget->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
}

// Stands in for the preview repository's addSignal. The parameters are taken by value because the
// coroutine can be suspended after the page has gone; `closed` is shared with the page and tells
// it so.
QCoro::Task<bool> guardedFftAdd(instruments::FftWidgetRepository::AddSignal add,
                                std::shared_ptr<bool> closed, common::SignalInfo signal,
                                std::shared_ptr<instruments::FftWidgetRepository> repository)
{
    if (*closed || !add)
        co_return false;
    // `repository` is passed as a copy, not moved, because the release below still needs it after
    // the wait.
    const bool added = co_await add(std::move(signal), repository);
    if (*closed) {
        // The page went while the block was being set up: it goes too, and
        // nothing is subscribed for the preview any more.
        releaseFunctionBlock(*repository);
        co_return false;
    }
    co_return added;
}

} // namespace

QString kindText(ControlWidgetType kind)
{
    switch (kind) {
    case ControlWidgetType::led:
        return AppLocalizations::kindLed;
    case ControlWidgetType::bar:
        return AppLocalizations::kindBar;
    case ControlWidgetType::analogMeter:
        return AppLocalizations::kindAnalogMeter;
    case ControlWidgetType::digitalMeter:
        return AppLocalizations::kindDigitalMeter;
    case ControlWidgetType::recorder:
        return AppLocalizations::kindRecorder;
    case ControlWidgetType::button:
        return AppLocalizations::kindButton;
    case ControlWidgetType::map:
        return AppLocalizations::kindMap;
    case ControlWidgetType::vectorScope:
        return AppLocalizations::kindVectorScope;
    case ControlWidgetType::recorder2D:
        return AppLocalizations::kindRecorder2D;
    case ControlWidgetType::image:
        return AppLocalizations::kindImage;
    case ControlWidgetType::generalProperty:
        return AppLocalizations::kindProperty;
    // Kinds without a case of their own share one general word, both in the page title and in the
    // delete question.
    default:
        return AppLocalizations::kindWidget;
    }
}

// `widget` must not be null: it is dereferenced to make the preview, and the session in turn
// supplies the text for the title controller.
WidgetSettingsPage::WidgetSettingsPage(ControlWidgetRecord widget, WidgetSettingsDeps deps,
                                       QWidget* parent)
    : QWidget(parent), m_widget(std::move(widget)), m_deps(std::move(deps)),
      m_session(std::make_shared<PreviewSession>(makePreview(*m_widget), m_deps.signalCatalogue)),
      m_closedFlag(std::make_shared<bool>(false)),
      m_titleController(QString::fromStdString(m_session->preview()->name()))
{
    setObjectName("WidgetSettingsPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#WidgetSettingsPage { background: " + ui_kit::colors::background.name() + "; }");
    // Comes before the display and the sections are made, so that they meet the repository with
    // its guarded addSignal.
    guardFftPreview();
    // The hook holds a bare `this`, which is why the destructor has to clear it.
    m_session->onRebuild = [this] {
        rebuild();
    };
    // Must precede the next steps: the display is parented to m_previewHolder and the sections are
    // added to m_sections, both made here.
    buildFrame();
    if (m_deps.makeDisplay)
        m_display = m_deps.makeDisplay(m_session->preview(), m_previewHolder);
    if (m_display) {
        m_previewHolder->layout()->addWidget(m_display);
        dropFocusOf(m_display);
    }
    // No panel is made in this pass, because m_shownOnce is still false; the first show event adds
    // it.
    rebuildSections();
    layoutForSize();
}

WidgetSettingsPage::~WidgetSettingsPage()
{
    // A page that never stood on a stack had no close to release at. (The
    // stack itself may be half gone here: it is not looked at.)
    if (!m_wasOnStack)
        releasePreview();
    // A callback that has locked the session can keep it alive past the page. With the hook
    // cleared, a later change can't call into a destroyed page.
    m_session->onRebuild = nullptr;
}

// Wraps addSignal of an FFT preview so that a call landing after the page has closed undoes its
// own work. Other kinds, and an FFT without a repository, are left alone.
void WidgetSettingsPage::guardFftPreview()
{
    const auto* fft = dynamic_cast<const instruments::FFTWidget*>(m_session->preview().get());
    if (!fft || !fft->fftWidgetRepository())
        return;
    auto& repository = *fft->fftWidgetRepository();
    // The unwrapped function is kept because leave() puts it into the finished instrument.
    m_fftAddSignal = repository.addSignal;
    // Calls still running when the page closes read the flag when they land.
    repository.addSignal = [add = m_fftAddSignal, closed = m_closedFlag](
                               common::SignalInfo signal,
                               std::shared_ptr<instruments::FftWidgetRepository> target) {
        return guardedFftAdd(add, closed, std::move(signal), std::move(target));
    };
}

// Gives the part that holds the preview in the current orientation. It is null until layoutForSize
// has run once.
QWidget* WidgetSettingsPage::previewArea() const
{
    return m_landscape ? m_landscapePreview : m_portraitPreview;
}

// Makes the parts that last as long as the page. The preview holder and the scroll area get no
// place in a layout here; layoutForSize moves them into a body that it remakes when the
// orientation changes.
void WidgetSettingsPage::buildFrame()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("appBar");
    m_appBar = bar;
    // The bar is drawn in every frame of the page, whatever covers the rest.
    bar->installEventFilter(this);
    bar->setFixedHeight(kAppBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet("#appBar { background: " + ui_kit::colors::bar.name() + "; }");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new QPushButton("arrow_back", bar);
    back->setObjectName("backButton");
    back->setFont(ui_kit::iconFont(24));
    back->setFlat(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    back->setStyleSheet("color: white; border: none;");
    connect(back, &QPushButton::clicked, this, [this] { onBackRequested(); });
    row->addWidget(back);
    m_title = new QLabel(AppLocalizations::editPrefix + kindText(m_widget->type()), bar);
    m_title->setObjectName("title");
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet("color: white; font-size: 20px;");
    row->addWidget(m_title, 1);
    // Balances the back button on the other side, so the title sits close to the middle of the
    // bar.
    row->addSpacing(ui_kit::kTouchTarget);
    page->addWidget(bar);

    // The preview is shown but takes no input.
    m_previewHolder = new QWidget(this);
    m_previewHolder->setObjectName("previewHolder");
    // The attribute also covers the children, so mouse input passes the display by. Keyboard focus
    // is a separate matter, handled by dropFocusOf.
    m_previewHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previewHolder->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QVBoxLayout(m_previewHolder);
    holder->setContentsMargins(8, 8, 8, 8);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("sectionsScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_sectionsBody = new QWidget(m_scroll);
    m_sectionsBody->setObjectName("sections");
    m_sections = new QVBoxLayout(m_sectionsBody);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(0);
    m_scroll->setWidget(m_sectionsBody);

    // Stays alive through section rebuilds, which take it out of the layout and put it back, so a
    // panel inside it can keep its state.
    m_panelArea = new QWidget(m_sectionsBody);
    m_panelArea->setObjectName("widget_specific_settings");
    auto* panelColumn = new QVBoxLayout(m_panelArea);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
}

// Places the preview beside the sections or above them. It runs from the constructor, the first
// show and each resize, but makes a new body just for the first call and a change of orientation.
void WidgetSettingsPage::layoutForSize()
{
    // A square page counts as landscape. At 800 by 600 the preview gets a fixed width of 400 and
    // the sections take the rest; at 600 by 800 the preview goes on top.
    const bool landscape = width() >= height();
    // With the orientation unchanged, adjusting one size is enough. Remaking the body on each
    // resize step would rebuild the tile and move the display for nothing.
    if (m_layoutMade && landscape == m_landscape) {
        if (m_landscape)
            m_landscapePreview->setFixedWidth(width() / 2);
        else
            m_previewHolder->setFixedHeight(
                width() / 2 > kPortraitPreviewHeight * 2 ? kPortraitPreviewHeight : width() / 2);
        return;
    }
    m_landscape = landscape;
    m_layoutMade = true;
    // The lasting parts leave the old body before it goes.
    m_previewHolder->setParent(this);
    m_scroll->setParent(this);
    // Deleting the body destroys the tile or the landscape column inside it, so the pointers to
    // them are cleared along with it.
    if (m_body) {
        delete m_body;
        m_landscapePreview = nullptr;
        m_portraitPreview = nullptr;
        m_portraitTile = nullptr;
    }
    m_body = new QWidget(this);
    m_body->setObjectName("body");
    // The cast relies on buildFrame having given the page a QVBoxLayout. The stretch of 1 hands
    // the body the height left under the bar.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body, 1);
    if (m_landscape) {
        auto* row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_landscapePreview = new QWidget(m_body);
        m_landscapePreview->setObjectName("landscape_preview");
        auto* column = new QVBoxLayout(m_landscapePreview);
        column->setContentsMargins(0, 0, 0, 0);
        // Lifts the fixed height that portrait sets on the holder. Without this, turning to
        // landscape would leave the preview at its portrait height instead of filling the column.
        m_previewHolder->setMinimumHeight(0);
        m_previewHolder->setMaximumHeight(QWIDGETSIZE_MAX);
        column->addWidget(m_previewHolder);
        m_landscapePreview->setFixedWidth(width() / 2);
        row->addWidget(m_landscapePreview);
        row->addWidget(m_scroll, 1);
    } else {
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(m_previewHolder);
        // The height is half the page width as long as that is at most twice
        // kPortraitPreviewHeight; on a wider page it is kPortraitPreviewHeight itself.
        m_previewHolder->setFixedHeight(
            width() / 2 > kPortraitPreviewHeight * 2 ? kPortraitPreviewHeight : width() / 2);
        m_portraitTile = new GroupingWidget(
            m_previewExpanded, AppLocalizations::preview,
            [this](bool expanded) {
                // The state is kept in the page, not just in the tile, so a tile made after
                // turning to landscape and back opens as the user left it.
                m_previewExpanded = expanded;
                if (m_portraitTile)
                    m_portraitTile->setValue(expanded);
            },
            content, GroupingWidget::chevronIcons(), m_body);
        m_portraitTile->setObjectName("vertical_preview");
        m_portraitPreview = m_portraitTile;
        column->addWidget(m_portraitTile);
        column->addWidget(m_scroll, 1);
    }
    // Changing a widget's parent hides it in Qt, so both moved parts have to be shown again.
    m_previewHolder->show();
    m_scroll->show();
}

void WidgetSettingsPage::rebuild()
{
    // After release the display is deleted and the preview's subscriptions are gone, so a late
    // change of the session must not build anything new.
    if (m_released)
        return;
    adoptPreviewRecord();
    rebuildSections();
}

// Passes the session's current record to the display unless it already shows that one. Focus is
// dropped again in case the new record brought new child widgets.
void WidgetSettingsPage::adoptPreviewRecord()
{
    if (!m_display || m_display->record() == m_session->preview())
        return;
    m_display->setRecord(m_session->preview());
    dropFocusOf(m_display);
}

// Clears the column and builds it anew from the current preview, so each row shows the record as
// it is now. The kind decides which rows appear; the panel area alone is reused.
void WidgetSettingsPage::rebuildSections()
{
    // Old sections may be the sender of this rebuild: they go later.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* old = item->widget(); old && old != m_panelArea) {
            // Hidden at once because deleteLater waits for the event loop; until then old and new
            // rows would otherwise be visible together.
            old->hide();
            old->deleteLater();
        }
        // Frees the layout's entry only. A layout item does not own its widget, so m_panelArea
        // survives this.
        delete item;
    }
    const auto& preview = *m_session->preview();
    const bool noSignals = withoutSignals(preview);

    // 1: the button type for a button, the signals for the kinds that have them.
    if (preview.type() == ControlWidgetType::button)
        m_sections->addWidget(makeButtonTypeRow());
    else if (!noSignals)
        if (QWidget* signalSection = makeSignalSection())
            m_sections->addWidget(signalSection);

    // 2, 3: the legend switch.
    if (showsLegendSwitch(preview)) {
        m_sections->addWidget(sectionDivider(m_sectionsBody));
        auto* legend = new GroupingWidget(
            preview.showLegend(), AppLocalizations::showLegend,
            [weak = std::weak_ptr<PreviewSession>(m_session)](bool show) {
                // The weak pointer keeps a row that is waiting for deletion from prolonging the
                // session's life. A click that comes after the session has gone does nothing.
                const auto session = weak.lock();
                if (!session)
                    return;
                ControlWidgetCopy changes;
                changes.showLegend = show;
                // Starts from the session's preview at the time of the click, not from the record
                // the row was built with, so edits made in between are kept.
                session->replace(copyKeepingRepository(*session->preview(), changes));
            },
            nullptr, GroupingWidget::checkBoxIcons(), m_sectionsBody);
        legend->setObjectName("list_tile_show_legend");
        m_sections->addWidget(legend);
    }

    // 4: the divider above the title.
    if (!noSignals && preview.type() != ControlWidgetType::button)
        m_sections->addWidget(sectionDivider(m_sectionsBody));

    // 5: the title.
    if (preview.type() != ControlWidgetType::image) {
        const QString title = preview.type() == ControlWidgetType::button
                                  ? AppLocalizations::caption
                              : preview.type() == ControlWidgetType::generalProperty
                                  ? AppLocalizations::showTitle
                                  : AppLocalizations::customWidgetTitle;
        // A general property gets the title switch without a row for editing the name. An image
        // skips the whole section.
        QWidget* content =
            preview.type() == ControlWidgetType::generalProperty ? nullptr : makeTitleRow();
        auto* section = new GroupingWidget(
            preview.showTitle(), title,
            [weak = std::weak_ptr<PreviewSession>(m_session)](bool show) {
                const auto session = weak.lock();
                if (!session)
                    return;
                ControlWidgetCopy changes;
                changes.showTitle = show;
                session->replace(copyKeepingRepository(*session->preview(), changes));
            },
            content, GroupingWidget::checkBoxIcons(), m_sectionsBody);
        section->setObjectName("list_tile_custom_name");
        m_sections->addWidget(section);
    }

    // 6: the kind's own panel, kept while the kind stays.
    m_sections->addWidget(m_panelArea);
    m_panelArea->show();
    // Before the first show the page may not yet be in its final window, and the panel's context
    // looks up the stack and the notice host from the page. showEvent makes the first panel
    // instead.
    if (m_shownOnce)
        updatePanel();

    // 7: deleting, with the permission.
    if (!m_deps.users || m_deps.users->hasPermission(shell::AppPermission::canDeleteWidget)) {
        // Without a user repository the row is shown as well: the permission is tested only where
        // there is someone to ask.
        m_sections->addWidget(sectionDivider(m_sectionsBody));
        m_sections->addWidget(makeDeleteRow());
    }
    m_sections->addStretch(1);
}

// Keeps the panel in step with the preview: same kind, new values; other kind, new panel; no
// values, no panel.
void WidgetSettingsPage::updatePanel()
{
    const auto values = panelValuesFor(m_session);
    const std::optional<ControlWidgetType> kind =
        values ? std::optional(panelKindOf(*values)) : std::nullopt;
    // A panel that stays keeps its child widgets and what they hold. Reading `*values` is valid
    // here because a panel is made only together with a kind taken from values, so an equal kind
    // means that values exist.
    if (m_panel && kind == m_panelKind) {
        m_panel->setValues(*values);
        return;
    }
    if (m_panel) {
        // The panel may be the sender of the change that led here, so it is hidden now and deleted
        // once control is back in the event loop.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    m_panelKind = kind;
    if (!values)
        return;
    PanelContext context;
    context.screen = this;
    // Uses the stack found by watchStack, which is why showEvent calls that first. A lookup from
    // the page is the fallback.
    context.navigation = m_stack ? m_stack.data() : ui_kit::NavigationStack::of(this);
    context.deviceService = m_deps.deviceService;
    context.signalCatalogue = m_deps.signalCatalogue;
    context.fileDialogs = m_deps.fileDialogs;
    context.notices = ui_kit::NoticeHost::of(this);
    context.clock = m_deps.clock;
    context.imagesDirectory = m_deps.imagesDirectory;
    m_panel = m_deps.panels.make(*values, context, m_panelArea);
    // The factory may give no panel for a kind. m_panel then stays null, and the next update asks
    // the factory again.
    if (m_panel) {
        m_panelArea->layout()->addWidget(m_panel);
        m_panel->show();
    }
}

// Gives a map a list of signal groups and the other kinds a list of single signals. Without a
// signals bloc it returns null, and rebuildSections leaves the section out.
QWidget* WidgetSettingsPage::makeSignalSection()
{
    if (!m_deps.signalsBloc)
        return nullptr;
    const auto& preview = *m_session->preview();
    const auto limits = signalSectionLimits(preview.type());
    const std::weak_ptr<PreviewSession> weak = m_session;
    if (const auto* mapWidget = dynamic_cast<const map::MapWidget*>(&preview)) {
        signals_page::SignalGroupListCallbacks callbacks;
        callbacks.onGroupsChosen = [weak, catalogue = m_deps.signalCatalogue](
                                       const std::vector<std::string>& groups) {
            const auto session = weak.lock();
            // The preview may have been replaced since this list was built, so the callback casts
            // the current record again instead of keeping `mapWidget`, which could dangle.
            const auto* current =
                session ? dynamic_cast<const map::MapWidget*>(session->preview().get()) : nullptr;
            if (!current)
                return;
            // Stands in when there is no catalogue: the groups are then added with an empty list
            // of signals to draw from.
            const std::vector<common::SignalInfo> none;
            session->replace(
                addSignalGroups(*current, groups, catalogue ? catalogue->signalList() : none));
        };
        callbacks.onGroupRemoved = [weak](const std::string& group) {
            const auto session = weak.lock();
            const auto* current =
                session ? dynamic_cast<const map::MapWidget*>(session->preview().get()) : nullptr;
            if (current)
                session->replace(removeSignalGroup(*current, group));
        };
        // Reordering the groups of a map leaves the record as it is.
        callbacks.onReordered = [](int, int) {
        };
        auto* list = new signals_page::UsedSignalGroupList(
            *m_deps.signalsBloc, limits.title, mapWidget->colors(), callbacks, m_sectionsBody);
        list->setObjectName("signals_section");
        return list;
    }
    signals_page::SignalList::Options options;
    options.maximum = limits.limit;
    options.inputSignals = sectionSignalIds(preview);
    options.title = limits.title;
    options.filterDimension = preview.type() == ControlWidgetType::recorder2D ? 1 : 0;
    // A vector scope asks for at least three selected signals and sorts the tagged ones with its
    // own comparison. The other kinds keep the defaults of the list's options.
    if (preview.type() == ControlWidgetType::vectorScope) {
        options.minSelectedSignals = 3;
        options.prioritizeTag = "VectorScope";
        options.taggedSortComparator = vectorScopeSignalLess;
    }
    signals_page::SignalListCallbacks callbacks;
    // The list reports the full choice, so it replaces the former selection as a whole instead of
    // being added to it.
    callbacks.onSignalsChosen = [weak](const QList<common::SignalInfo>& chosen) {
        if (const auto session = weak.lock())
            session->replace(
                selectionReplaced(*session->preview(),
                                  std::vector<common::SignalInfo>(chosen.begin(), chosen.end())));
    };
    callbacks.onSignalRemoved = [weak](const common::SignalInfo& signal) {
        if (const auto session = weak.lock())
            session->replace(removeOneSignal(*session->preview(), signal));
    };
    callbacks.onReordered = [weak](int oldIndex, int newIndex) {
        if (const auto session = weak.lock())
            session->replace(reorderSignals(*session->preview(), oldIndex, newIndex));
    };
    auto* list = new signals_page::SignalList(*m_deps.signalsBloc, std::move(options),
                                              std::move(callbacks), m_sectionsBody);
    list->setObjectName("signals_section");
    return list;
}

QWidget* WidgetSettingsPage::makeButtonTypeRow()
{
    // A bare `this` will do here: the row is a descendant of the page and is destroyed with it.
    auto* row = new TapRow([this] { chooseButtonType(); }, m_sectionsBody);
    row->setObjectName("list_tile_button_type");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->addWidget(rowText(AppLocalizations::buttonType, 16, ui_kit::colors::white, row), 1);
    line->addWidget(rowText(AppLocalizations::startSlashStop, 16, ui_kit::colors::white, row));
    return row;
}

QWidget* WidgetSettingsPage::makeTitleRow()
{
    const auto& preview = *m_session->preview();
    // Made without a parent because rebuildSections hands it to the title section as its content.
    auto* row = new TapRow([this] { editTitle(); }, nullptr);
    row->setObjectName("list_tile_name_input");
    auto* line = new QHBoxLayout(row);
    // The left margin is 32 where the other rows have 16, which sets the name apart as belonging
    // to the switch above it.
    line->setContentsMargins(32, 0, 16, 0);
    line->addWidget(rowText(preview.type() == ControlWidgetType::button
                                ? AppLocalizations::textCaps
                                : AppLocalizations::titleCaps,
                            16, ui_kit::colors::white, row),
                    1);
    auto* name = rowText(QString::fromStdString(preview.name()), 20, ui_kit::colors::white, row);
    name->setObjectName("name");
    line->addWidget(name);
    return row;
}

QWidget* WidgetSettingsPage::makeDeleteRow()
{
    auto* row = new TapRow(
        [self = QPointer<WidgetSettingsPage>(this)] {
            if (self)
                shell::fireAndForget(self->askDelete());
        },
        m_sectionsBody);
    row->setObjectName("list_tile_delete_widget");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->addWidget(rowText(AppLocalizations::deleteCaps, 16, ui_kit::colors::error, row), 1);
    auto* icon = new QLabel("delete", row);
    icon->setFont(ui_kit::iconFont(24));
    icon->setStyleSheet("color: " + ui_kit::colors::error.name() + "; background: transparent;");
    line->addWidget(icon);
    return row;
}

// Opens the text dialog on the page's own controller. The name in the record changes when the
// dialog calls back, not while the user types.
void WidgetSettingsPage::editTitle()
{
    if (m_closed)
        return;
    ui_kit::TextInputOptions options;
    options.maxLength = kTitleMaxLength;
    const std::weak_ptr<PreviewSession> weak = m_session;
    // The controller is a member of the page, so a dialog that outlives the page finds this
    // pointer null and changes nothing.
    QPointer<ui_kit::TextController> controller(&m_titleController);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this, AppLocalizations::titleCaps, controller,
        [weak, controller] {
            const auto session = weak.lock();
            if (!session || !controller)
                return;
            ControlWidgetCopy changes;
            // The text is stored as it stands: an empty one gives an empty name.
            changes.name = controller->text().toStdString();
            session->replace(copyKeepingRepository(*session->preview(), changes));
        },
        [](const QString&) -> std::optional<QString> { return std::nullopt; }, options));
}

void WidgetSettingsPage::chooseButtonType()
{
    if (m_closed)
        return;
    const std::weak_ptr<PreviewSession> weak = m_session;
    // The lambda captures nothing on purpose. It is a temporary that ends with this statement,
    // while its coroutine lives on until the dialog closes; parameters are copied into the
    // coroutine's frame, but captures would be gone with the lambda.
    shell::fireAndForget([](QPointer<QWidget> screen,
                            std::weak_ptr<PreviewSession> weak) -> QCoro::Task<> {
        const QStringList types{AppLocalizations::startStopOption};
        // The chosen text is ignored, as the list holds a single option. Choosing it sets both the
        // start/stop action and the toggle type.
        std::function<void(const QString&)> onSelected = [weak](const QString&) {
            const auto session = weak.lock();
            const auto* button =
                session ? dynamic_cast<const instruments::ButtonWidget*>(session->preview().get())
                        : nullptr;
            if (!button)
                return;
            instruments::ButtonCopy own;
            own.buttonAction = instruments::ButtonAction::startStop;
            own.buttonType = instruments::ButtonType::toggle;
            // Uses the button's own copyWith because the action and type are fields of ButtonCopy,
            // which the general change set does not carry.
            session->replace(button->copyWith({}, own));
        };
        const std::optional<QString> selected = AppLocalizations::startStopOption;
        co_await ui_kit::showOptionsNotification(screen, AppLocalizations::buttonType, types,
                                                 std::move(onSelected), selected);
    }(this, weak));
}

void WidgetSettingsPage::onBackRequested()
{
    shell::fireAndForget(leave());
}

// Tells the user why the page stays open. leave() calls it before anything has been released, so
// editing can go on.
void WidgetSettingsPage::refuseLeave()
{
    ui_kit::NoticeHost::of(this)->showClosable(AppLocalizations::widgetMustHaveAtLeastOneSignal,
                                               ui_kit::NoticeColor::red);
}

// Makes the finished record from the preview and closes the page with it. It returns false if the
// page was already closed or leaving was refused, and true once the answer has been given.
QCoro::Task<bool> WidgetSettingsPage::leave()
{
    if (m_closed)
        co_return false;
    // Holds the record for the whole function, so the casts below stay valid while the preview is
    // being released.
    const ControlWidgetRecord preview = m_session->preview();
    // The preview has an identity of its own. Id and state are taken from the edited instrument so
    // that the result can take its place.
    ControlWidgetCopy identity;
    identity.id = m_widget->id();
    identity.state = m_widget->state();
    ControlWidgetRecord result;

    switch (preview->type()) {
    case ControlWidgetType::button:
    case ControlWidgetType::image:
        result = preview->copyWith(identity);
        break;
    case ControlWidgetType::generalProperty: {
        // A cast to a reference throws if the class does not match the kind, so the two must
        // agree.
        const auto& property = dynamic_cast<const instruments::GeneralPropertyWidget&>(*preview);
        const auto& fields = property.fields();
        instruments::GeneralPropertyCallbacks callbacks = property.propertyCallbacks();
        const auto& wiring = m_deps.wiring;
        // Callbacks are made from the preview's binding and arguments, so they follow what was
        // edited on this page. Where the wiring offers no maker, the preview's callback stays.
        if (wiring.createPropertyEditCallback)
            callbacks.onEditValue =
                wiring.createPropertyEditCallback(fields.binding, fields.procedureArguments);
        if (wiring.createPropertyWriteCallback)
            callbacks.onWriteValue = wiring.createPropertyWriteCallback(fields.binding);
        if (wiring.createCallableRunCallback)
            callbacks.onRunCallable =
                wiring.createCallableRunCallback(fields.binding, fields.procedureArguments);
        instruments::GeneralPropertyCopy own;
        own.propertyCallbacks = std::move(callbacks);
        result = property.copyWith(identity, own);
        break;
    }
    default: {
        // Kinds that reach this branch need at least one signal. The test comes first because the
        // steps after it start to give up the preview's resources.
        if (sectionSignalIds(*preview).empty()) {
            refuseLeave();
            co_return false;
        }
        if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(preview.get())) {
            const auto* edited = dynamic_cast<const instruments::FFTWidget*>(m_widget.get());
            const auto& previewRepository = fft->fftWidgetRepository();
            instruments::FftCopy own;
            if (previewRepository) {
                const auto& editedRepository = edited ? edited->fftWidgetRepository() : nullptr;
                // The finished instrument keeps the block the edited one uses.
                own.fftWidgetRepository =
                    editedRepository
                        ? previewRepository->copyWith(editedRepository->functionBlockId,
                                                      editedRepository->functionBlockSignals,
                                                      editedRepository->functionBlockAddedByApp)
                        : previewRepository->copyWith();
                // Takes the guard off again. With the page's closed flag set, the wrapped function
                // would refuse each signal added to the finished instrument.
                if (m_fftAddSignal)
                    own.fftWidgetRepository->addSignal = m_fftAddSignal;
            }
            result = fft->copyWith(identity, own);
            // Only the preview's own block and subscriptions go: the views and
            // the other instruments are left as they are.
            if (previewRepository)
                releaseFunctionBlock(*previewRepository);
        } else if (const auto* twoD =
                       dynamic_cast<const instruments::Recorder2DWidget*>(preview.get())) {
            const auto* edited = dynamic_cast<const instruments::Recorder2DWidget*>(m_widget.get());
            instruments::Recorder2DCopy own;
            // The copy takes over the function block signals of the edited instrument if it has a
            // repository, much as the FFT branch does; otherwise it is a plain copy.
            if (twoD->recorder2DRepository()) {
                own.recorder2DRepository =
                    edited && edited->recorder2DRepository()
                        ? twoD->recorder2DRepository()->copyWith(
                              edited->recorder2DRepository()->functionBlockSignals)
                        : twoD->recorder2DRepository()->copyWith();
            }
            result = twoD->copyWith(identity, own);
        } else {
            // A recorder's copy gets a repository of its own here.
            result = preview->copyWith(identity);
        }
        break;
    }
    }

    // Comes before the recorder reset below, so the preview's display and live data entry are gone
    // by the time the buffers are reset.
    releasePreview();
    // A recorder is reset before its record is handed out. resetRecorderBuffers takes no id, so
    // the call is not tied to this one instrument.
    if (const auto* recorder = dynamic_cast<const instruments::Recorder*>(result.get())) {
        if (recorder->recorderRepository())
            recorder->recorderRepository()->reset();
        if (m_deps.liveData)
            m_deps.liveData->resetRecorderBuffers();
    }
    closeWith(QVariant::fromValue(result));
    co_return true;
}

QCoro::Task<> WidgetSettingsPage::askDelete()
{
    if (m_closed)
        co_return;
    // The question can stay open longer than the page, so the confirmation checks a guarded
    // pointer before it deletes.
    QPointer<WidgetSettingsPage> self(this);
    std::function<void()> onConfirm = [self] {
        if (self)
            self->deleteWidget();
    };
    const ui_kit::ConfirmationButtons buttons;
    // Deleting happens in onConfirm and nothing follows the wait, so the coroutine does not touch
    // the page after it resumes.
    co_await ui_kit::showConfirmationNotification(
        this, AppLocalizations::deleteWidgetQuestion(kindText(m_widget->type())),
        std::move(onConfirm), AppLocalizations::operationIrreversible, buttons);
}

// Withdraws the edited instrument from the views, the live data and the property values, then
// closes. The preview's own entries under kPreviewWidgetId are withdrawn by releasePreview on the
// way through closeWith.
void WidgetSettingsPage::deleteWidget()
{
    if (m_closed)
        return;
    const auto fftRepositoryOf = [](const ControlWidgetRecord& record) {
        const auto* fft = dynamic_cast<const instruments::FFTWidget*>(record.get());
        return fft ? fft->fftWidgetRepository() : nullptr;
    };
    // Only blocks the app added go; a block taken over belongs to its device.
    if (const auto repository = fftRepositoryOf(m_widget))
        releaseFunctionBlock(*repository);
    if (const auto repository = fftRepositoryOf(m_session->preview()))
        releaseFunctionBlock(*repository);
    // Removing from the views is a coroutine that is started but not awaited, so the page closes
    // without waiting for it to finish.
    if (m_deps.views)
        shell::fireAndForget(m_deps.views->removeWidget(m_widget));
    if (m_deps.liveData)
        m_deps.liveData->removeWidget(m_widget->id());
    if (m_deps.propertyValues.unregisterInstrument)
        m_deps.propertyValues.unregisterInstrument(m_widget->id());
    // The empty answer makes openSettingsPage return nullopt, so its caller gets no record to put
    // back.
    closeWith(QVariant());
}

// Gives up what the preview holds, at most once. It is reached from leaving, from closing, from
// removal off the stack and from the destructor of a page that was never on one.
void WidgetSettingsPage::releasePreview()
{
    if (m_released)
        return;
    // Both flags are set before anything is released. rebuild() then does nothing, and an FFT call
    // still waiting in guardedFftAdd releases its block when it lands.
    m_released = true;
    *m_closedFlag = true;
    if (m_deps.liveData)
        m_deps.liveData->removeWidget(kPreviewWidgetId);
    if (m_deps.propertyValues.unregisterInstrument)
        m_deps.propertyValues.unregisterInstrument(kPreviewWidgetId);
    if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(m_session->preview().get());
        fft && fft->fftWidgetRepository())
        releaseFunctionBlock(*fft->fftWidgetRepository());
    // Now, not later: until it goes the display would subscribe "previewWidget"
    // again on the catalogue's next update. No call of it is on the stack here.
    delete std::exchange(m_display, nullptr);
}

void WidgetSettingsPage::closeWith(const QVariant& answer)
{
    if (m_closed)
        return;
    // Set before the signal goes out, so a slot that asks the page to close again finds it closed.
    m_closed = true;
    // Comes before the pop, because the handler in watchStack skips a page that is already
    // released.
    releasePreview();
    emit closed(answer);
    // Pops only while this page is on top; otherwise the call would take off a page that lies
    // above it. A page outside a stack just emits.
    if (m_stack && m_stack->top() == this)
        m_stack->pop(answer);
}

void WidgetSettingsPage::watchStack()
{
    if (m_stack)
        return;
    // Found through the page's parents, so it works only after the page has been put on a stack.
    // If there is none, m_wasOnStack stays false and the destructor does the release.
    m_stack = ui_kit::NavigationStack::of(this);
    if (!m_stack)
        return;
    m_wasOnStack = true;
    // A page taken off the stack by navigation (a disconnect's reset) closes too.
    connect(m_stack, &QStackedWidget::widgetRemoved, this, [this] {
        // The signal comes for any page that leaves the stack; a negative index shows that it was
        // this one. This path emits no answer, and m_closed then stops later attempts to leave or
        // delete.
        if (!m_released && m_stack && m_stack->indexOf(this) < 0) {
            releasePreview();
            m_closed = true;
        }
    });
}

void WidgetSettingsPage::afterFirstFrame()
{
    if (m_closed || !isVisible())
        return;
    // A user without the permission gets the page closed again with the edited instrument
    // unchanged as the answer, not an empty one. Without a user repository the page stays open.
    if (m_deps.users && !m_deps.users->hasPermission(shell::AppPermission::canModifyWidgetSettings))
        closeWith(QVariant::fromValue(m_widget));
}

void WidgetSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set first so that this setup runs once, however often the page is hidden and shown again,
    // and so that later section rebuilds update the panel themselves.
    m_shownOnce = true;
    watchStack();
    layoutForSize();
    updatePanel();
}

void WidgetSettingsPage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    firstFramePainted();
}

bool WidgetSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Catches the first frame even if the page's own paintEvent is not called because its children
    // cover it. The event is only watched here, and passes on to the bar.
    if (watched == m_appBar && event->type() == QEvent::Paint)
        firstFramePainted();
    return QWidget::eventFilter(watched, event);
}

// Either paint path may arrive first, and the flag lets just one of them start the permission
// check. Closing is put off to the event loop, since it deletes the display and pops the page,
// which must not happen in the middle of painting.
void WidgetSettingsPage::firstFramePainted()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // Once this frame is on screen; a zero timer started at show could run before it.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void WidgetSettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cheap for most steps of a resize: a new body is made only when the page turns from one
    // orientation to the other.
    layoutForSize();
}

} // namespace widget_settings
