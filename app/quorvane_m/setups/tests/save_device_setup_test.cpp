// saveDeviceSetup on QV-1001 over the real bridge, plug-in and bench, with the
// setup archive going to the SFTP test server.

#include "bench_sftp_server.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "zip_fixture.h"

#include <QPushButton>
#include <QTest>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

// Despite its name, this source has one live view. An archive with an empty view list therefore
// shows that the answer was No, not that there was nothing to save.
class NoViews : public SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_save_test"); }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override
    {
        return {common::Json::parse(R"({"name":"Live","areas":[]})")};
    }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

class SaveDeviceSetup : public BenchSftpServer
{
protected:
    void SetUp() override
    {
        BenchSftpServer::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before m_repository is dereferenced.
        if (HasFatalFailure())
            return;
        m_qms = std::make_unique<QmsRepository>(*m_repository, m_remote);
        ASSERT_NO_FATAL_FAILURE(connectBenchTo(QStringLiteral("QV-1001")));
        m_window.resize(700, 500);
        m_window.show();
    }

    // Runs the save, answering "Save Views" with `answer` (none: expect no question).
    std::optional<bool> save(const QString& name, const char* answer)
    {
        // Stays empty unless the save runs to its end, which keeps "did not finish" apart from a
        // save that returned false.
        std::optional<bool> result;
        const QString id = s_bench->devices.device()->id.value_or(QString());
        // The coroutine reaches its captures through this lambda object, so the lambda is a named
        // local that lives until runToEnd is done.
        const auto body = [&]() -> QCoro::Task<> {
            auto saveDeviceSetupTask =
                saveDeviceSetup(&m_window, {s_bench->repository, *m_repository, *m_qms, m_views},
                                id, {}, name, QmsOrigin{}, m_host);
            result = co_await std::move(saveDeviceSetupTask);
        };
        auto running = body();
        if (answer) {
            // The question appears only after asynchronous work, so the event loop runs for up to
            // 20 seconds until it is there. EXPECT is used because ASSERT cannot return from a
            // function with a result.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return m_window.findChild<QWidget*>(kSaveViewsQuestionName) != nullptr; },
                20000));
            if (auto* button = m_window.findChild<QPushButton*>(answer))
                button->click();
        }
        EXPECT_TRUE(runToEnd(std::move(running), std::chrono::seconds(30)));
        return result;
    }

    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&m_window); }

    // The device's own folder of "<name>.json" configurations.
    static QString deviceFolder()
    {
        // This folder is separate from the one the SFTP server serves, so a configuration stored
        // by the device does not show up among the served files.
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") +
               QStringLiteral("/QV-1001/configurations");
    }

    std::unique_ptr<QmsRepository> m_qms;
    NoViews m_views;
    QWidget m_window;
};

// The result is true because the device did store the setup; only the archive step failed, which
// is why the notice is orange and not red. The old archive must keep its exact bytes, and the
// views question must not be open.
TEST_F(SaveDeviceSetup, AConfigurationFileThatCannotBeReadLeavesTheArchiveAsItWas)
{
    makeDir(QStringLiteral("configurations/Lab_1"));
    makeFile(QStringLiteral("configurations/Lab_1/Lab_1.qms"), "previous archive");
    // The device stores "Lab_1" in its own folder; the served one has no Lab_1.json.
    EXPECT_EQ(save(QStringLiteral("Lab_1"), nullptr), std::optional<bool>(true));
    EXPECT_EQ(notices().text(), "Failed to save setup file for \"Lab_1\"");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::orange);
    EXPECT_EQ(readLocal(QStringLiteral("configurations/Lab_1/Lab_1.qms")),
              QByteArray("previous archive"));
    EXPECT_EQ(m_window.findChild<QWidget*>(kSaveViewsQuestionName), nullptr);
}

TEST_F(SaveDeviceSetup, TheArchiveCarriesTheConfigurationFileAndNoViewsOnNo)
{
    makeDir(QStringLiteral("configurations"));
    // The uneven spacing and the final line break would be lost if the JSON were parsed and
    // written again, so the comparison below shows that the file is copied byte for byte.
    const QByteArray config = R"({"serialNumber":"QV-1001","values":{"a": 1}})"
                              "\n";
    makeFile(QStringLiteral("configurations/Lab_2.json"), config);
    EXPECT_EQ(save(QStringLiteral("Lab_2"), "NO"), std::optional<bool>(true));
    EXPECT_EQ(notices().text(), "Setup \"Lab_2\" saved");
    const auto entries = listZip(readLocal(QStringLiteral("configurations/Lab_2/Lab_2.qms")));
    std::map<QString, QByteArray> files;
    for (const auto& entry : entries)
        files[entry.name] = entry.data;
    // A missing entry would come out of the map as empty bytes and fail the comparison.
    EXPECT_EQ(files["config.json"], config);
    EXPECT_EQ(files["views.json"], QByteArray("[]"));
}

TEST_F(SaveDeviceSetup, ALockedDeviceRefusesSaveAndNoTreeChanges)
{
    makeDir(QStringLiteral("configurations/Lab_3"));
    makeFile(QStringLiteral("configurations/Lab_3.json"), "{\"values\":{}}\n");
    makeFile(QStringLiteral("configurations/Lab_3/Lab_3.qms"), "previous archive");
    // Both trees are recorded before the lock, so that any file added, removed or changed by the
    // refused save shows up in the comparison.
    const auto served = treeOf(local({}));
    const auto own = treeOf(deviceFolder());
    ASSERT_TRUE(setBenchLock(true));
    const auto result = save(QStringLiteral("Lab_3"), nullptr);
    // The lock is released before the results are checked, as the bench is reached through a
    // shared pointer and not owned by this test.
    EXPECT_TRUE(setBenchLock(false));
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_EQ(notices().text(), "Failed to save setup \"Lab_3\"");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::red);
    EXPECT_EQ(m_window.findChild<QWidget*>(kSaveViewsQuestionName), nullptr);
    EXPECT_EQ(treeOf(local({})), served);
    EXPECT_EQ(treeOf(deviceFolder()), own);
    // Equal trees alone would also pass if Lab_3.json had been there from the start; this rules
    // that out.
    EXPECT_FALSE(QFile::exists(deviceFolder() + QStringLiteral("/Lab_3.json")));
}

} // namespace
} // namespace setups::testing
