// The value and container editors in their edit dialogs, the arguments
// dialog and the embedded argument form, over a still device.

#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/gallery/settle.h"
#include "quorvane_m/property_editing/callable_arguments.h"
#include "quorvane_m/property_editing/container_editors.h"
#include "quorvane_m/property_editing/property_list.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/modal_overlay.h>

namespace gallery {

namespace {

using property_editing::PropertyList;
using namespace std::chrono_literals;

// Unit comes before selection, so a caller with choices but no unit passes std::nullopt first, as
// the Mode and Range properties do.
bridge::NodeProperty editedProperty(QString name, QString value, QString type,
                                    std::optional<common::Json> unit = {}, QString selection = {})
{
    return bridge::NodeProperty(std::move(name), std::move(value), std::move(type), false,
                                std::move(selection), std::move(unit));
}

// Accepts every write; a held device answers only when the gallery releases it.
property_editing::PropertyListServices stillDevice(bool held = false)
{
    property_editing::PropertyListServices services;
    // The flag is read before the first suspension. A lambda coroutine keeps its captures in the
    // closure and not in its frame, so reading held after the co_await would require the services
    // to be still alive by then.
    const auto answer = [held](QString, QString,
                               QString) -> QCoro::Task<connection::PropertyWriteResult> {
        if (held)
            co_await heldCall();
        co_return connection::PropertyWriteOk{true};
    };
    services.setProperty = answer;
    services.runFunction = answer;
    services.runProcedure = answer;
    return services;
}

bridge::TreeNode editedChannel()
{
    return bridge::TreeNode("/quorvanem/Dev/QV-1001/IO/AI3");
}

// The object name and the selector must match, or the dark background would not be applied.
std::unique_ptr<QWidget> dialogPage(int width, int height)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryPage");
    page->setStyleSheet("#GalleryPage { background: #121212; }");
    page->resize(width, height);
    return page;
}

// A page of the given size with the dialog that `open` starts over it.
template <typename Open>
void addDialog(ScenarioRegistry& registry, const QString& name, int width, int height, Open open)
{
    // Size and opener are captured by value, since the factory outlives the call to addDialog.
    registry.add(name, [width, height, open] {
        auto page = dialogPage(width, height);
        // Starts the dialog and goes on at once. Awaiting it here would hold the page back until
        // someone closed the dialog, while the gallery needs the page with the dialog still open.
        common::runDetached(open(page.get()), {});
        return page;
    });
}

// Yields eight texts, from "100" to "20000", in rising order.
QStringList manySuggestions()
{
    QStringList values;
    for (int rate : {100, 200, 500, 1000, 2000, 5000, 10000, 20000})
        values << QString::number(rate);
    return values;
}

// Three ranges as a JSON array of texts. It lives at namespace scope, so the range scenario reads
// it without capturing it.
const QString rangeSelection = R"(["-10..10", "-1..1", "-0.1..0.1"])";

// The value depends on the selection: with none, as in the editor_int_field scenarios, the
// property holds "1000"; with choices such as slow, fast and max it holds "1".
QCoro::Task<> openInt(QWidget* page, QString selection, QStringList suggestions)
{
    // A QCoro task begins to run when it is called, so the dialog starts here and the co_await
    // below only waits for its end. The other openers that name their task work the same way.
    auto intDialogTask = PropertyList::intDialog(
        page,
        editedProperty("SampleRate", selection.isEmpty() ? "1000" : "1", "int",
                       common::Json{{"symbol", "Hz"}}, selection),
        editedChannel(), std::nullopt, stillDevice(), PropertyList::errorSnackBar(), suggestions);
    co_await std::move(intDialogTask);
}

QCoro::Task<> openNested(QWidget* page)
{
    // The list dialog runs detached because this coroutine has to carry on and tap a row while the
    // dialog is still open.
    common::runDetached(
        PropertyList::listDialog(
            page,
            editedProperty(
                "Ranges",
                R"({"__type":"List","values":[{"__type":"List","values":[0,1]},{"__type":"List","values":[2,3]},{"__type":"List","values":[4,5]}]})",
                "list"),
            editedChannel(), std::nullopt, stillDevice()),
        {});
    // The row [2] tapped: its nested dialog opens over the list.
    co_await QCoro::sleepFor(50ms);
    // Rows are numbered from zero, so list_nested_2 is the third one, holding [4,5]. The name is
    // looked up after the pause, which gives the dialog time to build its rows. If no such field
    // is found, the page simply shows the outer list. The page must outlive the pause, as it is
    // used again here.
    if (auto* field = page->findChild<QLineEdit*>("list_nested_2")) {
        // A mouse event carries both a local and a global position, so the point five pixels
        // inside the field is mapped to the screen as well.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          field->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so an event on the stack is enough.
        QCoreApplication::sendEvent(field, &press);
    }
}

// Shows the float dialog while its write is pending. The held device waits in heldCall() before it
// answers, so the write started by the OK click stays unfinished until the gallery releases it.
QCoro::Task<> openBusy(QWidget* page)
{
    // Detached for the same reason as in openNested: the click below has to happen while the
    // dialog is open.
    common::runDetached(
        PropertyList::floatDialog(
            page, editedProperty("Gain", "1.5", "float", common::Json{{"symbol", "V"}}), {},
            editedChannel(), stillDevice(true), std::nullopt, PropertyList::errorSnackBar()),
        {});
    co_await QCoro::sleepFor(50ms);
    // The button is found by its object name after the pause; when it is absent the dialog is left
    // unclicked.
    if (auto* ok = page->findChild<QPushButton*>(property_editing::editor_names::ok))
        ok->click();
}

// Count and Loud come with values, Label with none, so both cases appear in one dialog.
QCoro::Task<> openArguments(QWidget* page)
{
    auto showCallableArgumentsDialogTask = property_editing::showCallableArgumentsDialog(
        page, "Describe", {{"Count", "integer"}, {"Loud", "boolean"}, {"Label", "string"}},
        {{"Count", "7"}, {"Loud", "true"}});
    co_await std::move(showCallableArgumentsDialogTask);
}

} // namespace

