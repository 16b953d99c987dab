// The property list end to end: the real bridge, plug-in and simulated bench
// on its manual clock, QV-1001 connected, the list's own widgets.

#include "property_rows.h"
#include "quorvane_m/property_editing/property_list.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <quorvane/testing/run_to_end.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component/component_cubit.h>
#include <quorvane_m/connection/testing/connection_bench.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/color_picker_dialog.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {
namespace {

using namespace std::chrono_literals;

// Connects to the simulated device once, in its constructor, and turns the repository's coroutines
// into blocking calls. A failed start or connection only leaves `connected` false, because gtest's
// ASSERT macros cannot be used in a constructor; the fixture's SetUp checks both flags.
struct RoadBench : connection::testing::ConnectionBench
{
    bool connected = false;
    QString deviceId;

    RoadBench()
    {
        if (!started)
            return;
        connection::ConnectToDeviceEvent event;
        event.connectionString = QStringLiteral("daq.nd://127.0.0.1:7420");
        run(connectBloc.add(event));
        connected = connectBloc.isConnected() && devices.device() && devices.device()->id;
        if (connected)
            deviceId = *devices.device()->id;
    }
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        // Stays empty if the task has not ended within 30 seconds. The caller then gets a failed
        // expectation and a default T, so a bool result reads as false.
        std::optional<T> out;
        // The lambda captures nothing: its arguments become part of the coroutine frame, while
        // captures would belong to the temporary lambda object.
        const bool ended = testing_support::runToEnd(
            [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> {
                out.emplace(co_await std::move(task));
            }(std::move(task), out),
            std::chrono::seconds(30));
        EXPECT_TRUE(ended);
        return out.value_or(T{});
    }
    void run(QCoro::Task<> task)
    {
        EXPECT_TRUE(testing_support::runToEnd(std::move(task), std::chrono::seconds(30)));
    }
    bridge::TreeNode component(const QString& id) { return run(repository.getComponent(id)); }
};

// Holds the pointer apart from bench(), so that teardown can clear it without building a bench
// just to delete it.
RoadBench*& benchSlot()
{
    static RoadBench* bench = nullptr;
    return bench;
}

struct RoadEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete benchSlot();
        benchSlot() = nullptr;
    }
};

// gtest takes ownership of the environment and runs its TearDown after the last test.
const auto* const g_roadEnvironment = ::testing::AddGlobalTestEnvironment(new RoadEnvironment);

// Builds the bench on first use, inside a running test rather than during static initialisation.
// All tests share this one connection, so a test that writes to the device must put the old value
// back.
RoadBench& bench()
{
    if (!benchSlot())
        benchSlot() = new RoadBench();
    return *benchSlot();
}

// Returns a pointer into the node, or null if no property has that name. With a temporary node the
// result is valid only to the end of the full expression, so callers copy the value out at once.
const bridge::NodeProperty* named(const bridge::TreeNode& node, const QString& name)
{
    for (const auto& property : node.properties)
        if (property.name == name)
            return &property;
    return nullptr;
}

class PropertyListRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    // A fatal failure here keeps the test body from running, so the tests can rely on a connected
    // device.
    void SetUp() override
    {
        ASSERT_TRUE(bench().started);
        ASSERT_TRUE(bench().connected);
    }
    PropertyList* show(const bridge::TreeNode& node, RefreshProperties onRefresh = {})
    {
        // Replacing the window destroys the previous one with its list, so widget pointers found
        // before a second show() are dead.
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 900);
        auto* column = new QVBoxLayout(m_window.get());
        auto* list = new PropertyList(node.properties, node,
                                      PropertyListServices::of(bench().repository, bench().devices),
                                      false, {}, std::move(onRefresh), m_window.get());
        column->addWidget(list);
        m_window->show();
        QCoreApplication::processEvents();
        return list;
    }
    QStringList valueTexts()
    {
        QStringList texts;
        for (auto* value : m_window->findChildren<detail::ValueText*>())
            texts << value->fullText();
        return texts;
    }
    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(m_window.get()); }
    QString ai3() const { return bench().deviceId + "/IO/AI3"; }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(PropertyListRoadTest, TheDevicesPropertiesShowTheirTypesTexts)
{
    show(bench().component(bench().deviceId));
    const auto texts = valueTexts();
    // The match is on a whole list entry, so the trailing spaces in "±10 V " and "1.0 " count.
    for (const char* expected : {"1000 Hz", "±10 V ", "1.0 ", "Bench Q8"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(" | ").toStdString();
    EXPECT_EQ(m_window->findChildren<ui_kit::CollapsibleSection*>().size(), 0)
        << "the maker's Configuration object is left to the configuration section";
}

TEST_F(PropertyListRoadTest, HighpassIsWrittenAndReadBackAndRefusedWhileLocked)
{
    RoadBench& b = bench();
    component::ComponentCubit cubit(b.repository, b.deviceId, b.clock);
    b.run(cubit.get());
    ASSERT_TRUE(cubit.component());
    int refreshes = 0;
    // The callback refers to locals of this test, so its window must not outlive them; the second
    // show() below replaces it with one that has no callback.
    show(*cubit.component(), [&cubit, &refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_await cubit.getComponent();
    });
    auto* button = m_window->findChild<detail::SwitchButton*>();
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isChecked());
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 20000));
    // The counter rises before the reload is awaited, so reaching 1 does not yet mean that the
    // cubit holds the new value.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return named(*cubit.component(), "Highpass")->value == "true"; }, 20000));
    EXPECT_FALSE(notices().isShowing());

    // Back off again, then locked: the switch returns with the notice.
    show(*cubit.component());
    // Looked up again because the first button went with its window. The new one starts checked,
    // since the cubit now holds "true".
    button = m_window->findChild<detail::SwitchButton*>();
    ASSERT_TRUE(button->isChecked());
    ASSERT_TRUE(b.run(b.repository.setDeviceLock(b.deviceId, true)));
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices().isShowing(); }, 20000));
    EXPECT_EQ(notices().text(), "Error setting the property");
    // Checked without a further wait: the switch must be back by the time the notice shows.
    EXPECT_TRUE(button->isChecked()) << "the switch is back where it was";
    // Unlocking comes first, as a locked device refuses the write that restores Highpass for the
    // other tests.
    ASSERT_TRUE(b.run(b.repository.setDeviceLock(b.deviceId, false)));
    b.run(b.repository.setProperty(devicePath(b.deviceId), "Highpass", "false"));
}

