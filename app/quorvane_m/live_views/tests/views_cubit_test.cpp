#include "quorvane/fft/fft_widget.h"
#include "quorvane/testing/pipe_file.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/live_views/walkthrough_control_layout.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "views_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>

namespace live_views {
namespace {

using testing::run;
using testing::ViewsBench;
using States = std::vector<std::string>;

const QString kKey = QStringLiteral("control_layouts_test");

std::string viewMap(const std::string& name, const std::string& areas = "")
{
    return R"({"version":"1","index":0,"areas":[)" + areas + R"(],"name":")" + name +
           R"(","locked":false,"axis":"Axis.vertical"})";
}

std::string record(const std::string& views, int currentPage = 0)
{
    return R"({"id":"control_layouts_test","currentPage":)" + std::to_string(currentPage) +
           R"(,"controlLayouts":[)" + views + "]}";
}

std::string names(ViewsCubit& cubit)
{
    std::string out;
    for (const auto& view : cubit.getViewsFromRepo())
        out += view.name().toStdString() + " ";
    return out;
}

class ViewsCubitTest : public ::testing::Test
{
protected:
    void store(const std::string& text, const QString& key = kKey)
    {
        bench.preferences.setString(key, QString::fromStdString(text));
    }
    ControlLayout view(const std::string& name, std::vector<SplitArea> areas = {})
    {
        return ControlLayout("1", 0, QString::fromStdString(name),
                             makeSplitController(SplitAxis::vertical, std::move(areas)), false);
    }

    ViewsBench bench;
    ViewsCubit& cubit = *bench.cubit;
};

TEST_F(ViewsCubitTest, StateSequences)
{
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states(), (States{"ViewsGetLoadingState", "ViewsAddLoadingState",
                                      "ViewsAddSuccessState", "ViewsGetSuccessState"}));
    EXPECT_EQ(bench.storedText(kKey), record(viewMap("View1")));

    bench.clearStates();
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states(), (States{"ViewsGetLoadingState", "ViewsGetSuccessState"}));

    bench.clearStates();
    ASSERT_TRUE(run(cubit.importView(view("Imported", {testing::barArea("i", 100.0)}))));
    EXPECT_EQ(bench.states(), (States{"ViewsImportLoadingState", "ViewsImportSuccessState",
                                      "ViewsGetSuccessState"}));
    EXPECT_EQ(names(cubit), "Imported ") << "the empty View1 made room";
    ASSERT_TRUE(run(cubit.importView(view("Second", {testing::barArea("b", 100.0)}))));
    EXPECT_EQ(names(cubit), "Imported Second ");
    EXPECT_EQ(cubit.getCurrentPage(), 1);

    bench.clearStates();
    ASSERT_TRUE(run(cubit.deleteView(0)));
    EXPECT_EQ(bench.states(), (States{"ViewsDeleteLoadingState", "ViewsDeleteSuccessState"}));
    EXPECT_EQ(names(cubit), "Second ");

    bench.clearStates();
    std::vector<ControlLayout> replacement;
    replacement.push_back(view("A"));
    replacement.push_back(view("B"));
    ASSERT_TRUE(run(cubit.loadConfig(std::move(replacement))));
    EXPECT_EQ(bench.states(), (States{"ViewsGetSuccessState", "ViewsChangeCurrentViewState"}));
    EXPECT_EQ(names(cubit), "A B ");

    // Two equal kinds in a row both arrive.
    bench.clearStates();
    ASSERT_TRUE(run(cubit.refresh()));
    ASSERT_TRUE(run(cubit.refresh()));
    EXPECT_EQ(bench.states().size(), 4u);
}

TEST_F(ViewsCubitTest, NoDeviceFails)
{
    bench.devices.clearDevice();
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states(), (States{"ViewsGetLoadingState", "ViewsGetFailureState"}));
}

