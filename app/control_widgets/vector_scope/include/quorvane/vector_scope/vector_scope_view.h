#pragma once

// The vector scope on screen: picks phases from every map of statistics and
// hands them to the phasor gauge inside the instrument card.

#include "quorvane/gauges/vector_scope.h"
#include "quorvane/gauges/vector_scope_data.h"
#include "quorvane/instruments/control_widget_live_state.h"
#include "quorvane/instruments/widget_card.h"

#include <QPointer>

namespace instruments {

class VectorScopeWidget;

class VectorScopeView final : public ControlWidgetLiveState
{
    Q_OBJECT

public:
    explicit VectorScopeView(std::shared_ptr<const VectorScopeWidget> record,
                             QWidget* parent = nullptr);
    ~VectorScopeView() override;

    WidgetCard* card() const { return m_card; }
    // The gauge while the first signal is in use, else null.
    gauges::VectorScope* gauge() const { return m_gauge; }
    gauges::VectorScopeStream& phasorChannel() { return *m_phasors; }

protected:
    void onData(const common::InstrumentData& data) override;
    void redraw() override;

private:
    const VectorScopeWidget& scope() const;
    QWidget* buildContent();

    gauges::VectorScopeStream* m_phasors;
    QPointer<WidgetCard> m_card;
    QPointer<gauges::VectorScope> m_gauge;
    std::optional<gauges::VectorScopeData> m_last;
};

// The live view of any vector scope record, or null for another kind.
ControlWidgetLiveState* createVectorScopeView(const ControlWidgetRecord& record,
                                              QWidget* parent = nullptr);

} // namespace instruments
