#include "quorvane/fft/fft_widget.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvanem/common/json_access.h"

#include <array>

namespace instruments {

namespace {

struct YAxisTypeName
{
    FftYAxisType type;
    std::string_view text;
    std::string_view name;
};

constexpr std::array<YAxisTypeName, 6> kYAxisTypes{{
    {FftYAxisType::lin, "linear", "lin"},
    {FftYAxisType::log, "log", "log"},
    {FftYAxisType::sound, "sound dB", "sound"},
    {FftYAxisType::ref, "Ref. dB", "ref"},
    {FftYAxisType::zero, "0 dB", "zero"},
    {FftYAxisType::undefined, "undefined", "undefined"},
}};

SharedIds sharedIds(std::vector<std::string> ids)
{
    return std::make_shared<const std::vector<std::string>>(std::move(ids));
}

} // namespace

std::string_view fftYAxisTypeText(FftYAxisType type)
{
    return kYAxisTypes[static_cast<std::size_t>(type)].text;
}

std::string fftYAxisTypeDiagnostic(FftYAxisType type)
{
    return "FftYAxisType." + std::string(kYAxisTypes[static_cast<std::size_t>(type)].name);
}

FftYAxisType getYAxisTypeFromString(std::string_view text)
{
    for (const auto& entry : kYAxisTypes)
        if (entry.text == text)
            return entry.type;
    return FftYAxisType::undefined;
}

FftWidgetRepository::FftWidgetRepository(AddSignal addSignal,
                                         RemoveFunctionBlock removeFunctionBlock,
                                         SetProperty setProperty)
    : addSignal(std::move(addSignal)), removeFunctionBlock(std::move(removeFunctionBlock)),
      setProperty(std::move(setProperty))
{}

void FftWidgetRepository::setNumberOfLines(std::int64_t n)
{
    if (functionBlockId.empty() || n == m_numberOfLines)
        return;
    m_numberOfLines = n;
    if (setProperty)
        setProperty(functionBlockId, n);
}

bool FftWidgetRepository::isPowerOfTwo(std::int64_t n)
{
    // Bits, not logarithms: ln n / ln 2 is not whole in doubles for 2^29 and 2^31.
    return n > 0 && (n & (n - 1)) == 0;
}

std::shared_ptr<FftWidgetRepository>
FftWidgetRepository::copyWith(std::optional<std::string> blockId,
                              std::optional<std::vector<common::SignalInfo>> blockSignals,
                              bool addedByApp) const
{
    auto copy = std::make_shared<FftWidgetRepository>(addSignal, removeFunctionBlock, setProperty);
    copy->functionBlockId = blockId.value_or(std::string());
    copy->functionBlockAddedByApp = !copy->functionBlockId.empty() && addedByApp;
    if (blockSignals)
        copy->functionBlockSignals = std::move(*blockSignals);
    copy->copyLook(*this);
    // Through the setter: a copy with a block pushes its line count once.
    copy->setNumberOfLines(m_numberOfLines);
    return copy;
}

FFTWidget::FFTWidget(Fields fields, FftRepositoryRef repository, ControlWidgetCallbacks callbacks)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields)),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr))
{
    if (!m_fields.inputSignals)
        m_fields.inputSignals = sharedIds({});
}

