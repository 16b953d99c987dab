// The component page and the component status end to end: the real bridge,
// plug-in and simulated bench, the bench's manual clock, and the pages' own
// widgets.

#include "config_bench.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/attribute_list.h>
#include <quorvane_m/component/component_page.h>
#include <quorvane_m/component/component_status.h>
#include <quorvanem/bridge/detail/completion.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>
#include <quorvanem/ui_kit/value_text.h>

namespace config {
namespace {

using namespace std::chrono_literals;
using testing::bench;
using testing::ConfigBench;

const auto* const g_componentEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ConfigBenchEnvironment);

using Rows = std::vector<std::pair<QString, QString>>;

// The name/value rows under a widget, in order.
Rows rowsOf(const QWidget* widget)
{
    Rows rows;
    for (const auto* tile : widget->findChildren<ui_kit::PropertyListTile*>()) {
        const auto* title = qobject_cast<const QLabel*>(tile->title());
        const auto* value = qobject_cast<const QLabel*>(tile->value());
        const auto* whole = qobject_cast<const ui_kit::ValueText*>(value);
        if (title && value)
            rows.emplace_back(title->text(), whole ? whole->fullText() : value->text());
    }
    return rows;
}

QString valueOf(const QWidget* page, const QString& row)
{
    const auto* tile =
        page->findChild<ui_kit::PropertyListTile*>(QStringLiteral("AttributeRow:") + row);
    const QLabel* value = tile ? qobject_cast<const QLabel*>(tile->value()) : nullptr;
    if (tile && !value)
        value = tile->value()->findChild<QLabel*>("AttributeValue");
    if (const auto* whole = qobject_cast<const ui_kit::ValueText*>(value))
        return QString(whole->fullText()).remove(QChar(0x200B));
    return value ? value->text().remove(QChar(0x200B)) : QStringLiteral("<no row>");
}

class ComponentRoad : public testing::ConfigRoadTest
{
protected:
    void SetUp() override
    {
        ConfigRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!bench().connectBloc.isConnected())
            bench().connectTo(testing::kQuenby);
        ASSERT_TRUE(bench().connectBloc.isConnected());
        m_root = std::make_unique<ui_kit::NavigationStack>(new QLabel("base"));
        m_root->resize(1000, 760);
        m_root->show();
    }

    void TearDown() override
    {
        // The stack answers its pushed pages' waiters as it goes.
        m_root.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    component::ComponentPageDeps pageDeps()
    {
        ConfigBench& b = bench();
        component::ComponentPageDeps deps{b.repository, b.devices, b.connectBloc, b.discoveryBloc,
                                          b.status,     b.locks,   b.clock};
        deps.services.makePropertyList = [this](const bridge::NodePropertyList& properties,
                                                const bridge::TreeNode&,
                                                connection::OpenDAQRepository&, QWidget* parent) {
            m_listed.push_back(properties);
            auto* stub = new QLabel("property list", parent);
            stub->setObjectName("StubPropertyList");
            return stub;
        };
        deps.showMainPageOnSetup = [this](ui_kit::NavigationStack& root) {
            if (root.replaceAll("BottomNavigationPage", [] { return new QLabel("setup"); }))
                ++m_replacements;
        };
        return deps;
    }

    component::ComponentPage* open(const QString& id, std::function<void()> onChanged = {})
    {
        auto* page =
            new component::ComponentPage(pageDeps(), {id, false, std::move(onChanged), {}});
        common::runDetached(
            [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
                co_await std::move(closing);
            }(m_root->push(page)),
            [](const std::exception_ptr&) {});
        EXPECT_TRUE(
            QTest::qWaitFor([page] { return page->cubit().component().has_value(); }, 20000));
        QApplication::processEvents();
        return page;
    }

    // The channels of the connected device by name.
    QString channelId(const QString& name)
    {
        bridge::DeviceStructure structure;
        bench().run([](ConfigBench& b, bridge::DeviceStructure& out) -> QCoro::Task<> {
            auto getDeviceChannelsAndFunctionBlocksTask =
                b.repository.getDeviceChannelsAndFunctionBlocks({});
            out = co_await std::move(getDeviceChannelsAndFunctionBlocksTask);
        }(bench(), structure));
        for (const auto& [id, channel] : structure.channels)
            if (channel == name)
                return id;
        return {};
    }

    // Moves the manual clock on until `done` holds.
    static bool advanceUntil(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&done] {
                bench().clock.advance(100ms);
                return done();
            },
            20000);
    }

    std::vector<bridge::NodePropertyList> m_listed;
    int m_replacements = 0;
};

