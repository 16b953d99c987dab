// applyGroupSetup over the real bridge, plug-in and bench: the gateway QV-GW01
// (127.0.0.5) and its members QV-2001 (127.0.0.2) and QV-2002 (127.0.0.3),
// each reaching the SFTP test server on its own address. Every member's
// configuration folder is the served setup root.

#include "bench_sftp_server.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/connection/testing/connection_bench.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/qms_repository.h"
#include "tcp_relay.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace setups::testing {
namespace {

using testing_support::runToEnd;

// The order matters. Entry 0 is the gateway, the position of the others gives their address in
// SetUp, and setLocked and currentOf use the position as the index into m_page.members.
const QStringList kMemberSerials{QStringLiteral("QV-GW01"), QStringLiteral("QV-2001"),
                                 QStringLiteral("QV-2002")};

// Stands in for a group page without any widgets. It keeps the notices and the marked names for
// the tests to read, and reports itself as shown throughout, so applying is not cut short by a
// page that has gone.
class RecordingGroupPage : public GroupSetupsPage
{
public:
    std::vector<GroupSetupMember> members;
    std::optional<QString> host;
    std::vector<std::pair<QString, ui_kit::NoticeColor>> notices;
    QStringList marked;

    std::vector<GroupSetupMember> groupMembers() const override { return members; }
    std::optional<QString> ownHost() const override { return host; }
    void setStatusLine(const QString&) override {}
    void showNotice(const QString& text, ui_kit::NoticeColor color) override
    {
        notices.emplace_back(text, color);
    }
    bool isStillShown() const override { return true; }
    void markCurrentSetup(const QString& name) override { marked << name; }
    void reloadDeviceStructure() override {}
    std::optional<QString> memberSerialNumber() const override { return std::nullopt; }
    std::optional<connection::OpenDAQDevice> pageDevice() const override { return std::nullopt; }
};

class GroupSetupApply : public BenchSftpServer
{
protected:
    void SetUp() override
    {
        BenchSftpServer::SetUp();
        // A fatal assertion in the base only leaves the base's own SetUp, so it has to be asked
        // for here before the bench is used.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(connectBenchTo(QStringLiteral("QV-GW01")));
        ASSERT_TRUE(s_bench->devices.device());
        m_qms = std::make_unique<QmsRepository>(*m_repository, m_remote);
        makeDir(QStringLiteral("configurations"));
        // The members store and load their configurations in the served folder.
        for (const auto& serial : kMemberSerials) {
            const QString own = deviceFolder(serial);
            QDir().mkpath(QFileInfo(own).path());
            // Removes a link left by an earlier run, without touching the folder it points to.
            // This has to come before removeRecursively(), which would otherwise go through the
            // link and empty that folder. A real directory is cleared by the second call, and
            // link() then finds the name free.
            QFile::remove(own);
            QDir(own).removeRecursively();
            ASSERT_TRUE(QFile::link(local(QStringLiteral("configurations")), own));
        }
        m_page.host = m_host;
        // The gateway and the two devices below it, as a group page lists them.
        const auto gateway = s_bench->devices.device();
        ASSERT_TRUE(gateway->id);
        m_page.members.push_back({kMemberSerials[0], gateway, gateway->id});
        for (int i = 1; i < kMemberSerials.size(); ++i) {
            connection::OpenDAQDevice device;
            device.deviceSerialNumber = kMemberSerials[i];
            device.deviceIpv4 = QStringLiteral("127.0.0.%1").arg(i + 1);
            device.id = *gateway->id + QStringLiteral("/Dev/") + kMemberSerials[i];
            m_page.members.push_back({kMemberSerials[i], device, device.id});
        }
    }

    static QString deviceFolder(const QString& serial)
    {
        return qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") + QLatin1Char('/') + serial +
               QStringLiteral("/configurations");
    }

    // The group files go to a temporary folder that is removed with the fixture, so tests do not
    // see each other's groups.
    GroupSetupDeps deps()
    {
        return {s_bench->repository, s_bench->devices, s_bench->discovery, *m_qms,
                s_bench->storage,    m_groups.path()};
    }

    // Expects only that the routine ends within a minute. A member that refuses the setup does not
    // fail this check; it shows in m_page.notices.
    void apply(const QString& name, const QuorvaneMSetup& setup)
    {
        EXPECT_TRUE(runToEnd(applyGroupSetup(&m_window, m_page, deps(), *m_repository, name, setup),
                             std::chrono::seconds(60)));
    }

    // Locks a member by its component id, where setBenchLock reaches only the connected device.
    // The serial must be one of kMemberSerials, since its position there is the index.
    bool setLocked(const QString& serial, bool locked)
    {
        bool done = false;
        const QString id =
            m_page.members[std::size_t(kMemberSerials.indexOf(serial))].componentGlobalId.value_or(
                QString());
        EXPECT_TRUE(runToEnd(
            [](QString id, bool locked, bool& done) -> QCoro::Task<> {
                done = co_await s_bench->repository.setDeviceLock(id, locked);
            }(id, locked, done),
            std::chrono::seconds(10)));
        return done;
    }

