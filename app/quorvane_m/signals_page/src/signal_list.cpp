/*
 * Builds the two reorderable lists and turns their gestures into callbacks. Both constructors
 * follow one path: a header, one fixed-height row per entry with a colour legend and a remove
 * button, then an add button while there is room below the maximum. Drags and removals are only
 * reported, by index or by entry; the entries held here stay as they were given. Adding first
 * sends the signal holder the used-signals filter event, then awaits the picker page and passes on
 * its answer, which the GPS list turns back into group names.
 */
#include "quorvane_m/signals_page/signal_list.h"

#include "quorvane/instruments/legend_item.h"
#include "quorvane/instruments/signal_utilities.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace signals_page {

namespace {

using shell::AppLocalizations;

QLabel* headerLabel(const QString& title, QWidget* parent)
{
    auto* header = new QLabel(title, parent);
    header->setObjectName("listTitle");
    QFont font = header->font();
    font.setPixelSize(16);
    font.setBold(true);
    header->setFont(font);
    header->setContentsMargins(16, 8, 16, 8);
    return header;
}

// InternalMove lets rows be dragged only within this list. The callback is copied into the
// connection, so the caller's reference need not outlive this call.
QListWidget* reorderableRows(QWidget* parent, const std::function<void(int, int)>& onReordered)
{
    auto* rows = new QListWidget(parent);
    rows->setObjectName("rows");
    rows->setDragDropMode(QAbstractItemView::InternalMove);
    rows->setDefaultDropAction(Qt::MoveAction);
    rows->setSelectionMode(QAbstractItemView::SingleSelection);
    rows->setFrameShape(QFrame::NoFrame);
    rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(
        rows->model(), &QAbstractItemModel::rowsMoved, rows,
        [onReordered](const QModelIndex&, int start, int, const QModelIndex&, int destination) {
            if (!onReordered)
                return;
            // The model counts destination with the dragged row still in place, so a downward move
            // ends one lower. Dragging row 0 below row 2 gives start 0 and destination 3, reported
            // as 2; dragging row 2 to the top gives destination 0, reported as 0.
            const int newIndex = destination > start ? destination - 1 : destination;
            onReordered(start, newIndex);
        });
    return rows;
}

// Constructing the item with the list appends it, and setItemWidget hands content over to the
// list, so callers create content without a parent.
void addRow(QListWidget* rows, QWidget* content)
{
    auto* item = new QListWidgetItem(rows);
    item->setSizeHint(QSize(0, ui_kit::kTouchTarget));
    rows->setItemWidget(item, content);
}

// With the vertical scroll bar off, the list must be as tall as its rows or the last ones would be
// cut off. Call this after the last addRow: three rows give 3 * kTouchTarget + 2 pixels.
void fitRows(QListWidget* rows)
{
    rows->setFixedHeight(rows->count() * ui_kit::kTouchTarget + 2);
}

QPushButton* removeButton(const std::string& id, QWidget* parent)
{
    auto* button = new QPushButton("remove_circle_outline", parent);
    button->setObjectName(QString::fromStdString("remove_" + id));
    button->setFont(ui_kit::iconFont(22));
    button->setFlat(true);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    return button;
}

QPushButton* addSignalsButton(QWidget* parent)
{
    auto* button = new QPushButton(AppLocalizations::addSignals, parent);
    button->setObjectName("add_signals_button");
    button->setMinimumHeight(ui_kit::kTouchTarget);
    return button;
}

// Handler for the detached addSignals runs, which no caller awaits.
void logFailure(const std::exception_ptr& error)
{
    shell::logError(error);
}

} // namespace

// "Dev/a/b/c" splits into four segments and is named by index 1, "a"; "a/b" has only two and keeps
// the whole id. The size check keeps the index from going negative on short or empty ids.
common::SignalInfo missingSignalPlaceholder(const std::string& id)
{
    const QStringList segments = QString::fromStdString(id).split('/');
    common::SignalInfo placeholder;
    placeholder.id = id;
    placeholder.name = segments.size() >= 3 ? segments.at(segments.size() - 3).toStdString() : id;
    placeholder.color = 0xFFFFFFFF;
    placeholder.used = false;
    placeholder.status = common::SignalInfoStatus::error;
    return placeholder;
}

