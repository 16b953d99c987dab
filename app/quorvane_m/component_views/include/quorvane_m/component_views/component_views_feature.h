#pragma once

// The bodies of the component pages in the running app: the generic view,
// handed to every page as its default body. A page rebuilds its body at each
// drawing; the feature hands back the view it made for the page's state
// holder, so values, scopes and sections live on.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/generic_component_view.h"

#include <QPointer>
#include <vector>

namespace component_views {

class ComponentViewsFeature
{
public:
    explicit ComponentViewsFeature(GenericComponentViewDeps deps) : m_deps(std::move(deps)) {}

    // Fills the page services' body.
    static std::unique_ptr<ComponentViewsFeature>
    install(component::ComponentPageServices& services, GenericComponentViewDeps deps);

    GenericComponentViewDeps& deps() { return m_deps; }
    // The page's body for one drawing.
    QWidget* makeBody(const component::ComponentBodyInputs& inputs, QWidget* parent);

private:
    GenericComponentViewDeps m_deps;
    std::vector<QPointer<GenericComponentView>> m_views;
};

} // namespace component_views
