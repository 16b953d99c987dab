/*
 * Checks the data behind the component grid without building a widget. Tree nodes are flattened
 * into rows of cells, a DataGrid collects those rows and its column headers, and the grid is
 * searched, turned into JSON and kept in a preferences store under a key made of its device,
 * serial number and tag. The last tests cover the small functions that turn ranges, colours,
 * titles and ids into what a cell shows. Only the storage tests touch the disk, in a temporary
 * folder.
 */
#include "grid_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quorvane/platform/preferences_store.h>
#include <quorvane_m/component_grid/data_grid.h>
#include <quorvane_m/component_grid/data_grid_storage.h>
#include <quorvane_m/component_grid/grid_cells.h>
#include <quorvanem/common/utf8.h>

namespace component_grid {
namespace {

using namespace component_grid::testing;

// Lists the column names of a row in cell order, so one comparison checks both which cells exist
// and where they stand.
QStringList columnsOf(const DataGridRow& row)
{
    QStringList names;
    for (const auto& cell : row)
        names.append(cell.columnName);
    return names;
}

TEST(DataGridFlattenTest, AnAnalogChannelListsItsAmplifierInsideTheFolderUnderItsPath)
{
    const auto rows = flattenTreeNode(ComponentTag::ai, aiChannel("/quorvanem/Dev", "AI0"));
    ASSERT_EQ(rows.size(), 1u);
    // The folder "Frontend" does not appear in the column name "/Amplifier/Range", although it is
    // part of the component id checked below.
    EXPECT_EQ(columnsOf(rows[0]),
              QStringList({"Setup", "Name", "Description", "Active", "Tags", "Value", "ModuleName",
                           "Color", "Invert", "/Amplifier/Range", "/Amplifier/Measurement"}));
    // The amplifier's cells address the amplifier, so a write reaches it.
    EXPECT_EQ(rows[0][9].componentId, "/quorvanem/Dev/IO/AI0/Frontend/Amplifier");
    // A cell holds its item through a base pointer, so the kind has to be asked for. The null
    // check comes first because the value is read through this pointer.
    const auto* tags = dynamic_cast<const bridge::NodeAttribute*>(rows[0][4].item.get());
    ASSERT_NE(tags, nullptr);
    // The tags are joined by a comma into one string. std::get throws if the variant holds a bool
    // instead.
    EXPECT_EQ(std::get<QString>(tags->value), "AI,Input");
}

TEST(DataGridFlattenTest, ACounterChannelGivesItsRowAndOneRowPerSignal)
{
    const auto rows = flattenTreeNode(ComponentTag::cnt, cntChannel("/quorvanem/Dev"));
    ASSERT_EQ(rows.size(), 3u);
    // The channel's row has no value cell and the signal rows have no setup cell, so rows of one
    // table can differ in their columns.
    EXPECT_EQ(columnsOf(rows[0]),
              QStringList({"Setup", "Name", "Description", "Active", "Tags", "SampleRate"}));
    EXPECT_EQ(columnsOf(rows[1]), QStringList({"Name", "Description", "Active", "Tags", "Value"}));
    // A signal row is keyed by the signal's own id, not by the channel's, which keeps the three
    // rows apart.
    EXPECT_EQ(rowKey(rows[2]), "/quorvanem/Dev/IO/CNT0/Sig/CNT0Time");
}

TEST(DataGridFlattenTest, OutputChannelsHaveOneInputSignalCellPerPortAndCanNone)
{
    auto channel = outputChannel("/quorvanem/Dev", "DO0",
                                 {node("/quorvanem/Dev/IO/AI0/Sig/AI0", "AI0", "ISignal")});
    // Both output tags must give the same columns, with the connected signal held in the last
    // cell.
    for (const auto tag : {ComponentTag::ao, ComponentTag::digitalOut}) {
        const auto rows = flattenTreeNode(tag, channel);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(columnsOf(rows[0]), QStringList({"Setup", "Name", "Description", "Active", "Tags",
                                                   "WireType", "InputSignal"}));
        const auto* input = dynamic_cast<const bridge::NodeInputSignal*>(rows[0][6].item.get());
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(input->connectedSignals.size(), 1u);
    }
    // The same channel read as CAN loses the "InputSignal" cell, which leaves six of the seven
    // columns.
    EXPECT_EQ(columnsOf(flattenTreeNode(ComponentTag::can, channel)[0]).size(), 6);
}

// Adding data replaces the rows but only ever adds columns. Two calls with the same two channels
// leave two rows and an unchanged column list, and a call with no channels keeps the columns too.
TEST(DataGridTest, AddDataAppendsEachColumnOnceWithTheSetupColumnNarrow)
{
    DataGrid grid(ComponentTag::ai, "/", "S", false, {}, {}, {}, {});
    const std::vector<bridge::TreeNode> channels{aiChannel("/quorvanem/Dev", "AI0"),
                                                 aiChannel("/quorvanem/Dev", "AI1")};
    grid.addData(channels);
    const auto columns = grid.allColumnNames();
    grid.addData(channels);
    EXPECT_EQ(grid.allColumnNames(), columns);
    EXPECT_EQ(grid.rows.size(), 2u);
    // "Setup" starts at 60 and the next column at the usual 150.
    EXPECT_EQ(grid.headers[0].width, 60.0);
    EXPECT_EQ(grid.headers[1].width, 150.0);
    // New columns are known to the grid but not shown; making them visible is a separate step.
    EXPECT_TRUE(grid.visibleHeaders.empty());
    // A column whose cells went stays.
    grid.addData({});
    EXPECT_EQ(grid.allColumnNames(), columns);
    // The empty grid has the unknown tag, for which no way of flattening exists, so it throws
    // instead of giving no rows.
    EXPECT_THROW(DataGrid::empty().addData(channels), UnimplementedError);

    DataGrid desk(ComponentTag::quorvaneDesk, "/", "S", false, {}, {}, {}, {});
    // This tag keeps the tree nodes as they are and builds no rows from them.
    desk.addData(channels);
    EXPECT_TRUE(desk.rows.empty());
    EXPECT_EQ(desk.nodes.size(), 2u);
}

TEST(DataGridTest, TheEmptyGridHasItsGoldenJsonAndALayoutSurvivesARoundTrip)
{
    // The headers and visible headers are strings that contain JSON, not nested arrays, hence the
    // quoted "[]". The text is compared as a whole, so the order of the keys counts as well.
    EXPECT_EQ(
        common::writeJson(DataGrid::empty().toJson()),
        R"({"tag":"UnknownComponentTag","deviceId":"","deviceSerialNumber":"","isEmpty":true,"headers":"[]","visibleHeaders":"[]"})");

    // Each header gives its name, width, enabled flag and visible flag. The odd width and the
    // disabled "Name" make a lost or swapped field show up after the round trip.
    DataGrid grid(ComponentTag::cnt, "/A/m1,/A/m2", "S7", false,
                  {{"Setup", 60.0, true, true}, {"Name", 212.5, false, true}}, {}, {}, {});
    grid.visibleHeaders.insert("Name");
    grid.visibleHeaders.insert("Value");
    const std::string text = common::writeJson(grid.toJson());
    // The quotes are escaped because the headers sit inside a string. The width has to be written
    // as 60.0 and not 60, since reading refuses a whole number.
    EXPECT_NE(text.find(R"(\"width\":60.0)"), std::string::npos);
    const DataGrid back = DataGrid::fromJson(common::parseJson(text));
    EXPECT_EQ(back.tag, ComponentTag::cnt);
    EXPECT_EQ(back.deviceId, "/A/m1,/A/m2");
    EXPECT_EQ(back.deviceSerialNumber, "S7");
    EXPECT_FALSE(back.isEmpty);
    ASSERT_EQ(back.headers.size(), 2u);
    EXPECT_EQ(back.headers[1].width, 212.5);
    EXPECT_FALSE(back.headers[1].enabled);
    EXPECT_EQ(QStringList(back.visibleHeaders.begin(), back.visibleHeaders.end()),
              QStringList({"Name", "Value"}));
    // The key is the prefix, the device ids as one comma-separated text, the serial number and the
    // tag name, joined by underscores.
    EXPECT_EQ(back.key(), "data_grid_/A/m1,/A/m2_S7_CntComponentTag");
}

// Each case starts from a fresh copy of the empty grid's JSON, so only one thing is wrong at a
// time. Unlike the other two, an unknown tag name is no error and reads as the unknown tag.
TEST(DataGridTest, AnIntegerWidthOrAMissingKeyIsAFormatError)
{
    auto object = DataGrid::empty().toJson();
    // 150 instead of 150.0 is enough to make reading fail.
    object["headers"] = R"([{"name":"Name","width":150,"enabled":true,"visible":true}])";
    EXPECT_THROW(DataGrid::fromJson(object), common::JsonError);
    object = DataGrid::empty().toJson();
    object.erase("isEmpty");
    EXPECT_THROW(DataGrid::fromJson(object), common::JsonError);
    object = DataGrid::empty().toJson();
    object["tag"] = "NoSuchTag";
    EXPECT_EQ(DataGrid::fromJson(object).tag, ComponentTag::unknown);
}

TEST(DataGridTest, GetHeaderIndexFindsTheFirstColumnOfAName)
{
    // "B" stands at index 1 and again at 2; the first one wins, and a missing name gives -1.
    DataGrid grid(ComponentTag::ai, "/", "", false,
                  {{"A", 1.0, true, true}, {"B", 2.0, true, true}, {"B", 3.0, true, true}}, {}, {},
                  {});
    EXPECT_EQ(grid.getHeaderIndex("B"), 1);
    EXPECT_EQ(grid.getHeaderIndex("C"), -1);
}

struct ContainsCase
{
    const char* name;
    bridge::NodeProperty property;
    // The search text, given in lower case; the cell's own text is lowered for the match.
    const char* text;
    bool expected;
};

// For a property, the text searched is what its selection shows, not the raw number. With the
// ranges list, value 2 stands for the 100 mV entry, so "100 mv" matches and "10 v" does not. If
// the selection has no entry for the value or cannot be decoded, the number itself is searched and
// nothing is thrown.
TEST(DataGridCellTest, ContainsFollowsTheCellKind)
{
    const std::vector<ContainsCase> cases{
        {"string lowered", property("P", "Hello World", "string"), "world", true},
        {"list selection entry", property("P", "2", "int", false, kRanges), "100 mv", true},
        {"list other entry", property("P", "2", "int", false, kRanges), "10 v", false},
        {"index out of range falls to the number", property("P", "7", "int", false, kRanges), "7",
         true},
        {"undecodable selection falls to the number", property("P", "5", "int", false, "{nope"),
         "5", true},
        {"dictionary key",
         property("P", "1", "int", false,
                  R"({"__type":"Dict","values":[{"key":"Fast","value":1}]})"),
         "fast", true},
        {"plain number", property("P", "12.5", "float"), "2.5", true},
        {"not a number", property("P", "abc", "float"), "abc", false},
    };
    for (const auto& test : cases) {
        // The cell owns a shared, constant copy of the property, separate from the table of cases.
        const DataGridCell cell{"/r/d", "P",
                                std::make_shared<const bridge::NodeProperty>(test.property)};
        EXPECT_EQ(cell.contains(QString::fromLatin1(test.text)), test.expected) << test.name;
    }
    // The type is string for each attribute, even for the bool. The results differ by the
    // attribute's name: name and description are searched, tags and active are not.
    const auto attribute = [](const char* name, std::variant<QString, bool> value) {
        return DataGridCell{
            "/r/d", "X",
            std::make_shared<const bridge::NodeAttribute>(
                "/r/d", QString::fromLatin1(name), bridge::NodeAttributeType::string, value)};
    };
    EXPECT_TRUE(attribute("name", QString("Amp Left")).contains("left"));
    EXPECT_TRUE(attribute("description", QString("Front")).contains("fro"));
    // Lowered, the text would match, so the false result comes from the kind of attribute.
    EXPECT_FALSE(attribute("tags", QString("AI")).contains("ai"));
    EXPECT_FALSE(attribute("active", true).contains("true"));
}

// Searching returns a new grid with the matching rows. Only cells in visible columns count, and
// the cell rules still apply on top of that.
TEST(DataGridTest, TheSearchKeepsRowsWithAShownMatchAndLeavesTheSourceAlone)
{
    DataGrid grid(ComponentTag::ai, "/", "S", false, {}, {}, {}, {});
    grid.visibleHeaders.insert("Name");
    grid.addData({aiChannel("/quorvanem/Dev", "AI0"), aiChannel("/quorvanem/Dev", "AI1")});
    EXPECT_EQ(grid.fullTextSearch("ai1").rows.size(), 1u);
    // "QV-AI0" sits in the hidden "ModuleName" column only.
    EXPECT_EQ(grid.fullTextSearch("qv-ai0").rows.size(), 0u);
    grid.visibleHeaders.insert("Tags");
    // Each channel has the tag "Input" and the column is now visible, yet tags are not searched,
    // so no row stays.
    EXPECT_EQ(grid.fullTextSearch("input").rows.size(), 0u);
    EXPECT_EQ(grid.rows.size(), 2u);
}

class DataGridStorageTest : public ::testing::Test
{
protected:
    // The order of these members matters: the store needs the folder's path and the storage needs
    // the store. They are destroyed in reverse, so the folder goes last.
    QTemporaryDir folder;
    platform::PreferencesStore store{folder.filePath("prefs.json")};
    shell::LocalStorageRepository storage{store};
};

TEST_F(DataGridStorageTest, GridsAreStoredUnderTheirKeyAndDeletedPerDevice)
{
    DataGrid grid(ComponentTag::ai, "/", "S1", false, {{"Name", 150.0, true, true}}, {}, {}, {});
    ASSERT_TRUE(writeDataGrid(storage, grid));
    EXPECT_TRUE(store.contains("data_grid_/_S1_AiComponentTag"));
    const auto back = readDataGrid(storage, "/", "S1", ComponentTag::ai);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->allColumnNames(), QStringList({"Name"}));
    // A grid that was not stored gives an empty result, not an error.
    EXPECT_FALSE(readDataGrid(storage, "/", "S1", ComponentTag::cnt));

