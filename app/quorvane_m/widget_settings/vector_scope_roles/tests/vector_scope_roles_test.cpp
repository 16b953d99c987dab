#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"
#include "quorvanem/ui_kit/detail/option_rows.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using common::SignalInfo;
using namespace widget_settings;

SignalInfo powerSignal(std::string id, std::vector<std::string> tags, std::string name = {},
                       std::string unit = "V")
{
    SignalInfo signal;
    signal.id = std::move(id);
    signal.name = name.empty() ? signal.id.substr(signal.id.rfind('/') + 1) : std::move(name);
    signal.unit = std::move(unit);
    signal.tags = std::move(tags);
    return signal;
}

// --- Recognition and priority ---------------------------------------------

struct RoleCase
{
    const char* id;
    std::vector<std::string> tags;
    std::optional<std::string> role;
    int priority;
};

class VectorScopeRoleTest : public ::testing::TestWithParam<RoleCase>
{};

TEST_P(VectorScopeRoleTest, RoleAndPriorityComeFromIdAndTags)
{
    const RoleCase& c = GetParam();
    const SignalInfo signal = powerSignal(c.id, c.tags);
    EXPECT_EQ(detail::signalRole(signal), c.role);
    EXPECT_EQ(detail::vectorScopeSignalPriority(signal), c.priority);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, VectorScopeRoleTest,
    ::testing::Values(
        // The id's last segment wins over the display name.
        RoleCase{"Dev/PA/phiU_2", {"DisplayName:U_H1_L2", "Phase:2"}, "phiU", 902},
        RoleCase{"Dev/PA/U1", {"DisplayName:U_H1_L1"}, "U", 294},
        RoleCase{"Dev/PA/Urms", {"DisplayName:Urms", "Phase:1"}, std::nullopt, 999},
        RoleCase{"Dev/PA/U1", {"Phase:1", "DisplayName:U_H1_L1"}, "U", 0},
        RoleCase{"Dev/PA/I3", {"DisplayName:I_H1_L3", "Phase:3"}, "I", 7},
        RoleCase{"Dev/PA/phi2", {"DisplayName:phi_L2", "Phase:2"}, "phi", 5},
        RoleCase{"Dev/PA/I2", {"DisplayName:I_H1_L2", "Phase:two"}, "I", 295},
        RoleCase{"Dev/PA/phi", {"DisplayName:phi_L1", "Phase:+-1"}, "phi", 296},
        // The first tag of a kind counts.
        RoleCase{"Dev/PA/U3", {"DisplayName:U_H1_L3", "Phase:3", "Phase:1"}, "U", 6},
        RoleCase{"Dev/PA/phiU_3", {}, "phiU", 999},
        RoleCase{"Dev/PA/phiU", {"DisplayName:phiU_L2"}, std::nullopt, 999},
        RoleCase{"Dev/AI0", {}, std::nullopt, 999}));

TEST(VectorScopeSortTest, PutsPowerSignalsIntoSlotOrderAndLeavesTheArgument)
{
    std::vector<SignalInfo> list;
    const std::vector<std::pair<std::string, std::vector<std::string>>> shuffled = {
        {"Dev/PA/Urms", {"DisplayName:Urms"}},
        {"Dev/PA/phiU_3", {"Phase:3"}},
        {"Dev/PA/I2", {"DisplayName:I_H1_L2", "Phase:2"}},
        {"Dev/PA/U1", {"DisplayName:U_H1_L1", "Phase:1"}},
        {"Dev/PA/phi3", {"DisplayName:phi_L3", "Phase:3"}},
        {"Dev/PA/phiU_2", {"Phase:2"}},
        {"Dev/PA/Ux", {"DisplayName:U_H1_Lx"}},
        {"Dev/PA/phi1", {"DisplayName:phi_L1", "Phase:1"}},
        {"Dev/PA/I1", {"DisplayName:I_H1_L1", "Phase:1"}}};
    for (const auto& [id, tags] : shuffled)
        list.push_back(powerSignal(id, tags));
    const auto before = list;
    std::vector<std::string> order;
    for (const SignalInfo& signal : sortVectorScopeSignals(list))
        order.push_back(signal.id.substr(7));
    EXPECT_EQ(order, (std::vector<std::string>{"U1", "I1", "phi1", "I2", "phi3", "Ux", "phiU_2",
                                               "phiU_3", "Urms"}));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(list[i].id, before[i].id);
    EXPECT_LT(vectorScopeSignalComparator(list[3], list[2]), 0);
    EXPECT_GT(vectorScopeSignalComparator(list[0], list[1]), 0);
    EXPECT_EQ(vectorScopeSignalComparator(list[0], list[0]), 0);
}

