#include "quorvane/general_property/general_property_widget.h"
#include "quorvane_m/live_views/control_layout.h"
#include "quorvane_m/live_views/walkthrough_control_layout.h"
#include "views_bench.h"

#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::ViewsBench;

std::string text(const common::Json& json)
{
    return common::writeJson(json);
}

// The view map as the writer puts it, around the given area entries.
std::string written(const std::string& areas, const std::string& name = "V", int index = 0,
                    const std::string& axis = "Axis.vertical")
{
    return R"({"version":"1","index":)" + std::to_string(index) + R"(,"areas":[)" + areas +
           R"(],"name":")" + name + R"(","locked":false,"axis":")" + axis + R"("})";
}

std::string nested(const std::string& id, const std::string& axis, const std::string& areas)
{
    return R"({"type":"serializableMultiSplitView","id":")" + id + R"(","axis":")" + axis +
           R"(","areas":[)" + areas + "]}";
}

std::string entry(const std::string& data, const std::string& flex = "1.0")
{
    return R"({"data":)" + data + R"(,"flex":)" + flex + "}";
}

class ControlLayoutJson : public ::testing::Test
{
protected:
    std::string roundTrip(const std::string& input)
    {
        return text(ControlLayout::fromJson(common::parseJson(input), bench.deps()).toJson());
    }

    ViewsBench bench;
    const std::string bar = text(testing::barMap("bar_1"));
    const std::string bar2 = text(testing::barMap("bar_2"));
};

struct JsonCase
{
    const char* name;
    std::string input;
    std::string output;
};

TEST_F(ControlLayoutJson, EdgeCasesByteExact)
{
    const std::string empty3 =
        nested("n1", "Axis.horizontal",
               entry(nested("n2", "Axis.vertical", entry(nested("n3", "Axis.horizontal", "")))));
    const std::string full3 =
        nested("n1", "Axis.horizontal",
               entry(nested("n2", "Axis.vertical",
                            entry(nested("n3", "Axis.horizontal", entry(bar, "2.5"))))));
    const std::vector<JsonCase> cases = {
        {"OnlyAreasAndName", R"({"areas":[],"name":"A"})", written("", "A")},
        {"AxisHorizontal", R"({"areas":[],"name":"V","axis":"Axis.horizontal"})",
         written("", "V", 0, "Axis.horizontal")},
        {"AnyOtherAxisIsHorizontal", R"({"areas":[],"name":"V","axis":"sideways"})",
         written("", "V", 0, "Axis.horizontal")},
        {"VersionAndIndexKept", R"({"version":"7","index":3,"areas":[],"name":"V","locked":true})",
         R"({"version":"7","index":3,"areas":[],"name":"V","locked":true,"axis":"Axis.vertical"})"},
        {"StoringDropped",
         R"({"areas":[{"data":{"type":"ControlWidgetType.storing","id":"s"},"flex":1.0},)" +
             entry(bar, "316.519336") + R"(],"name":"V"})",
         written(entry(bar, "316.519336"))},
        {"UnknownAndUntypedSkipped",
         R"({"areas":[{"data":{"id":"x"}},{"data":{"type":"ControlWidgetType.nothing"}},)" +
             entry(bar) + R"(],"name":"V"})",
         written(entry(bar))},
        {"EmptyThreeDeepNotRead",
         R"({"areas":[)" + entry(empty3) + "," + entry(bar) + R"(],"name":"V"})",
         written(entry(bar))},
        {"InstrumentThreeDeepKept", R"({"areas":[)" + entry(full3, "40.0") + R"(],"name":"V"})",
         written(entry(full3, "40.0"))},
        {"NullFlexIsOne", R"({"areas":[{"data":)" + bar + R"(,"flex":null}],"name":"V"})",
         written(entry(bar, "1.0"))},
        {"MissingFlexIsOne", R"({"areas":[{"data":)" + bar + R"(}],"name":"V"})",
         written(entry(bar, "1.0"))},
        {"IntegerFlexAccepted", R"({"areas":[{"data":)" + bar + R"(,"flex":100}],"name":"V"})",
         written(entry(bar, "100.0"))},
        {"BarAtRootAndNested",
         R"({"areas":[)" + entry(bar, "100.0") + "," +
             entry(nested("n", "Axis.horizontal", entry(bar2, "100.0")), "100.0") +
             R"(],"name":"V"})",
         written(entry(bar, "100.0") + "," +
                 entry(nested("n", "Axis.horizontal", entry(bar2, "100.0")), "100.0"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(c.input), c.output) << c.name;
}

TEST_F(ControlLayoutJson, ReadFailures)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"NoAreas", R"({"name":"V"})"},
        {"NoName", R"({"areas":[]})"},
        {"IndexNotInteger", R"({"areas":[],"name":"V","index":"1"})"},
        {"LockedNotBool", R"({"areas":[],"name":"V","locked":1})"},
        {"VersionNotText", R"({"areas":[],"name":"V","version":1})"},
        {"NameNotText", R"({"areas":[],"name":3})"},
        {"NestedWithoutId", R"({"areas":[{"data":{"type":"serializableMultiSplitView","areas":[)" +
                                entry(bar) + R"(]}}],"name":"V"})"},
        {"NewerInstrument", R"({"areas":[{"data":{"type":"ControlWidgetType.bar","version":2}}],)"
                            R"("name":"V"})"},
    };
    for (const auto& [name, input] : cases)
        EXPECT_THROW(roundTrip(input), std::exception) << name;
}

