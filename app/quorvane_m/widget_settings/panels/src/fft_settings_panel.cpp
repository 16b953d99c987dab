/*
 * Lets the user edit how a frequency spectrum is drawn, and turns typed or chosen text into values
 * for the callbacks held in m_values. The free functions in fft_settings convert between stored
 * amplitudes and displayed units, format the axis limits and check input; the panel class wires
 * them to rows and dialogs. A dialog edit is checked, converted to stored units and reported, and
 * the rows follow when setPanelValues brings new values. A few switches and choices are also kept
 * as the panel's own copies, which change at once on a tap, before the report goes out.
 */
#include "quorvane_m/widget_settings/fft_settings_panel.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/panels/meter_panel_parts.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvane_m/widget_settings/panels/panel_notices.h"
#include "quorvane_m/widget_settings/panels/panel_number.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/common/fixed_text.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace widget_settings {

using shell::AppLocalizations;
using namespace panels;

namespace fft_settings {

namespace {

// The order here is the order of the menu, and displayTypeFromLabel searches the same array. The
// undefined type is not in it, so it can be neither offered nor chosen.
constexpr std::array kOfferedTypes = {FftYAxisType::lin, FftYAxisType::log, FftYAxisType::sound,
                                      FftYAxisType::ref, FftYAxisType::zero};

// Types named here are shown as 20 * log10 of a ratio to a reference. A further decibel type would
// have to be added here, to kOfferedTypes and to the switch in decibelReference.
bool isDecibelType(FftYAxisType type)
{
    return type == FftYAxisType::sound || type == FftYAxisType::ref || type == FftYAxisType::zero;
}

// The exponent of the power of ten at or below (`up` false) or at or above
// `value`, mended where log10 lands a hair beside an exact power.
int powerOfTenExponent(double value, bool up)
{
    const double logarithm = std::log10(value);
    int exponent = static_cast<int>(up ? std::ceil(logarithm) : std::floor(logarithm));
    // For 1000 the logarithm may come out a hair above 3, so ceil gives 4; since 10^3 already
    // reaches the value, the exponent drops back to 3. The second test covers the opposite error,
    // where the power found is still too small.
    if (up) {
        if (std::pow(10.0, exponent - 1) >= value)
            --exponent;
        else if (std::pow(10.0, exponent) < value)
            ++exponent;
    } else {
        // The mirror case: a logarithm of 1000 just under 3 floors to 2, and because 10^3 does not
        // exceed the value the exponent is raised to 3.
        if (std::pow(10.0, exponent + 1) <= value)
            ++exponent;
        else if (std::pow(10.0, exponent) > value)
            --exponent;
    }
    return exponent;
}

// Guards the logarithms below: zero, negative numbers, infinities and NaN all fail, because none
// of them gives a finite logarithm to work with.
bool usable(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

double decibelReference(FftYAxisType type, double physicalRefPoint, double dbRefPoint,
                        double zeroDbReference)
{
    switch (type) {
    case FftYAxisType::sound:
        return kSoundReference;
    // Solved so that the physical reference point reads as dbRefPoint. With a physical point of 2
    // and 20 dB the reference is 2 / 10^1 = 0.2, and a stored 2 then displays as 20 * log10(2 /
    // 0.2) = 20.
    case FftYAxisType::ref:
        return physicalRefPoint / std::pow(10.0, dbRefPoint / 20);
    case FftYAxisType::zero:
        return zeroDbReference;
    // The other types have no reference. The 0 is harmless for them because the conversions below
    // use the reference in their decibel branch only.
    default:
        return 0;
    }
}

// Linear and logarithmic axes show the stored number as it is. A decibel axis has no value for a
// stored amplitude of zero or less, so kNoDecibels stands in and the logarithm is never taken. A
// type outside both groups displays as 0.
double storedToDisplay(FftYAxisType type, double stored, double reference)
{
    if (type == FftYAxisType::lin || type == FftYAxisType::log)
        return stored;
    if (isDecibelType(type))
        return stored > 0 ? 20 * std::log10(stored / reference) : kNoDecibels;
    return 0;
}

double displayToStored(FftYAxisType type, double display, double reference)
{
    if (type == FftYAxisType::lin || type == FftYAxisType::log)
        return display;
    if (isDecibelType(type))
        return display > kNoDecibels ? std::pow(10.0, display / 20) * reference : 0;
    return 0;
}

// Both texts are made in one call because the number of decimals depends on the pair, either on
// the lower limit or on the distance between them. The range arrives in stored units and is
// converted first, so the decimals suit what the user reads.
LimitTexts yLimitTexts(FftYAxisType type, ValueRange stored, double reference)
{
    const double maximum = storedToDisplay(type, stored.second, reference);
    const double minimum = storedToDisplay(type, stored.first, reference);
    const auto both = [&](const auto& format) {
        return LimitTexts{format(maximum), format(minimum)};
    };
    const auto twoDecimals = [](double value) {
        return common::toFixed(value, 2);
    };
    if (type == FftYAxisType::undefined)
        return both(twoDecimals);
    if (type == FftYAxisType::log) {
        if (!usable(minimum))
            return both(twoDecimals);
        // Enough decimals to show the leading digit of a lower limit below one: 0.001 needs 3, and
        // 0.05 has a logarithm of about -1.3, which rounds up to 2. Limits of 1 or more drop their
        // decimals, and values below 0.0001 switch to exponent form.
        const int decimals = static_cast<int>(std::ceil(std::abs(std::log10(minimum))));
        return both([decimals](double value) {
            if (value >= 1)
                return common::toFixed(value, 0);
            if (value >= 0.0001)
                return common::toFixed(value, decimals);
            return common::toExponential(value, 0);
        });
    }
    // Equal, reversed or non-finite limits give a span that has no usable logarithm, so they fall
    // back to two decimals.
    const double span = maximum - minimum;
    if (!usable(span))
        return both(twoDecimals);
    // The decimals follow the size of the span: 0.02 has a logarithm of about -1.7, so d is 2 and
    // three decimals are shown. A span above 100 is held at d = 1, which means two decimals. Once
    // d reaches 11 the fixed form would grow too long, and exponent form takes over.
    const double d = span > 100 ? 1 : std::ceil(std::abs(std::log10(span)));
    if (d < 11)
        return both([decimals = static_cast<int>(d) + 1](double value) {
            return common::toFixed(value, decimals);
        });
    return both([](double value) { return common::toExponential(value, 4); });
}

// Moves a lower limit down to a whole power of ten, so 0.03 becomes 0.01 while an exact 0.01 stays
// put. Values with no logarithm fall back to kLogFloorMinimum.
double logFloor(double value)
{
    if (!usable(value))
        return kLogFloorMinimum;
    return std::pow(10.0, powerOfTenExponent(value, false));
}

// Counterpart for the upper limit, moving up: 350 becomes 1000 and 0.03 becomes 0.1. Values with
// no logarithm give 1.
double logCeil(double value)
{
    if (!usable(value))
        return 1;
    return std::pow(10.0, powerOfTenExponent(value, true));
}

// Widens a range outwards to whole powers of ten, so nothing inside it is cut off: {0.03, 350}
// becomes {0.01, 1000}. Each end is replaced on its own when unusable, so a lower limit of 0 does
// not disturb the upper one.
ValueRange logSnappedRange(ValueRange stored)
{
    return {logFloor(usable(stored.first) ? stored.first : kLogFloorMinimum),
            logCeil(usable(stored.second) ? stored.second : 1)};
}

QString displayTypeLabel(FftYAxisType type)
{
    return QString::fromUtf8(instruments::fftYAxisTypeText(type)).toUpper();
}

QStringList displayTypeOptions()
{
    QStringList labels;
    for (const FftYAxisType type : kOfferedTypes)
        labels << displayTypeLabel(type);
    return labels;
}

// Compares against labels made by displayTypeLabel, the same function that fills the menu, so a
// change to the label text keeps both directions in step.
std::optional<FftYAxisType> displayTypeFromLabel(const QString& label)
{
    for (const FftYAxisType type : kOfferedTypes)
        if (displayTypeLabel(type) == label)
            return type;
    return std::nullopt;
}

// The index in this list is the position value that gets reported, from 0 for top left clockwise
// to 3 for bottom left. Reordering the entries would change what existing positions mean.
QStringList globalMaximumPositionOptions()
{
    return {AppLocalizations::spectrumPanelTopLeft, AppLocalizations::spectrumPanelTopRight,
            AppLocalizations::spectrumPanelBottomRight, AppLocalizations::spectrumPanelBottomLeft};
}

// A position outside the list is shown as its bare number instead of being used as an index, so an
// unknown value stays visible and cannot read past the end.
QString globalMaximumPositionLabel(int position)
{
    const QStringList labels = globalMaximumPositionOptions();
    return position >= 0 && position < labels.size() ? labels.at(position)
                                                     : QString::number(position);
}

QStringList numberOfLinesOptions()
{
    return {"128", "256", "512", "1024", "2048"};
}

// Unreadable text and negative numbers share one message. The minimum must lie strictly below the
// maximum, and writing the test as a negated less-than also refuses a comparison that involves
// NaN.
std::optional<QString> xMinProblem(const QString& text, double xMaximum)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value || *value < 0)
        return AppLocalizations::spectrumPanelXMinBelowZero;
    if (!(*value < xMaximum))
        return AppLocalizations::spectrumPanelXMinNotBelowMax;
    return std::nullopt;
}

std::optional<QString> xMaxProblem(const QString& text, double xMinimum)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return AppLocalizations::spectrumPanelXMaxNotANumber;
    if (*value < xMinimum)
        return AppLocalizations::spectrumPanelXMaxBelowMin;
    return std::nullopt;
}

