/*
 * Connects a vector scope record to its gauge. onData turns each usable map of values into
 * phasors, remembers them in m_last and adds them to one stream that lives across redraws. redraw
 * replaces the whole card, and buildContent decides whether it holds the gauge or an error text.
 * The stream is made in the constructor, so data may arrive before the first card exists.
 */
#include "quorvane/vector_scope/vector_scope_view.h"

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/gauges/vector_scope.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane/vector_scope/vector_scope_phases.h"
#include "quorvane/vector_scope/vector_scope_texts.h"
#include "quorvane/vector_scope/vector_scope_widget.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QVBoxLayout>

namespace instruments {

VectorScopeView::VectorScopeView(std::shared_ptr<const VectorScopeWidget> record, QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent),
      m_phasors(new gauges::VectorScopeStream(this))
{
    setObjectName("vectorScopeView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

VectorScopeView::~VectorScopeView() = default;

const VectorScopeWidget& VectorScopeView::scope() const
{
    // The cast is not checked at run time: the record must be a VectorScopeWidget, as the
    // constructor's parameter demands.
    return static_cast<const VectorScopeWidget&>(*record());
}

void VectorScopeView::onData(const common::InstrumentData& data)
{
    const auto* values = std::get_if<common::LiveData>(&data);
    if (!values)
        return;
    const auto& fields = scope().fields();
    auto phases =
        phasesFromValues(fields.signalIds, *values, {fields.phaseCount, fields.showFrequencyInfo},
                         record()->callbacks().checkExistence);
    // An incomplete map leaves the last phasors standing, both in the stream and in m_last.
    if (!phases)
        return;
    // Copied first, because the next line moves the phasors away.
    m_last = *phases;
    m_phasors->add(std::move(*phases));
}

QWidget* VectorScopeView::buildContent()
{
    const auto& fields = scope().fields();
    const auto& resolved = resolvedSignals();
    if (resolved.empty()) {
        // With no ids at all there is no front() to read, so the message is built around an empty
        // id.
        const QString first =
            fields.signalIds.empty() ? QString() : QString::fromStdString(fields.signalIds.front());
        return new ErrorWidget(vector_scope_texts::signalNotFound(first), QSize());
    }
    // The first signal alone decides between gauge and error, but the text names all resolved
    // ones: a and b give "Signal a,b not active!".
    if (!resolved.front().used) {
        QStringList ids;
        for (const auto& info : resolved)
            ids << QString::fromStdString(info.id);
        auto* text = new AutoFitText(vector_scope_texts::signalNotActive(ids), gauges::monoFont(18),
                                     ErrorWidget::kAccentRed, 2, 5, 18);
        text->setAccessibleName("unused_error");
        return text;
    }
    gauges::VectorScopeOptions options;
    options.voltageScale = fields.voltageScale;
    options.currentScale = fields.currentScale;
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop.
    for (const auto color : fields.phaseColors)
        options.phaseColors << QColor::fromRgba(color);
    options.gridDivisions = fields.gridDivisions;
    options.showResults = fields.showResults;
    options.showFrequencyInfo = fields.showFrequencyInfo;
    options.title = QString::fromStdString(fields.name);
    m_gauge = new gauges::VectorScope(m_phasors, options);
    return m_gauge;
}

void VectorScopeView::redraw()
{
    if (m_card) {
        // Later: the old card may be what called us.
        m_card->hide();
        m_card->setParent(nullptr);
        m_card->deleteLater();
    }
    // Cleared here because buildContent sets it only on the gauge path; after an error text
    // gauge() must give null, though the old gauge still lives until its deferred deletion.
    m_gauge = nullptr;
    const auto& fields = scope().fields();
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(QString::fromStdString(fields.name));
    parts.legend = new Legend(resolvedSignals());
    parts.showTitle = fields.showTitle;
    parts.showLegend = fields.showLegend;
    parts.subtitle = QString::fromLatin1(dataTypeName(fields.dataType).data()).toUpper();
    // Outside the editing state onSettings stays unset. The settings task runs detached, so its
    // errors end in the log and not with a caller.
    if (fields.state == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), [](const std::exception_ptr& error) {
                qWarning() << "Vector scope settings:" << common::describeException(error).c_str();
            });
        };
    // Has to come before the card is made, since the card takes the parts over, and before the
    // replay below, which tests m_gauge.
    parts.content = buildContent();
    m_card = new WidgetCard(std::move(parts), this);
    layout()->addWidget(m_card);
    // A new gauge starts from the last phasors, not from nothing.
    if (m_gauge && m_last)
        m_phasors->add(*m_last);
}

ControlWidgetLiveState* createVectorScopeView(const ControlWidgetRecord& record, QWidget* parent)
{
    // The cast also gives null for a null record, so that case yields no view either.
    auto scope = std::dynamic_pointer_cast<const VectorScopeWidget>(record);
    return scope ? new VectorScopeView(std::move(scope), parent) : nullptr;
}

} // namespace instruments
