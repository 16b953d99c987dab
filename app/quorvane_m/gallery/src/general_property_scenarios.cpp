// The general-property instrument's edit dialogs, one per value type, one
// writing under its busy layer, and a function's result dialog.
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/gallery/settle.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/value_editors.h"
#include "quorvane_m/widget_settings/general_property_callbacks.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace gallery {

namespace {

// The white label colour also reaches labels of widgets opened below this page, whereas the
// background rule matches the page alone.
std::unique_ptr<QWidget> instrumentBackdrop()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryGeneralPropertyPage");
    page->setStyleSheet("#GalleryGeneralPropertyPage { background: #121212; } QLabel { color: "
                        "white; }");
    auto* column = new QVBoxLayout(page.get());
    auto* label = new QLabel("LIVE", page.get());
    label->setStyleSheet("font-size: 20px; font-weight: bold");
    column->addWidget(label);
    column->addStretch(1);
    page->resize(1280, 800);
    return page;
}

// One row of the table below: `name` becomes the end of the scenario's name, `property` is what
// its editor opens on.
struct EditorScenario
{
    const char* name;
    bridge::NodeProperty property;
};

// Takes the type before the value, while NodeProperty expects the value before the type. All of
// them are strings, so a swap would still compile and show up only as a wrong editor.
bridge::NodeProperty typed(QString name, QString type, QString value, QString selection = {},
                           std::optional<common::Json> unit = {})
{
    return bridge::NodeProperty(std::move(name), std::move(value), std::move(type), false,
                                std::move(selection), std::move(unit));
}

// A write that stays out, so that the busy layer shows.
QCoro::Task<> slowWrite(common::Json)
{
    // The value to write is ignored; the write ends only when heldCall() does.
    co_await heldCall();
}

} // namespace

void registerGeneralPropertyScenarios(ScenarioRegistry& registry)
{
    const common::Json volt{{"symbol", "V"}};
    // Simple types carry their value as plain text, the composite ones as JSON text with a
    // "__type" entry. The enum also needs its selection: the value "AC" is one of the two keys
    // listed there, next to "DC".
    const std::vector<EditorScenario> editors = {
        {"string", typed("Label", "string", "Bench Q8")},
        {"int", typed("SampleRate", "int", "1000", {}, common::Json{{"symbol", "Hz"}})},
        {"float", typed("Gain", "float", "2.5", {}, volt)},
        {"list", typed("Labels", "list", R"({"__type":"List","values":["left","right"]})")},
        {"dict", typed("Limits", "dict",
                       R"({"__type":"Dict","values":[{"key":"Low","value":-5.0},)"
                       R"({"key":"High","value":5.0}]})")},
        {"struct", typed("Position", "struct", R"({"__type":"ShowcasePoint","X":1.5,"Y":-0.5})")},
        {"enum", typed("Coupling", "enum",
                       R"({"__type":"Enumeration","typeName":"ShowcaseCoupling","value":"AC"})",
                       R"({"enumerators":{"__type":"Dict","values":[{"key":"DC","value":0},)"
                       R"({"key":"AC","value":1}]}})")},
        {"ratio", typed("Resolution", "ratio", R"({"__type":"Ratio","num":1,"den":1000})")},
        {"complex",
         typed("Impedance", "complex", R"({"__type":"ComplexNumber","real":1.0,"imaginary":2.5})")},
    };
    for (const auto& editor : editors) {
        // The property is copied into the callable because `editors` is a local that is gone when
        // the scenario runs later. The entry "ratio", for instance, is registered as
        // general_property_editor_ratio.
        registry.add(QStringLiteral("general_property_editor_%1").arg(editor.name),
                     [property = editor.property] {
                         auto page = instrumentBackdrop();
                         // The editor opens on the property's own value, and slowWrite() stands in
                         // for the device. The result is discarded, so the page is returned
                         // without waiting for the user.
                         static_cast<void>(widget_settings::detail::openPropertyEditorDialog(
                             page.get(), property, property.value, slowWrite));
                         return page;
                     });
    }
    registry.add("general_property_editor_busy", [] {
        auto page = instrumentBackdrop();
        static_cast<void>(widget_settings::detail::openPropertyEditorDialog(
            page.get(), typed("Label", "string", "Bench Q8"), "Bench Q8", slowWrite));
        // Confirming without an edit starts the write, and since slowWrite() stays suspended the
        // busy layer is still up when the page is returned. The lookup goes by type, so it depends
        // on the "string" type opening an EditStringProperty; if none is found, the dialog is
        // shown idle.
        if (auto* editor = page->findChild<property_editing::EditStringProperty*>())
            editor->confirm();
        return page;
    });
    registry.add("general_property_result_dialog", [] {
        auto page = instrumentBackdrop();
        // The reply is handed over as a QVariant holding JSON text and goes through
        // parseCallableResult() first, so the dialog shows the parsed list of three names and not
        // the raw text.
        static_cast<void>(property_editing::showCallableResultDialog(
            page.get(), "Get configurations",
            property_editing::parseCallableResult(
                QVariant(QStringLiteral(R"({"__type":"List","values":["default","road_saved",)"
                                        R"("bench_setup"]})")))));
        return page;
    });
}

} // namespace gallery
