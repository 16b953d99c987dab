#pragma once

#include "quorvane/gauges/vector_scope_data.h"
#include "quorvane/gauges/vector_scope_painter.h"
#include "quorvane/gauges/vector_scope_panels.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

namespace gauges {

struct VectorScopeOptions
{
    double voltageScale = 230;
    double currentScale = 10;
    QList<QColor> phaseColors;
    int gridDivisions = 4;
    bool showResults = true;
    bool showFrequencyInfo = true;
    QString title;
};

// Font size of the title and panels for a gauge `width` wide.
double vectorScopeFontSize(double width);

// The phasor diagram of one or three phases with optional result and frequency panels.
class VectorScope : public QWidget
{
    Q_OBJECT
public:
    VectorScope(VectorScopeStream* valueController, VectorScopeOptions options,
                QWidget* parent = nullptr);

    const VectorScopeData& data() const { return *m_data; }
    // The results panel of phase 1..3 when shown, else null.
    const PhaseResultsPanel* resultsPanel(int phaseNumber) const;
    const FrequencyInfoPanel* frequencyPanel() const;
    QRectF diagramRect() const;
    // Lowest row of the title's line.
    double titleBottom() const;
    // The diagram's scale, axis and angle labels as drawn, in the gauge's coordinates.
    std::vector<VectorScopePainter::Label> diagramLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onData(const VectorScopeSnapshot& data);
    void layoutPanels();
    VectorScopePainter diagram() const;

    VectorScopeOptions m_options;
    QPointer<VectorScopeStream> m_stream;
    VectorScopeSnapshot m_data;
    std::array<PhaseResultsPanel*, 3> m_phasePanels{};
    FrequencyInfoPanel* m_frequencyPanel = nullptr;
};

} // namespace gauges
