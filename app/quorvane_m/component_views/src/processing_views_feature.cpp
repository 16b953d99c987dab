#include "quorvane_m/component_views/processing_views_feature.h"

#include <algorithm>

namespace component_views {

namespace detail {

component::FunctionBlockType processingKind(const component::ComponentBodyInputs& inputs)
{
    if (const auto& component = inputs.cubit.component())
        return component::detail::classify(component->localId);
    return inputs.kind;
}

} // namespace detail

std::unique_ptr<ProcessingViewsFeature>
ProcessingViewsFeature::install(component::ComponentPageServices& services, ProcessingViewDeps deps)
{
    auto feature = std::make_unique<ProcessingViewsFeature>(std::move(deps));
    services.makeBody = [made = feature.get(),
                         earlier = services.makeBody](const component::ComponentBodyInputs& inputs,
                                                      QWidget* parent) -> QWidget* {
        if (QWidget* body = made->makeBody(inputs, parent))
            return body;
        return earlier ? earlier(inputs, parent) : nullptr;
    };
    return feature;
}

template <typename View>
QWidget* ProcessingViewsFeature::reuseOrMake(std::vector<QPointer<View>>& views,
                                             const component::ComponentBodyInputs& inputs,
                                             QWidget* parent)
{
    std::erase_if(views, [](const QPointer<View>& view) { return !view; });
    for (const auto& view : views) {
        if (view->cubit() == &inputs.cubit && view->componentId() == inputs.componentId) {
            view->setParent(parent);
            view->setInputs(inputs);
            view->show();
            return view;
        }
    }
    auto* view = new View(m_deps, inputs, parent);
    views.emplace_back(view);
    return view;
}

QWidget* ProcessingViewsFeature::makeBody(const component::ComponentBodyInputs& inputs,
                                          QWidget* parent)
{
    switch (detail::processingKind(inputs)) {
    case component::FunctionBlockType::math:
        return reuseOrMake(m_math, inputs, parent);
    case component::FunctionBlockType::storing:
        return reuseOrMake(m_storing, inputs, parent);
    case component::FunctionBlockType::generic:
        break;
    }
    return nullptr;
}

} // namespace component_views
