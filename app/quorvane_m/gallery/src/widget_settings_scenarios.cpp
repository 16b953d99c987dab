#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/map/tile_cache_service.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/frame_source.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/widget_settings/instrument_display.h"
#include "quorvane_m/widget_settings/meter_settings_panels.h"
#include "quorvane_m/widget_settings/spectrum_recorder_panels.h"
#include "quorvane_m/widget_settings/view_settings_panels.h"
#include "quorvane_m/widget_settings/widget_settings_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace instruments;

const std::vector<QSize> kSettingsSizes{{1280, 800}, {700, 1000}, {900, 1400}};

common::SignalInfo settingsSignal(const std::string& id, std::uint32_t color, double min,
                                  double max)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id.substr(id.rfind('/') + 1);
    info.unit = "V";
    info.color = color;
    info.min = min;
    info.max = max;
    info.active = true;
    info.used = true;
    return info;
}

const std::vector<common::SignalInfo>& settingsCatalogue()
{
    static const std::vector<common::SignalInfo> catalogue{
        settingsSignal("/QV-1001/IO/AI0/Sig/AI0", 0xFFF47171, -2.5, 2.5),
        settingsSignal("/QV-1001/IO/AI1/Sig/AI1", 0xFF74FB9B, -2.0, 2.0),
        settingsSignal("/QV-1001/IO/Navigation0/Sig/Latitude", 0xFFBB7DE8, -90, 90),
        settingsSignal("/QV-1001/IO/Navigation0/Sig/Longitude", 0xFFBB7DE8, -180, 180)};
    return catalogue;
}

// Resolves an instrument's ids in the scene's catalogue, as the live wiring would.
ControlWidgetCallbacks settingsCallbacks()
{
    ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction = [](common::InstrumentDataController&,
                                            const ControlWidget& widget) {
        std::vector<common::SignalInfo> found;
        for (const auto& info : settingsCatalogue())
            for (const auto& id : widget.signalIds())
                if (info.id == id)
                    found.push_back(info);
        return found;
    };
    return callbacks;
}

// The page on a stack of its own, with a catalogue, a tile cache and a still
// recorder clock that live as long as the screen.
class SettingsScene final : public QWidget
{
public:
    SettingsScene(ControlWidgetRecord record, QSize size)
    {
        setObjectName("SettingsGalleryScene");
        setStyleSheet("#SettingsGalleryScene { background: #121212; }");
        catalogue.addAllSignals(settingsCatalogue());
        platform.frames = &frames;
        platform.clockUs = [] {
            return std::int64_t{1797412080} * 1000000;
        };
        platform.controlHeld = [] {
            return false;
        };
        widget_settings::WidgetSettingsDeps deps;
        deps.signalsBloc = &bloc;
        deps.signalCatalogue = &catalogue;
        deps.users = &users;
        // The meter, bar, LED and button panels.
        widget_settings::addMeterSettingsPanels(deps.panels);
        // The FFT and recorder panels.
        widget_settings::addSpectrumRecorderPanels(deps.panels);
        // The general property, 2-D recorder, vector scope, map and image panels.
        widget_settings::addViewSettingsPanels(deps.panels);
        deps.makeDisplay = [this](ControlWidgetRecord shown, QWidget* parent) {
            widget_settings::InstrumentDisplayServices services;
            services.recorder = platform;
            services.tileCache = &cache;
            return widget_settings::makeInstrumentDisplay(std::move(shown), services, parent);
        };
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        stack = new ui_kit::NavigationStack(new QWidget, this);
        column->addWidget(stack);
        page = new widget_settings::WidgetSettingsPage(std::move(record), std::move(deps));
        common::runDetached(
            [](QCoro::Task<QVariant> push) -> QCoro::Task<> {
                co_await std::move(push);
            }(stack->push(page)),
            nullptr);
        resize(size);
    }
    // The page and its preview go before the services they use.
    ~SettingsScene() override { delete stack; }