std::optional<QString> yMinProblem(const QString& text, double displayMaximum)
{
    return axisMinimumProblem(text, displayMaximum);
}

std::optional<QString> yMaxProblem(const QString& text, double displayMinimum)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value)
        return AppLocalizations::spectrumPanelYMaxNotANumber;
    if (*value < displayMinimum)
        return AppLocalizations::spectrumPanelYMinNotBelowMax;
    return std::nullopt;
}

// Adds one rule to yMinProblem: a logarithmic axis cannot start at zero or below. The order
// matters, because the dereference counts on the first check having turned away text that does not
// read as a number.
std::optional<QString> yMinConfirmProblem(const QString& text, double displayMaximum,
                                          FftYAxisType type)
{
    if (auto problem = yMinProblem(text, displayMaximum))
        return problem;
    if (type == FftYAxisType::log && *readPanelNumber(text) <= 0)
        return AppLocalizations::spectrumPanelYMinNotPositive;
    return std::nullopt;
}

std::optional<QString> yMaxConfirmProblem(const QString& text, double displayMinimum)
{
    return axisMaximumProblem(text, displayMinimum);
}

std::optional<QString> physicalRefPointProblem(const QString& text)
{
    const std::optional<double> value = readPanelNumber(text);
    if (!value || *value <= 0)
        return AppLocalizations::spectrumPanelPhysicalRefNotPositive;
    return std::nullopt;
}

