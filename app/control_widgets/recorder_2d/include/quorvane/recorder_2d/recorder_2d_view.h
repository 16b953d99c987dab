/*
 * Declares the live view between a recorder record and its chart. A delivered block runs through
 * onData into the buffer and extents, then into the ranges of the shared repository, and
 * configureChart hands those ranges to the chart. The gesture methods change the same ranges.
 */
#pragma once

// The 2-D recorder on screen: keeps the latest accepted block, autoscales
// from it and draws its visible part as bars.

#include "quorvane/fft/spectrum_live_state.h"
#include "quorvane/recorder_2d/recorder_2d.h"
#include "quorvane/recorder_2d/recorder_2d_axes.h"

#include <QPointer>
#include <vector>

namespace instruments {

class Recorder2DWidgetState final : public spectrum::SpectrumLiveState
{
    Q_OBJECT

public:
    explicit Recorder2DWidgetState(std::shared_ptr<const Recorder2DWidget> record,
                                   QWidget* parent = nullptr);
    ~Recorder2DWidgetState() override;

    const Recorder2DWidget& recorder() const;
    Recorder2DRepository& repository() const;
    const std::vector<double>& packetBuffer() const { return m_buffer; }
    const recorder2d::Extents& extents() const { return m_extents; }

    void horizontalScaleUpdate(const chart::ScaleUpdateDetails& details);
    void horizontalDoubleTap();
    void verticalScaleUpdate(const chart::ScaleUpdateDetails& details);
    void verticalDoubleTap();

protected:
    void onData(const common::InstrumentData& data) override;
    void redraw() override;
    bool resolvesFor(const ControlWidget& previous, const ControlWidget& next) const override;
    void recordReplaced(const ControlWidgetRecord& previous) override;
    spectrum::SpectrumSettings& spectrumSettings() const override { return repository(); }
    const std::vector<std::string>& inputIds() const override;
    void contentResized() override { configureChart(); }

private:
    void configureChart();

    std::vector<double> m_buffer;
    // Stays infinite until a block is accepted; a double tap then falls back to the fixed ranges.
    recorder2d::Extents m_extents;
    // The ranges as of the last configureChart call. Scale updates compute from these and not from
    // the repository, whose ranges a gesture may already have moved.
    spectrum::Range m_builtX = spectrum::kUnsetRange;
    spectrum::Range m_builtY = spectrum::kUnsetRange;
};

// The live view of any 2-D recorder record, or null for another kind.
ControlWidgetLiveState* createRecorder2DView(const ControlWidgetRecord& record,
                                             QWidget* parent = nullptr);

} // namespace instruments
