/*
 * Builds the two pages that add a function block, with their rows, icons and failure notice. A tap
 * on a row, or the construction of the progress page, takes a token from the cubit and starts an
 * add; the outcome returns through onState(), which compares tokens before acting. The list page
 * also refreshes its rows on each state, so searches and fetches reach it by the same path. The
 * search text lives in the cubit, not in the page.
 */
#include "quorvane_m/function_blocks/select_function_block_page.h"

#include "quorvane_m/shell/ads_overlay.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>
#include <chrono>
#include <utility>

namespace function_blocks {

using Texts = shell::AppLocalizations;

namespace {

constexpr std::chrono::milliseconds kNoticeTime{4000};
constexpr int kIconSize = 32;

// add() already turns repository errors into a failure state, so what arrives here was thrown
// outside its try block.
void logAddErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

// Type id to image file, tested in this order.
constexpr std::array<std::pair<const char*, const char*>, 31> kIconFiles{{
    {"RefFBModuleTrigger", "control_trigger"},
    {"qn_can_decoder", "automotive_bus"},
    {"CanModule", "automotive_bus"},
    {"system_monitor", "system_monitor"},
    {"QNSystemMonitor", "system_monitor"},
    {"QNIntegrationDerivation", "math_time_intder"},
    {"QNTrackingFilter", "math_trackingfilter"},
    {"QNPowerDC", "power_analysis"},
    {"QNDIPortDecoder", "digital_in"},
    {"QNSftpClient", "cloud_upload"},
    {"QNStoringVrk", "storing"},
    {"QNStoringCh10", "storing"},
    {"QNStoringCSV", "storing"},
    {"QNAlarm", "alarms"},
    {"QNCounter", "counters"},
    {"QNAdvancedEventCounting", "counters"},
    {"QNAdvancedEncoderCounting", "counters"},
    {"QNCan", "automotive_bus"},
    {"QNXcpSlave", "ecu"},
    {"QNFirFilter", "math_firfilter"},
    {"QNIirFilter", "math_iirfilter"},
    {"QNFormula", "math_formula"},
    {"QNDecimator", "recorder_horizontal"},
    {"QNStrainRosette", "rosette"},
    {"RefFBModuleStatistics", "math_statistics"},
    {"QNStatistics", "math_statistics"},
    {"RefFBModulePower", "power_analysis"},
    {"RefFBModuleScaling", "math_scaling"},
    {"RefFBModuleClassifier", "math_classification"},
    {"RefFBModuleFFT", "math_fft"},
    {"RefFBModulePowerReader", "power_analysis"},
}};

// The images are drawn from the icon font, one symbol per image file.
QString symbolOf(const QString& file)
{
    // Covers each image file named in kIconFiles. A new file there needs an entry here, with the
    // array size raised to match, or it falls through to the generic symbol.
    static const std::array<std::pair<const char*, const char*>, 21> symbols{{
        {"control_trigger", "flash_on"},
        {"automotive_bus", "directions_car"},
        {"system_monitor", "computer"},
        {"math_time_intder", "show_chart"},
        {"math_trackingfilter", "track_changes"},
        {"power_analysis", "power"},
        {"digital_in", "input"},
        {"cloud_upload", "cloud_upload"},
        {"storing", "save"},
        {"alarms", "alarm"},
        {"counters", "exposure_plus_1"},
        {"ecu", "memory"},
        {"math_firfilter", "filter_list"},
        {"math_iirfilter", "tune"},
        {"math_formula", "calculate"},
        {"recorder_horizontal", "compress"},
        {"rosette", "star"},
        {"math_statistics", "bar_chart"},
        {"math_scaling", "straighten"},
        {"math_classification", "category"},
        {"math_fft", "equalizer"},
    }};
    for (const auto& [name, symbol] : symbols)
        if (file == QLatin1String(name))
            return QString::fromLatin1(symbol);
    // An empty file name ends here too, which gives types without an image their generic icon.
    return QStringLiteral("functions");
}

// A row that adds its type on a tap anywhere.
class TypeRow : public QWidget
{
public:
    TypeRow(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap may lead to the row being destroyed, so the base handler runs only if it still
        // exists.
        const QPointer<QWidget> alive(this);
        // Qt sends the release to the widget where the press landed, even when the pointer has
        // moved away. Sliding off the row before letting go therefore cancels the tap.
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
        if (alive)
            QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: white"));
    return line;
}

void showFailure(QWidget* page)
{
    // A page outside any notice host fails silently here.
    if (auto* notices = ui_kit::NoticeHost::of(page))
        notices->show(Texts::failedToCreateFunctionBlock, ui_kit::NoticeColor::red, kNoticeTime);
}

// Puts the new block's page in the place of `page`, if it is still shown in a stack.
void replaceWithComponentPage(QWidget* page, const FunctionBlockPageDeps& deps,
                              const QString& blockId)
{
    auto* stack = ui_kit::NavigationStack::of(page);
    // The user may have opened another page on top while the add ran, and replacing would then
    // swap out the wrong one. The checks come before the factory call, so no component page is
    // built without a place to go.
    if (!stack || stack->top() != page || !deps.makeComponentPage)
        return;
    // The factory may return null, in which case the current page stays.
    if (QWidget* next = deps.makeComponentPage(blockId))
        stack->replace(next);
}

} // namespace

QString functionBlockIconFile(const QString& typeId)
{
    // The comparison is case-sensitive: "QNCan" gives "automotive_bus", while "qncan" matches
    // nothing and gives an empty name.
    for (const auto& [id, file] : kIconFiles)
        if (typeId == QLatin1String(id))
            return QString::fromLatin1(file);
    return {};
}

QWidget* functionBlockIcon(const QString& typeId, QWidget* parent)
{
    const QString file = functionBlockIconFile(typeId);
    auto* badge = new QLabel(symbolOf(file), parent);
    badge->setObjectName("FunctionBlockIcon");
    // The label's text holds only the symbol, so the image file name is kept as a property; it is
    // empty for the generic icon.
    badge->setProperty("imageFile", file);
    badge->setFont(ui_kit::iconFont(kIconSize));
    badge->setAlignment(Qt::AlignCenter);
    // The symbol gets 8 px on each side: 32 + 16 = 48 px square. The radius below is half of that,
    // 24 px, which makes the badge a circle.
    badge->setFixedSize(kIconSize + 16, kIconSize + 16);
    // Types without an image are drawn in the primary colour, the others in dark grey.
    const QColor ink = file.isEmpty() ? ui_kit::colors::primary : QColor(0x30, 0x30, 0x30);
    badge->setStyleSheet(QStringLiteral("QLabel { background: white; color: %1; border-radius: "
                                        "%2px; }")
                             .arg(ink.name())
                             .arg((kIconSize + 16) / 2));
    return badge;
}

SelectFunctionBlockPage::SelectFunctionBlockPage(FunctionBlockPageDeps deps, QString parentId,
                                                 std::function<void(const QString&)> onAdded,
                                                 bool embedded, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_parentId(std::move(parentId)),
      m_onAdded(std::move(onAdded)), m_embedded(embedded)
{
    setObjectName("SelectFunctionBlockPage");
    build();
    // Comes after build(), because a state makes onState() refill m_rows, which must exist by
    // then.
    m_deps.cubit.listen(this, [this](const FunctionBlockState& state) { onState(state); });
    // Every visit starts unfiltered.
    m_deps.cubit.search(QString());
    // Fills the list without relying on the search state having been delivered. If it was, the ids
    // already match and this call changes nothing.
    rebuildRows();
}

QStringList SelectFunctionBlockPage::shownTypeIds() const
{
    QStringList ids;
    // Children are listed in creation order, which is the order on screen since rebuildRows()
    // creates rows from top to bottom. The object name picks out the rows among the dividers and
    // labels.
    for (auto* row : m_rows->findChildren<QWidget*>("FunctionBlockTypeRow"))
        ids << row->property("typeId").toString();
    return ids;
}

void SelectFunctionBlockPage::tapType(const QString& typeId)
{
    if (m_addToken)
        return;
    // Stored before add() is called, because the coroutine runs at once up to its first
    // suspension. An outcome emitted within that call would otherwise find no token and be
    // ignored, and the page would then refuse further taps.
    m_addToken = m_deps.cubit.nextToken();
    common::runDetached(m_deps.cubit.add(m_parentId, typeId, *m_addToken), logAddErrors);
}

void SelectFunctionBlockPage::build()
{
    // Qt paints a style sheet background on a QWidget subclass without its own paintEvent() only
    // when this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on the page itself; a bare rule would pass to the child
    // widgets as well.
    setStyleSheet(QStringLiteral("#SelectFunctionBlockPage { background: %1; }")
                      .arg(ui_kit::colors::background.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* fieldHolder = new QWidget(this);
    fieldHolder->setObjectName("SelectFunctionBlockFieldHolder");
    fieldHolder->setFixedHeight(56);
    auto* fieldRow = new QHBoxLayout(fieldHolder);
    fieldRow->setContentsMargins(12, 4, 12, 4);
    auto* box = new QWidget(fieldHolder);
    box->setObjectName("SelectFunctionBlockField");
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#SelectFunctionBlockField { background: %1; border-radius: 8px; }")
            .arg(ui_kit::colors::surface.name()));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 4, 0);
    auto* searchIcon = new QLabel(QStringLiteral("search"), box);
    searchIcon->setFont(ui_kit::iconFont(22));
    searchIcon->setStyleSheet(
        QStringLiteral("color: %1; background: transparent").arg(ui_kit::colors::hint.name()));
    boxRow->addWidget(searchIcon);
    m_field = new QLineEdit(box);
    m_field->setObjectName("SelectFunctionBlockSearch");
    m_field->setPlaceholderText(Texts::searchFunctionBlocksHint);
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; "
                                          "font-size: 16px; }"));
    boxRow->addWidget(m_field, 1);
    m_clear = new QPushButton(QStringLiteral("close"), box);
    m_clear->setObjectName("SelectFunctionBlockClear");
    m_clear->setFont(ui_kit::iconFont(22));
    m_clear->setFlat(true);
    m_clear->setFixedSize(40, 40);
    // Starts hidden because the field starts empty; the textChanged handler shows it once there is
    // text.
    m_clear->hide();
    boxRow->addWidget(m_clear);
    fieldRow->addWidget(box);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        m_deps.cubit.search(text);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Clearing a field that has text triggers textChanged, and that handler hides this button.
        m_field->clear();
        m_deps.cubit.search(QString());
    });

    // An embedded page has no bar of its own, so it offers neither title nor back button and puts
    // the search field straight at the top.
    if (!m_embedded) {
        auto* bar = new QWidget(this);
        bar->setObjectName("SelectFunctionBlockBar");
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("#SelectFunctionBlockBar { background: %1; }")
                               .arg(ui_kit::colors::bar.name()));
        auto* barColumn = new QVBoxLayout(bar);
        barColumn->setContentsMargins(0, 0, 0, 0);
        barColumn->setSpacing(0);
        auto* titleRow = new QWidget(bar);
        titleRow->setFixedHeight(56);
        auto* titleLine = new QHBoxLayout(titleRow);
        titleLine->setContentsMargins(4, 0, 8, 0);
        auto* back = new QPushButton(QStringLiteral("arrow_back"), titleRow);
        back->setObjectName("SelectFunctionBlockBack");
        back->setFont(ui_kit::iconFont(24));
        back->setFlat(true);
        back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
        connect(back, &QPushButton::clicked, this, [this] {
            // Outside a navigation stack there is nothing to go back to, and the button does
            // nothing.
            if (auto* stack = ui_kit::NavigationStack::of(this))
                stack->pop();
        });
        titleLine->addWidget(back);
        auto* title = new QLabel(Texts::selectAFunctionBlock.toUpper(), titleRow);
        title->setObjectName("SelectFunctionBlockTitle");
        title->setStyleSheet(
            QStringLiteral("color: white; font-size: 20px; background: transparent"));
        titleLine->addWidget(title, 1);
        barColumn->addWidget(titleRow);
        // The field was created as a child of the page so that both layouts can use it; here it
        // moves into the bar and sits on the bar's background.
        fieldHolder->setParent(bar);
        barColumn->addWidget(fieldHolder);
        column->addWidget(bar);
    } else {
        column->addWidget(fieldHolder);
    }

    auto* scroll = new QScrollArea(this);
    // Lets the rows take the width of the view, so long descriptions wrap instead of needing the
    // horizontal scroll bar switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(scroll);
    m_rows->setObjectName("SelectFunctionBlockRows");
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    // This stretch pushes the rows to the top. It must stay the last item, since rebuildRows()
    // inserts before it and never removes it.
    m_rowsColumn->addStretch(1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    if (m_deps.ads) {
        // In no layout, so the column reserves no space for it; raise() puts it above the widgets
        // built before. The callback captures the ads pointer itself and does not depend on the
        // page.
        auto* overlay = new shell::AdsOverlay(
            *m_deps.ads, [ads = m_deps.ads] { ads->add(shell::AdsStoppedEvent{}); }, this);
        overlay->raise();
    }
}