std::optional<QString> dbRefPointProblem(const QString& text)
{
    if (!readPanelNumber(text))
        return AppLocalizations::spectrumPanelDbRefNotANumber;
    return std::nullopt;
}

// The checks run from general to specific so that the message fits the mistake: text that is no
// integer, then a count below one, then a count such as 300 that is positive but not a power of
// two.
std::optional<QString> numberOfLinesProblem(const QString& text)
{
    const std::optional<std::int64_t> lines = common::parseIntegerText(text.toStdString());
    if (!lines)
        return AppLocalizations::spectrumPanelLinesNotANumber;
    if (*lines < 1)
        return AppLocalizations::spectrumPanelLinesNotPositive;
    if (!instruments::FftWidgetRepository::isPowerOfTwo(*lines))
        return AppLocalizations::spectrumPanelLinesNotPowerOfTwo;
    return std::nullopt;
}

// Unreadable text yields the current count, so the caller has a number to check in either case.
std::int64_t submittedNumberOfLines(const QString& text, std::int64_t current)
{
    return common::parseIntegerText(text.toStdString()).value_or(current);
}

} // namespace fft_settings

namespace {

constexpr int kFftColorCircle = 25;

// A switch row: the panel's flag as a ticked or empty box, no content.
GroupingWidget* fftSwitch(const QString& key, const QString& title, bool value)
{
    auto* row = new GroupingWidget(value, title, {}, nullptr, GroupingWidget::checkBoxIcons());
    row->setObjectName(key);
    return row;
}

// A section open while its autoscale is off, its box ticked while it is on.
GroupingWidget* fftAutoscaleSection(const QString& key, const QString& title,
                                    std::initializer_list<QWidget*> rows)
{
    auto* column = new PanelColumn;
    for (QWidget* row : rows)
        column->addRow(row);
    // The section's flag means autoscale is off, the reverse of an ordinary switch, so the two box
    // icons trade places. Passing them in the usual order would tick the box while autoscale is
    // off.
    const GroupingWidget::Icons boxes = GroupingWidget::checkBoxIcons();
    auto* section = new GroupingWidget(false, title, {}, column,
                                       GroupingWidget::Icons{boxes.whenClear, boxes.whenSet});
    section->setObjectName(key);
    return section;
}

} // namespace