    // Two more grids are stored for a pair of devices, one under the serial number S1 and one
    // under S2.
    grid.deviceId = "/A/m1,/A/m2";
    writeDataGrid(storage, grid);
    grid.deviceSerialNumber = "S2";
    writeDataGrid(storage, grid);
    store.setString("other_S1_", "kept");
    // Removes both S1 grids, including the one stored for the device pair and not for "/". The S2
    // grid stays, and so does "other_S1_", which contains the serial number but lacks the grid
    // prefix.
    deleteDataGrids(storage, "/", "S1");
    EXPECT_EQ(store.keys(), QStringList({"data_grid_/A/m1,/A/m2_S2_AiComponentTag", "other_S1_"}));

    store.setString("data_grid_/_S3_AiComponentTag", "{broken");
    // Broken text is reported as an error and is not treated like a missing grid.
    EXPECT_THROW(readDataGrid(storage, "/", "S3", ComponentTag::ai), common::JsonError);
}

// Larger ranges get fewer decimals: 0 to 5 gives 8, 0 to 1e6 gives 3, and 1e8 and 1e12 both give
// 0. Very small ranges stop at 20. A range of zero width, or one with an infinite or NaN bound,
// falls back to 6.
TEST(GridCellsTest, DecimalsFollowTheRangeMagnitude)
{
    const std::vector<std::tuple<double, double, int>> cases{
        {0.0, 5.0, 8},
        {0.0, 10.0, 7},
        {0.0, 100.0, 6},
        {0.0, 1000.0, 6},
        {0.0, 1e6, 3},
        {0.0, 1e8, 0},
        {0.0, 1e12, 0},
        {0.0, 0.5, 9},
        {0.0, 0.05, 10},
        {0.0, 0.001, 11},
        {0.0, 0.0, 6},
        {-2000.0, 50.0, 5},
        {0.0, 0.1, 9},
        {0.0, 1e-30, 20},
        {0.0, std::numeric_limits<double>::infinity(), 6},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 6},
    };
    for (const auto& [low, high, decimals] : cases)
        EXPECT_EQ(decimalsForRange(low, high), decimals) << low << " .. " << high;
    EXPECT_EQ(liveValueText(2.5, 3), "2.500");
    // A value that is not a number is shown like a missing one.
    EXPECT_EQ(liveValueText(std::numeric_limits<double>::quiet_NaN(), 3), "-");
}

