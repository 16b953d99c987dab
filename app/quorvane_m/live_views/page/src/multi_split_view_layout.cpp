/*
 * Turns the stored split tree of one live view into nested widgets and keeps tree and widgets in
 * step. build() copies the stored tree into a fresh controller tree while making the panels and
 * boxes for it. Certain cubit states schedule a deferred rebuild(), which also puts the new tree
 * back into the views list, so that later edits reach the same object. Divider drags and drops
 * work on m_controller and then pass its root to the resized or rearranged callback.
 */
#include "quorvane_m/live_views/multi_split_view_layout.h"

#include "quorvane/recorder/recorder.h"
#include "quorvane_m/live_views/drag_session.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/signals_repository.h"

#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace live_views {

namespace {

constexpr double kMinimumSize = 1e-13;

// The same string goes into a SplitArea and its MovableBox, which is how a drop finds its area in
// the tree. Keys are new at each build, so one kept from an earlier build matches nothing.
QString freshKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

MultiSplitViewLayout::MultiSplitViewLayout(int viewIndex, ViewsCubit& views,
                                           shell::UserRepository& users,
                                           InstrumentViewFactory instrumentView,
                                           TreeCallback rearranged, TreeCallback resized,
                                           QWidget* parent)
    : QWidget(parent), m_viewIndex(viewIndex), m_views(views), m_users(users),
      m_instrumentView(std::move(instrumentView)), m_rearranged(std::move(rearranged)),
      m_resized(std::move(resized))
{
    setObjectName(QStringLiteral("MultiSplitViewLayout"));
    build();
    // Only these three states ask for a rebuild; the widgets stay as they are on others.
    views.listen(this, [this](const ViewsState& state) {
        if (std::holds_alternative<ViewsModifySuccessState>(state) ||
            std::holds_alternative<ViewsAddWidgetSuccessState>(state) ||
            std::holds_alternative<ViewsImportSuccessState>(state))
            scheduleRebuild();
    });
}

MultiSplitViewLayout* MultiSplitViewLayout::forView(int viewIndex, ViewsCubit& views,
                                                    shell::UserRepository& users,
                                                    InstrumentViewFactory instrumentView,
                                                    QWidget* parent)
{
    // The callbacks may run after the cubit is gone; the QPointer then reads null and they do
    // nothing.
    QPointer<ViewsCubit> cubit(&views);
    return new MultiSplitViewLayout(
        viewIndex, views, users, std::move(instrumentView),
        [cubit, viewIndex](const SplitControllerRef& root) {
            if (cubit)
                shell::fireAndForget(cubit->modifyView(viewIndex, root));
        },
        [cubit, viewIndex](const SplitControllerRef& root) {
            if (cubit)
                shell::fireAndForget(cubit->updateFlex(viewIndex, root));
        },
        parent);
}

// The pointer leads into the repository's own list, so use it at once and don't keep it across
// changes to that list. It is null when the index is out of range.
const ControlLayout* MultiSplitViewLayout::view() const
{
    const auto& list = m_views.getViewsFromRepo();
    if (m_viewIndex < 0 || static_cast<std::size_t>(m_viewIndex) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(m_viewIndex)];
}

// The two rights are separate. On an unlocked view, a user with canModifyWidgetSettings but
// without canToggleLockOnLiveView gets m_locked true, so no moving or resizing, yet the
// instruments are still built in the editing state. A missing view counts as locked.
void MultiSplitViewLayout::computeRights()
{
    const auto* shown = view();
    const bool viewLocked = !shown || shown->locked();
    m_locked = viewLocked || !m_users.hasPermission(shell::AppPermission::canToggleLockOnLiveView);
    m_canModifyWidgetSettings =
        !viewLocked && m_users.hasPermission(shell::AppPermission::canModifyWidgetSettings);
}

// Works depth first and expects `children` to be empty. Areas and children are added in pairs,
// because SplitPanel matches them by index; a skipped area must therefore add to neither.
SplitControllerRef MultiSplitViewLayout::buildLevel(const MovableMultiSplitViewController& stored,
                                                    std::vector<QWidget*>& children)
{
    std::vector<double> flexes;
    for (const auto& area : stored.areas())
        flexes.push_back(area.flexOr1());
    // Worked out over all stored areas and read by stored index, so skipping an area below doesn't
    // shift the flexes of those after it.
    const auto shown = displayFlexes(flexes);
    const auto state = m_canModifyWidgetSettings ? instruments::ControlWidgetState::editing
                                                 : instruments::ControlWidgetState::viewing;
    QPointer<MultiSplitViewLayout> self(this);
    std::vector<SplitArea> areas;
    const auto& storedAreas = stored.areas();
    for (std::size_t i = 0; i < storedAreas.size(); ++i) {
        const auto& area = storedAreas[i];
        if (const auto* nested = area.nested()) {
            std::vector<QWidget*> nestedChildren;
            // The nested level must be finished first: the split inside the tree and the panel on
            // screen share this one controller, so dragging a divider in the panel edits the tree
            // under m_controller.
            auto level = buildLevel(*(*nested)->controller(), nestedChildren);
            auto split = SerializableMultiSplitView::create(level);
            SplitArea built = SplitArea::multiViewArea(std::move(split), shown[i]);
            built.minimumSize = kMinimumSize;
            areas.push_back(std::move(built));
            children.push_back(new SplitPanel(
                level, std::move(nestedChildren), !m_locked,
                [self] {
                    // Reports the root and not the nested level, since the callback takes the
                    // whole tree of the view. It is read at call time.
                    if (self && self->m_resized)
                        self->m_resized(self->m_controller);
                },
                nullptr));
            continue;
        }
        const auto* instrument = area.instrument();
        if (!instrument || !*instrument)
            continue;
        instruments::ControlWidgetCopy changes;
        changes.state = state;
        instruments::ControlWidgetRecord copy;
        if (const auto recorder =
                std::dynamic_pointer_cast<const instruments::Recorder>(*instrument)) {
            const auto& repository = recorder->recorderRepository();
            if (repository) {
                // The copy below gets this same repository, so the window and the signal list are
                // set on it before the copy is made.
                repository->displayWindow = recorder->displayWindowInMicroseconds();
                const auto* catalogue = m_views.deps().signalCatalogue;
                if (catalogue)
                    repository->knownSignals = catalogue->signalList();
            }
            instruments::RecorderCopy own;
            own.recorderRepository = repository;
            copy = recorder->copyWith(changes, own);
        } else {
            copy = (*instrument)->copyWith(changes);
        }
        SplitArea built;
        built.kind = AreaKind::movable;
        built.key = freshKey();
        built.flex = shown[i];
        built.minimumSize = kMinimumSize;
        built.content = copy;
        // Without a factory the box is still made, with a null display, so that areas and children
        // stay paired.
        QWidget* display = m_instrumentView ? m_instrumentView(copy, nullptr) : nullptr;
        children.push_back(new MovableBox(
            copy, built.key, display,
            [self](MoveDirection direction, const QString& dragged, const QString& target) {
                if (self)
                    self->edgeControllerHandler(direction, dragged, target);
            },
            m_locked, nullptr));
        areas.push_back(std::move(built));
    }
    return makeSplitController(stored.axis(), std::move(areas));
}

void MultiSplitViewLayout::build()
{
    // Must come first: buildLevel() and the root panel read the rights set here.
    computeRights();
    ++m_buildCount;
    const auto* shown = view();
    // A missing view gives an empty vertical tree, so there is still a root panel and a
    // controller.
    const auto stored = shown ? shown->controller() : makeSplitController(SplitAxis::vertical);
    std::vector<QWidget*> children;
    m_controller = buildLevel(*stored, children);
    // Deleted later and not at once, as an event of the old tree may still be running; hiding it
    // keeps it from showing beside the new one until then.
    if (m_rootNode) {
        m_rootNode->hide();
        m_rootNode->deleteLater();
    }
    QPointer<MultiSplitViewLayout> self(this);
    m_rootNode = new SplitPanel(
        m_controller, std::move(children), !m_locked,
        [self] {
            if (self && self->m_resized)
                self->m_resized(self->m_controller);
        },
        this);
    m_rootNode->setGeometry(rect());
    // Qt doesn't show a child added to an already visible parent by itself.
    m_rootNode->show();
}

// Several states in a row lead to one rebuild, because the flag stays set until the delayed work
// runs.
void MultiSplitViewLayout::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Not inside the drop that asked for it: its box is still handling the event.
    QTimer::singleShot(0, this, [this] {
        afterDrag(this, [this] {
            // Cleared before rebuilding, so a state that arrives during rebuild() can schedule
            // another one.
            m_rebuildPending = false;
            rebuild();
        });
    });
}

