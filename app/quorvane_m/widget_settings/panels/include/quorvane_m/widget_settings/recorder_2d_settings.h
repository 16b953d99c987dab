#pragma once

// The 2-D recorder's settings panel: the two axis titles, the line colour,
// and for each axis automatic scaling or a fixed minimum and maximum. The
// limits are tested against the limits of the latest bundle: one still
// unmeasured (±infinity, shown "-") lets no new limit of its axis pass. A
// panel writes nothing: every change goes out through the bundle's callback.

#include "quorvane_m/widget_settings/grouping_widget.h"
#include "quorvane_m/widget_settings/panel_values.h"

#include <QString>
#include <optional>

namespace ui_kit {
class TextController;
}

namespace widget_settings {

namespace panels {
class ColorRow;
class SettingsRow;
} // namespace panels

class Recorder2DSettings final : public TypedSettingsPanel<Recorder2DSettingsValues>
{
    Q_OBJECT

public:
    enum class Axis
    {
        x,
        y,
    };
    enum class End
    {
        min,
        max,
    };

    Recorder2DSettings(const Recorder2DSettingsValues& initial, const PanelContext& context,
                       QWidget* parent = nullptr);

    // Two decimals when finite, else "-".
    static QString formatLimit(double limit);
    static constexpr int kTitleMaxLength = 30;

    // What the limit entry of `end` says of `text` against `range`: nothing
    // when it passes.
    static std::optional<QString> limitError(Axis axis, End end, const QString& text,
                                             ValueRange range);

    ui_kit::TextController* titleField(Axis axis) const;
    ui_kit::TextController* limitField(Axis axis) const;

protected:
    void setPanelValues(const Recorder2DSettingsValues& values) override;

private:
    void render();
    void editTitle(Axis axis);
    void editLimit(Axis axis, End end);
    void confirmLimit(Axis axis, End end);
    GroupingWidget* autoscaleGroup(Axis axis) const;

    Recorder2DSettingsValues m_values;
    ui_kit::TextController* m_xTitle;
    ui_kit::TextController* m_yTitle;
    ui_kit::TextController* m_xLimit;
    ui_kit::TextController* m_yLimit;
    panels::SettingsRow* m_xTitleRow;
    panels::SettingsRow* m_yTitleRow;
    panels::ColorRow* m_color;
    GroupingWidget* m_yGroup;
    GroupingWidget* m_xGroup;
    panels::SettingsRow* m_yMax;
    panels::SettingsRow* m_yMin;
    panels::SettingsRow* m_xMax;
    panels::SettingsRow* m_xMin;
    // Each axis's MAX and MIN, shown while it has fixed limits.
    QWidget* m_yLimits;
    QWidget* m_xLimits;
};

} // namespace widget_settings
