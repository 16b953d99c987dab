#pragma once

// The FFT instrument on screen: converts every arriving spectrum into the
// chosen amplitude scale, keeps the ranges and draws the spectrum as a line
// or as bars with the frequency-span line and the global-maximum box.

#include "quorvane/fft/fft_scale.h"
#include "quorvane/fft/fft_widget.h"
#include "quorvane/fft/spectrum_live_state.h"

#include <QLabel>
#include <QPointer>
#include <vector>

namespace instruments {

class FFTWidgetState final : public spectrum::SpectrumLiveState
{
    Q_OBJECT

public:
    explicit FFTWidgetState(std::shared_ptr<const FFTWidget> record, QWidget* parent = nullptr);
    ~FFTWidgetState() override;

    const FFTWidget& fftRecord() const;
    FftWidgetRepository& repository() const;
    fft::FftScale scale() const;

    const std::vector<double>& spectrumBuffer() const { return m_buffer; }
    double maxFrequency() const { return m_maxFrequency; }
    double peakValue() const { return m_peakValue; }
    double peakFrequency() const { return m_peakFrequency; }
    spectrum::Range valuesInRange() const { return {m_minValueInRange, m_maxValueInRange}; }
    QLabel* globalMaximumBox() const { return m_maximumBox; }

    // The scans, autoscale and fallbacks of a rebuild, then the chart's settings.
    void rebuild();

    // The gestures of the two strips, from the ranges of the last build.
    void amplitudeScaleUpdate(const chart::ScaleUpdateDetails& details);
    void amplitudeDoubleTap();
    void frequencyScaleUpdate(const chart::ScaleUpdateDetails& details);
    void frequencyDoubleTap();

protected:
    void onData(const common::InstrumentData& data) override;
    void redraw() override;
    bool resolvesFor(const ControlWidget& previous, const ControlWidget& next) const override;
    void recordReplaced(const ControlWidgetRecord& previous) override;
    spectrum::SpectrumSettings& spectrumSettings() const override { return repository(); }
    const std::vector<std::string>& inputIds() const override;
    YAxisTextDisplay legendTextDisplay() const override;
    void contentResized() override;

private:
    void scan();
    void configureChart();
    void placeMaximumBox();

    std::vector<double> m_buffer;
    double m_maxFrequency = -spectrum::kInfinity;
    double m_minValueInRange = spectrum::kInfinity;
    double m_maxValueInRange = -spectrum::kInfinity;
    double m_peakValue = -spectrum::kInfinity;
    double m_peakFrequency = 0;
    // The ranges the chart was last built with, for the gestures.
    fft::FftAxes m_built;
    QPointer<QLabel> m_maximumBox;
};

// The live view of any FFT record, or null for another kind.
ControlWidgetLiveState* createFftView(const ControlWidgetRecord& record, QWidget* parent = nullptr);

} // namespace instruments
