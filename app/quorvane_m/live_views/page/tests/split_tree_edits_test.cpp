// The layout editor's edits of a live split tree: the shown flexes and the
// moves of a box onto another box's edge.

#include "quorvane_m/live_views/movable_box.h"
#include "quorvane_m/live_views/split_tree_edits.h"
#include "views_bench.h"

#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::describe;

// A box of the live tree: its key is the instrument's id.
SplitArea box(const std::string& id, double flex)
{
    SplitArea area;
    area.kind = AreaKind::movable;
    area.key = QString::fromStdString(id);
    area.flex = flex;
    area.content = testing::bar(id);
    return area;
}

SplitArea nested(SplitAxis axis, std::vector<SplitArea> areas, double flex)
{
    return SplitArea::multiViewArea(
        SerializableMultiSplitView::create(makeSplitController(axis, std::move(areas))), flex);
}

struct FlexCase
{
    std::vector<double> stored;
    std::vector<double> shown;
};

class DisplayFlexes : public ::testing::TestWithParam<FlexCase>
{};

TEST_P(DisplayFlexes, ShareTwoHundred)
{
    const auto shown = displayFlexes(GetParam().stored);
    ASSERT_EQ(shown.size(), GetParam().shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], GetParam().shown[i], 1e-9) << "area " << i;
}

INSTANTIATE_TEST_SUITE_P(Levels, DisplayFlexes,
                         ::testing::Values(FlexCase{{0.0, 0.0, 0.0, 0.0}, {50.0, 50.0, 50.0, 50.0}},
                                           FlexCase{{0.0, 50.0}, {100.0, 100.0}},
                                           // Tiny: 200 / 2 × 2 / 100.000001 × 1e-6 is below 1.
                                           FlexCase{{1e-6, 100.0}, {5.0, 199.999998}},
                                           FlexCase{{100.0, 100.0, 200.0}, {50.0, 50.0, 100.0}},
                                           FlexCase{{316.519336}, {200.0}}, FlexCase{{}, {}}));

struct DropCase
{
    const char* name;
    SplitAxis rootAxis;
    MoveDirection direction;
    const char* dragged;
    const char* target;
    const char* tree;
    bool moved;
};

class Drops : public ::testing::TestWithParam<DropCase>
{};

TEST_P(Drops, GiveTheTree)
{
    const auto& drop = GetParam();
    auto root = makeSplitController(
        drop.rootAxis,
        {box("a", 100.0), box("b", 60.0),
         nested(drop.rootAxis == SplitAxis::vertical ? SplitAxis::horizontal : SplitAxis::vertical,
                {box("c", 100.0), box("d", 100.0)}, 40.0)});
    EXPECT_EQ(moveMovableBox(drop.direction, drop.dragged, drop.target, *root), drop.moved);
    EXPECT_EQ(describe(*root), drop.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Drops,
    ::testing::Values(
        // The drop's axis is the level's: beside the target, halves of its flex.
        DropCase{"sameAxisBefore", SplitAxis::horizontal, MoveDirection::left, "a", "b",
                 "H[a:30,b:30,V:40[c:100,d:100]]", true},
        DropCase{"sameAxisAfter", SplitAxis::vertical, MoveDirection::down, "a", "b",
                 "V[b:30,a:30,H:40[c:100,d:100]]", true},
        // The other axis: a new level in the target's place with its flex.
        DropCase{"otherAxis", SplitAxis::vertical, MoveDirection::left, "a", "b",
                 "V[H:60[a:100,b:100],H:40[c:100,d:100]]", true},
        // Into a nested level, leaving the other alone until normalisation.
        DropCase{"intoNested", SplitAxis::vertical, MoveDirection::right, "a", "c",
                 "V[b:60,H:40[c:50,a:50,d:100]]", true},
        DropCase{"outOfNested", SplitAxis::vertical, MoveDirection::up, "d", "a",
                 "V[d:50,a:50,b:60,H:40[c:100]]", true},
        DropCase{"ownBox", SplitAxis::vertical, MoveDirection::up, "a", "a",
                 "V[a:100,b:60,H:40[c:100,d:100]]", false},
        // A target from before a rebuild is not in this tree: nothing is lost.
        DropCase{"staleTarget", SplitAxis::vertical, MoveDirection::up, "a", "gone",
                 "V[a:100,b:60,H:40[c:100,d:100]]", false},
        DropCase{"staleDragged", SplitAxis::vertical, MoveDirection::up, "gone", "a",
                 "V[a:100,b:60,H:40[c:100,d:100]]", false}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A staircase `depth` levels deep whose axes alternate from a vertical root,
// each level holding the box "s<level>" and the next level; the box "z" sits
// at the bottom beside "s<depth>".
SplitControllerRef staircase(int depth)
{
    auto axisAt = [](int level) {
        return level % 2 ? SplitAxis::vertical : SplitAxis::horizontal;
    };
    std::vector<SplitArea> areas{box("s" + std::to_string(depth), 1.0), box("z", 1.0)};
    for (int level = depth - 1; level >= 1; --level) {
        auto inner = nested(axisAt(level + 1), std::move(areas), 1.0);
        areas = {box("s" + std::to_string(level), 1.0), std::move(inner)};
    }
    return makeSplitController(axisAt(1), std::move(areas));
}

// A drop that would open a level past the deepest tree a view may hold is
// refused; one along the deepest level's axis still goes.
TEST(DeepDrops, OpenNoLevelPastTheDepthBound)
{
    auto root = staircase(kMaxSplitDepth);
    ASSERT_EQ(splitDepth(*root), kMaxSplitDepth);
    const auto before = describe(*root);
    // The deepest level is horizontal (the bound is even): up and down cross it.
    EXPECT_FALSE(moveMovableBox(MoveDirection::up, "s1", "z", *root));
    EXPECT_EQ(describe(*root), before);
    EXPECT_TRUE(moveMovableBox(MoveDirection::left, "s1", "z", *root));
    EXPECT_EQ(splitDepth(*root), kMaxSplitDepth);

    auto shallower = staircase(kMaxSplitDepth - 1);
    EXPECT_TRUE(moveMovableBox(MoveDirection::left, "s1", "z", *shallower));
    EXPECT_EQ(splitDepth(*shallower), kMaxSplitDepth);
}

struct ZoneCase
{
    double x;
    double y;
    std::optional<MoveDirection> zone;
};

class Zones : public ::testing::TestWithParam<ZoneCase>
{};

// A 300 × 300 box: thirds of 100; the side strips take the corners.
TEST_P(Zones, OfABox)
{
    EXPECT_EQ(MovableBox::zoneAt({300, 300}, {GetParam().x, GetParam().y}), GetParam().zone);
}

INSTANTIATE_TEST_SUITE_P(Points, Zones,
                         ::testing::Values(ZoneCase{150, 150, std::nullopt},
                                           ZoneCase{50, 150, MoveDirection::left},
                                           ZoneCase{250, 150, MoveDirection::right},
                                           ZoneCase{150, 50, MoveDirection::up},
                                           ZoneCase{150, 250, MoveDirection::down},
                                           ZoneCase{20, 20, MoveDirection::left},
                                           ZoneCase{280, 280, MoveDirection::right}));

TEST(MoveDirectionText, NamesTheValue)
{
    EXPECT_EQ(moveDirectionText(MoveDirection::up), "MoveDirection.up");
    EXPECT_EQ(moveDirectionText(MoveDirection::right), "MoveDirection.right");
}

} // namespace
} // namespace live_views
