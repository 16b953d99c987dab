#include "bench_fixture.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

namespace bridge_test {

using namespace bridge;

BenchRun::BenchRun() : documents(folder.filePath(QStringLiteral("documents")))
{
    std::filesystem::create_directories(documents.toStdString());
    ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
    ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);
    EngineOptions options;
    options.clock = clock;
    options.onStarted = [this](OpenDAQ& started) {
        engine = &started;
    };
    facade = std::make_unique<OpenDAQFlutter>(
        OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory(options)));
    started = await(facade->addNativeLibPath(QCoreApplication::applicationDirPath(), documents));
}

BenchRun& benchRun()
{
    return ProcessWide<BenchRun>::get();
}

OpenDAQFlutter& benchFacade()
{
    return *benchRun().facade;
}

detail::RequestRow engineRow(IsolateCommand command)
{
    return {command, QMetaType(), detail::NoReplyOutcome::raise, "no reply",
            detail::FailureOutcome::returnReply};
}

OpenDAQResult askEngine(IsolateCommand command, const QVariantList& items)
{
    const auto outcome = await(benchFacade().request(engineRow(command), items));
    if (!outcome.ok())
        return OpenDAQResult::generalFailure("the request raised: " + outcome.text);
    if (outcome.value->kind == detail::Answer::Kind::reply)
        return *outcome.value->reply;
    return OpenDAQResult::success(outcome.value->value);
}

void onEngine(const std::function<void(OpenDAQ& engine)>& work)
{
    OpenDAQ* engine = benchRun().engine.load();
    runOn(engine, [engine, &work] { work(*engine); });
}

namespace {

// Forgets the cached devices that the engine no longer lists: a group or a configuration load
// may have taken them away.
void forgetDevicesTheEngineDropped()
{
    QStringList listed;
    onEngine([&listed](OpenDAQ& engine) {
        for (const auto& device : engine.connectedDevices())
            listed.append(device.id.value_or(QString()));
    });
    auto& run = benchRun();
    for (const auto& connection : run.connected.keys()) {
        if (!listed.contains(run.connected.value(connection))) {
            run.connected.remove(connection);
            run.clientTypes.remove(connection);
        }
    }
}

} // namespace

QString connectBenchDevice(const QString& connectionString, ClientType type)
{
    forgetDevicesTheEngineDropped();
    auto& connected = benchRun().connected;
    if (connected.contains(connectionString))
        return connected.value(connectionString);
    const auto outcome = await(benchFacade().connect(connectionString, type, false));
    if (!outcome.ok())
        return {};
    const auto* success = std::get_if<ConnectionSuccess>(&*outcome.value);
    if (success == nullptr || success->devices.isEmpty())
        return {};
    const QString id = success->devices.back()->id.value_or(QString());
    if (!id.isEmpty()) {
        connected.insert(connectionString, id);
        benchRun().clientTypes.insert(connectionString, type);
    }
    return id;
}

bool disconnectBenchDevice(const QString& connectionString)
{
    forgetDevicesTheEngineDropped();
    auto& connected = benchRun().connected;
    if (!connected.contains(connectionString))
        return false;
    const auto outcome = await(benchFacade().disconnect(connected.value(connectionString), false));
    connected.remove(connectionString);
    benchRun().clientTypes.remove(connectionString);
    return outcome.ok() && *outcome.value == 0;
}

} // namespace bridge_test
