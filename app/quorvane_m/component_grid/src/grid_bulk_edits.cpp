/*
 * Writes a value to one column of the selected rows, one device call after another between a begin
 * and an end of an update. The apply methods first copy their targets out of the grid, because its
 * rows may be replaced while a call is awaited. Most then pass a write function to writeWhileShown
 * or writeInBatch; applyPropertyToSelectedRows runs its own loop, which counts failures and goes
 * on. Progress and pending ids live in the host's edit state, and BulkExit clears them on the way
 * out. A QPointer guards the use of the object after a wait, since it may be gone by then.
 */
#include "quorvane_m/component_grid/grid_bulk_edits.h"

#include "quorvane_m/component_grid/grid_cells.h"

#include <QPointer>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/common/utf8.h>

namespace component_grid {

namespace {

// Quotes and escapes the text as a JSON string, the form in which text and color properties are
// sent; attribute writes send their text plain.
QString jsonString(const QString& text)
{
    return common::decodeUtf8(common::writeJson(common::Json(common::encodeUtf8(text))));
}

// Null stands for a missing cell, a cell without a property and a read-only property alike, so
// callers need a single test. The pointer goes into the row's item and must not be kept across a
// wait.
const bridge::NodeProperty* writableProperty(const DataGridRow& row, const QString& columnName)
{
    const auto* cell = cellOfColumn(row, columnName);
    if (!cell)
        return nullptr;
    const auto* property = dynamic_cast<const bridge::NodeProperty*>(cell->item.get());
    return property && !property->readOnly ? property : nullptr;
}

// Runs at every exit of an operation, error or not, while the screen lives:
// a count left standing would keep the overlay and the pending switches.
class BulkExit
{
public:
    BulkExit(QPointer<GridBulkEdits> guard, GridEditHost& host, std::vector<QString> pending = {})
        : m_guard(std::move(guard)), m_host(host), m_pending(std::move(pending))
    {}
    // The host is touched only while the guarded object lives. Ids whose write was answered may
    // have left the pending set already; this also takes out those whose write was skipped or
    // failed.
    ~BulkExit()
    {
        if (!m_guard)
            return;
        auto& state = m_host.editState();
        state.bulkTotal = 0;
        state.bulkDone = 0;
        for (const auto& id : m_pending)
            state.pendingNodeIds.remove(id);
        m_host.rebuildTable();
    }
    // A copy would clear the progress when it is destroyed, while the operation is still running.
    BulkExit(const BulkExit&) = delete;
    BulkExit& operator=(const BulkExit&) = delete;

private:
    QPointer<GridBulkEdits> m_guard;
    GridEditHost& m_host;
    std::vector<QString> m_pending;
};

} // namespace

GridBulkEdits::GridBulkEdits(GridEditHost& host, GridDeviceCalls& calls,
                             connection::OpenDAQDeviceRepository& devices, QObject* parent)
    : QObject(parent), m_host(host), m_calls(calls), m_devices(devices)
{}

// Without a device or a device id the batch is opened on "/".
QString GridBulkEdits::batchComponent() const
{
    const auto device = m_devices.device();
    if (!device || !device->id)
        return QStringLiteral("/");
    return *device->id;
}

void GridBulkEdits::showBulkProgress(int total, int done)
{
    m_host.editState().bulkTotal = total;
    m_host.editState().bulkDone = done;
    m_host.rebuildTable();
}

void GridBulkEdits::countAnswered()
{
    ++m_host.editState().bulkDone;
    m_host.rebuildTable();
}

// Walk::selection follows the order in which selectedRowIds iterates, Walk::table the order of the
// grid's rows, which matters where values are numbered or colored in turn. Selected keys without a
// row in the grid drop out. The pointers go into the grid's rows, so callers have to finish with
// them before the first co_await.
std::vector<const DataGridRow*> GridBulkEdits::rowsOf(Walk walk) const
{
    const auto& state = m_host.editState();
    std::vector<const DataGridRow*> rows;
    if (walk == Walk::selection) {
        for (const auto& key : state.selectedRowIds)
            for (const auto& row : state.dataGrid.rows)
                if (rowKey(row) == key) {
                    rows.push_back(&row);
                    break;
                }
    } else {
        for (const auto& row : state.dataGrid.rows)
            if (state.selectedRowIds.contains(rowKey(row)))
                rows.push_back(&row);
    }
    return rows;
}

// The result holds copies and so outlives the rows. A null skipKey skips nothing; otherwise the
// row with that key is left out. Rows without a writable property in the column drop out, and with
// boolsOnly also those of another value type.
std::vector<GridBulkEdits::Target> GridBulkEdits::propertyTargets(Walk walk,
                                                                  const QString& columnName,
                                                                  const QString& skipKey,
                                                                  bool boolsOnly) const
{
    std::vector<Target> targets;
    for (const auto* row : rowsOf(walk)) {
        if (!skipKey.isNull() && rowKey(*row) == skipKey)
            continue;
        const auto* property = writableProperty(*row, columnName);
        if (!property || (boolsOnly && property->valueType != QStringLiteral("bool")))
            continue;
        const auto* cell = cellOfColumn(*row, columnName);
        // The cell's id may be that of a nested component instead of the row's channel, so the
        // write reaches the component that owns the property.
        targets.push_back({relativeId(cell->componentId), property->name, cell->componentId});
    }
    return targets;
}

// Writes the items in turn and closes the batch after a full run as well as after a failed write.
// The first failure ends the loop and reaches the caller. Items that mayWrite turns down are not
// reported to answered.
QCoro::Task<> GridBulkEdits::writeInBatch(QString batch, std::size_t count,
                                          std::function<bool()> mayWrite,
                                          std::function<QCoro::Task<>(std::size_t)> write,
                                          std::function<void(std::size_t)> answered)
{
    QPointer<GridBulkEdits> guard(this);
    // Taken before the first wait: the batch still has to be closed when this object is gone, and
    // m_calls could not be read then.
    GridDeviceCalls& calls = m_calls;
    co_await calls.componentBeginUpdate(batch);
    for (std::size_t j = 0; j < count; ++j) {
        // Asked anew before each write, with the guard first because mayWrite may use the object.
        // If the grid is hidden after two of five writes and stays so, the other three are passed
        // over and the batch still closes.
        if (!guard || !mayWrite())
            continue;
        // co_await is not allowed inside a catch block, so the error is kept here and handled
        // after it.
        std::exception_ptr failure;
        try {
            co_await write(j);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The device leaves the batch before the error goes on.
            co_await calls.componentEndUpdate(batch);
            std::rethrow_exception(failure);
        }
        if (guard)
            answered(j);
    }
    co_await calls.componentEndUpdate(batch);
}

// done is the number of rows finished before the batch: four targets with done 1 start at 1 of 5
// and end at 5 of 5.
QCoro::Task<> GridBulkEdits::writeWhileShown(std::size_t count, int done,
                                             std::function<QCoro::Task<>(std::size_t)> write)
{
    QPointer<GridBulkEdits> guard(this);
    showBulkProgress(int(count) + done, done);
    const QString batch = batchComponent();
    // Lives in the coroutine's frame, so the progress is cleared after the batch has closed or
    // when an error leaves.
    BulkExit exit(guard, m_host);
    std::function<bool()> mayWrite = [this] {
        return m_host.isGridShown();
    };
    std::function<void(std::size_t)> answered = [this](std::size_t) {
        countAnswered();
    };
    co_await writeInBatch(batch, count, mayWrite, write, answered);
}

// Sends valueText unchanged to the selected rows other than the edited one. While the grid is
// shown it is reloaded at the end, even when there was nothing to write.
QCoro::Task<> GridBulkEdits::applyPropertyToSelectedRows(QString columnName, QString editedRowKey,
                                                         QString valueText)
{
    QPointer<GridBulkEdits> guard(this);
    GridDeviceCalls& calls = m_calls;
    const auto targets = propertyTargets(Walk::selection, columnName, editedRowKey, false);
    if (targets.empty()) {
        if (m_host.isGridShown())
            m_host.reloadGrid();
        co_return;
    }
    int failures = 0;
    {
        // The edited row counts as already done: three targets start at 1 of 4.
        showBulkProgress(int(targets.size()) + 1, 1);
        const QString batch = batchComponent();
        // The inner block ends this object's life before the notice and the reload, so the
        // progress is gone by the time they appear.
        BulkExit exit(guard, m_host);
        co_await calls.componentBeginUpdate(batch);
        for (const auto& target : targets) {
            // Leaves the loop and not the coroutine, because the batch still has to be closed
            // below.
            if (!guard || !m_host.isGridShown())
                break;
            connection::PropertyWriteResult result;
            try {
                result = co_await calls.setProperty(target.relativeId, target.name, valueText);
            } catch (const std::exception& error) {
                // Turned into a failed result, so that one row's error does not keep the remaining
                // rows from being written.
                result = connection::PropertyWriteFailed{QString::fromUtf8(error.what())};
            }
            // A failure marked sameAsDefault is not counted for the notice, though the row still
            // advances the progress.
            if (const auto* failed = std::get_if<connection::PropertyWriteFailed>(&result);
                failed && !failed->sameAsDefault)
                ++failures;
            if (!guard)
                break;
            ++m_host.editState().bulkDone;
            m_host.rebuildTable();
        }
        co_await calls.componentEndUpdate(batch);
    }
    if (!guard)
        co_return;
    if (failures > 0)
        m_host.showErrorNotice(
            shell::AppLocalizations::propertyBatchApplyFailed(failures, int(targets.size())));
    if (m_host.isGridShown())
        m_host.reloadGrid();
}

// With autoIncrement, "Probe" becomes "Probe 1", "Probe 2" and so on in table order. Rows without
// a writable property take no number, so the sequence has no gaps.
QCoro::Task<> GridBulkEdits::applyStringPropertyToSelectedRows(QString columnName, QString text,
                                                               bool autoIncrement)
{
    GridDeviceCalls& calls = m_calls;
    const auto targets = propertyTargets(Walk::table, columnName, QString(), false);
    if (targets.empty())
        co_return;
    // A coroutine lambda reads its captures through its closure, which has to outlive each
    // suspended call; the function object and the copies passed on see to that. The captured
    // locals stay alive because this coroutine waits for the whole batch.
    std::function<QCoro::Task<>(std::size_t)> write = [&](std::size_t j) -> QCoro::Task<> {
        const QString value =
            autoIncrement ? text + QLatin1Char(' ') + QString::number(j + 1) : text;
        const QString json = jsonString(value);
        co_await calls.setProperty(targets[j].relativeId, targets[j].name, json);
    };
    co_await writeWhileShown(targets.size(), 0, write);
}

QCoro::Task<> GridBulkEdits::applyBoolPropertyToSelectedRows(QString columnName, bool value)
{
    GridDeviceCalls& calls = m_calls;
    const auto targets = propertyTargets(Walk::selection, columnName, QString(), true);
    if (targets.empty())
        co_return;
    // Lower-case JSON literals for a property; applyActiveToSelectedRows sends "True" or "False"
    // to setAttribute instead.
    const QString text = value ? QStringLiteral("true") : QStringLiteral("false");
    std::function<QCoro::Task<>(std::size_t)> write = [&](std::size_t j) -> QCoro::Task<> {
        const auto& target = targets[j];
        co_await calls.setProperty(target.relativeId, target.name, text);
    };
    co_await writeWhileShown(targets.size(), 0, write);
}

QCoro::Task<> GridBulkEdits::applyColorToSelectedRows(QString columnName, QString editedRowKey,
                                                      QColor color, bool distinct)
{
    GridDeviceCalls& calls = m_calls;
    const auto targets = propertyTargets(Walk::table, columnName, editedRowKey, false);
    if (targets.empty())
        co_return;
    // Both branches give exactly one color per target, as write uses the same index for both
    // lists. The edited row is no target and gets none; it only counts as done in the progress.
    const auto colors = distinct ? generateDistinctColors(color, int(targets.size()))
                                 : std::vector<QColor>(targets.size(), color);
    std::function<QCoro::Task<>(std::size_t)> write = [&](std::size_t j) -> QCoro::Task<> {
        const QString name = QStringLiteral("Color");
        const QString json = jsonString(colorText(colors[j]));
        co_await calls.setProperty(targets[j].relativeId, name, json);
    };
    co_await writeWhileShown(targets.size(), 1, write);
}

QCoro::Task<> GridBulkEdits::applyStringAttributeToSelectedRows(QString columnName,
                                                                QString attributeName, QString text,
                                                                bool autoIncrement)
{
    GridDeviceCalls& calls = m_calls;
    std::vector<QString> relativeIds;
    for (const auto* row : rowsOf(Walk::table)) {
        const auto* cell = cellOfColumn(*row, columnName);
        if (!cell || !dynamic_cast<const bridge::NodeAttribute*>(cell->item.get()))
            continue;
        // Finds channels and their output signals only; a cell of another component is left out.
        if (const auto* node = nodeOfAttribute(m_host.editState().dataGrid, cell->componentId))
            relativeIds.push_back(relativeId(node->globalId));
    }
    if (relativeIds.empty())
        co_return;
    std::function<QCoro::Task<>(std::size_t)> write = [&](std::size_t j) -> QCoro::Task<> {
        const QString value =
            autoIncrement ? text + QLatin1Char(' ') + QString::number(j + 1) : text;
        co_await calls.setAttribute(relativeIds[j], attributeName, value);
    };
    co_await writeWhileShown(relativeIds.size(), 0, write);
}

// Marks the targets as pending before the first call and releases each when its write is answered,
// so the rows become free one by one. cellShown is asked before each write; an empty function
// counts as no, and then the batch opens and closes without a write.
QCoro::Task<> GridBulkEdits::applyActiveToSelectedRows(QString columnName, QString attributeName,
                                                       bool value, std::function<bool()> cellShown)
{
    QPointer<GridBulkEdits> guard(this);
    GridDeviceCalls& calls = m_calls;
    auto& state = m_host.editState();
    std::vector<QString> globalIds;
    for (const auto* row : rowsOf(Walk::selection)) {
        const auto* cell = cellOfColumn(*row, columnName);
        const auto* attribute =
            cell ? dynamic_cast<const bridge::NodeAttribute*>(cell->item.get()) : nullptr;
        if (!attribute || attribute->attributeType != bridge::NodeAttributeType::boolean)
            continue;
        if (const auto* node = nodeOfAttribute(state.dataGrid, cell->componentId))
            globalIds.push_back(node->globalId);
    }
    if (globalIds.empty())
        co_return;
    state.bulkTotal = int(globalIds.size());
    state.bulkDone = 0;
    for (const auto& id : globalIds)
        state.pendingNodeIds.insert(id);
    m_host.rebuildTable();
    const QString batch = batchComponent();
    const QString text = value ? QStringLiteral("True") : QStringLiteral("False");
    // Gets its own copy of the ids, to release those that no answer reached.
    BulkExit exit(guard, m_host, globalIds);
    const std::size_t count = globalIds.size();
    std::function<bool()> mayWrite = [&] {
        return cellShown && cellShown();
    };
    std::function<QCoro::Task<>(std::size_t)> write = [&](std::size_t j) -> QCoro::Task<> {
        const auto& id = globalIds[j];
        const QString target = relativeId(id);
        co_await calls.setAttribute(target, attributeName, text);
    };
    std::function<void(std::size_t)> answered = [&](std::size_t j) {
        const auto& id = globalIds[j];
        m_host.editState().pendingNodeIds.remove(id);
        countAnswered();
    };
    co_await writeInBatch(batch, count, mayWrite, write, answered);
}

} // namespace component_grid
