/*
 * Checks how map records are read, written and copied, and how the repository turns raw values and
 * data events into fixes and tracks. The widget tests start from the text in kStored and then
 * change single keys or make copies. The event tests pair benchGroup with eventFor, which match
 * signals and values by position, so both must keep to one order of quantities. Results are read
 * back through tracks() and currentFixes().
 */
#include "quorvane/map/map_settings.h"
#include "quorvane/map/map_widget.h"
#include "quorvanem/common/json_access.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using common::parseJson;
using instruments::ControlWidgetState;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The other fields keep MapPoint's defaults, so two of these points are equal exactly when their
// latitudes are.
map::MapPoint at(double latitude)
{
    map::MapPoint point;
    point.latitude = latitude;
    return point;
}

// The bench's navigation channels: ids "/<device>/IO/Navigation<n>/Sig/<local id>".
std::vector<common::SignalInfo> benchGroup(const std::string& group, const char* latitudeUnit = "°",
                                           bool withUtc = true)
{
    struct Row
    {
        const char* localId;
        const char* name;
        const char* unit;
    };
    // The row order gives the values passed to eventFor their meaning. Some names differ from the
    // local id, as in "NMEA status" and "NMEAStatus"; the repository matches quantities by name
    // and groups by id.
    const Row rows[] = {{"Latitude", "Latitude", latitudeUnit},
                        {"Longitude", "Longitude", "°"},
                        {"Altitude", "Altitude", "m"},
                        {"NMEAStatus", "NMEA status", ""},
                        {"TrackAngle", "Track angle", "°"},
                        {"UtcTime", "UTC time", "s"},
                        {"UsedSatellites", "Used satellites", ""},
                        {"Velocity", "Velocity", "m/s"}};
    std::vector<common::SignalInfo> infos;
    for (const auto& row : rows) {
        // Leaves seven signals, which makes the group incomplete for addDataEvent.
        if (!withUtc && std::string(row.localId) == "UtcTime")
            continue;
        common::SignalInfo info;
        info.id = "/dev/IO/" + group + "/Sig/" + row.localId;
        info.name = row.name;
        info.unit = row.unit;
        infos.push_back(info);
    }
    return infos;
}

// One value per quantity, in the order of benchGroup.
map::MapDataEvent eventFor(const std::vector<common::SignalInfo>& infos, std::vector<double> values)
{
    map::MapDataEvent event;
    // Even positions become batches and odd ones plain vectors, so both kinds of SignalData are
    // covered. The leading -1.0 in a batch shows up in the results if anything but the last sample
    // is read. The loop ends with the shorter list.
    for (std::size_t i = 0; i < infos.size() && i < values.size(); ++i)
        event.insert_or_assign(infos[i].id, i % 2 == 0
                                                ? map::SignalData(common::SignalBatch::linear(
                                                      std::vector<double>{-1.0, values[i]}, 0, 1))
                                                : map::SignalData(std::vector<double>{values[i]}));
    return event;
}

// The escaped quotes belong to JSON text held inside strings. Colours are decimal there:
// 4294901760 is 0xFFFF0000, the value checked below.
const char* const kStored =
    R"({"version":1,"id":"map_1","type":"ControlWidgetType.map",)"
    R"("signals":"[\"/dev/IO/Navigation0/Sig/Latitude\",\"/dev/IO/Navigation1/Sig/Latitude\"]",)"
    R"("showLegend":true,"showTitle":false,"name":"Fleet","state":"ControlWidgetState.viewing",)"
    R"("colors":"{\"Navigation0\":4294901760,\"Navigation1\":4280391411}",)"
    R"("lineThickness":"{\"Navigation0\":3,\"Navigation1\":1}",)"
    R"("showPaths":"{\"Navigation0\":false,\"Navigation1\":true}","zoom":15.0})";