SignalList::SignalList(signals_feature::SignalsBloc& bloc, Options options,
                       SignalListCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_bloc(&bloc), m_options(std::move(options)),
      m_callbacks(std::move(callbacks))
{
    setObjectName("SignalList");
    // Each input id gets one entry, in input order, so a row starts at the index its id has in
    // inputSignals. An id the repository lacks still takes a place and counts towards the maximum.
    for (const std::string& id : m_options.inputSignals) {
        if (auto found = bloc.repository().getSignalById(id))
            m_signals.push_back(*found);
        else
            m_signals.push_back(missingSignalPlaceholder(id));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerLabel(m_options.title, this));
    m_rows = reorderableRows(this, m_callbacks.onReordered);
    for (const common::SignalInfo& signal : m_signals) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(16, 0, 4, 0);
        // Marks placeholders as well as catalogue signals whose status is error.
        if (signal.status == common::SignalInfoStatus::error) {
            auto* mark = new QLabel("error", content);
            mark->setFont(ui_kit::iconFont(22));
            mark->setStyleSheet("color: " + ui_kit::colors::red.name());
            row->addWidget(mark);
        }
        row->addWidget(new instruments::LegendItem(instruments::argbColor(signal.color),
                                                   QString::fromStdString(signal.nameWithDevice()),
                                                   ui_kit::colors::white,
                                                   instruments::LegendColorShape::square, content),
                       1);
        auto* remove = removeButton(signal.id, content);
        // The handler holds its own copy of the signal. A click only reports the removal; the row
        // stays until the owner rebuilds the list.
        connect(remove, &QPushButton::clicked, this, [this, signal] {
            if (m_callbacks.onSignalRemoved)
                m_callbacks.onSignalRemoved(signal);
        });
        row->addWidget(remove);
        addRow(m_rows, content);
    }
    fitRows(m_rows);
    column->addWidget(m_rows);
    // With a maximum of 4 the button shows for up to three signals, placeholders counted.
    if (static_cast<int>(m_signals.size()) < m_options.maximum) {
        auto* add = addSignalsButton(this);
        connect(add, &QPushButton::clicked, this,
                [this] { common::runDetached(addSignals(), logFailure); });
        column->addWidget(add);
    }
}

QCoro::Task<> SignalList::addSignals()
{
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (!stack || !m_bloc)
        co_return;
    // Sent before the page opens. The page takes the filter back itself with its closing events,
    // so nothing has to be undone after the wait.
    m_bloc->add(signals_feature::FilterSignalsByUsedEvent{});
    SignalsPageOptions options;
    options.maximum = m_options.maximum;
    // Placeholders go along, so an id the catalogue lacks still counts in the page's selection.
    options.initialSelection = m_signals;
    options.minSelectedSignals = m_options.minSelectedSignals;
    options.filterDimension = m_options.filterDimension;
    options.prioritizeTag = m_options.prioritizeTag;
    options.taggedSortComparator = m_options.taggedSortComparator;
    // The list may be rebuilt while the page is open; its callbacks stay valid.
    auto onChosen = m_callbacks.onSignalsChosen;
    auto opened = SignalsPage::open(*stack, *m_bloc, std::move(options));
    const auto chosen = co_await std::move(opened);
    // Without an answer the callback is not called and the list stays as it is; an empty answer is
    // a valid choice and is passed on.
    if (chosen && onChosen)
        onChosen(*chosen);
}

UsedSignalGroupList::UsedSignalGroupList(signals_feature::SignalsBloc& bloc, QString title,
                                         common::OrderedMap<std::string, std::uint32_t> groups,
                                         SignalGroupListCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_bloc(&bloc), m_groups(std::move(groups)), m_callbacks(std::move(callbacks))
{
    setObjectName("UsedSignalGroupList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerLabel(title, this));
    m_rows = reorderableRows(this, m_callbacks.onReordered);
    for (const auto& [group, color] : m_groups) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(16, 0, 4, 0);
        row->addWidget(new instruments::LegendItem(
                           instruments::argbColor(color), QString::fromStdString(group),
                           ui_kit::colors::white, instruments::LegendColorShape::circle, content),
                       1);
        auto* remove = removeButton(group, content);
        // A plain copy for the click handler, independent of the loop's binding.
        const std::string name = group;
        connect(remove, &QPushButton::clicked, this, [this, name] {
            if (m_callbacks.onGroupRemoved)
                m_callbacks.onGroupRemoved(name);
        });
        row->addWidget(remove);
        addRow(m_rows, content);
    }
    fitRows(m_rows);
    column->addWidget(m_rows);
    if (static_cast<int>(m_groups.size()) < kMaximumGroups) {
        auto* add = addSignalsButton(this);
        connect(add, &QPushButton::clicked, this,
                [this] { common::runDetached(addSignals(), logFailure); });
        column->addWidget(add);
    }
}

// Same course as SignalList::addSignals, but the page offers whole groups while its answer is a
// list of signals, so names are converted on the way in and on the way out.
QCoro::Task<> UsedSignalGroupList::addSignals()
{
    auto* stack = ui_kit::NavigationStack::rootOf(this);
    if (!stack || !m_bloc)
        co_return;
    m_bloc->add(signals_feature::FilterSignalsByUsedEvent{});
    SignalsPageOptions options;
    options.maximum = kMaximumGroups;
    options.gpsOnly = true;
    // The page's selection is made of signal records, so each group is wrapped in one that carries
    // the group name as both id and name.
    for (const auto& [group, color] : m_groups) {
        common::SignalInfo placeholder;
        placeholder.id = group;
        placeholder.name = group;
        placeholder.status = common::SignalInfoStatus::ok;
        options.initialSelection.push_back(placeholder);
    }
    // Copied before the wait, since this list may be gone when the page answers.
    auto onChosen = m_callbacks.onGroupsChosen;
    auto opened = SignalsPage::open(*stack, *m_bloc, std::move(options));
    const auto chosen = co_await std::move(opened);
    if (!chosen || !onChosen)
        co_return;
    std::vector<std::string> ids;
    for (const common::SignalInfo& signal : *chosen)
        ids.push_back(signal.id);
    // Only the keys of the grouping are wanted; the member ids are dropped because the callback
    // takes group names.
    std::vector<std::string> names;
    for (const auto& [group, members] : instruments::signal_utilities::getGpsSignalGroups(ids))
        names.push_back(group);
    onChosen(names);
}

} // namespace signals_page
