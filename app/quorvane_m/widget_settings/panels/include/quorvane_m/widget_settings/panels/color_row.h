#pragma once

// The colour rows of the settings panels. Both open the colour picker on a
// tap and report a colour only on "Change":
// - live: the circle is the panel's own colour; the picker moves it at once
//   and "Cancel" puts it back;
// - remembering: the circle shows the colour the panel was built with until
//   the page rebuilds it; the row only remembers what the picker reports and
//   "Change" passes the last of it.

#include "quorvane_m/widget_settings/panels/panel_rows.h"

#include <QColor>
#include <functional>

namespace widget_settings::panels {

enum class ColorRowMode
{
    live,
    remembering,
};

class ColorRow : public SettingsRow
{
    Q_OBJECT

public:
    ColorRow(const QString& key, const QString& title, ColorRowMode mode, int diameter,
             const QColor& initial, QWidget* parent = nullptr);

    ColorRowMode mode() const { return m_mode; }
    // What the circle shows.
    QColor shownColor() const;
    // The colour "Change" would report now.
    QColor pendingColor() const { return m_color; }
    // The colour the panel was built with; a remembering row shows it.
    void setInput(const QColor& color);
    void setOnConfirm(std::function<void(QColor)> onConfirm) { m_onConfirm = std::move(onConfirm); }
    ColorCircle* circle() const { return m_circle; }

private:
    void openPicker();
    void pickerMoved(const QColor& color);

    ColorRowMode m_mode;
    ColorCircle* m_circle;
    // Live: the panel's colour. Remembering: the last colour the picker reported.
    QColor m_color;
    QColor m_input;
    std::function<void(QColor)> m_onConfirm;
};

} // namespace widget_settings::panels
