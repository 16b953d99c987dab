/*
 * Runs the picker as a loop around the signal holder: the page sends events to it, and each
 * finished state is filtered, sorted and drawn anew by onState. Taps change m_selection, which
 * outlives those redraws and may hold signals the current list does not show. In single-select
 * mode an accepted tap answers at once, while in multi-select mode taps only mark rows and the
 * back action answers. Every answer goes through closeWith, which marks the page closed before it
 * resets the holder's search and filters, so that late states and queued taps find the page inert.
 */
#include "quorvane_m/signals_page/signals_page.h"

#include "press_tile.h"
#include "quorvane/instruments/legend_item.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/ui_kit/bar_title.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/scrolled_column.h"
#include "quorvanem/ui_kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace signals_page {

namespace {

using shell::AppLocalizations;
using signals_feature::SignalsBloc;
namespace sig = signals_feature;

constexpr QRgb kRecommendedGreen = 0xFF4CAF50;

// Compares the whole first segment: "Dev/x" passes and "Device/x" does not. Without a slash, find
// gives npos and substr returns the full id, so a bare "Dev" passes too.
bool firstSegmentIsDev(const std::string& id)
{
    const auto slash = id.find('/');
    return id.substr(0, slash) == "Dev";
}

bool hasTag(const common::SignalInfo& signal, const std::string& tag)
{
    return std::find(signal.tags.begin(), signal.tags.end(), tag) != signal.tags.end();
}

// Decides both whether a row gets handlers and whether tap and longPress accept its id, so the two
// cannot disagree.
bool isUsable(const common::SignalInfo& signal)
{
    return signal.used && signal.status == common::SignalInfoStatus::ok;
}

QPushButton* iconButton(const QString& glyph, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    button->setFont(ui_kit::iconFont(24));
    button->setFlat(true);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    return button;
}

QLabel* glyph(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setFont(ui_kit::iconFont(size));
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    label->setStyleSheet("color: " + color.name(QColor::HexArgb));
    return label;
}

QWidget* recommendedBadge(QWidget* parent)
{
    auto* badge = new QLabel(AppLocalizations::recommended, parent);
    badge->setObjectName("recommendedBadge");
    const QString green = QColor::fromRgba(kRecommendedGreen).name();
    badge->setStyleSheet("color: " + green + "; border: 1px solid " + green +
                         "; border-radius: 4px; padding: 1px 4px;");
    QFont font = badge->font();
    font.setPixelSize(11);
    badge->setFont(font);
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return badge;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background: " + ui_kit::colors::divider.name(QColor::HexArgb));
    return line;
}

// The match is exact and case-sensitive; a type name not in the set, the empty one included,
// counts as not numeric.
bool isNumericSampleType(const std::string& type)
{
    static const std::set<std::string> numeric{"Float32", "Float64", "UInt8", "Int8",   "UInt16",
                                               "Int16",   "UInt32",  "Int32", "UInt64", "Int64"};
    return numeric.count(type) > 0;
}

} // namespace

std::vector<common::SignalInfo> displayedSignalsOf(const std::vector<common::SignalInfo>& source,
                                                   const SignalsPageOptions& options)
{
    std::vector<common::SignalInfo> shown;
    for (const common::SignalInfo& signal : source) {
        if (!firstSegmentIsDev(signal.id))
            continue;
        if (options.filterDimension && signal.dimensionCount != *options.filterDimension)
            continue;
        if (options.numericOnly && !isNumericSampleType(signal.dataType))
            continue;
        shown.push_back(signal);
    }
    // Tagged signals sort before untagged ones, and untagged ones compare as equal, so the stable
    // sort leaves them in source order. With c and b tagged, the source x, c, a, b becomes b, c,
    // x, a. A taggedSortComparator must be a strict ordering that returns false for equal signals,
    // as std::stable_sort requires.
    if (options.prioritizeTag) {
        const std::string& tag = *options.prioritizeTag;
        std::stable_sort(shown.begin(), shown.end(),
                         [&](const common::SignalInfo& a, const common::SignalInfo& b) {
                             const bool aTagged = hasTag(a, tag);
                             const bool bTagged = hasTag(b, tag);
                             if (aTagged != bTagged)
                                 return aTagged;
                             if (!aTagged)
                                 return false;
                             if (options.taggedSortComparator)
                                 return options.taggedSortComparator(a, b);
                             return a.id < b.id;
                         });
    }
    return shown;
}