class ComponentPageRoadTest : public ComponentRoad
{};

TEST_F(ComponentPageRoadTest, TheSignalPageDecodesBothDescriptors)
{
    const QString ai0 = channelId("AI0");
    ASSERT_FALSE(ai0.isEmpty());
    auto* channel = open(ai0);
    ASSERT_FALSE(channel->cubit().component()->outputSignals.empty());
    const QString signalId = channel->cubit().component()->outputSignals.front().globalId;
    auto* page = open(signalId);
    auto* signal =
        page->findChild<ui_kit::CollapsibleSection*>("ComponentDescriptor:Signal Descriptor");
    auto* domain = page->findChild<ui_kit::CollapsibleSection*>(
        "ComponentDescriptor:Domain Signal Descriptor");
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(signal->isExpanded());
    // The stub stands in for the property list: the rows it was given.
    ASSERT_GE(m_listed.size(), 2u);
    Rows signalRows;
    for (const auto& property : m_listed[m_listed.size() - 2])
        signalRows.emplace_back(property.name, property.value);
    Rows domainRows;
    for (const auto& property : m_listed.back())
        domainRows.emplace_back(property.name, property.value);
    EXPECT_NE(std::find(signalRows.begin(), signalRows.end(),
                        std::make_pair(QString("sampleType"), QString("Float64"))),
              signalRows.end());
    EXPECT_NE(std::find(domainRows.begin(), domainRows.end(),
                        std::make_pair(QString("sampleType"), QString("Int64"))),
              domainRows.end());
    EXPECT_NE(std::find(domainRows.begin(), domainRows.end(),
                        std::make_pair(QString("rule ruleType"), QString("Linear"))),
              domainRows.end());
    for (const auto& property : m_listed.back()) {
        EXPECT_EQ(property.valueType, "string");
        EXPECT_TRUE(property.readOnly);
    }
}

TEST_F(ComponentPageRoadTest, TheDevicePageReadsItsInformationOnce)
{
    const QString deviceId = bench().devices.device()->id.value_or(QString());
    auto* page = open(deviceId);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->deviceInfo().has_value(); }, 20000));
    QApplication::processEvents();
    auto* info = page->findChild<ui_kit::CollapsibleSection*>("ComponentDeviceInfoSection");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isExpanded());
    EXPECT_NE(info->findChild<QLabel*>("StubPropertyList"), nullptr);
    bool serial = false;
    for (const auto& property : *page->deviceInfo())
        serial = serial || property.value.contains("QV-1001");
    EXPECT_TRUE(serial);
    // Re-reads of the component redraw, without asking again.
    bench().run(page->cubit().getComponent());
    bench().run(page->cubit().getComponent());
    QApplication::processEvents();
    EXPECT_EQ(page->deviceInfoReads(), 1);
    EXPECT_NE(page->findChild<ui_kit::CollapsibleSection*>("ComponentDeviceInfoSection"), nullptr);
    // A channel is no device: nothing is read for it.
    page->setComponentId(channelId("AI1"));
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->cubit().component().has_value(); }, 20000));
    EXPECT_FALSE(page->deviceInfo().has_value());
    EXPECT_EQ(page->deviceInfoReads(), 1);
}

