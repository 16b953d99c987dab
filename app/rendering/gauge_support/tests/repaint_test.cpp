// Which state changes repaint a renderer and which do not, counted in paint events.
#include "quorvane/chart/quorvane_chart.h"
#include "quorvane/gauges/bar.h"
#include "quorvane/gauges/digital_meter.h"
#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/led_widget.h"
#include "quorvane/gauges/meter_grid_widget.h"
#include "quorvane/gauges/scale.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Counts the paint events of one widget and the area they cover.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted |= static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// A renderer in its first state, the widget whose paints count, and the change.
struct Subject
{
    std::shared_ptr<QObject> source; // the stream or controller feeding it
    std::unique_ptr<QWidget> top;
    QWidget* watched = nullptr;
    std::function<void()> change;
    // Where a repaint must stay (the changed cell); null for anywhere.
    std::function<QRect()> within;
};

struct RepaintCase
{
    const char* name;
    std::function<Subject()> make;
    bool repaints;
};

// --- chart -----------------------------------------------------------------------------

chart::SeriesData list(std::vector<double> values)
{
    return chart::makeSeriesData(std::move(values));
}

chart::ChartData event(std::initializer_list<std::pair<QString, chart::SeriesData>> entries)
{
    auto map = std::make_shared<chart::ChartDataMap>();
    for (const auto& [id, data] : entries)
        map->insert({id, data});
    return map;
}

const chart::SeriesData kFirst = list({0, 1, 10, 2, 20, 3, 30, 1});
const chart::SeriesData kSecond = list({0, 4, 10, 5, 20, 6, 30, 4});

Subject chartSubject(chart::ChartType type, const char* watched,
                     std::function<void(chart::ChartDataController&)> change)
{
    chart::ChartConfig config;
    config.chartType = type;
    config.xAxisProperties.name = "time";
    config.xAxisProperties.divisions = 5;
    for (const char* id : {"a", "b"}) {
        chart::SeriesProperties props;
        props.name = id;
        props.min = 0;
        props.max = 10;
        config.seriesProperties.insert({id, props});
    }
    config.extraLines = {chart::ChartLine{15}};
    auto controller = std::make_shared<chart::ChartDataController>();
    auto view = std::make_unique<chart::QuorvaneChart>();
    view->setConfig(std::move(config));
    view->setDataController(controller.get());
    controller->add(event({{"a", kFirst}, {"b", kSecond}}));
    Subject s;
    s.watched = view->findChild<QWidget*>(QString::fromLatin1(watched));
    s.change = [c = controller.get(), change] {
        change(*c);
    };
    s.source = controller;
    s.top = std::move(view);
    return s;
}

void sameLists(chart::ChartDataController& c)
{
    c.add(event({{"a", kFirst}, {"b", kSecond}}));
}

void newList(chart::ChartDataController& c)
{
    c.add(event({{"a", list({0, 1, 10, 7, 20, 3, 30, 1})}, {"b", kSecond}}));
}

void widerRange(chart::ChartDataController& c)
{
    c.add(event({{"a", list({0, 1, 10, 2, 20, 3, 40, 1})}, {"b", kSecond}}));
}

// --- gauges ----------------------------------------------------------------------------

template <typename Widget, typename Properties>
Subject propertiesSubject(Properties first, Properties next)
{
    auto widget = std::make_unique<Widget>();
    widget->setProperties(first);
    Subject s;
    s.watched = widget.get();
    s.change = [w = widget.get(), next] {
        w->setProperties(next);
    };
    s.top = std::move(widget);
    return s;
}

gauges::BarProperties bar(double value)
{
    gauges::BarProperties p;
    p.value = value;
    return p;
}

gauges::ScaleProperties scale(double upperLimit)
{
    gauges::ScaleProperties p;
    p.enableUpperLimit = true;
    p.upperLimit = upperLimit;
    return p;
}

gauges::MeterSignals twoSignals()
{
    return {{"ai0", {QStringLiteral("Voltage"), "V"}}, {"ai1", {QStringLiteral("Current"), "A"}}};
}

