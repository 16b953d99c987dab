#include "quorvane/gauges/vector_scope.h"

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/vector_scope_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace gauges {
namespace {

const QColor background(0x30, 0x30, 0x30);
const QColor titleGrey(0xBD, 0xBD, 0xBD);

constexpr int margin = 8;
// The third phase's panel keeps clear of the frequency panel at the top right.
constexpr int thirdPanelRight = 158;

} // namespace

double vectorScopeFontSize(double width)
{
    return std::clamp(width / 55, 9.0, 14.0);
}

VectorScope::VectorScope(VectorScopeStream* valueController, VectorScopeOptions options,
                         QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_stream(valueController),
      m_data(std::make_shared<const VectorScopeData>(VectorScopeData{{PhaseData{}}, std::nullopt}))
{
    if (m_stream)
        connect(m_stream, &VectorScopeStream::dataAdded, this, &VectorScope::onData);
    layoutPanels();
}

const PhaseResultsPanel* VectorScope::resultsPanel(int phaseNumber) const
{
    if (phaseNumber < 1 || phaseNumber > 3)
        return nullptr;
    const PhaseResultsPanel* panel = m_phasePanels[static_cast<size_t>(phaseNumber - 1)];
    return panel && !panel->isHidden() ? panel : nullptr;
}

const FrequencyInfoPanel* VectorScope::frequencyPanel() const
{
    return m_frequencyPanel && !m_frequencyPanel->isHidden() ? m_frequencyPanel : nullptr;
}

QRectF VectorScope::diagramRect() const
{
    const double side = std::min(width(), height());
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void VectorScope::onData(const VectorScopeSnapshot& data)
{
    if (!data)
        return;
    m_data = data;
    layoutPanels();
    update();
}

void VectorScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void VectorScope::layoutPanels()
{
    const double f = vectorScopeFontSize(width());
    const int phases = static_cast<int>(m_data->phases.size());
    for (int i = 0; i < 3; ++i) {
        const bool shown = m_options.showResults && phases > 0 && (i == 0 || phases == 3);
        PhaseResultsPanel*& panel = m_phasePanels[static_cast<size_t>(i)];
        if (!shown) {
            if (panel)
                panel->hide();
            continue;
        }
        const PhaseData& phase = m_data->phases[i];
        const QColor color = phaseColor(m_options.phaseColors, i);
        if (!panel)
            panel = new PhaseResultsPanel(phase, i + 1, color, f, this);
        else
            panel->setPhase(phase, color, f);
        const QSize size = panel->sizeHint();
        QPoint at(margin, margin);
        if (i == 1)
            at = QPoint(margin, height() - margin - size.height());
        else if (i == 2)
            at = QPoint(width() - thirdPanelRight - size.width(), margin);
        panel->setGeometry(QRect(at, size));
        panel->show();
    }
    if (m_options.showFrequencyInfo) {
        if (!m_frequencyPanel)
            m_frequencyPanel = new FrequencyInfoPanel(m_data->frequency, f, this);
        else
            m_frequencyPanel->setFrequency(m_data->frequency, f);
        const QSize size = m_frequencyPanel->sizeHint();
        m_frequencyPanel->setGeometry(QRect(QPoint(width() - margin - size.width(), margin), size));
        m_frequencyPanel->show();
    } else if (m_frequencyPanel) {
        m_frequencyPanel->hide();
    }
}

double VectorScope::titleBottom() const
{
    return 4 + QFontMetricsF(monoFont(vectorScopeFontSize(width()))).height();
}

VectorScopePainter VectorScope::diagram() const
{
    const QRectF square = diagramRect();
    VectorScopePainter diagram(m_data, m_options.voltageScale, m_options.currentScale,
                               m_options.phaseColors, m_options.gridDivisions);
    if (!m_options.title.isEmpty())
        diagram.setTitleBottom(titleBottom() + 2 - square.top());
    // The labels may use the whole gauge beside or below the square, and stay inside it.
    diagram.setBounds(QRectF(rect()).translated(-square.topLeft()));
    return diagram;
}

std::vector<VectorScopePainter::Label> VectorScope::diagramLabels() const
{
    const QRectF square = diagramRect();
    auto labels = diagram().labels(square.size());
    for (auto& label : labels)
        label.box.translate(square.topLeft());
    return labels;
}

void VectorScope::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), background);
    const QRectF square = diagramRect();
    const double f = vectorScopeFontSize(width());
    const QFont font = monoFont(f);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.translate(square.topLeft());
    diagram().paint(painter, square.size());
    painter.restore();

    painter.setFont(font);
    painter.setPen(titleGrey);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double titleWidth = metrics.horizontalAdvance(m_options.title);
    painter.drawText(QPointF((width() - titleWidth) / 2, 4 + metrics.ascent()), m_options.title);
}

} // namespace gauges
