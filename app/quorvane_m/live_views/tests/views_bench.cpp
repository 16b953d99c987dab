#include "views_bench.h"

#include "quorvane/testing/run_to_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace live_views::testing {

// Without a user-dirs file in the config folder, the documents are $HOME/Documents.
DocumentsHome::DocumentsHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    QDir().mkpath(documents());
}

DocumentsHome::~DocumentsHome()
{
    qputenv("HOME", m_home);
    if (m_config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_config);
}

QString DocumentsHome::documents() const
{
    return m_dir.path() + QStringLiteral("/Documents");
}

ViewsBench::ViewsBench()
{
    connect(QStringLiteral("QV-1001"), QStringLiteral("control_layouts_test"));
    ViewsCubitServices services{storage, repository, devices};
    services.deviceService = &service;
    services.signalsBloc = &bloc;
    services.signalCatalogue = &catalogue;
    services.liveData = &hub;
    services.propertyValues.unregisterInstrument = [this](const std::string& id) {
        unregistered.push_back(id);
    };
    services.wiring.removeFunctionBlock = [this](const std::string& id) {
        removedBlocks.push_back(id);
    };
    services.clock = &clock;
    cubit = std::make_unique<ViewsCubit>(std::move(services));
    cubit->listen(cubit.get(), [this](const ViewsState& state) {
        m_states.emplace_back(viewsStateName(state));
    });
}

connection::OpenDAQDevice ViewsBench::device(const QString& serial, const QString& key) const
{
    connection::OpenDAQDevice device;
    device.id = QStringLiteral("/quorvanem/Dev/") + serial;
    device.deviceSerialNumber = serial;
    device.controlLayoutId = key;
    return device;
}

void ViewsBench::connect(const QString& serial, const QString& key)
{
    devices.setDevice(device(serial, key));
}

ViewDeserializationDeps ViewsBench::deps()
{
    return cubit ? cubit->deps() : ViewDeserializationDeps{};
}

std::string ViewsBench::storedText(const QString& key) const
{
    return preferences.getString(key).value_or(QString()).toStdString();
}

std::string ViewsBench::keptAsideText(const QString& key, int copy) const
{
    QFile file(storage.unreadableControlLayoutsFile(key, copy));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool ViewsBench::keptAside(const QString& key, int copy) const
{
    return QFileInfo::exists(storage.unreadableControlLayoutsFile(key, copy));
}

namespace {
QCoro::Task<> catching(QCoro::Task<> task, std::shared_ptr<bool> raised)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *raised = true;
    }
}
} // namespace

bool run(QCoro::Task<> task)
{
    auto raised = std::make_shared<bool>(false);
    return testing_support::runToEnd(catching(std::move(task), raised), std::chrono::seconds(10)) &&
           !*raised;
}

bool raises(QCoro::Task<> task)
{
    auto raised = std::make_shared<bool>(false);
    return testing_support::runToEnd(catching(std::move(task), raised), std::chrono::seconds(10)) &&
           *raised;
}

} // namespace live_views::testing

#include "quorvane/button/button_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_repository.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder/recorder_repository.h"
#include "quorvane/vector_scope/vector_scope_widget.h"

