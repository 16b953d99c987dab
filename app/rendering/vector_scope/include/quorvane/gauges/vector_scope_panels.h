#pragma once

#include "quorvane/gauges/vector_scope_data.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace gauges {

// Label and value texts of a phase's results, in display order.
std::vector<std::pair<QString, QString>> phaseResultRows(const PhaseData& phase, int phaseNumber);

// The results of one phase: seven rows of a grey label over the value.
class PhaseResultsPanel : public QWidget
{
    Q_OBJECT
public:
    PhaseResultsPanel(const PhaseData& phase, int phaseNumber, QColor color, double fontSize,
                      QWidget* parent = nullptr);

    void setPhase(const PhaseData& phase, QColor color, double fontSize);
    QSize sizeHint() const override;
    int phaseNumber() const { return m_phaseNumber; }
    double fontSize() const { return m_fontSize; }
    const std::vector<std::pair<QString, QString>>& rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_phaseNumber;
    QColor m_color;
    double m_fontSize;
    std::vector<std::pair<QString, QString>> m_rows;
};

// The line frequency, or a warning when it is unknown.
class FrequencyInfoPanel : public QWidget
{
    Q_OBJECT
public:
    FrequencyInfoPanel(std::optional<double> frequency, double fontSize, QWidget* parent = nullptr);

    void setFrequency(std::optional<double> frequency, double fontSize);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_frequency;
    double m_fontSize;
};

} // namespace gauges
