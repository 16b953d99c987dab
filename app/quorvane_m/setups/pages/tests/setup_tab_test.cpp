// The SETUPS tab over the real bridge, plug-in and bench: a group of QV-1001
// and QV-1002, on the manual clock.

#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/setup_page.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/setups_folder_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "suite_bench.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

class TabViews : public SetupViewsSource
{
public:
    QString viewsKey() const override { return {}; }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

class SetupTab : public WithSuiteBench<::testing::Test>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_bench->started);
        if (!s_bench->devices.device()) {
            // A group of the Quenby and the Vantor, stored on the local root device.
            ASSERT_TRUE(runToEnd(
                [](connection::OpenDAQRepository& repository) -> QCoro::Task<> {
                    auto createMultideviceTask =
                        repository.createMultidevice("TabGroup", {"QV-1001", "QV-1002"});
                    co_await std::move(createMultideviceTask);
                }(s_bench->repository),
                std::chrono::seconds(30)));
            connection::ConnectToDeviceEvent event;
            event.connectionString = "TabGroup";
            event.grouped = true;
            ASSERT_TRUE(runToEnd(s_bench->connectBloc.add(event), std::chrono::seconds(30)));
        }
        ASSERT_TRUE(s_bench->devices.device());
        ASSERT_TRUE(s_bench->devices.device()->isGroupedDevice);
        m_window.resize(900, 600);
        m_window.show();
    }

    GroupSetupDeps groupDeps()
    {
        return {s_bench->repository, s_bench->devices, s_bench->discovery, m_qms,
                s_bench->storage,    m_folder.path()};
    }

    SetupPage& tab()
    {
        SetupPageDeps deps{s_bench->devices,
                           m_qms,
                           [this] { return groupDeps(); },
                           nullptr,
                           [this](DeviceSetupsInputs inputs, QWidget* parent) {
                               ++m_pagesMade;
                               m_inputs.push_back(inputs);
                               auto* page = new DeviceSetupsPage(
                                   {s_bench->repository,
                                    s_bench->devices,
                                    s_bench->locks,
                                    s_bench->discovery,
                                    s_bench->storage,
                                    m_setupsFolder,
                                    m_users,
                                    m_sftp,
                                    m_qms,
                                    m_views,
                                    [](const common::Json& view) { return view; },
                                    m_dialogs,
                                    {},
                                    {},
                                    {},
                                    {},
                                    &s_bench->clock},
                                   std::move(inputs), parent, false);
                               return page;
                           },
                           &s_bench->clock};
        m_tab = std::make_unique<SetupPage>(deps, &m_window);
        m_tab->resize(m_window.size());
        m_tab->show();
        return *m_tab;
    }

    QTemporaryDir m_folder;
    shell::SetupsFolderCubit m_setupsFolder{s_bench->storage, [this] {
                                                return m_folder.path();
                                            }};
    shell::UserRepository m_users;
    SftpRepository m_sftp{SftpRepositorySettings{}};
    QmsRepository m_qms{m_sftp};
    TabViews m_views;
    platform::ScriptedFileDialogs m_dialogs;
    QWidget m_window;
    std::unique_ptr<SetupPage> m_tab;
    int m_pagesMade = 0;
    std::vector<DeviceSetupsInputs> m_inputs;
};

TEST_F(SetupTab, ATabNeverCurrentBuildsNothingAndNeverPolls)
{
    auto& page = tab();
    for (int i = 0; i < 5; ++i)
        s_bench->clock.advance(SetupPage::kMemberPollInterval);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.isActivated());
    EXPECT_EQ(page.pollCount(), 0);
    EXPECT_EQ(m_pagesMade, 0);
    EXPECT_EQ(page.setupsPage(), nullptr);
}

TEST_F(SetupTab, TheMembersArePolledWhileCurrentAndTheFirstConnectedOneIsShown)
{
    auto& page = tab();
    page.setCurrentPage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.members().has_value(); }, 20000));
    ASSERT_FALSE(page.members()->empty());
    EXPECT_EQ(page.members()->front().serialNumber, "QV-1001");
    EXPECT_EQ(page.selectedSerial(), std::optional<QString>("QV-1001"));
    ASSERT_TRUE(page.setupsPage());
    EXPECT_EQ(page.pageKey(), "setup-QV-1001");
    EXPECT_EQ(m_inputs.back().groupMemberSerial, std::optional<QString>("QV-1001"));
    EXPECT_TRUE(m_window.findChild<QWidget*>(SetupPage::kStripName));

    // A poll every 2 s while current, none while another tab is.
    const int polls = page.pollCount();
    s_bench->clock.advance(SetupPage::kMemberPollInterval);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return page.pollCount() == polls + 1 && !page.isPolling(); }, 20000));
    page.setCurrentPage(false);
    s_bench->clock.advance(SetupPage::kMemberPollInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.pollCount(), polls + 1);

    // The group pill gives the group's page, a member pill that member's again.
    const int made = m_pagesMade;
    page.selectGroup();
    EXPECT_EQ(page.pageKey(), "setup-group");
    ASSERT_TRUE(page.setupsPage());
    EXPECT_TRUE(page.setupsPage()->groupMode());
    page.selectGroup();
    EXPECT_EQ(m_pagesMade, made + 1) << "the selected group is kept";
    page.selectMember(page.members()->at(1).serialNumber);
    EXPECT_EQ(page.pageKey(), "setup-" + page.members()->at(1).serialNumber);
}

TEST_F(SetupTab, APendingGroupSetupSelectsTheGroupPill)
{
    m_qms.pendingApply = PendingApply{true, "Shift", m_folder.path()};
    auto& page = tab();
    page.setCurrentPage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.members().has_value(); }, 20000));
    EXPECT_TRUE(page.isGroupSelected());
    EXPECT_EQ(page.pageKey(), "setup-group");
}

TEST_F(SetupTab, AMemberWithoutDeviceIsDimmedAndNotConnected)
{
    auto& page = tab();
    connection::OpenDAQDevice member;
    member.deviceName = QStringLiteral("Granvelt G2");
    member.deviceSerialNumber = QStringLiteral("QV-2002");
    page.presentMembers(
        {{"QV-2001", std::nullopt, std::nullopt}, {"QV-2002", member, std::nullopt}},
        QStringLiteral("QV-2002"), false);
    EXPECT_EQ(page.bodyText(), "Granvelt G2 is not connected");
    auto* pill = m_window.findChild<QPushButton*>(QStringLiteral("setupsMemberPill_QV-2001"));
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->styleSheet().contains("#61ffffff")) << pill->styleSheet().toStdString();
    page.selectMember("QV-2001");
    EXPECT_EQ(page.bodyText(), "QV-2001 is not connected");
}

} // namespace
} // namespace setups::testing
