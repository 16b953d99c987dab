// The general-property callbacks end to end: the real OpenDAQRepository over
// the bridge, plug-in and simulated bench, QV-1001 connected, on bench
// properties, attributes, functions and procedures; the dialogs offscreen.

#include "property_editor_dialog.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/connection/testing/connected_bench.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/value_editors.h"
#include "quorvane_m/widget_settings/general_property_callbacks.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace instruments;
using namespace widget_settings;

struct Road : connection::testing::ConnectedBench
{
    component::DeviceComponentsBloc structure{repository, clock};

    GeneralPropertyDeps deps() { return {repository, devices, &structure}; }
    QString value(const QString& id, const QString& name)
    {
        const auto node = run(repository.getComponent(id));
        const auto* found = property_editing::findNodePropertyByPath(node.properties, name);
        return found ? found->value : QString();
    }
    QString ai3() const { return deviceId + "/IO/AI3"; }
};

Road*& roadSlot()
{
    static Road* road = nullptr;
    return road;
}

struct RoadEnvironment : ::testing::Environment
{
    void TearDown() override
    {
        delete roadSlot();
        roadSlot() = nullptr;
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RoadEnvironment);

Road& road()
{
    if (!roadSlot())
        roadSlot() = new Road();
    return *roadSlot();
}

// A callback that ended without a result.
const std::optional<std::optional<std::string>> kNothing{std::in_place};

PropertyBinding property(const QString& id, std::string path)
{
    return {PropertyBindingKind::property, id.toStdString(), std::move(path)};
}
PropertyBinding attribute(const QString& id, std::string name)
{
    return {PropertyBindingKind::attribute, id.toStdString(), std::move(name)};
}

class GeneralPropertyRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }
    void SetUp() override
    {
        ASSERT_TRUE(road().connected);
        m_window.resize(900, 700);
        m_instrument = new QWidget(&m_window);
        m_instrument->resize(300, 200);
        m_window.show();
        ui_kit::NoticeHost::of(&m_window)->hide();
    }
    ui_kit::NoticeHost& notices() { return *ui_kit::NoticeHost::of(&m_window); }
    QString notice() { return notices().isShowing() ? notices().text() : QString(); }
    ui_kit::ModalOverlay* overlay() { return m_window.findChild<ui_kit::ModalOverlay*>(); }
    // The layer goes once its slide has ended.
    bool closed()
    {
        return QTest::qWaitFor([&] { return overlay() == nullptr; }, 20000);
    }
    // Runs the callback's task; dialogs it opens are handled by `meanwhile`.
    template <typename T>
    std::optional<T> drive(QCoro::Task<T> task, const std::function<void()>& meanwhile = {})
    {
        std::optional<T> out;
        bool done = false;
        auto runner = [](QCoro::Task<T> task, std::optional<T>& out, bool& done) -> QCoro::Task<> {
            out.emplace(co_await std::move(task));
            done = true;
        }(std::move(task), out, done);
        if (meanwhile && !done) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return done || overlay() != nullptr; }, 20000));
            if (!done)
                meanwhile();
        }
        EXPECT_TRUE(testing_support::runToEnd(std::move(runner), 30s));
        return out;
    }
    void drive(QCoro::Task<> task, const std::function<void()>& meanwhile = {})
    {
        drive<bool>(
            [](QCoro::Task<> task) -> QCoro::Task<bool> {
                co_await std::move(task);
                co_return true;
            }(std::move(task)),
            meanwhile);
    }
    QWidget m_window;
    QWidget* m_instrument = nullptr;
};

TEST_F(GeneralPropertyRoad, ABooleanPropertyIsToggledWithoutADialog)
{
    Road& r = road();
    const QString path = r.deviceId.section('/', 2);
    r.run(r.repository.setProperty(path, "Highpass", "true"));
    ASSERT_EQ(r.value(r.deviceId, "Highpass").toLower(), "true");
    auto edit = createPropertyEditCallback(property(r.deviceId, "Highpass"), {}, r.deps());
    drive(edit(m_instrument, "True"));
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(r.value(r.deviceId, "Highpass").toLower(), "false");
    EXPECT_EQ(notice(), "");
}

