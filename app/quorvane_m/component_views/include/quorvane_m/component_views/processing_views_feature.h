#pragma once

// The math and storing bodies of the component pages in the running app. It
// wraps the body the services already make: a page whose component is a
// math or storing block gets that view, any other the earlier body. The view
// follows the component the page's state holder holds, so a refetch (which
// the page draws as generic while it runs) keeps the view, its cover and a
// running action instead of swapping it out and back.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/math_component_view.h"
#include "quorvane_m/component_views/processing_view_parts.h"
#include "quorvane_m/component_views/storing_component_view.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace component_views {

namespace detail {
// The kind of the component the state holder holds, else the page's kind.
component::FunctionBlockType processingKind(const component::ComponentBodyInputs& inputs);
} // namespace detail

class ProcessingViewsFeature
{
public:
    explicit ProcessingViewsFeature(ProcessingViewDeps deps) : m_deps(std::move(deps)) {}

    // Wraps the services' body.
    static std::unique_ptr<ProcessingViewsFeature>
    install(component::ComponentPageServices& services, ProcessingViewDeps deps);

    ProcessingViewDeps& deps() { return m_deps; }
    // The math or storing view for one drawing; null for any other component.
    QWidget* makeBody(const component::ComponentBodyInputs& inputs, QWidget* parent);

private:
    template <typename View>
    QWidget* reuseOrMake(std::vector<QPointer<View>>& views,
                         const component::ComponentBodyInputs& inputs, QWidget* parent);

    ProcessingViewDeps m_deps;
    std::vector<QPointer<QuorvaneMathComponentView>> m_math;
    std::vector<QPointer<QuorvaneStoringComponentView>> m_storing;
};

} // namespace component_views
