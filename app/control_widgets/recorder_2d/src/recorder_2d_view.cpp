/*
 * Turns delivered blocks and axis gestures into chart configurations. onData copies a block,
 * measures it, autoscales the shared repository and publishes the visible slice; configureChart
 * then reads the ranges back from the repository. The callbacks it gives the chart lead to the
 * gesture methods, which clear the axis's autoscale flag so that the next block keeps the range
 * the user chose. A double tap sets the flag again.
 */
#include "quorvane/recorder_2d/recorder_2d_view.h"

#include "quorvane/fft/spectrum_content.h"

namespace instruments {

namespace {

const QColor kBarGridColor = QColor::fromRgba(0x3DFFFFFF);

} // namespace

Recorder2DWidgetState::Recorder2DWidgetState(std::shared_ptr<const Recorder2DWidget> record,
                                             QWidget* parent)
    : SpectrumLiveState(std::move(record), parent)
{
    setObjectName("recorder2DView");
}

Recorder2DWidgetState::~Recorder2DWidgetState() = default;

const std::vector<std::string>& Recorder2DWidgetState::inputIds() const
{
    return recorder().inputSignals();
}

const Recorder2DWidget& Recorder2DWidgetState::recorder() const
{
    // The constructor takes only a Recorder2DWidget, which is why the cast is unchecked; a record
    // that replaces it must be of the same kind.
    return static_cast<const Recorder2DWidget&>(*record());
}

Recorder2DRepository& Recorder2DWidgetState::repository() const
{
    return *recorder().recorder2DRepository();
}

void Recorder2DWidgetState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    auto& repo = repository();
    if (!values || values->empty() || repo.functionBlockSignals.empty())
        return;
    const std::string& drawn = repo.functionBlockSignals.front().id;
    const auto& checkExistence = record()->callbacks().checkExistence;
    // Only the first id in the data is reported when it differs. The drawn signal is still looked
    // up below, because it can come later in the map.
    if (values->begin()->first != drawn && checkExistence)
        checkExistence(values->begin()->first);
    const auto found = values->find(drawn);
    if (found == values->end())
        return;
    const auto* list = std::get_if<common::PairList>(&found->second);
    if (!list || !recorder2d::acceptsBlock(list->pairs))
        return;
    // The buffer is resized only when the length changes, so blocks of equal size reuse its
    // memory.
    if (m_buffer.size() != list->pairs.size())
        m_buffer.assign(list->pairs.size(), 0.0);
    std::copy(list->pairs.begin(), list->pairs.end(), m_buffer.begin());
    m_extents = recorder2d::extentsOf(m_buffer);
    recorder2d::autoscale(repo, m_extents);
    auto slice = spectrum::visibleSlice(m_buffer, repo.xRange);
    // Counts values, not pairs: at least two pairs must be visible. The ranges still reach the
    // chart when the slice is held back.
    if (slice.size() > recorder2d::kLeastDrawn)
        publish(std::move(slice));
    configureChart();
}

void Recorder2DWidgetState::configureChart()
{
    const auto& repo = repository();
    // Recorded before the early return, so that gestures start from the current ranges even if
    // there was no chart to configure.
    m_builtX = repo.xRange;
    m_builtY = repo.yRange;
    auto* chart = this->chart();
    if (!chart || !m_content)
        return;
    const auto& fields = recorder().fields();
    const auto& first = resolvedSignals().front();
    const QString firstId = QString::fromStdString(first.id);

    chart::ChartConfig config;
    auto vertical = spectrum::stripBase(firstId);
    vertical.name =
        QString::fromStdString(fields.yAxisTitle.empty() ? first.name : fields.yAxisTitle);
    vertical.showTitle = true;
    vertical.gridPaint = QPen(Qt::transparent);
    vertical.linePaint = QPen(QColor::fromRgba(repo.lineColor), double(repo.lineThickness));
    vertical.min = repo.yRange.first;
    vertical.max = repo.yRange.second;
    vertical.divisions = 0;
    // The range is captured by value, so the tick texts keep to this configuration when the
    // repository's range moves on.
    vertical.labelFormatter = [range = repo.yRange](double value, double) {
        return recorder2d::tickLabel(value, range);
    };
    vertical.onDoubleTap = [this] {
        verticalDoubleTap();
    };
    vertical.onScaleUpdate = [this](const chart::ScaleUpdateDetails& details) {
        verticalScaleUpdate(details);
    };
    vertical.onScaleEnd = [this](const chart::ScaleEndDetails&) {
        storeLive();
    };
    config.seriesProperties[QStringLiteral("id")] = vertical;

    auto horizontal = spectrum::stripBase(firstId);
    horizontal.name = QString::fromStdString(fields.xAxisTitle);
    horizontal.showTitle = !fields.xAxisTitle.empty();
    horizontal.gridPaint = QPen(kBarGridColor);
    horizontal.min = repo.xRange.first;
    horizontal.max = repo.xRange.second;
    // The count depends on the content's width, which is why contentResized configures the chart
    // again.
    horizontal.divisions = spectrum::horizontalTickCount(m_content->width());
    horizontal.labelFormatter = [range = repo.xRange](double value, double) {
        return recorder2d::tickLabel(value, range);
    };
    horizontal.onDoubleTap = [this] {
        horizontalDoubleTap();
    };
    horizontal.onScaleUpdate = [this](const chart::ScaleUpdateDetails& details) {
        horizontalScaleUpdate(details);
    };
    horizontal.onScaleEnd = [this](const chart::ScaleEndDetails&) {
        storeLive();
    };
    config.xAxisProperties = horizontal;
    config.chartType = chart::ChartType::histogram;
    config.cursorEnabled = false;
    chart->setConfig(std::move(config));
}

