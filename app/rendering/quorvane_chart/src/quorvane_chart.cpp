#include "quorvane/chart/quorvane_chart.h"

#include "plot_views.h"
#include "quorvane/chart/frame_layout.h"
#include "strip_views.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace chart {

using detail::BarSeriesView;
using detail::HistogramView;
using detail::LinePlotView;
using detail::MarkerOverlay;
using detail::SeriesView;

// The chart's child views. They are made once and kept in their places, so their gesture
// state survives every rebuild; a rebuild only hands them new numbers.
class QuorvaneChart::Children
{
public:
    explicit Children(QuorvaneChart* chart) : m_chart(chart) {}

    void apply(const FrameLayout& layout, const ChartConfig& config, const ChartData& data);
    void setCursorOverlay(QWidget* overlay);
    void setGestureSettings(const GestureSettings& settings);
    void paintStrips(QPainter& painter) const;

private:
    SeriesView* valueStrip(std::size_t place);
    template <typename View>
    View* lazy(QPointer<View>& view, const char* name);
    void hideAllBut(const std::vector<QWidget*>& shown);
    void placeOverlay();
    void markSidewaysDrags(const QByteArray& mark);
    // Shows `view` at `rect`; repaints the strip's area (where it was and where it is) when
    // its picture or place changed.
    void placeStrip(QWidget* view, const QRect& rect, bool changed, std::vector<QWidget*>& shown);

    QuorvaneChart* m_chart;
    std::vector<QPointer<SeriesView>> m_valueStrips;
    QPointer<LinePlotView> m_linePlot;
    QPointer<HistogramView> m_histogram;
    QPointer<SeriesView> m_timeStrip;
    QPointer<BarSeriesView> m_binAxis;
    QPointer<MarkerOverlay> m_markers;
    QPointer<QLabel> m_message;
    QPointer<QWidget> m_cursorOverlay;
    std::optional<GestureSettings> m_settings;
    detail::PlotView* m_activePlot = nullptr;
    QByteArray m_sidewaysDragMark;
};

template <typename View>
View* QuorvaneChart::Children::lazy(QPointer<View>& view, const char* name)
{
    if (!view) {
        view = new View(m_chart);
        view->setObjectName(QString::fromLatin1(name));
        if constexpr (std::is_base_of_v<detail::GestureWidget, View>) {
            if (m_settings)
                view->gestures().setSettings(*m_settings);
        }
    }
    return view;
}

SeriesView* QuorvaneChart::Children::valueStrip(std::size_t place)
{
    if (m_valueStrips.size() <= place)
        m_valueStrips.resize(place + 1);
    return lazy(m_valueStrips[place], "valueStrip");
}

// Hiding a view that stays shown would repaint it: only the views this layout drops go.
void QuorvaneChart::Children::hideAllBut(const std::vector<QWidget*>& shown)
{
    const auto hideUnlessShown = [&](QWidget* w) {
        if (w && !w->isHidden() && std::find(shown.begin(), shown.end(), w) == shown.end()) {
            // A strip's picture is the chart's own and may reach past the view.
            const int m = detail::kStripPaintMargin;
            m_chart->update(w->geometry().adjusted(-m, -m, m, m));
            w->hide();
        }
    };
    for (auto& strip : m_valueStrips)
        hideUnlessShown(strip);
    for (QWidget* w : std::initializer_list<QWidget*>{m_linePlot, m_histogram, m_timeStrip,
                                                      m_binAxis, m_markers, m_message})
        hideUnlessShown(w);
}

void QuorvaneChart::Children::placeStrip(QWidget* view, const QRect& rect, bool changed,
                                         std::vector<QWidget*>& shown)
{
    const int m = detail::kStripPaintMargin;
    const bool wasShown = !view->isHidden();
    const QRect before = view->geometry();
    view->setGeometry(rect);
    if (changed || !wasShown || before != rect) {
        if (wasShown)
            m_chart->update(before.adjusted(-m, -m, m, m));
        m_chart->update(rect.adjusted(-m, -m, m, m));
    }
    view->show();
    shown.push_back(view);
}