TEST(GridCellsTest, DistinctColoursSpreadAroundTheBaseHue)
{
    // Hues read back from 8-bit channels, to the nearest few degrees.
    const auto hues = [](const std::vector<QColor>& colors) {
        // Rounds each hue to a multiple of 5 degrees, so 91 counts as 90 and small losses in the
        // colour channels do not fail the test.
        std::vector<int> out;
        for (const auto& color : colors)
            out.push_back(int(std::lround(color.hslHueF() * 360.0 / 5.0)) * 5);
        return out;
    };
    const QColor red = QColor::fromHslF(0.0, 1.0, 0.5);
    // Three colours split the circle into four steps of 90 degrees, and the base hue at 0 is the
    // one left out.
    EXPECT_EQ(hues(generateDistinctColors(red, 3)), (std::vector<int>{90, 180, 270}));
    const auto thirteen = generateDistinctColors(red, 13);
    ASSERT_EQ(thirteen.size(), 13u);
    // Thirteen colours form rings of five, and each ring is lighter than the one before: indexes 0
    // to 4 have 0.4, 5 to 9 have 0.55 and 10 to 12 have 0.7. Five hues split the circle into six
    // steps, which puts the first at 60 degrees.
    const std::vector<std::pair<int, double>> rings{{0, 0.4},  {4, 0.4},  {5, 0.55},
                                                    {9, 0.55}, {10, 0.7}, {12, 0.7}};
    for (const auto& [index, lightness] : rings)
        EXPECT_NEAR(thirteen[std::size_t(index)].lightnessF(), lightness, 0.01) << index;
    EXPECT_NEAR(thirteen[0].hslHueF() * 360.0, 60.0, 1.0);
    // With 61 colours the first step shrinks to 30 degrees, and by index 33 the saturation has
    // dropped from the base's 1.0 to 0.6.
    const auto many = generateDistinctColors(red, 61);
    EXPECT_NEAR(many[0].hslHueF() * 360.0, 30.0, 1.0);
    EXPECT_NEAR(many[33].hslSaturationF(), 0.6, 0.01);
    for (const auto& color : many)
        EXPECT_GT(color.hslHueF() * 360.0, 1.0) << "the base hue is never used";
    // A grey base stays grey up to twelve targets.
    for (const auto& color : generateDistinctColors(QColor(128, 128, 128), 12))
        EXPECT_EQ(color, QColor(128, 128, 128));
}