    // Asks with a list of just this member, so the answer is the name of the setup on that one
    // device and not on the group. The serial must be one of kMemberSerials here too.
    std::optional<QString> currentOf(const QString& serial)
    {
        std::optional<QString> name;
        const auto member = m_page.members[std::size_t(kMemberSerials.indexOf(serial))];
        EXPECT_TRUE(runToEnd(
            [](GroupSetupMember member, std::optional<QString>& name) -> QCoro::Task<> {
                auto currentGroupSetupNameTask =
                    currentGroupSetupName(s_bench->repository, {member});
                name = co_await std::move(currentGroupSetupNameTask);
            }(member, name),
            std::chrono::seconds(10)));
        return name;
    }

    // Each member's configuration carries that member's own serial. The serials need not belong to
    // the bench: QV-9999 makes a setup with a member that is missing from the group.
    static QuorvaneMSetup groupSetup(const QString& name, const QStringList& serials)
    {
        QuorvaneMSetup setup;
        setup.name = name;
        for (const auto& serial : serials) {
            QmsSetupMember member;
            member.origin.serialNumber = serial;
            member.configJson = QStringLiteral(R"({"serialNumber":"%1","values":{}})").arg(serial);
            setup.members.push_back(member);
        }
        return setup;
    }

    std::unique_ptr<QmsRepository> m_qms;
    QTemporaryDir m_groups;
    RecordingGroupPage m_page;
    QWidget m_window;
};

TEST_F(GroupSetupApply, AMemberRefusingLoadIsNamedInRedAndTheOthersAreLoaded)
{
    // The server listens on 127.0.0.1 and 127.0.0.2 itself; the gateway's 127.0.0.5 and
    // 127.0.0.3 are relayed.
    testing::TcpRelay gateway("127.0.0.5", m_port, m_port, -1);
    ASSERT_TRUE(gateway.ok()) << "cannot listen on 127.0.0.5";
    // Both relays are locals of the test, so they are there for the whole of the applying, which
    // reaches the server through them.
    testing::TcpRelay third("127.0.0.3", m_port, m_port, -1);
    ASSERT_TRUE(third.ok()) << "cannot listen on 127.0.0.3";
    // The name the group's loaded setup is kept under, as applying reads it.
    std::optional<QString> current;
    ASSERT_TRUE(runToEnd(
        [](GroupSetupDeps deps, std::optional<QString>& current) -> QCoro::Task<> {
            current = co_await currentGroupName(deps);
        }(deps(), current),
        std::chrono::seconds(10)));
    // "Earlier" has to be stored under the very name that applying uses, or the last check would
    // look at an entry that was never in question. "Rig" serves when no name is given.
    const QString group = current.value_or(QStringLiteral("Rig"));
    s_bench->storage.setLoadedGroupSetup(group, QStringLiteral("Earlier"));
    ASSERT_TRUE(setLocked(QStringLiteral("QV-2002"), true));
    apply(QStringLiteral("Grp_1"), groupSetup(QStringLiteral("Grp_1"), kMemberSerials));
    // Unlocked before the first ASSERT that could leave the test, because the bench is shared by
    // the suite and a lock left behind would reach later tests.
    EXPECT_TRUE(setLocked(QStringLiteral("QV-2002"), false));

    ASSERT_EQ(m_page.notices.size(), 1u);
    const QString label = m_page.members[2].label();
    EXPECT_EQ(m_page.notices[0].first, "Could not apply \"Grp_1\" to " + label);
    EXPECT_EQ(m_page.notices[0].second, ui_kit::NoticeColor::red);
    EXPECT_EQ(currentOf(QStringLiteral("QV-GW01")), QStringLiteral("Grp_1"));
    EXPECT_EQ(currentOf(QStringLiteral("QV-2001")), QStringLiteral("Grp_1"));
    EXPECT_NE(currentOf(QStringLiteral("QV-2002")), QStringLiteral("Grp_1"));
    // Two members do report Grp_1 by now, but a group that was applied only in part does not count
    // as loaded: no setup is marked and the stored name stays "Earlier".
    EXPECT_TRUE(m_page.marked.isEmpty());
    EXPECT_EQ(s_bench->storage.getLoadedGroupSetup(group), QStringLiteral("Earlier"));
}

TEST_F(GroupSetupApply, AMissingMemberChangesNoTree)
{
    // The file has the name of the setup to be applied but other content, so overwriting it would
    // show in the comparison of the trees.
    makeFile(QStringLiteral("configurations/Grp_2.json"), "{\"values\":{\"kept\":1}}\n");
    const auto served = treeOf(local({}));
    apply(QStringLiteral("Grp_2"),
          groupSetup(QStringLiteral("Grp_2"),
                     {QStringLiteral("QV-2001"), QStringLiteral("QV-9999")}));
    ASSERT_EQ(m_page.notices.size(), 1u);
    EXPECT_EQ(m_page.notices[0].first,
              "\"Grp_2\" was saved from devices that are not in this group: QV-9999");
    EXPECT_EQ(m_page.notices[0].second, ui_kit::NoticeColor::orange);
    EXPECT_EQ(treeOf(local({})), served);
    // QV-2001 is in the group and could have taken its part. It must not, because one missing
    // member stops the whole setup before a device is changed.
    EXPECT_NE(currentOf(QStringLiteral("QV-2001")), QStringLiteral("Grp_2"));
    EXPECT_TRUE(m_page.marked.isEmpty());
}

} // namespace
} // namespace setups::testing