// The flags, the axis type and the marker position are copied out of the initial values here, and
// setPanelValues does not refresh those copies. The reference fields also get their text here, and
// editReference reopens them with whatever they last held, whereas the line and limit fields are
// refilled before each dialog.
FFTMeterSettings::FFTMeterSettings(const FFTMeterSettingsValues& initial,
                                   const PanelContext& context, QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial), m_yAxisType(initial.yAxisType),
      m_xAutoscale(initial.xAutoscale), m_histogram(initial.histogram),
      m_showFrequencySpan(initial.showFrequencySpan),
      m_showGlobalMaximum(initial.showGlobalMaximum),
      m_globalMaximumPosition(initial.globalMaximumPosition),
      m_linesField(new ui_kit::TextController(QString::number(initial.numberOfLines), this)),
      m_physicalField(new ui_kit::TextController(shortestText(initial.physicalRefPoint), this)),
      m_dbField(new ui_kit::TextController(shortestText(initial.dbRefPoint), this)),
      m_limitField(new ui_kit::TextController(QString(), this))
{
    setObjectName("FFTMeterSettings");
    using L = AppLocalizations;
    m_lineThickness = new OptionRow("recorder_global_line_thickness", L::spectrumPanelLineThickness,
                                    L::spectrumPanelLineThickness, lineThicknessOptions());
    m_color = new SettingsRow("fft_color", L::spectrumPanelSignalColor);
    m_colorCircle = new ColorCircle(kFftColorCircle, colorOf(initial.lineColor));
    m_color->setTrailing(m_colorCircle);
    m_lines = new SettingsRow("fft_number_of_lines", L::spectrumPanelNumberOfLines);
    m_displayType =
        new OptionRow("fft_display_type", L::spectrumPanelDisplayType,
                      L::spectrumPanelDisplayTypeTitle, fft_settings::displayTypeOptions());
    m_physicalRef = new SettingsRow("fft_physical_ref_point", L::spectrumPanelPhysicalRefPoint);
    m_dbRef = new SettingsRow("fft_db_ref_point", L::spectrumPanelDbRefPoint);
    m_numberFormatting = new OptionRow("fft_y_axis_type", L::spectrumPanelNumberFormatting,
                                       L::spectrumPanelNumberFormatting, yAxisTextDisplayOptions());
    m_yMax = new SettingsRow("fft_y_max", L::spectrumPanelYMax);
    m_yMin = new SettingsRow("fft_y_min", L::spectrumPanelYMin);
    m_yAutoscale =
        fftAutoscaleSection("fft_y_autoscale", L::spectrumPanelYAutoscale, {m_yMax, m_yMin});
    m_xMax = new SettingsRow("fft_x_max", L::spectrumPanelXMax);
    m_xMin = new SettingsRow("fft_x_min", L::spectrumPanelXMin);
    m_xAutoscaleSection =
        fftAutoscaleSection("fft_x_autoscale", L::spectrumPanelXAutoscale, {m_xMax, m_xMin});
    m_histogramRow = fftSwitch("fft_histogram", L::spectrumPanelHistogram, m_histogram);
    m_frequencySpanRow =
        fftSwitch("fft_frequency_span", L::spectrumPanelFrequencySpan, m_showFrequencySpan);
    m_globalMaximumRow =
        fftSwitch("fft_global_maximum", L::spectrumPanelGlobalMaximum, m_showGlobalMaximum);
    m_globalMaximumPositionRow = new OptionRow(
        "fft_global_maximum_position", L::spectrumPanelGlobalMaximumPosition,
        L::spectrumPanelGlobalMaximumPositionTitle, fft_settings::globalMaximumPositionOptions());

    addRowsUnderDividers(*this,
                         {m_lineThickness, m_color, m_lines, m_displayType, m_physicalRef, m_dbRef,
                          m_numberFormatting, m_yAutoscale, m_xAutoscaleSection, m_histogramRow,
                          m_frequencySpanRow, m_globalMaximumRow, m_globalMaximumPositionRow});

    m_lineThickness->setOnChosen([this](const QString& label) { chooseLineThickness(label); });
    m_color->setOnTap([this] { pickColor(); });
    m_lines->setOnTap([this] { editNumberOfLines(); });
    m_displayType->setOnChosen([this](const QString& label) { chooseDisplayType(label); });
    m_physicalRef->setOnTap([this] { editReference(true); });
    m_dbRef->setOnTap([this] { editReference(false); });
    // The lower-cased label is itself the reported value, so rewording an option changes what the
    // callback receives.
    m_numberFormatting->setOnChosen([this](const QString& label) {
        report(m_values.onYAxisTextDisplayChanged, label.toLower().toStdString());
    });
    // The section's flag is "autoscale off": a tap reports the flipped autoscale.
    m_yAutoscale->setOnToggle([this](bool open) { report(m_values.onYAutoscaleChanged, !open); });
    m_yMax->setOnTap([this] { editLimit(Limit::yMax); });
    m_yMin->setOnTap([this] { editLimit(Limit::yMin); });
    // The panel's own copy is flipped and drawn before the report, so the row shows the new state
    // even if no new values come back. The toggle's argument is not needed because the copy
    // already holds the previous state. The three switches below follow the same order.
    m_xAutoscaleSection->setOnToggle([this](bool) {
        m_xAutoscale = !m_xAutoscale;
        render();
        report(m_values.onXAutoscaleChanged, m_xAutoscale);
    });
    m_xMax->setOnTap([this] { editLimit(Limit::xMax); });
    m_xMin->setOnTap([this] { editLimit(Limit::xMin); });
    m_histogramRow->setOnToggle([this](bool) {
        m_histogram = !m_histogram;
        render();
        report(m_values.onHistogramChanged, m_histogram);
    });
    m_frequencySpanRow->setOnToggle([this](bool) {
        m_showFrequencySpan = !m_showFrequencySpan;
        render();
        report(m_values.onShowFrequencySpanChanged, m_showFrequencySpan);
    });
    m_globalMaximumRow->setOnToggle([this](bool) {
        m_showGlobalMaximum = !m_showGlobalMaximum;
        render();
        report(m_values.onShowGlobalMaximumChanged, m_showGlobalMaximum);
    });
    m_globalMaximumPositionRow->setOnChosen([this](const QString& label) {
        // The search result serves as the position value. A label that is not in the list gives
        // -1, which must be stopped here before it is stored and reported.
        const int position =
            static_cast<int>(fft_settings::globalMaximumPositionOptions().indexOf(label));
        if (position < 0)
            return;
        m_globalMaximumPosition = position;
        render();
        report(m_values.onGlobalMaximumPositionChanged, position);
    });
    render();
}

