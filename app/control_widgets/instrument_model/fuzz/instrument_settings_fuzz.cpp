// libFuzzer target: the settings record of every instrument kind, as views,
// export files and setups hold it. The first byte picks the kind, the rest is
// the record's JSON text. A record that reads is copied, written and read
// again: what the app writes it must be able to store and read back the same.
#include "quorvane/button/button_widget.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/general_property/general_property_widget.h"
#include "quorvane/general_property/property_binding.h"
#include "quorvane/image/image_widget.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/meters/meter_records.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvanem/common/json.h"

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

namespace {

using instruments::ControlWidget;
using Reader = std::function<std::shared_ptr<ControlWidget>(const common::Json&)>;

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

std::shared_ptr<ControlWidget> readGeneralProperty(const common::Json& object)
{
    // As the view reader: the binding and the arguments first.
    instruments::PropertyBinding::fromJson(object);
    instruments::GeneralPropertyWidget::procedureArgumentsFromJson(object);
    return instruments::GeneralPropertyWidget::fromJson(object, {}, {}, false);
}

const Reader kReaders[] = {
    [](const common::Json& o) { return instruments::Led::fromJson(o, {}); },
    [](const common::Json& o) { return instruments::Bar::fromJson(o, {}); },
    [](const common::Json& o) { return instruments::AnalogMeter::fromJson(o, {}); },
    [](const common::Json& o) { return instruments::DigitalMeter::fromJson(o, {}); },
    [](const common::Json& o) { return instruments::Recorder::fromJson(o, {}, {}); },
    [](const common::Json& o) { return instruments::ButtonWidget::fromJson(o, {}, {}, false); },
    [](const common::Json& o) { return map::MapWidget::fromJson(o, {}); },
    [](const common::Json& o) {
        return instruments::FFTWidget::fromJson(
            o, {}, std::make_shared<instruments::FftWidgetRepository>(nullptr, nullptr, nullptr));
    },
    [](const common::Json& o) { return instruments::VectorScopeWidget::fromJson(o, {}); },
    [](const common::Json& o) {
        return instruments::Recorder2DWidget::fromJson(
            o, {}, std::make_shared<instruments::Recorder2DRepository>(nullptr, nullptr));
    },
    [](const common::Json& o) { return instruments::ImageWidget::fromJson(o, {}); },
    readGeneralProperty,
};
constexpr std::size_t kKinds = std::size(kReaders);

std::shared_ptr<ControlWidget> read(const Reader& reader, const common::Json& object)
{
    try {
        return reader(object);
    } catch (const common::JsonError&) {
        // Refused records: missing keys, wrong types, newer versions.
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const Reader& reader = kReaders[data[0] % kKinds];
    const auto object = common::tryParseJson(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!object)
        return 0;
    const auto record = read(reader, *object);
    if (!record)
        return 0;
    instruments::ControlWidgetCopy copy;
    copy.state = instruments::ControlWidgetState::viewing;
    const auto shown = record->copyWith(copy);
    const auto written = shown->toJson();
    // The views record is stored as text: a record that has none is lost.
    const auto text = common::writeJson(written);
    const auto again = read(reader, common::parseJson(text));
    if (!again)
        std::abort();
    if (again->toJson() != written)
        std::abort();
    return 0;
}
