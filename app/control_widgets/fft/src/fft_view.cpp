#include "quorvane/fft/fft_view.h"

#include "quorvane/fft/spectrum_content.h"
#include "quorvane/gauges/gauge_fonts.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

namespace instruments {

namespace {

constexpr double kLogBottom = 1e-7;
const QColor kSpanLineColor = QColor::fromRgba(0xFFF44336);
const QColor kGridColor = QColor::fromRgba(0x3DFFFFFF);

} // namespace

FFTWidgetState::FFTWidgetState(std::shared_ptr<const FFTWidget> record, QWidget* parent)
    : SpectrumLiveState(std::move(record), parent),
      m_buffer(std::size_t(std::clamp<std::int64_t>(fftRecord().fields().numberOfLines, 0,
                                                    std::int64_t(1) << 24)) *
                   2,
               0.0)
{
    setObjectName("fftView");
}

FFTWidgetState::~FFTWidgetState() = default;

const std::vector<std::string>& FFTWidgetState::inputIds() const
{
    return fftRecord().inputSignals();
}

YAxisTextDisplay FFTWidgetState::legendTextDisplay() const
{
    return fftRecord().fields().yAxisTextDisplay;
}

void FFTWidgetState::contentResized()
{
    configureChart();
    placeMaximumBox();
}

const FFTWidget& FFTWidgetState::fftRecord() const
{
    return static_cast<const FFTWidget&>(*record());
}

FftWidgetRepository& FFTWidgetState::repository() const
{
    return *fftRecord().fftWidgetRepository();
}

fft::FftScale FFTWidgetState::scale() const
{
    const auto& resolved = resolvedSignals();
    return fft::scaleFor(fftRecord().fields(), resolved.empty() ? nullptr : &resolved.front());
}

void FFTWidgetState::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    auto& repo = repository();
    if (!values || values->empty() || repo.functionBlockSignals.empty())
        return;
    const std::string& expected = repo.functionBlockSignals.front().id;
    const auto& checkExistence = record()->callbacks().checkExistence;
    if (values->begin()->first != expected && checkExistence)
        checkExistence(values->begin()->first);
    const auto found = values->find(expected);
    if (found == values->end())
        return;
    const auto* list = std::get_if<common::PairList>(&found->second);
    if (!list || list->pairs.empty())
        return;
    // Sized to what arrives: a zero tail would join the scans and break the
    // frequency order the slicing needs.
    const std::size_t length = list->pairs.size() & ~std::size_t(1);
    if (m_buffer.size() != length)
        m_buffer.assign(length, 0.0);
    const auto scale = this->scale();
    for (std::size_t i = 0; i < length; i += 2) {
        m_buffer[i] = list->pairs[i];
        m_buffer[i + 1] = scale.toDisplay(list->pairs[i + 1]);
    }
    auto slice = spectrum::visibleSlice(m_buffer, repo.xRange);
    publish(fftRecord().fields().logX ? fft::logFrequencyPairs(slice) : std::move(slice));
    rebuild();
}

void FFTWidgetState::scan()
{
    auto& repo = repository();
    const auto& fields = fftRecord().fields();
    const auto scale = this->scale();
    m_minValueInRange = spectrum::kInfinity;
    m_maxValueInRange = -spectrum::kInfinity;
    m_peakValue = -spectrum::kInfinity;
    m_peakFrequency = 0;
    for (std::size_t i = 0; i + 1 < m_buffer.size(); i += 2) {
        const double f = m_buffer[i];
        const double v = scale.fromDisplay(m_buffer[i + 1]);
        if (f >= m_maxFrequency)
            m_maxFrequency = f;
        if (repo.xRange.first <= f && f <= repo.xRange.second) {
            m_minValueInRange = std::min(m_minValueInRange, v);
            m_maxValueInRange = std::max(m_maxValueInRange, v);
        }
        if (v > m_peakValue) {
            m_peakValue = v;
            m_peakFrequency = f;
        }
    }
    if (repo.yAutoscale)
        repo.yRange = {m_minValueInRange, m_maxValueInRange};
    if (spectrum::isUnset(repo.yRange))
        repo.yRange = {scale.reference, fields.maxValue};
    if (repo.xAutoscale)
        repo.xRange = {0.0, m_maxFrequency};
    if (spectrum::isUnset(repo.xRange))
        repo.xRange = {0.0, 100.0};
}

