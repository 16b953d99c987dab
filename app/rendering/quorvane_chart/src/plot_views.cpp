#include "plot_views.h"

#include "quorvane/chart/gestures.h"

#include <QPainter>

namespace chart::detail {
namespace {

bool sameSeries(const std::vector<PlotSeries>& a, const std::vector<PlotSeries>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].data != b[i].data || a[i].yRange != b[i].yRange ||
            a[i].pen != b[i].pen)
            return false;
    }
    return true;
}

bool sameLines(const std::vector<ChartLine>& a, const std::vector<ChartLine>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ChartLine& l, const ChartLine& r) { return l.value == r.value; });
}

} // namespace

PlotView::PlotView(bool wheelZoom, QWidget* parent) : GestureWidget(parent), m_wheelZoom(wheelZoom)
{
    gestures().setDragAxis(GestureTracker::DragAxis::horizontal);
    installHandlers();
}

void PlotView::installHandlers()
{
    GestureTracker::Handlers handlers;
    forwardScale(handlers, m_callbacks);
    handlers.longPressStart = [this](const LongPressStartDetails& d) {
        onLongPressStart(d);
    };
    handlers.longPressMove = [this](const LongPressMoveUpdateDetails& d) {
        onLongPressMove(d);
    };
    handlers.longPressEnd = [this](const LongPressEndDetails& d) {
        onLongPressEnd(d);
    };
    gestures().setHandlers(std::move(handlers));
    if (m_wheelZoom)
        setWheelZoom(forwardTo(m_callbacks.onScaleUpdate));
}

void PlotView::setCallbacks(PlotCallbacks callbacks)
{
    m_callbacks = std::move(callbacks);
}

void PlotView::setCursorEnabled(bool enabled)
{
    m_cursorEnabled = enabled;
    gestures().setLongPressEnabled(enabled);
    // A long press here is the cursor's: containers that start their own
    // gesture on a hold (a view's movable tiles) leave it alone.
    setProperty(chart::kClaimsLongPressProperty, enabled);
    if (!enabled && (m_showOverlay || m_cursorX)) {
        // A press that ended elsewhere (or never ended here) leaves no line nor box.
        m_showOverlay = false;
        setCursorLine(std::nullopt);
        placeOverlay();
    }
}

void PlotView::setCursorSource(ChartData data, AxisRange xRange, std::vector<QString> seriesIds)
{
    m_data = std::move(data);
    m_xRange = xRange;
    m_seriesIds = std::move(seriesIds);
}

void PlotView::setCursorOverlay(QWidget* overlay)
{
    m_overlay = overlay;
    if (m_overlay) {
        m_overlay->setParent(this);
        m_overlay->setVisible(m_showOverlay);
        placeOverlay();
    }
}

void PlotView::resizeEvent(QResizeEvent* event)
{
    GestureWidget::resizeEvent(event);
    placeOverlay();
}

void PlotView::placeOverlay()
{
    if (!m_overlay)
        return;
    m_overlay->adjustSize();
    m_overlay->move(width() - m_overlay->width(), 0);
    m_overlay->setVisible(m_showOverlay);
    if (m_showOverlay)
        m_overlay->raise();
}

void PlotView::setCursorLine(std::optional<double> x)
{
    if (m_cursorX == x)
        return;
    m_cursorX = x;
    update();
}

CursorValues PlotView::valuesAt(double localX) const
{
    if (!m_data)
        return {};
    // The plot's own width, so the values match the cursor line drawn at localX.
    return cursorValues(localX, width(), m_xRange, *m_data, m_seriesIds);
}

void PlotView::onLongPressStart(const LongPressStartDetails& details)
{
    if (!m_cursorEnabled)
        return;
    m_showOverlay = true;
    setCursorLine(details.localPosition.x());
    placeOverlay();
    if (m_callbacks.onLongPressStart)
        m_callbacks.onLongPressStart(details);
    const auto values = valuesAt(details.localPosition.x());
    setCursorLine(details.localPosition.x());
    if (m_callbacks.onCursorValues)
        m_callbacks.onCursorValues(LongPressMoveUpdateDetails{}, values);
}

void PlotView::onLongPressMove(const LongPressMoveUpdateDetails& details)
{
    if (!m_cursorEnabled)
        return;
    setCursorLine(details.localPosition.x());
    const auto values = valuesAt(details.localPosition.x());
    if (m_callbacks.onCursorValues)
        m_callbacks.onCursorValues(details, values);
}

void PlotView::onLongPressEnd(const LongPressEndDetails& details)
{
    m_showOverlay = false;
    setCursorLine(std::nullopt);
    placeOverlay();
    if (m_cursorEnabled && m_callbacks.onLongPressEnd)
        m_callbacks.onLongPressEnd(details);
}

void LinePlotView::setScene(LinePlotScene scene)
{
    const bool same = sameSeries(scene.series, m_scene.series) && scene.xRange == m_scene.xRange &&
                      scene.gridLines == m_scene.gridLines;
    m_scene = std::move(scene);
    if (!same)
        update();
}

void LinePlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LinePlotScene& scene = m_scene;
    scene.cursorX = cursorX();
    paintLinePlot(painter, size(), scene);
}

void HistogramView::setScene(HistogramScene scene)
{
    const bool same =
        sameSeries(scene.series, m_scene.series) && scene.binCount == m_scene.binCount &&
        scene.baseline == m_scene.baseline && scene.highlightedX == m_scene.highlightedX &&
        scene.placedXRange == m_scene.placedXRange && scene.gridLines == m_scene.gridLines;
    m_scene = std::move(scene);
    if (!same)
        update();
}

void HistogramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    HistogramScene& scene = m_scene;
    scene.cursorX = cursorX();
    paintHistogram(painter, size(), scene);
}

MarkerOverlay::MarkerOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("chartSurface", true);
}

void MarkerOverlay::setScene(MarkerScene scene)
{
    const bool same = sameLines(scene.lines, m_scene.lines) && scene.xMin == m_scene.xMin &&
                      scene.xMax == m_scene.xMax && scene.yMin == m_scene.yMin &&
                      scene.yMax == m_scene.yMax;
    m_scene = std::move(scene);
    if (!same)
        update();
}

void MarkerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMarkerLines(painter, size(), m_scene);
}

} // namespace chart::detail