    QTemporaryDir folder;
    map::TileCacheService cache{[path = folder.path()] {
        return path;
    }};
    signals_feature::SignalsRepository catalogue;
    signals_feature::SignalsBloc bloc{{}, catalogue};
    shell::UserRepository users;
    recorder::ManualFrameSource frames;
    recorder::RecorderPlatform platform;
    ui_kit::NavigationStack* stack = nullptr;
    widget_settings::WidgetSettingsPage* page = nullptr;
};

ControlWidgetRecord settingsRecorder()
{
    Recorder::Fields fields;
    fields.id = "recorder_gallery";
    fields.name = "Voltages";
    fields.showTitle = true;
    fields.signalIds = {"/QV-1001/IO/AI0/Sig/AI0", "/QV-1001/IO/AI1/Sig/AI1"};
    auto repository = std::make_shared<RecorderRepository>(
        fields.displayWindowInMicroseconds,
        std::vector<common::SignalInfo>{
            settingsSignal("/QV-1001/IO/AI0/Sig/AI0", 0xFFF47171, -2.5, 2.5),
            settingsSignal("/QV-1001/IO/AI1/Sig/AI1", 0xFF74FB9B, -2.0, 2.0)});
    repository->singleYAxisProperties = YAxisProperties::empty(0xFFFFFFFF, 1, "YAxis");
    for (const auto& info : repository->knownSignals)
        repository->yAxisProperties[info.id] = YAxisProperties::empty(info.color, 1, info.name);
    ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction =
        [known = repository->knownSignals](common::InstrumentDataController&,
                                           const ControlWidget&) {
            return known;
        };
    return std::make_shared<Recorder>(fields, repository, callbacks, RecorderCallbacks{});
}

ControlWidgetRecord settingsButton()
{
    auto fields = ButtonWidget::newButtonFields();
    fields.id = "button_gallery";
    return std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, ButtonCallbacks{},
                                          false);
}

ControlWidgetRecord settingsImage()
{
    auto fields = ImageWidget::newImageFields("/nonexistent/gallery.png");
    fields.id = "image_gallery";
    return std::make_shared<ImageWidget>(fields, ControlWidgetCallbacks{});
}

ControlWidgetRecord settingsProperty()
{
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_gallery";
    fields.name = "AI0 / Gain";
    fields.binding = {PropertyBindingKind::property, "/quorvanem/Dev/QV-1001/IO/AI0", "Gain"};
    fields.valueType = "float";
    fields.lastValue = "1.25";
    return std::make_shared<GeneralPropertyWidget>(fields, ControlWidgetCallbacks{},
                                                   GeneralPropertyCallbacks{}, false);
}

ControlWidgetRecord settingsMap()
{
    map::MapWidget::Fields fields;
    fields.id = "map_gallery";
    fields.name = "Route";
    fields.signalIds = {"/QV-1001/IO/Navigation0/Sig/Latitude",
                        "/QV-1001/IO/Navigation0/Sig/Longitude"};
    fields.colors.insert({"Navigation0", 0xFFBB7DE8});
    fields.lineThickness.insert({"Navigation0", 1});
    fields.showPaths.insert({"Navigation0", true});
    return std::make_shared<map::MapWidget>(fields, nullptr, settingsCallbacks());
}

ControlWidgetRecord settingsDigitalMeter()
{
    MeterCommon common;
    common.id = "digital_meter_gallery";
    common.name = "Levels";
    common.signalIds = {"/QV-1001/IO/AI0/Sig/AI0", "/QV-1001/IO/AI1/Sig/AI1"};
    return std::make_shared<DigitalMeter>(common, DigitalMeter::Fields{}, settingsCallbacks());
}

std::unique_ptr<QWidget> settingsScene(ControlWidgetRecord record, QSize size);

