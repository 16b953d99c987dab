/*
 * Checks the three layers of the vector scope without a running data source. The phase tests feed
 * numbered ids and values to phasesFromValues, so that each expected number tells which slot it
 * was read from. The record tests take one stored JSON text through fromJson, toJson and copyWith.
 * The view test drives a whole widget: callbacks stand in for the signal catalogue, values go in
 * through the data channel, and the gauge or the message labels show the outcome. Its steps build
 * on each other, because each setRecord works on the state left by the previous one.
 */
#include "quorvane/gauges/vector_scope.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/vector_scope/vector_scope_phases.h"
#include "quorvane/vector_scope/vector_scope_view.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvanem/common/json_access.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

// Ids are numbered from 0, so the number in an id is also its slot: ids(3) gives dev/s0, dev/s1
// and dev/s2.
std::vector<std::string> ids(int count)
{
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back("dev/s" + std::to_string(i));
    return result;
}

// Slot i holds the value 10 + i.
common::LiveData valuesFor(const std::vector<std::string>& list)
{
    common::LiveData values;
    for (std::size_t i = 0; i < list.size(); ++i)
        values.insert_or_assign(list[i], std::optional<double>(10.0 + double(i)));
    return values;
}

// Pins which slot feeds which field. Phase p takes voltage, current and phi from slots 3p, 3p + 1
// and 3p + 2. With three phases, slots 9 and 10 hold the voltage angles of the second and third
// phase, and the frequency follows in slot 11; with one phase it is in slot 3.
TEST(VectorScopePhases, SlotTable)
{
    struct Case
    {
        int idCount;
        int phaseCount;
        bool frequencyShown;
        int phases;
        std::vector<double> voltageAngles;
        std::optional<double> frequency;
    };
    // Since slot i holds 10 + i, angles 19 and 20 come from slots 9 and 10, frequency 13 from slot
    // 3 and 21 from slot 11. The frequency stays empty when its slot is absent (3 or 11 ids) or
    // when it is not to be shown. Eight ids are too few for three phases, and a phase count of 0
    // gives no result; two phases do work with eight ids, but both angles are 0.
    const std::vector<Case> cases{
        {3, 1, true, 1, {0}, std::nullopt},  {4, 1, true, 1, {0}, 13.0},
        {4, 1, false, 1, {0}, std::nullopt}, {11, 3, true, 3, {0, 19, 20}, std::nullopt},
        {12, 3, true, 3, {0, 19, 20}, 21.0}, {12, 3, false, 3, {0, 19, 20}, std::nullopt},
        {8, 3, true, 0, {}, std::nullopt},   {8, 2, true, 2, {0, 0}, std::nullopt},
        {8, 0, true, 0, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto list = ids(c.idCount);
        const auto data = phasesFromValues(list, valuesFor(list), {c.phaseCount, c.frequencyShown});
        const std::string label =
            std::to_string(c.idCount) + " ids, " + std::to_string(c.phaseCount) + " phases";
        // In this table 0 phases means that no result at all is expected, not a result with an
        // empty phase list.
        if (c.phases == 0) {
            EXPECT_FALSE(data) << label;
            continue;
        }
        // These two are assertions because the loop below dereferences the result and indexes its
        // phases; going on after a failure would read past the end.
        ASSERT_TRUE(data) << label;
        ASSERT_EQ(data->phases.size(), c.phases) << label;
        for (int p = 0; p < c.phases; ++p) {
            EXPECT_EQ(data->phases[p].voltage, 10.0 + 3 * p) << label;
            EXPECT_EQ(data->phases[p].current, 11.0 + 3 * p) << label;
            EXPECT_EQ(data->phases[p].phi, 12.0 + 3 * p) << label;
            EXPECT_EQ(data->phases[p].voltageAngle, c.voltageAngles[std::size_t(p)]) << label;
        }
        EXPECT_EQ(data->frequency, c.frequency) << label;
    }
}

// Separates an id that is absent from the data from one that is present without a number. An
// absent phasor value holds back the whole result, while a present value that is not a number is
// read as 0.
TEST(VectorScopePhases, MissingAndTextValues)
{
    const auto list = ids(12);
    auto values = valuesFor(list);
    values.erase(list[4]); // I2
    std::vector<std::string> asked;
    const auto none = phasesFromValues(list, values, {3, true},
                                       [&](const std::string& id) { asked.push_back(id); });
    EXPECT_FALSE(none);
    // The callback gets the absent id once and none of the eleven present ones.
    EXPECT_EQ(asked, std::vector<std::string>{list[4]});

    // No statistic counts 0 like a value of another kind; a missing angle counts 0.
    values = valuesFor(list);
    // Three kinds of gap: slot 1 (current of the first phase) is present but empty, slot 3
    // (voltage of the second) holds a list instead of a number, and slot 9 (angle of the second)
    // is gone. None of them may suppress the result.
    values.insert_or_assign(list[1], std::optional<double>());
    values.insert_or_assign(list[3], common::PairList{});
    values.erase(list[9]);
    const auto some = phasesFromValues(list, values, {3, true});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->phases[0].current, 0.0);
    EXPECT_EQ(some->phases[1].voltage, 0.0);
    EXPECT_EQ(some->phases[1].voltageAngle, 0.0);
    // The angle of the third phase still comes from slot 10 (10 + 10 = 20): the missing slot 9
    // does not shift its neighbours.
    EXPECT_EQ(some->phases[2].voltageAngle, 20.0);
}