TEST_F(ViewsCubitTest, DeviceChangeDuringTheReadInstallsNothing)
{
    // Reading a general property builds its callbacks: the device changes then.
    auto property = testing::everyKindMaps().back();
    store(record(viewMap("Old", R"({"data":)" + common::writeJson(property) + R"(,"flex":1.0})")));
    ViewsCubitServices services{bench.storage, bench.repository, bench.devices};
    services.wiring.createPropertyEditCallback = [this](const auto&, const auto&) {
        bench.connect("QV-2002", "control_layouts_other");
        return InstrumentWiring::EditCallback{};
    };
    ViewsCubit guarded(std::move(services));
    States states;
    guarded.listen(&guarded, [&](const ViewsState& s) { states.emplace_back(viewsStateName(s)); });
    ASSERT_TRUE(run(guarded.getViews()));
    EXPECT_EQ(states, (States{"ViewsGetLoadingState"}));
    EXPECT_TRUE(guarded.getViewsFromRepo().empty());
}

struct WalkthroughCase
{
    const char* serial;
    const char* flags; // stored "walkthrough" text, or null for none
    bool storedViews;
    bool group;
    bool walkthrough;
};

TEST_F(ViewsCubitTest, WalkthroughTable)
{
    const char* enabled = R"({"enabled":true,"connectPage":false,"statusPage":false,)"
                          R"("configPage":false,"livePage":false})";
    const char* disabled = R"({"enabled":false,"connectPage":false,"statusPage":false,)"
                           R"("configPage":false,"livePage":false})";
    std::vector<WalkthroughCase> cases;
    for (const char* flags : {static_cast<const char*>(nullptr), enabled, disabled}) {
        for (bool stored : {false, true}) {
            for (bool group : {false, true})
                cases.push_back(
                    {"DevSer0", flags, stored, group, flags != disabled && !stored && !group});
        }
    }
    cases.push_back({"QV-1001", nullptr, false, false, false});
    int n = 0;
    for (const auto& c : cases) {
        const auto key = QStringLiteral("control_layouts_w%1").arg(++n);
        bench.preferences.remove("walkthrough");
        if (c.flags)
            bench.preferences.setString("walkthrough", c.flags);
        if (c.storedViews)
            store(R"({"id":")" + key.toStdString() + R"(","currentPage":0,"controlLayouts":[)" +
                      viewMap("Mine") + "]}",
                  key);
        bench.devices.setDeviceGroupId(c.group ? std::optional<QString>("GW-1") : std::nullopt);
        bench.connect(c.serial, key);
        ASSERT_TRUE(run(cubit.getViews()));
        const auto expected = c.walkthrough ? "Walkthrough " : c.storedViews ? "Mine " : "View1 ";
        EXPECT_EQ(names(cubit), expected)
            << n << " " << c.serial << " flags " << (c.flags ? c.flags : "none") << " stored "
            << c.storedViews << " group " << c.group;
    }
}

TEST_F(ViewsCubitTest, ChangeWidgetLiveStoresWithoutAState)
{
    ASSERT_TRUE(run(cubit.getViews()));
    ASSERT_TRUE(run(cubit.addWidgetToView(0, testing::bar("b"))));
    bench.clearStates();
    instruments::ControlWidgetCopy rename;
    rename.name = "Renamed";
    auto changed = testing::bar("b")->copyWith(rename);
    ASSERT_TRUE(run(cubit.changeWidgetLive(std::move(changed))));
    EXPECT_TRUE(bench.states().empty());
    EXPECT_NE(bench.storedText(kKey).find("\"name\":\"Renamed\""), std::string::npos);
}

TEST_F(ViewsCubitTest, AnUnreadableRecordIsKeptAsideAndAFreshViewGoesOverIt)
{
    auto newer = testing::barMap("b");
    newer["version"] = 2;
    const auto bad = record(viewMap("Bad", R"({"data":)" + common::writeJson(newer) + "}"));
    store(bad);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states(), (States{"ViewsGetLoadingState", "ViewsAddLoadingState",
                                      "ViewsAddSuccessState", "ViewsGetSuccessState"}));
    EXPECT_EQ(bench.keptAsideText(kKey), bad);
    EXPECT_EQ(names(cubit), "View1 ");
    EXPECT_EQ(bench.storedText(kKey), record(viewMap("View1")));
    EXPECT_TRUE(cubit.takeKeptAsideNotice());
    EXPECT_FALSE(cubit.takeKeptAsideNotice()) << "said once";

    ASSERT_TRUE(run(cubit.importView(view("Imported"))));
    EXPECT_EQ(names(cubit), "Imported ");
    EXPECT_EQ(bench.storedText(kKey), record(viewMap("Imported")));
    EXPECT_EQ(bench.keptAsideText(kKey), bad);
}