TEST(VectorScopeSortTest, OrdersTheTaggedSignalsOfTheSignalPicker)
{
    std::vector<SignalInfo> catalogue = {
        powerSignal("Dev/AI0", {}),
        powerSignal("Dev/PA/I1", {"VectorScope", "DisplayName:I_H1_L1", "Phase:1"}),
        powerSignal("Dev/PA/phiU_2", {"VectorScope", "Phase:2"}),
        powerSignal("Dev/PA/U1", {"VectorScope", "DisplayName:U_H1_L1", "Phase:1"})};
    signals_page::SignalsPageOptions options;
    options.prioritizeTag = "VectorScope";
    options.taggedSortComparator = vectorScopeSignalLess;
    std::vector<std::string> order;
    for (const SignalInfo& signal : signals_page::displayedSignalsOf(catalogue, options))
        order.push_back(signal.id);
    EXPECT_EQ(order,
              (std::vector<std::string>{"Dev/PA/U1", "Dev/PA/I1", "Dev/PA/phiU_2", "Dev/AI0"}));
}

// --- Slots ----------------------------------------------------------------

struct SlotCase
{
    int phases;
    int slot;
    ExpectedSlotRole expected;
};

class VectorScopeSlotTest : public ::testing::TestWithParam<SlotCase>
{};

