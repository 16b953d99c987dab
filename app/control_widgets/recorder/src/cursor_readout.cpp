/*
 * Turns the values under the chart's cursor into coloured text rows and paints them in a small
 * overlay box. The chart's callback stores the values, matches each key to an active signal for
 * its colour and axis, and hands the finished rows to the widget, which resizes itself and
 * schedules a repaint.
 */
#include "cursor_readout.h"

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/instruments/number_conversion.h"
#include "quorvane/recorder/recorder_view.h"
#include "quorvanem/common/fixed_text.h"
#include "recorder_view_helpers.h"

#include <QPainter>
#include <algorithm>

namespace instruments::detail {

using recorder_view::argb;
using recorder_view::qs;

CursorReadout::CursorReadout(QWidget* parent) : QWidget(parent)
{
    setObjectName("cursorReadout");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setRows({});
}

void CursorReadout::setRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    // 20 px per row plus 8 px above the first and below the last, as paintEvent lays them out:
    // three rows give 3 * 20 + 16 = 76 px.
    setFixedSize(100, static_cast<int>(m_rows.size()) * 20 + 16);
    update();
}

void CursorReadout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 190));
    painter.setFont(gauges::monoFont(12));
    int y = 8;
    for (const Row& row : m_rows) {
        painter.fillRect(QRect(8, y + 5, 10, 10), row.color);
        painter.setPen(Qt::white);
        painter.drawText(QRect(24, y, width() - 28, 20), Qt::AlignVCenter | Qt::AlignLeft,
                         row.text);
        y += 20;
    }
}

void RecorderState::onCursorValues(const chart::CursorValues& values)
{
    m_cursorValues = values;
    std::vector<CursorReadout::Row> rows;
    for (const auto& entry : values) {
        const QString& key = entry.first;
        const QPointF& point = entry.second;
        const auto info = std::find_if(m_signals.begin(), m_signals.end(),
                                       [&](const auto& s) { return qs(s.id) == key; });
        // A key that matches no active signal gets no row.
        if (info == m_signals.end())
            continue;
        const YAxisRef axis = axisOf(info->id);
        // Two decimals more than the axis resolution, or 1 + 2 = 3 without an axis. Adding in
        // double keeps a huge resolution from overflowing before it is saturated.
        const int digits = saturatingInt(static_cast<double>(axis ? axis->resolution : 1) + 2);
        rows.push_back({argb(info->color), common::toFixed(point.y(), digits)});
    }
    if (m_readout)
        m_readout->setRows(std::move(rows));
}

} // namespace instruments::detail