TEST(MapWidget, WritesExactJsonAndReadsItBack)
{
    const auto widget = map::MapWidget::fromJson(parseJson(kStored), {});
    // Compares text and not parsed values, so key order and number format such as 15.0 are held
    // fixed as well.
    EXPECT_EQ(common::writeJson(widget->toJson()), kStored);
    EXPECT_EQ(widget->type(), instruments::ControlWidgetType::map);
    EXPECT_EQ(widget->state(), ControlWidgetState::viewing);
    EXPECT_EQ(widget->dataType(), instruments::DataType::recorder);
    EXPECT_EQ(widget->displayWindowInMicroseconds(), 0);
    EXPECT_FALSE(widget->needUpdate());
    EXPECT_EQ(widget->colors().at("Navigation0"), 0xFFFF0000u);
    EXPECT_EQ(widget->mapRepository()->zoom(), 15.0);
    EXPECT_TRUE(widget->mapRepository()->tracks().empty());
    EXPECT_EQ(widget->tileUrlTemplate(), map::mapSettings().tileUrlTemplate.toStdString());
    EXPECT_EQ(widget->userAgentPackageName(), map::mapSettings().appIdentifier.toStdString());

    // Zoom is changed on the repository alone, so the second read shows that toJson takes it from
    // there. The widget read back has a repository of its own.
    widget->mapRepository()->setZoom(12.5);
    const auto again = map::MapWidget::fromJson(widget->toJson(), {});
    EXPECT_EQ(again->mapRepository()->zoom(), 12.5);
    EXPECT_NE(again->mapRepository(), widget->mapRepository());
}

// Taking the version out as well shows that a record without one is still read.
TEST(MapWidget, MissingOptionalKeysFallBackPerGroup)
{
    auto object = parseJson(kStored);
    object.erase("lineThickness");
    object.erase("showPaths");
    object.erase("zoom");
    object.erase("version");
    const auto widget = map::MapWidget::fromJson(object, {});
    // The two entries come from the two groups named in the signal ids, not from the colours.
    ASSERT_EQ(widget->lineThickness().size(), 2u);
    EXPECT_EQ(widget->lineThickness().at("Navigation0"), 1);
    EXPECT_EQ(widget->lineThickness().at("Navigation1"), 1);
    EXPECT_TRUE(widget->showPaths().at("Navigation0"));
    EXPECT_TRUE(widget->showPaths().at("Navigation1"));
    EXPECT_EQ(widget->mapRepository()->zoom(), 15.0);
    // The default must be written as a floating-point number, "15.0" and not "15".
    EXPECT_EQ(common::writeJson(widget->toJson().at("zoom")), "15.0");
}

