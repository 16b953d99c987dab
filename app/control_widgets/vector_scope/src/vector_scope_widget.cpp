/*
 * Moves the vector scope's settings between JSON, memory and changed copies. fromJson fills a
 * Fields value key by key, falling back to defaults for optional keys, and hands it to the
 * constructor; toJson writes the fields out again. The copyWith overloads never touch the source
 * record: they change a copy of its fields and build a new record with the same callbacks.
 */
#include "quorvane/vector_scope/vector_scope_widget.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvanem/common/json_access.h"

namespace instruments {

namespace {

// An absent or null member gives the default colours, but an empty list is kept as an empty list.
std::vector<std::uint32_t> readPhaseColors(const common::Json& object)
{
    const auto* member = common::findMember(object, "phaseColors");
    if (!member || member->is_null())
        return VectorScopeWidget::kDefaultPhaseColors;
    if (!member->is_array())
        throw common::JsonTypeError("\"phaseColors\": not a list");
    std::vector<std::uint32_t> colors;
    for (const auto& value : *member) {
        if (!value.is_number_integer())
            throw common::JsonTypeError("\"phaseColors\": a colour that is no integer");
        // The mask keeps the low 32 bits, so a colour written as a signed number is read too:
        // -65536 becomes 0xFFFF0000, opaque red.
        colors.push_back(static_cast<std::uint32_t>(value.get<std::int64_t>() & 0xFFFFFFFF));
    }
    return colors;
}

// The fallback applies only when optionalInt gives no value; a stored 0 is kept as 0.
int optionalSmallInt(const common::Json& object, std::string_view key, int fallback)
{
    const auto value = common::optionalInt(object, key);
    return value ? saturatingInt(static_cast<double>(*value)) : fallback;
}

} // namespace

// Takes the fields as they are, without range checks. A phaseCount of 0 is therefore possible, and
// phasesFromValues answers it with no phasors.
VectorScopeWidget::VectorScopeWidget(Fields fields, ControlWidgetCallbacks callbacks)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields))
{}

// The order of the reads settles which error is thrown when several keys are bad: a list of
// colours that is no list is reported before the version is looked at. The fallback numbers repeat
// the defaults in Fields, so change both together.
std::shared_ptr<VectorScopeWidget> VectorScopeWidget::fromJson(const common::Json& object,
                                                               ControlWidgetCallbacks callbacks)
{
    Fields fields;
    fields.signalIds = readSignalIds(object);
    // Without this key the statistic stays at the default set in Fields.
    if (const auto dataType = common::optionalString(object, "dataType"))
        fields.dataType = dataTypeFromName(*dataType);
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(500000);
    fields.phaseColors = readPhaseColors(object);
    // Called for its check alone: it throws for a version that is too new, and nothing is kept
    // from it.
    parseVersion(object, kClassName);
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.state = readState(object);
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.voltageScale = common::optionalNumber(object, "voltageScale").value_or(200.0);
    fields.currentScale = common::optionalNumber(object, "currentScale").value_or(8.0);
    fields.gridDivisions = optionalSmallInt(object, "gridDivisions", 4);
    fields.showResults = common::optionalBool(object, "showResults").value_or(false);
    fields.showFrequencyInfo = common::optionalBool(object, "showFrequencyInfo").value_or(false);
    fields.phaseCount = optionalSmallInt(object, "phaseCount", 1);
    return std::make_shared<VectorScopeWidget>(std::move(fields), std::move(callbacks));
}

common::Json VectorScopeWidget::toJson() const
{
    common::Json colors = common::Json::array();
    // Widened to 64 bits so that the colour is written as a positive number: 0xFFFF0000 becomes
    // 4294901760, which readPhaseColors reads back unchanged.
    for (const auto color : m_fields.phaseColors)
        colors.push_back(static_cast<std::int64_t>(color));
    return common::Json{
        {"version", kSupportedInstrumentVersion},
        {"type", controlWidgetTypeText(ControlWidgetType::vectorScope)},
        {"signals", signalIdsText(m_fields.signalIds)},
        {"state", controlWidgetStateText(m_fields.state)},
        {"id", m_fields.id},
        {"name", m_fields.name},
        {"showLegend", m_fields.showLegend},
        {"showTitle", m_fields.showTitle},
        {"displayWindowInMicroseconds", m_fields.displayWindowInMicroseconds},
        {"dataType", std::string(dataTypeName(m_fields.dataType))},
        {"voltageScale", m_fields.voltageScale},
        {"currentScale", m_fields.currentScale},
        {"phaseColors", std::move(colors)},
        {"gridDivisions", m_fields.gridDivisions},
        {"showResults", m_fields.showResults},
        {"showFrequencyInfo", m_fields.showFrequencyInfo},
        {"phaseCount", m_fields.phaseCount},
    };
}

// The form for callers that know only the base type: with an empty VectorScopeCopy, just the
// common changes apply.
std::shared_ptr<ControlWidget> VectorScopeWidget::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, VectorScopeCopy{});
}

std::shared_ptr<VectorScopeWidget> VectorScopeWidget::copyWith(const ControlWidgetCopy& changes,
                                                               const VectorScopeCopy& own) const
{
    // The window, the statistic, the colours and the injected values stay.
    Fields fields = m_fields;
    applyCommonCopy(fields, changes);
    // Each test asks whether a value was given, not what it is, so a scale of 0 or a false flag is
    // applied like any other.
    if (own.voltageScale)
        fields.voltageScale = *own.voltageScale;
    if (own.currentScale)
        fields.currentScale = *own.currentScale;
    if (own.gridDivisions)
        fields.gridDivisions = *own.gridDivisions;
    if (own.showResults)
        fields.showResults = *own.showResults;
    if (own.showFrequencyInfo)
        fields.showFrequencyInfo = *own.showFrequencyInfo;
    if (own.phaseCount)
        fields.phaseCount = *own.phaseCount;
    return std::make_shared<VectorScopeWidget>(std::move(fields), m_callbacks);
}

} // namespace instruments