// Callbacks travel inside the values, and the handlers read m_values when they run, so the next
// edit goes to the new callbacks.
void FFTMeterSettings::setPanelValues(const FFTMeterSettingsValues& values)
{
    m_values = values;
    render();
}

// Worked out afresh from m_values on each call, so a changed axis type or reference point takes
// effect without any cached number to update.
double FFTMeterSettings::reference() const
{
    return fft_settings::decibelReference(m_values.yAxisType, m_values.physicalRefPoint,
                                          m_values.dbRefPoint, m_values.zeroDbReference);
}

// Limits typed by the user are in display units, so the opposite limit has to be converted before
// the two can be compared. At a reference of 0.2 a stored 2 is compared as 20 dB.
double FFTMeterSettings::displayMinimum() const
{
    return fft_settings::storedToDisplay(m_values.yAxisType, m_values.yRange.first, reference());
}

double FFTMeterSettings::displayMaximum() const
{
    return fft_settings::storedToDisplay(m_values.yAxisType, m_values.yRange.second, reference());
}

// Draws the whole panel from two sources: m_values for what the owner last handed in, and the
// panel's own copies for the X autoscale, histogram, frequency span and global maximum rows. It
// reports nothing itself, so it can be called from any handler.
void FFTMeterSettings::render()
{
    using instruments::FftYAxisType;
    m_lineThickness->setVisible(!m_values.histogram);
    m_lineThickness->setValueText(QString::number(m_values.lineThickness));
    m_lineThickness->setCurrentLabel(QString::number(m_values.lineThickness));
    m_colorCircle->setColor(colorOf(m_values.lineColor));
    m_lines->setValueText(QString::number(m_values.numberOfLines));
    const QString type = fft_settings::displayTypeLabel(m_values.yAxisType);
    m_displayType->setValueText(type);
    m_displayType->setCurrentLabel(type);
    m_physicalRef->setVisible(m_yAxisType == FftYAxisType::ref);
    m_physicalRef->setValueText(shortestText(m_values.physicalRefPoint));
    m_dbRef->setVisible(m_values.yAxisType == FftYAxisType::ref);
    m_dbRef->setValueText(shortestText(m_values.dbRefPoint));
    const QString formatting = yAxisTextDisplayLabel(m_values.yAxisTextDisplay);
    m_numberFormatting->setValueText(formatting);
    m_numberFormatting->setCurrentLabel(formatting);

    // Both autoscale sections take the negated flag, since they are open, with their limit rows
    // reachable, while autoscale is off.
    m_yAutoscale->setValue(!m_values.yAutoscale);
    const fft_settings::LimitTexts limits =
        fft_settings::yLimitTexts(m_values.yAxisType, m_values.yRange, reference());
    m_yMax->setValueText(limits.maximum);
    m_yMin->setValueText(limits.minimum);
    m_yMin->setNote(m_values.yAxisType == FftYAxisType::log ? AppLocalizations::spectrumPanelLogNote
                                                            : QString());
    m_xAutoscaleSection->setValue(!m_xAutoscale);
    m_xMax->setValueText(common::toFixed(m_values.xRange.second, 2));
    m_xMin->setValueText(common::toFixed(m_values.xRange.first, 2));

    m_histogramRow->setValue(m_histogram);
    m_frequencySpanRow->setValue(m_showFrequencySpan);
    m_globalMaximumRow->setValue(m_showGlobalMaximum);
    m_globalMaximumPositionRow->setVisible(m_showGlobalMaximum);
    m_globalMaximumPositionRow->setValueText(
        fft_settings::globalMaximumPositionLabel(m_globalMaximumPosition));
    m_globalMaximumPositionRow->setCurrentLabel(std::nullopt);
}

