// The component page's pure parts (kinds, titles, descriptor rows) and the
// component status tile and card over reads the test answers, on a manual
// clock.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <quorvane_m/component/component_page.h>
#include <quorvane_m/component/component_status.h>
#include <quorvanem/bridge/detail/completion.h>
#include <quorvanem/bridge/opendaq_flutter.h>
#include <quorvanem/common/json.h>
#include <vector>

namespace component {
namespace {

using namespace std::chrono_literals;
using bridge::detail::Completion;

TEST(ComponentPageKind, ClassifiesByLocalId)
{
    // The match is case-sensitive and ignores what follows the name, such as _3. The storing name
    // wins wherever it stands, even after a math name as in QNStatisticsQNStoringVrk, so it has to
    // take precedence over the math names.
    const struct
    {
        const char* localId;
        FunctionBlockType kind;
    } cases[] = {
        {"QNStoringVrk_0", FunctionBlockType::storing},
        {"QNStoringVrkQNStatistics", FunctionBlockType::storing},
        {"QNStatisticsQNStoringVrk", FunctionBlockType::storing},
        {"QNIirFilter_3", FunctionBlockType::math},
        {"QNFirFilter", FunctionBlockType::math},
        {"QNDecimator_1", FunctionBlockType::math},
        {"QNStatistics", FunctionBlockType::math},
        {"qniirfilter_3", FunctionBlockType::generic},
        {"AI0", FunctionBlockType::generic},
        {"", FunctionBlockType::generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::classify(QString::fromLatin1(c.localId)), c.kind) << c.localId;
    EXPECT_EQ(functionBlockTypeText(FunctionBlockType::math), "FunctionBlockType.math");
}

TEST(ComponentPageTitle, SpellsOutFolderNamesAfterTheParent)
{
    // Only an exact short name is spelled out, so FBs stays as it is. Parent and name are joined
    // with " | ", which goes away when there is no parent.
    const struct
    {
        const char* parent;
        const char* name;
        const char* title;
    } cases[] = {
        {"Dev A", "FB", "Dev A | Function Block"},
        {"", "FB", "Function Block"},
        {"", "Sig", "Signal"},
        {"X", "IP", "X | Input Port"},
        {"", "FBs", "FBs"},
        {"", "AI0", "AI0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::componentTitle(c.parent, c.name), QString::fromLatin1(c.title)) << c.name;
}

using Rows = std::vector<std::pair<QString, QString>>;

TEST(ComponentPageDescriptor, FlattensNestedObjectsDictionariesAndLists)
{
    // A row's label is the path to the value, joined with spaces: the keys of a Dict's entries
    // take the place of its values list, and __type gives no row. Known sampleType and ruleType
    // numbers become names, as 2 gives Float64; others, such as sampleType 18 or ruleType 4, stay
    // numbers. A null gives no row, a Dict entry that is no object is skipped, and one without a
    // key leaves the label "d " with its space.
    const struct
    {
        const char* json;
        Rows rows;
    } cases[] = {
        {R"({"sampleType": 2, "rule": {"__type": "DataRule", "ruleType": 1, "params":
            {"__type": "Dict", "values": [{"key": "delta", "value": 1},
            {"key": "start", "value": 0}]}}})",
         {{"sampleType", "Float64"},
          {"rule ruleType", "Linear"},
          {"rule params delta", "1"},
          {"rule params start", "0"}}},
        {R"({"sampleType": 18})", {{"sampleType", "18"}}},
        {R"({"sampleType": 17, "ruleType": 4})", {{"sampleType", "Null"}, {"ruleType", "4"}}},
        {R"({"sampleType": 10, "rule": {"ruleType": 3}})",
         {{"sampleType", "Int64"}, {"rule ruleType", "Explicit"}}},
        {R"({"name": ""})", {}},
        {R"({"dimensions": [{"name": "x"}]})", {{"dimensions [0] name", "x"}}},
        {R"({"scale": 1, "offset": 1.0, "on": true, "none": null})",
         {{"scale", "1"}, {"offset", "1.0"}, {"on", "true"}}},
        {R"({"d": {"__type": "Dict", "values": [1, {"value": "v"}], "other": 5}})", {{"d ", "v"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::descriptorRows(common::parseJson(c.json)), c.rows) << c.json;
    // A value without a label is labelled "value".
    EXPECT_EQ(detail::descriptorRows(common::parseJson("[3]")), (Rows{{"[0]", "3"}}));
}

// A status subtree node.
bridge::TreeNode node(const QString& id, const QString& status = {},
                      const QString& interfaceType = QStringLiteral("IChannel"))
{
    bridge::TreeNode made(id);
    made.name = id.section('/', -1);
    made.interfaceType = interfaceType;
    if (!status.isEmpty()) {
        // The same form as the parsed text below: a Dict whose values is a list of key and value
        // entries, here a list of one through the extra braces. The status is an Enumeration
        // object, while its message is a plain string.
        common::Json statuses = {{"__type", "Dict"},
                                 {"values",
                                  {{{"key", "ComponentStatus"},
                                    {"value",
                                     {{"__type", "Enumeration"},
                                      {"typeName", "ComponentStatusType"},
                                      {"value", status.toStdString()}}}}}}};
        made.statuses = bridge::DaqDictionary::fromMap(statuses);
        made.statusMessages = bridge::DaqDictionary::fromMap(common::parseJson(
            R"({"__type": "Dict", "values": [{"key": "ComponentStatus", "value": "m"}]})"));
    }
    return made;
}

TEST(ComponentStatusCounting, CountsBelowTheRootOnceAndSkipsFolders)
{
    // The root's own Error is left out, and so is the folder's, though the folder's children
    // count. AI0 gives the warning, Ok gives nothing, and the two errors are the Unknown AI2 and
    // the block.
    bridge::TreeNode root = node("/d", "Error", "IDevice");
    bridge::TreeNode folder = node("/d/IO", "Error", "IFolder");
    folder.children.push_back(node("/d/IO/AI0", "Warning"));
    folder.children.push_back(node("/d/IO/AI1", "Ok"));
    folder.children.push_back(node("/d/IO/AI2", "Unknown"));
    root.children.push_back(folder);
    bridge::TreeNode block = node("/d/FB/a", "Error", "IFunctionBlock");
    // push_back copies, so the block ends up in the tree as two objects with one id; counting it
    // once has to go by the id.
    root.functionBlocks.push_back(block);
    // Reached a second time: counted once.
    root.children.push_back(block);
    const StatusCounts counts = detail::countStatuses(root);
    EXPECT_EQ(counts.warnings, 1);
    EXPECT_EQ(counts.errors, 2);
}

// Status subtree reads the test answers.
struct StatusWorld
{
    common::ManualClock clock;
    bridge::OpenDAQFlutter events{{}};
    // In the order asked; a tile and a card made from one world share this list.
    std::vector<std::shared_ptr<Completion<bridge::TreeNode>>> reads;
    QStringList opened;

    static QCoro::Task<bridge::TreeNode> wait(std::shared_ptr<Completion<bridge::TreeNode>> read)
    {
        co_return co_await read->wait();
    }
    ComponentStatusDeps deps()
    {
        ComponentStatusDeps made{[this](QString) {
                                     reads.push_back(
                                         std::make_shared<Completion<bridge::TreeNode>>());
                                     return wait(reads.back());
                                 },
                                 events, clock};
        made.makeComponentPage = [this](const QString& id) -> QWidget* {
            opened << id;
            return nullptr;
        };
        return made;
    }
    void treeChanged() { Q_EMIT events.onTreeChanged(bridge::DeviceStructure{}); }
    void answer(const bridge::TreeNode& root)
    {
        // The oldest open read gets the answer. The loop ends right after it, since the resumed
        // widget may ask again and grow the vector being walked.
        for (const auto& read : reads)
            if (!read->isCompleted()) {
                read->complete(root);
                break;
            }
        QCoreApplication::processEvents();
    }
    ~StatusWorld()
    {
        // The tests declare the world before the tile or card, so the widgets are gone by now;
        // failing the open reads lets their waiting coroutines finish.
        for (const auto& read : reads)
            if (!read->isCompleted())
                read->fail(std::make_exception_ptr(std::runtime_error("ended")));
    }
};

// Gives 1 warning, AI0, and 4 errors: x and y below it and the blocks a and b. The blocks are
// added last here but come first in the card's rows.
bridge::TreeNode bench()
{
    bridge::TreeNode root = node("/d", {}, "IDevice");
    bridge::TreeNode folder = node("/d/IO", {}, "IFolder");
    bridge::TreeNode ai0 = node("/d/IO/AI0", "Warning");
    ai0.children.push_back(node("/d/IO/AI0/x", "Error"));
    ai0.children.push_back(node("/d/IO/AI0/y", "Error"));
    folder.children.push_back(ai0);
    root.children.push_back(folder);
    root.functionBlocks.push_back(node("/d/FB/a", "Error", "IFunctionBlock"));
    root.functionBlocks.push_back(node("/d/FB/b", "Error", "IFunctionBlock"));
    root.functionBlocks.push_back(node("/d/FB/ok", "Ok", "IFunctionBlock"));
    return root;
}

TEST(ComponentStatusTileReads, ABurstGivesOneReadAfterTheLastChange)
{
    StatusWorld world;
    ComponentStatusTile tile(world.deps(), "/d", {}, false);
    ASSERT_EQ(world.reads.size(), 1u);
    world.answer(bench());
    EXPECT_EQ(tile.counts().warnings, 1);
    EXPECT_EQ(tile.counts().errors, 4);
    // Changes at 0 to 180 ms, 20 ms apart. The loop ends 20 ms after the last one, so 229 ms more
    // make 249 and one more makes 250. A delay counted from the first change would run out earlier
    // and fail the check at 249.
    for (int i = 0; i < 10; ++i) {
        world.treeChanged();
        world.clock.advance(20ms);
    }
    world.clock.advance(249ms - 20ms);
    EXPECT_EQ(world.reads.size(), 1u);
    world.clock.advance(1ms);
    EXPECT_EQ(world.reads.size(), 2u);
    // A change during the read gives exactly one more, debounced.
    world.treeChanged();
    // Both delays run out while the second read is open, and start nothing. Its answer does not
    // start a read at once either; 250 ms later a single read covers both changes.
    world.clock.advance(250ms);
    world.treeChanged();
    world.clock.advance(250ms);
    EXPECT_EQ(world.reads.size(), 2u);
    world.answer(node("/d", {}, "IDevice"));
    EXPECT_EQ(tile.counts().errors, 0);
    EXPECT_EQ(world.reads.size(), 2u);
    world.clock.advance(250ms);
    EXPECT_EQ(world.reads.size(), 3u);
    world.answer(node("/d", {}, "IDevice"));
    world.clock.advance(1000ms);
    EXPECT_EQ(world.reads.size(), 3u);
    EXPECT_NE(tile.findChild<QWidget*>("ComponentStatusCheck"), nullptr);
}

TEST(ComponentStatusCard, KeepsCollapsedRowsAcrossReadsAndFilters)
{
    StatusWorld world;
    ComponentStatusTreeCard card(world.deps(), "/d");
    EXPECT_TRUE(card.isLoading());
    world.answer(bench());
    ASSERT_FALSE(card.isLoading());
    // Blocks first, then the channel in the folder's place; the Ok block is filtered out.
    ASSERT_EQ(card.rows().size(), 3u);
    EXPECT_EQ(card.rows()[0].node.globalId, "/d/FB/a");
    EXPECT_EQ(card.rows()[2].node.globalId, "/d/IO/AI0");
    EXPECT_TRUE(card.rows()[2].expanded);
    // Three top-level rows, one expanded over two: five rows of 36 px.
    EXPECT_EQ(card.treeHeight(), 180);
    // treeHeight() holds at once; the widget's real height is checked after a turn of the event
    // loop.
    QCoreApplication::processEvents();
    ASSERT_NE(card.tree(), nullptr);
    EXPECT_EQ(card.tree()->height(), 180);

    card.setRowExpanded("/d/IO/AI0", false);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.treeHeight(), 108);
    world.treeChanged();
    world.clock.advance(250ms);
    // The answer brings new nodes with the same ids, so the collapsed mark has to be kept by id
    // and not in the row that is replaced.
    world.answer(bench());
    EXPECT_FALSE(card.rows()[2].expanded);
    // The row leaves with the Warning and Error filters off, and comes back collapsed.
    card.setFilter("Warning", false);
    card.setFilter("Error", false);
    EXPECT_TRUE(card.rows().empty());
    card.setFilter("Ok", true);
    EXPECT_EQ(card.rows().size(), 1u);
    // With all three filters on, a, b, ok and AI0 pass, so AI0 moves from index 2 to 3. Still
    // collapsed, it adds one row to the height. The read count stays at 2 because filters work on
    // the tree already read.
    card.setFilter("Warning", true);
    card.setFilter("Error", true);
    EXPECT_EQ(world.reads.size(), 2u);
    ASSERT_EQ(card.rows().size(), 4u);
    EXPECT_FALSE(card.rows()[3].expanded);
    EXPECT_EQ(card.treeHeight(), 4 * 36);
}

TEST(ComponentStatusCard, UnknownPassesTheErrorFilterAndAFolderKeepsItsParent)
{
    StatusWorld world;
    ComponentStatusTreeCard card(world.deps(), "/d");
    bridge::TreeNode root = node("/d", "Error", "IDevice");
    bridge::TreeNode channel = node("/d/IO/AI0");
    // The channel has no status of its own and stays as a row because the Unknown folder below it
    // passes the Error filter, which is on from the start. The folder itself is not listed as a
    // child, and the root gives no row despite its Error.
    bridge::TreeNode folder = node("/d/IO/AI0/F", "Unknown", "IFolder");
    channel.children.push_back(folder);
    root.children.push_back(channel);
    world.answer(root);
    ASSERT_EQ(card.rows().size(), 1u);
    EXPECT_EQ(card.rows()[0].node.globalId, "/d/IO/AI0");
    EXPECT_TRUE(card.rows()[0].children.empty());
}

TEST(ComponentStatusCard, AnEmptyDeviceReadsNothing)
{
    StatusWorld world;
    ComponentStatusTreeCard card(world.deps(), "");
    ComponentStatusTile tile(world.deps(), "", {}, false);
    world.treeChanged();
    // Past the 250 ms delay, so a read set off by the change would show.
    world.clock.advance(300ms);
    EXPECT_TRUE(world.reads.empty());
    EXPECT_FALSE(card.isLoading());
    EXPECT_TRUE(card.rows().empty());
    EXPECT_NE(tile.findChild<QWidget*>("ComponentStatusCheck"), nullptr);
}

} // namespace
} // namespace component
