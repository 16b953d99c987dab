#include "quorvane_m/component_views/component_view_base.h"

#include "component_view_sections.h"

namespace component_views {

ComponentViewBase::ComponentViewBase(QString key, const component::ComponentBodyInputs& inputs,
                                     QWidget* parent)
    : QWidget(parent), m_componentId(inputs.componentId), m_key(std::move(key))
{}

void ComponentViewBase::setInputs(const component::ComponentBodyInputs& inputs)
{
    m_cubit = &inputs.cubit;
    m_disconnected = inputs.disconnected;
    m_readOnly = inputs.readOnly;
    m_types = inputs.functionBlockTypes;
    detail::adoptDetails(m_details, inputs.details, m_detailsHolder);
    redraw();
}

void ComponentViewBase::onVisibilityChanged(double fraction)
{
    const bool visible = fraction > 0.0;
    if (visible == m_visible)
        return;
    m_visible = visible;
    applyVisibility(visible);
}

void ComponentViewBase::makeLiveValues(LiveSignalValuesDeps deps, bool numericOnly)
{
    m_live = detail::makeLiveValues(std::move(deps), m_key, m_componentId, this, numericOnly);
}

void ComponentViewBase::watchVisibility()
{
    detail::watchVisibility(this, m_key, m_componentId,
                            [this](double fraction) { onVisibilityChanged(fraction); });
}

void ComponentViewBase::applyVisibility(bool visible)
{
    if (!visible)
        m_live->stopPolling();
    redraw();
}

} // namespace component_views