// A cell gauge showing `first` in both cells; the change sends `next` to the second.
Subject cellSubject(std::shared_ptr<gauges::SignalValueStream> stream,
                    std::unique_ptr<gauges::MeterGridWidget> gauge, double first, double next)
{
    stream->add({{"ai0", first}, {"ai1", first}});
    Subject s;
    s.watched = gauge.get();
    s.change = [st = stream.get(), first, next] {
        st->add({{"ai0", first}, {"ai1", next}});
    };
    s.within = [g = gauge.get()] {
        return g->layoutGrid().cellRect(1).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    s.source = std::move(stream);
    s.top = std::move(gauge);
    return s;
}

Subject digitalMeterSubject(double next)
{
    auto stream = std::make_shared<gauges::SignalValueStream>();
    gauges::DigitalMeterOptions options;
    options.meterSignals = twoSignals();
    options.constraints = {400, 200};
    options.valueStyle = gauges::monoFont(12, 700);
    options.nameStyle = gauges::nameFont(12);
    auto meter = std::make_unique<gauges::DigitalMeter>(stream.get(), options);
    return cellSubject(std::move(stream), std::move(meter), 3.14, next);
}

Subject ledSubject(double next)
{
    auto stream = std::make_shared<gauges::SignalValueStream>();
    gauges::LedWidgetOptions options;
    options.meterSignals = twoSignals();
    options.constraints = {400, 200};
    options.enableUpperLimit = true;
    options.upperLimit = 5;
    options.resetType = gauges::AlertReset::automatic;
    auto led = std::make_unique<gauges::LedWidget>(stream.get(), options, nullptr);
    return cellSubject(std::move(stream), std::move(led), 1.0, next);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Repaints : public ::testing::TestWithParam<RepaintCase>
{};

TEST_P(Repaints, OnlyWhenTheStateChanged)
{
    Subject s = GetParam().make();
    ASSERT_TRUE(s.watched);
    s.top->resize(400, 200);
    s.top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.top.get()));
    QApplication::processEvents();
    PaintCounter counter(s.watched);
    s.change();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(counter.count > 0, GetParam().repaints) << counter.count << " paints";
    if (s.within && counter.count > 0) {
        const QRect cell = s.within();
        EXPECT_TRUE(QRegion(cell).contains(counter.painted.boundingRect()))
            << "painted beyond the cell";
        EXPECT_LT(counter.painted.boundingRect().width(), s.watched->width());
    }
}

using chart::ChartType;

INSTANTIATE_TEST_SUITE_P(
    Table, Repaints,
    ::testing::Values(
        RepaintCase{"plotSameLists",
                    [] { return chartSubject(ChartType::multipleAxis, "plot", sameLists); }, false},
        RepaintCase{"plotNewList",
                    [] { return chartSubject(ChartType::multipleAxis, "plot", newList); }, true},
        RepaintCase{"histogramSameLists",
                    [] { return chartSubject(ChartType::histogram, "plot", sameLists); }, false},
        RepaintCase{"histogramNewList",
                    [] { return chartSubject(ChartType::histogram, "plot", newList); }, true},
        RepaintCase{"markersSameLists",
                    [] { return chartSubject(ChartType::multipleAxis, "markers", sameLists); },
                    false},
        RepaintCase{"markersWiderRange",
                    [] { return chartSubject(ChartType::multipleAxis, "markers", widerRange); },
                    true},
        RepaintCase{"barSameValue", [] { return propertiesSubject<gauges::Bar>(bar(40), bar(40)); },
                    false},
        RepaintCase{"barNewValue", [] { return propertiesSubject<gauges::Bar>(bar(40), bar(41)); },
                    true},
        // A NaN never equals itself: every NaN reading repaints.
        RepaintCase{"barNaNAgain",
                    [] { return propertiesSubject<gauges::Bar>(bar(kNaN), bar(kNaN)); }, true},
        RepaintCase{"scaleSameLimit",
                    [] { return propertiesSubject<gauges::Scale>(scale(80), scale(80)); }, false},
        RepaintCase{"scaleNewLimit",
                    [] { return propertiesSubject<gauges::Scale>(scale(80), scale(70)); }, true},
        RepaintCase{"digitalMeterSameValue", [] { return digitalMeterSubject(3.14); }, false},
        RepaintCase{"digitalMeterNewValueOneCell", [] { return digitalMeterSubject(2.72); }, true},
        RepaintCase{"ledSameColour", [] { return ledSubject(2.0); }, false},
        RepaintCase{"ledLimitCrossedOneCell", [] { return ledSubject(7.0); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
