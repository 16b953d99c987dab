/*
 * Checks the edits that the signal section makes to an instrument: replacing the selection,
 * removing one signal, reordering, and adding or removing map groups. An edit returns a new
 * record, while axes, colours and block ids of some kinds live in a repository behind it, so the
 * tests look at both. Where the signals are kept depends on the kind, either as signal ids or as
 * an input list, and sectionSignalIds reads the list that applies. The last test covers the
 * preview copy on which such edits are made.
 */
#include "quorvane_m/widget_settings/preview_session.h"
#include "quorvane_m/widget_settings/signal_section_edits.h"
#include "settings_records.h"

#include <gtest/gtest.h>

namespace {

using namespace instruments;
using settings_test::signalInfo;
using widget_settings::sectionSignalIds;
using Ids = std::vector<std::string>;

// Throws on a record of another kind, which fails the test. The reference is valid only while the
// record lives, so results are kept in named variables unless they are used within one expression.
template <typename Record>
const Record& as(const ControlWidgetRecord& record)
{
    return dynamic_cast<const Record&>(*record);
}

// The title goes with the limit: kinds that take one signal use the singular, and the map counts
// groups, so its limit of 4 is not a number of signals.
TEST(SignalSectionEditsTest, TitlesAndLimitsFollowTheKind)
{
    struct Case
    {
        ControlWidgetType kind;
        QString title;
        int limit;
    };
    const std::vector<Case> cases{
        {ControlWidgetType::led, "SIGNALS", 10000},
        {ControlWidgetType::digitalMeter, "SIGNALS", 10000},
        {ControlWidgetType::recorder, "SIGNALS", 4},
        {ControlWidgetType::vectorScope, "SIGNALS", 12},
        {ControlWidgetType::bar, "SIGNAL", 1},
        {ControlWidgetType::analogMeter, "SIGNAL", 1},
        {ControlWidgetType::fft, "SIGNAL", 1},
        {ControlWidgetType::recorder2D, "SIGNAL", 1},
        {ControlWidgetType::map, "GROUP OF SIGNALS", 4},
    };
    for (const auto& c : cases) {
        const auto limits = widget_settings::signalSectionLimits(c.kind);
        // The kind is cast to a number for the message because an enum class has no stream output
        // of its own.
        EXPECT_EQ(limits.title, c.title) << static_cast<int>(c.kind);
        EXPECT_EQ(limits.limit, c.limit) << static_cast<int>(c.kind);
    }
}

TEST(SignalSectionEditsTest, SelectionReplacesTheIdsOfTheSimpleKinds)
{
    // Chosen in the order B, A, so that a result sorted by id would be noticed: the order of the
    // choice is the order of the instrument.
    const std::vector<common::SignalInfo> chosen{signalInfo("d/B"), signalInfo("d/A")};
    const std::vector<ControlWidgetRecord> records{
        settings_test::led({"d/X"}), settings_test::bar({"d/X"}),
        settings_test::analogMeter({"d/X"}), settings_test::digitalMeter({"d/X"})};
    for (const auto& record : records) {
        const auto changed = widget_settings::selectionReplaced(*record, chosen);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->signalIds(), (Ids{"d/B", "d/A"}));
        // An edit changes the signals only; the new record keeps the identity of the old one.
        EXPECT_EQ(changed->id(), record->id());
        // One signal removed, the rest in order.
        EXPECT_EQ(widget_settings::removeOneSignal(*changed, signalInfo("d/B"))->signalIds(),
                  Ids{"d/A"});
    }
}

