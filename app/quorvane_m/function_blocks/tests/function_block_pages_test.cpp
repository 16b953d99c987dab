// The selection and loading pages over a scripted repository whose adds
// answer a moment later: rows and icons, the search field, one add per tap
// run, and only the asking page moving on.

#include "quorvane_m/function_blocks/select_function_block_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/notice_host.h>

namespace function_blocks {
namespace {

using namespace std::chrono_literals;

const QString kParent = "/quorvanem/Dev";

// Pushes without awaiting the page's answer.
void pushPage(ui_kit::NavigationStack& stack, QWidget* page)
{
    // The task from push goes in as a parameter, so it lives in the coroutine's own frame until
    // the page closes. A capture would not do: the lambda is a temporary and is gone after this
    // statement. Errors of the closing are dropped.
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(stack.push(page)),
        [](const std::exception_ptr&) {});
}

// GoogleTest makes a new fixture for each test, so the counters, the cubit and its search text
// start afresh. The cubit is built from the repository and must stay declared after it.
struct PagesFixture : ::testing::Test
{
    int adds = 0;
    QString nextId = "/quorvanem/Dev/FB/fft_1";
    FunctionBlockRepository repository{
        [](QString) -> QCoro::Task<bridge::DaqFunctionBlockTypeList> {
            bridge::DaqFunctionBlockTypeList list;
            list.push_back(std::make_shared<const bridge::DaqFunctionBlockType>(
                "RefFBModuleFFT", "FFT", "Spectrum of a signal"));
            list.push_back(std::make_shared<const bridge::DaqFunctionBlockType>(
                "QNStatistics", "Statistics", "Average and RMS"));
            co_return list;
        },
        [this](QString, QString) -> QCoro::Task<QString> {
            ++adds;
            // Copied before the wait, so changing nextId while an add is pending does not alter
            // that add's answer.
            const QString answer = nextId;
            // Suspends the add for a moment, which leaves a span in which a second tap meets an
            // add still under way.
            co_await QCoro::sleepFor(20ms);
            co_return answer;
        }};
    FunctionBlockCubit cubit{repository};
    QStringList opened;

    FunctionBlockPageDeps deps()
    {
        // The opener notes the id and returns a plain label; its object name lets a test recognise
        // it on top of the stack.
        return {cubit, nullptr, [this](const QString& blockId) -> QWidget* {
                    opened << blockId;
                    auto* page = new QLabel(blockId);
                    page->setObjectName("ComponentPageStandIn");
                    return page;
                }};
    }

    // The pages show what the cubit already holds for their parent, so the types are fetched
    // before each test body.
    void SetUp() override { ASSERT_TRUE(testing_support::runToEnd(cubit.get(kParent))); }

