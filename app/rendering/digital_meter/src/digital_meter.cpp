/*
 * Shows the latest value of each signal as a line of text in a grid of cells. Unit width and line
 * length determine the font sizes together with the grid, so these are computed in that order
 * before the cells are rebuilt. Incoming values are formatted, coloured by the limits and stored
 * per signal, and a cell is updated only when its stored look changes. After construction the line
 * length can grow but not shrink, which keeps the font from jumping back and forth as values vary.
 */
#include "quorvane/gauges/digital_meter.h"

#include "quorvane/gauges/digital_meter_text.h"
#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <quorvanem/common/fixed_text.h>

namespace gauges {
namespace {

// Counts the characters of 10 at this resolution: with 2 decimals "10.00" gives 5.
int tenWithDecimals(int resolution)
{
    return static_cast<int>(common::toFixed(10.0, resolution).size());
}

QFont sizedFont(const QFont& base, double size)
{
    // Rounded down so that a line computed to fit still fits.
    return withPixelSize(base, std::floor(size));
}

} // namespace

DigitalMeter::DigitalMeter(SignalValueStream* valueController, DigitalMeterOptions options,
                           QWidget* parent)
    : MeterGridWidget(parent), m_options(std::move(options)), m_stream(valueController)
{
    getLongestUnit();
    // With a longest unit of 4 characters and 2 decimals this is 4 + 5 + 2 = 11. getLongestUnit
    // must have run before.
    m_lineLength = m_longestUnit + tenWithDecimals(m_options.resolution) + 2;
    calculateGrid();
    calculateSizes();
    // Entries without a name get no slot here, so onValues skips them; rebuildCells flags their
    // cells instead. The slots take m_valueFont, which calculateSizes has just set.
    for (const auto& [id, entry] : m_options.meterSignals) {
        if (entry.name)
            m_valueNotifiers.insert(id, Shown{QString(), m_valueFont, m_options.textColor});
    }
    rebuildCells();
    if (m_stream)
        connect(m_stream, &SignalValueStream::valuesAdded, this, &DigitalMeter::onValues);
}

void DigitalMeter::setOptions(DigitalMeterOptions options)
{
    m_options = std::move(options);
    m_lineLength = std::max(m_lineLength, tenWithDecimals(m_options.resolution));
    QList<QString> added;
    for (const auto& [id, entry] : m_options.meterSignals) {
        if (entry.name && !m_valueNotifiers.contains(id))
            added.append(id);
    }
    // Stored entries of dropped signals are removed only when another signal was added. Otherwise
    // they stay, but onValues passes them over because the rebuilt m_cellIndex no longer has them.
    if (!added.isEmpty()) {
        getLongestUnit();
        // The font is still the one from before calculateSizes, which does not show: the text is
        // empty, and the first value brings the current font.
        for (const QString& id : added)
            m_valueNotifiers.insert(id, Shown{QString(), m_valueFont, m_options.textColor});
        QSet<QString> wanted;
        for (const auto& entry : m_options.meterSignals)
            wanted.insert(entry.first);
        m_valueNotifiers.removeIf([&](const auto& it) { return !wanted.contains(it.key()); });
    }
    calculateGrid();
    calculateSizes();
    rebuildCells();
}

void DigitalMeter::getLongestUnit()
{
    // With no signals the previous width stays in force.
    if (m_options.meterSignals.isEmpty())
        return;
    int longest = 0;
    for (const auto& entry : m_options.meterSignals)
        longest = std::max(longest, static_cast<int>(entry.second.unit.size()));
    m_longestUnit = longest;
}

void DigitalMeter::calculateGrid()
{
    // Measuring at 100 pixels gives the width per unit of font size with little rounding: an
    // advance of 60 yields 0.6. One character can stand for all only in a fixed-width font.
    const QFontMetricsF metrics(withPixelSize(m_options.valueStyle, 100));
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('a')) / 100.0;
    if (m_charWidth <= 0)
        m_charWidth = 0.6;
    const int n = std::max(static_cast<int>(m_options.meterSignals.size()), 1);
    m_stateGrid =
        calculateMeterGrid(n, m_options.constraints.width(), m_options.constraints.height());
}