void FFTMeterSettings::chooseLineThickness(const QString& label)
{
    bool ok = false;
    const int thickness = label.toInt(&ok);
    if (ok)
        report(m_values.onLineThicknessChanged, std::int64_t{thickness});
}

void FFTMeterSettings::pickColor()
{
    // The dialog's callbacks may run after the panel has been destroyed. QPointer turns null at
    // that moment, so a late colour is dropped instead of reaching a dead object; the other
    // dialogs use the same guard.
    QPointer<FFTMeterSettings> self(this);
    // Live: every move goes to the preview; "Cancel" sends the opening colour again.
    shell::fireAndForget(ui_kit::showColorPickerNotification(
        panelDialogScreen(*this), colorOf(m_values.lineColor),
        [self](QColor color) {
            if (self)
                report(self->m_values.onLineColorChanged, argbOf(color));
        },
        [] {}));
}

void FFTMeterSettings::editNumberOfLines()
{
    // Refilled on each opening, so a draft abandoned earlier does not come back in place of the
    // current count.
    m_linesField->setText(QString::number(m_values.numberOfLines));
    QPointer<FFTMeterSettings> self(this);
    shell::fireAndForget(ui_kit::showOptionsWithInputNotification(
        panelDialogScreen(*this), fft_settings::numberOfLinesOptions(), m_linesField,
        [self](const QString& text) {
            if (self)
                self->submitNumberOfLines(text);
        },
        [](const QString& text) { return fft_settings::numberOfLinesProblem(text); }));
}

