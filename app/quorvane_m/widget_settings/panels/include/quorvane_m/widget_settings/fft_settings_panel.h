#pragma once

// The FFT instrument's settings panel: line style, number of lines, the
// amplitude display type with its decibel references, the y-axis number
// formatting, the y and x limits or their autoscale, histogram mode, the
// frequency-span label and the global-maximum marker with its corner.
//
// The panel writes nothing itself: every change goes out through its bundle's
// callbacks and comes back as the page's next bundle. The y limits are stored
// in the signal's own units and edited in the units of the display type; the
// rules that turn one into the other are the free functions below.

#include "quorvane/fft/fft_widget.h"
#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ui_kit {
class TextController;
}

namespace widget_settings {

namespace panels {
class OptionRow;
class SettingsRow;
class ColorCircle;
} // namespace panels

namespace fft_settings {

using instruments::FftYAxisType;

inline constexpr double kSoundReference = 0.00002;
// The stored value of "no amplitude" in decibels, and the decibels shown for it.
inline constexpr double kNoDecibels = -400.0;
// What LOG snaps a minimum not above zero to.
inline constexpr double kLogFloorMinimum = 0.0000001;

// The reference a decibel type compares with: sound dB 0.00002, Ref. dB the
// physical point over 10^(dB point / 20) (so the physical point shows as the
// dB point), 0 dB the zero-dB reference; 0 for the types without decibels.
double decibelReference(FftYAxisType type, double physicalRefPoint, double dbRefPoint,
                        double zeroDbReference);
// Stored amplitude to the display type's units: as it is for linear and log,
// 20·log10(v / reference) for the decibel types (−400 for v not above 0), 0
// for undefined.
double storedToDisplay(FftYAxisType type, double stored, double reference);
// The way back: 10^(x / 20)·reference above −400, else 0.
double displayToStored(FftYAxisType type, double display, double reference);

struct LimitTexts
{
    QString maximum;
    QString minimum;
};
// Y MAX and Y MIN as shown for the stored y range. The decimals follow the
// displayed span (d = ceil(|log10 span|), 1 above a span of 100; d + 1
// decimals below 11, else exponential with 4 digits); LOG shows whole numbers
// from 1 up and ceil(|log10 min|) decimals down to 0.0001. Where the rule
// gives no count (a span of 0, below 0 or not finite, a log minimum not above
// 0, the undefined type) both show with 2 decimals.
LimitTexts yLimitTexts(FftYAxisType type, ValueRange stored, double reference);

// The power of ten at or below `value` (LOG's Y MIN).
double logFloor(double value);
// The power of ten at or above `value`, a value not above 0 counting as 1
// (LOG's Y MAX).
double logCeil(double value);
// The y range LOG starts from: the minimum down and the maximum up to powers
// of ten; a minimum not above 0 becomes 1e-7, a maximum not above 0 becomes 1
// (so does an end that is not finite, as an unset range has).
ValueRange logSnappedRange(ValueRange stored);

// "LINEAR", "LOG", "SOUND DB", "REF. DB", "0 DB" (and "UNDEFINED").
QString displayTypeLabel(FftYAxisType type);
// The five offered, in order; undefined is not offered.
QStringList displayTypeOptions();
std::optional<FftYAxisType> displayTypeFromLabel(const QString& label);

// "TOP LEFT", "TOP RIGHT", "BOTTOM RIGHT", "BOTTOM LEFT" for 0 to 3; any
// other stored position shows its number.
QString globalMaximumPositionLabel(int position);
QStringList globalMaximumPositionOptions();

// "128" to "2048".
QStringList numberOfLinesOptions();

// The first failing rule's message of each entry, or nothing. The limits are
// compared in display units; "," and "." both are the decimal point.
std::optional<QString> xMinProblem(const QString& text, double xMaximum);
std::optional<QString> xMaxProblem(const QString& text, double xMinimum);
std::optional<QString> yMinProblem(const QString& text, double displayMaximum);
// The dialog lets a Y MAX equal to the minimum through; the confirm refuses it.
std::optional<QString> yMaxProblem(const QString& text, double displayMinimum);
std::optional<QString> yMinConfirmProblem(const QString& text, double displayMaximum,
                                          FftYAxisType type);
std::optional<QString> yMaxConfirmProblem(const QString& text, double displayMinimum);
std::optional<QString> physicalRefPointProblem(const QString& text);
std::optional<QString> dbRefPointProblem(const QString& text);
// A typed number of lines (the presets are not checked).
std::optional<QString> numberOfLinesProblem(const QString& text);
// The count a submitted text stands for: a whole number, else `current`.
std::int64_t submittedNumberOfLines(const QString& text, std::int64_t current);

} // namespace fft_settings

class FFTMeterSettings final : public TypedSettingsPanel<FFTMeterSettingsValues>
{
    Q_OBJECT

public:
    FFTMeterSettings(const FFTMeterSettingsValues& initial, const PanelContext& context,
                     QWidget* parent = nullptr);