// A signal displayed as "Speed" with unit "rpm", a bad status with message "Lost" and not in use
// reads "Speed (rpm) [Lost, ...]", ending in the localized word for unused. An empty unit still
// leaves "()".
QString signalTitleText(const common::SignalInfo& signal)
{
    QString text = QString::fromStdString(signal.nameWithDevice()) + " (" +
                   QString::fromStdString(signal.unit) + ")";
    QStringList reasons;
    if (signal.status != common::SignalInfoStatus::ok)
        reasons << QString::fromStdString(signal.statusMessage);
    if (!signal.used)
        reasons << AppLocalizations::unused;
    if (!reasons.isEmpty())
        text += " [" + reasons.join(", ") + "]";
    return text;
}

// m_selection is copied from m_options, not from the options parameter, which has been moved from
// by then. This relies on m_options being declared before m_selection.
SignalsPage::SignalsPage(SignalsBloc& bloc, SignalsPageOptions options, QWidget* parent)
    : QWidget(parent), m_bloc(&bloc), m_options(std::move(options)),
      m_selection(m_options.initialSelection)
{
    setObjectName("SignalsPage");
    setAutoFillBackground(true);
    // With a maximum of 4 and two signals already chosen the page starts with check boxes; with
    // the same maximum and none chosen, the first tap answers at once unless a long press switches
    // modes. A minimum above 1 forces check boxes, since one tap could not satisfy it.
    m_multiSelect = (m_options.maximum != 1 && !m_options.initialSelection.empty()) ||
                    (m_options.minSelectedSignals && *m_options.minSelectedSignals > 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_bar = new QWidget(this);
    m_bar->setObjectName("appBar");
    m_bar->setFixedHeight(56);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    // The #appBar selector confines the background to the bar itself; without it the child buttons
    // would take it on as well.
    m_bar->setStyleSheet("#appBar { background: " + ui_kit::colors::bar.name() + "; }");
    new QHBoxLayout(m_bar);
    page->addWidget(m_bar);

    m_list = ui_kit::addScrolledColumn(*page, this);

    // The first build shows the waiting state. Both rebuilds need m_bar's layout and m_list, so
    // they come after those are made, and listening starts before the request so that its answer
    // is not missed.
    rebuildBar();
    rebuildBody();
    bloc.listen(this, [this](const sig::SignalsState& state) { onState(state); });
    bloc.add(sig::GetSignalsEvent{});
}

SignalsPage::~SignalsPage()
{
    // Closed for the bloc's answers to the closing events: a page that goes with its parent
    // must not rebuild widgets inside a tree that is being destroyed.
    m_closed = true;
    // Covers a page that goes without an answer, so the holder's search and filters are still
    // reset. After closeWith this does nothing, because the events were already sent.
    sendClosingEvents();
}

// Suspends until the stack hands back the value given to pop. An invalid QVariant means the page
// went without an answer; an empty selection arrives as a valid QVariant holding an empty list, so
// the two stay distinct.
QCoro::Task<std::optional<QList<common::SignalInfo>>>
SignalsPage::open(ui_kit::NavigationStack& stack, SignalsBloc& bloc, SignalsPageOptions options)
{
    auto* page = new SignalsPage(bloc, std::move(options));
    auto pushed = stack.push(page);
    const QVariant answer = co_await std::move(pushed);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.value<QList<common::SignalInfo>>();
}

void SignalsPage::onState(const sig::SignalsState& state)
{
    // Loading states leave the page as it is, so the previous rows stay in place until a result
    // arrives instead of flickering away.
    if (std::holds_alternative<sig::SignalsGetLoadingState>(state) ||
        std::holds_alternative<sig::SearchSignalsByNameLoadingState>(state) ||
        std::holds_alternative<sig::FilterSignalsByUsedLoadingState>(state) ||
        std::holds_alternative<sig::FilterSignalsByDataTypeLoadingState>(state))
        return;
    if (m_closed || !m_bloc)
        return;
    m_loading = false;
    // Search and filter results carry their own list. After any other state that gets this far,
    // the page falls back to the repository's full list.
    const bool ownList = std::holds_alternative<sig::FilterSignalsByUsedSuccessState>(state) ||
                         std::holds_alternative<sig::FilterSignalsByDataTypeSuccessState>(state) ||
                         std::holds_alternative<sig::SearchSignalsByNameSuccessState>(state);
    const auto& source = ownList ? sig::signalListOf(state) : m_bloc->repository().signalList();
    m_displayed = displayedSignalsOf(source, m_options);
    // Groups are built from the listed signals, so the "Dev" rule and the options' filters apply
    // to the GPS picker too.
    std::vector<std::string> ids;
    ids.reserve(m_displayed.size());
    for (const common::SignalInfo& signal : m_displayed)
        ids.push_back(signal.id);
    m_gpsGroups = instruments::signal_utilities::getGpsSignalGroups(ids);
    // Must come before rebuildBar, which picks the select-all label from this flag.
    recomputeAllSelected();
    rebuildBar();
    rebuildBody();
}

bool SignalsPage::isSelected(const std::string& id) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const common::SignalInfo& s) { return s.id == id; });
}

