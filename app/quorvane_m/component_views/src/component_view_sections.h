#pragma once

// The sections every component view has, made in one place: the column with
// its scrolling body, the holder of the page's details section, the live
// values and visibility watch, (generic and math views) the input port rows,
// the output signals' scopes and the catalogue reload, and (math and storing
// views) the signal list with the properties below it. Each view adds only
// its own sections.

#include "quorvane_m/component_views/generic_component_view.h"
#include "quorvane_m/component_views/processing_view_parts.h"

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QMouseEvent;

namespace component_views::detail {

void logViewError(const std::exception_ptr& error);

// The tap on input port `index` of a view's block: a connected port is freed
// once the operator agrees, a free one gets the one signal picked for it.
// `refresh` re-reads the view's signals after either call, failed or not,
// while the view lives. `deps` is read before the first wait only.
QCoro::Task<> tapInputPort(QPointer<QWidget> view, const GenericComponentViewDeps& deps,
                           ProcessingCalls calls, QString componentId, bridge::TreeNode port,
                           qint64 index, std::function<void()> refresh);

// A row of a view that answers a tap while it has an action.
class ViewTapRow final : public QWidget
{
public:
    ViewTapRow(std::function<void()> onTap, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// A row's title in 20-pixel white, or in the hint colour when `dimmed`.
QLabel* rowTitle(const QString& text, bool dimmed, QWidget* parent);
// The row of an input port: its name and, after an arrow, the signal it is
// connected to; dimmed while disconnected. The view adds its icon to the
// row's line.
ViewTapRow* inputPortRow(const bridge::TreeNode& port, bool dimmed, std::function<void()> onTap,
                         QWidget* parent);

// The view's own column, without margins or spacing.
QVBoxLayout* viewColumn(QWidget* view);

// The scrolling body: "<name>Scroll" around "<name>Content", whose column of
// sections (8 apart) the view fills before finishScrollBody puts it in place.
struct ScrollBody
{
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* sections = nullptr;
};
ScrollBody makeScrollBody(QWidget* view, const QString& name, const QMargins& margins);
void finishScrollBody(const ScrollBody& body, QVBoxLayout* viewColumn);

// The holder of the details section the page hands over, hidden until there
// is one; the scopes' redraws stay out of it.
QWidget* makeDetailsHolder(QWidget* content, const QString& name);
// The page hands a new details section at every drawing: the old one goes,
// the new one is shown in the holder.
void adoptDetails(QPointer<QWidget>& current, QWidget* handed, QWidget* holder);

// The live values of a view, polled under "<key>_<component id>#<view address>".
std::unique_ptr<LiveSignalValues> makeLiveValues(LiveSignalValuesDeps deps, const QString& key,
                                                 const QString& componentId, const QWidget* view,
                                                 bool numericOnly = false);
// Watches the view's visible fraction as "<key>_<component id>"; each change
// reaches `onChange` a turn later.
ui_kit::VisibilityWatcher* watchVisibility(QWidget* view, const QString& key,
                                           const QString& componentId,
                                           std::function<void(double)> onChange);
// The scopes withdraw from the hub as they go, before the values close.
void closeScopes(std::map<QString, QPointer<OutputSignalScope>>& scopes,
                 std::unique_ptr<LiveSignalValues>& live);

// What every scope of a view is given besides its signal.
struct ScopeOwner
{
    QString componentId;
    QString componentName;
    bool readOnly = false;
    bool disconnected = false;
};
// One scope per signal of `signalNodes` (one each per catalogue id), in that
// order in `column`: a scope kept by its id takes its new inputs, a new one
// is made in the column's widget, those of signals gone are deleted.
void placeScopes(std::map<QString, QPointer<OutputSignalScope>>& scopes,
                 const std::vector<bridge::TreeNode>& signalNodes, const ScopeOwner& owner,
                 LiveSignalValues& live, const GenericComponentViewDeps& deps, QVBoxLayout* column);

// One reload of the catalogue per spell of missing or faulty signals among
// `ids`, none while the component's own subtree reports an error: whether
// one is due now. `latch` is set for the spell.
bool reloadDue(bool& latch, const QStringList& ids,
               const signals_feature::SignalsRepository& catalogue, const bridge::TreeNode& node);
// The reload: asked for now and once more `secondDelayMs` later, while
// `context` lives.
void reloadSignals(QObject* context, signals_feature::SignalsBloc& bloc, int secondDelayMs);

// What the operator does in a view's signal list.
struct SignalListActions
{
    std::function<QCoro::Task<>(common::SignalInfo removed)> remove;
    std::function<QCoro::Task<>(SignalInfos added, SignalInfos removed)> change;
    std::function<QCoro::Task<std::optional<SignalInfos>>(QWidget* context,
                                                          signals_page::SignalsPageOptions options)>
        pick;
};

// The view's signal list in its 10-pixel side margins, its gestures and
// picker on `actions` while `view` lives, then the component's properties
// under their header when it has any.
FBSignalList* addSignalListAndProperties(QWidget* view, QVBoxLayout* column,
                                         const bridge::TreeNode& node,
                                         const GenericComponentViewDeps& deps,
                                         SignalListActions actions, FBSignalListInputs inputs,
                                         QPointer<component::ComponentCubit> cubit, bool readOnly,
                                         QWidget* parent);

// Redraws the view whenever the bloc has a new signal list.
void redrawOnNewSignals(QWidget* view, signals_feature::SignalsBloc& bloc,
                        std::function<void()> redraw);

// The part of the math and storing views that holds the signal list, made
// anew at the top of `column` at each drawing. While the list's picker is
// open the part stays as it is and the drawing is asked for again after the
// answer (see pickHoldingRedraws).
void remakeListPart(QPointer<QWidget>& part, bool picking, bool& redrawAfterPick,
                    QVBoxLayout* column, const std::function<QWidget*()>& build);

// The picker of the math and storing views' signal lists. While it is open
// the view's drawings wait (`picking`); one asked for meanwhile
// (`redrawAfterPick`) comes a turn after the answer, so that the list hands
// the answer on first. The flags are touched only while the view is there.
QCoro::Task<std::optional<SignalInfos>>
pickHoldingRedraws(QPointer<QWidget> view, bool& picking, bool& redrawAfterPick,
                   std::function<void()> redraw, const GenericComponentViewDeps& deps,
                   QWidget* context, signals_page::SignalsPageOptions options);

} // namespace component_views::detail