struct PartlyReadable
{
    const char* name;
    std::string text;
    const char* readable;
};

void PrintTo(const PartlyReadable& record, std::ostream* out)
{
    *out << record.name;
}

std::string cutAt(const std::string& text, const std::string& marker)
{
    return text.substr(0, text.find(marker) + marker.size() / 2);
}

std::string viewWithBar(const std::string& name, const std::string& id)
{
    return viewMap(name,
                   R"({"data":)" + common::writeJson(testing::barMap(id)) + R"(,"flex":1.0})");
}

std::vector<PartlyReadable> partlyReadableRecords()
{
    const auto good1 = viewWithBar("Good1", "bar_1");
    const auto good2 = viewWithBar("Good2", "bar_2");
    auto newer = testing::barMap("bar_new");
    newer["version"] = 2;
    const auto newerView = viewMap("Newer", R"({"data":)" + common::writeJson(newer) + "}");
    const auto whole = testing::recordText({good1, good2});
    return {
        {"oneViewOverTheSplitBound",
         testing::recordText({good1, testing::deepViewText(kMaxSplitDepth + 1), good2}),
         "Good1 Good2 "},
        {"oneViewNested3000Deep", testing::recordText({good1, testing::deepViewText(3000)}),
         "Good1 "},
        {"oneNameJustOverTheTextBound",
         testing::recordText({good1, viewMap(std::string(kMaxViewTextBytes + 1, 'n')), good2}),
         "Good1 Good2 "},
        {"oneName1MB", testing::recordText({viewMap(std::string(1 << 20, 'n')), good2}), "Good2 "},
        {"oneNewerInstrument", testing::recordText({newerView, good1}), "Good1 "},
        {"cutInTheSecondView", cutAt(whole, "Good2"), "Good1 "},
        {"cutInTheFirstView", cutAt(whole, "Good1"), "View1 "},
        {"noViewsList", R"({"id":"control_layouts_test","currentPage":0})", "View1 "},
        {"notJson", "views, but not as JSON", "View1 "},
        {"allNested3000Deep", testing::recordText({testing::deepViewText(3000)}), "View1 "},
    };
}

class PartlyReadableRecords : public ViewsCubitTest,
                              public ::testing::WithParamInterface<PartlyReadable>
{};

// A record that cannot be read whole is kept aside as it was; what reads of it
// (a fresh "View1" where nothing does) is shown and goes over the record, so
// that the next start reads it at once and says nothing.
TEST_P(PartlyReadableRecords, KeepTheRecordAsideAndGoOnWithWhatReads)
{
    const auto& text = GetParam().text;
    store(text);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states().back(), "ViewsGetSuccessState");
    EXPECT_EQ(names(cubit), GetParam().readable);
    EXPECT_TRUE(bench.keptAsideText(kKey) == text) << "kept aside as it was";
    EXPECT_TRUE(cubit.takeKeptAsideNotice());
    const auto& views = cubit.getViewsFromRepo();
    for (std::size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i].index(), static_cast<int>(i));

    const auto stored = bench.storedText(kKey);
    ASSERT_NE(stored, text);
    cubit.clearViews();
    bench.clearStates();
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.states(), (States{"ViewsGetLoadingState", "ViewsGetSuccessState"}));
    EXPECT_EQ(names(cubit), GetParam().readable);
    EXPECT_FALSE(cubit.takeKeptAsideNotice());
    EXPECT_EQ(bench.storedText(kKey), stored);
    EXPECT_TRUE(bench.keptAsideText(kKey) == text);
    EXPECT_FALSE(bench.keptAside(kKey, 2));
}

