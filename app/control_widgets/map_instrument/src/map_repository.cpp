/*
 * Turns raw navigation samples into one current position per group and a track of past positions.
 * Data enters through addDataEvent, which sorts an event's values by group and quantity and hands
 * each complete group to addRawData; that builds a MapPoint and puts it in both m_tracks and
 * m_fixes. MapTrack refuses repeats through a hash lookup, so MapPointHash must agree with
 * MapPoint's equality. Tracks are held by shared pointer and fixes by value, which decides what a
 * copied repository still shares with its source.
 */
#include "quorvane/map/map_repository.h"

#include "quorvane/instruments/signal_utilities.h"
#include "quorvanem/common/number_text.h"

#include <cmath>
#include <functional>
#include <optional>

namespace map {

namespace {

// Mixing in the shifted seed makes the result depend on order, so latitude 10 with longitude 20
// does not simply hash like 20 with 10.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The word in a signal's name that tells each quantity.
enum Quantity
{
    kLatitude,
    kLongitude,
    kAltitude,
    kStatus,
    kTrackAngle,
    kUtcTime,
    kUsedSatellites,
    kVelocity,
    kQuantityCount,
};
// Indexed by Quantity, so the words must stay in the enumerators' order. A word left out would
// leave a null pointer at the end, which the name search in addDataEvent would then read.
constexpr const char* kQuantityWords[kQuantityCount] = {
    "Latitude",    "Longitude", "Altitude",        "NMEA status",
    "Track angle", "UTC time",  "Used satellites", "Velocity"};

// A batch yields just its last sample and a plain vector comes back whole; as callers take back(),
// both give the newest value. An empty result means the signal has no data.
std::vector<double> valuesOf(const SignalData& data)
{
    if (const auto* batch = std::get_if<common::SignalBatch>(&data)) {
        if (batch->isEmpty())
            return {};
        return {batch->valueAt(batch->sampleCount() - 1)};
    }
    return std::get<std::vector<double>>(data);
}

} // namespace

std::string MapPoint::toString() const
{
    return "MapPoint{latitude: " + common::numberText(latitude) +
           ", longitude: " + common::numberText(longitude) +
           ", altitude: " + common::numberText(altitude) +
           ", status: " + (status ? "true" : "false") +
           ", trackAngle: " + common::numberText(trackAngle) +
           ", utcTime: " + common::numberText(utcTime) +
           ", usedSatellites: " + common::integerText(usedSatellites) +
           ", velocity: " + common::numberText(velocity) + "}";
}

common::Json MapPoint::toJson() const
{
    return common::Json{{"latitude", latitude},
                        {"longitude", longitude},
                        {"altitude", altitude},
                        {"status", status},
                        {"trackAngle", trackAngle},
                        {"utcTime", utcTime},
                        {"usedSatellites", usedSatellites},
                        {"velocity", velocity}};
}

// Points that compare equal must hash alike or the track's lookup misses them. std::hash keeps to
// this for 0.0 and -0.0, which are equal but differ in their bits.
std::size_t MapPointHash::operator()(const MapPoint& point) const noexcept
{
    const std::hash<double> h;
    std::size_t seed = 0;
    for (const double field : {point.latitude, point.longitude, point.altitude, point.trackAngle,
                               point.utcTime, point.velocity})
        combine(seed, h(field));
    combine(seed, std::hash<bool>{}(point.status));
    combine(seed, std::hash<std::int64_t>{}(point.usedSatellites));
    return seed;
}

// Returns false when an equal point is still in the track, wherever it stands, and leaves that
// point in its place.
bool MapTrack::add(const MapPoint& point)
{
    // A point with a NaN field equals nothing: it is always new and never looked up.
    const bool comparable = point == point;
    if (comparable && m_lookup.contains(point))
        return false;
    if (m_points.size() >= m_limit) {
        // The lookup entry goes first, because pop_front destroys the point used as its key.
        // Erasing a point with a NaN field finds no entry and changes nothing.
        m_lookup.erase(m_points.front());
        m_points.pop_front();
    }
    m_points.push_back(point);
    if (comparable)
        m_lookup.insert(point);
    return true;
}

// The copy gets its own maps but the same MapTrack objects: a point added to an existing group
// shows in both repositories, while new groups, removed groups and fixes stay apart.
std::shared_ptr<MapRepository> MapRepository::copyWith() const
{
    auto copy = std::make_shared<MapRepository>(m_zoom);
    copy->m_tracks = m_tracks;
    copy->m_fixes = m_fixes;
    return copy;
}

// 600 with unit ' gives 10, and 36000 with unit " gives 10. Any other unit, the empty one
// included, is taken as degrees already.
double convertToDegrees(double value, const std::string& unit)
{
    if (unit == "'")
        return value / 60.0;
    if (unit == "\"")
        return value / 3600.0;
    return value;
}

void MapRepository::addRawData(const std::string& group, const std::vector<double>& altitude,
                               const std::vector<double>& latitude, const std::string& latitudeUnit,
                               const std::vector<double>& longitude,
                               const std::string& longitudeUnit, const std::vector<double>& status,
                               const std::vector<double>& trackAngle,
                               const std::vector<double>& usedSatellites,
                               const std::vector<double>& utcTime,
                               const std::vector<double>& velocity)
{
    // Erasing up front means that empty latitude data leaves the group without a current fix while
    // its track stays. It also puts a group that is fed again behind the others in m_fixes, an
    // order the tests check.
    m_fixes.erase(group);
    if (latitude.empty())
        return;
    const auto last = [](const std::vector<double>& values) {
        return values.empty() ? std::nan("") : values.back();
    };
    MapPoint point;
    point.latitude = convertToDegrees(latitude.back(), latitudeUnit);
    point.longitude = convertToDegrees(last(longitude), longitudeUnit);
    point.altitude = last(altitude);
    // A missing status is NaN here, and NaN differs from 0.0, so it counts as true.
    point.status = last(status) != 0.0;
    point.trackAngle = last(trackAngle);
    point.utcTime = last(utcTime);
    const double satellites = last(usedSatellites);
    // Converting a NaN or infinity to an integer is undefined, hence the check. Truncation goes
    // towards zero: 7.9 gives 7 and -2.5 gives -2.
    point.usedSatellites =
        std::isfinite(satellites) ? static_cast<std::int64_t>(std::trunc(satellites)) : 0;
    point.velocity = last(velocity);
    // The first fix of a group finds a null pointer here, which operator[] has just inserted.
    auto& track = m_tracks[group];
    if (!track)
        track = std::make_shared<MapTrack>();
    track->add(point);
    // Stored even when the track refused the point as a repeat, since the old fix was erased
    // above.
    m_fixes[group] = point;
}

// Drops this repository's pointer only; a copy that shares the track keeps it.
void MapRepository::removeGroup(const std::string& group)
{
    m_tracks.erase(group);
    m_fixes.erase(group);
}

// Returns true only when every group was complete. The pass stops at the first group that is not,
// so groups before it are already stored and those after it are left as they were.
bool MapRepository::addDataEvent(const std::vector<common::SignalInfo>& infos,
                                 const MapDataEvent& event)
{
    std::vector<std::string> ids;
    ids.reserve(infos.size());
    for (const auto& info : infos)
        ids.push_back(info.id);
    const auto groups = instruments::signal_utilities::getGpsSignalGroups(ids);
    if (groups.empty())
        return false;

    // Per group, the signals with data in this event, in the instrument's order.
    struct Entry
    {
        // Points into infos, which outlives the tables.
        const common::SignalInfo* info;
        std::vector<double> values;
    };
    std::vector<std::vector<Entry>> tables;
    for (const auto& [group, groupIds] : groups) {
        std::vector<Entry> table;
        for (const auto& id : groupIds) {
            const auto data = event.find(id);
            if (data == event.end())
                continue;
            auto values = valuesOf(data->second);
            if (values.empty())
                continue;
            const common::SignalInfo* info = nullptr;
            for (const auto& candidate : infos)
                if (candidate.id == id) {
                    info = &candidate;
                    break;
                }
            table.push_back({info, std::move(values)});
        }
        tables.push_back(std::move(table));
    }
    // Without data for the first group the whole event is dropped, even if later groups have some.
    if (tables.front().empty())
        return false;

    // Tables were filled in the order of groups, so counting along pairs each group with its own
    // table.
    std::size_t index = 0;
    for (const auto& [group, groupIds] : groups) {
        const auto& table = tables[index++];
        const Entry* found[kQuantityCount] = {};
        // The first entry whose name holds the word, in exact case, and whose id holds the group
        // wins; the break leaves just the innermost loop.
        for (int q = 0; q < kQuantityCount; ++q)
            for (const auto& entry : table)
                if (entry.info->name.find(kQuantityWords[q]) != std::string::npos &&
                    entry.info->id.find(group) != std::string::npos) {
                    found[q] = &entry;
                    break;
                }
        for (const auto* entry : found)
            if (!entry)
                return false;
        // Stops here before addRawData would turn the value into 0. back() has an element to read,
        // as signals without values were kept out of the tables.
        if (!std::isfinite(found[kUsedSatellites]->values.back()))
            return false;
        addRawData(group, found[kAltitude]->values, found[kLatitude]->values,
                   found[kLatitude]->info->unit, found[kLongitude]->values,
                   found[kLongitude]->info->unit, found[kStatus]->values,
                   found[kTrackAngle]->values, found[kUsedSatellites]->values,
                   found[kUtcTime]->values, found[kVelocity]->values);
    }
    return true;
}

} // namespace map