// Checks the count again before reporting, whatever the dialog let through. With 512 current, 1024
// is reported, 300 brings up the notice and reports nothing, and unreadable text resolves to 512.
void FFTMeterSettings::submitNumberOfLines(const QString& text)
{
    const std::int64_t lines = fft_settings::submittedNumberOfLines(text, m_values.numberOfLines);
    if (!instruments::FftWidgetRepository::isPowerOfTwo(lines)) {
        showPanelNotice(*this, AppLocalizations::spectrumPanelLinesRefused,
                        ui_kit::NoticeColor::plain);
        return;
    }
    report(m_values.onNumberOfLinesChanged, lines);
}

void FFTMeterSettings::chooseDisplayType(const QString& label)
{
    using instruments::FftYAxisType;
    const std::optional<FftYAxisType> type = fft_settings::displayTypeFromLabel(label);
    if (!type)
        return;
    // The snapped range comes from the values the panel had before the first report.
    const ValueRange builtWith = m_values.yRange;
    m_yAxisType = *type;
    render();
    report(m_values.onYAxisTypeChanged, *type);
    // Only the logarithmic type needs more reports. Autoscale is switched off before the range is
    // sent, and the range is snapped to powers of ten, for example from {0.03, 350} to {0.01,
    // 1000}.
    if (*type != FftYAxisType::log)
        return;
    report(m_values.onYAutoscaleChanged, false);
    report(m_values.onYRangeChanged, fft_settings::logSnappedRange(builtWith));
}

// One dialog serves both reference points, and the flag selects the title, field and validator.
// The validator captures that flag alone, so it does not depend on the panel still existing.
void FFTMeterSettings::editReference(bool physical)
{
    QPointer<FFTMeterSettings> self(this);
    ui_kit::TextValidator validator = [physical](const QString& text) {
        return physical ? fft_settings::physicalRefPointProblem(text)
                        : fft_settings::dbRefPointProblem(text);
    };
    shell::fireAndForget(ui_kit::showTextInputNotification(
        panelDialogScreen(*this),
        physical ? AppLocalizations::spectrumPanelPhysicalRefPoint
                 : AppLocalizations::spectrumPanelDbRefPoint,
        physical ? m_physicalField : m_dbField,
        [self, physical] {
            if (self)
                self->confirmReference(physical);
        },
        std::move(validator), numberEntryOptions()));
}

// Writes the text back with decimal points first, so the field shows what is then checked and
// parsed. A failed check shows its message and reports nothing.
void FFTMeterSettings::confirmReference(bool physical)
{
    ui_kit::TextController* field = physical ? m_physicalField : m_dbField;
    field->setText(withDecimalPoints(field->text()));
    const QString text = field->text();
    if (const auto problem = physical ? fft_settings::physicalRefPointProblem(text)
                                      : fft_settings::dbRefPointProblem(text)) {
        showPanelNotice(*this, *problem, ui_kit::NoticeColor::plain);
        return;
    }
    // The dereference holds because both problem functions refuse text that readPanelNumber cannot
    // read.
    const double value = *readPanelNumber(text);
    report(physical ? m_values.onPhysicalRefPointChanged : m_values.onDbRefPointChanged, value);
}