INSTANTIATE_TEST_SUITE_P(Records, PartlyReadableRecords,
                         ::testing::ValuesIn(partlyReadableRecords()),
                         [](const ::testing::TestParamInfo<PartlyReadable>& info) {
                             return std::string(info.param.name);
                         });

// The views that read keep the view shown last on screen and their own
// pictures; the unreadable one's picture goes with it.
TEST_F(ViewsCubitTest, TheViewsThatReadKeepTheShownViewAndTheirPictures)
{
    using setups::ViewThumbnailUtils;
    const auto bad = viewMap(std::string(kMaxViewTextBytes + 1, 'b'));
    store(testing::recordText({viewMap("A"), bad, viewMap("C"), viewMap("D")}, 2));
    for (int i = 0; i < 4; ++i)
        ViewThumbnailUtils::saveThumbnailBytes(kKey, i, "picture " + QByteArray::number(i));
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "A C D ");
    EXPECT_EQ(cubit.getCurrentPage(), 1) << "C is shown, as before";
    EXPECT_EQ(ViewThumbnailUtils::getThumbnailBytes(kKey, 0), QByteArray("picture 0"));
    EXPECT_EQ(ViewThumbnailUtils::getThumbnailBytes(kKey, 1), QByteArray("picture 2"));
    EXPECT_EQ(ViewThumbnailUtils::getThumbnailBytes(kKey, 2), QByteArray("picture 3"));
    EXPECT_FALSE(ViewThumbnailUtils::getThumbnailBytes(kKey, 3));
}

// Nothing of the record reads: the simulator shows its walkthrough as over no
// record, and the record, kept aside, is no longer under the key.
TEST_F(ViewsCubitTest, TheWalkthroughShowsOverAnUnreadableRecordOfTheSimulator)
{
    const QString key = QStringLiteral("control_layouts_sim");
    store("views, but not as JSON", key);
    bench.connect("DevSer0", key);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "Walkthrough ");
    EXPECT_EQ(bench.keptAsideText(key), "views, but not as JSON");
    EXPECT_FALSE(bench.preferences.contains(key));
    EXPECT_TRUE(cubit.takeKeptAsideNotice());
}

TEST_F(ViewsCubitTest, AKeptCopyIsNeverOverwrittenByALaterStart)
{
    const auto first =
        record(viewMap("First") + "," + viewMap(std::string(kMaxViewTextBytes + 1, 'a')));
    const auto second = record(viewMap("Second") + ",{\"areas\":[]}");
    store(first);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "First ");
    // A later start finds another unreadable record under the key.
    cubit.clearViews();
    store(second);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "Second ");
    EXPECT_TRUE(bench.keptAsideText(kKey) == first);
    EXPECT_EQ(bench.keptAsideText(kKey, 2), second);
    // The same text again makes no third copy.
    cubit.clearViews();
    store(second);
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_FALSE(bench.keptAside(kKey, 3));
    // Kept beside the preferences, which do not carry them.
    platform::PreferencesStore reopened(bench.preferences.filePath());
    for (const QString& key : reopened.keys())
        EXPECT_FALSE(key.contains(QStringLiteral("unreadable"))) << key.toStdString();
}

// Until the record is whole on disk aside, it stays under its key as it was
// and the reading fails as before; a place for the copy that is no file of
// ours (here a pipe) is passed over without waiting on it.
TEST_F(ViewsCubitTest, ARecordIsReplacedOnlyOnceItsCopyIsOnDisk)
{
    const auto text = record(viewMap("Kept") + ",{\"areas\":[]}");
    const QString folder = bench.storage.unreadableControlLayoutsFolder();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder goes";
    }
    store(text);
    EXPECT_TRUE(testing::raises(cubit.getViews()));
    EXPECT_EQ(bench.storedText(kKey), text);
    EXPECT_FALSE(cubit.takeKeptAsideNotice());
    EXPECT_TRUE(cubit.getViewsFromRepo().empty());

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    testing_support::PipeFile pipe(bench.storage.unreadableControlLayoutsFile(kKey));
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "Kept ");
    EXPECT_EQ(bench.keptAsideText(kKey, 2), text);
    EXPECT_FALSE(pipe.readerWaited());
}

