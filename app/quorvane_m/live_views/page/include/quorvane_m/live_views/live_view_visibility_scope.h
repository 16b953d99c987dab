#pragma once

// One view page of the pager: reports whether any of it is on screen to the
// instruments on it (an LED stays silent on a page swiped away), and holds
// the view's capture boundary for its thumbnail.

#include "quorvane_m/live_views/view_thumbnails.h"

#include <QWidget>

namespace instruments {
class ControlWidgetVisibility;
}
namespace ui_kit {
class VisibilityWatcher;
}

namespace live_views {

class LiveViewVisibilityScope : public QWidget
{
    Q_OBJECT

public:
    // "live_view_visibility_" and the page index.
    static QString watcherKey(int pageIndex);

    // Takes ownership of `content`; the boundary key's widget is the content's frame.
    LiveViewVisibilityScope(int pageIndex, QWidget* content, CaptureBoundaryKey boundary,
                            QWidget* parent = nullptr);
    ~LiveViewVisibilityScope() override;

    int pageIndex() const { return m_pageIndex; }
    bool isPageVisible() const;
    instruments::ControlWidgetVisibility* visibility() const { return m_visibility; }
    QWidget* boundary() const { return m_boundary; }

private:
    int m_pageIndex;
    CaptureBoundaryKey m_key;
    QWidget* m_boundary;
    instruments::ControlWidgetVisibility* m_visibility;
};

} // namespace live_views