bool SignalsPage::hasPrioritizeTag(const common::SignalInfo& signal) const
{
    return m_options.prioritizeTag && hasTag(signal, *m_options.prioritizeTag);
}

// Looks only at listed signals, so a search that narrows the list to chosen ones turns the flag
// on. An empty list counts as fully selected, since all_of is true on an empty range.
void SignalsPage::recomputeAllSelected()
{
    m_allSelected = std::all_of(m_displayed.begin(), m_displayed.end(),
                                [this](const common::SignalInfo& s) { return isSelected(s.id); });
}

void SignalsPage::removeFromSelection(const std::string& id)
{
    std::erase_if(m_selection, [&](const common::SignalInfo& s) { return s.id == id; });
}

// Multi-select toggles the signal and redraws; single-select changes the selection and closes the
// page. With a maximum of 1 and nothing chosen, a tap answers with that one signal. A tap that
// would exceed the maximum, or in single-select remove the last signal, is ignored.
void SignalsPage::tap(const std::string& id)
{
    if (m_closed)
        return;
    // Taps are delivered later, so the list may have changed since the press; an id no longer
    // listed or no longer usable is dropped.
    const auto found = std::find_if(m_displayed.begin(), m_displayed.end(),
                                    [&](const common::SignalInfo& s) { return s.id == id; });
    if (found == m_displayed.end() || !isUsable(*found))
        return;
    const int count = static_cast<int>(m_selection.size());
    if (m_multiSelect) {
        if (isSelected(id))
            removeFromSelection(id);
        else if (count < m_options.maximum)
            m_selection.push_back(*found);
        else
            return;
        recomputeAllSelected();
        rebuildBar();
        rebuildBody();
        return;
    }
    if (isSelected(id)) {
        if (count <= 1)
            return;
        removeFromSelection(id);
    } else if (count < m_options.maximum) {
        m_selection.push_back(*found);
    } else {
        return;
    }
    closeWith(m_selection);
}

// Switches to multi-select for good; no path leads back to single-select. The pressed signal is
// added if there is room, and one already chosen stays chosen. When the selection is full, the
// mode still changes.
void SignalsPage::longPress(const std::string& id)
{
    if (m_closed || m_options.maximum < 2)
        return;
    const auto found = std::find_if(m_displayed.begin(), m_displayed.end(),
                                    [&](const common::SignalInfo& s) { return s.id == id; });
    if (found == m_displayed.end() || !isUsable(*found))
        return;
    m_multiSelect = true;
    if (!isSelected(id) && static_cast<int>(m_selection.size()) < m_options.maximum)
        m_selection.push_back(*found);
    recomputeAllSelected();
    rebuildBar();
    rebuildBody();
}

