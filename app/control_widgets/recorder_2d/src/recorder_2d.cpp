/*
 * Reads, writes and copies the 2-D recorder's record. The fields belong to one record and stay as
 * built, while ranges, autoscale flags, line style and current signal sit in a repository held by
 * pointer. A copy of the record shares that repository unless it is given another, so a range
 * changed through one shows in the other. toJson joins both parts into one object, and fromJson
 * splits them again.
 */
#include "quorvane/recorder_2d/recorder_2d.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

namespace instruments {

Recorder2DRepository::Recorder2DRepository(AddSignal addSignal,
                                           RemoveFunctionBlock removeFunctionBlock)
    : addSignal(std::move(addSignal)), removeFunctionBlock(std::move(removeFunctionBlock))
{}

std::shared_ptr<Recorder2DRepository>
Recorder2DRepository::copyWith(std::optional<std::vector<common::SignalInfo>> blockSignals) const
{
    auto copy = std::make_shared<Recorder2DRepository>(addSignal, removeFunctionBlock);
    if (blockSignals)
        copy->functionBlockSignals = std::move(*blockSignals);
    copy->copyLook(*this);
    return copy;
}

void Recorder2DRepository::clearSignals()
{
    spectrum::SpectrumSettings::clearSignals();
}

// A null repository becomes a fresh one without callbacks and a null id list an empty one, so the
// accessors and toJson can dereference both unchecked.
Recorder2DWidget::Recorder2DWidget(Fields fields, Recorder2DRepositoryRef repository,
                                   ControlWidgetCallbacks callbacks)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields)),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<Recorder2DRepository>(nullptr, nullptr))
{
    if (!m_fields.inputSignals)
        m_fields.inputSignals = std::make_shared<const std::vector<std::string>>();
}

std::shared_ptr<Recorder2DWidget> Recorder2DWidget::fromJson(const common::Json& object,
                                                             ControlWidgetCallbacks callbacks,
                                                             Recorder2DRepositoryRef repository)
{
    // Needed here although the constructor does the same, because the settings are read into the
    // repository before the record exists.
    if (!repository)
        repository = std::make_shared<Recorder2DRepository>(nullptr, nullptr);
    Fields fields;
    fields.signalIds = readSignalIds(object);
    fields.inputSignals = std::make_shared<const std::vector<std::string>>(
        spectrum::readIdList(object, "inputSignals"));
    // The input ids must be read before this call, since an input id stands in for an absent
    // "currentSignal".
    if (!spectrum::readSpectrumSettings(object, *fields.inputSignals, *repository))
        throw common::JsonTypeError("\"currentSignal\": absent, and no input signal to take");
    // Called for its check alone: version 2 throws while 1 is the newest supported.
    parseVersion(object, kClassName);
    fields.state = readState(object);
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.xAxisTitle = common::optionalString(object, "xAxisTitle").value_or(std::string());
    fields.yAxisTitle = common::optionalString(object, "yAxisTitle").value_or(std::string());
    return std::make_shared<Recorder2DWidget>(std::move(fields), std::move(repository),
                                              std::move(callbacks));
}

common::Json Recorder2DWidget::toJson() const
{
    const auto& repository = *m_repository;
    common::Json object{
        {"version", kSupportedInstrumentVersion},
        {"id", m_fields.id},
        {"signals", signalIdsText(m_fields.signalIds)},
        {"state", controlWidgetStateText(m_fields.state)},
        {"type", controlWidgetTypeText(ControlWidgetType::recorder2D)},
        {"name", m_fields.name},
        {"showTitle", m_fields.showTitle},
        {"showLegend", m_fields.showLegend},
        {"yAutoscale", repository.yAutoscale},
        {"inputSignals", signalIdsText(*m_fields.inputSignals)},
    };
    // An end that is not finite is written as that end's default, for example an unset maxY as
    // 10.0.
    spectrum::writeSpectrumSettings(repository, object);
    object["xAxisTitle"] = m_fields.xAxisTitle;
    object["yAxisTitle"] = m_fields.yAxisTitle;
    return object;
}

std::shared_ptr<ControlWidget> Recorder2DWidget::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, Recorder2DCopy{});
}

std::shared_ptr<Recorder2DWidget> Recorder2DWidget::copyWith(const ControlWidgetCopy& changes,
                                                             const Recorder2DCopy& own) const
{
    Fields fields = m_fields;
    applyCommonCopy(fields, changes);
    // Puts back the ids that applyCommonCopy may have replaced.
    fields.signalIds = m_fields.signalIds;
    // The pointer itself is taken over, because the view compares pointers to decide whether to
    // resolve again.
    if (own.inputSignals)
        fields.inputSignals = own.inputSignals;
    if (own.xAxisTitle)
        fields.xAxisTitle = *own.xAxisTitle;
    if (own.yAxisTitle)
        fields.yAxisTitle = *own.yAxisTitle;
    return std::make_shared<Recorder2DWidget>(
        std::move(fields), own.recorder2DRepository ? own.recorder2DRepository : m_repository,
        m_callbacks);
}

} // namespace instruments