TEST(GridCellsTest, TitlesColoursAndIds)
{
    // A path loses its leading slash, and a name in mixed case is split into words before it is
    // put in capitals.
    EXPECT_EQ(headerTitle("/Amplifier/Range"), "AMPLIFIER/RANGE");
    EXPECT_EQ(headerTitle("SampleRate"), "SAMPLE RATE");
    // Widths are held between 40 and 500.
    EXPECT_EQ(clampColumnWidth(10.0), 40.0);
    EXPECT_EQ(clampColumnWidth(900.0), 500.0);
    EXPECT_EQ(colorFromText("#FF8000"), QColor(255, 128, 0));
    // Only the form with "#" is read, although QColor itself knows "red" as a name.
    EXPECT_FALSE(colorFromText("red"));
    EXPECT_EQ(colorText(QColor(255, 0, 0)), "#FF0000");
    EXPECT_EQ(colorText(QColor(0x33, 0x66, 0xcc)), "#3366CC");
    EXPECT_EQ(relativeId("/quorvanem/Dev/AI1"), "Dev/AI1");
    // The arguments are the number of selected rows and the number of rows.
    EXPECT_EQ(headerCheck(0, 3), HeaderCheck::unchecked);
    EXPECT_EQ(headerCheck(3, 3), HeaderCheck::checked);
    EXPECT_EQ(headerCheck(1, 3), HeaderCheck::partial);
    // The entry, a blank and the (absent) unit.
    EXPECT_EQ(propertyDisplayText(property("Range", "1", "int", false, kRanges)), "1 V ");
}

