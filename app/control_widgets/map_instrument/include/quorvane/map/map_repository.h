#pragma once

// The map instrument's live state: one track and one current fix per GPS group.

#include "quorvanem/common/json.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_batch.h"
#include "quorvanem/common/signal_info.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace map {

struct MapPoint
{
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    bool status = false;
    double trackAngle = 0.0;
    double utcTime = 0.0;
    std::int64_t usedSatellites = 0;
    double velocity = 0.0;

    // A NaN field makes a point unequal to every point, itself included.
    friend bool operator==(const MapPoint&, const MapPoint&) = default;

    // "MapPoint{latitude: <v>, …, velocity: <v>}".
    std::string toString() const;
    common::Json toJson() const;
};

struct MapPointHash
{
    std::size_t operator()(const MapPoint& point) const noexcept;
};

// The fixes of one group in arrival order, each distinct fix once, at most
// kMaxPoints (the oldest go first).
class MapTrack
{
public:
    static constexpr std::size_t kMaxPoints = 100000;

    explicit MapTrack(std::size_t limit = kMaxPoints) : m_limit(limit) {}

    // False when an equal point is already in the track.
    bool add(const MapPoint& point);
    bool contains(const MapPoint& point) const { return m_lookup.contains(point); }
    std::size_t size() const { return m_points.size(); }
    const std::deque<MapPoint>& points() const { return m_points; }

private:
    std::size_t m_limit;
    std::deque<MapPoint> m_points;
    std::unordered_set<MapPoint, MapPointHash> m_lookup;
};

// New data of one signal in one data event.
using SignalData = std::variant<std::vector<double>, common::SignalBatch>;
using MapDataEvent = std::map<std::string, SignalData>;

class MapRepository
{
public:
    using Tracks = common::OrderedMap<std::string, std::shared_ptr<MapTrack>>;
    using Fixes = common::OrderedMap<std::string, MapPoint>;

    static constexpr double kDefaultZoom = 15.0;

    explicit MapRepository(double zoom = kDefaultZoom) : m_zoom(zoom) {}

    double zoom() const { return m_zoom; }
    void setZoom(double zoom) { m_zoom = zoom; }
    const Tracks& tracks() const { return m_tracks; }
    // In the order the groups were last updated.
    const Fixes& currentFixes() const { return m_fixes; }

    // New maps holding the same entries: the track objects are shared.
    std::shared_ptr<MapRepository> copyWith() const;

    // Each list holds the group's new values of one quantity, oldest first.
    void addRawData(const std::string& group, const std::vector<double>& altitude,
                    const std::vector<double>& latitude, const std::string& latitudeUnit,
                    const std::vector<double>& longitude, const std::string& longitudeUnit,
                    const std::vector<double>& status, const std::vector<double>& trackAngle,
                    const std::vector<double>& usedSatellites, const std::vector<double>& utcTime,
                    const std::vector<double>& velocity);
    // Forgets a group's track and fix (its signals left the instrument).
    void removeGroup(const std::string& group);

    // One data event of the instrument turned into fixes. True after a complete
    // pass; false when the event held nothing for the first group or a group
    // lacked a quantity or a usable value (the groups before it keep their fixes).
    bool addDataEvent(const std::vector<common::SignalInfo>& infos, const MapDataEvent& event);

private:
    double m_zoom;
    Tracks m_tracks;
    Fixes m_fixes;
};

// "'" (minutes) → /60, "\"" (seconds) → /3600, else unchanged.
double convertToDegrees(double value, const std::string& unit);

} // namespace map
