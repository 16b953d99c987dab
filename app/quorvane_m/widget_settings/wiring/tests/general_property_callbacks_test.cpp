// The general-property edit's choices by type, the written forms of edited
// values, the display name, and the short and long function results.

#include "property_editor_dialog.h"
#include "quorvane/testing/run_to_end.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/widget_settings/general_property_callbacks.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace widget_settings::detail;

bridge::NodeProperty typed(QString type, QString value, QString selection = {},
                           std::optional<common::Json> unit = {})
{
    return bridge::NodeProperty("P", std::move(value), std::move(type), false, std::move(selection),
                                std::move(unit));
}

struct ActionCase
{
    const char* label;
    bridge::NodeProperty property;
    EditorKind kind;
    // The written form of the untouched model, as JSON text.
    std::string written;
    std::optional<QString> unit;
};

class EditChoices : public ::testing::TestWithParam<ActionCase>
{};

TEST_P(EditChoices, PickTheEditorModelAndUnit)
{
    const ActionCase& c = GetParam();
    const auto action = actionFor(c.property, "shown text");
    ASSERT_TRUE(std::holds_alternative<EditorSpec>(action));
    const auto& spec = std::get<EditorSpec>(action);
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(common::writeJson(writeFormOf(spec.model)), c.written);
    EXPECT_EQ(spec.unit, c.unit);
}

const common::Json kHertz{{"symbol", "Hz"}};

INSTANTIATE_TEST_SUITE_P(
    Table, EditChoices,
    ::testing::Values(
        ActionCase{"int", typed("int", "1000", {}, kHertz), EditorKind::integer, "1000", "Hz"},
        // Not a number: the string editor on the shown text, written as a JSON string.
        ActionCase{"int not a number", typed("int", "abc", {}, kHertz), EditorKind::string,
                   "\"shown text\"", std::nullopt},
        ActionCase{"float", typed("float", "2.5"), EditorKind::floating, "2.5", std::nullopt},
        ActionCase{"string through its selection", typed("string", "1", R"(["a","b"])"),
                   EditorKind::string, "\"b\"", std::nullopt},
        ActionCase{"list", typed("list", R"({"__type":"List","values":["a"]})", {}, kHertz),
                   EditorKind::list, R"({"__type":"List","values":["a"]})", "Hz"},
        ActionCase{"enum", typed("enum", R"({"__type":"Enumeration","typeName":"C","value":"AC"})"),
                   EditorKind::enumeration,
                   R"({"__type":"Enumeration","typeName":"C","value":"AC"})", std::nullopt},
        ActionCase{"ratio", typed("ratio", R"({"__type":"Ratio","num":1,"den":3})"),
                   EditorKind::ratio, R"({"__type":"Ratio","num":1,"den":3})", std::nullopt}),
    [](const auto& info) {
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(EditChoices, CallablesRunAndBooleansToggle)
{
    EXPECT_TRUE(std::get<RunCallable>(actionFor(typed("func", ""), "")).isFunction);
    EXPECT_FALSE(std::get<RunCallable>(actionFor(typed("proc", ""), "")).isFunction);
    EXPECT_TRUE(std::get<ToggleBool>(actionFor(typed("bool", "True"), "")).current);
    EXPECT_FALSE(std::get<ToggleBool>(actionFor(typed("bool", "false"), "")).current);
    EXPECT_THROW(actionFor(typed("list", "not json"), ""), std::exception);
    EXPECT_EQ(propertyDisplayName("Settings.SampleRate"), "Sample rate");
}

TEST(FunctionResults, FortyCharactersAreHandedBackAndFortyOneShown)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QString forty(40, QLatin1Char('x'));
    const QString fortyOne(41, QLatin1Char('x'));
    const auto run = [&](QString text, bool showDialog, bool expectDialog) {
        std::optional<std::optional<std::string>> out;
        auto task = [](QPointer<QWidget> screen, QString text, bool showDialog,
                       std::optional<std::optional<std::string>>& out) -> QCoro::Task<> {
            out.emplace(co_await presentFunctionResult(screen, "Name", text, showDialog));
        }(&window, text, showDialog, out);
        auto* overlay = window.findChild<ui_kit::ModalOverlay*>();
        EXPECT_EQ(overlay != nullptr, expectDialog) << text.size() << " " << showDialog;
        if (overlay)
            overlay->finish(QVariant(true));
        EXPECT_TRUE(testing_support::runToEnd(std::move(task)));
        QCoreApplication::processEvents();
        return out.value_or(std::nullopt);
    };
    EXPECT_EQ(run(forty, false, false), std::optional<std::string>(forty.toStdString()));
    EXPECT_EQ(run(forty, true, true), std::optional<std::string>(forty.toStdString()));
    EXPECT_EQ(run(fortyOne, false, true), std::nullopt);
    EXPECT_EQ(run(fortyOne, true, true), std::nullopt);
}

} // namespace
