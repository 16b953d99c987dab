/*
 * Runs the views repository through adding, normalising, moving, deleting, importing and locking
 * views, and checks what is left. A fresh bench backs each test, and the repository under test is
 * the bench's own. Split trees are compared as text from describe(): V or H for the axis, then
 * each area as id:flex, with "-" where no flex is set. Where views change place, the tests also
 * ask the live hub for a widget's page, since the list and the hub must agree.
 */
#include "quorvane_m/live_views/views_repository.h"
#include "views_bench.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace live_views {
namespace {

using testing::barArea;
using testing::describe;
using testing::nestedArea;
using testing::ViewsBench;

// The third group must start with 4 and the fourth with 8, 9, a or b, the marks of a random UUID.
// Upper-case digits or surrounding braces fail.
bool isV4(const std::string& id)
{
    static const QRegularExpression v4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return v4.match(QString::fromStdString(id)).hasMatch();
}

class ViewsRepositoryTest : public ::testing::Test
{
protected:
    // Views "View1".."ViewN", view i holding one bar "b<i>".
    void fill(int n)
    {
        // The index counts from 0, not from the views already there, so on a filled list the bars
        // go to the existing views.
        for (int i = 0; i < n; ++i) {
            repo.addView();
            repo.addWidgetToView(i, testing::bar("b" + std::to_string(i)));
        }
    }
    // Walks the list in order but prints the index stored in each view, so a move that forgets to
    // renumber shows up.
    std::string names() const
    {
        std::string out;
        for (const auto& view : repo.controlLayouts())
            out += view.name().toStdString() + "@" + std::to_string(view.index()) + " ";
        return out;
    }
    std::optional<int> page(const std::string& id) const { return bench.hub.widgetPageIndex(id); }