// A stored record with only part of the fields, so that the tests can see the defaults of the
// others. The signals field is a string that itself contains a JSON array, hence the escaped
// quotes.
common::Json storedScope()
{
    return common::parseJson(R"({
        "version": 1, "type": "ControlWidgetType.vectorScope",
        "signals": "[\"dev/U\",\"dev/I\",\"dev/phi\"]",
        "state": "ControlWidgetState.editing", "id": "vector_scope_1", "name": "Grid",
        "showLegend": true, "showTitle": true, "voltageScale": 230, "currentScale": 5.5
    })");
}

TEST(VectorScopeRecord, ReadsDefaultsAndWritesBack)
{
    const auto scope = VectorScopeWidget::fromJson(storedScope(), {});
    const auto& fields = scope->fields();
    EXPECT_EQ(fields.voltageScale, 230.0);
    EXPECT_EQ(fields.currentScale, 5.5);
    EXPECT_EQ(fields.dataType, DataType::act);
    EXPECT_EQ(fields.displayWindowInMicroseconds, 500000);
    EXPECT_EQ(fields.phaseColors, VectorScopeWidget::kDefaultPhaseColors);
    EXPECT_EQ(fields.gridDivisions, 4);
    EXPECT_EQ(fields.phaseCount, 1);
    EXPECT_FALSE(fields.showResults);

    const auto written = scope->toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // Vectors compare in order, so this fixes the sequence of the written keys as well as their
    // set. Fields absent from the stored text are written too, with their defaults.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "version", "type", "signals", "state", "id", "name", "showLegend",
                        "showTitle", "displayWindowInMicroseconds", "dataType", "voltageScale",
                        "currentScale", "phaseColors", "gridDivisions", "showResults",
                        "showFrequencyInfo", "phaseCount"}));
    // The stored text has the integer 230, but the field is a double and is written back with its
    // decimal part.
    EXPECT_EQ(common::writeJson(written["voltageScale"]), "230.0");
    EXPECT_EQ(written["phaseColors"], common::parseJson("[4294901760,4282681599,4278242304]"));
    EXPECT_EQ(written["dataType"], "act");
    // Reading and writing again must change nothing once all the defaults are filled in.
    EXPECT_EQ(VectorScopeWidget::fromJson(written, {})->toJson(), written);

    auto prefixed = storedScope();
    prefixed["dataType"] = "DataType.act";
    // An unknown statistic name does not make reading fail, it becomes undefined. Only the bare
    // form "act" is understood here, although type and state are stored with their prefix.
    EXPECT_EQ(VectorScopeWidget::fromJson(prefixed, {})->dataType(), DataType::undefined);
    auto newer = storedScope();
    newer["version"] = 2;
    // A try block rather than EXPECT_THROW because the text of the error is checked as well;
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        VectorScopeWidget::fromJson(newer, {});
        ADD_FAILURE();
    } catch (const InstrumentReadError& error) {
        EXPECT_STREQ(error.what(), "VectorScopeWidget config version 2 is newer than supported 1");
    }
    auto badColors = storedScope();
    badColors["phaseColors"] = "red";
    EXPECT_THROW(VectorScopeWidget::fromJson(badColors, {}), common::JsonTypeError);
}

