// The save button and the device's save over the real bridge, plug-in and
// simulated bench, QV-1001 connected.

#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/save_setup_button.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace setups;
using testing_support::runToEnd;

// Holds only the latest loaded views, and counts thumbnail captures so a test can see that a save
// asked for one.
class RecordingViews : public SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_test"); }
    void loadConfig(std::vector<common::Json> views) override { m_views = std::move(views); }
    std::vector<common::Json> currentViews() const override { return m_views; }
    QCoro::Task<> captureCurrentThumbnail() override
    {
        ++captures;
        co_return;
    }
    std::vector<common::Json> m_views;
    int captures = 0;
};

// Member order matters: qms is built on sftp and so comes after it, and the setups folder uses
// storage and folder from the base, which is complete before these members are initialised. The
// path lambda keeps this object's address, so the bench must stay where it was created.
struct SaveBench : connection::testing::ConnectionBench
{
    SftpRepository sftp{SftpRepositorySettings{}};
    QmsRepository qms{sftp};
    shell::UserRepository users;
    shell::SetupsFolderCubit setupsFolder{storage, [this] {
                                              return folder.filePath("documents/QuorvaneM");
                                          }};
    RecordingViews views;

    SaveBench() : ConnectionBench(true) {}

    SaveSetupButtonDependencies deps()
    {
        // The button gets the bench's own clock, so its re-read delay passes only when a test
        // advances that clock, not with real time.
        return {repository,   devices, locks, discovery, users, storage,
                setupsFolder, sftp,    qms,   views,     &clock};
    }
};

class SaveSetupButtonTest : public ::testing::Test
{
protected:
    // One bench serves the whole suite, so state left by one test would reach the next; TearDown
    // has to undo it.
    static void SetUpTestSuite() { s_bench = new SaveBench(); }
    static void TearDownTestSuite()
    {
        delete s_bench;
        s_bench = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(b().started);
        m_window.resize(600, 400);
        m_window.show();
    }
    void TearDown() override
    {
        // Clears the user, then disconnects if a device is still set, and finally waits for
        // discovery to stop, so that the next test starts without a user, a connection or a
        // running search.
        b().users.setCurrentUser(std::nullopt);
        if (b().devices.device()) {
            ASSERT_TRUE(runToEnd(b().connectBloc.add(connection::DisconnectEvent{}),
                                 std::chrono::seconds(30)));
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return !b().discoveryBloc.isRunning(); }, 20000));
    }

    static SaveBench& b() { return *s_bench; }
    static inline SaveBench* s_bench = nullptr;

    // The event is built in full by the inner lambda before it is handed over. A failing ASSERT
    // returns only from this helper, and the calling test carries on.
    void connectDevice(const char* serial)
    {
        ASSERT_TRUE(runToEnd(b().connectBloc.add([serial] {
            connection::ConnectToDeviceEvent event;
            event.device = b().discovery.findBySerialNumber(serial);
            event.connectionString = event.device->deviceConnectionString.value_or(QString());
            return event;
        }()),
                             std::chrono::seconds(30)));
        ASSERT_TRUE(b().connectBloc.isConnected());
    }

    // The device stores the configuration under the name, as a setup page would.
    void storeOnDevice(const QString& name)
    {
        const QString path = componentPath(b().devices.device()->id.value_or(QString()));
        connection::PropertyWriteResult result;
        // The temporary lambda lives until the end of this full expression, and runToEnd finishes
        // within it, so the captured path and result stay valid across the suspension.
        ASSERT_TRUE(runToEnd(
            [&]() -> QCoro::Task<> {
                result = co_await b().repository.runProcedure(path, "Configuration.Save",
                                                              quotedConfigurationArgument(name));
            }(),
            std::chrono::seconds(30)));
        ASSERT_TRUE(std::holds_alternative<connection::PropertyWriteOk>(result));
    }

    // The spy sees only signals sent after it is made, so this must be called right after the step
    // that triggers the read, before the event loop runs again. It returns false if no read ends
    // within 20 seconds.
    bool read(SaveSetupButton& button)
    {
        QSignalSpy spy(&button, &SaveSetupButton::currentNameRead);
        return spy.wait(20000);
    }

    QString noticeText() { return ui_kit::NoticeHost::of(&m_window)->text(); }

    QWidget m_window;
};