void QuorvaneChart::Children::paintStrips(QPainter& painter) const
{
    // Nearest the plot first, so a strip further left draws its ticks over its neighbour.
    for (const auto& strip : m_valueStrips) {
        if (strip && !strip->isHidden())
            strip->paintAt(painter);
    }
    if (m_timeStrip && !m_timeStrip->isHidden())
        m_timeStrip->paintAt(painter);
    if (m_binAxis && !m_binAxis->isHidden())
        m_binAxis->paintAt(painter);
}

void QuorvaneChart::Children::apply(const FrameLayout& layout, const ChartConfig& config,
                                    const ChartData& data)
{
    std::vector<QWidget*> shown;
    if (!data) {
        hideAllBut(shown);
        return; // nothing before the first event
    }
    if (layout.missingSingleAxis) {
        QLabel* message = lazy(m_message, "message");
        message->setText(QString::fromLatin1(kMissingSingleAxisText));
        message->setAlignment(Qt::AlignCenter);
        message->setGeometry(m_chart->rect());
        message->show();
        shown.push_back(message);
        hideAllBut(shown);
        return;
    }

    for (const auto& strip : layout.valueStrips) {
        SeriesView* view = valueStrip(strip.place);
        view->setObjectName(strip.seriesId.isEmpty()
                                ? QStringLiteral("valueStrip")
                                : QStringLiteral("valueStrip:") + strip.seriesId);
        const SeriesProperties& props = strip.seriesId.isEmpty()
                                            ? *config.singleAxisProperties
                                            : config.seriesProperties.at(strip.seriesId);
        view->setCallbacks(detail::StripCallbacks::of(props));
        const bool changed = view->setScene(strip.scene);
        placeStrip(view, strip.rect.toRect(), changed, shown);
    }

    const detail::PlotCallbacks plotCallbacks{config.onScaleStart,   config.onScaleUpdate,
                                              config.onScaleEnd,     config.onLongPressStart,
                                              config.onCursorValues, config.onLongPressEnd};
    std::vector<QString> seriesIds;
    for (const auto& [id, props] : config.seriesProperties)
        seriesIds.push_back(id);

    std::vector<QWidget*> stack; // bottom to top
    bool restack = false;
    m_activePlot = nullptr;
    if (layout.plot == PlotKind::line) {
        LinePlotView* plot = lazy(m_linePlot, "plot");
        plot->setScene(layout.linePlot);
        m_activePlot = plot;
    } else if (layout.plot == PlotKind::histogram) {
        HistogramView* plot = lazy(m_histogram, "plot");
        plot->setScene(layout.histogram);
        m_activePlot = plot;
    }
    if (m_activePlot) {
        m_activePlot->setCallbacks(plotCallbacks);
        m_activePlot->setCursorEnabled(config.cursorEnabled);
        m_activePlot->setCursorSource(data, layout.xRange, std::move(seriesIds));
        m_activePlot->setGeometry(layout.plotRect.toRect());
        restack |= m_activePlot->isHidden();
        m_activePlot->show();
        stack.push_back(m_activePlot);
        shown.push_back(m_activePlot);
        placeOverlay();
    }

    const auto xAxisCallbacks = detail::StripCallbacks::of(config.xAxisProperties);
    if (layout.timeStrip) {
        SeriesView* strip = lazy(m_timeStrip, "timeStrip");
        strip->setCallbacks(xAxisCallbacks);
        const bool changed = strip->setScene(*layout.timeStrip);
        restack |= strip->isHidden();
        placeStrip(strip, layout.bottomStripRect.toRect(), changed, shown);
        stack.push_back(strip);
    }
    if (layout.binAxis) {
        BarSeriesView* axis = lazy(m_binAxis, "binAxis");
        axis->setCallbacks(xAxisCallbacks);
        const bool changed = axis->setScene(*layout.binAxis);
        restack |= axis->isHidden();
        placeStrip(axis, layout.bottomStripRect.toRect(), changed, shown);
        stack.push_back(axis);
    }
    if (layout.markers) {
        MarkerOverlay* markers = lazy(m_markers, "markers");
        markers->setScene(*layout.markers);
        markers->setGeometry(layout.plotRect.toRect());
        restack |= markers->isHidden();
        markers->show();
        stack.push_back(markers);
        shown.push_back(markers);
    }
    // Raising repaints a view: the order is set only when a view (re)appears, and holds
    // while the views stay shown.
    if (restack) {
        for (QWidget* w : stack)
            w->raise();
    }
    hideAllBut(shown);
    markSidewaysDrags(config.sidewaysDragMark);
}

