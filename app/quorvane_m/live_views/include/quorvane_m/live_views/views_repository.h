#pragma once

// The views of the connected device in memory, for the whole run: every
// structural edit of the views, and the page index of every instrument. It
// never touches storage; the views state holder stores after calling it.

#include "quorvane_m/live_views/control_layout.h"

#include <QString>
#include <optional>
#include <vector>

namespace shell {
class AppSettingsRepository;
}
namespace signals_feature {
class SignalDataRepository;
}

namespace live_views {

class ViewsRepository
{
public:
    ViewsRepository(signals_feature::SignalDataRepository* liveData,
                    const shell::AppSettingsRepository* appSettings);

    QString id;
    std::optional<QString> name;

    // The one list of the run: refilled or assigned in place, never replaced.
    std::vector<ControlLayout>& controlLayouts() { return m_controlLayouts; }
    const std::vector<ControlLayout>& controlLayouts() const { return m_controlLayouts; }
    int currentPage() const { return m_currentPage; }
    // The shown view, or none when the current page is past the last view
    // (the extra page for a new view).
    ControlLayout* currentView();

    void addView();
    void addAllControlLayouts(std::vector<ControlLayout> views);
    // Negative gives 0; callers bound it from above.
    void setCurrentPage(int index);
    void clear();
    void addWidgetToView(int viewIndex, instruments::ControlWidgetRecord widget);
    // Whether an instrument with that id was in the current view.
    bool changeWidgetFromSettings(const instruments::ControlWidgetRecord& widget);
    void removeWidget(const std::string& widgetId);
    void modifyView(int viewIndex, const SplitControllerRef& root);
    void updateFlex(int viewIndex, SplitControllerRef root);
    void deleteView(int viewIndex);
    void changeViewPosition(int oldIndex, int newIndex);
    // An empty list takes the view at index 0.
    void importView(const ControlLayout& view);
    void lockWidgets(bool locked);
    std::vector<instruments::ControlWidgetRecord> widgetsInView(int viewIndex) const;
    void reapplyAllWidgetPageIndices();
    // Every view's index becomes its position, its instruments' pages with it.
    void reindex();

    // The normalised form of a split (public for the layout editor and tests).
    static SplitControllerRef removeNestedViews(const MovableMultiSplitViewController& split);

private:
    void updateWidgetPageIndices(const MovableMultiSplitViewController& split, int page);
    void reindexViews(std::vector<ControlLayout>& views);
    void refill(std::vector<ControlLayout> views);
    bool validIndex(int index) const;

    signals_feature::SignalDataRepository* m_liveData;
    const shell::AppSettingsRepository* m_appSettings;
    std::vector<ControlLayout> m_controlLayouts;
    int m_currentPage = 0;
};

} // namespace live_views
