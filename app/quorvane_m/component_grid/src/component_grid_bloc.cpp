/*
 * Loads the channels of one kind for a device or a chosen group of its components, puts them into
 * a grid layout kept in local storage, and saves or deletes such layouts. A load builds a storage
 * key from m_repository.globalIds, asks the device for tags and channels, reads or creates the
 * layout, writes it back and then collects the signals of its nodes. Results go into the shared
 * repository, while the emitted states mark progress and carry filtered grids. setGlobalIds starts
 * no load, so it must run before load() for new members to count. Loads can overlap, and a
 * generation counter lets the latest one win.
 */
#include "quorvane_m/component_grid/component_grid_bloc.h"

#include "quorvane_m/component_grid/data_grid_storage.h"

#include <QDebug>
#include <QPointer>
#include <array>
#include <quorvane_m/connection/discovery_repository.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/shell/error_handlers.h>
#include <quorvane_m/shell/local_storage_repository.h>

namespace component_grid {

namespace {

struct KindRow
{
    ComponentTag tag;
    const char* deviceText;
};

// Both lookups below scan this table, so a tag or text must stand in one row only for them to stay
// each other's inverse. ComponentTag::unknown has no row and gives nullopt.
constexpr std::array<KindRow, 8> kKinds{{
    {ComponentTag::ai, "AI"},
    {ComponentTag::digitalOut, "DO"},
    {ComponentTag::nav, "Nav"},
    {ComponentTag::can, "CAN"},
    {ComponentTag::quorvaneDesk, "QuorvaneDesk"},
    {ComponentTag::ao, "AO"},
    {ComponentTag::cnt, "CNT"},
    {ComponentTag::diPort, "DIPort"},
}};

// runLoad and deleteGrids turn this id into "/" before they touch storage, so both spellings of
// the root reach the same stored grids.
const QString kRootDeviceId = QStringLiteral("/quorvanem");

// Whether a row belongs to one of the chosen group members: a cell of the
// member itself or of a component below it.
bool rowOfMembers(const DataGridRow& row, const QStringList& members)
{
    // The added slash keeps the prefix test on whole path segments: member "/dev/a" matches
    // "/dev/a/ch1" but not "/dev/ab".
    for (const auto& cell : row)
        for (const auto& member : members)
            if (cell.componentId == member ||
                cell.componentId.startsWith(member + QLatin1Char('/')))
                return true;
    return false;
}

} // namespace

std::optional<QString> deviceTagText(ComponentTag tag)
{
    for (const auto& kind : kKinds)
        if (kind.tag == tag)
            return QString::fromLatin1(kind.deviceText);
    return std::nullopt;
}

// The comparison is case-sensitive: "AI" gives ComponentTag::ai, while "ai" gives nullopt.
std::optional<ComponentTag> tagOfDeviceText(const QString& text)
{
    for (const auto& kind : kKinds)
        if (text == QLatin1String(kind.deviceText))
            return kind.tag;
    return std::nullopt;
}

// The lists are function-local statics, so the returned reference stays valid after the call. Tags
// without a list of their own, such as quorvaneDesk, get the empty one.
const QStringList& defaultHeaders(ComponentTag tag)
{
    static const QStringList ai{
        "SampleRate", "Description", "ModuleName", "/Amplifier/Range", "/Amplifier/Measurement",
        "Value"};
    static const QStringList digitalOut{"WireType", "InputSignal"};
    static const QStringList nav{"DistanceIntegration", "StandstillDetection", "SimulatedData",
                                 "Value"};
    static const QStringList can{"Protocol", "ClockFrequency", "OperationMode", "ArbBitrate",
                                 "InputSignal"};
    static const QStringList ao{"InputSignal"};
    static const QStringList cnt{"SampleRate", "Description", "Value"};
    static const QStringList diPort{"Setup", "Name"};
    static const QStringList none;
    switch (tag) {
    case ComponentTag::ai:
        return ai;
    case ComponentTag::digitalOut:
        return digitalOut;
    case ComponentTag::nav:
        return nav;
    case ComponentTag::can:
        return can;
    case ComponentTag::ao:
        return ao;
    case ComponentTag::cnt:
        return cnt;
    case ComponentTag::diPort:
        return diPort;
    default:
        return none;
    }
}

ComponentGridBloc::ComponentGridBloc(GridDeviceCalls& calls, shell::LocalStorageRepository& storage,
                                     ComponentGridRepository& repository,
                                     connection::OpenDAQDeviceRepository& devices,
                                     common::Clock& clock, QObject* parent)
    : StateHolder(ComponentGridInitialState{}, parent), m_calls(calls), m_storage(storage),
      m_repository(repository), m_devices(devices), m_clock(clock)
{}

ComponentGridBloc::~ComponentGridBloc() = default;

void ComponentGridBloc::onClose()
{
    // A pending save is dropped.
    m_saveTimer.reset();
}

QCoro::Task<> ComponentGridBloc::load(ComponentTag tag)
{
    // If load 1 is still waiting when load 2 starts, the counter becomes 2 and load 1 gives up at
    // its next check. A late failure of load 1 is then not reported either.
    const std::uint64_t generation = ++m_loadGeneration;
    m_repository.dataGrid = DataGrid::empty();
    emitState(ComponentGridLoadLoadingState{});
    // QPointer turns null once the bloc is destroyed, so code resumed after a co_await can test it
    // before touching a member.
    QPointer<ComponentGridBloc> guard(this);
    QString failure;
    try {
        co_await runLoad(tag, generation);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QString::fromStdString(common::describeException(std::current_exception()));
    }
    if (guard && generation == m_loadGeneration)
        emitState(ComponentGridLoadFailureState{failure});
}

QCoro::Task<> ComponentGridBloc::runLoad(ComponentTag tag, std::uint64_t generation)
{
    QPointer<ComponentGridBloc> guard(this);
    // A load overtaken by a later one leaves the repository and the states to it.
    const auto overtaken = [&] {
        return !guard || generation != m_loadGeneration;
    };

    const auto device = m_devices.device();
    QString deviceId;
    // An empty globalIds means the whole device, with "/" standing in for a missing id. Otherwise
    // the members are joined in order, so "/a" and "/b" give "/a,/b", and that text becomes part
    // of the storage key.
    if (m_repository.globalIds.empty()) {
        if (!device)
            throw std::runtime_error("No device is connected");
        deviceId = device->id.value_or(QStringLiteral("/"));
    } else {
        QStringList members(m_repository.globalIds.begin(), m_repository.globalIds.end());
        deviceId = members.join(QLatin1Char(','));
    }
    // With members chosen the device is still required, because the serial number in the storage
    // key is taken from it.
    if (!device)
        throw std::runtime_error("No device is connected");
    const QString serial =
        device->deviceSerialNumber.value_or(m_devices.deviceGroupId().value_or(QString()));
    if (deviceId == kRootDeviceId)
        deviceId = QStringLiteral("/");

    m_repository.tags.clear();
    const QStringList tagTexts = co_await m_calls.getInstanceChannelsTags();
    if (overtaken())
        co_return;
    for (const auto& text : tagTexts) {
        if (const auto kind = tagOfDeviceText(text))
            m_repository.tags.push_back(*kind);
        else
            qDebug().noquote() << text +
                                      " as component tag is not implemented in ComponentTag enum";
    }

    // unknown has no row in kKinds, so this throw has to come before the dereference below. The
    // repository's tags are already filled here and stay so when the load ends in the failure
    // state.
    if (tag == ComponentTag::quorvaneDesk || tag == ComponentTag::unknown)
        throw UnimplementedError("");
    const QString tagText = *deviceTagText(tag);
    const std::vector<bridge::TreeNode> channels = co_await m_calls.getInstanceTagChannels(tagText);
    if (overtaken())
        co_return;
    auto stored = readDataGrid(m_storage, deviceId, serial, tag);
    if (stored) {
        m_repository.dataGrid = std::move(*stored);
    } else {
        // Without a stored layout, Setup and Name are visible along with the tag's defaults: for
        // ao that makes Setup, Name and InputSignal.
        VisibleHeaders visible;
        visible.insert(QStringLiteral("Setup"));
        visible.insert(QStringLiteral("Name"));
        for (const auto& name : defaultHeaders(tag))
            visible.insert(name);
        m_repository.dataGrid = DataGrid(tag, deviceId, serial, false, {}, visible, {}, {});
    }
    m_repository.dataGrid.addData(channels);
    // A false result becomes an exception so that load() emits the failure state and not a
    // success.
    if (!writeDataGrid(m_storage, m_repository.dataGrid))
        throw std::runtime_error("The grid layout could not be stored");

    m_repository.channelSignals.clear();
    const bool wholeDevice = m_repository.globalIds.empty();
    // The loop suspends at each co_await, and the repository's grid may be replaced meanwhile.
    // Iterating over a copy keeps the iterators and the current node valid.
    const std::vector<bridge::TreeNode> nodes = m_repository.dataGrid.nodes;
    for (const auto& node : nodes) {
        if (wholeDevice && node.globalId == kRootDeviceId)
            continue;
        const QStringList signalIds = co_await m_calls.getChannelSignals(node.globalId);
        if (overtaken())
            co_return;
        m_repository.channelSignals.insert(node.globalId, signalIds);
    }
    if (!wholeDevice) {
        // This reverses the join above, which holds as long as no id contains a comma. Rows
        // outside the members are dropped after the write, so they were still in the grid when it
        // was stored.
        const QStringList members = deviceId.split(QLatin1Char(','));
        auto& rows = m_repository.dataGrid.rows;
        std::erase_if(rows, [&](const DataGridRow& row) { return !rowOfMembers(row, members); });
    }
    emitState(ComponentGridLoadSuccessState{});
}

// A missing or empty text brings back the whole grid. The search result travels in the state alone
// and is not assigned to the repository, so the next filter starts from the full grid again.
void ComponentGridBloc::filter(const std::optional<QString>& text)
{
    if (text && !text->isEmpty())
        emitState(ComponentGridFullTextFilterState{m_repository.dataGrid.fullTextSearch(*text)});
    else
        emitState(ComponentGridFullTextFilterState{m_repository.dataGrid});
}

void ComponentGridBloc::setGlobalIds(const common::OrderedSet<QString>& ids)
{
    m_repository.globalIds.clear();
    for (const auto& id : ids)
        m_repository.globalIds.insert(id);
}

void ComponentGridBloc::save()
{
    if (isClosed())
        return;
    // Assigning a new timer replaces a pending one, so a burst of calls ends in one write,
    // saveDebounce after the last call. The grid is read when the timer fires, so later edits are
    // included.
    m_saveTimer = m_clock.startTimer(saveDebounce, [this] {
        try {
            writeDataGrid(m_storage, m_repository.dataGrid);
        } catch (...) {
            shell::logError(std::current_exception());
        }
    });
}

// Exceptions are logged and end here, so a storage error does not reach the forget hook that calls
// this.
void ComponentGridBloc::deleteGrids(const QString& deviceId, const QString& deviceSerialNumber)
{
    try {
        deleteDataGrids(m_storage, deviceId == kRootDeviceId ? QStringLiteral("/") : deviceId,
                        deviceSerialNumber);
    } catch (...) {
        shell::logError(std::current_exception());
    }
}

void addGridForgetHook(connection::DiscoveryRepository& discovery, GridDeviceCalls& calls,
                       shell::LocalStorageRepository& storage,
                       connection::OpenDAQDeviceRepository& devices)
{
    // The hook keeps references, so calls, storage and devices must outlive its last run. It needs
    // no loaded grid: a short-lived bloc deletes the entries synchronously and is closed before it
    // goes out of scope.
    discovery.addForgetRecordHook(
        [&calls, &storage, &devices](const connection::OpenDAQDevice& device) {
            const QString id = device.id.value_or(QString());
            ComponentGridRepository repository({{id, device.deviceName.value_or(QString())}});
            ComponentGridBloc holder(calls, storage, repository, devices);
            holder.deleteGrids(id, device.deviceSerialNumber.value_or(QString()));
            holder.close();
        });
}

} // namespace component_grid
