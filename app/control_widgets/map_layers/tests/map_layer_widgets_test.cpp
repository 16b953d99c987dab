/*
 * Checks the scale layer and the credit widget by arithmetic and by pixels. The layout is first
 * compared with hand-worked numbers; then the widgets are placed as children of a plain grey
 * backdrop, grabbed into an image and probed for colours at positions taken from the same geometry
 * the widgets use. The credit test also resizes the backdrop and clicks, which exercises the event
 * filter and the tap callback.
 */
#include "quorvane/map/attribution.h"
#include "quorvane/map/scale_bar.h"
#include "quorvane/map/scale_layer.h"
#include "quorvane/testing/widget_grab.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ScalePainter, PlacesLabelTicksAndBarFromTheInset)
{
    const auto shape = map::ScalePainter::geometry(100, QMarginsF(10, 10, 10, 10), QSizeF(30, 14));
    // left = 12, top = 10, y0 = 24, y1 = 28.
    EXPECT_EQ(shape.labelTopLeft, QPointF(12 + 50 - 15, 10));
    EXPECT_EQ(shape.leftTick, QLineF(12, 24, 12, 28));
    EXPECT_EQ(shape.middleTick, QLineF(61, 26, 61, 28));
    EXPECT_EQ(shape.rightTick, QLineF(112, 24, 112, 28));
    EXPECT_EQ(shape.bar, QLineF(12, 28, 112, 28));
    // Even with no inset the bar starts at 2, the fixed gap added to the left inset.
    const auto flush = map::ScalePainter::geometry(40, QMarginsF(), QSizeF(20, 10));
    EXPECT_EQ(flush.bar, QLineF(2, 14, 42, 14));
    // A label wider than its bar starts at the inset, whole.
    const auto narrow = map::ScalePainter::geometry(4, QMarginsF(10, 10, 10, 10), QSizeF(60, 14));
    EXPECT_EQ(narrow.labelTopLeft, QPointF(10, 10));
    EXPECT_EQ(narrow.bar, QLineF(12, 28, 16, 28));
    EXPECT_EQ(map::ScalePainter::geometry(4, QMarginsF(), QSizeF(60, 14)).labelTopLeft,
              QPointF(0, 0));
}

// The map behind the layers in the grabs.
class MapBackdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
    }
};

// Counts the pixels of a row in the layer's default blue. That colour has red 33 and blue 243 and
// passes; the backdrop has 224 in both, so it is the red limit that keeps it out.
int blueColumns(const QImage& image, int row)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, row);
        count += pixel.blue() > 200 && pixel.red() < 100 ? 1 : 0;
    }
    return count;
}

struct ZoomCase
{
    const char* name;
    double zoom;
    const char* label;
};

class ScaleLayerGrab : public testing::TestWithParam<ZoomCase>
{};

TEST_P(ScaleLayerGrab, DrawsTheBarOfTheZoomWithItsLabel)
{
    const ZoomCase& param = GetParam();
    // The variable does not hide the namespace of the same name: before "::" the compiler looks up
    // only namespaces and types, so map::ScaleLayerPluginOption below still resolves.
    MapBackdrop map;
    map.resize(320, 80);
    map::ScaleLayerPluginOption options;
    options.inset = QMarginsF(10, 10, 10, 10);
    // The backdrop owns the layer as its child and deletes it, so there is no delete here.
    auto* layer = new map::ScaleLayerWidget(options, &map);
    layer->setGeometry(map.rect());
    const map::MapCamera camera{{48.2, 16.37}, param.zoom};
    layer->setCameraSource([camera] { return camera; });

    // The same call the layer makes while painting. It yields the expected label and geometry
    // without reading them back from the widget.
    const auto bar = map::scaleBarFor(camera.center, camera.zoom);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->label, param.label);
    const map::ScalePainter painter(bar->width, bar->label, options.inset, options.font(),
                                    options.textColor, options.lineWidth, options.lineColor);
    const auto shape = painter.geometry();

    const QImage image = testing_support::grabWidget(map);
    testing_support::grabWidgetToPng(map, QStringLiteral("scale_bar_%1").arg(param.name));
    // The bar's row holds the bar's width in blue (plus the square caps).
    const int row = qRound(shape.bar.y1());
    // The default line width of 2 gives square caps of 1 px at each end, hence the + 2. The
    // tolerance takes up blended edge pixels, which may fall on either side of the colour limits.
    EXPECT_NEAR(blueColumns(image, row), bar->width + 2, 2.5);
    EXPECT_GT(bar->width, 10);
    EXPECT_LT(shape.bar.x2(), map.width());
    // The label sits above the bar, centred on it as far as the map allows.
    EXPECT_GE(shape.labelTopLeft.x(), options.inset.left());
    // The row runs through the middle of the label. The ticks start at the label's bottom edge, so
    // blue found here can only come from the text.
    EXPECT_GT(blueColumns(image, qRound(shape.labelTopLeft.y() + painter.labelSize().height() / 2)),
              0);
}

