// The configuration transfer end to end: the real bridge, plug-in and
// simulated bench, file dialogs answered by a script, the retarget prompt
// answered through its buttons.

#include "config_bench.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <quorvane/platform/scripted_file_dialogs.h>
#include <quorvane/testing/pipe_file.h>
#include <quorvane_m/config/configuration_transfer.h>
#include <quorvane_m/setups/qms_archive.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace config {
namespace {

using testing::bench;
using testing::ConfigBench;

const auto* const g_transferEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ConfigBenchEnvironment);

const QString kVantor = QStringLiteral("daq.nd://127.0.0.4:7421");

struct TransferRun
{
    ConfigBench& b = bench();
    DeviceConfigurationBloc bloc{b.repository};
    platform::ScriptedFileDialogs files;
    QWidget window;

    TransferRun()
    {
        window.resize(800, 600);
        window.show();
    }
    ~TransferRun() { bloc.close(); }
    ConfigurationTransferDeps deps() { return {bloc, b.repository, files}; }
    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&window); }
    QString noticeText() { return notices().isShowing() ? notices().text() : QString(); }
    QString deviceId() { return b.devices.device()->id.value_or(QString()); }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(b.folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Uploads the file, pressing `answer` on the retarget question when given.
    void upload(const QString& name, const char* answer)
    {
        notices().hide();
        files.answer(b.folder.filePath(name));
        bool ended = false;
        auto flow = [](TransferRun& run, bool& ended) -> QCoro::Task<> {
            co_await uploadConfiguration(&run.window, run.deps(), *run.b.devices.device(),
                                         run.deviceId());
            ended = true;
        }(*this, ended);
        if (answer) {
            QPushButton* button = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (button = window.findChild<QPushButton*>(answer)) != nullptr; },
                20000))
                << "the question " << answer;
            button->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
    }
};

TEST(ConfigurationTransferRoadTest, QV1001sConfigurationGoesToAFileAndOntoQV1002)
{
    TransferRun run;
    ASSERT_TRUE(run.b.started);
    run.b.connectTo(testing::kQuenby);
    ASSERT_TRUE(run.b.connectBloc.isConnected());
    const QString quenby = run.deviceId();

    // Cancelling the save writes and shows nothing.
    run.files.answer(std::nullopt);
    run.b.run(downloadConfiguration(&run.window, run.deps(), quenby));
    ASSERT_EQ(run.files.requests().size(), 1u);
    EXPECT_EQ(run.files.requests()[0].proposedName, QString("QV-1001.json"));
    EXPECT_TRUE(run.noticeText().isEmpty());

    const QString saved = run.b.folder.filePath("qv1001.json");
    run.files.answer(saved);
    run.b.run(downloadConfiguration(&run.window, run.deps(), quenby));
    EXPECT_TRUE(run.noticeText().isEmpty()) << run.noticeText().toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray configuration = file.readAll();
    EXPECT_TRUE(configuration.contains("QV-1001"));

    run.b.connectTo(kVantor);
    ASSERT_TRUE(run.b.connectBloc.isConnected());
    ASSERT_EQ(run.b.devices.device()->deviceSerialNumber, QString("QV-1002"));

    // Another model: declining sends nothing and shows nothing.
    run.upload("qv1001.json", "CANCEL");
    EXPECT_TRUE(run.noticeText().isEmpty());
    EXPECT_FALSE(run.bloc.holds<DeviceConfigurationLoadSuccessState>());

    run.upload("qv1001.json", "LOAD ANYWAY");
    EXPECT_EQ(run.noticeText(), QString("Configuration uploaded"));
    EXPECT_EQ(run.notices().color(), ui_kit::NoticeColor::green);

    // Stored as one JSON string literal, it goes the same way.
    QByteArray literal = "\"";
    for (const char c : configuration) {
        if (c == '"' || c == '\\')
            literal += '\\';
        if (c == '\n')
            literal += "\\n";
        else
            literal += c;
    }
    literal += "\"";
    run.write("literal.json", literal);
    run.upload("literal.json", "LOAD ANYWAY");
    EXPECT_EQ(run.noticeText(), QString("Configuration uploaded"));
}

TEST(ConfigurationTransferRoadTest, BlankAndUnreadableFilesSendNothing)
{
    TransferRun run;
    ASSERT_TRUE(run.b.started);
    run.b.connectTo(testing::kQuenby);
    ASSERT_TRUE(run.b.connectBloc.isConnected());

    run.write("blank.json", " \n\t\r\n  ");
    run.upload("blank.json", nullptr);
    EXPECT_EQ(run.noticeText(), QString("Configuration file is empty"));
    EXPECT_EQ(run.notices().color(), ui_kit::NoticeColor::red);
    EXPECT_TRUE(run.bloc.holds<DeviceConfigurationInitialState>()) << "nothing went to the device";

    run.upload("missing.json", nullptr);
    EXPECT_EQ(run.noticeText(), QString("Error reading configuration from file"));
    EXPECT_TRUE(run.bloc.holds<DeviceConfigurationInitialState>());

    // A pipe, which no writer feeds, and a file past what a setup may carry are not read.
    testing_support::PipeFile pipe(run.b.folder.filePath("pipe.json"));
    ASSERT_TRUE(pipe.made());
    QFile huge(run.b.folder.filePath("huge.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) &&
                huge.resize(setups::QmsLimits{}.maxEntryBytes + 1));
    huge.close();
    for (const char* name : {"pipe.json", "huge.json"}) {
        run.upload(name, nullptr);
        EXPECT_EQ(run.noticeText(), QString("Error reading configuration from file")) << name;
        EXPECT_TRUE(run.bloc.holds<DeviceConfigurationInitialState>()) << name;
    }
    EXPECT_FALSE(pipe.readerWaited());

    // No file chosen: nothing at all.
    run.notices().hide();
    bool ended = false;
    auto flow = [](TransferRun& run, bool& ended) -> QCoro::Task<> {
        co_await uploadConfiguration(&run.window, run.deps(), *run.b.devices.device(),
                                     run.deviceId());
        ended = true;
    }(run, ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(run.noticeText().isEmpty());
}

} // namespace
} // namespace config