// A counter row is itself a signal, so its own id comes back without a look at the map. An analog
// row takes its channel's list, and the cell uses the first entry. A channel missing from the map
// gives no ids, the analog output table gives none even for a listed channel, and the unknown tag
// throws.
TEST(GridCellsTest, ValueCellsShowTheRowsOwnSignalOrTheChannelsFirst)
{
    const QMap<QString, QStringList> signalsOf{{"/r/AI0", {"/r/AI0/Sig/a", "/r/AI0/Sig/b"}}};
    EXPECT_EQ(valueSignalIds(ComponentTag::cnt, "/r/CNT0/Sig/x", signalsOf),
              QStringList({"/r/CNT0/Sig/x"}));
    EXPECT_EQ(valueSignalIds(ComponentTag::ai, "/r/AI0", signalsOf).value(0), "/r/AI0/Sig/a");
    EXPECT_TRUE(valueSignalIds(ComponentTag::ai, "/r/AI9", signalsOf).isEmpty());
    EXPECT_TRUE(valueSignalIds(ComponentTag::ao, "/r/AI0", signalsOf).isEmpty());
    EXPECT_THROW(valueSignalIds(ComponentTag::unknown, "/r/AI0", signalsOf), UnimplementedError);
}

} // namespace
} // namespace component_grid
