#pragma once

// The two legends an instrument puts into its card: `Legend` for signals and
// `GraphLegend` for chart axes. Entries share the row's width; a tap opens a
// dialog that lists them one below the other.

#include "quorvane/instruments/legend_item.h"
#include "quorvane/instruments/y_axis_properties.h"
#include "quorvanem/common/signal_info.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace ui_kit {
class OverlayDialog;
}

namespace instruments {

struct LegendEntry
{
    QColor color;
    QString text;
};

// Opens the "Signals" dialog over `from`'s window with one entry a line.
ui_kit::OverlayDialog* openLegendDialog(QWidget* from, const std::vector<LegendEntry>& entries);

// Entries side by side with 7.5 px between them, each of equal width.
class LegendRow : public QWidget
{
    Q_OBJECT

public:
    LegendRow(std::vector<LegendEntry> rowEntries, std::vector<LegendEntry> dialogEntries,
              int sidePadding, QWidget* parent = nullptr);

    const std::vector<LegendItem*>& items() const { return m_items; }
    const std::vector<LegendEntry>& dialogEntries() const { return m_dialogEntries; }
    ui_kit::OverlayDialog* openDialog();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<LegendItem*> m_items;
    std::vector<LegendEntry> m_dialogEntries;
    int m_sidePadding;
};

// One square-marked entry per signal: "<name with device> (<unit>)".
class Legend : public LegendRow
{
    Q_OBJECT

public:
    explicit Legend(const std::vector<common::SignalInfo>& signalInfos, QWidget* parent = nullptr);

    static QString entryText(const common::SignalInfo& info);
};

// One square-marked entry per axis. A baseline axis shows its lower limit
// and "*" unless the row is too narrow for it (compact).
class GraphLegend : public LegendRow
{
    Q_OBJECT

public:
    GraphLegend(const std::vector<YAxisRef>& axes, double maxWidth, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }

    // The lower limit as a baseline axis shows it: fixed with as many decimals
    // as the span needs, exponent form for tiny spans and far magnitudes.
    static QString baselineText(double lower, double upper);
    // Whether any baseline axis's full text, at size 18 in `font`, is wider
    // than its share (maxWidth − 28n) / n.
    static bool measuresCompact(const std::vector<YAxisRef>& axes, double maxWidth,
                                const QFont& font);

private:
    struct Measured
    {
        bool compact;
    };
    GraphLegend(const std::vector<YAxisRef>& axes, Measured measured, QWidget* parent);

    bool m_compact;
};

} // namespace instruments