void SignalsPage::tapGroup(const std::string& group)
{
    if (m_closed)
        return;
    const auto found = m_gpsGroups.find(group);
    if (found == m_gpsGroups.end())
        return;
    // The answer is the group's listed signals in list order. It replaces whatever was selected
    // before, and the maximum is not applied here.
    std::vector<common::SignalInfo> chosen;
    for (const common::SignalInfo& signal : m_displayed) {
        if (std::find(found->second.begin(), found->second.end(), signal.id) != found->second.end())
            chosen.push_back(signal);
    }
    // The copy into m_selection has to precede the move, which leaves chosen without its contents.
    m_selection = chosen;
    closeWith(std::move(chosen));
}

void SignalsPage::toggleSelectAll()
{
    if (m_closed)
        return;
    m_multiSelect = true;
    m_allSelected = !m_allSelected;
    if (m_allSelected) {
        // As the operator asked for: everything listed, past the maximum and
        // rows without actions included.
        for (const common::SignalInfo& signal : m_displayed) {
            if (!isSelected(signal.id))
                m_selection.push_back(signal);
        }
    } else {
        // Removes only listed signals, so choices hidden by a search survive. With a, b and c
        // selected and only b and c listed, a remains.
        std::erase_if(m_selection, [this](const common::SignalInfo& s) {
            return std::any_of(m_displayed.begin(), m_displayed.end(),
                               [&](const common::SignalInfo& d) { return d.id == s.id; });
        });
    }
    rebuildBar();
    rebuildBody();
}

// Opening the search only changes the bar. Closing it also asks the holder to drop the search, and
// the full list returns through onState. Repeating the current mode does nothing, so the clear
// event is not sent twice.
void SignalsPage::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    if (!searching) {
        m_searchText.clear();
        m_allSelected = false;
        if (m_bloc)
            m_bloc->add(sig::ClearSearchSignalsByNameEvent{});
    }
    rebuildBar();
}

void SignalsPage::setSearchText(const QString& text)
{
    // Stored before the event is sent, because the state that answers it rebuilds the bar and
    // fills the new field from m_searchText.
    m_searchText = text;
    m_allSelected = false;
    // Changes the label in place, as a bar rebuild here would replace the field being typed in.
    // The button exists only with canSelectAll, hence the check.
    if (auto* action = m_bar->findChild<QPushButton*>("selectAllButton"))
        action->setText(AppLocalizations::selectAll);
    if (m_bloc)
        m_bloc->add(sig::SearchSignalsByNameEvent{text.toStdString()});
}

void SignalsPage::onBackRequested()
{
    if (m_closed)
        return;
    // GPS pickers skip both checks. Otherwise a selection emptied from a non-empty start is
    // refused unless noSelectedSignal is set, and a non-empty one below the minimum is refused:
    // with a minimum of 2, one signal keeps the page open. A refusal shows a notice and leaves the
    // selection as it is.
    if (!m_options.gpsOnly) {
        if (!m_options.noSelectedSignal && m_selection.empty() &&
            !m_options.initialSelection.empty()) {
            ui_kit::NoticeHost::of(this)->show(AppLocalizations::widgetMustHaveAtLeastOneSignal,
                                               ui_kit::NoticeColor::red);
            return;
        }
        if (m_options.minSelectedSignals && !m_selection.empty() &&
            static_cast<int>(m_selection.size()) < *m_options.minSelectedSignals) {
            ui_kit::NoticeHost::of(this)->show(
                AppLocalizations::pleaseSelectAtLeastSignals(*m_options.minSelectedSignals),
                ui_kit::NoticeColor::red);
            return;
        }
    }
    closeWith(m_selection);
}

// The order matters: m_closed is set first so that states caused by the closing events no longer
// rebuild anything, and the pop comes last because the page may go with it. The answer is a local
// copy for the same reason. A page that is on no stack answers through closedWith alone.
void SignalsPage::closeWith(std::vector<common::SignalInfo> selection)
{
    m_closed = true;
    m_searchText.clear();
    sendClosingEvents();
    const QList<common::SignalInfo> answer(selection.begin(), selection.end());
    Q_EMIT closedWith(answer);
    if (auto* stack = ui_kit::NavigationStack::of(this))
        stack->pop(QVariant::fromValue(answer));
}

