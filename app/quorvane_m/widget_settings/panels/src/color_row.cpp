#include "quorvane_m/widget_settings/panels/color_row.h"

#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"

#include <QPointer>

namespace widget_settings::panels {

ColorRow::ColorRow(const QString& key, const QString& title, ColorRowMode mode, int diameter,
                   const QColor& initial, QWidget* parent)
    : SettingsRow(key, title, parent), m_mode(mode),
      m_circle(new ColorCircle(diameter, initial, this)), m_color(initial), m_input(initial)
{
    setTrailing(m_circle);
    setOnTap([this] { openPicker(); });
}

QColor ColorRow::shownColor() const
{
    return m_circle->color();
}

void ColorRow::setInput(const QColor& color)
{
    m_input = color;
    if (m_mode == ColorRowMode::remembering) {
        m_color = color;
        m_circle->setColor(color);
    }
}

void ColorRow::pickerMoved(const QColor& color)
{
    m_color = color;
    if (m_mode == ColorRowMode::live)
        m_circle->setColor(color);
}

void ColorRow::openPicker()
{
    // A remembering row starts over from the colour it shows.
    if (m_mode == ColorRowMode::remembering)
        m_color = m_input;
    QPointer<ColorRow> self(this);
    shell::fireAndForget(ui_kit::showColorPickerNotification(
        this, m_color,
        [self](QColor color) {
            if (self)
                self->pickerMoved(color);
        },
        [self] {
            if (self)
                report(self->m_onConfirm, self->m_color);
        }));
}

} // namespace widget_settings::panels