void DigitalMeter::calculateSizes()
{
    // Without a longest name to report, the last known length is used again.
    m_longestName = longestMeterName(m_options.meterSignals).value_or(m_longestName);
    m_sizes = calculateDigitalMeterSizes(static_cast<int>(m_options.meterSignals.size()),
                                         m_stateGrid.cellWidth(), m_stateGrid.cellHeight(),
                                         m_lineLength, m_charWidth, m_longestName);
    // Texts already stored keep their old font; each takes the new one with its signal's next
    // value.
    m_valueFont = sizedFont(m_options.valueStyle, m_sizes.valueSize);
    setNameStyle(sizedFont(m_options.nameStyle, m_sizes.nameSize), m_options.nameColor);
    setNameShare(m_sizes.nameShare);
    update();
}

void DigitalMeter::rebuildCells()
{
    std::vector<Cell> cells;
    m_cellIndex.clear();
    m_units.clear();
    // A single signal is shown without its name. The indices stored here must match the order in
    // which cells are appended, since updateCell is called with them.
    const bool showNames = m_options.meterSignals.size() >= 2;
    for (const auto& [id, entry] : m_options.meterSignals) {
        m_cellIndex.insert(id, static_cast<int>(cells.size()));
        m_units.insert(id, entry.unit);
        cells.push_back(
            Cell{id, showNames && entry.name ? *entry.name : QString(), !entry.name.has_value()});
    }
    setCells(std::move(cells), m_options.missingSignalBuilder);
}

// Not a pure conversion: a value too long for the current line widens it for all signals and
// recomputes grid and fonts, so m_valueFont may differ after the call.
QString DigitalMeter::valueToString(double value, const QString& unit)
{
    const int needed = meterLineLengthFor(value, m_options.resolution, m_longestUnit);
    if (m_lineLength < needed) {
        m_lineLength = needed;
        calculateGrid();
        calculateSizes();
    }
    return formatMeterLine(value, unit, m_options.resolution, m_lineLength, m_longestUnit);
}

void DigitalMeter::onValues(const SignalValues& values)
{
    for (const auto& [id, value] : values) {
        const auto notifier = m_valueNotifiers.find(id);
        const auto index = m_cellIndex.constFind(id);
        if (notifier == m_valueNotifiers.end() || index == m_cellIndex.cend())
            continue;
        // A status text takes precedence and bypasses the line formatting, so it cannot widen the
        // line.
        std::optional<QString> text = specialSignalText(id, value);
        if (!text)
            text = valueToString(value, m_units.value(id));
        QColor color = m_options.textColor;
        // Both limits are inclusive. The lower one is tested last, so its colour wins if a value
        // meets both.
        if (m_options.enableUpperLimit && m_options.upperLimit <= value)
            color = m_options.upperLimitColor;
        if (m_options.enableLowerLimit && m_options.lowerLimit >= value)
            color = m_options.lowerLimitColor;
        Shown& shown = *notifier;
        // Compared after the text was made, because valueToString may have changed m_valueFont.
        // Including the font refreshes a cell whose text stayed the same while the size changed.
        if (shown.text == *text && shown.color == color && shown.font == m_valueFont)
            continue;
        shown = Shown{*text, m_valueFont, color};
        updateCell(*index);
    }
}

void DigitalMeter::paintCellValue(QPainter& painter, int index, const QRectF& box)
{
    const auto shown = m_valueNotifiers.constFind(cell(index).id);
    if (shown == m_valueNotifiers.cend() || shown->text.isEmpty())
        return;
    const QFontMetricsF metrics(shown->font);
    const double textWidth = metrics.horizontalAdvance(shown->text);
    const double textHeight = metrics.height();
    // Text wider than its box, possible while a cell still has an older font, is cut off here
    // instead of running into its neighbours.
    painter.setClipRect(box);
    painter.setFont(shown->font);
    painter.setPen(shown->color);
    painter.drawText(QPointF(box.x() + (box.width() - textWidth) / 2,
                             box.y() + (box.height() - textHeight) / 2 + metrics.ascent()),
                     shown->text);
}

// An unknown id yields an empty text, as value() falls back to a default entry; cellColor and
// cellFont work the same way.
QString DigitalMeter::cellText(const QString& signalId) const
{
    return m_valueNotifiers.value(signalId).text;
}

QColor DigitalMeter::cellColor(const QString& signalId) const
{
    return m_valueNotifiers.value(signalId).color;
}

QFont DigitalMeter::cellFont(const QString& signalId) const
{
    return m_valueNotifiers.value(signalId).font;
}

} // namespace gauges
