#pragma once

// The map instrument's record: its stored settings per GPS group and the
// repository of its live tracks.

#include "quorvane/instruments/control_widget.h"
#include "quorvane/map/map_repository.h"
#include "quorvanem/common/ordered_collections.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map {

using GroupColors = common::OrderedMap<std::string, std::uint32_t>;
using GroupThickness = common::OrderedMap<std::string, std::int64_t>;
using GroupFlags = common::OrderedMap<std::string, bool>;

// The map's own named values of copyWith.
struct MapWidgetCopy
{
    std::optional<GroupColors> colors;
    std::optional<GroupThickness> lineThickness;
    std::optional<GroupFlags> showPaths;
    std::shared_ptr<MapRepository> mapRepository;
    // Accepted and ignored: the record keeps the built-in template and identifier.
    std::optional<std::string> tileUrlTemplate;
    std::optional<std::string> userAgentPackageName;
};

class MapWidget final : public instruments::ControlWidget
{
public:
    static constexpr const char* kClassName = "MapWidget";

    struct Fields
    {
        std::vector<std::string> signalIds;
        std::string id;
        std::string name;
        bool showLegend = false;
        bool showTitle = false;
        instruments::ControlWidgetState state = instruments::ControlWidgetState::editing;
        GroupColors colors;
        GroupThickness lineThickness;
        GroupFlags showPaths;
    };

    // A record without a repository gets a new one. The callbacks are the
    // creator's, its settings-page builder among them; every copy keeps them.
    MapWidget(Fields fields, std::shared_ptr<MapRepository> repository,
              instruments::ControlWidgetCallbacks callbacks);

    // Fails with common::JsonTypeError for a missing or mistyped required key,
    // instruments::InstrumentReadError for an unknown state or a newer version.
    // The record gets a new repository at the stored zoom.
    static std::shared_ptr<MapWidget> fromJson(const common::Json& object,
                                               instruments::ControlWidgetCallbacks callbacks);

    instruments::ControlWidgetType type() const override
    {
        return instruments::ControlWidgetType::map;
    }
    const std::vector<std::string>& signalIds() const override { return m_fields.signalIds; }
    instruments::ControlWidgetState state() const override { return m_fields.state; }
    const std::string& id() const override { return m_fields.id; }
    const std::string& name() const override { return m_fields.name; }
    bool showLegend() const override { return m_fields.showLegend; }
    bool showTitle() const override { return m_fields.showTitle; }
    instruments::DataType dataType() const override { return instruments::DataType::recorder; }
    std::int64_t displayWindowInMicroseconds() const override { return 0; }
    bool needUpdate() const override { return false; }
    const instruments::ControlWidgetCallbacks& callbacks() const override { return m_callbacks; }

    const GroupColors& colors() const { return m_fields.colors; }
    const GroupThickness& lineThickness() const { return m_fields.lineThickness; }
    const GroupFlags& showPaths() const { return m_fields.showPaths; }
    const std::shared_ptr<MapRepository>& mapRepository() const { return m_repository; }
    // Always the built-in template and the app identifier.
    std::string tileUrlTemplate() const;
    std::string userAgentPackageName() const;

    common::Json toJson() const override;
    std::shared_ptr<instruments::ControlWidget>
    copyWith(const instruments::ControlWidgetCopy& changes) const override;
    // Keeps the callbacks and, unless given one, shares the repository.
    std::shared_ptr<MapWidget> copyWith(const instruments::ControlWidgetCopy& changes,
                                        const MapWidgetCopy& own) const;

private:
    Fields m_fields;
    std::shared_ptr<MapRepository> m_repository;
    instruments::ControlWidgetCallbacks m_callbacks;
};

} // namespace map
