// The function blocks card over a bridge that never started: its visibility,
// its rows' gestures by connection, lock and client type, and the add rule.

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane_m/config/function_blocks_card.h>
#include <quorvane_m/connection/device_lock_cubit.h>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/navigation_stack.h>

namespace config {
namespace {

using namespace std::chrono_literals;

const QString kCardDevice = QStringLiteral("/quorvanem/Dev/QV-1001");
const QString kCardBlock = kCardDevice + QStringLiteral("/FB/Statistics1");

struct CardFixture : ::testing::Test
{
    common::ManualClock clock;
    connection::OpenDAQRepository repository{connection::OpenDAQRepository::makeFacade()};
    connection::OpenDAQDeviceRepository devices{repository, clock};
    connection::DeviceLockCubit locks{devices};
    QStringList opened;
    int adsRequested = 0;
    ui_kit::NavigationStack stack{new QWidget()};

    void SetUp() override
    {
        stack.resize(700, 500);
        stack.show();
        connectAs(QStringLiteral("Quorvane"), QStringLiteral("Quenby"));
    }
    void connectAs(const QString& manufacturer, const QString& model,
                   connection::ClientType client = connection::ClientType::control)
    {
        connection::OpenDAQDevice device;
        device.id = kCardDevice;
        device.deviceManufacturer = manufacturer;
        device.deviceModel = model;
        device.clientType = client;
        devices.setDevice(device);
    }
    FunctionBlocksCardDeps deps()
    {
        FunctionBlocksCardDeps made{repository, devices, locks, clock};
        made.loadAd = [this](const shell::AdsLoadEvent&) {
            ++adsRequested;
            opened << "ad";
        };
        made.makeComponentPage = [this](const QString& id, const QString& parentName) {
            opened << "component " + id + " under " + parentName;
            return new QWidget();
        };
        made.makeSelectFunctionBlockPage = [this](const QString& parentId) {
            opened << "select under " + parentId;
            return new QWidget();
        };
        return made;
    }
    FunctionBlocksCardInputs inputs(bool disconnected = false)
    {
        FunctionBlocksCardInputs made;
        made.functionBlocks.insert_or_assign(kCardBlock, QStringLiteral("Statistics 1"));
        made.device = devices.device();
        made.deviceId = kCardDevice;
        made.disconnected = disconnected;
        made.canAddFunctionBlocks = true;
        made.deviceName = QStringLiteral("Quenby Q8");
        return made;
    }
    FunctionBlocksCard* show(FunctionBlocksCardInputs given)
    {
        auto* page = new QWidget();
        auto* card = new FunctionBlocksCard(deps(), std::move(given), page);
        card->resize(600, 200);
        stack.replaceAll(page);
        QCoreApplication::processEvents();
        return card;
    }
    ui_kit::ModalOverlay* openOverlay() const
    {
        const auto overlays = stack.window()->findChildren<ui_kit::ModalOverlay*>();
        for (auto* overlay : overlays)
            if (!overlay->isFinished())
                return overlay;
        return nullptr;
    }
};

TEST_F(CardFixture, VisibilityFollowsTheTypesFlagAndTheLocalRoot)
{
    const struct
    {
        bool canAdd;
        const char* deviceId;
        bool shown;
    } cases[] = {{true, "/quorvanem/Dev/QV-1001", true},
                 {false, "/quorvanem/Dev/QV-1001", false},
                 {true, "/quorvanem", false}};
    for (const auto& c : cases) {
        auto given = inputs();
        given.canAddFunctionBlocks = c.canAdd;
        given.deviceId = c.deviceId;
        EXPECT_EQ(FunctionBlocksCard::isShown(given), c.shown) << c.deviceId;
    }
    auto empty = inputs();
    empty.functionBlocks = {};
    auto* card = show(empty);
    EXPECT_NE(card->addButton(), nullptr) << "the title row with its add button";
    EXPECT_TRUE(card->findChildren<QWidget*>("FunctionBlockRow").isEmpty());
}

TEST_F(CardFixture, StatesGiveTheirButtonsAndGestures)
{
    const struct
    {
        const char* name;
        bool disconnected;
        bool locked;
        bool viewOnly;
        bool add;
        bool more;
        bool opens;
        bool longPressAsks;
        bool removeEnabled;
    } rows[] = {
        {"control", false, false, false, true, true, true, true, true},
        {"disconnected", true, false, false, false, false, false, false, false},
        {"locked", false, true, false, false, true, true, false, false},
        {"view only", false, false, true, false, true, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        connectAs("Quorvane", "Quenby",
                  row.viewOnly ? connection::ClientType::viewOnly
                               : connection::ClientType::control);
        devices.setDevicesLocked({{kCardDevice, row.locked}});
        opened.clear();
        auto* card = show(inputs(row.disconnected));
        EXPECT_EQ(card->addButton() != nullptr, row.add);
        EXPECT_EQ(card->moreButton(kCardBlock) != nullptr, row.more);

        QWidget* line = card->row(kCardBlock);
        ASSERT_NE(line, nullptr);
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_EQ(opened.size(), row.opens ? 1 : 0);
        if (row.opens) {
            EXPECT_EQ(opened.value(0), "component " + kCardBlock + " under Quenby Q8");
        }

        // Held 500 ms.
        QTest::mousePress(line, Qt::LeftButton, {}, QPoint(20, 10));
        clock.advance(499ms);
        EXPECT_EQ(openOverlay(), nullptr);
        clock.advance(1ms);
        QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(20, 10));
        auto* question = openOverlay();
        EXPECT_EQ(question != nullptr, row.longPressAsks);
        if (question) {
            EXPECT_EQ(question->findChild<QLabel*>("FunctionBlockDeleteDialogTitle")->text(),
                      QString("Delete Statistics 1?"));
            question->cancel();
        }
        EXPECT_EQ(opened.size(), row.opens ? 1 : 0) << "a long press does not open";

        if (auto* more = card->moreButton(kCardBlock)) {
            more->click();
            auto* options = openOverlay();
            ASSERT_NE(options, nullptr);
            auto* configure = options->findChild<QPushButton*>("FunctionBlockConfigure");
            auto* remove = options->findChild<QPushButton*>("FunctionBlockRemove");
            ASSERT_TRUE(configure && remove);
            EXPECT_TRUE(configure->isEnabled());
            EXPECT_EQ(remove->isEnabled(), row.removeEnabled);
            configure->click();
            EXPECT_TRUE(options->isFinished());
            EXPECT_EQ(opened.last(), "component " + kCardBlock + " under Quenby Q8");
        }
    }
}

TEST_F(CardFixture, TheContextMenuRequestIsALongPress)
{
    auto* card = show(inputs());
    QWidget* line = card->row(kCardBlock);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                           line->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(line, &menu);
    EXPECT_NE(openOverlay(), nullptr);
}

TEST_F(CardFixture, AddingAsksTheOverlayByTheMakersRuleThenOpensTheSelection)
{
    const struct
    {
        const char* manufacturer;
        const char* model;
        bool group;
        bool ad;
    } cases[] = {{"Other", "Box", false, true},
                 {"Quorvane", "Quenby", false, false},
                 {"Quorvane", "Simulator", false, true},
                 {"Other", "Box", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manufacturer + std::string(" ") + c.model);
        connectAs(c.manufacturer, c.model);
        devices.setDeviceGroupId(c.group ? std::optional<QString>("G1") : std::nullopt);
        opened.clear();
        auto* card = show(inputs());
        card->tapAdd();
        if (c.ad)
            EXPECT_EQ(opened, (QStringList{"ad", "select under " + kCardDevice}));
        else
            EXPECT_EQ(opened, (QStringList{"select under " + kCardDevice}));
    }
    devices.setDeviceGroupId(std::nullopt);

    // The pane's picker takes the place of the page.
    auto wide = inputs();
    bool paneOpened = false;
    wide.onOpenFunctionBlockPicker = [&paneOpened] {
        paneOpened = true;
    };
    opened.clear();
    show(wide)->tapAdd();
    EXPECT_TRUE(paneOpened);
    EXPECT_FALSE(opened.contains("select under " + kCardDevice));
}

TEST_F(CardFixture, TheRemovalParentIsTheDeviceOutsideGroupsAndTheShownIdInOne)
{
    auto given = inputs();
    given.deviceId = kCardDevice + "/Dev/Member";
    auto* card = show(given);
    EXPECT_EQ(card->removalParentId(), kCardDevice);
    devices.setDeviceGroupId(QString("G1"));
    EXPECT_EQ(card->removalParentId(), kCardDevice + "/Dev/Member");
    devices.clearDevice();
    devices.setDeviceGroupId(std::nullopt);
    EXPECT_EQ(card->removalParentId(), QString());
}

} // namespace
} // namespace config
