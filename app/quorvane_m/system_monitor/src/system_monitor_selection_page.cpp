/*
 * Shows the page on which signals and storing blocks are ticked, and hands the choice over when
 * the page is left. The page keeps two lists of selected ids, the known signals and the last
 * storing answer, and rebuild() draws a fresh content widget from them. A tap on a tile comes back
 * through callbacks, changes a list, queues a rebuild and asks for the storing status anew. The
 * cubit's selection stays untouched until onBackRequested() passes it both lists.
 */
#include "quorvane_m/system_monitor/system_monitor_selection_page.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/system_monitor/monitor_row.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/scrolled_column.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace system_monitor {

namespace {

// A tappable row: a text and a check-box mark at its end.
class CheckTile : public QWidget
{
public:
    // The mark is set here once and does not change on a tap, so a changed selection shows up
    // after the owner has built new tiles.
    CheckTile(const QString& text, bool checked, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setMinimumHeight(ui_kit::kTouchTarget);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        row->addWidget(label, 1);
        // The text is a symbol name that the icon font draws as one glyph; with an ordinary font
        // the words themselves would appear.
        auto* mark = new QLabel(checked ? "check_box" : "check_box_outline_blank", this);
        mark->setObjectName(checked ? "checked" : "unchecked");
        mark->setFont(ui_kit::iconFont(24));
        row->addWidget(mark);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// HexArgb keeps the colour's alpha in the style sheet; plain name() would drop it and draw an
// opaque line.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background: " + ui_kit::colors::divider.name(QColor::HexArgb));
    return line;
}

} // namespace

// A repeated id keeps its first place but takes the last name: Store1 "Old name", Store2, Store1
// "Store 1" gives Store1 "Store 1", then Store2.
common::OrderedMap<QString, QString> storingBlocksOf(const bridge::SystemStoringStatus& status)
{
    common::OrderedMap<QString, QString> blocks;
    for (const bridge::FunctionBlockStoringStatus& block : status.functionBlockStoringStatusList)
        blocks[block.id] = block.name;
    return blocks;
}

// Each tile holds its own copy of the selection as it was at construction, and a tap reports a
// whole new list made from that copy. The owner must therefore build a new list widget after a
// change. With {A, B} selected, a tap on A reports {B} and a tap on C reports {A, B, C}.
SystemMonitorSignalList::SystemMonitorSignalList(std::vector<common::SignalInfo> monitorSignals,
                                                 QStringList selectedIds,
                                                 std::function<void(QStringList)> onChanged,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName("SystemMonitorSignalList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < monitorSignals.size(); ++i) {
        if (i > 0)
            column->addWidget(divider(this));
        const QString id = QString::fromStdString(monitorSignals[i].id);
        auto* tile = new CheckTile(
            displayNameOf(monitorSignals[i]), selectedIds.contains(id),
            [id, selectedIds, onChanged] {
                QStringList changed = selectedIds;
                if (changed.contains(id))
                    changed.removeAll(id);
                else
                    changed.push_back(id);
                onChanged(changed);
            },
            this);
        tile->setObjectName("system_monitor_tile_" + id);
        column->addWidget(tile);
    }
}

StoringList::StoringList(common::OrderedMap<QString, QString> storingBlocks,
                         std::function<void(QString)> onAdd, std::function<void(QString)> onRemove,
                         QStringList selectedIds, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("StoringList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without blocks the widget shrinks to nothing, so it takes no room in a layout.
    if (storingBlocks.empty()) {
        setFixedSize(0, 0);
        return;
    }
    for (const auto& [id, name] : storingBlocks) {
        const bool selected = selectedIds.contains(id);
        // The closure gets its own copy of the id, because the loop's binding refers into
        // storingBlocks, which is gone once the constructor ends.
        auto* tile = new CheckTile(
            name, selected,
            [id = id, selected, onAdd, onRemove] {
                if (selected)
                    onRemove(id);
                else
                    onAdd(id);
            },
            this);
        tile->setObjectName("storing_tile_" + id);
        column->addWidget(tile);
    }
}

// The cubit is used for each storing request and again on leaving, so it must outlive the page.
// The lists start as the given selection; signal tiles appear after setSystemMonitorSignals().
SystemMonitorSelectionPage::SystemMonitorSelectionPage(QStringList signalIds,
                                                       QStringList storingIds,
                                                       SystemMonitorRowCubit& cubit,
                                                       std::function<void()> requestSignals,
                                                       QWidget* parent)
    : QWidget(parent), m_cubit(cubit), m_selectedSignalIds(std::move(signalIds)),
      m_selectedStoringIds(std::move(storingIds))
{
    setObjectName("SystemMonitorSelectionPage");
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("appBar");
    bar->setFixedHeight(56);
    // The #appBar selector limits the background to the bar; without it the button and title
    // inside would take the rule too.
    bar->setStyleSheet("#appBar { background: " + ui_kit::colors::bar.name() + "; }");
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 16, 0);
    auto* back = new QPushButton("arrow_back", bar);
    back->setObjectName("backButton");
    back->setFont(ui_kit::iconFont(24));
    back->setFlat(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    connect(back, &QPushButton::clicked, this, [this] { onBackRequested(); });
    barRow->addWidget(back);
    auto* title = new QLabel(shell::AppLocalizations::systemMonitorSelection, bar);
    title->setObjectName("title");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    barRow->addWidget(title, 1);
    page->addWidget(bar);

    m_body = ui_kit::addScrolledColumn(*page, this);

    rebuild();
    // Later, so that whoever opens the page listens before the answer comes.
    if (requestSignals)
        QMetaObject::invokeMethod(this, std::move(requestSignals), Qt::QueuedConnection);
    // Comes after m_body is set, since an answer calls rebuild(), which needs it.
    requestStoring();
}

// The selection is left alone: a selected id that is missing from the new signals has no tile but
// is still saved.
void SystemMonitorSelectionPage::setSystemMonitorSignals(
    std::vector<common::SignalInfo> monitorSignals)
{
    m_signals = std::move(monitorSignals);
    rebuild();
}

// A newly ticked id goes to the end, so the list keeps the order of ticking. From {MemTotal},
// toggling CPU1 and then MemTotal twice gives {CPU1, MemTotal}.
void SystemMonitorSelectionPage::toggleSignal(const QString& id)
{
    if (m_selectedSignalIds.contains(id))
        m_selectedSignalIds.removeAll(id);
    else
        m_selectedSignalIds.push_back(id);
    rebuild();
    requestStoring();
}

void SystemMonitorSelectionPage::toggleStoring(const QString& id)
{
    if (m_selectedStoringIds.contains(id))
        m_selectedStoringIds.removeAll(id);
    else
        m_selectedStoringIds.push_back(id);
    rebuild();
    requestStoring();
}

void SystemMonitorSelectionPage::requestStoring()
{
    // The section follows the latest request; while it runs the last answer stays.
    const std::uint64_t request = ++m_storingRequests;
    // The values go in as parameters, which the coroutine's frame keeps, while captures would die
    // with this temporary lambda at the first suspension. The QPointer turns null if the page is
    // deleted during the wait.
    common::runDetached(
        [](QPointer<SystemMonitorSelectionPage> page, SystemMonitorRowRepository& repository,
           std::uint64_t request) -> QCoro::Task<> {
            const bridge::SystemStoringStatus answer = co_await repository.storingStatus();
            // An answer is dropped when the page is gone or a newer request has been made: if a
            // tick raises the counter from 1 to 2, answer 1 no longer matches.
            if (!page || page->m_storingRequests != request)
                co_return;
            page->m_storingAnswer = answer;
            page->rebuild();
        }(this, m_cubit.systemMonitorRowRepository(), request),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

void SystemMonitorSelectionPage::rebuild()
{
    // deleteLater() keeps the old tiles alive until control is back in the event loop, so a
    // handler of theirs that is still running can finish.
    if (m_content) {
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(m_body->parentWidget());
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback runs inside the tapped tile's mouse handler, so the rebuild is queued until
    // that handler has returned.
    column->addWidget(new SystemMonitorSignalList(
        m_signals, m_selectedSignalIds,
        [this](QStringList changed) {
            m_selectedSignalIds = std::move(changed);
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
            requestStoring();
        },
        m_content));
    // Before the first answer, or when it lists no blocks, the divider and the section are left
    // out. Selected blocks that the answer lacks get no tile but stay selected.
    if (m_storingAnswer && !m_storingAnswer->functionBlockStoringStatusList.empty()) {
        column->addWidget(divider(m_content));
        // One closure serves for both adding and removing, because toggleStoring() decides by the
        // list as it is when the queued call runs.
        auto toggle = [this](QString id) {
            QMetaObject::invokeMethod(
                this, [this, id] { toggleStoring(id); }, Qt::QueuedConnection);
        };
        column->addWidget(new StoringList(storingBlocksOf(*m_storingAnswer), toggle, toggle,
                                          m_selectedStoringIds, m_content));
    }
    m_body->insertWidget(0, m_content);
}

// The selection is saved before the pop, so it is in place when the page leaves the stack. Outside
// a navigation stack the save still happens and the page stays.
void SystemMonitorSelectionPage::onBackRequested()
{
    m_cubit.saveSelection(m_selectedSignalIds, m_selectedStoringIds);
    if (auto* stack = ui_kit::NavigationStack::of(this))
        stack->pop();
}

} // namespace system_monitor