std::string wideViewText(int bars)
{
    std::string areas;
    for (int i = 0; i < bars; ++i)
        areas += std::string(i ? "," : "") + R"({"data":)" +
                 common::writeJson(testing::barMap("bar_" + std::to_string(i))) + R"(,"flex":1.0})";
    return viewMap("Wide", areas);
}

struct StoredTree
{
    const char* name;
    std::string view;
    bool loads;
};

class StoredTreeBounds : public ViewsCubitTest, public ::testing::WithParamInterface<StoredTree>
{};

// A record over the bounds is set aside like any unreadable one and a fresh
// view goes over it; one within them loads whole.
TEST_P(StoredTreeBounds, LoadWithinTheBoundsAndAreSetAsideBeyond)
{
    const auto text = testing::recordText({GetParam().view});
    store(text);
    if (GetParam().loads) {
        ASSERT_TRUE(run(cubit.getViews()));
        ASSERT_EQ(cubit.getViewsFromRepo().size(), 1u);
        EXPECT_FALSE(collectWidgets(*cubit.getViewsFromRepo()[0].controller()).empty());
        EXPECT_EQ(bench.keptAsideText(kKey), "");
        return;
    }
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(names(cubit), "View1 ");
    EXPECT_EQ(bench.keptAsideText(kKey), text);
    EXPECT_EQ(bench.storedText(kKey), record(viewMap("View1")));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, StoredTreeBounds,
    ::testing::Values(StoredTree{"justUnder", testing::deepViewText(kMaxSplitDepth - 1), true},
                      StoredTree{"atTheBound", testing::deepViewText(kMaxSplitDepth), true},
                      StoredTree{"justOver", testing::deepViewText(kMaxSplitDepth + 1), false},
                      StoredTree{"deep3000", testing::deepViewText(3000), false},
                      StoredTree{"areasAtTheBound", wideViewText(kMaxSplitAreas), true},
                      StoredTree{"areasOver", wideViewText(kMaxSplitAreas + 1), false}),
    [](const ::testing::TestParamInfo<StoredTree>& info) { return std::string(info.param.name); });

TEST_F(ViewsCubitTest, AViewAtTheDepthBoundKeepsEveryLevelThroughAStore)
{
    store(testing::recordText({testing::deepViewText(kMaxSplitDepth)}));
    ASSERT_TRUE(run(cubit.getViews()));
    ASSERT_EQ(cubit.getViewsFromRepo().size(), 1u);
    EXPECT_EQ(splitDepth(*cubit.getViewsFromRepo()[0].controller()), kMaxSplitDepth);
    ASSERT_TRUE(run(cubit.renameView(0, QStringLiteral("Again"))));
    cubit.clearViews();
    ASSERT_TRUE(run(cubit.getViews()));
    ASSERT_EQ(cubit.getViewsFromRepo().size(), 1u);
    EXPECT_EQ(cubit.getViewsFromRepo()[0].name(), QStringLiteral("Again"));
    EXPECT_EQ(splitDepth(*cubit.getViewsFromRepo()[0].controller()), kMaxSplitDepth);
}

// Views read from a setup keep the file's indices until they are added: then
// each takes its position, its instruments' pages and the stored record too.
TEST_F(ViewsCubitTest, LoadConfigGivesEveryViewItsPosition)
{
    ASSERT_TRUE(run(cubit.getViews()));
    std::vector<ControlLayout> fromFile;
    for (const auto& [index, bar] : {std::pair{7, "bar_a"}, std::pair{3, "bar_b"}}) {
        auto map = common::parseJson(
            viewMap(bar, R"({"data":)" + common::writeJson(testing::barMap(bar)) + "}"));
        map["index"] = index;
        fromFile.push_back(ControlLayout::fromJson(map, bench.deps()));
    }
    ASSERT_TRUE(run(cubit.loadConfig(std::move(fromFile))));
    const auto& views = cubit.getViewsFromRepo();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].index(), 0);
    EXPECT_EQ(views[1].index(), 1);
    EXPECT_EQ(bench.hub.widgetPageIndex("bar_a"), 0);
    EXPECT_EQ(bench.hub.widgetPageIndex("bar_b"), 1);
    const auto stored = common::parseJson(bench.storedText(kKey));
    EXPECT_EQ(stored["controlLayouts"][0]["index"], 0);
    EXPECT_EQ(stored["controlLayouts"][1]["index"], 1);
    EXPECT_EQ(cubit.getCurrentPage(), 0);
}