TEST(MapWidget, BrokenRecordsFailTheRead)
{
    // Each case changes one key of a valid record. A null value removes the key, and a null
    // message accepts any JsonError. The "signals" cases fail at different depths: an array where
    // a string is due, text that parses but holds a number, and text that does not parse.
    const struct
    {
        const char* key;
        common::Json value;
        const char* message;
    } cases[] = {
        {"id", nullptr, nullptr},
        {"signals", common::Json::array({"a"}), nullptr},
        {"signals", "[1]", nullptr},
        {"signals", "[", nullptr},
        {"showLegend", "true", nullptr},
        {"state", "viewing", nullptr},
        {"state", "ControlWidgetState.Viewing", nullptr},
        {"colors", "{\"g\":\"red\"}", nullptr},
        {"lineThickness", "{\"g\":1.5}", nullptr},
        {"version", 2, "MapWidget config version 2 is newer than supported 1"},
        {"version", "2", "MapWidget config version 2 is newer than supported 1"},
    };
    for (const auto& c : cases) {
        auto object = parseJson(kStored);
        if (c.value.is_null())
            object.erase(c.key);
        else
            object[c.key] = c.value;
        try {
            map::MapWidget::fromJson(object, {});
            // Reached only if the read succeeds. An exception of another type passes the catch
            // below and fails the test as well.
            ADD_FAILURE() << c.key << " " << c.value.dump();
        } catch (const common::JsonError& error) {
            if (c.message) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    }
}

// Follows callbacks, repository and per-group maps through several copies, to show which of them
// are shared and which are separate.
TEST(MapWidget, CopiesShareTheRepositoryAndKeepTheCallbacks)
{
    int changes = 0;
    int pagesBuilt = 0;
    instruments::ControlWidgetCallbacks callbacks;
    callbacks.changeWidget = [&](auto) {
        ++changes;
    };
    // The settings-page builder the view loader gives every record.
    callbacks.settingsWidget = [&](const instruments::ControlWidget&) -> QWidget* {
        ++pagesBuilt;
        return nullptr;
    };
    const auto source = map::MapWidget::fromJson(parseJson(kStored), callbacks);

    // Besides the state, this change carries callbacks and needUpdate, neither of which may reach
    // the copy.
    instruments::ControlWidgetCopy stateOnly;
    stateOnly.state = ControlWidgetState::previewing;
    instruments::ControlWidgetCallbacks others;
    others.changeWidget = [](auto) {
    };
    others.settingsWidget = [](const instruments::ControlWidget&) -> QWidget* {
        ADD_FAILURE() << "a copy took the builder it was given";
        return nullptr;
    };
    stateOnly.callbacks = others;
    stateOnly.needUpdate = true;
    // The second argument selects the overload that returns a MapWidget, so its members can be
    // used without a cast.
    const auto copy = source->copyWith(stateOnly, {});
    EXPECT_EQ(copy->state(), ControlWidgetState::previewing);
    // Expects the source's whole JSON with just the state replaced, so any other field that
    // changed would show.
    auto expected = source->toJson();
    expected["state"] = "ControlWidgetState.previewing";
    EXPECT_EQ(copy->toJson(), expected);
    EXPECT_FALSE(copy->needUpdate());
    // The null argument does no harm, as the lambda ignores it and just counts. A count of 1
    // proves that the copy holds the source's callback and not the one in others.
    copy->callbacks().changeWidget(nullptr);
    EXPECT_EQ(changes, 1);
    copy->callbacks().settingsWidget(*copy);
    EXPECT_EQ(pagesBuilt, 1);

    // Sharing: the record's copy shares its repository unless given one; the
    // repository's copy has maps of its own holding the same track objects.
    EXPECT_EQ(copy->mapRepository(), source->mapRepository());
    // The arguments start with altitude, so this fix has altitude 1, latitude 10, longitude 20 and
    // UTC time 100.
    source->mapRepository()->addRawData("Navigation0", {1}, {10}, "°", {20}, "°", {1}, {0}, {5},
                                        {100}, {0});
    const auto preview = source->mapRepository()->copyWith();
    map::MapWidgetCopy ownRepository;
    ownRepository.mapRepository = preview;
    const auto withOwn = source->copyWith({}, ownRepository);
    EXPECT_EQ(withOwn->mapRepository(), preview);
    EXPECT_EQ(preview->tracks().at("Navigation0"),
              source->mapRepository()->tracks().at("Navigation0"));
    // Fed through the preview alone. The source's track still grows to 2 points because the track
    // object is shared, while its fix stays at latitude 10 because fixes are copied.
    preview->addRawData("Navigation0", {1}, {11}, "°", {20}, "°", {1}, {0}, {5}, {101}, {0});
    EXPECT_EQ(source->mapRepository()->tracks().at("Navigation0")->size(), 2u);
    EXPECT_EQ(source->mapRepository()->currentFixes().at("Navigation0").latitude, 10);
    // Removes the preview's pointer to the track; the source's map still holds it.
    preview->removeGroup("Navigation0");
    EXPECT_TRUE(source->mapRepository()->tracks().contains("Navigation0"));

    // The per-group maps are values: a copy's new colours leave the source's.
    map::GroupColors colors = source->colors();
    colors["Navigation0"] = 0xFF000000;
    map::MapWidgetCopy recolour;
    recolour.colors = colors;
    const auto recoloured = source->copyWith({}, recolour);
    EXPECT_EQ(recoloured->colors().at("Navigation0"), 0xFF000000u);
    EXPECT_EQ(source->colors().at("Navigation0"), 0xFFFF0000u);
    // The call goes through a base pointer, which covers the one-argument copyWith that code
    // without knowledge of maps uses.
    const auto base = std::shared_ptr<instruments::ControlWidget>(source)->copyWith({});
    EXPECT_EQ(base->toJson(), source->toJson());
    base->callbacks().settingsWidget(*base);
    recoloured->callbacks().settingsWidget(*recoloured);
    // One call each from copy, base and recoloured: all three reached the builder given to the
    // source.
    EXPECT_EQ(pagesBuilt, 3);
}

TEST(MapRepository, FixesFromRawValues)
{
    // Units, status and satellites are varied together. 600 minutes and 36000 seconds both make 10
    // degrees, 7.9 satellites become 7 and -2.5 become -2, and a NaN status counts as true.
    const struct
    {
        const char* name;
        double latitude;
        const char* unit;
        double status;
        double satellites;
        double wantLatitude;
        bool wantStatus;
        std::int64_t wantSatellites;
    } cases[] = {
        {"minutes", 600, "'", 0, 7.9, 10, false, 7},
        {"seconds", 36000, "\"", 1, 7, 10, true, 7},
        {"degrees", 600, "°", kNaN, -2.5, 600, true, -2},
    };
    for (const auto& c : cases) {
        map::MapRepository repository;
        // The leading 0 in the latitudes must be ignored, as the fix takes the last value.
        repository.addRawData("G", {5}, {0, c.latitude}, c.unit, {7}, "°", {c.status}, {90},
                              {c.satellites}, {1}, {3});
        const auto& fix = repository.currentFixes().at("G");
        EXPECT_EQ(fix.latitude, c.wantLatitude) << c.name;
        EXPECT_EQ(fix.status, c.wantStatus) << c.name;
        EXPECT_EQ(fix.usedSatellites, c.wantSatellites) << c.name;
    }
    map::MapRepository repository;
    repository.addRawData("G", {5}, {1}, "°", {7}, "°", {1}, {90}, {4}, {1}, {3});
    repository.addRawData("H", {5}, {2}, "°", {7}, "°", {1}, {90}, {4}, {1}, {3});
    // Repeats the first fix of G. The track refuses it and stays at one point, yet the current fix
    // is erased and stored anew, which is why H now comes first.
    repository.addRawData("G", {5}, {1}, "°", {7}, "°", {1}, {90}, {4}, {1}, {3});
    EXPECT_EQ(repository.tracks().at("G")->size(), 1u);
    EXPECT_EQ(repository.currentFixes().begin()->first, "H");
    // Only the UTC time differs, from 1 to 2, and that is enough for a new track point.
    repository.addRawData("G", {5}, {1}, "°", {7}, "°", {1}, {90}, {4}, {2}, {3});
    EXPECT_EQ(repository.tracks().at("G")->size(), 2u);
    EXPECT_EQ(repository.currentFixes().at("G").toString(),
              "MapPoint{latitude: 1.0, longitude: 7.0, altitude: 5.0, status: true, "
              "trackAngle: 90.0, utcTime: 2.0, usedSatellites: 4, velocity: 3.0}");
    EXPECT_EQ(common::writeJson(repository.currentFixes().at("G").toJson()),
              R"({"latitude":1.0,"longitude":7.0,"altitude":5.0,"status":true,)"
              R"("trackAngle":90.0,"utcTime":2.0,"usedSatellites":4,"velocity":3.0})");
    // Empty data clears the current fix but leaves both points in the track.
    repository.addRawData("G", {}, {}, "°", {}, "°", {}, {}, {}, {}, {});
    EXPECT_FALSE(repository.currentFixes().contains("G"));
    EXPECT_EQ(repository.tracks().at("G")->size(), 2u);
}

// With a limit of 3, adding 0 to 4 leaves 2, 3, 4. Adding 1 then drops 2, and adding 4 again is
// refused.
TEST(MapRepository, TracksAreBoundedAndNaNFixesNeverMatch)
{
    map::MapTrack track(3);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(track.add(at(double(i))));
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track.points().front().latitude, 2);
    EXPECT_FALSE(track.contains(at(1)));
    // Point 1 was pushed out earlier and must have left the lookup too, or this add would be
    // refused.
    EXPECT_TRUE(track.add(at(1)));
    EXPECT_FALSE(track.add(at(4)));
    const map::MapPoint nan = at(kNaN);
    // From 3, 4, 1 the two NaN points make 1, NaN, NaN. Both go in, since a point with a NaN field
    // is not equal even to itself.
    EXPECT_TRUE(track.add(nan));
    EXPECT_TRUE(track.add(nan));
    // Pushes out the 1 and both NaN points, leaving 10, 11, 12; NaN points count towards the limit
    // like others.
    for (int i = 10; i < 13; ++i)
        track.add(at(double(i)));
    EXPECT_EQ(track.size(), 3u);
    EXPECT_EQ(track.points().front().latitude, 10);
}

