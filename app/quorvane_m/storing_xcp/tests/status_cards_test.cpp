// The storing and XCP cards over scripted state holders: the status texts,
// the blocks of the card's own device only (Dev1 is not Dev10), the card that
// hides itself without blocks, the channel count of connected measurements,
// the card hidden by a cache hit until the next poll, and the taps.

#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/platform/preferences_store.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/shell/local_storage_repository.h>
#include <quorvane_m/signals/signals_repository.h>
#include <quorvane_m/storing_xcp/storing_card.h>
#include <quorvane_m/storing_xcp/xcp_card.h>
#include <quorvane_m/storing_xcp/xcp_status_bloc.h>
#include <quorvane_m/system_monitor/system_monitor_row_cubit.h>
#include <quorvanem/ui_kit/theme.h>

namespace storing_xcp {
namespace {

using namespace std::chrono_literals;
using bridge::StoringStatus;

// Makes a status with a fixed file and folder, so the tests name only what they vary.
bridge::FunctionBlockStoringStatus block(const QString& id, const QString& name,
                                         StoringStatus status, std::int64_t channels = 2)
{
    // The last field is the part of the id after the final slash, StoreA for
    // /quorvanem/Dev1/FB/StoreA.
    return {id, name, "recording.qdat", "/data/recordings", status, channels, id.section('/', -1)};
}

void click(QWidget* widget)
{
    // A failed assertion leaves only this helper; the calling test goes on and fails at its own
    // check of the opened ids.
    ASSERT_NE(widget, nullptr);
    // The events go straight to the given widget, and its centre lies inside its rect, so press
    // and release count as a tap.
    const QPoint centre = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, centre);
}

// The texts of the rows shown now.
QStringList texts(const QWidget* list, const char* name)
{
    QStringList found;
    if (!list)
        return found;
    // Reads the tooltips, which hold the whole text even where the label shows a cut one.
    for (const auto* label : list->findChildren<QLabel*>(name))
        found << label->toolTip();
    return found;
}

TEST(StoringStatusLabelTest, NamesEveryStatusAndAnyOtherValue)
{
    // The statuses are given as numbers, so a reordered enum fails here too. The 9 has no
    // enumerator and must reach the fallback text.
    const std::vector<std::pair<int, QString>> cases{
        {0, "Unavailable"},           {1, "Available"},
        {2, "Not Storing"},           {3, "Continuous"},
        {4, "Waiting for Trigger"},   {5, "Writing to File"},
        {9, "Unknown Storing Status"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(storingStatusLabel(static_cast<StoringStatus>(value)), text) << value;
}

TEST(StoringStatusLabelTest, ABlockBelongsToItsDeviceOnly)
{
    struct Case
    {
        const char* block;
        const char* device;
        bool belongs;
    };
    // The third case takes the equality branch. Dev10 and Dev1x start with the device id but lack
    // the slash after it.
    for (const Case& c : {Case{"/quorvanem/Dev1/FB/Store", "/quorvanem/Dev1", true},
                          Case{"/quorvanem/Dev10/FB/Store", "/quorvanem/Dev1", false},
                          Case{"/quorvanem/Dev1", "/quorvanem/Dev1", true},
                          Case{"/quorvanem/Dev1x", "/quorvanem/Dev1", false},
                          Case{"/quorvanem/Dev2/FB/Store", "/quorvanem/Dev1", false}})
        EXPECT_EQ(detail::belongsToDevice(c.block, c.device), c.belongs) << c.block;
}

// Runs both cards on a clock the tests move by hand, with queries that answer from members. The
// order of the members matters: the storage, the catalogue and the clock come before the cubit,
// and the repository before its bloc, since the later ones are built on the earlier and must be
// destroyed first.
class StatusCardsTest : public ::testing::Test
{
protected:
    // Needs the application object to exist already, as qApp is dereferenced.
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    StatusCardsTest()
    {
        cubit.listen(&listener, [](const system_monitor::SystemMonitorRowState&) {});
    }
    ~StatusCardsTest() override
    {
        // Closes the holders while the clock, the repository and the listener are still alive.
        cubit.close();
        xcpBloc.close();
    }

    // One storing answer, through the holder's poll.
    void answer(bridge::SystemStoringStatus next)
    {
        // The answer is set before the clock moves, because the query reads it when the poll
        // fires. The second matches the wait for one poll, and draining lets the coroutines and
        // the cards finish.
        storing = std::move(next);
        cubit.start();
        clock.advance(1s);
        testing_support::drainEvents();
    }

    QTemporaryDir dir;
    platform::PreferencesStore store{dir.filePath("preferences.json")};
    shell::LocalStorageRepository storage{store};
    signals_feature::SignalsRepository catalogue;
    common::ManualClock clock;
    bridge::SystemStoringStatus storing;
    system_monitor::SystemMonitorRowCubit cubit{
        [](QStringList, QStringList) -> QCoro::Task<std::optional<bridge::LatestSignalValueMap>> {
            // The value query has nothing to tell, so the storing query alone brings data.
            co_return std::nullopt;
        },
        [this]() -> QCoro::Task<bridge::SystemStoringStatus> {
            // The poll hands out a copy, so a test can replace the member between two polls.
            bridge::SystemStoringStatus copy = storing;
            co_return copy;
        },
        storage, catalogue, clock};
    bridge::XcpStatus xcpAnswer;
    XcpStatusRepository xcpRepository{
        [](QString) -> QCoro::Task<bridge::FunctionBlockIdSet> {
            // Any device resolves to this one id. Without an id the repository's ticks would ask
            // nothing and no XCP answer would ever arrive.
            bridge::FunctionBlockIdSet ids;
            ids.insert("/quorvanem/Dev1/FB/Xcp1");
            co_return ids;
        },
        [this](bridge::FunctionBlockIdSet) -> QCoro::Task<bridge::XcpStatus> {
            bridge::XcpStatus copy = xcpAnswer;
            co_return copy;
        },
        clock};
    XcpStatusBloc xcpBloc{xcpRepository};
    QObject listener;
    std::vector<QString> opened;
    OpenBlockPage open = [this](QWidget*, const QString& id) {
        // Notes the ids in the order of the taps; the widget passed along is not looked at.
        opened.push_back(id);
    };
};

TEST_F(StatusCardsTest, TheStoringCardListsItsDevicesBlocksAndHidesWithoutThem)
{
    StoringCard card(cubit, "/quorvanem/Dev1", open);
    card.resize(480, 600);
    card.show();
    EXPECT_FALSE(card.hasContent()) << "no storing answer yet";
    // The card's constructor sets the property, before any answer.
    EXPECT_TRUE(card.property(kEmptyCardProperty).toBool());

    // The middle block belongs to Dev10 and must drop out, leaving Store A and Store B in that
    // order. Store B takes the default of 2 channels.
    answer({StoringStatus::available,
            {block("/quorvanem/Dev1/FB/StoreA", "Store A", StoringStatus::writingToFile, 3),
             block("/quorvanem/Dev10/FB/StoreX", "Store X", StoringStatus::continuous),
             block("/quorvanem/Dev1/FB/StoreB", "Store B", StoringStatus::waitingForTrigger)}});
    ASSERT_TRUE(card.hasContent());
    EXPECT_FALSE(card.property(kEmptyCardProperty).toBool());
    ASSERT_EQ(card.shownBlocks().size(), 2);
    EXPECT_EQ(texts(card.list(), "StoringBlockName"), QStringList({"Store A", "Store B"}));
    EXPECT_EQ(texts(card.list(), "StoringBlockStatus"),
              QStringList({"Writing to File", "Waiting for Trigger"}));
    EXPECT_EQ(texts(card.list(), "StoringBlockChannels"), QStringList({"3", "2"}));
    EXPECT_EQ(texts(card.list(), "StoringBlockFilename"),
              QStringList({"recording.qdat", "recording.qdat"}));
    EXPECT_EQ(card.findChild<QLabel*>("StatusCardTitleText")->text(), "STORING");
    testing_support::grabWidgetToPng(card, "storing_card_480");

    // The tap has to come back with the id of the second block, which shows that each group of
    // rows carries its own.
    click(card.list()->blockRows("/quorvanem/Dev1/FB/StoreB"));
    EXPECT_EQ(opened, std::vector<QString>({"/quorvanem/Dev1/FB/StoreB"}));

    // The same answer again keeps the rows; the failed request's answer hides the card.
    QWidget* rows = card.list()->blockRows("/quorvanem/Dev1/FB/StoreA");
    answer(storing);
    // Comparing pointers shows that the widget itself stayed, not just that its text is the same.
    EXPECT_EQ(card.list()->blockRows("/quorvanem/Dev1/FB/StoreA"), rows);
    answer({StoringStatus::unavailable, {}});
    EXPECT_FALSE(card.hasContent());
}

TEST_F(StatusCardsTest, TheStoringCardReadsOnlyStoringStates)
{
    // The answer comes before the card exists, so the card can only get it from the state the
    // cubit holds.
    answer({StoringStatus::available,
            {block("/quorvanem/Dev1/FB/StoreA", "Store A", StoringStatus::notStoring)}});
    StoringCard card(cubit, "/quorvanem/Dev1", open);
    EXPECT_TRUE(card.hasContent()) << "the held answer is drawn at once";
    // Value states of the same holder leave the card as it is.
    cubit.start();
    EXPECT_TRUE(card.hasContent());
    EXPECT_EQ(texts(card.list(), "StoringBlockStatus"), QStringList({"Not Storing"}));
}

TEST_F(StatusCardsTest, TheXcpCardShowsPolledAnswersAndHidesOnAResolution)
{
    XcpCard card(xcpBloc, open);
    card.resize(480, 600);
    card.show();
    EXPECT_FALSE(card.hasContent());

    // Two of the three measurements are connected, hence the channel count of 2 expected below.
    bridge::XcpStoringStatus slave{
        "5555", "192.0.2.7", "XCP slave", "/quorvanem/Dev1/FB/Xcp1", {{true}, {false}, {true}}};
    xcpAnswer.xcpStoringStatusList = {slave};
    // The start event arms the timer but brings no data; the first tick comes a second later.
    xcpBloc.add(XcpStatusStartFetchEvent{});
    // The ids must be in the repository before the clock moves, or the first tick would find an
    // empty set and skip its query.
    EXPECT_TRUE(testing_support::runToEnd(xcpBloc.resolve("/quorvanem/Dev1"), 5s));
    clock.advance(1s);
    // The card reads the bloc in a zero timer, so it shows nothing new until the events are
    // drained.
    testing_support::drainEvents();
    ASSERT_TRUE(card.hasContent());
    EXPECT_FALSE(card.property(kEmptyCardProperty).toBool());
    EXPECT_EQ(texts(card.list(), "XcpBlockName"), QStringList({"XCP slave"}));
    // The badge repeats the block's name, so it has the same text as the name line.
    EXPECT_EQ(texts(card.list(), "XcpBlockBadge"), QStringList({"XCP slave"}));
    EXPECT_EQ(texts(card.list(), "XcpBlockChannels"), QStringList({"2"}));
    EXPECT_EQ(texts(card.list(), "XcpBlockIp"), QStringList({"192.0.2.7"}));
    EXPECT_EQ(texts(card.list(), "XcpBlockPort"), QStringList({"5555"}));
    testing_support::grabWidgetToPng(card, "xcp_card_480");
    click(card.list()->blockRows("/quorvanem/Dev1/FB/Xcp1"));
    EXPECT_EQ(opened, std::vector<QString>({"/quorvanem/Dev1/FB/Xcp1"}));

    // A cache hit hides the card until the next poll.
    xcpBloc.add(XcpStatusGetFbIdsFromDeviceIdListEvent{"/quorvanem/Dev1"});
    // The clock stands still here, so the only new state is the one of the cache hit, which
    // carries no status for the card to draw.
    testing_support::drainEvents();
    EXPECT_FALSE(card.hasContent());
    // The cache hit left the repository's ids in place, so this tick asks again and the card is
    // rebuilt from the same answer.
    clock.advance(1s);
    testing_support::drainEvents();
    EXPECT_TRUE(card.hasContent());

    // An empty answer shows nothing.
    xcpAnswer.xcpStoringStatusList.clear();
    // The poll still succeeds, but the card treats a success without blocks like having no data.
    clock.advance(1s);
    testing_support::drainEvents();
    EXPECT_FALSE(card.hasContent());
}

} // namespace
} // namespace storing_xcp