namespace live_views::testing {

namespace {

instruments::MeterCommon meter(const std::string& id)
{
    instruments::MeterCommon common;
    common.id = id;
    common.name = id;
    common.signalIds = {"Dev/QV-1001/IO/AI/AI0/Sig/AI0"};
    return common;
}

} // namespace

common::Json barMap(const std::string& id)
{
    return instruments::Bar(meter(id), {}, {}).toJson();
}

std::vector<common::Json> everyKindMaps()
{
    using namespace instruments;
    std::vector<common::Json> maps;
    auto buttonFields = ButtonWidget::newButtonFields();
    buttonFields.id = "button_1";
    maps.push_back(ButtonWidget(buttonFields, {}, {}, false).toJson());
    maps.push_back(DigitalMeter(meter("digital_meter_1"), {}, {}).toJson());
    maps.push_back(AnalogMeter(meter("analog_meter_1"), {}, {}).toJson());
    maps.push_back(barMap("bar_1"));
    Recorder::Fields recorder;
    recorder.id = "recorder_1";
    recorder.signalIds = {"Dev/QV-1001/IO/AI/AI0/Sig/AI0"};
    maps.push_back(
        Recorder(recorder,
                 std::make_shared<RecorderRepository>(recorder.displayWindowInMicroseconds,
                                                      std::vector<common::SignalInfo>{}),
                 {}, {})
            .toJson());
    map::MapWidget::Fields mapFields;
    mapFields.id = "map_1";
    maps.push_back(map::MapWidget(mapFields, std::make_shared<map::MapRepository>(), {}).toJson());
    FFTWidget::Fields fft;
    fft.id = "fft_1";
    maps.push_back(
        FFTWidget(fft, std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr), {})
            .toJson());
    maps.push_back(Led(meter("led_1"), {}, {}).toJson());
    VectorScopeWidget::Fields scope;
    scope.id = "vector_scope_1";
    maps.push_back(VectorScopeWidget(scope, {}).toJson());
    Recorder2DWidget::Fields twoD;
    twoD.id = "recorder2d_1";
    twoD.inputSignals =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Dev/x/Sig/y"});
    maps.push_back(
        Recorder2DWidget(twoD, std::make_shared<Recorder2DRepository>(nullptr, nullptr), {})
            .toJson());
    ImageWidget::Fields image;
    image.id = "image_1";
    maps.push_back(ImageWidget(image, {}).toJson());
    GeneralPropertyWidget::Fields property;
    property.id = "generalProperty_1";
    property.binding = {PropertyBindingKind::property, "/quorvanem/Dev/QV-1001", "Gain"};
    property.procedureArguments = {{"a", "1"}};
    maps.push_back(GeneralPropertyWidget(property, {}, {}, false).toJson());
    return maps;
}

common::Json digitalMeterMap(const std::string& id, const std::string& signalId)
{
    auto common = meter(id);
    common.signalIds = {signalId};
    return instruments::DigitalMeter(common, {}, {}).toJson();
}

instruments::ControlWidgetRecord bar(const std::string& id)
{
    return std::make_shared<instruments::Bar>(meter(id), instruments::Bar::Fields{},
                                              instruments::ControlWidgetCallbacks{});
}

namespace {
std::string flexText(const std::optional<double>& flex)
{
    if (!flex)
        return "-";
    return QString::number(*flex).toStdString();
}
} // namespace

std::string describe(const MovableMultiSplitViewController& split)
{
    std::string out = split.axis() == SplitAxis::vertical ? "V[" : "H[";
    bool first = true;
    for (const auto& area : split.areas()) {
        if (!first)
            out += ",";
        first = false;
        if (const auto* widget = area.instrument()) {
            out += (*widget)->id() + ":" + flexText(area.flex);
        } else if (const auto* nested = area.nested()) {
            const auto inner = describe(*(*nested)->controller());
            out += inner.substr(0, 1) + ":" + flexText(area.flex) + inner.substr(1);
        }
    }
    return out + "]";
}

std::string deepViewText(int depth, const std::string& name)
{
    std::string text = R"({"version":"1","index":0,"name":")" + name +
                       R"(","locked":false,"axis":"Axis.vertical","areas":[)";
    for (int level = 2; level <= depth; ++level)
        text += R"({"data":{"type":"serializableMultiSplitView","id":"n)" + std::to_string(level) +
                R"(","axis":")" + (level % 2 ? "Axis.vertical" : "Axis.horizontal") +
                R"(","areas":[)";
    text += R"({"data":)" + common::writeJson(barMap("deep_bar")) + R"(,"flex":1.0})";
    for (int level = 2; level <= depth; ++level)
        text += R"(]},"flex":1.0})";
    return text + "]}";
}

std::string recordText(const std::vector<std::string>& views, int currentPage)
{
    std::string text = R"({"id":"control_layouts_test","currentPage":)" +
                       std::to_string(currentPage) + R"(,"controlLayouts":[)";
    for (std::size_t i = 0; i < views.size(); ++i)
        text += (i ? "," : "") + views[i];
    return text + "]}";
}

SplitArea barArea(const std::string& id, std::optional<double> flex)
{
    return SplitArea::plainArea(bar(id), flex);
}

SplitArea nestedArea(SplitAxis axis, std::vector<SplitArea> areas, std::optional<double> flex,
                     const std::string& id)
{
    auto split = std::make_shared<SerializableMultiSplitView>(
        id, makeSplitController(axis, std::move(areas)));
    return SplitArea::multiViewArea(std::move(split), flex);
}

} // namespace live_views::testing