// Goes from A, B to B, C: the axis of A must go, that of B must stay with its changes, and C must
// get a new one built from its signal. A removal afterwards follows a different rule from a new
// selection.
TEST(SignalSectionEditsTest, RecorderAxesFollowTheNewSelection)
{
    // A and B had axes; B's was changed by the operator.
    auto source = settings_test::recorder({"d/A", "d/B"});
    auto& repository = *source->recorderRepository();
    // A copy of the pointer, not of the axis: it allows the check below that the map still holds
    // the same object, not one with equal values.
    const auto axisB = repository.yAxisProperties.at("d/B");
    axisB->autoscale = false;
    axisB->limits = {-1.0, 1.0};
    // C comes with min = max = 4, an empty range, to reach the case in which the limits are
    // widened.
    const auto changed = widget_settings::selectionReplaced(
        *source, {signalInfo("d/B"), signalInfo("d/C", 4.0, 4.0, 0xFF0000FF)});

    EXPECT_EQ(changed->signalIds(), (Ids{"d/B", "d/C"}));
    const auto& result = as<Recorder>(changed);
    // The preview keeps its one repository.
    EXPECT_EQ(result.recorderRepository(), source->recorderRepository());
    EXPECT_EQ(repository.yAxisProperties.count("d/A"), 0u);
    EXPECT_EQ(repository.yAxisProperties.at("d/B"), axisB);
    EXPECT_EQ(axisB->limits, (std::pair{-1.0, 1.0}));
    const auto& axisC = *repository.yAxisProperties.at("d/C");
    // Equal ends are widened by one each way; new axes are manual.
    EXPECT_EQ(axisC.limits, (std::pair{3.0, 5.0}));
    EXPECT_FALSE(axisC.autoscale);
    EXPECT_EQ(axisC.color, 0xFF0000FFu);
    EXPECT_EQ(axisC.name, "C");
    EXPECT_EQ(axisC.title, "Y1");
    EXPECT_FALSE(axisC.showTitle);
    // Fatal, because the next line reads index 1. The list is rebuilt from the new selection, so A
    // is no longer in it.
    ASSERT_EQ(repository.knownSignals.size(), 2u);
    EXPECT_EQ(repository.knownSignals[1].id, "d/C");

    // Removing keeps the axis until the next selection.
    const auto removed = widget_settings::removeOneSignal(*changed, signalInfo("d/B"));
    EXPECT_EQ(removed->signalIds(), Ids{"d/C"});
    EXPECT_EQ(repository.yAxisProperties.count("d/B"), 1u);
    // The known signals shrink at once from two to one, although the axis of the removed signal is
    // still there.
    ASSERT_EQ(repository.knownSignals.size(), 1u);
}

// Both kinds keep their signal in the input list, so the plain signal ids stay empty. The line
// colour lives in the repository, which is why it is read there and not from the record.
TEST(SignalSectionEditsTest, SpectrumKindsTakeTheFirstSignalsColour)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    const std::vector<ControlWidgetRecord> records{settings_test::fft({}, calls),
                                                   settings_test::recorder2D({})};
    for (const auto& record : records) {
        const auto changed =
            widget_settings::selectionReplaced(*record, {signalInfo("d/S", 0, 1, 0xFFABCDEF)});
        EXPECT_EQ(sectionSignalIds(*changed), Ids{"d/S"});
        EXPECT_TRUE(changed->signalIds().empty());
        // Exactly one of the two casts succeeds for each record; the conditional expressions below
        // pick the repository by testing the FFT pointer.
        const auto* fft = dynamic_cast<const FFTWidget*>(changed.get());
        const auto* twoD = dynamic_cast<const Recorder2DWidget*>(changed.get());
        const std::uint32_t color =
            fft ? fft->fftWidgetRepository()->lineColor : twoD->recorder2DRepository()->lineColor;
        EXPECT_EQ(color, 0xFFABCDEFu);
        // An empty choice empties the input and keeps the colour.
        const auto emptied = widget_settings::selectionReplaced(*changed, {});
        EXPECT_TRUE(sectionSignalIds(*emptied).empty());
        EXPECT_EQ(fft ? fft->fftWidgetRepository()->lineColor
                      : twoD->recorder2DRepository()->lineColor,
                  0xFFABCDEFu);
    }
}

// Sets up a repository as it is once the preview has added its own block, then removes the signal.
// Input, selection and block signals must be emptied, and the block must be removed through the
// device callback, not just forgotten.
TEST(SignalSectionEditsTest, RemovingTheFftSignalEmptiesItAndDropsThePreviewsOwnBlock)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    auto record = settings_test::fft({"d/S"}, calls);
    auto& repository = *record->fftWidgetRepository();
    repository.selectedSignals = {signalInfo("d/S")};
    repository.functionBlockSignals = {signalInfo("d/FFT/spectrum")};
    repository.functionBlockId = "/root/FB/fft_preview";
    repository.functionBlockAddedByApp = true;

    const auto changed = widget_settings::removeOneSignal(*record, signalInfo("d/S"));
    EXPECT_TRUE(as<FFTWidget>(changed).inputSignals().empty());
    EXPECT_TRUE(repository.selectedSignals.empty());
    EXPECT_TRUE(repository.functionBlockSignals.empty());
    // The next signal would add a new block; this one would be left behind.
    EXPECT_EQ(calls->removedBlocks, Ids{"/root/FB/fft_preview"});
    EXPECT_TRUE(repository.functionBlockId.empty());

    // A block taken over from a spectrum signal is only forgotten.
    repository.functionBlockId = "/root/Dev/FB/device_fft";
    // The flag decides: with true the removal goes to the device, with false it does not. The
    // count therefore stays at the one removal from above.
    repository.functionBlockAddedByApp = false;
    widget_settings::removeOneSignal(*changed, signalInfo("d/S"));
    EXPECT_EQ(calls->removedBlocks.size(), 1u);
}