TEST_F(ViewsCubitTest, ClearViewsThenGetViewsReadsTheNewestRecord)
{
    ASSERT_TRUE(run(cubit.getViews()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run(cubit.addView()));
        ASSERT_TRUE(run(cubit.renameView(i, QStringLiteral("Renamed%1").arg(i))));
        ASSERT_TRUE(run(cubit.clearViews()));
        ASSERT_TRUE(run(cubit.getViews()));
    }
    EXPECT_EQ(names(cubit), "Renamed0 Renamed1 Renamed2 View4 ");
}

TEST_F(ViewsCubitTest, CurrentPageIsBounded)
{
    store(record(viewMap("A") + "," + viewMap("B") + "," + viewMap("C"), 7));
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(cubit.getCurrentPage(), 2);
    ASSERT_TRUE(run(cubit.setCurrentPage(9)));
    EXPECT_EQ(cubit.getCurrentPage(), 3) << "the page for a new view";
    EXPECT_EQ(cubit.currentView(), nullptr);
    bench.clearStates();
    ASSERT_TRUE(run(cubit.renameView(cubit.getCurrentPage(), "X")));
    ASSERT_TRUE(run(cubit.deleteView(cubit.getCurrentPage())));
    EXPECT_TRUE(bench.states().empty());
    EXPECT_EQ(names(cubit), "A B C ");
    ASSERT_TRUE(run(cubit.setCurrentPage(-2)));
    EXPECT_EQ(cubit.getCurrentPage(), 0);
    EXPECT_EQ(cubit.areViewsLocked(), false);
    ASSERT_TRUE(run(cubit.clearViews()));
    EXPECT_EQ(cubit.areViewsLocked(), std::nullopt);
}

// General properties are unregistered and FFT blocks the app added are
// removed for every view that goes; the device's own blocks stay.
TEST_F(ViewsCubitTest, DroppedInstrumentsReleaseTheirServices)
{
    const auto maps = testing::everyKindMaps();
    const auto fftMap = common::writeJson(maps[6]);
    const auto propertyMap = common::writeJson(maps.back());
    auto fft2 = maps[6];
    fft2["id"] = "fft_2";
    const auto twoViews =
        record(viewMap("A", R"({"data":)" + fftMap + R"(,"flex":1.0},{"data":)" + propertyMap +
                                R"(,"flex":1.0})") +
               "," + viewMap("B", R"({"data":)" + common::writeJson(fft2) + R"(,"flex":1.0})"));
    store(twoViews);
    ASSERT_TRUE(run(cubit.getViews()));
    auto fftOf = [&](int viewIndex) {
        const auto widgets = bench.repository.widgetsInView(viewIndex);
        return dynamic_cast<const instruments::FFTWidget&>(*widgets.front()).fftWidgetRepository();
    };
    fftOf(0)->functionBlockId = "/quorvanem/FB/FFT_1";
    fftOf(0)->functionBlockAddedByApp = true;
    fftOf(1)->functionBlockId = "/quorvanem/Dev/QV-1001/FB/Own";
    ASSERT_TRUE(run(cubit.deleteView(1)));
    EXPECT_TRUE(bench.removedBlocks.empty()) << "the device's own block stays";
    std::vector<ControlLayout> none;
    ASSERT_TRUE(run(cubit.loadConfig(std::move(none))));
    EXPECT_EQ(bench.removedBlocks, (std::vector<std::string>{"/quorvanem/FB/FFT_1"}));
    EXPECT_EQ(bench.unregistered, (std::vector<std::string>{"generalProperty_1"}));

    // A device change drops the views of the device before.
    store(twoViews);
    ASSERT_TRUE(run(cubit.clearViews()));
    ASSERT_TRUE(run(cubit.getViews()));
    ASSERT_EQ(cubit.getViewsFromRepo().size(), 2u);
    fftOf(0)->functionBlockId = "/quorvanem/FB/FFT_2";
    fftOf(0)->functionBlockAddedByApp = true;
    bench.connect("QV-2002", "control_layouts_other");
    ASSERT_TRUE(run(cubit.getViews()));
    EXPECT_EQ(bench.removedBlocks,
              (std::vector<std::string>{"/quorvanem/FB/FFT_1", "/quorvanem/FB/FFT_2"}));
    EXPECT_EQ(bench.unregistered,
              (std::vector<std::string>{"generalProperty_1", "generalProperty_1"}));
}

