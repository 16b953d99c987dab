// The recorder card's body: the error rows, the single axis's baseline row and
// the chart's row (or the waiting display), laid out by the height it gets.

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/recorder/recorder_labels.h"
#include "quorvane/recorder/recorder_texts.h"
#include "quorvane/recorder/recorder_view.h"
#include "recorder_view_helpers.h"

#include <QLabel>
#include <QProgressBar>
#include <cmath>

namespace instruments::detail {

// The body: error rows, the baseline row and the chart (or the waiting display),
// laid out by the height it gets.
class RecorderBodyWidget final : public QWidget
{
public:
    RecorderBodyWidget(RecorderState* state, QWidget* missing, QWidget* inactive, QWidget* baseline,
                       QWidget* chartRow, bool withSignals, std::size_t missingCount,
                       std::size_t inactiveCount)
        : QWidget(nullptr), m_state(state), m_missing(missing), m_inactive(inactive),
          m_baseline(baseline), m_chartRow(chartRow), m_withSignals(withSignals),
          m_missingCount(missingCount), m_inactiveCount(inactiveCount)
    {
        setObjectName("recorderBody");
        for (QWidget* child : {m_missing, m_inactive, m_baseline, m_chartRow}) {
            if (child)
                child->setParent(this);
        }
    }

    QWidget* chartRow() const { return m_chartRow; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    void showEvent(QShowEvent*) override { arrange(); }

private:
    void arrange()
    {
        const int w = width();
        const int h = height();
        if (!m_withSignals) {
            QWidget* only = m_inactive ? m_inactive : m_missing;
            if (only)
                only->setGeometry(0, 0, w, h);
            return;
        }
        const auto rows = recorder::bodyRows(h, m_missingCount, m_inactiveCount, m_baseline);
        double y = 0;
        const auto place = [&](QWidget* child, double rowHeight) {
            if (child) {
                child->setGeometry(0, static_cast<int>(std::lround(y)), w,
                                   static_cast<int>(std::lround(rowHeight)));
                child->setVisible(rowHeight > 0);
            }
            y += rowHeight;
        };
        place(m_missing, rows.missing);
        place(m_inactive, rows.inactive);
        place(m_baseline, rows.baseline);
        place(m_chartRow, rows.chart);
        if (m_chartRow)
            m_state->chartRowResized(m_chartRow->width());
    }

    RecorderState* m_state;
    QWidget* m_missing;
    QWidget* m_inactive;
    QWidget* m_baseline;
    QWidget* m_chartRow;
    bool m_withSignals;
    std::size_t m_missingCount;
    std::size_t m_inactiveCount;
};

namespace {

constexpr int kBaselineRowHeight = 20;

QStringList joined(const std::vector<std::string>& ids)
{
    QStringList list;
    for (const auto& id : ids)
        list << recorder_view::qs(id);
    return list;
}

// The chart's row: the chart fills it; the state keeps the chart across rebuilds.
class ChartRow final : public QWidget
{
public:
    explicit ChartRow(chart::QuorvaneChart* chart) : m_chart(chart)
    {
        setObjectName("chartRow");
        m_chart->setParent(this);
        m_chart->show();
    }
    ~ChartRow() override
    {
        if (m_chart)
            m_chart->setParent(nullptr);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (m_chart)
            m_chart->setGeometry(rect());
    }

private:
    QPointer<chart::QuorvaneChart> m_chart;
};

// The spinner above "Waiting for data", each shown only when the row is tall enough.
class WaitingRow final : public QWidget
{
public:
    WaitingRow()
    {
        setObjectName("waitingForData");
        m_spinner = new QProgressBar(this);
        m_spinner->setObjectName("spinner");
        m_spinner->setRange(0, 0);
        m_spinner->setTextVisible(false);
        m_spinner->setFixedSize(80, 6);
        m_text = new QLabel(recorder_texts::waitingForData, this);
        m_text->setObjectName("waitingText");
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setStyleSheet("color: white;");
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const bool spinner = height() > 35;
        const bool text = height() > 65;
        m_spinner->setVisible(spinner);
        m_text->setVisible(text);
        const int textHeight = text ? m_text->sizeHint().height() : 0;
        const int total = (spinner ? m_spinner->height() + 8 : 0) + textHeight;
        int y = (height() - total) / 2;
        if (spinner) {
            m_spinner->move((width() - m_spinner->width()) / 2, y);
            y += m_spinner->height() + 8;
        }
        if (text)
            m_text->setGeometry(0, y, width(), textHeight);
    }

private:
    QProgressBar* m_spinner;
    QLabel* m_text;
};

// A red self-fitting text, 5 to 18 points on two lines, named for accessibility.
QWidget* redText(const QString& text, const QString& accessibleName)
{
    auto* fit = new AutoFitText(text, gauges::monoFont(18), ErrorWidget::kAccentRed, 2, 5, 18);
    fit->setAccessibleName(accessibleName);
    fit->setObjectName(accessibleName);
    return fit;
}

} // namespace

QString RecorderState::formatSingleYAxisBaseline() const
{
    const auto& axis = repository().singleYAxisProperties;
    return axis ? recorder::formatSingleYAxisBaseline(axis->limits) : QString();
}

QString RecorderState::errorText() const
{
    return recorder_texts::missingSignals(joined(m_missing));
}

QString RecorderState::unusedErrorText() const
{
    return recorder_texts::inactiveSignals(joined(m_inactive));
}

QWidget* RecorderState::buildBody()
{
    if (m_signals.empty()) {
        QWidget* only = m_inactive.empty()
                            ? redText(errorText(), recorder_texts::errorName)
                            : redText(unusedErrorText(), recorder_texts::unusedErrorName);
        const bool inactive = !m_inactive.empty();
        return new RecorderBodyWidget(this, inactive ? nullptr : only, inactive ? only : nullptr,
                                      nullptr, nullptr, false, 0, 0);
    }
    QWidget* missing =
        m_missing.empty() ? nullptr : redText(errorText(), recorder_texts::errorName);
    QWidget* inactive =
        m_inactive.empty() ? nullptr : redText(unusedErrorText(), recorder_texts::unusedErrorName);
    QWidget* baseline = nullptr;
    const auto& single = repository().singleYAxisProperties;
    if (m_recorder->singleYAxis() && single &&
        single->yAxisTextDisplay == YAxisTextDisplay::baseline) {
        auto* label = new QLabel(formatSingleYAxisBaseline());
        label->setObjectName("baseline");
        label->setFont(gauges::monoFont(12));
        label->setStyleSheet("color: white;");
        label->setContentsMargins(10, 0, 0, 0);
        label->setFixedHeight(kBaselineRowHeight);
        baseline = label;
    }
    m_shownWaiting = waitingForData();
    QWidget* chartRow = nullptr;
    if (m_shownWaiting)
        chartRow = new WaitingRow;
    else
        chartRow = new ChartRow(m_chart);
    return new RecorderBodyWidget(this, missing, inactive, baseline, chartRow, true,
                                  m_missing.size(), m_inactive.size());
}

} // namespace instruments::detail