void FFTWidgetState::rebuild()
{
    scan();
    configureChart();
    placeMaximumBox();
}

void FFTWidgetState::configureChart()
{
    const auto& repo = repository();
    const auto& fields = fftRecord().fields();
    m_built = {repo.yRange, repo.xRange, m_maxFrequency, fields.numberOfLines};
    auto* chart = this->chart();
    if (!chart || !m_content)
        return;
    const auto scale = this->scale();
    const auto& first = resolvedSignals().front();
    const QString firstId = QString::fromStdString(first.id);
    const double width = m_content->width();
    const double height = m_content->height();

    chart::ChartConfig config;
    auto amplitude = spectrum::stripBase(firstId);
    amplitude.name = QString::fromStdString(first.name);
    amplitude.gridPaint = QPen(Qt::transparent);
    amplitude.linePaint = QPen(QColor::fromRgba(repo.lineColor), double(repo.lineThickness));
    amplitude.min = scale.toDisplay(repo.yRange.first);
    amplitude.max = scale.toDisplay(repo.yRange.second);
    const spectrum::Range display{*amplitude.min, *amplitude.max};
    if (scale.type == FftYAxisType::log)
        amplitude.ticks = fft::logTicks(repo.yRange, height);
    amplitude.labelFormatter = [scale, display, textDisplay = fields.yAxisTextDisplay](double value,
                                                                                       double) {
        return fft::amplitudeTickLabel(value, scale, display, textDisplay);
    };
    amplitude.onDoubleTap = [this] {
        amplitudeDoubleTap();
    };
    amplitude.onScaleUpdate = [this](const chart::ScaleUpdateDetails& details) {
        amplitudeScaleUpdate(details);
    };
    amplitude.onScaleEnd = [this](const chart::ScaleEndDetails&) {
        storeLive();
    };
    amplitude.onScaleStart = [](const chart::ScaleStartDetails&) {
    };
    config.seriesProperties[QStringLiteral("id")] = amplitude;

    // On the logarithmic axis a frequency's place is its decimal logarithm; the
    // axis starts at the lowest positive frequency of the spectrum.
    double lowest = spectrum::kInfinity;
    for (std::size_t i = 0; i + 1 < m_buffer.size(); i += 2) {
        if (m_buffer[i] > 0) {
            lowest = m_buffer[i];
            break;
        }
    }
    const auto logAxis =
        fields.logX ? fft::logFrequencyAxis(repo.xRange, std::isfinite(lowest) ? lowest : 1.0)
                    : std::nullopt;
    const bool logX = logAxis.has_value();
    const auto place = [logX](double hertz) {
        return logX ? std::log10(hertz) : hertz;
    };

    auto frequency = spectrum::stripBase(firstId);
    frequency.gridPaint = QPen(kGridColor);
    frequency.min = logX ? logAxis->first : repo.xRange.first;
    frequency.max = logX ? logAxis->second : repo.xRange.second;
    frequency.divisions = spectrum::horizontalTickCount(width);
    frequency.labelFormatter = [logX](double value, double) {
        return fft::frequencyTickLabel(logX ? std::pow(10.0, value) : value);
    };
    frequency.onDoubleTap = [this] {
        frequencyDoubleTap();
    };
    frequency.onScaleUpdate = [this](const chart::ScaleUpdateDetails& details) {
        frequencyScaleUpdate(details);
    };
    frequency.onScaleEnd = [this](const chart::ScaleEndDetails&) {
        storeLive();
    };
    frequency.onScaleStart = [](const chart::ScaleStartDetails&) {
    };
    config.xAxisProperties = frequency;

    if (fields.showFrequencySpan && (!logX || m_maxFrequency > 0))
        config.extraLines.push_back({place(m_maxFrequency / 1.28), kSpanLineColor,
                                     chart::Axis::vertical, chart::LineType::dashed});
    config.chartType = fields.histogram ? chart::ChartType::histogram : chart::ChartType::fft;
    // Bins evenly spaced in Hz are not on the logarithmic axis: bars stand at their places.
    config.histogramPlacedByX = logX;
    config.histogramBaseline =
        scale.type == FftYAxisType::log ? scale.toDisplay(kLogBottom) : scale.toDisplay(0);
    if (fields.showGlobalMaximum && (!logX || m_peakFrequency > 0))
        config.highlightedX = place(m_peakFrequency);
    chart->setConfig(std::move(config));
}