void Recorder2DWidgetState::redraw()
{
    // configureChart must come last, since it reads the line colour and the chart that the two
    // calls before it may change.
    applyColourRule();
    replaceCard({}, QStringLiteral("recorder2DChart"));
    configureChart();
}

bool Recorder2DWidgetState::resolvesFor(const ControlWidget& previous,
                                        const ControlWidget& next) const
{
    // Compares pointers, not ids: a new list with equal ids counts as a change.
    return static_cast<const Recorder2DWidget&>(previous).fields().inputSignals !=
           static_cast<const Recorder2DWidget&>(next).fields().inputSignals;
}

void Recorder2DWidgetState::recordReplaced(const ControlWidgetRecord&)
{
    if (resolvedSignals().empty()) {
        replaceChartController();
        repository().currentSignal.clear();
    }
}

void Recorder2DWidgetState::horizontalScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    auto& repo = repository();
    // A zoom returns without configureChart, so m_builtX stays put and successive scales do not
    // compound: from {0, 4}, 1.25 gives {0.5, 3.5} and a following 1.5 gives {1, 3}.
    if (details.scale != 1) {
        repo.xAutoscale = false;
        if (const auto range =
                recorder2d::horizontalScaleUpdate(m_builtX, m_extents, details.horizontalScale, 0))
            repo.xRange = *range;
        return;
    }
    const double dx = details.focalPointDelta.x();
    if (dx == 0)
        return;
    repo.xAutoscale = false;
    if (const auto range = recorder2d::horizontalScaleUpdate(m_builtX, m_extents, 1, dx))
        repo.xRange = *range;
    // Moves m_builtX along, so that the next pan update steps on from this one.
    configureChart();
}

void Recorder2DWidgetState::horizontalDoubleTap()
{
    auto& repo = repository();
    // The next block will autoscale again; until then the range comes from the extents of the last
    // one. Scale gestures store the record in onScaleEnd, so a double tap has to store it itself.
    repo.xAutoscale = true;
    repo.xRange = recorder2d::resetRange(m_extents.minX, m_extents.maxX, recorder2d::kFallbackX);
    configureChart();
    storeLive();
}

void Recorder2DWidgetState::verticalScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    const double dy = details.focalPointDelta.y();
    if (details.scale == 1 && dy == 0)
        return;
    auto& repo = repository();
    repo.yAutoscale = false;
    // An overall scale of 1 passes exactly 1.0, which selects the pan by dy.
    if (const auto range = recorder2d::verticalScaleUpdate(
            m_builtY, details.scale == 1 ? 1.0 : details.verticalScale, dy))
        repo.yRange = *range;
}

void Recorder2DWidgetState::verticalDoubleTap()
{
    auto& repo = repository();
    repo.yAutoscale = true;
    repo.yRange = recorder2d::resetRange(m_extents.minY, m_extents.maxY, recorder2d::kFallbackY);
    configureChart();
    storeLive();
}

// Without a parent the caller owns the returned view.
ControlWidgetLiveState* createRecorder2DView(const ControlWidgetRecord& record, QWidget* parent)
{
    auto recorder = std::dynamic_pointer_cast<const Recorder2DWidget>(record);
    return recorder ? new Recorder2DWidgetState(std::move(recorder), parent) : nullptr;
}

} // namespace instruments
