// A bench of one device whose listed clients already fill its client limit:
// connecting answers connectionLimitReached. A bench of its own, in an
// executable of its own, since the bench is read once per process.

#include "outcome.h"
#include "quorvanem/bridge/opendaq_engine.h"
#include "quorvanem/bridge/opendaq_flutter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace bridge;
using namespace bridge_test;

namespace {

const char* const fullBench = R"({"devices": [{
    "serialNumber": "QV-9001", "name": "Full device", "model": "Quenby", "port": 7440,
    "clientLimit": 1,
    "clients": [{"address": "192.0.2.40", "hostName": "other-pc", "clientType": "ViewOnly"}]
}]})";

TEST(ClientLimit, AFullDeviceAnswersConnectionLimitReached)
{
    QTemporaryDir folder;
    const QString benchFile = folder.filePath(QStringLiteral("bench.json"));
    {
        QFile file(benchFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fullBench);
    }
    ::setenv("QUORVANEM_BENCH", benchFile.toUtf8(), 1);
    ::setenv("QUORVANEM_BENCH_FOLDER", folder.filePath(QStringLiteral("bench")).toUtf8(), 1);
    ::setenv("QUORVANEM_BENCH_CLOCK", "manual", 1);

    OpenDAQFlutter facade(OpenDAQFlutter::dispatcherSpawner(openDAQEngineFactory()));
    const auto started =
        await(facade.addNativeLibPath(QCoreApplication::applicationDirPath(), folder.path()));
    ASSERT_TRUE(started.ok()) << started.text;

    const auto connected = await(
        facade.connect(QStringLiteral("daq.nd://127.0.0.1:7440"), ClientType::viewOnly, false));
    ASSERT_TRUE(connected.ok()) << connected.text;
    const auto* failure = std::get_if<ConnectionFailure>(&*connected.value);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->error, ConnectionError::connectionLimitReached);
}

} // namespace