// The zooms cover a middle entry and both clamped ends: 13.4 gives index 15, 22 gives 24 and is
// held at 23, and -3 gives -1 and is held at 0. The last names the suites' cases, and GoogleTest
// accepts only letters, digits and underscores there, hence "z13_4" and "zminus3".
INSTANTIATE_TEST_SUITE_P(Zooms, ScaleLayerGrab,
                         testing::Values(ZoomCase{"z13_4", 13.4, "1 km"},
                                         ZoomCase{"z22", 22.0, "1 m"},
                                         ZoomCase{"zminus3", -3.0, "25000 km"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleLayer, WithoutACameraOrWithANonFiniteOneDrawsNothing)
{
    MapBackdrop map;
    map.resize(200, 60);
    auto* layer = new map::ScaleLayerWidget({}, &map);
    layer->setGeometry(map.rect());
    const QImage before = testing_support::grabWidget(map);
    EXPECT_EQ(blueColumns(before, 20), 0);
    // A NaN latitude makes scaleBarFor return nothing, so the grab must equal the one taken with
    // no camera source at all.
    layer->setCameraSource([] { return map::MapCamera{{qQNaN(), 0}, 10}; });
    EXPECT_EQ(testing_support::grabWidget(map), before);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Attribution, SitsBottomRightAndElidesWhenNarrow)
{
    int taps = 0;
    // 480 leaves room for the whole credit, while 120 is too narrow and forces elision. Each round
    // clicks once, so taps ends at 2.
    for (const int width : {480, 120}) {
        MapBackdrop map;
        map.resize(width, 60);
        auto* credit = new map::CustomAttributionWidget(
            map::kAttributionText, [&] { ++taps; }, Qt::white, Qt::AlignBottom | Qt::AlignRight,
            &map);
        testing_support::grabWidgetToPng(map, QStringLiteral("attribution_%1").arg(width));
        EXPECT_EQ(credit->geometry().right(), width - 1);
        EXPECT_EQ(credit->geometry().bottom(), 59);
        EXPECT_EQ(credit->cursor().shape(), Qt::PointingHandCursor);
        if (width == 480) {
            EXPECT_EQ(credit->shownText(), "© OpenStreetMap contributors");
            EXPECT_LT(credit->width(), width);
            const QImage image = testing_support::grabWidget(map);
            // One column inside the left edge and one row above the bottom is still within the 3
            // px margin, so no glyph can cover the white there. Two columns to the left of the
            // edge the backdrop shows.
            EXPECT_EQ(image.pixelColor(credit->geometry().left() + 1, 58), QColor(Qt::white));
            EXPECT_EQ(image.pixelColor(credit->geometry().left() - 2, 58),
                      QColor(0xE0, 0xE0, 0xE0));
        } else {
            EXPECT_EQ(credit->width(), width);
            EXPECT_TRUE(credit->shownText().startsWith("© "));
            EXPECT_TRUE(credit->shownText().endsWith(QChar(0x2026)));
        }
        // The credit learns of the new size only through its event filter on the parent. From 480
        // the backdrop becomes 520 wide, so its last column is 519.
        map.resize(width + 40, 80);
        EXPECT_EQ(credit->geometry().right(), width + 39);
        EXPECT_EQ(credit->geometry().bottom(), 79);
        // The point is in the credit's own coordinates. mouseClick sends a press and a release,
        // and the tap needs both.
        QTest::mouseClick(credit, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(taps, 2);
}

} // namespace
