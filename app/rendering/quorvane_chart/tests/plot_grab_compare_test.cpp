// The line plot at full-HD against grabs kept from an earlier painter: faster painting must
// leave the picture as it was.
#include "quorvane/chart/plot_painters.h"
#include "quorvane/testing/widget_grab.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace chart {
namespace {

const QSize kSize(1920, 1080);

// Noise that is the same on every machine and library: a xorshift generator, two uniform
// draws summed for a rounder spread.
class GrabNoise
{
public:
    double next() { return (uniform() + uniform() - 1.0) * 0.12; }

private:
    double uniform()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<double>(m_state >> 11) * 0x1.0p-53;
    }
    std::uint64_t m_state = 0x2545f4914f6cdd1dULL;
};

LinePlotScene fullHdScene(int points, int seriesCount)
{
    LinePlotScene scene;
    scene.xRange = {0.0, static_cast<double>(points - 1)};
    scene.gridLines = 7;
    scene.gridPaint = QPen(Qt::gray);
    GrabNoise noise;
    for (int s = 0; s < seriesCount; ++s) {
        auto values = std::make_shared<std::vector<double>>();
        values->reserve(2 * static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i) {
            values->push_back(i);
            const double phase = 2 * M_PI * (s + 1) * i / points;
            values->push_back(0.8 * std::sin(phase) + noise.next());
        }
        scene.series.push_back({QString::number(s), makeSeriesData(std::move(*values)),
                                QPen(QColor::fromHsv(s * 40, 255, 255)), AxisRange{-1.5, 1.5}});
    }
    return scene;
}

QImage paintFullHd(const LinePlotScene& plot)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLinePlot(painter, image.size(), plot);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

int channelDistanceOf(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

struct PlotGrabCase
{
    int points;
    int series;
};

class LinePlotGrab : public ::testing::TestWithParam<PlotGrabCase>
{};

// A pixel counts as changed when a channel moved by more than a quarter of its range:
// edge pixels of antialiased strokes may shift by a shade, a stroke that moved does not.
TEST_P(LinePlotGrab, MatchesTheKeptGrab)
{
    const auto [points, series] = GetParam();
    const QString name = QStringLiteral("line_plot_%1_x%2").arg(points).arg(series);
    const QImage actual = paintFullHd(fullHdScene(points, series));
    const QString saved = testing_support::savePng(actual, name);
    ASSERT_FALSE(saved.isEmpty());

    ASSERT_TRUE(qEnvironmentVariableIsSet("QUORVANEM_TEST_DATA"))
        << "QUORVANEM_TEST_DATA must name the fixtures folder (ctest sets it)";
    const QString keptPath = qEnvironmentVariable("QUORVANEM_TEST_DATA") + "/" + name + ".png";
    ASSERT_TRUE(QFile::exists(keptPath))
        << "no kept grab " << keptPath.toStdString() << "; this run's is " << saved.toStdString();
    const QImage kept = QImage(keptPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), actual.size());

    qint64 changed = 0;
    qint64 lit = 0;
    for (int y = 0; y < kSize.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* k = reinterpret_cast<const QRgb*>(kept.constScanLine(y));
        for (int x = 0; x < kSize.width(); ++x) {
            lit += (k[x] & 0xffffffu) != 0;
            changed += channelDistanceOf(a[x], k[x]) > 64;
        }
    }
    ASSERT_GT(lit, 10000) << "the kept grab shows the series";
    // At most one in five hundred of the lit pixels.
    EXPECT_LE(changed * 500, lit) << name.toStdString() << ": " << changed << " of " << lit
                                  << " lit pixels changed; see " << saved.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PointsAndSeries, LinePlotGrab,
                         ::testing::Values(PlotGrabCase{10000, 1}, PlotGrabCase{10000, 8},
                                           PlotGrabCase{1000000, 1}, PlotGrabCase{1000000, 8}),
                         [](const auto& info) {
                             return std::to_string(info.param.points) + "_x" +
                                    std::to_string(info.param.series);
                         });

} // namespace
} // namespace chart
