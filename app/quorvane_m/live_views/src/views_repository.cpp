#include "quorvane_m/live_views/views_repository.h"

#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/signals/signal_data_repository.h"

#include <algorithm>

namespace live_views {

namespace {

constexpr double kNewAreaFlex = 100.0;

// Depth-first: the first area holding an instrument with that id.
bool replaceWidget(MovableMultiSplitViewController& split,
                   const instruments::ControlWidgetRecord& widget)
{
    const auto& areas = split.areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (const auto* held = areas[i].instrument()) {
            if (*held && (*held)->id() == widget->id()) {
                auto area = areas[i];
                area.content = widget;
                split.replaceAreaAt(i, std::move(area));
                return true;
            }
        } else if (const auto* nested = areas[i].nested(); nested && *nested) {
            if (replaceWidget(*(*nested)->controller(), widget))
                return true;
        }
    }
    return false;
}

void removeMovableBox(MovableMultiSplitViewController& split, const std::string& widgetId)
{
    const auto& areas = split.areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (const auto* nested = areas[i].nested()) {
            if (*nested)
                removeMovableBox(*(*nested)->controller(), widgetId);
            continue;
        }
        if (const auto* held = areas[i].instrument(); held && *held && (*held)->id() == widgetId) {
            split.removeAreaAt(i);
            return;
        }
    }
}

} // namespace

ViewsRepository::ViewsRepository(signals_feature::SignalDataRepository* liveData,
                                 const shell::AppSettingsRepository* appSettings)
    : m_liveData(liveData), m_appSettings(appSettings)
{}

ControlLayout* ViewsRepository::currentView()
{
    if (!validIndex(m_currentPage))
        return nullptr;
    return &m_controlLayouts[static_cast<std::size_t>(m_currentPage)];
}

bool ViewsRepository::validIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_controlLayouts.size();
}

void ViewsRepository::addView()
{
    const auto n = static_cast<int>(m_controlLayouts.size());
    const bool locked = m_appSettings && m_appSettings->locked();
    m_controlLayouts.emplace_back(QStringLiteral("1"), n, QStringLiteral("View%1").arg(n + 1),
                                  makeSplitController(SplitAxis::vertical), locked);
}

void ViewsRepository::addAllControlLayouts(std::vector<ControlLayout> views)
{
    refill(std::move(views));
    m_currentPage = 0;
}

void ViewsRepository::setCurrentPage(int index)
{
    m_currentPage = std::max(index, 0);
}

void ViewsRepository::clear()
{
    m_controlLayouts.clear();
    m_currentPage = 0;
}

void ViewsRepository::addWidgetToView(int viewIndex, instruments::ControlWidgetRecord widget)
{
    if (!validIndex(viewIndex) || !widget)
        return;
    auto& view = m_controlLayouts[static_cast<std::size_t>(viewIndex)];
    auto root = view.controller();
    if (root->axis() == SplitAxis::horizontal) {
        // The old content keeps the top part; the instrument goes below it.
        auto wrapped = makeSplitController(SplitAxis::horizontal, root->areas());
        auto nested = SerializableMultiSplitView::create(std::move(wrapped));
        root = makeSplitController(SplitAxis::vertical);
        root->addArea(SplitArea::multiViewArea(std::move(nested), kNewAreaFlex));
    }
    root->addArea(SplitArea::plainArea(std::move(widget), kNewAreaFlex));
    view = view.withController(root);
}

bool ViewsRepository::changeWidgetFromSettings(const instruments::ControlWidgetRecord& widget)
{
    auto* view = currentView();
    if (!view || !widget)
        return false;
    return replaceWidget(*view->controller(), widget);
}

void ViewsRepository::removeWidget(const std::string& widgetId)
{
    auto* view = currentView();
    if (!view)
        return;
    removeMovableBox(*view->controller(), widgetId);
    *view = view->withController(removeNestedViews(*view->controller()));
}

void ViewsRepository::modifyView(int viewIndex, const SplitControllerRef& root)
{
    if (!validIndex(viewIndex) || !root)
        return;
    auto& view = m_controlLayouts[static_cast<std::size_t>(viewIndex)];
    view = view.withController(removeNestedViews(*root));
}

