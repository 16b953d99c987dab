#include "quorvane_m/component_views/component_views_feature.h"

#include <algorithm>

namespace component_views {

std::unique_ptr<ComponentViewsFeature>
ComponentViewsFeature::install(component::ComponentPageServices& services,
                               GenericComponentViewDeps deps)
{
    auto feature = std::make_unique<ComponentViewsFeature>(std::move(deps));
    services.makeBody = [made = feature.get()](const component::ComponentBodyInputs& inputs,
                                               QWidget* parent) {
        return made->makeBody(inputs, parent);
    };
    return feature;
}

QWidget* ComponentViewsFeature::makeBody(const component::ComponentBodyInputs& inputs,
                                         QWidget* parent)
{
    std::erase_if(m_views, [](const QPointer<GenericComponentView>& view) { return !view; });
    for (const auto& view : m_views) {
        if (view->cubit() == &inputs.cubit && view->componentId() == inputs.componentId) {
            view->setParent(parent);
            view->setInputs(inputs);
            view->show();
            return view;
        }
    }
    auto* view = new GenericComponentView(m_deps, inputs, parent);
    m_views.emplace_back(view);
    return view;
}

} // namespace component_views
