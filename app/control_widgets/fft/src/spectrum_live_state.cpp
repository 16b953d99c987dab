#include "quorvane/fft/spectrum_live_state.h"

#include "quorvane/fft/spectrum_content.h"
#include "quorvane/instruments/legend.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QVBoxLayout>
#include <algorithm>

namespace instruments::spectrum {

SpectrumLiveState::SpectrumLiveState(ControlWidgetRecord record, QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent),
      m_chartController(new chart::ChartDataController(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

SpectrumLiveState::~SpectrumLiveState()
{
    if (m_chartController)
        m_chartController->close();
}

void SpectrumLiveState::storeLive()
{
    if (const auto& changeWidgetLive = record()->callbacks().changeWidgetLive)
        changeWidgetLive(record());
}

void SpectrumLiveState::replaceChartController()
{
    if (m_chartController) {
        m_chartController->close();
        m_chartController->deleteLater();
    }
    m_chartController = new chart::ChartDataController(this);
    if (m_chart)
        m_chart->setDataController(m_chartController);
}

void SpectrumLiveState::applyColourRule()
{
    auto& settings = spectrumSettings();
    spectrum::applyColourRule(resolvedSignals(), settings.currentSignal, settings.lineColor);
}

void SpectrumLiveState::publish(std::vector<double> pairs)
{
    auto map = std::make_shared<chart::ChartDataMap>();
    (*map)[QStringLiteral("id")] = chart::makeSeriesData(std::move(pairs));
    m_chartController->add(std::move(map));
}

QWidget* SpectrumLiveState::replaceCard(QMargins margins, const QString& chartName)
{
    if (m_card) {
        // Later: the old card may be what called us.
        m_card->hide();
        m_card->setParent(nullptr);
        m_card->deleteLater();
    }
    const auto& settings = spectrumSettings();
    m_chart = nullptr;
    auto* content = new ContentArea([this] { contentResized(); });
    m_content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    if (auto* error = signalErrorContent(resolvedSignals(), inputIds())) {
        column->addWidget(error);
    } else if (settings.functionBlockSignals.empty() || settings.selectedSignals.empty()) {
        column->addStretch(1);
    } else {
        m_chart = new chart::QuorvaneChart;
        m_chart->setObjectName(chartName);
        m_chart->setDataController(m_chartController);
        column->addWidget(m_chart);
    }

    const auto& current = *record();
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(QString::fromStdString(current.name()));
    parts.legend =
        new GraphLegend(legendAxes(resolvedSignals(), settings.yRange, settings.lineColor,
                                   settings.lineThickness, legendTextDisplay()),
                        std::max(width(), 100));
    parts.showTitle = current.showTitle();
    parts.showLegend = current.showLegend();
    if (current.state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), [](const std::exception_ptr& error) {
                qWarning() << "Instrument settings:" << common::describeException(error).c_str();
            });
        };
    parts.content = content;
    m_card = new WidgetCard(std::move(parts), this);
    layout()->addWidget(m_card);
    return content;
}

} // namespace instruments::spectrum
