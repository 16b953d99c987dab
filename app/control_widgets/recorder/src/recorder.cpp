/*
 * Builds a recorder's record from stored JSON, writes it back and makes changed copies. The state
 * is split: plain settings sit in the record's fields, while the axes, the window in use and the
 * chart data sit in a repository held by shared pointer. Reading fills a new repository before the
 * record takes it over, writing draws on both halves, and copying either adopts a repository
 * handed in or copies the current one.
 */
#include "quorvane/recorder/recorder.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvanem/common/json_access.h"

namespace instruments {

namespace {

constexpr std::string_view kOptionPrefix = "RecorderTimeDisplayOption.";

// Whatever is not absolute is named "relative", so a further option needs its own case here and a
// place in the list that getRecorderTimeDisplayOptionFromString walks.
std::string_view optionName(RecorderTimeDisplayOption option)
{
    return option == RecorderTimeDisplayOption::absolute ? "absolute" : "relative";
}

} // namespace

std::string recorderTimeDisplayOptionText(RecorderTimeDisplayOption option)
{
    return std::string(kOptionPrefix) + std::string(optionName(option));
}

// Compares with the full text that recorderTimeDisplayOptionText writes, so the two stay inverse:
// "RecorderTimeDisplayOption.absolute" is found, a bare "absolute" or another letter case gives
// nullopt.
std::optional<RecorderTimeDisplayOption>
getRecorderTimeDisplayOptionFromString(std::string_view text)
{
    for (const auto option :
         {RecorderTimeDisplayOption::absolute, RecorderTimeDisplayOption::relative})
        if (text == recorderTimeDisplayOptionText(option))
            return option;
    return std::nullopt;
}

// A null repository is replaced by an empty one with the window from the fields. That fallback
// reads m_fields after `fields` has been moved from, so m_fields must be declared ahead of
// m_repository.
Recorder::Recorder(Fields fields, std::shared_ptr<RecorderRepository> repository,
                   ControlWidgetCallbacks callbacks, RecorderCallbacks recorderCallbacks)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields)),
      m_repository(repository
                       ? std::move(repository)
                       : std::make_shared<RecorderRepository>(m_fields.displayWindowInMicroseconds,
                                                              std::vector<common::SignalInfo>{})),
      m_recorderCallbacks(std::move(recorderCallbacks))
{}

std::shared_ptr<Recorder> Recorder::fromJson(const common::Json& object,
                                             ControlWidgetCallbacks callbacks,
                                             RecorderCallbacks recorderCallbacks)
{
    Fields fields;
    fields.signalIds = readSignalIds(object);

    YAxisRef sharedAxis;
    if (const auto* shared = common::findMember(object, "singleYAxisProperties"))
        sharedAxis = YAxisProperties::fromJson(*shared);

    // The axes are gathered apart because the repository that takes them is built only once the
    // window has been read.
    common::OrderedMap<std::string, YAxisRef> axes;
    if (common::findMember(object, "yAxisProperties")) {
        // An axes object that is present is taken as it stands, even when empty or without an
        // entry for some signal; the fallback below applies only when the member is absent.
        for (const auto& [id, axis] : common::requireObject(object, "yAxisProperties").items())
            axes[id] = YAxisProperties::fromJson(axis);
    } else {
        const auto thickness = saturatingInt64(common::requireDouble(object, "lineThickness"));
        // Axes of records stored without any are transparent and literally named "name".
        for (const auto& id : fields.signalIds)
            axes[id] = YAxisProperties::empty(0, thickness, "name");
    }

    const std::int64_t window = common::requireInt(object, "displayWindow");
    auto repository =
        std::make_shared<RecorderRepository>(window, std::vector<common::SignalInfo>{});
    // Without a stored shared axis the repository keeps the one it was built with.
    if (sharedAxis)
        repository->singleYAxisProperties = sharedAxis;
    for (auto& [id, axis] : axes)
        repository->yAxisProperties[id] = axis;

    parseVersion(object, kClassName);

    fields.lineThickness = common::requireDouble(object, "lineThickness");
    const std::string optionText = common::requireString(object, "timeDisplayOption");
    const auto option = getRecorderTimeDisplayOptionFromString(optionText);
    // An unknown option is refused with its text in the message; no default is put in its place.
    if (!option)
        throw InstrumentReadError("\"timeDisplayOption\": no option is called \"" + optionText +
                                  "\"");
    fields.timeDisplayOption = *option;
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.state = readState(object);
    // These three members may be absent: the record then resolves automatically, has resolution 0
    // and gives each signal its own axis.
    fields.autoResolution = common::optionalBool(object, "autoResolution").value_or(true);
    fields.resolution = common::optionalInt(object, "resolution").value_or(0);
    fields.singleYAxis = common::optionalBool(object, "singleYAxis").value_or(false);
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.displayWindowInMicroseconds = window;
    // The shared-axis flag is held twice, in the fields and in the repository. Both are set from
    // the same value here, before `fields` is moved away.
    repository->singleYAxis = fields.singleYAxis;
    return std::make_shared<Recorder>(std::move(fields), std::move(repository),
                                      std::move(callbacks), std::move(recorderCallbacks));
}