TEST_F(ComponentPageRoadTest, ARenameIsReadAgainAndALockedDeviceAnswersError)
{
    ConfigBench& b = bench();
    const QString ai1 = channelId("AI1");
    int changed = 0;
    auto* page = open(ai1, [&changed] { ++changed; });
    const QString oldName = page->cubit().component()->name;
    auto* nameRow = page->findChild<ui_kit::PropertyListTile*>("AttributeRow:name");
    ASSERT_NE(nameRow, nullptr);
    QTest::mouseClick(nameRow, Qt::LeftButton);
    auto* field = m_root->window()->findChild<QLineEdit*>("AttributeDialogField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), oldName);
    // An empty text is refused in the dialog and writes nothing.
    field->setText("");
    QTest::keyClick(field, Qt::Key_Return);
    auto* message = m_root->window()->findChild<QLabel*>("AttributeDialogMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisibleTo(m_root->window()));
    EXPECT_EQ(message->text(), "Please enter a value");
    field->setText("Renamed AI1");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(advanceUntil([page] { return valueOf(page, "name") == "Renamed AI1"; }));
    EXPECT_EQ(changed, 1);

    // Active on a locked device: "Error", and the toggle shows the device's value again.
    const QString deviceId = b.devices.device()->id.value_or(QString());
    bool locked = false;
    b.run([](ConfigBench& b, QString id, bool& done) -> QCoro::Task<> {
        done = co_await b.repository.setDeviceLock(id, true);
    }(b, deviceId, locked));
    ASSERT_TRUE(locked);
    auto* toggle = page->findChild<QAbstractButton*>("AttributeActiveToggle");
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isEnabled()) << "the lock poll has not run yet";
    // A notice hides itself after a few seconds, which a loaded machine can spend on the
    // re-read that follows it: the notices are recorded as they are shown.
    ui_kit::NoticeHost* notices = ui_kit::NoticeHost::of(page);
    QStringList shown;
    QObject::connect(notices, &ui_kit::NoticeHost::shown, page,
                     [&shown](const QString& text) { shown << text; });
    toggle->click();
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isActiveBusy(); }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(shown, QStringList{"Error"});
    notices->hide();
    toggle = page->findChild<QAbstractButton*>("AttributeActiveToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());

    // A rename the locked device refuses: "Error", and the dialog still answers the pair.
    std::optional<std::pair<QString, bool>> answer;
    bool answered = false;
    common::runDetached(
        [](QWidget* context, ConfigBench& b, bridge::TreeNode node,
           std::optional<std::pair<QString, bool>>& answer, bool& answered) -> QCoro::Task<> {
            answer = co_await component::AttributeList::stringDialog(
                context, b.repository, "name", node.name, node, true, b.clock);
            answered = true;
        }(page, b, *page->cubit().component(), answer, answered),
        [](const std::exception_ptr&) {});
    field = m_root->window()->findChild<QLineEdit*>("AttributeDialogField");
    ASSERT_NE(field, nullptr);
    field->setText("Refused");
    m_root->window()->findChild<QPushButton*>("AttributeDialogOk")->click();
    ASSERT_TRUE(advanceUntil([&answered] { return answered; }));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, "Refused");
    EXPECT_TRUE(answer->second);
    EXPECT_EQ(shown, (QStringList{"Error", "Error"}));
    b.run([](ConfigBench& b, QString id) -> QCoro::Task<> {
        co_await b.repository.setDeviceLock(id, false);
    }(b, deviceId));
    b.run([](ConfigBench& b, QString path, QString name) -> QCoro::Task<> {
        co_await b.repository.setAttribute(path, "name", name);
    }(b, component::attributeWritePath(ai1), oldName));
}

TEST_F(ComponentPageRoadTest, ALateTypeFetchForAnEarlierIdIsDropped)
{
    using Fetch = bridge::detail::Completion<bool>;
    std::map<QString, std::shared_ptr<Fetch>> fetches;
    auto deps = pageDeps();
    deps.services.fetchFunctionBlockTypes = [&fetches](QString id) -> QCoro::Task<> {
        auto fetch = std::make_shared<Fetch>();
        fetches[id] = fetch;
        co_await fetch->wait();
    };
    deps.services.heldFunctionBlockTypes =
        [](const QString& id) -> std::optional<bridge::DaqFunctionBlockTypeList> {
        return bridge::DaqFunctionBlockTypeList{
            std::make_shared<const bridge::DaqFunctionBlockType>(id, id, "")};
    };
    const QString ai0 = channelId("AI0");
    const QString ai1 = channelId("AI1");
    auto* page = new component::ComponentPage(deps, {ai0, false, {}, {}});
    m_root->replace(page);
    page->setComponentId(ai1);
    ASSERT_EQ(fetches.size(), 2u);
    fetches[ai0]->complete(true);
    QApplication::processEvents();
    EXPECT_TRUE(page->functionBlockTypes().isEmpty());
    fetches[ai1]->complete(true);
    QApplication::processEvents();
    ASSERT_EQ(page->functionBlockTypes().size(), 1);
    EXPECT_EQ(page->functionBlockTypes().front()->id(), ai1);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->cubit().component().has_value(); }, 20000));
    EXPECT_EQ(page->cubit().component()->globalId, ai1);
}