void ViewsRepository::updateFlex(int viewIndex, SplitControllerRef root)
{
    if (!validIndex(viewIndex) || !root)
        return;
    auto& view = m_controlLayouts[static_cast<std::size_t>(viewIndex)];
    view = view.withController(std::move(root));
}

SplitControllerRef ViewsRepository::removeNestedViews(const MovableMultiSplitViewController& split)
{
    const auto areas = split.areas();
    std::vector<SplitArea> result;
    for (const auto& area : areas) {
        const auto* nested = area.nested();
        if (!nested) {
            result.push_back(area);
            continue;
        }
        if (!*nested)
            continue;
        const auto normalised = removeNestedViews(*(*nested)->controller());
        const auto& inner = normalised->areas();
        const auto n = inner.size();
        if (n == 1) {
            auto only = inner.front();
            only.flex = area.flex;
            result.push_back(std::move(only));
        } else if (n >= 2 && normalised->axis() == split.axis()) {
            const double share = area.flex.value_or(100.0) / static_cast<double>(n);
            for (auto inherited : inner) {
                inherited.flex = share;
                result.push_back(std::move(inherited));
            }
        } else if (n >= 2) {
            result.push_back(SplitArea::multiViewArea(
                SerializableMultiSplitView::create(normalised), area.flex));
        }
        if (areas.size() == 1)
            return makeSplitController(normalised->axis(), inner);
    }
    return makeSplitController(split.axis(), std::move(result));
}

void ViewsRepository::deleteView(int viewIndex)
{
    if (!validIndex(viewIndex))
        return;
    const int current = m_currentPage;
    auto views = m_controlLayouts;
    views.erase(views.begin() + viewIndex);
    reindexViews(views);
    refill(std::move(views));
    m_currentPage = current >= viewIndex && current > 0 ? current - 1 : current;
}

void ViewsRepository::changeViewPosition(int oldIndex, int newIndex)
{
    const auto n = static_cast<int>(m_controlLayouts.size());
    if (!validIndex(oldIndex) || newIndex < 0 || newIndex > n)
        return;
    auto views = m_controlLayouts;
    const auto moved = views[static_cast<std::size_t>(oldIndex)];
    if (oldIndex < newIndex) {
        views.insert(views.begin() + newIndex, moved);
        views.erase(views.begin() + oldIndex);
    } else {
        views.erase(views.begin() + oldIndex);
        views.insert(views.begin() + newIndex, moved);
    }
    reindexViews(views);
    refill(std::move(views));
}

void ViewsRepository::importView(const ControlLayout& view)
{
    auto views = m_controlLayouts;
    const auto n = static_cast<int>(views.size());
    if (views.empty() || !views.back().isEmpty())
        views.push_back(view.withIndex(n));
    else
        views.back() = view.withIndex(n - 1);
    reindexViews(views);
    refill(std::move(views));
}

void ViewsRepository::lockWidgets(bool locked)
{
    auto views = m_controlLayouts;
    for (auto& view : views)
        view = view.withLocked(locked);
    refill(std::move(views));
}

std::vector<instruments::ControlWidgetRecord> ViewsRepository::widgetsInView(int viewIndex) const
{
    if (!validIndex(viewIndex))
        return {};
    return collectWidgets(*m_controlLayouts[static_cast<std::size_t>(viewIndex)].controller());
}

void ViewsRepository::reapplyAllWidgetPageIndices()
{
    for (const auto& view : m_controlLayouts)
        updateWidgetPageIndices(*view.controller(), view.index());
}

void ViewsRepository::updateWidgetPageIndices(const MovableMultiSplitViewController& split,
                                              int page)
{
    if (!m_liveData)
        return;
    for (const auto& widget : collectWidgets(split))
        m_liveData->setWidgetPageIndex(widget->id(), page);
}

void ViewsRepository::reindex()
{
    reindexViews(m_controlLayouts);
}

void ViewsRepository::reindexViews(std::vector<ControlLayout>& views)
{
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i] = views[i].withIndex(static_cast<int>(i));
        updateWidgetPageIndices(*views[i].controller(), static_cast<int>(i));
    }
}

void ViewsRepository::refill(std::vector<ControlLayout> views)
{
    m_controlLayouts.clear();
    for (auto& view : views)
        m_controlLayouts.push_back(std::move(view));
}

} // namespace live_views
