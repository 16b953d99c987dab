#pragma once

// The sections every component view has, made in one place: the column with
// its scrolling body, the holder of the page's details section, the live
// values and visibility watch, and (math and storing views) the signal list
// with the properties below it. Each view adds only its own sections.

#include "quorvane_m/component_views/generic_component_view.h"
#include "quorvane_m/component_views/processing_view_parts.h"

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>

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

// The picker of the math and storing views' signal lists. While it is open
// the view's drawings wait (`picking`); one asked for meanwhile
// (`redrawAfterPick`) comes a turn after the answer, so that the list hands
// the answer on first. The flags are touched only while the view is there.
QCoro::Task<std::optional<SignalInfos>>
pickHoldingRedraws(QPointer<QWidget> view, bool& picking, bool& redrawAfterPick,
                   std::function<void()> redraw, const GenericComponentViewDeps& deps,
                   QWidget* context, signals_page::SignalsPageOptions options);

} // namespace component_views::detail