// Sends the resets at most once, whether closeWith or the destructor comes first. They are needed
// because the holder outlives the page and would otherwise keep this page's search and filters.
void SignalsPage::sendClosingEvents()
{
    if (m_closingEventsSent || !m_bloc)
        return;
    m_closingEventsSent = true;
    m_bloc->add(sig::ClearSearchSignalsByNameEvent{});
    m_bloc->add(sig::ClearFilterSignalsByDataTypeEvent{});
    m_bloc->add(sig::ClearFilterSignalsByUsedEvent{});
}

void SignalsPage::rebuildBar()
{
    auto* row = static_cast<QHBoxLayout*>(m_bar->layout());
    // takeAt hands over the layout item, which is deleted here, but not its widget. The widget
    // goes through deleteLater, since a rebuild can start from a signal of that very widget, such
    // as the search field's textChanged.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = iconButton("arrow_back", "backButton", m_bar);
    connect(back, &QPushButton::clicked, this, [this] { onBackRequested(); });
    row->addWidget(back);

    // The GPS picker has neither search nor select-all, so its bar ends after the title.
    if (m_options.gpsOnly) {
        ui_kit::addBarTitle(row, AppLocalizations::gpsSignalGroups, m_bar);
        return;
    }
    if (m_searching) {
        // The text is set before textChanged is connected. The other way round, each rebuild would
        // send a new search, whose answer would rebuild the bar again.
        auto* field = new QLineEdit(m_searchText, m_bar);
        field->setObjectName("searchField");
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { setSearchText(text); });
        row->addWidget(field, 1);
        // Focus is given once the bar is complete. With field as the context, the call is dropped
        // if another rebuild deletes the field first.
        QMetaObject::invokeMethod(
            field, [field] { field->setFocus(); }, Qt::QueuedConnection);
    } else {
        auto* title = new QPushButton(AppLocalizations::search, m_bar);
        title->setObjectName("searchTitle");
        title->setFlat(true);
        QFont font = title->font();
        font.setPixelSize(20);
        title->setFont(font);
        connect(title, &QPushButton::clicked, this, [this] {
            // Queued so that the bar is rebuilt after this button has finished handling its click;
            // the two buttons below do the same.
            QMetaObject::invokeMethod(
                this, [this] { setSearching(true); }, Qt::QueuedConnection);
        });
        row->addWidget(title, 1);
    }
    if (m_options.canSelectAll) {
        auto* action = new QPushButton(
            m_allSelected ? AppLocalizations::deselectAll : AppLocalizations::selectAll, m_bar);
        action->setObjectName("selectAllButton");
        action->setFlat(true);
        connect(action, &QPushButton::clicked, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { toggleSelectAll(); }, Qt::QueuedConnection);
        });
        row->addWidget(action);
    }
    auto* toggle = iconButton(m_searching ? "close" : "search", "searchToggle", m_bar);
    connect(toggle, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { setSearching(!m_searching); }, Qt::QueuedConnection);
    });
    row->addWidget(toggle);
}

