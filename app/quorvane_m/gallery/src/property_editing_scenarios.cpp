/*
 * Registers gallery pages for the property list and for the dialogs that show what a callable
 * returned. A registration pairs a name with a factory, and the factory builds its page when it
 * runs. The list pages join a fixed set of properties with services that report success for every
 * write and call, so no real device answers. The result pages start their dialog detached over an
 * empty dark page and hand that page back without waiting for the dialog to finish.
 */
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvanem/common/async.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace gallery {

namespace {

// Takes the unit before the selection, the reverse of the constructor's order. A selection without
// a unit therefore needs {} in the unit's place, as InputRange has. The constructor's fourth
// argument is false for the whole showcase.
bridge::NodeProperty shownProperty(QString name, QString value, QString type,
                                   std::optional<common::Json> unit = {}, QString selection = {})
{
    return bridge::NodeProperty(std::move(name), std::move(value), std::move(type), false,
                                std::move(selection), std::move(unit));
}

// One property of every kind the list draws.
std::vector<bridge::NodeProperty> showcaseProperties()
{
    const common::Json volt{{"symbol", "V"}};
    auto filter = shownProperty("Filter", "", "object");
    // Children must be set before the list below is built, because the initializer list copies
    // filter into the vector.
    filter.children = {shownProperty("Enabled", "true", "bool"),
                       shownProperty("Cutoff", "50.0", "float", common::Json{{"symbol", "Hz"}})};
    // Values are texts whatever the type. Structured kinds carry JSON, and the func and proc
    // entries carry their signature rather than a result.
    return {
        shownProperty("SampleRate", "1000", "int", common::Json{{"symbol", "Hz"}}),
        shownProperty("InputRange", "1", "int", {}, R"(["±1 V", "±10 V", "±100 V"])"),
        shownProperty("Gain", "2", "float", volt),
        shownProperty("Label", "Bench Q8", "string"),
        shownProperty("Highpass", "false", "bool"),
        shownProperty("Color", "#80FF0000", "string"),
        shownProperty("GetSerial", R"({"arguments": [], "returnType": 3, "const": true})", "func"),
        shownProperty(
            "StoreMarker",
            R"({"arguments": [{"name": "Label", "type": 3}], "returnType": 65535, "const": false})",
            "proc"),
        shownProperty("Resolution", R"({"__type": "Ratio", "num": 1, "den": 1000})", "ratio"),
        shownProperty("Impedance", R"({"__type": "ComplexNumber", "real": 1.0, "imaginary": 2.5})",
                      "complex"),
        filter,
        shownProperty("Position", R"({"__type": "ShowcasePoint", "X": 1.5, "Y": -0.5})", "struct"),
        shownProperty(
            "Limits",
            R"({"__type": "Dict", "values": [{"key": "Low", "value": -5.0}, {"key": "High", "value": 5.0}]})",
            "dict"),
        shownProperty("Aliases", R"({"__type": "Dict", "values": []})", "dict"),
    };
}

property_editing::PropertyListServices stillServices()
{
    property_editing::PropertyListServices services;
    // Writes, functions and procedures all take three strings and return the same result type, so
    // one coroutine serves all three. It captures nothing and has no suspension point of its own.
    const auto answer = [](QString, QString,
                           QString) -> QCoro::Task<connection::PropertyWriteResult> {
        co_return connection::PropertyWriteOk{true};
    };
    services.setProperty = answer;
    services.runFunction = answer;
    services.runProcedure = answer;
    services.currentDevice = [] {
        connection::OpenDAQDevice device;
        device.deviceManufacturer = QStringLiteral("Quorvane");
        return std::optional(device);
    };
    return services;
}

// The page owns the layout and the scroll area, and setWidget hands the property list to the
// scroll area, so the returned pointer keeps the whole tree alive.
std::unique_ptr<QWidget> listPage(int width)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryPage");
    // The selector names the object, so the background applies to this page and is not inherited
    // as a rule by its child widgets.
    page->setStyleSheet("#GalleryPage { background: #121212; }");
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page.get());
    // Lets the list take the viewport's width; without it the list would keep its own size and the
    // page width would not reach it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    bridge::TreeNode component("/quorvanem/Dev/QV-1001/IO/AI3");
    component.localId = "AI3";
    scroll->setWidget(new property_editing::PropertyList(showcaseProperties(), component,
                                                         stillServices(), false));
    column->addWidget(scroll);
    page->resize(width, 1180);
    return page;
}

std::unique_ptr<QWidget> backdropPage()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryPage");
    page->setStyleSheet("#GalleryPage { background: #121212; }");
    page->resize(800, 600);
    return page;
}

} // namespace

void registerPropertyEditingScenarios(ScenarioRegistry& registry)
{
    // The two widths are one pixel apart, so a layout that changes between them shows both of its
    // forms. Width is captured by value because the factory can run after the loop has ended.
    for (const int width : {480, 481})
        registry.add(QString("property_list_%1").arg(width), [width] { return listPage(width); });
    registry.add("callable_result_dialog", [] {
        auto page = backdropPage();
        // Returning the page moves the unique_ptr, not the widget, so the raw pointer given to the
        // dialog stays valid.
        common::runDetached(
            property_editing::showCallableResult(
                page.get(), "Get status",
                QString(
                    R"({"__type": "Dict", "values": [{"key": "Temperature", "value": 24.5}, {"key": "State", "value": "Running"}, {"key": "Errors", "value": 0}]})")),
            {});
        return page;
    });
    // The same dialog call with a JSON object that has no __type tag and holds a nested array.
    registry.add("callable_result_dialog_plain", [] {
        auto page = backdropPage();
        common::runDetached(property_editing::showCallableResult(
                                page.get(), "Get configuration",
                                QString(R"({"name": "bench", "channels": [1, 2], "gain": 1.0})")),
                            {});
        return page;
    });
    // Here the result is bare text, not JSON.
    registry.add("callable_result_notice", [] {
        auto page = backdropPage();
        common::runDetached(
            property_editing::showCallableResult(page.get(), "Get serial", QString("QV-1001-AI3")),
            {});
        return page;
    });
}

} // namespace gallery
