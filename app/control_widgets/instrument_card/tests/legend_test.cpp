#include "quorvane/instruments/legend.h"
#include "quorvanem/ui_kit/modal_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace instruments;

YAxisRef axis(const std::string& name, double low, double high, YAxisTextDisplay display)
{
    auto result = YAxisProperties::empty(0xFF2196F3, 1, name);
    result->axisUnit = "V";
    result->limits = {low, high};
    result->yAxisTextDisplay = display;
    return result;
}

TEST(GraphLegend, BaselineTexts)
{
    struct Case
    {
        double low;
        double high;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{0.5, 10, "0.50"},
                                           {100, 100.05, "100.000"},
                                           {1e-12, 2e-12, "1.000e-12"},
                                           {0, 5, "0.000e+0"},
                                           {3, 3, "3.000e+0"},
                                           {-5, 5, "-5.00"}})
        EXPECT_EQ(GraphLegend::baselineText(c.low, c.high).toStdString(), c.text) << c.low;
}

TEST(GraphLegend, RowDialogAndCompactSwitch)
{
    const std::vector<YAxisRef> axes{axis("AI0", 0.5, 10, YAxisTextDisplay::baseline),
                                     axis("AI1", 0, 10, YAxisTextDisplay::full)};
    QWidget host;
    host.resize(800, 600);
    GraphLegend wide(axes, 2000, &host);
    EXPECT_FALSE(wide.isCompact());
    ASSERT_EQ(wide.items().size(), 2u);
    EXPECT_EQ(wide.items()[0]->text(), "AI0 (V) 0.50*");
    EXPECT_EQ(wide.items()[1]->text(), "AI1 (V)");
    EXPECT_EQ(wide.dialogEntries()[0].text, "AI0 (V) 0.50*");
    EXPECT_EQ(wide.dialogEntries()[1].text, "AI1 (V) ");

    GraphLegend narrow(axes, 120, &host);
    EXPECT_TRUE(narrow.isCompact());
    EXPECT_EQ(narrow.items()[0]->text(), "AI0* (V)");
    EXPECT_EQ(narrow.dialogEntries()[0].text, "AI0 (V) 0.50*");
    // Full axes alone never make it compact.
    EXPECT_FALSE(GraphLegend::measuresCompact({axes[1]}, 10, host.font()));

    // The switch lies where the text stops fitting its share.
    QFont font = host.font();
    font.setPixelSize(18);
    const double text = QFontMetricsF(font).horizontalAdvance("AI0 (V) 0.50*");
    const double fits = 2 * (text + 28);
    EXPECT_FALSE(GraphLegend::measuresCompact(axes, fits + 1, host.font()));
    EXPECT_TRUE(GraphLegend::measuresCompact(axes, fits - 2, host.font()));
}

TEST(Legend, EntriesAndItsDialog)
{
    common::SignalInfo grouped;
    grouped.id = "b/AI0";
    grouped.name = "AI0";
    grouped.unit = "V";
    grouped.deviceLabel = "B";
    common::SignalInfo bare;
    bare.id = "a/AI0";
    bare.name = "AI0";
    EXPECT_EQ(Legend::entryText(grouped), "B/AI0 (V)");
    EXPECT_EQ(Legend::entryText(bare), "AI0 ()");

    QWidget host;
    host.resize(800, 500);
    host.show();
    auto* legend = new Legend({grouped, bare}, &host);
    legend->setGeometry(0, 0, 407, 30);
    legend->show();
    QTest::qWait(0);
    ASSERT_EQ(legend->items().size(), 2u);
    // Equal shares with 7.5 px between them.
    EXPECT_NEAR(legend->items()[0]->width(), 200, 1);
    EXPECT_NEAR(legend->items()[1]->x(), 207, 1);

    QTest::mouseClick(legend, Qt::LeftButton, {}, QPoint(10, 10));
    auto* dialog = host.findChild<ui_kit::OverlayDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("legendDialogTitle")->text(), "Signals");
    EXPECT_EQ(dialog->findChildren<LegendItem*>().size(), 2);
    auto* close = dialog->findChild<QPushButton*>("legendDialogClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    close->click();
    EXPECT_TRUE(dialog->isFinished());
}

} // namespace