// The window and the axes come from the repository, so changes made there since the record was
// built are written too; the other settings come from m_fields. The shared axis and each entry of
// the axis map must not be null, as they are dereferenced here.
common::Json Recorder::toJson() const
{
    common::Json axes = common::Json::object();
    for (const auto& [id, axis] : m_repository->yAxisProperties)
        axes[id] = axis->toJson();
    return common::Json{
        {"version", kSupportedInstrumentVersion},
        {"lineThickness", m_fields.lineThickness},
        {"displayWindow", m_repository->displayWindow},
        {"autoResolution", m_fields.autoResolution},
        {"resolution", m_fields.resolution},
        {"singleYAxis", m_fields.singleYAxis},
        {"id", m_fields.id},
        {"signals", signalIdsText(m_fields.signalIds)},
        {"timeDisplayOption", recorderTimeDisplayOptionText(m_fields.timeDisplayOption)},
        {"name", m_fields.name},
        {"state", controlWidgetStateText(m_fields.state)},
        {"type", controlWidgetTypeText(ControlWidgetType::recorder)},
        {"showLegend", m_fields.showLegend},
        {"showTitle", m_fields.showTitle},
        {"yAxisProperties", std::move(axes)},
        {"singleYAxisProperties", m_repository->singleYAxisProperties->toJson()},
    };
}

std::shared_ptr<ControlWidget> Recorder::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, RecorderCopy{});
}

// Starts from this record's fields and overwrites just those that a change carries a value for,
// the common ones first. This record stays as it is, and the copy gets the same callbacks.
std::shared_ptr<Recorder> Recorder::copyWith(const ControlWidgetCopy& changes,
                                             const RecorderCopy& own) const
{
    Fields fields = m_fields;
    applyCommonCopy(fields, changes);
    if (changes.displayWindowInMicroseconds)
        fields.displayWindowInMicroseconds = *changes.displayWindowInMicroseconds;
    if (own.lineThickness)
        fields.lineThickness = *own.lineThickness;
    if (own.autoResolution)
        fields.autoResolution = *own.autoResolution;
    if (own.resolution)
        fields.resolution = *own.resolution;
    if (own.singleYAxis)
        fields.singleYAxis = *own.singleYAxis;
    // A repository handed in is adopted, not copied, so its other holders and the new record work
    // on the same state. Otherwise the copy gets a repository object of its own.
    auto repository = own.recorderRepository ? own.recorderRepository : m_repository->copyWith();
    return std::make_shared<Recorder>(std::move(fields), std::move(repository), m_callbacks,
                                      m_recorderCallbacks);
}

} // namespace instruments