void FFTWidgetState::placeMaximumBox()
{
    if (!m_maximumBox || !m_content)
        return;
    const auto& fields = fftRecord().fields();
    const auto& selected = repository().selectedSignals;
    const std::string unit = selected.empty() ? std::string() : selected.front().unit;
    const double width = m_content->width();
    m_maximumBox->setText(
        fft::globalMaximumText(scale(), m_peakValue, m_peakFrequency, unit, width));
    m_maximumBox->adjustSize();
    const QSize box = m_maximumBox->size();
    const int right = m_content->width() - box.width() - 10;
    const int bottom = m_content->height() - box.height() - 40;
    switch (fields.globalMaximumPosition) {
    case 0:
        m_maximumBox->move(80, 10);
        break;
    case 2:
        m_maximumBox->move(right, bottom);
        break;
    case 3:
        m_maximumBox->move(80, bottom);
        break;
    default:
        m_maximumBox->move(right, 10);
        break;
    }
    m_maximumBox->raise();
}

void FFTWidgetState::redraw()
{
    applyColourRule();
    m_maximumBox = nullptr;
    QWidget* content = replaceCard({5, 5, 20, 5}, QStringLiteral("fftChart"));
    if (chart() && fftRecord().fields().showGlobalMaximum) {
        m_maximumBox = new QLabel(content);
        m_maximumBox->setObjectName("globalMaximum");
        m_maximumBox->setFont(gauges::monoFont(12));
        m_maximumBox->setStyleSheet(
            "color: white; background: rgba(0, 0, 0, 31); border-radius: 8px; padding: 8px;");
    }
    rebuild();
}

bool FFTWidgetState::resolvesFor(const ControlWidget& previous, const ControlWidget& next) const
{
    // A copy without new input ids shares the list; any new list counts as a change.
    return static_cast<const FFTWidget&>(previous).fields().inputSignals !=
           static_cast<const FFTWidget&>(next).fields().inputSignals;
}

void FFTWidgetState::recordReplaced(const ControlWidgetRecord& previous)
{
    const auto& before = static_cast<const FFTWidget&>(*previous).fields();
    const auto& now = fftRecord().fields();
    auto& repo = repository();
    if (before.yAxisType != now.yAxisType && now.yAxisType == FftYAxisType::log &&
        !(repo.yRange.first > 0))
        repo.yRange = {kLogBottom, 10.0};
    if (resolvedSignals().empty() || (before.histogram != now.histogram && !now.histogram)) {
        replaceChartController();
        repo.currentSignal.clear();
    }
}

void FFTWidgetState::amplitudeScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    auto& repo = repository();
    repo.yAutoscale = false;
    if (const auto range =
            fft::amplitudeScaleUpdate(scale(), m_built.yRange, details.scale, details.verticalScale,
                                      details.focalPointDelta.y()))
        repo.yRange = *range;
}

void FFTWidgetState::amplitudeDoubleTap()
{
    if (fftRecord().fields().yAxisType == FftYAxisType::log)
        return;
    auto& repo = repository();
    repo.yAutoscale = !repo.yAutoscale;
    if (repo.yAutoscale)
        repo.yRange = {m_minValueInRange, m_maxValueInRange};
    rebuild();
    storeLive();
}

void FFTWidgetState::frequencyScaleUpdate(const chart::ScaleUpdateDetails& details)
{
    auto& repo = repository();
    if (details.scale == 1) {
        const double dx = details.focalPointDelta.x();
        if (dx == 0)
            return;
        repo.xAutoscale = false;
        if (const auto range = fft::frequencyScaleUpdate(m_built, 1, dx))
            repo.xRange = *range;
        rebuild();
        return;
    }
    repo.xAutoscale = false;
    if (const auto range = fft::frequencyScaleUpdate(m_built, details.horizontalScale, 0))
        repo.xRange = *range;
}

void FFTWidgetState::frequencyDoubleTap()
{
    auto& repo = repository();
    repo.xAutoscale = true;
    repo.xRange = {0.0, m_maxFrequency};
    rebuild();
    storeLive();
}

ControlWidgetLiveState* createFftView(const ControlWidgetRecord& record, QWidget* parent)
{
    auto fft = std::dynamic_pointer_cast<const FFTWidget>(record);
    return fft ? new FFTWidgetState(std::move(fft), parent) : nullptr;
}

} // namespace instruments