TEST_F(ComponentPageRoadTest, ADisconnectReplacesTheRootOnceAndRestartsDiscovery)
{
    ConfigBench& b = bench();
    const QString ai0 = channelId("AI0");
    open(ai0);
    open(ai0);
    int discoveries = 0;
    QObject watcher;
    b.discoveryBloc.listen(&watcher, [&discoveries](const connection::DiscoveryState& state) {
        if (std::holds_alternative<connection::DiscoveryLoadingState>(state))
            ++discoveries;
    });
    b.disconnect();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(m_replacements, 1);
    EXPECT_EQ(m_root->depth(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(m_root->top())->text(), "setup");
    EXPECT_GE(discoveries, 1);
    // The discovery runs end before the test does.
    EXPECT_TRUE(QTest::qWaitFor(
        [&b] { return !b.discoveryBloc.holds<connection::DiscoveryLoadingState>(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&b] { return !b.discoveryBloc.isRunning(); }, 20000));
}

// Over a bench file that gives AI0 a warning and two blocks an error.
class ComponentStatusRoadTest : public ComponentRoad
{
protected:
    void SetUp() override
    {
        ::setenv("QUORVANEM_BENCH", COMPONENT_STATUS_BENCH, 1);
        ComponentRoad::SetUp();
    }
};

TEST_F(ComponentStatusRoadTest, TheChannelPageShowsDetailsAndTheBenchStatus)
{
    const QString ai0 = channelId("AI0");
    ASSERT_FALSE(ai0.isEmpty());
    auto* page = open(ai0);
    auto* details = page->findChild<ui_kit::CollapsibleSection*>("ComponentDetailsSection");
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->isExpanded());
    EXPECT_EQ(valueOf(page, "localId"), "AI0");
    EXPECT_EQ(valueOf(page, "globalId"), ai0);
    EXPECT_EQ(valueOf(page, "tags"), page->cubit().component()->tags);
    auto* status = page->findChild<ui_kit::CollapsibleSection*>("ComponentStatusSection");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isExpanded());
    const Rows rows = rowsOf(status);
    EXPECT_NE(
        std::find(rows.begin(), rows.end(),
                  std::make_pair(QString("Component status"),
                                 QString("ComponentStatusType.Warning\nInput near its range"))),
        rows.end());
    details->setExpanded(true);
    QApplication::processEvents();
    testing_support::grabWidgetToPng(*m_root, "component_page_ai0");
}

TEST_F(ComponentStatusRoadTest, TheTileCountsAndTheCardListsTheBenchStatuses)
{
    ConfigBench& b = bench();
    const QString deviceId = b.devices.device()->id.value_or(QString());
    auto deps = component::ComponentStatusDeps::of(b.repository, b.clock);
    QStringList opened;
    deps.makeComponentPage = [&opened](const QString& id) -> QWidget* {
        opened << id;
        return new QLabel(id);
    };
    auto* tile = new component::ComponentStatusTile(deps, deviceId, {}, false);
    auto* statusPage = new component::ComponentStatusPage(deps, deviceId, false);
    m_root->replace(statusPage);
    tile->setParent(statusPage);
    ASSERT_TRUE(QTest::qWaitFor(
        [tile, statusPage] {
            return tile->counts().errors > 0 && !statusPage->card()->isLoading();
        },
        20000));
    EXPECT_EQ(tile->counts().warnings, 1);
    EXPECT_EQ(tile->counts().errors, 2);
    QStringList listed;
    for (const auto& row : statusPage->card()->rows())
        listed << row.node.name;
    EXPECT_EQ(listed.size(), 3) << listed.join(", ").toStdString();
    QApplication::processEvents();
    testing_support::grabWidgetToPng(*m_root, "component_status_page_bench");
    // A row opens the component's page on the card's stack.
    auto* row = statusPage->findChild<QWidget*>(QStringLiteral("StatusRow:") +
                                                statusPage->card()->rows().front().node.globalId);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(m_root->depth(), 2);
}

} // namespace
} // namespace config