TEST(SignalSectionEditsTest, TheVectorScopeSortsAChoiceAndKeepsADrag)
{
    // Makes a signal with the two tags of the expected form: role "U_H1_1" and phase 1 give
    // "DisplayName:U_H1_1" and "Phase:1".
    auto tagged = [](std::string id, const char* role, int phase) {
        auto info = signalInfo(std::move(id));
        info.tags = {std::string("DisplayName:") + role, "Phase:" + std::to_string(phase)};
        return info;
    };
    const auto scope = settings_test::vectorScope({});
    const auto sorted = widget_settings::selectionReplaced(
        *scope, {tagged("d/phi1", "phi_1", 1), tagged("d/I1", "I_H1_1", 1),
                 tagged("d/U1", "U_H1_1", 1), signalInfo("d/other")});
    // The choice was made as phi, I, U, other. The tagged signals are sorted voltage, current,
    // angle, and the one without tags goes last.
    EXPECT_EQ(sorted->signalIds(), (Ids{"d/U1", "d/I1", "d/phi1", "d/other"}));
    // U moves from 0 to before old position 3, which is "other", and so lands at index 2. The
    // result is not sorted again, or the operator's drag would be undone.
    const auto dragged = widget_settings::reorderSignals(*sorted, 0, 3);
    EXPECT_EQ(dragged->signalIds(), (Ids{"d/I1", "d/phi1", "d/U1", "d/other"}));
}