void SelectFunctionBlockPage::rebuildRows()
{
    const auto types = m_deps.cubit.filteredFunctionBlocks(m_parentId);
    // Null entries are skipped here as in the loop that creates rows, otherwise the comparison
    // with the shown ids would not line up.
    QStringList ids;
    for (const auto& type : types)
        if (type)
            ids << type->id();
    // The same rows stay, so a row being tapped is not taken away under the tap.
    if (m_rowsBuilt && ids == shownTypeIds())
        return;
    m_rowsBuilt = true;
    // Stops at one item, the trailing stretch.
    while (m_rowsColumn->count() > 1) {
        QLayoutItem* item = m_rowsColumn->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Until the deferred deletion runs, the old row is still a child of m_rows. Without
            // its name, shownTypeIds() no longer finds it and reports the new rows alone.
            widget->setObjectName(QString());
            widget->hide();
            // Deferred because the rebuild can happen inside the row's own mouse handler; hiding
            // it first takes it off the screen at once.
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting it leaves the widget alone, which
        // is why the widget is dealt with separately.
        delete item;
    }
    // Counts layout positions, dividers included. Three types give rows at 0, 2 and 4 with
    // dividers at 1 and 3, and the stretch ends up at 5. Since skipped null entries don't advance
    // it, a null first entry leaves no divider at the top.
    int at = 0;
    for (const auto& type : types) {
        if (!type)
            continue;
        if (at > 0)
            m_rowsColumn->insertWidget(at++, divider(m_rows));
        const QString typeId = type->id();
        // The id is captured by value, because a tap comes long after the local list of types is
        // gone.
        auto* row = new TypeRow([this, typeId] { tapType(typeId); }, m_rows);
        row->setObjectName("FunctionBlockTypeRow");
        row->setProperty("typeId", typeId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(16);
        line->addWidget(functionBlockIcon(typeId, row));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new QLabel(type->name(), row);
        name->setObjectName("FunctionBlockTypeName");
        name->setStyleSheet(
            QStringLiteral("color: white; font-size: 18px; background: transparent"));
        auto* description = new QLabel(type->description(), row);
        description->setObjectName("FunctionBlockTypeDescription");
        description->setWordWrap(true);
        description->setStyleSheet(
            QStringLiteral("color: white; font-size: 15px; background: transparent"));
        texts->addWidget(name);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        m_rowsColumn->insertWidget(at++, row);
    }
}

void SelectFunctionBlockPage::onState(const FunctionBlockState& state)
{
    // Runs for states caused by other pages too; the id comparison in rebuildRows() keeps that
    // from disturbing unchanged rows.
    rebuildRows();
    if (const auto* failed = std::get_if<FunctionBlockAddFailureState>(&state)) {
        // With token 3 pending here, an outcome carrying 4 belongs to another add and is passed
        // over, as is any outcome while nothing is pending.
        if (!m_addToken || failed->token != *m_addToken)
            return;
        // Frees the page for another tap, so the user can try again after a failure.
        m_addToken.reset();
        showFailure(this);
    } else if (const auto* added = std::get_if<FunctionBlockAddSuccessState>(&state)) {
        if (!m_addToken || added->token != *m_addToken)
            return;
        // Cleared before the hand-over, because the callback or the replacement may take this page
        // away and no member should be touched afterwards.
        m_addToken.reset();
        // A callback takes over entirely: when one is set, the page opens no component page
        // itself, embedded or not.
        if (m_onAdded)
            m_onAdded(added->functionBlockId);
        else
            replaceWithComponentPage(this, m_deps, added->functionBlockId);
    }
}

LoadingFunctionBlockPage::LoadingFunctionBlockPage(FunctionBlockPageDeps deps, QString parentId,
                                                   QString functionBlockTypeId, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_parentId(std::move(parentId)),
      m_typeId(std::move(functionBlockTypeId))
{
    setObjectName("LoadingFunctionBlockPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LoadingFunctionBlockPage { background: %1; }")
                      .arg(ui_kit::colors::background.name()));
    auto* column = new QVBoxLayout(this);
    auto* spinner = new QProgressBar(this);
    spinner->setObjectName("LoadingFunctionBlockSpinner");
    // An equal minimum and maximum of zero makes Qt show a moving busy bar, as the add reports no
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 6);
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    // Listening starts and the token is stored before the add, so even an outcome emitted within
    // the add() call is recognised.
    m_deps.cubit.listen(this, [this](const FunctionBlockState& state) { onState(state); });
    m_adding = m_deps.cubit.nextToken();
    common::runDetached(m_deps.cubit.add(m_parentId, m_typeId, *m_adding), logAddErrors);
}

void LoadingFunctionBlockPage::onState(const FunctionBlockState& state)
{
    // After the first outcome the page ignores further states, so it leaves the stack at most once
    // by its own doing.
    if (!m_adding)
        return;
    if (const auto* failed = std::get_if<FunctionBlockAddFailureState>(&state)) {
        if (failed->token != *m_adding)
            return;
        m_adding.reset();
        // Shown before the pop, while the page is still in place for the notice host to be looked
        // up from it.
        showFailure(this);
        if (auto* stack = ui_kit::NavigationStack::of(this))
            stack->pop();
    } else if (const auto* added = std::get_if<FunctionBlockAddSuccessState>(&state)) {
        if (added->token != *m_adding)
            return;
        m_adding.reset();
        replaceWithComponentPage(this, m_deps, added->functionBlockId);
    }
}

} // namespace function_blocks
