#pragma once

// Rows that open an option dialog: the dialog marks the label equal to the
// current value's (none when that label is not listed) and reports the first
// choice; "Cancel" changes nothing. Also the option lists and texts that
// several panels share: RESOLUTION, DISPLAY TYPE, DISPLAY WINDOW, the line
// thickness and the axis number formatting.

#include "quorvane/instruments/y_axis_properties.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvanem/common/data_type.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace widget_settings::panels {

class OptionRow : public SettingsRow
{
    Q_OBJECT

public:
    OptionRow(const QString& key, const QString& title, const QString& dialogTitle,
              QStringList options, QWidget* parent = nullptr);

    const QStringList& options() const { return m_options; }
    void setOptions(QStringList options) { m_options = std::move(options); }
    // The label to mark in the dialog, none for nothing marked.
    std::optional<QString> currentLabel() const { return m_current; }
    void setCurrentLabel(std::optional<QString> label) { m_current = std::move(label); }
    void setOnChosen(std::function<void(const QString&)> onChosen)
    {
        m_onChosen = std::move(onChosen);
    }

private:
    void openDialog();

    QString m_dialogTitle;
    QStringList m_options;
    std::optional<QString> m_current;
    std::function<void(const QString&)> m_onChosen;
};

// "0" to "5".
QStringList resolutionOptions();
// "1" to "5".
QStringList lineThicknessOptions();
// The way an axis writes its numbers, in capitals, and the two offered.
QString yAxisTextDisplayLabel(instruments::YAxisTextDisplay display);
QStringList yAxisTextDisplayOptions();

// The data types a meter offers, in capitals: "ACT", "MIN", "MAX", "AVG", "RMS".
QStringList displayTypeOptions();
// The name of the type in capitals.
QString dataTypeLabel(common::DataType type);
// The type of one of `displayTypeOptions`, else nothing.
std::optional<common::DataType> dataTypeFromLabel(const QString& label);

// "100", "200", "500", "700", "1000", "2000", and "5000" where offered.
QStringList displayWindowOptions(bool withFiveSeconds);
// Whole milliseconds, the remainder dropped: 300 500 µs is "300".
QString displayWindowLabel(std::int64_t microseconds);
// The label and " ms".
QString displayWindowText(std::int64_t microseconds);

// DISPLAY WINDOW: the window in milliseconds; with act it ignores taps and its
// value is dimmed. A choice goes out in microseconds.
class DisplayWindowRow : public OptionRow
{
    Q_OBJECT

public:
    DisplayWindowRow(const QString& key, bool withFiveSeconds, QWidget* parent = nullptr);

    void setValues(std::int64_t microseconds, common::DataType dataType,
                   std::function<void(std::int64_t)> onWindow);
};

} // namespace widget_settings::panels