TEST_F(GeneralPropertyRoad, AnUnreadableActiveTogglesFromTheShownText)
{
    Road& r = road();
    const QString ai0 = r.deviceId + "/IO/AI0";
    ASSERT_TRUE(r.run(r.repository.getComponent(ai0)).active);
    // Another root segment: the read fails, the write's path is the channel's.
    const QString unreadable = "/elsewhere/" + ai0.section('/', 2);
    auto edit = createPropertyEditCallback(attribute(unreadable, "Active"), {}, r.deps());
    drive(edit(m_instrument, " TRUE "));
    EXPECT_FALSE(r.run(r.repository.getComponent(ai0)).active) << "written False";
    EXPECT_EQ(notice(), "");
    EXPECT_TRUE(r.run(r.repository.setAttribute(ai0.section('/', 2), "active", "True")));
}

TEST_F(GeneralPropertyRoad, ARemovedPropertyIsNoLongerAvailableOrRejected)
{
    Road& r = road();
    auto edit = createPropertyEditCallback(property(r.deviceId, "Removed"), {}, r.deps());
    drive(edit(m_instrument, "1"));
    EXPECT_EQ(notice(), "Property is no longer available");
    notices().hide();
    auto runIt = createCallableRunCallback(property(r.deviceId, "Removed"), {}, r.deps());
    EXPECT_EQ(drive(runIt(m_instrument, true)), kNothing);
    EXPECT_EQ(notice(), "Device rejected the value");
}

TEST_F(GeneralPropertyRoad, WhileLockedOnlyAConstFunctionRuns)
{
    Road& r = road();
    ASSERT_TRUE(r.run(r.repository.setDeviceLock(r.deviceId, true)));
    r.run(r.devices.pollDevicesLocked());
    ASSERT_TRUE(r.devices.areAnyDevicesLocked());

    auto serial = createCallableRunCallback(property(r.ai3(), "GetSerial"), {}, r.deps());
    EXPECT_EQ(drive(serial(m_instrument, false)),
              std::optional<std::optional<std::string>>(std::string("QV-1001-AI3")));
    EXPECT_EQ(notice(), "");
    struct Refused
    {
        PropertyBinding binding;
        const char* shown;
    };
    for (const auto& [binding, shown] :
         {Refused{property(r.deviceId, "Gain"), "1.0"}, Refused{attribute(r.ai3(), "Name"), "AI3"},
          Refused{attribute(r.ai3(), "Active"), "true"},
          Refused{property(r.ai3(), "ResetPeak"), ""}}) {
        notices().hide();
        drive(createPropertyEditCallback(binding, {}, r.deps())(m_instrument, shown));
        EXPECT_EQ(notice(), "Device is locked") << binding.text();
        EXPECT_EQ(overlay(), nullptr);
    }
    notices().hide();
    drive(createPropertyWriteCallback(property(r.deviceId, "Gain"), r.deps())(m_instrument, 2.0));
    EXPECT_EQ(notice(), "Device is locked");
    notices().hide();
    EXPECT_EQ(drive(createCallableRunCallback(property(r.ai3(), "ResetPeak"), {},
                                              r.deps())(m_instrument, false)),
              kNothing);
    EXPECT_EQ(notice(), "Device is locked");

    ASSERT_TRUE(r.run(r.repository.setDeviceLock(r.deviceId, false)));
    r.run(r.devices.pollDevicesLocked());
}

TEST_F(GeneralPropertyRoad, StoredArgumentsRunAtOnceAndMissingOnesAsk)
{
    Road& r = road();
    auto scale =
        createCallableRunCallback(property(r.ai3(), "Scale"), {{"Factor", "2,0"}}, r.deps());
    EXPECT_EQ(drive(scale(m_instrument, false)),
              std::optional<std::optional<std::string>>(std::string("5.0")));
    EXPECT_EQ(m_window.findChild<QWidget*>(property_editing::kCallableArgumentsDialogName),
              nullptr);

    // Without a stored factor the arguments dialog asks; a cancel runs nothing.
    auto asking = createCallableRunCallback(property(r.ai3(), "Scale"), {}, r.deps());
    EXPECT_EQ(drive(asking(m_instrument, false),
                    [&] {
                        ASSERT_NE(m_window.findChild<QWidget*>(
                                      property_editing::kCallableArgumentsDialogName),
                                  nullptr);
                        overlay()->cancel();
                    }),
              kNothing);

    // A procedure: the green notice, nothing handed back.
    auto marker =
        createCallableRunCallback(property(r.ai3(), "StoreMarker"), {{"Label", "m1"}}, r.deps());
    EXPECT_EQ(drive(marker(m_instrument, true)), kNothing);
    EXPECT_EQ(notice(), "Procedure executed successfully");
    EXPECT_EQ(notices().color(), ui_kit::NoticeColor::green);
}