TEST(MapRepository, DataEventsOfTheBenchGiveAllEightQuantities)
{
    auto infos = benchGroup("Navigation0");
    const auto second = benchGroup("Navigation1");
    infos.insert(infos.end(), second.begin(), second.end());
    map::MapRepository repository;
    // Eight values per group in benchGroup's order. Status 4 reads as true and 0 as false, and 9.7
    // satellites are cut to 9.
    auto event = eventFor(
        infos, {48.2, 16.4, 180, 4, 91, 1234.5, 9.7, 12.5, 47.1, 15.4, 170, 0, 45, 1235.5, 6, 3.5});
    ASSERT_TRUE(repository.addDataEvent(infos, event));
    EXPECT_EQ(repository.currentFixes().at("Navigation0"),
              (map::MapPoint{48.2, 16.4, 180, true, 91, 1234.5, 9, 12.5}));
    EXPECT_EQ(repository.currentFixes().at("Navigation1"),
              (map::MapPoint{47.1, 15.4, 170, false, 45, 1235.5, 6, 3.5}));

    // Nothing for the first group: nothing changes, though the second has data.
    map::MapDataEvent onlySecond;
    for (const auto& [id, data] : eventFor(infos, std::vector<double>(16, 1.0)))
        if (id.find("Navigation1") != std::string::npos)
            onlySecond.insert_or_assign(id, data);
    // An empty batch must count as no data, so the first group's table stays empty although its
    // latitude has an entry in the event.
    onlySecond.insert_or_assign(infos[0].id, common::SignalBatch::empty());
    EXPECT_FALSE(repository.addDataEvent(infos, onlySecond));
    // Had the event been used, this would read 1.0.
    EXPECT_EQ(repository.currentFixes().at("Navigation1").latitude, 47.1);

    // A non-finite used-satellite value stops the pass at its group.
    event = eventFor(infos, {1, 1, 1, 1, 1, 1, kNaN, 1, 2, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_FALSE(repository.addDataEvent(infos, event));
    EXPECT_EQ(repository.currentFixes().at("Navigation0").latitude, 48.2);
    EXPECT_EQ(repository.currentFixes().at("Navigation1").latitude, 47.1);
}

// Puts an incomplete group between two complete ones, so the test sees what happens on either side
// of the stop.
TEST(MapRepository, AGroupWithoutUtcTimeStopsThePassThere)
{
    auto infos = benchGroup("Navigation0");
    const auto noUtc = benchGroup("Navigation1", "°", false);
    infos.insert(infos.end(), noUtc.begin(), noUtc.end());
    const auto third = benchGroup("Navigation2");
    infos.insert(infos.end(), third.begin(), third.end());
    map::MapRepository repository;
    // In each round the first group is stored although the call returns false. The second round
    // shows that a failed pass does not block the next one.
    for (int round = 0; round < 2; ++round) {
        const double v = round + 1;
        const auto event = eventFor(infos, std::vector<double>(infos.size(), v));
        EXPECT_FALSE(repository.addDataEvent(infos, event));
        EXPECT_EQ(repository.currentFixes().at("Navigation0").latitude, v);
        EXPECT_FALSE(repository.currentFixes().contains("Navigation1"));
        EXPECT_FALSE(repository.currentFixes().contains("Navigation2"));
    }
    // The rounds fed 1 and then 2, so the two points differ and both are kept.
    EXPECT_EQ(repository.tracks().at("Navigation0")->size(), 2u);
}

} // namespace