    // Runs the event loop until the cubit holds either add outcome, for 20 s at most. The get in
    // SetUp does not satisfy it, but an outcome left from an earlier add would, at once.
    bool settled()
    {
        return QTest::qWaitFor(
            [&] {
                return cubit.holds<FunctionBlockAddSuccessState>() ||
                       cubit.holds<FunctionBlockAddFailureState>();
            },
            20000);
    }
};

// The whole id counts, case included: "refFBModuleFFT" differs from a known id only in its first
// letter and gets no icon. Two ids may share one file.
TEST(FunctionBlockIconTest, IconsMatchTheTypeIdExactly)
{
    const std::pair<QString, QString> cases[] = {
        {"RefFBModuleFFT", "math_fft"},
        {"RefFBModulePower", "power_analysis"},
        {"RefFBModulePowerReader", "power_analysis"},
        {"QNStoringCSV", "storing"},
        {"QNAdvancedEncoderCounting", "counters"},
        {"qn_can_decoder", "automotive_bus"},
        {"refFBModuleFFT", ""},
        {"QNSTATISTICS", ""},
        {"Unknown", ""},
    };
    for (const auto& [id, file] : cases)
        EXPECT_EQ(functionBlockIconFile(id), file) << id.toStdString();
}

TEST_F(PagesFixture, EveryVisitStartsUnfilteredAndTheFieldFilters)
{
    // Left over from an earlier visit, this text would hide the FFT row; the new page has to clear
    // it.
    cubit.search("stat");
    ui_kit::NavigationStack stack(new QWidget());
    auto* page = new SelectFunctionBlockPage(deps(), kParent);
    pushPage(stack, page);
    EXPECT_EQ(cubit.searchText(), "");
    EXPECT_EQ(page->shownTypeIds(), (QStringList{"RefFBModuleFFT", "QNStatistics"}));
    // isHidden tells whether the button itself was hidden. The stack is never shown here, so
    // isVisible would be false in either state.
    EXPECT_TRUE(page->clearButton()->isHidden());
    page->searchField()->setText("fft");
    EXPECT_EQ(page->shownTypeIds(), QStringList{"RefFBModuleFFT"});
    EXPECT_FALSE(page->clearButton()->isHidden());
    page->clearButton()->click();
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_EQ(page->shownTypeIds().size(), 2);
    // A parent never fetched shows no rows.
    SelectFunctionBlockPage other(deps(), "/quorvanem/Other");
    EXPECT_TRUE(other.shownTypeIds().isEmpty());
}

TEST_F(PagesFixture, ADoubleTapAddsOnceAndThePageReplacesItself)
{
    QWidget window;
    auto* stack = new ui_kit::NavigationStack(new QWidget(), &window);
    auto* page = new SelectFunctionBlockPage(deps(), kParent);
    pushPage(*stack, page);
    // No event loop runs between the two taps, so the first add is still waiting when the second
    // arrives.
    page->tapType("RefFBModuleFFT");
    page->tapType("RefFBModuleFFT");
    EXPECT_TRUE(page->isAdding());
    ASSERT_TRUE(settled());
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(opened, QStringList{nextId});
    // The root and the opened page. Had the new page been pushed on top of the selection page, the
    // depth would be 3.
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->top()->objectName(), "ComponentPageStandIn");
}

TEST_F(PagesFixture, OnlyTheAskingPageActsOnAnOutcome)
{
    // A lower selection page, an embedded one with a callback above it.
    ui_kit::NavigationStack stack(new QWidget());
    auto* lower = new SelectFunctionBlockPage(deps(), kParent);
    pushPage(stack, lower);
    QStringList called;
    // Both pages share one cubit, so the outcome of this page's add reaches the lower one too.
    // With the callback, the id goes to the caller; no page is opened and the stack keeps its
    // three entries.
    auto* embedded = new SelectFunctionBlockPage(
        deps(), kParent, [&called](const QString& id) { called << id; }, true);
    pushPage(stack, embedded);
    embedded->tapType("QNStatistics");
    ASSERT_TRUE(settled());
    EXPECT_EQ(called, QStringList{nextId});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(stack.top(), embedded);
    EXPECT_EQ(stack.depth(), 3);
}

TEST_F(PagesFixture, AFailedLoadingPageClosesOnceAndALaterOutcomeLeavesItBe)
{
    QWidget window;
    window.resize(480, 800);
    auto* stack = new ui_kit::NavigationStack(new QWidget(), &window);
    window.show();
    auto* selection = new SelectFunctionBlockPage(deps(), kParent);
    pushPage(*stack, selection);
    // An empty id makes the cubit report a failure. It must be set before the loading page is
    // pushed, because that page starts its add without a tap.
    nextId.clear();
    auto* loading = new LoadingFunctionBlockPage(deps(), kParent, "RefFBModuleFFT");
    pushPage(*stack, loading);
    EXPECT_TRUE(loading->isAdding());
    ASSERT_TRUE(settled());
    EXPECT_EQ(stack->top(), selection);
    auto* notices = ui_kit::NoticeHost::of(&window);
    ASSERT_NE(notices, nullptr);
    EXPECT_EQ(notices->text(), "Failed to create function block!");
    // The selection page did not ask: it neither notices nor moves.
    notices->hide();
    nextId = "/quorvanem/Dev/FB/stat_1";
    // A token that neither page drew. The add succeeds, yet the selection page must not open
    // anything.
    const quint64 foreign = cubit.nextToken();
    ASSERT_TRUE(testing_support::runToEnd(cubit.add(kParent, "QNStatistics", foreign)));
    EXPECT_EQ(stack->top(), selection);
    EXPECT_FALSE(notices->isShowing());
    EXPECT_TRUE(opened.isEmpty());
    // The pushed page's answer arrives on the event loop.
    stack->pop();
    QTest::qWait(10);
}

} // namespace
} // namespace function_blocks