TEST_P(VectorScopeSlotTest, SlotsFollowThePhaseCount)
{
    const VectorScopeSlots scope({}, {}, GetParam().phases, {});
    EXPECT_EQ(scope.expectedRoleForIndex(GetParam().slot), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Phases, VectorScopeSlotTest,
                         ::testing::Values(SlotCase{1, 0, {"U", 1}}, SlotCase{1, 1, {"I", 1}},
                                           SlotCase{1, 2, {"phi", 1}}, SlotCase{1, 3, {}},
                                           SlotCase{1, -1, {}}, SlotCase{3, 0, {"U", 1}},
                                           SlotCase{3, 4, {"I", 2}}, SlotCase{3, 8, {"phi", 3}},
                                           SlotCase{3, 9, {"phiU", 2}},
                                           SlotCase{3, 10, {"phiU", 3}}, SlotCase{3, 11, {}},
                                           SlotCase{2, 6, {"phiU", 2}}, SlotCase{2, 7, {}}));

// Positions: 0 U without a phase, 1 U1, 2 I1 (not in the catalogue), 3 Urms, 4 I1.
struct Bench
{
    std::vector<std::vector<std::string>> handedOn;
    std::vector<SignalInfo> catalogue = {
        powerSignal("Dev/PA/Ux", {"DisplayName:U_H1_Lx"}, "Ux"),
        powerSignal("Dev/PA/U1", {"DisplayName:U_H1_L1", "Phase:1"}, "U1"),
        powerSignal("Dev/PA/Urms", {"DisplayName:Urms"}, "Urms"),
        powerSignal("Dev/PA/I1", {"DisplayName:I_H1_L1", "Phase:1"}, "I1", "A")};
    std::vector<std::string> ids = {"Dev/PA/Ux", "Dev/PA/U1", "Dev/PA/gone", "Dev/PA/Urms",
                                    "Dev/PA/I1"};
    VectorScopeSlots scope(int phases = 3)
    {
        return VectorScopeSlots(ids, catalogue, phases, [this](std::vector<std::string> list) {
            handedOn.push_back(list);
        });
    }
};

TEST(VectorScopeSlotsTest, RecommendsTheFirstSignalOfTheSlotsRoleAndPhase)
{
    Bench bench;
    const auto scope = bench.scope();
    EXPECT_EQ(scope.recommendedSignalIndex(0), 1);
    EXPECT_EQ(scope.recommendedSignalIndex(1), 4);
    EXPECT_EQ(scope.recommendedSignalIndex(3), -1);
    EXPECT_EQ(scope.recommendedSignalIndex(11), -1);
    // A U without a phase tag is never recommended.
    bench.ids = {"Dev/PA/Ux"};
    EXPECT_EQ(bench.scope().recommendedSignalIndex(0), -1);
}

TEST(VectorScopeSlotsTest, SlotIdsAndDisplayNames)
{
    Bench bench;
    bench.catalogue[1].deviceLabel = "A";
    const auto scope = bench.scope();
    EXPECT_EQ(scope.signalIdForRole(4), std::optional<std::string>("Dev/PA/I1"));
    EXPECT_EQ(scope.signalIdForRole(5), std::nullopt);
    EXPECT_EQ(scope.signalDisplayName("Dev/PA/U1"), "A/U1 (V)");
    EXPECT_EQ(scope.signalDisplayName("Dev/PA/I1"), "I1 (A)");
    EXPECT_EQ(scope.signalDisplayName("Dev/PA/gone"), "Dev/PA/gone");
}

struct AssignCase
{
    int slot;
    const char* chosen;
    std::vector<std::string> expected;
};

class VectorScopeAssignTest : public ::testing::TestWithParam<AssignCase>
{};

TEST_P(VectorScopeAssignTest, TheChosenSignalSwapsWithTheSlots)
{
    Bench bench;
    const auto result = bench.scope().assignedSignals(GetParam().slot, GetParam().chosen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, VectorScopeAssignTest,
    ::testing::Values(
        AssignCase{
            0, "I1 (A)", {"Dev/PA/I1", "Dev/PA/U1", "Dev/PA/gone", "Dev/PA/Urms", "Dev/PA/Ux"}},
        AssignCase{
            1, "U1 (V)", {"Dev/PA/Ux", "Dev/PA/U1", "Dev/PA/gone", "Dev/PA/Urms", "Dev/PA/I1"}},
        // A slot past the end changes nothing.
        AssignCase{
            7, "U1 (V)", {"Dev/PA/Ux", "Dev/PA/U1", "Dev/PA/gone", "Dev/PA/Urms", "Dev/PA/I1"}}));

TEST(VectorScopeSlotsTest, OfTwoEqualDisplayNamesTheFirstIsTaken)
{
    Bench bench;
    bench.catalogue.push_back(powerSignal("Dev/PB/U1", {}, "U1"));
    bench.ids = {"Dev/PA/Ux", "Dev/PA/U1", "Dev/PB/U1"};
    EXPECT_EQ(bench.scope().assignedSignals(0, "U1 (V)"),
              (std::vector<std::string>{"Dev/PA/U1", "Dev/PA/Ux", "Dev/PB/U1"}));
    EXPECT_EQ(bench.scope().assignedSignals(0, "Nothing (V)"), std::nullopt);
}

// --- The dialog -----------------------------------------------------------

struct DialogBench
{
    Bench bench;
    QWidget window;
    bool ended = false;
    std::optional<bool> answer;
    QCoro::Task<> task;

    static QCoro::Task<> record(QCoro::Task<bool> dialog, bool* ended, std::optional<bool>* answer)
    {
        *answer = co_await std::move(dialog);
        *ended = true;
    }
    DialogBench(int slot, const QString& label, QSize size = {1280, 800})
    {
        window.setStyleSheet("background: #121212");
        window.resize(size);
        window.show();
        task =
            record(bench.scope().showSignalAssignmentDialog(&window, slot, label), &ended, &answer);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    ~DialogBench() { testing_support::drainEvents(); }
    std::vector<ui_kit::detail::OptionRow*> rows() const
    {
        auto found = window.findChildren<ui_kit::detail::OptionRow*>();
        std::vector<ui_kit::detail::OptionRow*> sorted(found.begin(), found.end());
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return sorted;
    }
};

TEST(SignalAssignmentDialogTest, TheRecommendedSignalLeadsWithItsBadge)
{
    DialogBench dialog(1, "I1 (Current)");
    const auto rows = dialog.rows();
    ASSERT_EQ(rows.size(), 5U);
    std::vector<QString> labels;
    for (auto* row : rows)
        labels.push_back(row->label());
    EXPECT_EQ(labels,
              (std::vector<QString>{"I1 (A)", "Ux (V)", "U1 (V)", "Dev/PA/gone", "Urms (V)"}));
    EXPECT_FALSE(rows[0]->badgeRect().isEmpty());
    EXPECT_TRUE(rows[1]->badgeRect().isEmpty());
    EXPECT_EQ(rows[0]->objectName(), "option_I1 (A)");
    // Slot 1 holds U1.
    EXPECT_TRUE(rows[2]->isMarked());
    EXPECT_FALSE(rows[0]->isMarked());
    auto* list = dialog.window.findChild<QScrollArea*>(ui_kit::kDialogListName);
    EXPECT_EQ(list->width(), 300);
    EXPECT_EQ(list->height(), 200);
    testing_support::grabWidgetToPng(dialog.window, "vector_scope_assignment_dialog");
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ended; }, 20000));
    EXPECT_EQ(dialog.answer, std::optional<bool>(true));
    ASSERT_EQ(dialog.bench.handedOn.size(), 1U);
    EXPECT_EQ(dialog.bench.handedOn[0],
              (std::vector<std::string>{"Dev/PA/Ux", "Dev/PA/I1", "Dev/PA/gone", "Dev/PA/Urms",
                                        "Dev/PA/U1"}));
}

TEST(SignalAssignmentDialogTest, ASlotPastTheEndMarksNothingAndHandsOnACopy)
{
    DialogBench dialog(9, "φU2 (Voltage Angle)");
    const auto rows = dialog.rows();
    ASSERT_EQ(rows.size(), 5U);
    for (auto* row : rows)
        EXPECT_FALSE(row->isMarked()) << row->label().toStdString();
    QTest::mouseClick(rows[2], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ended; }, 20000));
    ASSERT_EQ(dialog.bench.handedOn.size(), 1U);
    EXPECT_EQ(dialog.bench.handedOn[0], dialog.bench.ids);
}

TEST(SignalAssignmentDialogTest, CancelChangesNothing)
{
    DialogBench dialog(0, "U1 (Voltage)", {599, 900});
    auto* cancel = dialog.window.findChild<QPushButton*>("CANCEL");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ended; }, 20000));
    EXPECT_EQ(dialog.answer, std::optional<bool>(false));
    EXPECT_TRUE(dialog.bench.handedOn.empty());
}

} // namespace
