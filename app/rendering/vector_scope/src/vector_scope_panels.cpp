#include "quorvane/gauges/vector_scope_panels.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

const QColor labelGrey(0xBD, 0xBD, 0xBD);
const QColor orange(0xFF, 0x98, 0x00);
const QColor panelGrey(0x42, 0x42, 0x42);
const QColor borderGrey(0x75, 0x75, 0x75);

constexpr double rowGap = 1;
constexpr double valueIndent = 8;
constexpr int padX = 8;
constexpr int padY = 4;

} // namespace

std::vector<std::pair<QString, QString>> phaseResultRows(const PhaseData& phase, int phaseNumber)
{
    const QString n = QString::number(phaseNumber);
    const double phi = phase.phi * std::numbers::pi / 180;
    return {
        {QStringLiteral("U%1 (V)").arg(n), common::toFixed(phase.voltage, 2)},
        {QStringLiteral("I%1 (A)").arg(n), common::toFixed(phase.current, 3)},
        {QStringLiteral("Φ%1 (°)").arg(n), common::toFixed(phase.phi, 2)},
        {QStringLiteral("cos(Φ%1)").arg(n), common::toFixed(std::cos(phi), 2)},
        {QStringLiteral("P%1 (W)").arg(n), common::toFixed(phase.activePower(), 2)},
        {QStringLiteral("Q%1 (var)").arg(n), common::toFixed(phase.reactivePower(), 2)},
        {QStringLiteral("S%1 (VA)").arg(n), common::toFixed(phase.voltage * phase.current, 2)},
    };
}

PhaseResultsPanel::PhaseResultsPanel(const PhaseData& phase, int phaseNumber, QColor color,
                                     double fontSize, QWidget* parent)
    : QWidget(parent), m_phaseNumber(phaseNumber), m_color(color), m_fontSize(fontSize),
      m_rows(phaseResultRows(phase, phaseNumber))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PhaseResultsPanel::setPhase(const PhaseData& phase, QColor color, double fontSize)
{
    auto rows = phaseResultRows(phase, m_phaseNumber);
    if (rows == m_rows && color == m_color && fontSize == m_fontSize)
        return;
    const bool resized = fontSize != m_fontSize;
    m_rows = std::move(rows);
    m_color = color;
    m_fontSize = fontSize;
    if (resized)
        updateGeometry();
    update();
}

QSize PhaseResultsPanel::sizeHint() const
{
    const QFontMetricsF labelMetrics(monoFont(0.85 * m_fontSize));
    const QFontMetricsF valueMetrics(monoFont(m_fontSize, 700));
    double width = 0;
    for (const auto& [label, value] : m_rows)
        width = std::max({width, labelMetrics.horizontalAdvance(label),
                          valueIndent + valueMetrics.horizontalAdvance(value)});
    const double rowHeight = rowGap + labelMetrics.height() + valueMetrics.height() + rowGap;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(rowHeight * static_cast<double>(m_rows.size())))};
}

void PhaseResultsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont labelFont = monoFont(0.85 * m_fontSize);
    const QFont valueFont = monoFont(m_fontSize, 700);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF valueMetrics(valueFont);
    double y = 0;
    for (const auto& [label, value] : m_rows) {
        y += rowGap;
        painter.setFont(labelFont);
        painter.setPen(labelGrey);
        painter.drawText(QPointF(0, y + labelMetrics.ascent()), label);
        y += labelMetrics.height();
        painter.setFont(valueFont);
        painter.setPen(m_color);
        painter.drawText(QPointF(valueIndent, y + valueMetrics.ascent()), value);
        y += valueMetrics.height() + rowGap;
    }
}

FrequencyInfoPanel::FrequencyInfoPanel(std::optional<double> frequency, double fontSize,
                                       QWidget* parent)
    : QWidget(parent), m_frequency(frequency), m_fontSize(fontSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FrequencyInfoPanel::setFrequency(std::optional<double> frequency, double fontSize)
{
    if (frequency == m_frequency && fontSize == m_fontSize)
        return;
    m_frequency = frequency;
    m_fontSize = fontSize;
    updateGeometry();
    update();
}

QString FrequencyInfoPanel::text() const
{
    if (!m_frequency)
        return QStringLiteral("No frequency data");
    return QStringLiteral("f = ") + common::toFixed(*m_frequency, 4) + QStringLiteral(" Hz");
}

QSize FrequencyInfoPanel::sizeHint() const
{
    const QFontMetricsF metrics(monoFont(m_fontSize));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * padX + 2,
            static_cast<int>(std::ceil(metrics.height())) + 2 * padY + 2};
}

void FrequencyInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool known = m_frequency.has_value();
    painter.setPen(QPen(known ? borderGrey : orange, 1));
    painter.setBrush(panelGrey);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QFont font = monoFont(m_fontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(known ? QColor(Qt::white) : orange);
    painter.drawText(QPointF(padX + 1, padY + 1 + metrics.ascent()), text());
}

} // namespace gauges
