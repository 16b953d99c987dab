#include "quorvane_m/widget_settings/panels/option_row.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QPointer>
#include <array>

namespace widget_settings::panels {

using shell::AppLocalizations;

namespace {

constexpr std::array kMeterDataTypes = {common::DataType::act, common::DataType::min,
                                        common::DataType::max, common::DataType::avg,
                                        common::DataType::rms};

} // namespace

OptionRow::OptionRow(const QString& key, const QString& title, const QString& dialogTitle,
                     QStringList options, QWidget* parent)
    : SettingsRow(key, title, parent), m_dialogTitle(dialogTitle), m_options(std::move(options))
{
    setOnTap([this] { openDialog(); });
}

void OptionRow::openDialog()
{
    QPointer<OptionRow> self(this);
    shell::fireAndForget(ui_kit::showOptionsNotification(
        this, m_dialogTitle, m_options,
        [self](const QString& label) {
            if (self)
                report(self->m_onChosen, label);
        },
        m_current));
}

QStringList resolutionOptions()
{
    return {"0", "1", "2", "3", "4", "5"};
}

QStringList lineThicknessOptions()
{
    return {"1", "2", "3", "4", "5"};
}

QString yAxisTextDisplayLabel(instruments::YAxisTextDisplay display)
{
    return QString::fromUtf8(instruments::yAxisTextDisplayName(display)).toUpper();
}

QStringList yAxisTextDisplayOptions()
{
    return {yAxisTextDisplayLabel(instruments::YAxisTextDisplay::baseline),
            yAxisTextDisplayLabel(instruments::YAxisTextDisplay::full)};
}

QStringList displayTypeOptions()
{
    QStringList labels;
    for (const common::DataType type : kMeterDataTypes)
        labels << dataTypeLabel(type);
    return labels;
}

QString dataTypeLabel(common::DataType type)
{
    return QString::fromUtf8(common::dataTypeName(type)).toUpper();
}

std::optional<common::DataType> dataTypeFromLabel(const QString& label)
{
    for (const common::DataType type : kMeterDataTypes)
        if (dataTypeLabel(type) == label)
            return type;
    return std::nullopt;
}

QStringList displayWindowOptions(bool withFiveSeconds)
{
    QStringList labels = {"100", "200", "500", "700", "1000", "2000"};
    if (withFiveSeconds)
        labels << "5000";
    return labels;
}

QString displayWindowLabel(std::int64_t microseconds)
{
    return QString::number(microseconds / 1000);
}

QString displayWindowText(std::int64_t microseconds)
{
    return displayWindowLabel(microseconds) + AppLocalizations::panelMilliseconds;
}

DisplayWindowRow::DisplayWindowRow(const QString& key, bool withFiveSeconds, QWidget* parent)
    : OptionRow(key, AppLocalizations::panelDisplayWindow, AppLocalizations::panelDisplayWindow,
                displayWindowOptions(withFiveSeconds), parent)
{}

void DisplayWindowRow::setValues(std::int64_t microseconds, common::DataType dataType,
                                 std::function<void(std::int64_t)> onWindow)
{
    setValueText(displayWindowText(microseconds));
    setCurrentLabel(displayWindowLabel(microseconds));
    setInert(dataType == common::DataType::act);
    setOnChosen([onWindow = std::move(onWindow)](const QString& label) {
        bool ok = false;
        const qlonglong milliseconds = label.toLongLong(&ok);
        if (ok && onWindow)
            onWindow(static_cast<std::int64_t>(milliseconds) * 1000);
    });
}

} // namespace widget_settings::panels