TEST_F(SaveSetupButtonTest, ShowsForAnAdministratorsControlConnectionWithANamedSetup)
{
    // No device is connected yet, so the button shows nothing.
    SaveSetupButton idle(b().deps(), &m_window);
    EXPECT_EQ(idle.look(), SaveSetupButton::Look::nothing);

    connectDevice("QV-1001");
    storeOnDevice("Lab_1");
    // The window is the parent and deletes the button, so it is not freed here.
    auto* button = new SaveSetupButton(b().deps(), &m_window);
    ASSERT_TRUE(read(*button));
    EXPECT_EQ(button->currentName(), std::optional<QString>("Lab_1"));
    EXPECT_EQ(button->look(), SaveSetupButton::Look::enabled);

    // Locked: shown, but grey and disabled.
    const QString id = b().devices.device()->id.value_or(QString());
    b().devices.setDevicesLocked({{id, true}});
    EXPECT_EQ(button->look(), SaveSetupButton::Look::disabled);
    EXPECT_FALSE(button->findChild<QWidget*>(SaveSetupButton::kButtonName)->isEnabled());
    b().devices.setDevicesLocked({{id, false}});
    EXPECT_EQ(button->look(), SaveSetupButton::Look::enabled);

    // The device is set again, unchanged, after each change of user, and the look is checked after
    // both steps. A viewer sees no button; an administrator gets it back.
    b().users.setCurrentUser(shell::AppUser{"v", shell::AppRole::viewer, {}});
    b().devices.setDevice(*b().devices.device());
    EXPECT_EQ(button->look(), SaveSetupButton::Look::nothing);
    b().users.setCurrentUser(shell::AppUser{"a", shell::AppRole::admin, {}});
    b().devices.setDevice(*b().devices.device());
    EXPECT_EQ(button->look(), SaveSetupButton::Look::enabled);

    auto viewOnly = *b().devices.device();
    viewOnly.clientType = connection::ClientType::viewOnly;
    // The original device is copied before the view-only one replaces it, as it is needed twice
    // below to restore the connection.
    const auto control = *b().devices.device();
    b().devices.setDevice(viewOnly);
    EXPECT_EQ(button->look(), SaveSetupButton::Look::nothing);
    b().devices.setDevice(control);

    // A device whose name cannot be read hides the button until a read succeeds.
    auto unreadable = control;
    // The altered id points to a path that does not exist, so reading the name fails.
    // currentNameRead is sent for the failed read too, which is why the wait succeeds although the
    // button is then hidden.
    unreadable.id = id + "/NoSuchDevice";
    b().devices.setDevice(unreadable);
    b().clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(read(*button));
    EXPECT_EQ(button->look(), SaveSetupButton::Look::nothing);
    b().devices.setDevice(control);
    b().clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(read(*button));
    EXPECT_EQ(button->look(), SaveSetupButton::Look::enabled);
}

TEST_F(SaveSetupButtonTest, ReReadsTheNameOnce500MsAfterTheLastChange)
{
    connectDevice("QV-1001");
    storeOnDevice("First");
    SaveSetupButton button(b().deps(), &m_window);
    ASSERT_TRUE(read(button));
    EXPECT_EQ(button.currentName(), std::optional<QString>("First"));

    int reads = 0;
    // Connected after the first read, so the count covers only the reads caused by the two saves
    // below.
    QObject::connect(&button, &SaveSetupButton::currentNameRead, [&] { ++reads; });
    // Each save announces itself on configurationsChanged.
    storeOnDevice("Second");
    b().clock.advance(std::chrono::milliseconds(300));
    storeOnDevice("Third");
    // This is 799 ms after "Second" but only 499 ms after "Third". A delay that did not restart
    // with each change would have run out at 500 ms and read too early.
    b().clock.advance(std::chrono::milliseconds(499));
    // The bench clock stands still here; the real wait gives work already queued the chance to
    // run, so that an early read would be counted.
    QTest::qWait(50);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(button.currentName(), std::optional<QString>("First"));
    // The one missing millisecond completes 500 ms after "Third", and exactly one read follows,
    // which finds the later name.
    b().clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, 20000));
    EXPECT_EQ(button.currentName(), std::optional<QString>("Third"));
    // Leaves time for a second read to show itself, in case the two saves had each scheduled one.
    QTest::qWait(50);
    EXPECT_EQ(reads, 1);
}

TEST_F(SaveSetupButtonTest, SavingWithoutAHostStoresOnTheDeviceAndAsksNothing)
{
    connectDevice("QV-1001");
    storeOnDevice("Bench_A");
    SaveSetupButton button(b().deps(), &m_window);
    ASSERT_TRUE(read(button));
    // Changes a copy of the connected device so that it has neither an IPv4 nor an IPv6 address.
    // The device itself stays connected and can still store the configuration, but there is no
    // host for the archive.
    auto device = *b().devices.device();
    device.deviceIpv4.reset();
    device.deviceIpv6.reset();
    b().devices.setDevice(device);

    ASSERT_TRUE(runToEnd(button.save(), std::chrono::seconds(30)));
    EXPECT_EQ(noticeText(), "Setup \"Bench_A\" saved");
    EXPECT_EQ(ui_kit::NoticeHost::of(&m_window)->color(), ui_kit::NoticeColor::green);
    // With no archive to put views into, the question is not asked, and the notice is the plain
    // green one. The thumbnail is still captured, at least once.
    EXPECT_EQ(m_window.findChild<QWidget*>(kSaveViewsQuestionName), nullptr);
    EXPECT_GE(b().views.captures, 1);
    EXPECT_EQ(button.look(), SaveSetupButton::Look::enabled);
}

TEST_F(SaveSetupButtonTest, WithoutANamedSetupThereIsNothingToSave)
{
    connectDevice("QV-1001");
    storeOnDevice("Named");
    SaveSetupButton button(b().deps(), &m_window);
    ASSERT_TRUE(read(button));
    ASSERT_EQ(button.look(), SaveSetupButton::Look::enabled);
    // The device now reports a new, unnamed configuration.
    const QString path = componentPath(b().devices.device()->id.value_or(QString()));
    // The procedure is run directly and the clock is not advanced, so the button's delayed re-read
    // does not come due and it still holds "Named". The save therefore has to find out for itself
    // that the name is gone.
    ASSERT_TRUE(runToEnd(
        [&]() -> QCoro::Task<> {
            co_await b().repository.runProcedure(path, "Configuration.New", {});
        }(),
        std::chrono::seconds(30)));
    ASSERT_TRUE(runToEnd(button.save(), std::chrono::seconds(30)));
    EXPECT_EQ(noticeText(), "There is no named setup to save");
    // Without a name the button stays visible but disabled, unlike the hidden look used for a
    // viewer or a failed read.
    EXPECT_EQ(button.look(), SaveSetupButton::Look::disabled);
}

} // namespace