TEST_F(PropertyListRoadTest, TheShowcaseAmplifierShowsItsRangeInMilliVoltPerVolt)
{
    show(bench().component(ai3() + "/Frontend/Amplifier"));
    EXPECT_TRUE(valueTexts().contains("2.0 mV/V")) << valueTexts().join(" | ").toStdString();
}

TEST_F(PropertyListRoadTest, AFunctionWithoutArgumentsShowsItsResult)
{
    show(bench().component(ai3()));
    // Grabbed before the click, so the picture shows the list without the result notice.
    testing_support::grabWidgetToPng(*m_window, "property_list_showcase_channel");
    ui_kit::PropertyListTile* serial = nullptr;
    for (auto* tile : m_window->findChildren<ui_kit::PropertyListTile*>())
        if (auto* title = qobject_cast<QLabel*>(tile->title());
            title && title->text() == "Get serial")
            serial = tile;
    ASSERT_NE(serial, nullptr);
    QTest::mouseClick(serial, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices().isShowing(); }, 20000));
    EXPECT_EQ(notices().text(), "Function result: QV-1001-AI3");
}

TEST_F(PropertyListRoadTest, TheColourIsWrittenOnlyAfterChangeWithItsEightDigits)
{
    RoadBench& b = bench();
    const QString before = named(b.component(ai3()), "Color")->value;
    ASSERT_EQ(before, "#80FF0000");
    // Cancel runs first because it must leave the colour at `before`, which the Change pass then
    // needs as its starting value.
    for (const bool change : {false, true}) {
        show(b.component(ai3()));
        auto* dot = m_window->findChild<detail::ColorDot*>();
        ASSERT_NE(dot, nullptr);
        // The click goes to the dot's grandparent, not to the dot itself.
        QTest::mouseClick(dot->parentWidget()->parentWidget(), Qt::LeftButton);
        auto* panel = m_window->findChild<ui_kit::ColorPickerPanel*>();
        ASSERT_NE(panel, nullptr);
        // fromRgba reads the number as alpha, red, green, blue: 0x4000FF00 is alpha 0x40 with full
        // green, expected back as "#4000FF00". Using fromRgb would drop the alpha.
        panel->setColor(QColor::fromRgba(0x4000FF00));
        m_window
            ->findChild<QPushButton*>(change ? ui_kit::kColorPickerConfirmName
                                             : ui_kit::kColorPickerCancelName)
            ->click();
        // A change can be polled for, but the absence of a write cannot, so the Cancel pass gives
        // a wrong write 300 ms to show up before comparing.
        if (change)
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return named(b.component(ai3()), "Color")->value != before; }, 20000));
        else
            QTest::qWait(300);
        EXPECT_EQ(named(b.component(ai3()), "Color")->value, change ? "#4000FF00" : before)
            << (change ? "Change" : "Cancel");
    }
    // A text value is written with its own quotes, though it reads back without them; the boolean
    // for Highpass is written bare.
    b.run(b.repository.setProperty(devicePath(ai3()), "Color", "\"#80FF0000\""));
}

} // namespace
} // namespace property_editing