    // The panel's own display type, flags and position (changed only by its rows).
    instruments::FftYAxisType panelYAxisType() const { return m_yAxisType; }
    bool panelXAutoscale() const { return m_xAutoscale; }
    bool panelHistogram() const { return m_histogram; }
    bool panelShowFrequencySpan() const { return m_showFrequencySpan; }
    bool panelShowGlobalMaximum() const { return m_showGlobalMaximum; }
    int panelGlobalMaximumPosition() const { return m_globalMaximumPosition; }

    // The text fields: the number of lines, the two reference points, and the
    // one field X MIN, X MAX, Y MIN and Y MAX share.
    ui_kit::TextController* numberOfLinesField() const { return m_linesField; }
    ui_kit::TextController* physicalRefPointField() const { return m_physicalField; }
    ui_kit::TextController* dbRefPointField() const { return m_dbField; }
    ui_kit::TextController* axisLimitField() const { return m_limitField; }

    // The y limits in the display type's units.
    double displayMinimum() const;
    double displayMaximum() const;

protected:
    void setPanelValues(const FFTMeterSettingsValues& values) override;

private:
    enum class Limit
    {
        xMin,
        xMax,
        yMin,
        yMax,
    };

    void render();
    double reference() const;

    void chooseLineThickness(const QString& label);
    void pickColor();
    void editNumberOfLines();
    void submitNumberOfLines(const QString& text);
    void chooseDisplayType(const QString& label);
    void editReference(bool physical);
    void confirmReference(bool physical);
    void editLimit(Limit limit);
    void confirmLimit(Limit limit);

    FFTMeterSettingsValues m_values;
    instruments::FftYAxisType m_yAxisType;
    bool m_xAutoscale;
    bool m_histogram;
    bool m_showFrequencySpan;
    bool m_showGlobalMaximum;
    int m_globalMaximumPosition;

    ui_kit::TextController* m_linesField;
    ui_kit::TextController* m_physicalField;
    ui_kit::TextController* m_dbField;
    ui_kit::TextController* m_limitField;

    panels::OptionRow* m_lineThickness;
    panels::SettingsRow* m_color;
    panels::ColorCircle* m_colorCircle;
    panels::SettingsRow* m_lines;
    panels::OptionRow* m_displayType;
    panels::SettingsRow* m_physicalRef;
    panels::SettingsRow* m_dbRef;
    panels::OptionRow* m_numberFormatting;
    GroupingWidget* m_yAutoscale;
    panels::SettingsRow* m_yMax;
    panels::SettingsRow* m_yMin;
    GroupingWidget* m_xAutoscaleSection;
    panels::SettingsRow* m_xMax;
    panels::SettingsRow* m_xMin;
    GroupingWidget* m_histogramRow;
    GroupingWidget* m_frequencySpanRow;
    GroupingWidget* m_globalMaximumRow;
    panels::OptionRow* m_globalMaximumPositionRow;
};

} // namespace widget_settings