// The FFT and recorder panels: an FFT on AI0 with both autoscales off.
ControlWidgetRecord settingsFft()
{
    auto repository = std::make_shared<FftWidgetRepository>(
        [](common::SignalInfo, std::shared_ptr<FftWidgetRepository>) -> QCoro::Task<bool> {
            co_return false;
        },
        [](const std::string&) {}, [](const std::string&, std::int64_t) {});
    repository->yAutoscale = false;
    repository->xAutoscale = false;
    repository->yRange = {0.0, 2.5};
    repository->xRange = {0.0, 500.0};
    repository->lineColor = 0xFFF47171;
    FFTWidget::Fields fields;
    fields.id = "fft_gallery";
    fields.name = "Spectrum";
    fields.showTitle = true;
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"/QV-1001/IO/AI0/Sig/AI0"});
    return std::make_shared<FFTWidget>(fields, repository, settingsCallbacks());
}

// The recorder's page with SIGNAL OPTIONS and AI0's section open.
std::unique_ptr<QWidget> settingsRecorderOptionsScene(QSize size)
{
    auto scene = settingsScene(settingsRecorder(), size);
    QTimer::singleShot(0, scene.get(), [page = static_cast<SettingsScene*>(scene.get())->page] {
        auto* panel = qobject_cast<widget_settings::RecorderSettings*>(page->panel());
        if (!panel)
            return;
        if (auto* options =
                panel->findChild<widget_settings::GroupingWidget*>("recorder_signal_options"))
            options->toggle();
        auto* section = panel->signalSection("/QV-1001/IO/AI0/Sig/AI0");
        if (!section)
            return;
        section->toggle();
        // Once laid out, the open section is scrolled into view.
        QTimer::singleShot(0, page, [page, section = QPointer<QWidget>(section)] {
            auto* scroll = page->findChild<QScrollArea*>("sectionsScroll");
            if (scroll && section)
                scroll->ensureWidgetVisible(section, 0, 0);
        });
    });
    return scene;
}

std::unique_ptr<QWidget> settingsScene(ControlWidgetRecord record, QSize size)
{
    return std::make_unique<SettingsScene>(std::move(record), size);
}

} // namespace

void registerWidgetSettingsScenarios(ScenarioRegistry& registry)
{
    const std::vector<std::pair<QString, std::function<ControlWidgetRecord()>>> kinds{
        {"recorder", settingsRecorder}, {"button", settingsButton},
        {"image", settingsImage},       {"general_property", settingsProperty},
        {"map", settingsMap},           {"digital_meter_two", settingsDigitalMeter},
    };
    for (const auto& kind : kinds)
        for (const auto size : kSettingsSizes)
            registry.add(QString("widget_settings_%1_%2x%3")
                             .arg(kind.first)
                             .arg(size.width())
                             .arg(size.height()),
                         [make = kind.second, size] { return settingsScene(make(), size); });
    // The FFT and recorder panels on the page.
    for (const auto size : kSettingsSizes) {
        const QString suffix = QString("%1x%2").arg(size.width()).arg(size.height());
        registry.add("widget_settings_fft_" + suffix,
                     [size] { return settingsScene(settingsFft(), size); });
        registry.add("widget_settings_recorder_options_" + suffix,
                     [size] { return settingsRecorderOptionsScene(size); });
    }
    registry.add("widget_settings_delete_question", [] {
        auto scene = std::make_unique<SettingsScene>(settingsRecorder(), QSize(1280, 800));
        QTimer::singleShot(0, scene->page, [page = scene->page] {
            common::runDetached(page->askDelete(), nullptr);
        });
        return scene;
    });
    registry.add("widget_settings_no_signal_notice", [] {
        MeterCommon common;
        common.id = "led_gallery";
        common.name = "Alarm";
        auto scene = std::make_unique<SettingsScene>(
            std::make_shared<Led>(common, Led::Fields{}, settingsCallbacks()), QSize(1280, 800));
        QTimer::singleShot(0, scene->page, [page = scene->page] { page->onBackRequested(); });
        return std::unique_ptr<QWidget>(std::move(scene));
    });
}

} // namespace gallery