    ViewsBench bench;
    // Bound to a member of bench, so bench has to be declared first.
    ViewsRepository& repo = bench.repository;
};

TEST_F(ViewsRepositoryTest, AddWidgetToEmptyAndHorizontalRoot)
{
    repo.addView();
    repo.addWidgetToView(0, testing::bar("w"));
    EXPECT_EQ(describe(*repo.controlLayouts()[0].controller()), "V[w:100]");

    repo.addView();
    repo.controlLayouts()[1] = repo.controlLayouts()[1].withController(
        makeSplitController(SplitAxis::horizontal, {barArea("x", 1.0), barArea("y", 2.0)}));
    // The root runs horizontally, so the new bar can't simply join it: the old root becomes one
    // area of a new vertical root, and both get flex 100.
    repo.addWidgetToView(1, testing::bar("w2"));
    const auto& root = *repo.controlLayouts()[1].controller();
    EXPECT_EQ(describe(root), "V[H:100[x:1,y:2],w2:100]");
    const auto& wrapped = *root.areas()[0].nested();
    EXPECT_TRUE(isV4(wrapped->id()));
    EXPECT_EQ(root.areas()[0].kind, AreaKind::multiView);
    EXPECT_EQ(root.areas()[0].key.toStdString(), wrapped->id());
}

struct NormaliseCase
{
    const char* name;
    // A function rather than a finished tree, so each case builds its own when it runs.
    std::function<SplitControllerRef()> root;
    const char* expected;
    // The nested split that is left keeps id "n" (false) or gets a new one (true).
    bool newId;
};

TEST_F(ViewsRepositoryTest, Normalisation)
{
    using enum SplitAxis;
    const std::vector<NormaliseCase> cases = {
        {"SameAxisSpreadsFlex",
         [] {
             // A nested split on its parent's axis dissolves and shares its flex equally: 100 over
             // b and c gives 50 each.
             return makeSplitController(
                 vertical,
                 {barArea("a"), nestedArea(vertical, {barArea("b"), barArea("c")}, 100.0)});
         },
         "V[a:-,b:50,c:50]", false},
        {"OnlyNestedBecomesRoot",
         [] {
             // A root holding nothing but a split gives way to it, so the axis turns from V to H.
             return makeSplitController(vertical,
                                        {nestedArea(horizontal, {barArea("x"), barArea("y")})});
         },
         "H[x:-,y:-]", false},
        {"SingleAreaTakesTheFlex",
         [] {
             // The axis doesn't matter with one area left: b moves up and takes the split's 40.
             return makeSplitController(
                 vertical, {barArea("a"), nestedArea(horizontal, {barArea("b")}, 40.0)});
         },
         "V[a:-,b:40]", false},
        {"EmptyNestedVanishes",
         [] {
             return makeSplitController(vertical, {barArea("a"), nestedArea(horizontal, {}, 5.0)});
         },
         "V[a:-]", false},
        {"OtherAxisIsWrappedAgain",
         [] {
             // A split across the parent's axis has to stay, with its flex of 30, but is built
             // anew and so gets a fresh id.
             return makeSplitController(
                 vertical,
                 {barArea("a"), nestedArea(horizontal, {barArea("b"), barArea("c")}, 30.0)});
         },
         "V[a:-,H:30[b:-,c:-]]", true},
        {"NoFlexSpreadsHundred",
         [] {
             // Without a flex the dissolved split shares out 100, so s to v get 25 each. The inner
             // vertical pair shares 10 as 5 and 5, which shows that deeper levels are normalised
             // too.
             return makeSplitController(
                 horizontal,
                 {barArea("a"),
                  nestedArea(vertical, {barArea("p"),
                                        nestedArea(vertical, {barArea("q"), barArea("r")}, 10.0)}),
                  nestedArea(horizontal,
                             {barArea("s"), barArea("t"), barArea("u"), barArea("v")})});
         },
         "H[a:-,V:-[p:-,q:5,r:5],s:25,t:25,u:25,v:25]", true},
    };
    for (const auto& c : cases) {
        const auto result = ViewsRepository::removeNestedViews(*c.root());
        EXPECT_EQ(describe(*result), c.expected) << c.name;
        for (const auto& area : result->areas()) {
            // Looks at direct areas only; just the two rows that expect a new id still have a
            // nested split here.
            if (const auto* nested = area.nested()) {
                EXPECT_EQ((*nested)->id() != "n", c.newId) << c.name;
                if (c.newId) {
                    EXPECT_TRUE(isV4((*nested)->id())) << c.name;
                }
            }
        }
    }
}

TEST_F(ViewsRepositoryTest, RemovingTheLastInstrumentOfANestedSplit)
{
    repo.addView();
    repo.controlLayouts()[0] = repo.controlLayouts()[0].withController(makeSplitController(
        SplitAxis::vertical,
        {barArea("a", 50.0), nestedArea(SplitAxis::horizontal, {barArea("b", 1.0)}, 50.0)}));
    repo.removeWidget("b");
    // The emptied split goes too, and a keeps its 50 instead of growing to 100.
    EXPECT_EQ(describe(*repo.controlLayouts()[0].controller()), "V[a:50]");
}

TEST_F(ViewsRepositoryTest, MoveFirstToThreeOfFour)
{
    fill(4);
    // The target counts positions with the moved view still in place, so moving 0 to 3 lands on
    // index 2, before View4. Moving towards the front, as in 3 to 0 below, needs no such shift.
    repo.changeViewPosition(0, 3);
    EXPECT_EQ(names(), "View2@0 View3@1 View1@2 View4@3 ");
    EXPECT_EQ(page("b1"), 0);
    EXPECT_EQ(page("b2"), 1);
    EXPECT_EQ(page("b0"), 2);
    EXPECT_EQ(page("b3"), 3);
    repo.changeViewPosition(3, 0);
    EXPECT_EQ(names(), "View4@0 View2@1 View3@2 View1@3 ");
    EXPECT_EQ(page("b3"), 0);
}

TEST_F(ViewsRepositoryTest, DeleteCurrentAndFirst)
{
    fill(3);
    repo.setCurrentPage(2);
    // Deleting the shown last view steps back to the one before it, from 2 to 1.
    repo.deleteView(2);
    EXPECT_EQ(repo.currentPage(), 1);
    EXPECT_EQ(names(), "View1@0 View2@1 ");

    repo.setCurrentPage(0);
    repo.deleteView(0);
    EXPECT_EQ(repo.currentPage(), 0);
    EXPECT_EQ(names(), "View2@0 ");
    EXPECT_EQ(page("b1"), 0);

    // Appends a second view, so that one before the current page can be deleted: the page must
    // drop from 1 to 0 to keep showing the same view.
    fill(1);
    repo.setCurrentPage(1);
    repo.deleteView(0);
    EXPECT_EQ(repo.currentPage(), 0) << "the shown view stays on screen";
}

TEST_F(ViewsRepositoryTest, Import)
{
    // Index 9 fits none of the expected places, so the import has to be renumbered.
    const ControlLayout imported(
        "1", 9, "Imported", makeSplitController(SplitAxis::vertical, {barArea("i", 100.0)}), false);
    struct Case
    {
        const char* name;
        int views;
        bool lastEmpty;
        const char* expected;
    };
    // An empty last view is replaced by the import; otherwise it is appended. The import ends at
    // 1, 2 and 0 in turn, so a page left in the hub by the previous case can't pass.
    for (const Case& c : {Case{"IntoViewAndEmpty", 2, true, "View1@0 Imported@1 "},
                          Case{"IntoTwoViews", 2, false, "View1@0 View2@1 Imported@2 "},
                          Case{"IntoNothing", 0, false, "Imported@0 "}}) {
        repo.clear();
        for (int i = 0; i < c.views; ++i) {
            repo.addView();
            if (!(c.lastEmpty && i == c.views - 1))
                repo.addWidgetToView(i, testing::bar("v" + std::to_string(i)));
        }
        repo.importView(imported);
        EXPECT_EQ(names(), c.expected) << c.name;
        EXPECT_EQ(page("i"), repo.controlLayouts().back().index()) << c.name;
    }
}

TEST_F(ViewsRepositoryTest, LockAndNamesAndTheListStays)
{
    const auto* list = &repo.controlLayouts();
    fill(3);
    bench.appSettings.appSettings.locked = true;
    repo.deleteView(0);
    repo.addView();
    // The new name comes from the number of views, two after the delete, so a second View3
    // appears: names are not unique.
    EXPECT_EQ(names(), "View2@0 View3@1 View3@2 ");
    EXPECT_TRUE(repo.controlLayouts()[2].locked());
    repo.lockWidgets(false);
    for (const auto& view : repo.controlLayouts())
        EXPECT_FALSE(view.locked());
    // The list object must stay the same through adds and deletes, so a pointer to it stays good.
    EXPECT_EQ(&repo.controlLayouts(), list);
}

TEST_F(ViewsRepositoryTest, ChangeWidgetOnlyInTheCurrentView)
{
    fill(2);
    repo.setCurrentPage(1);
    auto renamed = testing::bar("b0");
    // b0 exists, but in view 0 while page 1 is current, so nothing is changed and the call returns
    // false.
    EXPECT_FALSE(repo.changeWidgetFromSettings(renamed));
    EXPECT_TRUE(repo.changeWidgetFromSettings(testing::bar("b1")));
    EXPECT_EQ(repo.widgetsInView(0).front()->id(), "b0");
    // A negative page is clamped to 0.
    repo.setCurrentPage(-3);
    EXPECT_EQ(repo.currentPage(), 0);
}

} // namespace
} // namespace live_views