// The four limits share one dialog flow and one text field. The enum value is captured by the
// validator and by the confirm step, so each knows which limit the text belongs to.
void FFTMeterSettings::editLimit(Limit limit)
{
    const auto [row, title] = [&]() -> std::pair<SettingsRow*, QString> {
        switch (limit) {
        case Limit::xMin:
            return {m_xMin, AppLocalizations::spectrumPanelXMin};
        case Limit::xMax:
            return {m_xMax, AppLocalizations::spectrumPanelXMax};
        case Limit::yMin:
            return {m_yMin, AppLocalizations::spectrumPanelYMin};
        case Limit::yMax:
            // The upper Y limit leaves the switch and is handled by the return after it, so every
            // path through the lambda returns a value.
            break;
        }
        return {m_yMax, AppLocalizations::spectrumPanelYMax};
    }();
    // The field starts from the text shown in the row, so it is in display units and carries the
    // row's rounding, not the stored number.
    m_limitField->setText(row->valueText());
    QPointer<FFTMeterSettings> self(this);
    // The validator reads the panel's values of the moment it runs.
    ui_kit::TextValidator validator = [self, limit](const QString& text) -> std::optional<QString> {
        // With the panel gone there is nothing to compare against, so no problem is named; the
        // confirm callback then does nothing either.
        if (!self)
            return std::nullopt;
        const FFTMeterSettingsValues& values = self->m_values;
        switch (limit) {
        case Limit::xMin:
            return fft_settings::xMinProblem(text, values.xRange.second);
        case Limit::xMax:
            return fft_settings::xMaxProblem(text, values.xRange.first);
        case Limit::yMin:
            return fft_settings::yMinProblem(text, self->displayMaximum());
        case Limit::yMax:
            break;
        }
        return fft_settings::yMaxProblem(text, self->displayMinimum());
    };
    shell::fireAndForget(ui_kit::showTextInputNotification(
        panelDialogScreen(*this), title, m_limitField,
        [self, limit] {
            if (self)
                self->confirmLimit(limit);
        },
        std::move(validator), numberEntryOptions()));
}

// Runs in a fixed order: normalise the text, check it against the opposite limit, parse it,
// convert it to stored units and report. Nothing is written to m_values here, so the rows keep the
// old limits until new values arrive.
void FFTMeterSettings::confirmLimit(Limit limit)
{
    using instruments::FftYAxisType;
    m_limitField->setText(withDecimalPoints(m_limitField->text()));
    const QString text = m_limitField->text();
    const ValueRange x = m_values.xRange;
    const ValueRange y = m_values.yRange;
    const FftYAxisType type = m_values.yAxisType;
    std::optional<QString> problem;
    switch (limit) {
    case Limit::xMin:
        problem = fft_settings::xMinProblem(text, x.second);
        break;
    case Limit::xMax:
        problem = fft_settings::xMaxProblem(text, x.first);
        break;
    case Limit::yMin:
        // The confirm variant is used here, so a zero or negative minimum on a logarithmic axis is
        // stopped before logFloor could quietly replace it with its fallback.
        problem = fft_settings::yMinConfirmProblem(text, displayMaximum(), type);
        break;
    case Limit::yMax:
        problem = fft_settings::yMaxConfirmProblem(text, displayMinimum());
        break;
    }
    if (problem) {
        showPanelNotice(*this, *problem, ui_kit::NoticeColor::plain);
        return;
    }
    const double value = *readPanelNumber(text);
    switch (limit) {
    case Limit::xMin:
        // The callback takes the whole range, so the limit that was not edited is passed along
        // unchanged.
        report(m_values.onXRangeChanged, ValueRange{value, x.second});
        break;
    case Limit::xMax:
        report(m_values.onXRangeChanged, ValueRange{x.first, value});
        break;
    // A logarithmic limit snaps down to a power of ten, so 0.03 is reported as 0.01. Other types
    // are converted back from display units, so 20 dB at a reference of 0.2 is reported as 2. The
    // untouched upper limit is already in stored units and must not be converted.
    case Limit::yMin: {
        const double stored = type == FftYAxisType::log
                                  ? fft_settings::logFloor(value)
                                  : fft_settings::displayToStored(type, value, reference());
        report(m_values.onYRangeChanged, ValueRange{stored, y.second});
        break;
    }
    // Same conversion as for the minimum, but a logarithmic maximum snaps upwards, so 350 is
    // reported as 1000 and the typed value stays inside the axis.
    case Limit::yMax: {
        const double stored = type == FftYAxisType::log
                                  ? fft_settings::logCeil(value)
                                  : fft_settings::displayToStored(type, value, reference());
        report(m_values.onYRangeChanged, ValueRange{y.first, stored});
        break;
    }
    }
}

} // namespace widget_settings
