// Adding a block end to end: the real bridge, plug-in and simulated bench,
// QV-1001 connected, the selection page in a navigation stack.

#include "quorvane_m/function_blocks/select_function_block_page.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace function_blocks {
namespace {

// Pushes without awaiting the page's answer.
void pushOnBench(ui_kit::NavigationStack& stack, QWidget* page)
{
    // The task is handed over as a parameter, so the coroutine's frame keeps it until the page
    // closes.
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(stack.push(page)),
        [](const std::exception_ptr&) {});
}

// Connects, fetches the types, taps one on the page and then asks the device itself whether the
// block exists. Each step needs the one before it, so the preconditions are asserted and end the
// test early.
TEST(FunctionBlockAddRoadTest, AddingStatisticsOnQV1001OpensTheNewBlocksPage)
{
    ui_kit::applyDarkTheme(*qApp);
    connection::testing::ConnectionBench bench;
    ASSERT_TRUE(bench.started);
    connection::ConnectToDeviceEvent event;
    event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
    testing_support::runToEnd(bench.connectBloc.add(event), std::chrono::seconds(30));
    // The connect call's own result is not looked at; a current device with an id is the proof.
    // Both are checked before the next line dereferences them.
    ASSERT_TRUE(bench.devices.device() && bench.devices.device()->id);
    const QString deviceId = *bench.devices.device()->id;

    FunctionBlockRepository repository(bench.repository);
    FunctionBlockCubit cubit(repository);
    ASSERT_TRUE(testing_support::runToEnd(cubit.get(deviceId), std::chrono::seconds(20)));
    ASSERT_TRUE(cubit.holds<FunctionBlockGetSuccessState>());

    // Declared before the deps and the stack, as the opener writes to it by reference.
    QString openedId;
    FunctionBlockPageDeps deps{cubit, nullptr, [&openedId](const QString& blockId) -> QWidget* {
                                   openedId = blockId;
                                   return new QLabel(blockId);
                               }};
    ui_kit::NavigationStack stack(new QWidget());
    stack.resize(480, 800);
    stack.show();
    auto* page = new SelectFunctionBlockPage(deps, deviceId);
    pushOnBench(stack, page);
    const QStringList shown = page->shownTypeIds();
    ASSERT_TRUE(shown.contains("QNStatistics")) << shown.join(", ").toStdString();
    page->tapType("QNStatistics");
    // Waits for the opener to be called, not for a cubit state, so the page's own reaction is
    // covered too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openedId.isEmpty(); }, 20000));
    // The slash makes sure the block lies below the device: with a device "a/Dev1", an id under
    // "a/Dev10" would otherwise pass as well.
    EXPECT_TRUE(openedId.startsWith(deviceId + "/")) << openedId.toStdString();
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_NE(stack.top(), page);

    // The device lists the new block.
    bridge::DeviceStructure structure;
    // runToEnd tells only whether the task finished, so the structure comes out through a
    // reference parameter.
    ASSERT_TRUE(testing_support::runToEnd(
        [](connection::OpenDAQRepository& repository, QString id,
           bridge::DeviceStructure& out) -> QCoro::Task<> {
            out = co_await repository.getDeviceChannelsAndFunctionBlocks(id);
        }(bench.repository, deviceId, structure),
        std::chrono::seconds(20)));
    EXPECT_TRUE(structure.functionBlocks.contains(openedId));
}

} // namespace
} // namespace function_blocks