TEST_F(ViewsCubitTest, QmsViewsHolderReadsTheMaps)
{
    ASSERT_TRUE(run(cubit.getViews()));
    setups::QmsViewsHolder& holder = cubit;
    EXPECT_EQ(holder.viewsKey(), kKey);
    holder.loadConfig({common::parseJson(viewMap("FromSetup"))});
    QCoreApplication::processEvents();
    EXPECT_EQ(names(cubit), "FromSetup ");
    EXPECT_EQ(bench.storedText(kKey), record(viewMap("FromSetup")));
    EXPECT_THROW(holder.loadConfig({common::parseJson(R"({"areas":[]})")}), std::exception);
    EXPECT_EQ(names(cubit), "FromSetup ");
}

TEST_F(ViewsCubitTest, DelayedThumbnailWaitsForTheClockAndThePaint)
{
    ASSERT_TRUE(run(cubit.getViews()));
    QWidget page;
    page.resize(300, 200);
    page.show();
    cubit.boundaryKeyFor(0)->attach(&page);
    ASSERT_TRUE(run(cubit.lockWidgets(true)));
    const auto file = [] {
        return setups::ViewThumbnailUtils::getThumbnail(kKey, 0).has_value();
    };
    QCoreApplication::processEvents();
    EXPECT_FALSE(file());
    bench.clock.advance(std::chrono::milliseconds(499));
    QCoreApplication::processEvents();
    EXPECT_FALSE(file());
    bench.clock.advance(std::chrono::milliseconds(1));
    for (int i = 0; i < 50 && !file(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(file());

    // A hidden page is photographed as soon as the delay is over.
    setups::ViewThumbnailUtils::deleteThumbnails(kKey);
    page.hide();
    ASSERT_TRUE(run(cubit.refresh()));
    ASSERT_TRUE(run(cubit.captureThumbnail(false)));
    bench.clock.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(file());

    // Leaving a page photographs it at once.
    page.show();
    setups::ViewThumbnailUtils::deleteThumbnails(kKey);
    ASSERT_TRUE(run(cubit.setCurrentPage(1)));
    EXPECT_TRUE(file());
}

} // namespace
} // namespace live_views