// Texts are bounded wherever they sit: the view's name, an instrument's
// value, a key, three splits down; a bound counted in bytes, not characters.
TEST_F(ControlLayoutJson, TextsUpToTheBoundReadAndLongerOnesFail)
{
    const auto barWith = [](const std::string& key, const std::string& value) {
        auto map = testing::barMap("bar_1");
        map[key] = value;
        return text(map);
    };
    const auto deepIn = [&](const std::string& data) {
        return written(
            entry(nested("a", "Axis.horizontal",
                         entry(nested("b", "Axis.vertical", entry(data))) + "," + entry(bar))));
    };
    const std::size_t bound = kMaxViewTextBytes;
    std::string accented;
    for (std::size_t i = 0; i < bound / 2; ++i)
        accented += "\u00e9";
    const struct
    {
        const char* name;
        std::string view;
        bool reads;
    } cases[] = {
        {"nameJustUnder", written("", std::string(bound - 1, 'n')), true},
        {"nameAtTheBound", written("", std::string(bound, 'n')), true},
        {"accentedNameAtTheBound", written("", accented), true},
        {"nameJustOver", written("", std::string(bound + 1, 'n')), false},
        {"accentedNameOver", written("", accented + "n"), false},
        {"name1MB", written("", std::string(1 << 20, 'n')), false},
        {"instrumentTextAtTheBound", written(entry(barWith("title", std::string(bound, 't')))),
         true},
        {"instrumentTextOver", written(entry(barWith("title", std::string(bound + 1, 't')))),
         false},
        {"keyOver", written(entry(barWith(std::string(bound + 1, 'k'), "v"))), false},
        {"deepTextAtTheBound", deepIn(barWith("unit", std::string(bound, 'u'))), true},
        {"deepTextOver", deepIn(barWith("unit", std::string(bound + 1, 'u'))), false},
    };
    for (const auto& c : cases) {
        const auto map = common::parseJson(c.view);
        if (c.reads)
            EXPECT_NO_THROW(ControlLayout::fromJson(map, bench.deps())) << c.name;
        else
            EXPECT_THROW(ControlLayout::fromJson(map, bench.deps()), common::JsonError) << c.name;
    }
}

TEST_F(ControlLayoutJson, EmptyNestedSplitIsNotWritten)
{
    auto root = makeSplitController(SplitAxis::vertical);
    root->addArea(SplitArea::multiViewArea(
        SerializableMultiSplitView::create(makeSplitController(SplitAxis::horizontal)), 100.0));
    const ControlLayout view("1", 0, "V", root, false);
    EXPECT_EQ(text(view.toJson()), written(""));
}