void MultiSplitViewLayout::rebuild()
{
    // When the view no longer exists, the present widgets are kept. The check also guards the
    // unchecked index below.
    if (!view())
        return;
    build();
    // The views list holds the very tree the next resize or move edits.
    auto& list = m_views.getViewsFromRepo();
    auto& slot = list[static_cast<std::size_t>(m_viewIndex)];
    slot = slot.withController(m_controller);
}

// Lists the boxes in area order, going into a nested panel where it stands. A child widget that
// was destroyed reads as null and fails both casts.
std::vector<MovableBox*> MultiSplitViewLayout::boxes() const
{
    std::vector<MovableBox*> found;
    if (!m_rootNode)
        return found;
    std::function<void(const SplitPanel&)> walk = [&](const SplitPanel& panel) {
        for (const auto& child : panel.children()) {
            if (auto* box = qobject_cast<MovableBox*>(child.data()))
                found.push_back(box);
            else if (auto* nested = qobject_cast<SplitPanel*>(child.data()))
                walk(*nested);
        }
    };
    walk(*m_rootNode);
    return found;
}

MovableBox* MultiSplitViewLayout::boxOf(const std::string& instrumentId) const
{
    for (auto* box : boxes()) {
        if (box->widget() && box->widget()->id() == instrumentId)
            return box;
    }
    return nullptr;
}

// Changes the tree only and makes no widgets itself. A move that moveMovableBox() turns down is
// not reported.
void MultiSplitViewLayout::edgeControllerHandler(MoveDirection direction, const QString& draggedKey,
                                                 const QString& targetKey)
{
    if (m_locked || !m_controller)
        return;
    if (!moveMovableBox(direction, draggedKey, targetKey, *m_controller))
        return;
    if (m_rearranged)
        m_rearranged(m_controller);
}

void MultiSplitViewLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_rootNode)
        m_rootNode->setGeometry(rect());
}

} // namespace live_views
