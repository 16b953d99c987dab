#include "quorvane/gauges/vector_scope.h"
#include "quorvane/gauges/vector_scope_painter.h"
#include "quorvane/testing/widget_grab.h"

#include <gtest/gtest.h>

using namespace gauges;

TEST(VectorScope, FontSizeIsClampedBetween9And14)
{
    const std::pair<double, double> cases[] = {{200, 9},  {495, 9},  {550, 10},
                                               {660, 12}, {770, 14}, {2000, 14}};
    for (const auto& [width, size] : cases)
        EXPECT_DOUBLE_EQ(vectorScopeFontSize(width), size) << width;
}

std::vector<std::string> ringLabels(QString (*label)(double, int, int), double scale, int divisions)
{
    std::vector<std::string> texts;
    for (int k = 1; k <= divisions; ++k)
        texts.push_back(label(scale, k, divisions).toStdString());
    return texts;
}

TEST(VectorScope, ScaleLabels)
{
    using Texts = std::vector<std::string>;
    // Whole volts for whole or far-apart rings, else the decimals the step needs.
    const std::vector<std::tuple<double, int, Texts>> voltages{
        {230, 4, {"58", "115", "173", "230"}},
        {200, 4, {"50", "100", "150", "200"}},
        {8, 4, {"2", "4", "6", "8"}},
        {0.5, 4, {"0.125", "0.250", "0.375", "0.500"}},
        {0.4, 4, {"0.1", "0.2", "0.3", "0.4"}},
        {0.8, 2, {"0.4", "0.8"}},
        {5, 4, {"1.25", "2.50", "3.75", "5.00"}},
        {1, 6, {"0.167", "0.333", "0.500", "0.667", "0.833", "1.000"}},
    };
    for (const auto& [scale, divisions, texts] : voltages)
        EXPECT_EQ(ringLabels(voltageScaleLabel, scale, divisions), texts) << scale;
    const std::vector<std::tuple<double, int, Texts>> currents{
        {6, 4, {"1.5", "3", "4.5", "6"}},
        {8, 4, {"2", "4", "6", "8"}},
        {0.1, 4, {"0.025", "0.050", "0.075", "0.100"}},
    };
    for (const auto& [scale, divisions, texts] : currents)
        EXPECT_EQ(ringLabels(currentScaleLabel, scale, divisions), texts) << scale;
}

TEST(VectorScope, PhasorsPointByTheirAngles)
{
    auto data =
        std::make_shared<const VectorScopeData>(VectorScopeData{{PhaseData{230, 5, 90, 0}}, 50.0});
    VectorScopePainter painter(data, 230, 5, {Qt::red}, 4);
    const QSizeF size(400, 400);
    const double r = 200 * 0.85;
    const QPointF up = painter.voltageTip(0, size);
    EXPECT_NEAR(up.x(), 200, 1e-9);
    EXPECT_NEAR(up.y(), 200 - r, 1e-9); // on the outer ring, straight up
    const QPointF right = painter.currentTip(0, size);
    EXPECT_NEAR(right.x(), 200 + r, 1e-9);
    EXPECT_NEAR(right.y(), 200, 1e-9);

    auto twice = std::make_shared<const VectorScopeData>(
        VectorScopeData{{PhaseData{460, 0, 0, 0}}, std::nullopt});
    VectorScopePainter outside(twice, 230, 5, {}, 4);
    EXPECT_NEAR(outside.voltageTip(0, size).y(), 200 - 2 * r, 1e-9);
    EXPECT_TRUE(outside.shouldRepaint(painter));
    EXPECT_FALSE(VectorScopePainter(twice, 230, 5, {}, 2).shouldRepaint(outside));
}

TEST(VectorScope, ResultRows)
{
    const auto rows = phaseResultRows(PhaseData{230, 5, 60, 0}, 2);
    const std::vector<std::pair<QString, QString>> expected{
        {"U2 (V)", "230.00"}, {"I2 (A)", "5.000"},    {"Φ2 (°)", "60.00"},   {"cos(Φ2)", "0.50"},
        {"P2 (W)", "575.00"}, {"Q2 (var)", "995.93"}, {"S2 (VA)", "1150.00"}};
    EXPECT_EQ(rows, expected);
}

TEST(VectorScope, StartsWithOneEmptyPhase)
{
    VectorScopeStream stream;
    VectorScope scope(&stream, {});
    testing_support::grabWidget(scope, 600, 400);
    ASSERT_NE(scope.resultsPanel(1), nullptr);
    EXPECT_EQ(scope.resultsPanel(2), nullptr);
    const auto& rows = scope.resultsPanel(1)->rows();
    EXPECT_EQ(rows[0].second, "0.00");
    EXPECT_EQ(rows[1].second, "0.000");
    EXPECT_EQ(rows[3].second, "1.00");
    EXPECT_EQ(rows[6].second, "0.00");
    ASSERT_NE(scope.frequencyPanel(), nullptr);
    EXPECT_EQ(scope.frequencyPanel()->text(), "No frequency data");
}

TEST(VectorScope, PanelsSitAtTheirCorners)
{
    VectorScopeStream stream;
    VectorScopeOptions options;
    options.phaseColors = {Qt::red, Qt::yellow};
    VectorScope scope(&stream, options);
    testing_support::grabWidget(scope, 800, 500);
    stream.add(
        {{PhaseData{230, 5, 10, 0}, PhaseData{230, 5, 10, 120}, PhaseData{230, 5, 10, 240}}, 50.0});
    const double f = vectorScopeFontSize(800);
    for (int phase = 1; phase <= 3; ++phase) {
        ASSERT_NE(scope.resultsPanel(phase), nullptr) << phase;
        EXPECT_DOUBLE_EQ(scope.resultsPanel(phase)->fontSize(), f);
    }
    EXPECT_EQ(scope.resultsPanel(1)->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(scope.resultsPanel(2)->geometry().left(), 8);
    EXPECT_EQ(scope.resultsPanel(2)->geometry().bottom() + 1, 500 - 8);
    EXPECT_EQ(scope.resultsPanel(3)->geometry().right() + 1, 800 - 158);
    EXPECT_EQ(scope.resultsPanel(3)->geometry().top(), 8);
    EXPECT_EQ(scope.frequencyPanel()->geometry().right() + 1, 800 - 8);
    EXPECT_EQ(scope.frequencyPanel()->text(), "f = 50.0000 Hz");
    EXPECT_EQ(scope.diagramRect(), QRectF(150, 0, 500, 500));

    stream.add({{PhaseData{}, PhaseData{}}, std::nullopt}); // two phases: phase 1 only
    EXPECT_NE(scope.resultsPanel(1), nullptr);
    EXPECT_EQ(scope.resultsPanel(2), nullptr);
    EXPECT_EQ(scope.resultsPanel(3), nullptr);
    stream.add({{}, std::nullopt});
    EXPECT_EQ(scope.resultsPanel(1), nullptr);
}