TEST_F(GeneralPropertyRoad, SavingTheConfigurationReadsTheDeviceStructureAgain)
{
    Road& r = road();
    r.structure.add(component::DeviceComponentsGetEvent{r.deviceId});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return r.structure.holds<component::DeviceComponentsSuccessState>() &&
                   !r.structure.isInFlight(r.deviceId);
        },
        20000));
    const auto generation = r.structure.generation();
    auto save = createCallableRunCallback(property(r.deviceId, "Configuration.Save"),
                                          {{"configurationName", "road_saved"}}, r.deps());
    drive(save(m_instrument, false));
    EXPECT_EQ(notice(), "Procedure executed successfully");
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.structure.generation() > generation; }, 20000))
        << "a new read of " << r.deviceId.toStdString();
}

TEST_F(GeneralPropertyRoad, TheEditorDialogWritesUnderTheBusyLayerAndCloses)
{
    Road& r = road();
    const QString path = r.deviceId.section('/', 2);
    auto edit = createPropertyEditCallback(property(r.deviceId, "Label"), {}, r.deps());
    bool sawBusy = false;
    drive(edit(m_instrument, "Bench Q8"), [&] {
        auto* editor = m_window.findChild<property_editing::EditStringProperty*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(overlay()->isDismissible());
        auto* title = m_window.findChild<QLabel*>(detail::kEditorTitleName);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Label");
        editor->field()->setText("Renamed");
        editor->confirm();
        auto* busy = m_window.findChild<ui_kit::BusyOverlay*>();
        sawBusy = busy && busy->isBusy();
        testing_support::grabWidgetToPng(m_window, "general_property_editor_busy");
    });
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(closed());
    EXPECT_EQ(r.value(r.deviceId, "Label"), "Renamed");

    // The integer editor, titled with the unit; the written value is a JSON number.
    auto rate = createPropertyEditCallback(property(r.deviceId, "SampleRate"), {}, r.deps());
    drive(rate(m_instrument, "1000"), [&] {
        auto* editor = m_window.findChild<property_editing::EditIntProperty*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(m_window.findChild<QLabel*>(detail::kEditorTitleName)->text(),
                  "Sample rate (Hz)");
        // Refused: the message shows whole under the field, inside the dialog.
        editor->field()->setText("");
        editor->confirm();
        const auto laidOut = [editor] {
            return editor->message()->text() == "Please enter a value!" &&
                   editor->message()->y() >= editor->field()->geometry().bottom() &&
                   testing_support::clippingAncestor(*editor->message()) == nullptr;
        };
        EXPECT_TRUE(QTest::qWaitFor(laidOut, 5000));
        testing_support::grabWidgetToPng(m_window, "general_property_editor_message");
        editor->field()->setText("2000");
        editor->confirm();
    });
    EXPECT_TRUE(closed());
    EXPECT_EQ(r.value(r.deviceId, "SampleRate"), "2000");
    r.run(r.repository.setProperty(path, "SampleRate", "1000"));

    // The bench's enumeration: a choice writes at once and closes.
    auto coupling = createPropertyEditCallback(property(r.ai3(), "Coupling"), {}, r.deps());
    drive(coupling(m_instrument, "AC"), [&] {
        auto* editor = m_window.findChild<property_editing::EditEnumProperty*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->choices().size(), 2u);
        EXPECT_NE(m_window.findChild<QPushButton*>(detail::kEditorCancelName), nullptr);
        editor->choose(0);
    });
    EXPECT_TRUE(closed());
    EXPECT_TRUE(r.value(r.ai3(), "Coupling").contains("\"DC\""))
        << r.value(r.ai3(), "Coupling").toStdString();
    EXPECT_EQ(notice(), "");

    // A rejected write shows the notice and closes the dialog too.
    auto name = createPropertyEditCallback(attribute("/root/Nowhere/X", "Name"), {}, r.deps());
    drive(name(m_instrument, "X"), [&] {
        auto* editor = m_window.findChild<property_editing::EditStringProperty*>();
        ASSERT_NE(editor, nullptr);
        editor->field()->setText("Y");
        editor->confirm();
    });
    EXPECT_TRUE(closed());
    EXPECT_EQ(notice(), "Device rejected the value");
    r.run(r.repository.setProperty(path, "Label", "\"Bench Q8\""));
}

} // namespace
