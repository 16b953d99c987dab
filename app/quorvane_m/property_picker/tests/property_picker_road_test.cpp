// The picker end to end: the real bridge, plug-in and simulated bench on its
// manual clock, QV-1001 connected, the page in a navigation stack.

#include "quorvane_m/property_picker/property_picker_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/navigation_stack.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_picker {
namespace {

using namespace std::chrono_literals;

// The device id stays empty if the bench did not start or the connection failed. Fatal gtest
// assertions cannot be used in a constructor, so the test checks both conditions itself.
struct PickerBench : connection::testing::ConnectionBench
{
    QString deviceId;

    PickerBench()
    {
        if (!started)
            return;
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
        testing_support::runToEnd(connectBloc.add(event), std::chrono::seconds(30));
        if (connectBloc.isConnected() && devices.device() && devices.device()->id)
            deviceId = *devices.device()->id;
    }
};

// The hit tile of the component and its row of the given title.
QWidget* rowOf(QWidget* page, const QString& componentId, const QString& title)
{
    for (auto* tile : page->findChildren<ui_kit::CollapsibleSection*>("PropertyPickerHitTile")) {
        if (tile->property("componentId").toString() != componentId)
            continue;
        // findChildren searches the whole subtree, so a row nested deeper in the tile, such as one
        // of another hit, could turn up here. The parent check keeps only rows placed directly in
        // this tile's body.
        for (auto* row : tile->body()->findChildren<QWidget*>("PropertyPickerPropertyRow"))
            if (row->property("title").toString() == title && row->parentWidget() == tile->body())
                return row;
    }
    return nullptr;
}

// Reads the value from the tooltip. A missing row gives an empty string, so the function can be
// polled while the page is rebuilding its rows.
QString shownValue(QWidget* row)
{
    auto* value = row ? row->findChild<QLabel*>("PropertyPickerRowValue") : nullptr;
    return value ? value->toolTip() : QString();
}

TEST(PropertyPickerRoadTest, GainOverQV1001PicksTheDevicesPropertyAndFollowsAWrite)
{
    ui_kit::applyDarkTheme(*qApp);
    PickerBench bench;
    ASSERT_TRUE(bench.started);
    ASSERT_FALSE(bench.deviceId.isEmpty());

    ui_kit::NavigationStack stack(new QWidget());
    stack.resize(1280, 800);
    stack.show();
    std::optional<PropertyPickerResult> picked;
    bool answered = false;
    // The coroutine takes parameters instead of captures because the lambda object is destroyed at
    // the end of this statement, while the coroutine is still suspended. The references it holds
    // are to locals that outlive it.
    auto opening = [](ui_kit::NavigationStack& stack, connection::OpenDAQRepository& repository,
                      common::Clock& clock, std::optional<PropertyPickerResult>& out,
                      bool& answered) -> QCoro::Task<> {
        out = co_await PropertyPickerPage::open(stack, repository, clock);
        answered = true;
    }(stack, bench.repository, bench.clock, picked, answered);
    // The coroutine runs up to its first suspension as soon as it is called, so the page is
    // expected on top of the stack without a wait.
    auto* page = qobject_cast<PropertyPickerPage*>(stack.top());
    ASSERT_NE(page, nullptr);

    page->searchField()->setText("gain");
    page->submit();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->bloc().holds<ComponentSearchSuccessState>(); }, 20000));
    QWidget* row = rowOf(page, bench.deviceId, "Gain");
    ASSERT_NE(row, nullptr) << "the device lists the row Gain";
    EXPECT_EQ(shownValue(row), QString("1.0"));

    // A write shows 400 ms after its event.
    const QString path = bench.deviceId.section(QLatin1Char('/'), 2);
    const auto written = bench.repository.setProperty(path, "Gain", "2.5");
    // The write's event arrives in real time while the refresh waits on the manual clock.
    // Advancing before the refresh is scheduled would move the clock past nothing, and the 399 ms
    // check would prove little.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->bloc().isRefreshScheduled(); }, 20000));
    bench.clock.advance(399ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownValue(rowOf(page, bench.deviceId, "Gain")), QString("1.0"));
    bench.clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shownValue(rowOf(page, bench.deviceId, "Gain")) == "2.5"; }, 20000));

    // Looks the row up again because the refresh may have rebuilt the rows and left the earlier
    // pointer dangling.
    row = rowOf(page, bench.deviceId, "Gain");
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->binding,
              (instruments::PropertyBinding{instruments::PropertyBindingKind::property,
                                            bench.deviceId.toStdString(), "Gain"}));
    EXPECT_EQ(picked->label, QString("Quenby Q8 / Gain"));
    EXPECT_EQ(picked->valueType, QString("float"));
    EXPECT_EQ(picked->value, common::Json(2.5));
    // Picking a row also closes the page, leaving only the stack's first widget.
    EXPECT_EQ(stack.depth(), 1);

    // Back gives nothing.
    answered = false;
    // The result still holds the earlier pick, so finding it empty at the end shows that leaving
    // by back really overwrote it.
    auto again = [](ui_kit::NavigationStack& stack, connection::OpenDAQRepository& repository,
                    std::optional<PropertyPickerResult>& out, bool& answered) -> QCoro::Task<> {
        out = co_await PropertyPickerPage::open(stack, repository);
        answered = true;
    }(stack, bench.repository, picked, answered);
    stack.pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_FALSE(picked);
}

} // namespace
} // namespace property_picker
