// The general property panel over a scripted device: which rows each value
// type shows, the DISPLAY label and options, the picker's order of reports,
// the argument entries, and reads that answer for a binding already replaced.

#include "view_panels_harness.h"

#include <deque>
#include <map>
#include <stdexcept>

namespace {

using namespace view_panel_tests;
using instruments::CallableResultDisplay;
using instruments::NumericDisplayStyle;
using instruments::PropertyBinding;
using instruments::PropertyBindingKind;
using instruments::ValueDecoration;
using GP = widget_settings::GeneralPropertySettings;

const QStringList kPropertyRows{"binding",         "display",         "slider_axis",
                                "decimal_places",  "indicator",       "decoration",
                                "text_color",      "decoration_color", "button_text",
                                "button_color",    "callable_result", "result_hold",
                                "arguments"};

QString propertyKey(const QString& row)
{
    return "general_property_" + row;
}

bridge::TreeNode componentWith(const QString& id, const QString& property, const QString& selection)
{
    bridge::TreeNode node(id);
    node.properties.emplace_back(property, "0", "int", false, selection, std::nullopt);
    return node;
}

QCoro::Task<bridge::TreeNode> answerNode(bridge::TreeNode node)
{
    co_return node;
}
QCoro::Task<bridge::TreeNode> failNode()
{
    throw std::runtime_error("Component not found");
    co_return bridge::TreeNode{};
}
QCoro::Task<bridge::CallableArgumentList> answerArguments(bridge::CallableArgumentList list)
{
    co_return list;
}
QCoro::Task<bridge::CallableArgumentList> failArguments()
{
    throw std::runtime_error("Operation timed out");
    co_return bridge::CallableArgumentList{};
}
QCoro::Task<std::optional<property_picker::PropertyPickerResult>>
answerPick(std::optional<property_picker::PropertyPickerResult> pick)
{
    co_return pick;
}

// The device and picker the panel reads through; a held read waits for the test.
struct ScriptedDevice
{
    // Components that offer selection values on their bound property.
    std::map<QString, bool> selectionOf;
    std::map<QString, HeldAnswer<bridge::TreeNode>*> heldComponents;
    std::optional<bridge::CallableArgumentList> arguments = bridge::CallableArgumentList{};
    std::deque<std::optional<property_picker::PropertyPickerResult>> picks;
    int componentReads = 0;
    int argumentReads = 0;