// Each scenario goes through addDialog, which supplies the page; the lambda only has to build the
// property and start the right editor on it.
void registerPropertyEditorScenarios(ScenarioRegistry& registry)
{
    // The float scenarios copy this into their closures, because the factories can run after this
    // function has returned.
    const common::Json volt{{"symbol", "V"}};
    // One suggestion has spaces around it, so the field is given a text whose ends are blank.
    addDialog(registry, "editor_string_field", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto stringDialogTask = PropertyList::stringDialog(
            page, editedProperty("ModuleName", "QV-AI3", "string"), editedChannel(), std::nullopt,
            stillDevice(), PropertyList::errorSnackBar(), {"QV-AI0", " QV-AI1 "}, true);
        co_await std::move(stringDialogTask);
    });
    // The same editor with a selection and no suggestions. The value Fast is itself one of the
    // three choices.
    addDialog(registry, "editor_string_choice", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto stringDialogTask = PropertyList::stringDialog(
            page,
            editedProperty("Mode", "Fast", "string", std::nullopt, R"(["Slow", "Fast", "Max"])"),
            editedChannel(), std::nullopt, stillDevice(), PropertyList::errorSnackBar(), {}, true);
        co_await std::move(stringDialogTask);
    });
    // The suffix is used only while the name is built, giving editor_int_field_480 on a 480 by 640
    // page and editor_int_field_1280 on a 1280 by 800 page.
    for (const auto& [suffix, width, height] :
         {std::tuple{"480", 480, 640}, std::tuple{"1280", 1280, 800}})
        addDialog(registry, QString("editor_int_field_%1").arg(suffix), width, height,
                  [](QWidget* page) { return openInt(page, {}, manySuggestions()); });
    // A non-empty selection makes openInt use the value "1" and no suggestions are passed.
    addDialog(registry, "editor_int_choice", 800, 600,
              [](QWidget* page) { return openInt(page, R"(["slow", "fast", "max"])", {}); });
    // The second suggestion is written with an exponent, so both notations are offered. The
    // closure's volt is read while the property is built, before the coroutine suspends.
    addDialog(registry, "editor_float_field", 800, 600, [volt](QWidget* page) -> QCoro::Task<> {
        auto floatDialogTask = PropertyList::floatDialog(
            page, editedProperty("Gain", "2.0", "float", volt), {"0.5", "1e-7"}, editedChannel(),
            stillDevice(), std::nullopt, PropertyList::errorSnackBar());
        co_await std::move(floatDialogTask);
    });
    // The value 2.0 equals the last of the three choices, text for text.
    addDialog(registry, "editor_float_choice", 800, 600, [volt](QWidget* page) -> QCoro::Task<> {
        auto floatDialogTask = PropertyList::floatDialog(
            page, editedProperty("Gain", "2.0", "float", volt, R"(["0.5", "1.0", "2.0"])"), {},
            editedChannel(), stillDevice(), std::nullopt, PropertyList::errorSnackBar());
        co_await std::move(floatDialogTask);
    });
    addDialog(registry, "editor_range_choice", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        // A local of the coroutine lives in its frame across the co_await, so the modifiers exist
        // until the dialog has finished.
        shell::RangeModifiers modifiers;
        modifiers.rangeUnit = "V";
        modifiers.measurement = "Voltage";
        co_await PropertyList::rangeDialog(
            page, editedProperty("Range", "0", "int", std::nullopt, rangeSelection), modifiers,
            editedChannel(), std::nullopt, stillDevice());
    });
    // The ratio is stored as numerator and denominator, here 1 and 1000, and not as a decimal
    // number.
    addDialog(registry, "editor_ratio", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto ratioDialogTask = PropertyList::ratioDialog(
            page, editedProperty("Resolution", R"({"__type":"Ratio","num":1,"den":1000})", "ratio"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(ratioDialogTask);
    });
    // The value names its enumerator while the selection maps names to numbers: AC is found there
    // under the number 1, between DC with 0 and GND with 2.
    addDialog(registry, "editor_enum", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto enumSelectionValuesDialogTask = PropertyList::enumSelectionValuesDialog(
            page,
            editedProperty(
                "Coupling", R"({"__type":"Enumeration","typeName":"Coupling","value":"AC"})",
                "enum", std::nullopt,
                R"({"__type":"EnumerationType","enumerators":{"__type":"Dict","values":[{"key":"DC","value":0},{"key":"AC","value":1},{"key":"GND","value":2}]}})"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(enumSelectionValuesDialogTask);
    });
    // Both parts travel in one JSON value, so the editor is given 1.0 and 2.5 together.
    addDialog(registry, "editor_complex", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto complexNumberDialogTask = PropertyList::complexNumberDialog(
            page,
            editedProperty("Impedance", R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})",
                           "complex"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(complexNumberDialogTask);
    });
    // The list is empty, so it has no item from which an element type could be read.
    addDialog(registry, "editor_list_chooser", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto listDialogTask = PropertyList::listDialog(
            page, editedProperty("Labels", R"({"__type":"List","values":[]})", "list"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(listDialogTask);
    });
    // As with the empty list, there is no entry here that could tell the type of a key or a value.
    addDialog(registry, "editor_dict_chooser", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto dictDialogTask = PropertyList::dictDialog(
            page, editedProperty("Aliases", R"({"__type":"Dict","values":[]})", "dict"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(dictDialogTask);
    });
    for (const auto& [suffix, width, height] :
         {std::tuple{"480", 480, 640}, std::tuple{"1280", 1280, 800}})
        addDialog(
            registry, QString("editor_dict_%1").arg(suffix), width, height,
            [](QWidget* page) -> QCoro::Task<> {
                // The four entries mix value types on purpose of coverage: two numbers, a nested
                // Range object and a boolean. The dialog is the same at both page sizes.
                auto dictDialogTask = PropertyList::dictDialog(
                    page,
                    editedProperty(
                        "Limits",
                        R"({"__type":"Dict","values":[{"key":"Low","value":-5.0},{"key":"High","value":5.0},{"key":"Span","value":{"__type":"Range","low":-10,"high":10}},{"key":"On","value":true}]})",
                        "dict"),
                    editedChannel(), std::nullopt, stillDevice());
                co_await std::move(dictDialogTask);
            });
    // The fields are wrapped in a Dict of key and value pairs inside the Struct, with the type's
    // own name beside them under typeName.
    addDialog(registry, "editor_struct", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto structDialogTask = PropertyList::structDialog(
            page,
            editedProperty(
                "Position",
                R"({"__type":"Struct","typeName":"ShowcasePoint","fields":{"__type":"Dict","values":[{"key":"X","value":1.5},{"key":"Y","value":-0.5}]}})",
                "struct"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(structDialogTask);
    });
    // These three openers already take a page and return a task, so they are passed as plain
    // functions without a lambda around them.
    addDialog(registry, "editor_nested", 800, 600, openNested);
    addDialog(registry, "editor_busy", 800, 600, openBusy);
    addDialog(registry, "editor_arguments_dialog", 800, 600, openArguments);
    // The property's value is the signature in JSON: three arguments with numeric type codes, a
    // return type and the const flag. No argument values are supplied.
    addDialog(registry, "editor_function_form", 800, 600, [](QWidget* page) -> QCoro::Task<> {
        auto funcDialogTask = PropertyList::funcDialog(
            page,
            editedProperty(
                "Describe",
                R"({"arguments":[{"name":"Count","type":1},{"name":"Loud","type":0},{"name":"Factor","type":2}],"returnType":3,"const":false})",
                "func"),
            editedChannel(), std::nullopt, stillDevice());
        co_await std::move(funcDialogTask);
    });
}

} // namespace gallery
