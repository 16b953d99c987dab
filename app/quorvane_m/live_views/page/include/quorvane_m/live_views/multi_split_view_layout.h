#pragma once

// A view as the operator edits it: its stored split tree built into live
// split panels of instrument boxes. Releasing a divider stores the new flexes
// without a rebuild; dropping a box on another's edge moves its instrument
// there and stores the rearranged tree, after which the layout rebuilds from
// the stored view. A locked view, or an operator without the lock right, gets
// the same tree without dividers to drag or boxes to move.

#include "quorvane_m/live_views/live_deps.h"
#include "quorvane_m/live_views/movable_box.h"
#include "quorvane_m/live_views/split_panel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace live_views {

class MultiSplitViewLayout : public QWidget
{
    Q_OBJECT

public:
    using TreeCallback = std::function<void(const SplitControllerRef& root)>;

    MultiSplitViewLayout(int viewIndex, ViewsCubit& views, shell::UserRepository& users,
                         InstrumentViewFactory instrumentView, TreeCallback rearranged,
                         TreeCallback resized, QWidget* parent = nullptr);
    // The layout a view's page shows: rearranged goes to modifyView, resized
    // to updateFlex.
    static MultiSplitViewLayout* forView(int viewIndex, ViewsCubit& views,
                                         shell::UserRepository& users,
                                         InstrumentViewFactory instrumentView,
                                         QWidget* parent = nullptr);

    int viewIndex() const { return m_viewIndex; }
    bool isLocked() const { return m_locked; }
    bool canModifyWidgetSettings() const { return m_canModifyWidgetSettings; }
    const SplitControllerRef& controller() const { return m_controller; }
    SplitPanel* rootNode() const { return m_rootNode; }
    // Every box of the tree, depth first.
    std::vector<MovableBox*> boxes() const;
    MovableBox* boxOf(const std::string& instrumentId) const;
    // How many times the tree was built (1 after creation).
    int buildCount() const { return m_buildCount; }

    // What a drop on an edge zone does.
    void edgeControllerHandler(MoveDirection direction, const QString& draggedKey,
                               const QString& targetKey);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const ControlLayout* view() const;
    void computeRights();
    void build();
    void scheduleRebuild();
    void rebuild();
    SplitControllerRef buildLevel(const MovableMultiSplitViewController& stored,
                                  std::vector<QWidget*>& children);
    QWidget* buildPanel(const SplitControllerRef& level);

    int m_viewIndex;
    ViewsCubit& m_views;
    shell::UserRepository& m_users;
    InstrumentViewFactory m_instrumentView;
    TreeCallback m_rearranged;
    TreeCallback m_resized;
    SplitControllerRef m_controller;
    QPointer<SplitPanel> m_rootNode;
    bool m_locked = true;
    bool m_canModifyWidgetSettings = false;
    bool m_rebuildPending = false;
    int m_buildCount = 0;
};

} // namespace live_views