// Asks copyWith for six changes, of which it takes three: name, phase count and voltage scale.
// Statistic, display window and colours keep the values of the source record although new ones
// were passed.
TEST(VectorScopeRecord, CopyKeepsColoursStatisticAndWindow)
{
    const auto scope = VectorScopeWidget::fromJson(storedScope(), {});
    ControlWidgetCopy changes;
    changes.dataType = DataType::rms;
    changes.displayWindowInMicroseconds = 1000;
    changes.name = "Mains";
    VectorScopeCopy own;
    own.phaseColors = std::vector<std::uint32_t>{1, 2, 3};
    own.phaseCount = 3;
    own.voltageScale = 400.0;
    const auto copy = scope->copyWith(changes, own);
    EXPECT_EQ(copy->name(), "Mains");
    EXPECT_EQ(copy->fields().phaseCount, 3);
    EXPECT_EQ(copy->fields().voltageScale, 400.0);
    EXPECT_EQ(copy->dataType(), DataType::act);
    EXPECT_EQ(copy->displayWindowInMicroseconds(), 500000);
    EXPECT_EQ(copy->fields().phaseColors, VectorScopeWidget::kDefaultPhaseColors);
}

// Name and id are the same, so a message shows the same text whichever of the two it uses.
common::SignalInfo signalInfo(const std::string& id, bool used)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id;
    info.used = used;
    return info;
}

TEST(VectorScopeView, FeedsTheGaugeAndShowsWhyNot)
{
    std::vector<common::SignalInfo> catalogue{signalInfo("dev/U", true), signalInfo("dev/I", true),
                                              signalInfo("dev/phi", true)};
    // The callbacks capture these locals by reference, so later edits of the catalogue reach the
    // view at its next lookup. The locals are declared before the view and therefore outlive it.
    std::vector<std::string> asked;
    ControlWidgetCallbacks callbacks;
    callbacks.initializeWidgetFunction = [&](common::InstrumentDataController&,
                                             const ControlWidget&) {
        return catalogue;
    };
    callbacks.checkExistence = [&](const std::string& id) {
        asked.push_back(id);
    };
    auto view = std::unique_ptr<ControlWidgetLiveState>(
        createVectorScopeView(VectorScopeWidget::fromJson(storedScope(), callbacks)));
    ASSERT_TRUE(view);
    view->resize(400, 300);
    view->start();
    auto* scope = static_cast<VectorScopeView*>(view.get());
    ASSERT_TRUE(scope->gauge());
    // The stored record names no statistic, so this is the default one, act.
    EXPECT_EQ(scope->card()->subtitleLabel()->text(), "ACT");

    common::LiveData values;
    values.insert_or_assign("dev/U", std::optional<double>(230.0));
    values.insert_or_assign("dev/I", std::optional<double>(4.0));
    view->dataChannel().add(values);
    // With one of three signals missing, the view asks for that id and hands the gauge nothing,
    // not even the two values it has.
    EXPECT_EQ(asked, std::vector<std::string>{"dev/phi"});
    // The gauge still shows its idle phase.
    EXPECT_EQ(scope->gauge()->data().phases[0].voltage, 0.0);
    values.insert_or_assign("dev/phi", std::optional<double>(30.0));
    view->dataChannel().add(values);
    ASSERT_EQ(scope->gauge()->data().phases.size(), 1);
    EXPECT_EQ(scope->gauge()->data().phases[0].voltage, 230.0);
    EXPECT_EQ(scope->gauge()->data().phases[0].phi, 30.0);

    // A settings change draws anew, from the last phasors.
    ControlWidgetCopy changes;
    changes.name = "Mains";
    view->setRecord(scope->record()->copyWith(changes));
    ASSERT_TRUE(scope->gauge());
    // No values were added since the change of name, so the 230 must have been carried over by the
    // view.
    EXPECT_EQ(scope->gauge()->data().phases[0].voltage, 230.0);

    // One unused signal out of three is enough to remove the gauge, and the message then lists all
    // three ids. The record passed next has the same contents as before: setRecord alone makes the
    // view consult the catalogue again.
    catalogue[0].used = false;
    view->setRecord(scope->record()->copyWith(changes));
    EXPECT_FALSE(scope->gauge());
    const auto labels = scope->findChildren<QLabel*>();
    const bool notActive = std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == "Signal dev/U,dev/I,dev/phi not active!";
    });
    EXPECT_TRUE(notActive);

    catalogue.clear();
    view->setRecord(scope->record()->copyWith(changes));
    const auto after = scope->findChildren<QLabel*>("errorWidget");
    // With an empty catalogue all three signals are missing, but there is a single message and it
    // names just the first.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.front()->text(), "Signal dev/U not found!");
}

} // namespace