// Returns a row without a parent, which the caller must adopt. The handlers capture a copy of the
// id, not the signal, because m_displayed is replaced with each new state.
QWidget* SignalsPage::tileFor(const common::SignalInfo& signal)
{
    const std::string id = signal.id;
    const bool usable = isUsable(signal);
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    // An unusable signal keeps both handlers empty, so its row is shown but does not react.
    if (usable) {
        onTap = [this, id] {
            tap(id);
        };
        // Same bound as in longPress: with room for one signal there is no multi-select to enter.
        if (m_options.maximum >= 2)
            onLongPress = [this, id] {
                longPress(id);
            };
    }
    auto* tile = new detail::PressTile(*this, onTap, onLongPress);
    if (!usable)
        tile->setObjectName(QString::fromStdString("unused_list_tile_" + id));
    else if (m_multiSelect)
        tile->setObjectName(QString::fromStdString("multi_list_tile_" + id));
    else
        tile->setObjectName(QString::fromStdString("list_tile_" + id));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 4, 16, 4);
    // A signal that is merely unused gets no mark; its title names the reason.
    if (!usable && signal.status == common::SignalInfoStatus::error)
        row->addWidget(glyph("error", 22, ui_kit::colors::red, tile));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* legend = new instruments::LegendItem(instruments::argbColor(signal.color),
                                               signalTitleText(signal), ui_kit::colors::white,
                                               instruments::LegendColorShape::square, tile);
    legend->setMinimumHeight(24);
    titles->addWidget(legend);
    if (hasPrioritizeTag(signal))
        titles->addWidget(recommendedBadge(tile), 0, Qt::AlignLeft);
    row->addLayout(titles, 1);
    // The symbol tells what a tap will do: a check box toggles, a chevron answers and leaves.
    if (usable) {
        if (m_multiSelect) {
            row->addWidget(glyph(isSelected(id) ? "check_box" : "check_box_outline_blank", 24,
                                 isSelected(id) ? ui_kit::colors::primary : ui_kit::colors::white,
                                 tile));
        } else {
            row->addWidget(glyph("chevron_right", 24, ui_kit::colors::white, tile));
        }
    }
    return tile;
}

// Replaces the whole content widget instead of updating rows. The old one is deleted later, since
// its rows may still be handling an event.
void SignalsPage::rebuildBody()
{
    if (m_listContent) {
        m_list->removeWidget(m_listContent);
        m_listContent->deleteLater();
    }
    m_listContent = new QWidget(m_list->parentWidget());
    auto* column = new QVBoxLayout(m_listContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Checked before m_loading, so the GPS picker shows no progress bar and stays empty until the
    // first finished state fills m_gpsGroups.
    if (m_options.gpsOnly) {
        // Group colours are looked up in the full catalogue, not in the listed signals. If the
        // holder is gone, an empty list takes its place.
        const auto& catalogue =
            m_bloc ? m_bloc->repository().signalList() : std::vector<common::SignalInfo>{};
        bool first = true;
        for (const auto& [group, ids] : m_gpsGroups) {
            if (!first)
                column->addWidget(divider(m_listContent));
            first = false;
            const std::string name = group;
            auto* tile = new detail::PressTile(*this, [this, name] { tapGroup(name); }, {});
            tile->setObjectName(QString::fromStdString("list_tile_" + group));
            auto* row = new QHBoxLayout(tile);
            row->setContentsMargins(16, 4, 16, 4);
            // A group without a colour gets a transparent legend mark, so its name stays aligned
            // with the others.
            const auto color = instruments::signal_utilities::getSignalGroupColor(group, catalogue);
            row->addWidget(new instruments::LegendItem(
                               color ? instruments::argbColor(*color) : QColor(Qt::transparent),
                               QString::fromStdString(group), ui_kit::colors::white,
                               instruments::LegendColorShape::circle, tile),
                           1);
            row->addWidget(glyph("chevron_right", 24, ui_kit::colors::white, tile));
            column->addWidget(tile);
        }
    } else if (m_loading) {
        auto* progress = new QProgressBar(m_listContent);
        progress->setObjectName("loadingIndicator");
        // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        // An empty list without an emptyText falls through to the last branch, which then adds no
        // rows.
        column->addWidget(progress);
    } else if (m_displayed.empty() && !m_options.emptyText.isEmpty()) {
        auto* empty = new QLabel(m_options.emptyText, m_listContent);
        empty->setObjectName("emptyText");
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 32, 24, 32);
        empty->setStyleSheet("color: " + ui_kit::colors::white.name(QColor::HexArgb) +
                             "; font-size: 16px;");
        column->addWidget(empty);
    } else {
        for (std::size_t i = 0; i < m_displayed.size(); ++i) {
            // Dividers go between rows only: three signals get two.
            if (i > 0)
                column->addWidget(divider(m_listContent));
            QWidget* tile = tileFor(m_displayed[i]);
            tile->setParent(m_listContent);
            column->addWidget(tile);
        }
    }
    m_list->insertWidget(0, m_listContent);
}

} // namespace signals_page