void QuorvaneChart::Children::markSidewaysDrags(const QByteArray& mark)
{
    const std::initializer_list<QWidget*> surfaces{m_linePlot, m_histogram, m_timeStrip, m_binAxis};
    if (!m_sidewaysDragMark.isEmpty() && m_sidewaysDragMark != mark) {
        for (QWidget* w : surfaces)
            if (w)
                w->setProperty(m_sidewaysDragMark.constData(), QVariant());
    }
    m_sidewaysDragMark = mark;
    if (mark.isEmpty())
        return;
    // Views are made on the first data: each apply marks the ones there are.
    for (QWidget* w : surfaces)
        if (w && !w->property(mark.constData()).toBool())
            w->setProperty(mark.constData(), true);
}

void QuorvaneChart::Children::setCursorOverlay(QWidget* overlay)
{
    if (m_cursorOverlay && m_cursorOverlay != overlay)
        m_cursorOverlay->deleteLater();
    m_cursorOverlay = overlay;
    if (m_cursorOverlay) {
        m_cursorOverlay->setParent(m_chart);
        m_cursorOverlay->hide();
    }
    placeOverlay();
}

void QuorvaneChart::Children::placeOverlay()
{
    // The overlay lives in whichever plot is shown; the other plot lets go of it.
    for (detail::PlotView* plot : {static_cast<detail::PlotView*>(m_linePlot.data()),
                                   static_cast<detail::PlotView*>(m_histogram.data())}) {
        if (plot && plot != m_activePlot)
            plot->setCursorOverlay(nullptr);
    }
    if (m_activePlot)
        m_activePlot->setCursorOverlay(m_cursorOverlay);
}

void QuorvaneChart::Children::setGestureSettings(const GestureSettings& settings)
{
    m_settings = settings;
    for (auto& strip : m_valueStrips) {
        if (strip)
            strip->gestures().setSettings(settings);
    }
    for (detail::GestureWidget* w : std::initializer_list<detail::GestureWidget*>{
             m_linePlot, m_histogram, m_timeStrip, m_binAxis}) {
        if (w)
            w->gestures().setSettings(settings);
    }
}

QuorvaneChart::QuorvaneChart(QWidget* parent)
    : QWidget(parent), m_children(std::make_unique<Children>(this))
{
    // The chart paints the strips under its surfaces, whose labels and ticks reach into
    // their neighbours: a styled background that an application sheet gives every widget
    // must not cover them.
    setStyleSheet(QStringLiteral("*[chartSurface=\"true\"] { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QuorvaneChart::~QuorvaneChart() = default;

void QuorvaneChart::setConfig(ChartConfig config)
{
    m_config = std::move(config);
    update(); // paints, styles and formatters of the strips may have changed
    rebuild();
}

void QuorvaneChart::setDataController(ChartDataController* controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_dataConnection);
    disconnect(m_closedConnection);
    m_controller = controller;
    if (!controller || controller->isClosed())
        return;
    m_dataConnection = connect(controller, &ChartDataController::dataAdded, this,
                               [this](ChartData data) { onData(std::move(data)); });
    m_closedConnection = connect(controller, &ChartDataController::closed, this, [this] {
        disconnect(m_dataConnection);
        disconnect(m_closedConnection);
    });
}

void QuorvaneChart::setCursorOverlay(QWidget* overlay)
{
    m_children->setCursorOverlay(overlay);
}

void QuorvaneChart::setGestureSettings(const GestureSettings& settings)
{
    m_children->setGestureSettings(settings);
}

void QuorvaneChart::onData(ChartData data)
{
    m_data = std::move(data);
    rebuild();
}

void QuorvaneChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_children->paintStrips(painter);
}

void QuorvaneChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void QuorvaneChart::rebuild()
{
    if (!m_data) {
        m_children->apply(FrameLayout{}, m_config, m_data);
        return;
    }
    m_children->apply(layoutFrame(m_config, *m_data, size()), m_config, m_data);
}

} // namespace chart