namespace live_views {
namespace {

// The views record in the preferences store, as the store keeps it.
TEST(ViewsRecordStorage, WriteReadAndDelete)
{
    testing::ViewsBench bench;
    auto& storage = bench.storage;
    const auto absent = storage.readControlLayouts("control_layouts_none");
    EXPECT_EQ(absent.id, "control_layouts_none");
    EXPECT_EQ(absent.currentPage, 0);
    EXPECT_TRUE(absent.controlLayouts.empty());
    EXPECT_FALSE(absent.name);
    EXPECT_FALSE(storage.deleteDeviceControlLayouts("control_layouts_none"));

    shell::ControlLayoutsRecord named{
        "control_layouts_a", 1, {common::parseJson(R"({"name":"A","areas":[]})")}, "Bench"};
    storage.writeControlLayouts(named);
    EXPECT_EQ(bench.storedText("control_layouts_a"),
              R"({"id":"control_layouts_a","currentPage":1,"controlLayouts":[{"name":"A",)"
              R"("areas":[]}],"name":"Bench"})");
    const auto read = storage.readControlLayouts("control_layouts_a");
    EXPECT_EQ(read.currentPage, 1);
    EXPECT_EQ(read.name, "Bench");
    ASSERT_EQ(read.controlLayouts.size(), 1u);

    // A record that is not finite JSON cannot be encoded.
    shell::ControlLayoutsRecord bad{
        "control_layouts_b", 0, {common::Json(std::numeric_limits<double>::infinity())}, {}};
    EXPECT_THROW(storage.writeControlLayouts(bad), common::JsonError);
    EXPECT_EQ(bench.storedText("control_layouts_b"), "");

    for (const char* text : {R"([])", R"({"currentPage":0,"controlLayouts":[]})",
                             R"({"id":"x","currentPage":"0","controlLayouts":[]})",
                             R"({"id":"x","currentPage":0})", "not json"}) {
        bench.preferences.setString("control_layouts_c", text);
        EXPECT_THROW(storage.readControlLayouts("control_layouts_c"), common::JsonError) << text;
    }
    EXPECT_TRUE(storage.deleteDeviceControlLayouts("control_layouts_a"));
    EXPECT_FALSE(bench.preferences.contains("control_layouts_a"));
}

// A view that nests `levels` deep, counted from the record's object.
std::string viewNesting(const std::string& name, int levels)
{
    const int lists = levels - 3;
    return R"({"name":")" + name + R"(","areas":[],"x":)" + std::string(lists, '[') +
           std::string(lists, ']') + "}";
}

TEST(ViewsRecordStorage, WhatARecordThatCannotBeReadWholeStillHolds)
{
    testing::ViewsBench bench;
    constexpr int bound = shell::LocalStorageRepository::kMaxViewsRecordNesting;
    const std::string a = R"({"name":"A","areas":[]})";
    const std::string head = R"({"id":"x","currentPage":1,"name":"Mine","controlLayouts":[)";
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> views;
        std::int64_t currentPage;
        std::optional<QString> recordName;
    } cases[] = {
        {"whole", head + a + "]}", {a}, 1, "Mine"},
        {"nestingJustUnder",
         head + viewNesting("U", bound - 1) + "," + a + "]}",
         {viewNesting("U", bound - 1), a},
         1,
         "Mine"},
        {"nestingAtTheBound",
         head + viewNesting("B", bound) + "]}",
         {viewNesting("B", bound)},
         1,
         "Mine"},
        {"nestingJustOver",
         head + viewNesting("O", bound + 1) + "," + a + "]}",
         {"null", a},
         1,
         "Mine"},
        {"nesting100000", head + a + "," + viewNesting("D", 100000) + "]}", {a, "null"}, 1, "Mine"},
        {"cutInTheSecondView", head + a + R"(,{"name":"B","ar)", {a}, 1, "Mine"},
        {"cutInAKey", R"({"id":"x","currentPa)", {}, 0, std::nullopt},
        {"garbageAfter", head + a + "]} and more", {a}, 1, "Mine"},
        {"aViewThatIsNoMap", head + "7," + a + "]}", {"7", a}, 1, "Mine"},
        {"pageNotAnInteger",
         R"({"currentPage":"1","controlLayouts":[)" + a + "]}",
         {a},
         0,
         std::nullopt},
        {"aList", "[" + a + "]", {}, 0, std::nullopt},
        {"notJson", "views, but not as JSON", {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        bench.preferences.setString("control_layouts_c", QString::fromStdString(c.text));
        const auto read = bench.storage.readReadableControlLayouts("control_layouts_c");
        EXPECT_EQ(read.id, "control_layouts_c") << c.name;
        std::vector<std::string> views;
        for (const auto& view : read.controlLayouts)
            views.push_back(common::writeJson(view));
        EXPECT_EQ(views, c.views) << c.name;
        EXPECT_EQ(read.currentPage, c.currentPage) << c.name;
        EXPECT_EQ(read.name, c.recordName) << c.name;
    }
}

} // namespace
} // namespace live_views