    GeneralPropertyServices services()
    {
        GeneralPropertyServices services;
        services.pickProperty = [this] {
            auto next = picks.empty() ? std::nullopt : picks.front();
            if (!picks.empty())
                picks.pop_front();
            return answerPick(next);
        };
        services.getComponent = [this](QString id) {
            ++componentReads;
            if (const auto held = heldComponents.find(id); held != heldComponents.end())
                return held->second->wait();
            const auto found = selectionOf.find(id);
            if (found == selectionOf.end())
                return failNode();
            return answerNode(
                componentWith(id, "Value", found->second ? R"(["Sine","Square"])" : QString()));
        };
        services.getCallableArguments = [this](QString, QString) {
            ++argumentReads;
            return arguments ? answerArguments(*arguments) : failArguments();
        };
        return services;
    }
};

GeneralPropertySettingsValues propertyValues(const std::string& type, const QString& id = "/root/Dev/A")
{
    GeneralPropertySettingsValues values;
    values.binding = {PropertyBindingKind::property, id.toStdString(), "Value"};
    values.valueType = type;
    values.textColor = 0xFFFFFFFF;
    values.buttonColor = 0xFFF96731;
    values.decorationColor = 0xFFF96731;
    values.resultHoldSeconds = 5;
    values.decimalPlaces = 2;
    return values;
}

using PropertyPage = ViewPanelPage<GeneralPropertySettings>;

std::unique_ptr<PropertyPage> pageOver(ScriptedDevice& device, GeneralPropertySettingsValues values)
{
    return std::make_unique<PropertyPage>(
        std::move(values), QSize{640, 1200},
        [&device](const GeneralPropertySettingsValues& initial, const PanelContext& context,
                  QWidget* parent) {
            return new GeneralPropertySettings(initial, context, device.services(), parent);
        });
}

QStringList shownRows(const PropertyPage& page)
{
    QStringList shown;
    for (const QString& row : kPropertyRows)
        if (page.shows(propertyKey(row)))
            shown << row;
    return shown;
}

// --- the rows of each value type -------------------------------------------------

struct RowCase
{
    const char* name;
    std::string valueType;
    bool offersSelection = false;
    NumericDisplayStyle numericDisplay = NumericDisplayStyle::textField;
    instruments::BoolDisplayStyle boolDisplay = instruments::BoolDisplayStyle::switchControl;
    CallableResultDisplay callableResult = CallableResultDisplay::dialog;
    bool undecorated = false;
    QStringList rows;
    QString display;
    QStringList displayOptions;
    int componentReads = 0;
};

void PrintTo(const RowCase& entry, std::ostream* out)
{
    *out << entry.name;
}

class PropertyPanelRows : public ::testing::TestWithParam<RowCase>
{};

TEST_P(PropertyPanelRows, FollowTheTypeTheSelectionAndTheDisplays)
{
    const RowCase& entry = GetParam();
    ScriptedDevice device;
    device.selectionOf["/root/Dev/A"] = entry.offersSelection;
    device.arguments = bridge::CallableArgumentList{{"count", "integer"}};
    auto values = propertyValues(entry.valueType);
    values.numericDisplay = entry.numericDisplay;
    values.boolDisplay = entry.boolDisplay;
    values.callableResult = entry.callableResult;
    values.valueDecoration = entry.undecorated ? ValueDecoration::none : ValueDecoration::underline;
    auto page = pageOver(device, values);

    EXPECT_EQ(shownRows(*page), entry.rows);
    EXPECT_EQ(page->rowValue("general_property_display"), entry.display);
    EXPECT_EQ(device.componentReads, entry.componentReads) << "selection lookups";
    page->tap("general_property_display");
    EXPECT_EQ(page->dialogs.options(), entry.displayOptions);
    EXPECT_EQ(page->dialogs.marked(), entry.display);
}

INSTANTIATE_TEST_SUITE_P(
    ValueTypes, PropertyPanelRows,
    ::testing::Values(
        RowCase{"bool_switch", "bool", true, {}, {}, {}, {},
                {"binding", "display"}, "SWITCH", {"SWITCH", "CHECKBOX"}, 0},
        RowCase{"bool_checkbox", "bool", false, {}, instruments::BoolDisplayStyle::checkbox, {}, {},
                {"binding", "display"}, "CHECKBOX", {"SWITCH", "CHECKBOX"}, 0},
        RowCase{"int_text_field", "int", false, NumericDisplayStyle::textField, {}, {}, {},
                {"binding", "display", "decoration", "text_color", "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD", "SLIDER"}, 1},
        RowCase{"int_slider", "int", false, NumericDisplayStyle::slider, {}, {}, {},
                {"binding", "display", "slider_axis", "decoration", "text_color",
                 "decoration_color"},
                "SLIDER", {"TEXT FIELD", "SLIDER"}, 1},
        RowCase{"int_slider_with_selection", "int", true, NumericDisplayStyle::slider, {}, {}, {},
                {"binding", "display", "indicator", "decoration", "text_color", "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 1},
        RowCase{"float", "float", false, {}, {}, {}, {},
                {"binding", "display", "decimal_places", "decoration", "text_color",
                 "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD", "SLIDER"}, 1},
        RowCase{"float_slider_with_selection", "float", true, NumericDisplayStyle::slider, {}, {},
                {},
                {"binding", "display", "decimal_places", "indicator", "decoration", "text_color",
                 "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 1},
        RowCase{"string_with_selection", "string", true, {}, {}, {}, {},
                {"binding", "display", "indicator", "decoration", "text_color", "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 1},
        RowCase{"string_undecorated", "string", false, {}, {}, {}, true,
                {"binding", "display", "decoration", "text_color"}, "TEXT FIELD", {"TEXT FIELD"},
                1},
        RowCase{"enum", "enum", true, {}, {}, {}, {},
                {"binding", "display", "indicator", "decoration", "text_color", "decoration_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 0},
        RowCase{"ratio", "ratio", true, {}, {}, {}, {}, {"binding", "display", "text_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 0},
        RowCase{"complex", "complex", true, {}, {}, {}, {}, {"binding", "display", "text_color"},
                "TEXT FIELD", {"TEXT FIELD"}, 0},
        RowCase{"list", "list", false, {}, {}, {}, {}, {"binding", "display", "text_color"},
                "TABLE", {"TABLE"}, 0},
        RowCase{"struct", "struct", false, NumericDisplayStyle::slider, {}, {}, {},
                {"binding", "display", "text_color"}, "TABLE", {"TABLE"}, 0},
        RowCase{"procedure", "proc", false, {}, {}, CallableResultDisplay::inline_, {},
                {"binding", "display", "text_color", "button_text", "button_color", "arguments"},
                "BUTTON", {"BUTTON"}, 0},
        RowCase{"function_dialog", "func", false, {}, {}, CallableResultDisplay::dialog, {},
                {"binding", "display", "text_color", "button_text", "button_color",
                 "callable_result", "arguments"},
                "BUTTON", {"BUTTON"}, 0},
        RowCase{"function_inline", "func", false, {}, {}, CallableResultDisplay::inline_, {},
                {"binding", "display", "text_color", "button_text", "button_color",
                 "callable_result", "result_hold", "arguments"},
                "BUTTON", {"BUTTON"}, 0},
        RowCase{"function_hidden", "func", false, {}, {}, CallableResultDisplay::hidden, {},
                {"binding", "display", "text_color", "button_text", "button_color",
                 "callable_result", "arguments"},
                "BUTTON", {"BUTTON"}, 0}));

// --- the rows' values and choices --------------------------------------------------

TEST(PropertyPanel, TheBindingRowShowsTheComponentsLastSegmentAndThePath)
{
    ScriptedDevice device;
    auto values = propertyValues("bool", "/root/Dev/QV-1001/IO/AI0");
    values.binding.bindingKind = PropertyBindingKind::attribute;
    values.binding.bindingPath = "Active";
    auto page = pageOver(device, values);
    EXPECT_EQ(page->row("general_property_binding")->title(), "ATTRIBUTE");
    EXPECT_EQ(page->rowValue("general_property_binding"), "AI0 / Active");
    EXPECT_LE(page->row("general_property_binding")->valueLabel()->maximumWidth(), 180);
}

TEST(PropertyPanel, AnEmptyButtonTextShowsThePathAfterItsLastPoint)
{
    const std::vector<std::pair<std::string, QString>> cases{{"Outputs.Reset", "Reset"},
                                                             {"Reset", "Reset"}};
    for (const auto& [path, shown] : cases) {
        ScriptedDevice device;
        auto values = propertyValues("proc");
        values.binding.bindingPath = path;
        auto page = pageOver(device, values);
        EXPECT_EQ(page->rowValue("general_property_button_text"), shown) << path;
    }
    ScriptedDevice device;
    auto values = propertyValues("proc");
    values.buttonText = "Go";
    auto page = pageOver(device, values);
    EXPECT_EQ(page->rowValue("general_property_button_text"), "Go");
    page->enter("general_property_button_text", "A text longer than twenty");
    EXPECT_EQ(page->values.buttonText, "A text longer than t") << "at most 20 characters";
}

TEST(PropertyPanel, AStoredDurationNotOfferedShowsAndMarksNothing)
{
    ScriptedDevice device;
    auto values = propertyValues("func");
    values.callableResult = CallableResultDisplay::inline_;
    values.resultHoldSeconds = 7;
    auto page = pageOver(device, values);
    EXPECT_EQ(page->rowValue("general_property_result_hold"), "7 S");
    page->tap("general_property_result_hold");
    EXPECT_EQ(page->dialogs.options(), (QStringList{"2 S", "3 S", "5 S", "10 S", "30 S", "STAY"}));
    EXPECT_EQ(page->dialogs.marked(), std::nullopt);
    page->dialogs.choose("STAY");
    EXPECT_EQ(page->values.resultHoldSeconds, 0);
    EXPECT_EQ(page->rowValue("general_property_result_hold"), "STAY");
    page->tap("general_property_result_hold");
    page->dialogs.choose("30 S");
    EXPECT_EQ(page->values.resultHoldSeconds, 30);
}

TEST(PropertyPanel, OptionChoicesReachTheirSetters)
{
    ScriptedDevice device;
    device.selectionOf["/root/Dev/A"] = true;
    auto page = pageOver(device, propertyValues("float"));
    page->tap("general_property_decimal_places");
    EXPECT_EQ(page->dialogs.options(), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
    page->dialogs.choose("6");
    page->tap("general_property_indicator");
    EXPECT_EQ(page->dialogs.marked(), "CHEVRON");
    page->dialogs.choose("NONE");
    page->tap("general_property_decoration");
    EXPECT_EQ(page->dialogs.options(), (QStringList{"NONE", "BORDER", "UNDERLINE"}));
    page->dialogs.choose("BORDER");
    EXPECT_EQ(page->values.decimalPlaces, 6);
    EXPECT_EQ(page->values.valueIndicator, instruments::ValueIndicator::none);
    EXPECT_EQ(page->values.valueDecoration, ValueDecoration::border);
    EXPECT_EQ(page->rowValue("general_property_indicator"), "NONE");
    EXPECT_EQ(page->rowValue("general_property_decoration"), "BORDER");

    ScriptedDevice plain;
    auto slider = pageOver(plain, propertyValues("int"));
    slider->tap("general_property_display");
    slider->dialogs.choose("SLIDER");
    EXPECT_EQ(slider->values.numericDisplay, NumericDisplayStyle::slider);
    ASSERT_TRUE(slider->shows("general_property_slider_axis"));
    slider->tap("general_property_slider_axis");
    slider->dialogs.choose("VERTICAL");
    EXPECT_EQ(slider->values.sliderAxis, instruments::SliderAxis::vertical);
    EXPECT_EQ(slider->rowValue("general_property_slider_axis"), "VERTICAL");

    ScriptedDevice function;
    auto result = pageOver(function, propertyValues("func"));
    result->tap("general_property_callable_result");
    EXPECT_EQ(result->dialogs.options(), (QStringList{"DIALOG", "INLINE", "HIDDEN"}));
    result->dialogs.choose("INLINE");
    EXPECT_EQ(result->values.callableResult, CallableResultDisplay::inline_);
    EXPECT_TRUE(result->shows("general_property_result_hold"));
}

TEST(PropertyPanel, EveryOptionDialogPaintsItsLabelsWhole)
{
    struct Case
    {
        const char* name;
        std::string valueType;
        bool offersSelection;
        int dialogs;
    };
    // A slider float: DISPLAY, ORIENTATION, DECIMAL PLACES, DECORATION; a float with
    // selection values: DISPLAY, DECIMAL PLACES, INDICATOR, DECORATION; an inline
    // function: DISPLAY, RESULT, RESULT DURATION.
    for (const Case& c : {Case{"slider", "float", false, 4}, Case{"picker", "float", true, 4},
                          Case{"function", "func", false, 3}}) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        device.selectionOf["/root/Dev/A"] = c.offersSelection;
        auto values = propertyValues(c.valueType);
        values.numericDisplay = NumericDisplayStyle::slider;
        values.callableResult = CallableResultDisplay::inline_;
        auto page = pageOver(device, values);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !c.offersSelection || page->shows("general_property_indicator"); }, 20000))
            << "the selection values were read";
        EXPECT_EQ(expectOptionLabelsWhole(*page, QString("general_property_options_") + c.name),
                  c.dialogs);
    }
}

TEST(PropertyPanel, AColourGoesToItsSetterOnlyOnChange)
{
    ScriptedDevice device;
    auto page = pageOver(device, propertyValues("string"));
    page->tap("general_property_text_color");
    ASSERT_NE(page->dialogs.colorPicker(), nullptr);
    page->dialogs.colorPicker()->setColor(QColor(10, 20, 30));
    EXPECT_EQ(page->find<panels::ColorRow>("general_property_text_color")->shownColor(),
              QColor(10, 20, 30))
        << "the row follows the picking";
    page->dialogs.press(ui_kit::kColorPickerCancelName);
    EXPECT_TRUE(page->reports.empty());
    EXPECT_EQ(page->find<panels::ColorRow>("general_property_text_color")->shownColor().rgba(),
              0xFFFFFFFF);
    page->tap("general_property_decoration_color");
    page->dialogs.colorPicker()->setColor(QColor(0, 0, 255));
    page->dialogs.press(ui_kit::kColorPickerConfirmName);
    EXPECT_EQ(page->reports, (std::vector<Report>{{"decorationColor", "ff0000ff"}}));
}

// --- picking a binding ---------------------------------------------------------------

property_picker::PropertyPickerResult pickOf(const QString& id, const QString& path,
                                             const QString& type)
{
    property_picker::PropertyPickerResult picked;
    picked.binding = {PropertyBindingKind::property, id.toStdString(), path.toStdString()};
    picked.label = id.section('/', -1) + " / " + path;
    picked.componentName = id.section('/', -1);
    picked.valueType = type;
    return picked;
}

TEST(PropertyPanel, APickReportsEmptyArgumentsBeforeTheBinding)
{
    for (const QString type : {"proc", "int"}) {
        ScriptedDevice device;
        device.picks.push_back(pickOf("/root/Dev/B", "Run", type));
        auto values = propertyValues("proc");
        values.procedureArguments = {{"count", "3"}};
        auto page = pageOver(device, values);
        page->tap("general_property_binding");
        EXPECT_EQ(page->reports, (std::vector<Report>{{"procedureArguments", "{}"},
                                                      {"picked", "B / Run"}}))
            << type.toStdString();
        EXPECT_EQ(page->panel->binding().componentGlobalId, "/root/Dev/B");
        EXPECT_EQ(page->rowValue("general_property_binding"), "B / Run");
        EXPECT_TRUE(page->panel->arguments().empty());
    }
}

TEST(PropertyPanel, LeavingThePickerWithoutAChoiceChangesNothing)
{
    ScriptedDevice device;
    device.picks.push_back(std::nullopt);
    auto page = pageOver(device, propertyValues("int"));
    page->tap("general_property_binding");
    EXPECT_TRUE(page->reports.empty());
    EXPECT_EQ(page->rowValue("general_property_binding"), "A / Value");
}

TEST(PropertyPanel, AReadForAReplacedBindingIsDropped)
{
    // A's read is held; B is picked and answers at once; A answers last.
    for (const bool aOffers : {true, false}) {
        ScriptedDevice device;
        HeldAnswer<bridge::TreeNode> heldA;
        device.heldComponents["/root/Dev/A"] = &heldA;
        device.selectionOf["/root/Dev/B"] = !aOffers;
        device.picks.push_back(pickOf("/root/Dev/B", "Value", "int"));
        auto page = pageOver(device, propertyValues("int"));
        page->tap("general_property_binding");
        ASSERT_EQ(page->panel->binding().componentGlobalId, "/root/Dev/B");
        EXPECT_EQ(page->shows("general_property_indicator"), !aOffers);
        heldA.release(componentWith("/root/Dev/A", "Value", aOffers ? R"(["x"])" : QString()));
        Dialogs::settle();
        EXPECT_EQ(page->panel->hasSelectionValues(), !aOffers) << "B's flag, not A's";
        EXPECT_EQ(page->shows("general_property_indicator"), !aOffers);
    }
}

TEST(PropertyPanel, AnArgumentListForAReplacedBindingIsDropped)
{
    ScriptedDevice device;
    HeldAnswer<bridge::CallableArgumentList> heldA;
    int reads = 0;
    auto services = device.services();
    services.getCallableArguments = [&](QString id, QString) -> QCoro::Task<bridge::CallableArgumentList> {
        ++reads;
        if (id == "/root/Dev/A")
            return heldA.wait();
        return answerArguments({});
    };
    device.picks.push_back(pickOf("/root/Dev/B", "Run", "proc"));
    PropertyPage page(propertyValues("proc"), {640, 1000},
                      [&services](const GeneralPropertySettingsValues& initial,
                                  const PanelContext& context, QWidget* parent) {
                          return new GeneralPropertySettings(initial, context, services, parent);
                      });
    page.tap("general_property_binding");
    heldA.release({{"name", "string"}});
    Dialogs::settle();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(page.panel->argumentRequest(), GP::ArgumentRequest::finished);
    EXPECT_TRUE(page.panel->argumentList().isEmpty()) << "B's empty list, not A's";
    EXPECT_FALSE(page.shows("general_property_arguments"));
}

// --- arguments ---------------------------------------------------------------------

struct ArgumentCase
{
    QString text;
    QString type;
    std::optional<QString> error;
};

TEST(PropertyPanel, ArgumentTextsAreCheckedForTheirType)
{
    const std::vector<ArgumentCase> cases{
        {"", "integer", std::nullopt},          {"12", "integer", std::nullopt},
        {"12a", "integer", "Invalid integer"},  {" -4 ", "integer", std::nullopt},
        {"2,5", "float", std::nullopt},         {"2.5.1", "float", "Invalid float"},
        {"TRUE", "boolean", std::nullopt},      {"yes", "boolean", "Invalid boolean"},
        {"anything", "string", std::nullopt},   {"x", "Integer", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(GP::argumentError(entry.text, entry.type), entry.error)
            << entry.text.toStdString() << " as " << entry.type.toStdString();
}

TEST(PropertyPanel, ArgumentsAreEnteredShownAndCleared)
{
    ScriptedDevice device;
    device.arguments = bridge::CallableArgumentList{{"count", "integer"}, {"rate", "float"}};
    auto values = propertyValues("func");
    values.procedureArguments = {{"rate", "1.5"}};
    auto page = pageOver(device, values);
    ASSERT_TRUE(page->shows("general_property_arguments"));
    EXPECT_EQ(page->row("general_property_arguments_header")->note(),
              "Unset arguments are asked for on click");
    EXPECT_EQ(page->rowValue("general_property_argument_count"), "—");
    EXPECT_EQ(page->rowValue("general_property_argument_rate"), "1.5");
    EXPECT_EQ(page->row("general_property_argument_count")->title(), "count (integer)");
    EXPECT_TRUE(page->shows("general_property_arguments_clear"));

    page->tap("general_property_argument_count");
    EXPECT_EQ(page->dialogs.title()->text(), "COUNT (INTEGER)");
    page->dialogs.type("12a");
    page->dialogs.confirm();
    EXPECT_EQ(page->dialogs.error(), "Invalid integer");
    EXPECT_TRUE(page->reports.empty());
    page->dialogs.type("12");
    page->dialogs.confirm();
    EXPECT_EQ(page->rowValue("general_property_argument_count"), "12");
    EXPECT_EQ(page->reports.back(), (Report{"procedureArguments", "{rate=1.5,count=12}"}));

    // Emptied texts show the dash and do not count for CLEAR ARGUMENTS.
    page->enter("general_property_argument_count", "");
    page->enter("general_property_argument_rate", "");
    EXPECT_EQ(page->rowValue("general_property_argument_rate"), "—");
    EXPECT_EQ(page->reports.back(), (Report{"procedureArguments", "{rate=,count=}"}));
    EXPECT_FALSE(page->shows("general_property_arguments_clear"));

    page->enter("general_property_argument_rate", "2,5");
    EXPECT_EQ(page->rowValue("general_property_argument_rate"), "2,5") << "stored as typed";
    page->tap("general_property_arguments_clear");
    EXPECT_EQ(page->reports.back(), (Report{"procedureArguments", "{}"}));
    EXPECT_EQ(page->rowValue("general_property_argument_rate"), "—");
    EXPECT_FALSE(page->shows("general_property_arguments_clear"));
}

TEST(PropertyPanel, NoArgumentsBlockWithoutAListOrForAFailedRequest)
{
    ScriptedDevice empty;
    auto none = pageOver(empty, propertyValues("proc"));
    EXPECT_EQ(none->panel->argumentRequest(), GP::ArgumentRequest::finished);
    EXPECT_FALSE(none->shows("general_property_arguments"));

    ScriptedDevice failing;
    failing.arguments.reset();
    auto failed = pageOver(failing, propertyValues("proc"));
    EXPECT_EQ(failed->panel->argumentRequest(), GP::ArgumentRequest::failed);
    EXPECT_FALSE(failed->shows("general_property_arguments"));
    EXPECT_TRUE(failed->reports.empty()) << "nothing is reported";
}

TEST(PropertyPanel, AFailedComponentReadLeavesTheFlagClear)
{
    ScriptedDevice device; // knows no component: every read raises
    auto page = pageOver(device, propertyValues("int"));
    EXPECT_EQ(device.componentReads, 1);
    EXPECT_FALSE(page->panel->hasSelectionValues());
    EXPECT_FALSE(page->shows("general_property_indicator"));
}

} // namespace