std::shared_ptr<FFTWidget> FFTWidget::fromJson(const common::Json& object,
                                               ControlWidgetCallbacks callbacks,
                                               FftRepositoryRef repository)
{
    if (!repository)
        repository = std::make_shared<FftWidgetRepository>(nullptr, nullptr, nullptr);
    Fields fields;
    fields.signalIds = readSignalIds(object);
    fields.inputSignals = sharedIds(spectrum::readIdList(object, "inputSignals"));
    // Without a current signal or an input the current signal stays empty.
    spectrum::readSpectrumSettings(object, *fields.inputSignals, *repository);
    parseVersion(object, kClassName);
    fields.id = common::requireString(object, "id");
    fields.state = readState(object);
    fields.name = common::requireString(object, "name");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.logX = common::requireBool(object, "logX");
    if (const auto text = common::optionalString(object, "yAxisType"))
        fields.yAxisType = getYAxisTypeFromString(*text);
    fields.histogram = common::requireBool(object, "histogram");
    if (const auto* maxValue = common::findMember(object, "maxValue");
        maxValue && !maxValue->is_null())
        fields.maxValue = common::requireDouble(object, "maxValue");
    fields.numberOfLines = common::requireInt(object, "numberOfLines");
    fields.showGlobalMaximum = common::requireBool(object, "showGlobalMaximum");
    if (const auto position = common::optionalInt(object, "globalMaximumPosition"))
        fields.globalMaximumPosition = saturatingInt(static_cast<double>(*position));
    fields.showFrequencySpan = common::optionalBool(object, "showFrequencySpan").value_or(true);
    if (const auto display = common::optionalString(object, "yAxisTextDisplay"))
        fields.yAxisTextDisplay = getYAxisTextTypeFromString(*display);
    // Views stored before the reference point was kept read the neutral 1 and 0.
    fields.physicalRefPoint = common::optionalNumber(object, "physicalRefPoint").value_or(1.0);
    fields.dbRefPoint = common::optionalNumber(object, "dbRefPoint").value_or(0.0);
    return std::make_shared<FFTWidget>(std::move(fields), std::move(repository),
                                       std::move(callbacks));
}

common::Json FFTWidget::toJson() const
{
    const auto& repository = *m_repository;
    common::Json object{
        {"version", kSupportedInstrumentVersion},
        {"id", m_fields.id},
        {"signals", signalIdsText(m_fields.signalIds)},
        {"state", controlWidgetStateText(m_fields.state)},
        {"type", controlWidgetTypeText(ControlWidgetType::fft)},
        {"name", m_fields.name},
        {"showTitle", m_fields.showTitle},
        {"showLegend", m_fields.showLegend},
        {"logX", m_fields.logX},
        {"yAxisType", std::string(fftYAxisTypeText(m_fields.yAxisType))},
        {"histogram", m_fields.histogram},
        {"yAutoscale", repository.yAutoscale},
        {"maxValue", m_fields.maxValue},
        {"numberOfLines", m_fields.numberOfLines},
        {"inputSignals", signalIdsText(*m_fields.inputSignals)},
        {"showGlobalMaximum", m_fields.showGlobalMaximum},
        {"globalMaximumPosition", m_fields.globalMaximumPosition},
        {"showFrequencySpan", m_fields.showFrequencySpan},
    };
    spectrum::writeSpectrumSettings(repository, object);
    object["yAxisTextDisplay"] = std::string(yAxisTextDisplayName(m_fields.yAxisTextDisplay));
    object["physicalRefPoint"] = m_fields.physicalRefPoint;
    object["dbRefPoint"] = m_fields.dbRefPoint;
    return object;
}

std::shared_ptr<ControlWidget> FFTWidget::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, FftCopy{});
}

std::shared_ptr<FFTWidget> FFTWidget::copyWith(const ControlWidgetCopy& changes,
                                               const FftCopy& own) const
{
    Fields fields = m_fields;
    const auto keptSignals = fields.signalIds;
    applyCommonCopy(fields, changes);
    fields.signalIds = keptSignals;
    if (changes.needUpdate)
        fields.needUpdate = *changes.needUpdate;
    if (own.numberOfLines)
        fields.numberOfLines = *own.numberOfLines;
    if (own.inputSignals)
        fields.inputSignals = own.inputSignals;
    if (own.histogram)
        fields.histogram = *own.histogram;
    if (own.showGlobalMaximum)
        fields.showGlobalMaximum = *own.showGlobalMaximum;
    if (own.globalMaximumPosition)
        fields.globalMaximumPosition = *own.globalMaximumPosition;
    if (own.showFrequencySpan)
        fields.showFrequencySpan = *own.showFrequencySpan;
    if (own.yAxisType)
        fields.yAxisType = *own.yAxisType;
    if (own.dbRefPoint)
        fields.dbRefPoint = *own.dbRefPoint;
    if (own.physicalRefPoint)
        fields.physicalRefPoint = *own.physicalRefPoint;
    if (own.yAxisTextDisplay)
        fields.yAxisTextDisplay = *own.yAxisTextDisplay;
    return std::make_shared<FFTWidget>(
        std::move(fields), own.fftWidgetRepository ? own.fftWidgetRepository : m_repository,
        m_callbacks);
}

} // namespace instruments