TEST_F(ControlLayoutJson, GeneralPropertyWithoutProcedureArguments)
{
    auto map = testing::everyKindMaps().back();
    map.erase("procedureArguments");
    const auto view = ControlLayout::fromJson(
        common::parseJson(R"({"areas":[)" + entry(text(map)) + R"(],"name":"V"})"), bench.deps());
    const auto widgets = collectWidgets(*view.controller());
    ASSERT_EQ(widgets.size(), 1u);
    const auto* property =
        dynamic_cast<const instruments::GeneralPropertyWidget*>(widgets.front().get());
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(property->fields().procedureArguments.empty());
}

TEST_F(ControlLayoutJson, ButtonAndGeneralPropertyNeedADevice)
{
    const auto maps = testing::everyKindMaps();
    bench.devices.clearDevice();
    for (const auto& map : {maps.front(), maps.back()}) {
        const auto input = R"({"areas":[)" + entry(text(map)) + R"(],"name":"V"})";
        EXPECT_THROW(roundTrip(input), std::exception) << map["type"];
    }
}

// Every kind, at the root and nested two deep, survives writing and reading.
TEST_F(ControlLayoutJson, EveryKindNestedRoundTrips)
{
    const auto maps = testing::everyKindMaps();
    ASSERT_EQ(maps.size(), 12u);
    std::string inner;
    std::string root;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        auto& target = i % 2 ? inner : root;
        if (!target.empty())
            target += ",";
        target += entry(text(maps[i]), std::to_string(10 + i) + ".5");
    }
    const auto deeper = nested("b", "Axis.vertical", inner);
    const auto input =
        written(root + "," + entry(nested("a", "Axis.horizontal", entry(deeper)), "60.0"), "All", 2,
                "Axis.horizontal");
    const auto once = roundTrip(input);
    EXPECT_EQ(once, input);
    EXPECT_EQ(roundTrip(once), input);
    const auto view = ControlLayout::fromJson(common::parseJson(input), bench.deps());
    EXPECT_EQ(collectWidgets(*view.controller()).size(), 12u);
}

TEST_F(ControlLayoutJson, IsEmptyJson)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"type":"serializableMultiSplitView","id":"a"})", true},
        {R"({"type":"serializableMultiSplitView","id":"a","areas":null})", true},
        {nested("a", "Axis.vertical", entry(nested("b", "Axis.vertical", ""))), true},
        {nested("a", "Axis.vertical", R"({"data":3})"), false},
        {nested("a", "Axis.vertical", entry(bar)), false},
    };
    for (const auto& [map, empty] : cases)
        EXPECT_EQ(SerializableMultiSplitView::isEmptyJson(common::parseJson(map)), empty) << map;
}

TEST_F(ControlLayoutJson, WalkthroughView)
{
    const auto view = ControlLayout::fromJson(walkthroughControlLayout(), bench.deps());
    EXPECT_EQ(view.name(), "Walkthrough");
    EXPECT_EQ(view.version(), "1");
    EXPECT_EQ(view.index(), 0);
    EXPECT_FALSE(view.locked());
    EXPECT_EQ(view.controller()->axis(), SplitAxis::vertical);
    const auto& areas = view.controller()->areas();
    ASSERT_EQ(areas.size(), 2u);
    ASSERT_NE(areas[0].instrument(), nullptr);
    EXPECT_EQ((*areas[0].instrument())->type(), instruments::ControlWidgetType::digitalMeter);
    ASSERT_NE(areas[1].nested(), nullptr);
    const auto& split = *(*areas[1].nested())->controller();
    EXPECT_EQ(split.axis(), SplitAxis::horizontal);
    ASSERT_EQ(split.areas().size(), 2u);
    EXPECT_EQ((*split.areas()[0].instrument())->type(),
              instruments::ControlWidgetType::analogMeter);
    EXPECT_EQ((*split.areas()[1].instrument())->type(), instruments::ControlWidgetType::recorder);
    EXPECT_FALSE(view.toJson().contains("tree"));
}

} // namespace
} // namespace live_views
