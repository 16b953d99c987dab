#pragma once

// The widget parts the FFT view and the 2-D recorder share: the content area
// that reports its size, the error texts in its place, the legend's axes,
// the colour rule and the common paints of an axis strip.

#include "quorvane/chart/chart_types.h"
#include "quorvane/fft/spectrum_axes.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvanem/common/signal_info.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace instruments::spectrum {

class ContentArea : public QWidget
{
    Q_OBJECT

public:
    explicit ContentArea(std::function<void()> onResize, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_onResize;
};

// "Signal <first input> not found!" without a resolved signal, "Signal <ids>
// not active!" when the first is not in use, else null.
QWidget* signalErrorContent(const std::vector<common::SignalInfo>& resolved,
                            const std::vector<std::string>& inputSignals);

// One axis per resolved signal, as the legend lists them.
std::vector<YAxisRef> legendAxes(const std::vector<common::SignalInfo>& resolved, Range limits,
                                 std::uint32_t color, std::int64_t thickness,
                                 YAxisTextDisplay display);

// A new first signal gives its colour to the line.
void applyColourRule(const std::vector<common::SignalInfo>& resolved, std::string& currentSignal,
                     std::uint32_t& lineColor);

// White axis and ticks of width 1, "PTMono" 10 labels, a transparent background.
chart::SeriesProperties stripBase(const QString& id);

} // namespace instruments::spectrum