TEST(SignalSectionEditsTest, ReorderCountsPositionsBeforeTheMove)
{
    struct Case
    {
        int from;
        int to;
        Ids expected;
    };
    // The target is a gap in the list as it was before the item is taken out, so a move down lands
    // one place lower than the number says: 0 to 3 puts "a" at index 2, and 0 to 1 changes
    // nothing. A move up needs no correction: 2 to 0 puts "c" at index 0.
    const std::vector<Case> cases{
        {0, 3, {"b", "c", "a"}},
        {2, 0, {"c", "a", "b"}},
        {1, 1, {"a", "b", "c"}},
        {0, 1, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        const auto moved =
            widget_settings::reorderSignals(*settings_test::led({"a", "b", "c"}), c.from, c.to);
        EXPECT_EQ(moved->signalIds(), c.expected) << c.from << "->" << c.to;
    }
    // The FFT reorders its input list.
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    EXPECT_EQ(
        sectionSignalIds(*widget_settings::reorderSignals(*settings_test::fft({"x"}, calls), 0, 1)),
        Ids{"x"});
    // A source position beyond the list gives a null record, which callers have to test before
    // using it.
    EXPECT_FALSE(widget_settings::reorderSignals(*settings_test::led({"a"}), 3, 0));
}

TEST(SignalSectionEditsTest, MapGroupsAreWholeSegmentsAndAReAddedGroupAddsNothingTwice)
{
    // GPS10 stands before GPS1 on purpose: a search by prefix or substring for "GPS1" would take
    // its signal too. The AI0 entry belongs to neither group.
    const std::vector<common::SignalInfo> catalogue{
        signalInfo("Dev/A/IO/GPS10/Navigation/Lat", 0, 1, 0xFF000010),
        signalInfo("Dev/A/IO/GPS1/Navigation/Lat", 0, 1, 0xFF000001),
        signalInfo("Dev/A/IO/GPS1/Navigation/Lon", 0, 1, 0xFF000002),
        signalInfo("Dev/A/IO/AI0/Value", 0, 1, 0xFF0000AA),
    };
    const auto empty = settings_test::mapWidget({});
    const auto withGps1 =
        widget_settings::addSignalGroups(as<map::MapWidget>(empty), {"GPS1"}, catalogue);
    const auto& map1 = as<map::MapWidget>(withGps1);
    EXPECT_EQ(map1.signalIds(),
              (Ids{"Dev/A/IO/GPS1/Navigation/Lat", "Dev/A/IO/GPS1/Navigation/Lon"}));
    // The group is coloured by its first signal in the catalogue: Lat has 0xFF000001 and Lon,
    // which comes second, 0xFF000002.
    EXPECT_EQ(map1.colors().at("GPS1"), 0xFF000001u);
    EXPECT_EQ(map1.lineThickness().at("GPS1"), 1);
    EXPECT_TRUE(map1.showPaths().at("GPS1"));

    // GPS10 is named first and comes first in the catalogue, yet its signal is appended after
    // those already in the record. GPS1 is there already and adds nothing, so the result has three
    // ids and two colours.
    const auto twice = widget_settings::addSignalGroups(map1, {"GPS10", "GPS1"}, catalogue);
    const auto& map2 = as<map::MapWidget>(twice);
    EXPECT_EQ(map2.signalIds(), (Ids{"Dev/A/IO/GPS1/Navigation/Lat", "Dev/A/IO/GPS1/Navigation/Lon",
                                     "Dev/A/IO/GPS10/Navigation/Lat"}));
    EXPECT_EQ(map2.colors().size(), 2u);
    // The preview's maps are new ones: the source keeps its own.
    EXPECT_TRUE(map1.colors().count("GPS10") == 0);

    // Removal also matches whole segments, so GPS10 stays with its colour. The entries of GPS1
    // must go from all three tables, not only from the ids.
    const auto removed = widget_settings::removeSignalGroup(map2, "GPS1");
    const auto& map3 = as<map::MapWidget>(removed);
    EXPECT_EQ(map3.signalIds(), Ids{"Dev/A/IO/GPS10/Navigation/Lat"});
    EXPECT_EQ(map3.colors().count("GPS1"), 0u);
    EXPECT_EQ(map3.lineThickness().count("GPS1"), 0u);
    EXPECT_EQ(map3.showPaths().count("GPS1"), 0u);
    EXPECT_EQ(map3.colors().at("GPS10"), 0xFF000010u);
    // The record the edit started from still has its three signals.
    EXPECT_EQ(map2.signalIds().size(), 3u);
}

// Keeps the edited instrument apart from its preview: new repositories throughout, and no function
// block taken over. The input signals are copied, so the preview can start with the same choice.
TEST(SignalSectionEditsTest, ThePreviewIsACopyWithItsOwnRepositories)
{
    auto calls = std::make_shared<settings_test::DeviceCalls>();
    const auto rec = settings_test::recorder({"d/A"});
    const auto preview = widget_settings::makePreview(*rec);
    EXPECT_EQ(preview->id(), "previewWidget");
    EXPECT_EQ(preview->state(), ControlWidgetState::previewing);
    const auto& previewRecorder = as<Recorder>(preview);
    EXPECT_NE(previewRecorder.recorderRepository(), rec->recorderRepository());
    // The axis records are the very same objects.
    EXPECT_EQ(previewRecorder.recorderRepository()->yAxisProperties.at("d/A"),
              rec->recorderRepository()->yAxisProperties.at("d/A"));

    auto source = settings_test::fft({"d/S"}, calls);
    // Gives the source a block of its own, so that the empty id in the preview shows it was left
    // out and not merely unset.
    source->fftWidgetRepository()->functionBlockId = "/root/FB/fft_1";
    source->fftWidgetRepository()->functionBlockAddedByApp = true;
    const auto fftPreview = widget_settings::makePreview(*source);
    const auto& previewRepository = *as<FFTWidget>(fftPreview).fftWidgetRepository();
    EXPECT_NE(&previewRepository, source->fftWidgetRepository().get());
    EXPECT_TRUE(previewRepository.functionBlockId.empty());
    EXPECT_FALSE(previewRepository.functionBlockAddedByApp);
    EXPECT_EQ(as<FFTWidget>(fftPreview).inputSignals(), Ids{"d/S"});

    const auto map = settings_test::mapWidget({});
    // The temporary preview lives until the end of the whole expression, so the reference taken
    // from it is still valid during the comparison.
    EXPECT_NE(as<map::MapWidget>(widget_settings::makePreview(*map)).mapRepository(),
              map->mapRepository());
    const auto twoD = settings_test::recorder2D({"d/S"});
    EXPECT_NE(as<Recorder2DWidget>(widget_settings::makePreview(*twoD)).recorder2DRepository(),
              twoD->recorder2DRepository());
}

} // namespace
