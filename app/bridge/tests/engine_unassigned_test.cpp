// An engine whose module folder holds no module: the instance cannot be built,
// the start still succeeds, and every plug-in-road request answers
// OpenDAQInstanceNotAssignedException.

#include "engine/opendaq.h"
#include "outcome.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

// One request of the table: the command, its arguments in the order the command takes them, and a
// name used in the test's title and in failure output.
struct RowCase
{
    const char* name;
    IsolateCommand command;
    QVariantList items;
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of the
// raw bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

// One started facade for the whole executable, ended after the last test.
struct Run
{
    // The folder stays empty, which is what leaves the engine without an instance. Both folders
    // are declared before the facade, so the facade is destroyed first and they are removed only
    // afterwards.
    QTemporaryDir modules;
    QTemporaryDir documents;
    OpenDAQFlutter facade{OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory())};
    Outcome<Done> started;

    // Keeps the outcome of the start instead of checking it, so each test can assert it and show
    // its text.
    Run() { started = await(facade.addNativeLibPath(modules.path(), documents.path())); }
};

Run& run()
{
    return ProcessWide<Run>::get();
}

class UnassignedInstance : public ::testing::TestWithParam<RowCase>
{};

// The reply itself, whatever it holds.
detail::RequestRow replyRow(IsolateCommand command)
{
    // Failure replies are returned rather than turned into errors, so the test can look at the
    // exception itself. Having no reply at all still raises an error.
    return {command, QMetaType(), detail::NoReplyOutcome::raise, "no reply",
            detail::FailureOutcome::returnReply};
}

TEST_P(UnassignedInstance, EveryPlugInRoadRequestAnswersInstanceNotAssigned)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const auto outcome =
        await(run().facade.request(replyRow(GetParam().command), GetParam().items));
    // The outcome is good even though the request failed, since the row above passes the failure
    // reply through. The kind is checked before the reply is used.
    ASSERT_TRUE(outcome.ok()) << outcome.text;
    ASSERT_EQ(outcome.value->kind, detail::Answer::Kind::reply);
    EXPECT_EQ(outcome.value->reply->exception()->className(),
              "OpenDAQInstanceNotAssignedException");
}

// Shared by the rows whose command takes a client type.
const QVariant control = QVariant::fromValue(ClientType::control);

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. The arguments need no real device, as there is no instance to look one up in.
// Numbers are wrapped in qint64 so that the variant holds a 64-bit integer and not an int.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnassignedInstance,
    ::testing::Values(
        RowCase{"discovery", IsolateCommand::discovery, {true}},
        RowCase{"disconnect", IsolateCommand::disconnect, {"/quorvanem/Dev/X", false}},
        RowCase{"connect", IsolateCommand::connect, {"daq.nd://127.0.0.1:7420", control, false}},
        RowCase{"getDevicesLocked", IsolateCommand::getDevicesLocked, {}},
        RowCase{"saveConfiguration", IsolateCommand::saveConfiguration, {""}},
        RowCase{"loadConfiguration", IsolateCommand::loadConfiguration, {"", "{}"}},
        RowCase{"getDeviceLogFileInfos", IsolateCommand::getDeviceLogFileInfos, {"/quorvanem"}},
        RowCase{"getDeviceLog",
                IsolateCommand::getDeviceLog,
                {"/quorvanem", "system.log", qint64(10), qint64(0)}},
        RowCase{"getCurrentConfiguration", IsolateCommand::getCurrentConfiguration, {""}},
        RowCase{"disconnectSubdevice", IsolateCommand::disconnectSubdevice, {"", "/x"}},
        RowCase{"connectSubdevice", IsolateCommand::connectSubdevice, {"", "daq.nd://x", control}},
        RowCase{"deviceDiscovery", IsolateCommand::deviceDiscovery, {"", true}},
        RowCase{"saveInstanceConfiguration", IsolateCommand::saveInstanceConfiguration, {}},
        RowCase{"loadInstanceConfiguration", IsolateCommand::loadInstanceConfiguration, {"{}"}},
        RowCase{"createMultidevice",
                IsolateCommand::createMultidevice,
                {"Group", QStringList{"QV-1001"}, control}},
        RowCase{"updateMultidevice",
                IsolateCommand::updateMultidevice,
                {"Group", QStringList{}, control}},
        RowCase{"deleteMultidevice", IsolateCommand::deleteMultidevice, {"Group"}},
        RowCase{"getGroupDeviceInfo", IsolateCommand::getGroupDeviceInfo, {}},
        RowCase{"setDeviceLock", IsolateCommand::setDeviceLock, {"/quorvanem", true}},
        RowCase{"setConnectionTimeouts",
                IsolateCommand::setConnectionTimeouts,
                {qint64(5000), qint64(10000)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the table: this path does not depend on the instance, so it is answered with
// a value, and it must be the very folder that was given at the start.
TEST(UnassignedStart, SucceedsAndTheDocumentsFolderIsStillAnswered)
{
    ASSERT_TRUE(run().started.ok()) << run().started.text;
    const auto outcome =
        await(run().facade.request(replyRow(IsolateCommand::getAppDocumentsPath), {}));
    ASSERT_TRUE(outcome.ok()) << outcome.text;
    EXPECT_EQ(outcome.value->value.toString(), run().documents.path());
}

} // namespace
