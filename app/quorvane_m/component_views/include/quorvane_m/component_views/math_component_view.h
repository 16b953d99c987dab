#pragma once

// The body of the component page for the maker's processing blocks (filters,
// decimator, statistics). Such a block handles each input signal in a child
// block of its own, the signal on the child's port 0: choosing signals adds a
// child of the block's first offered type per new signal, dropping one
// removes the child it feeds. Below the choice: the properties, the block's
// own input ports (usable while locked, inert while disconnected) and one
// scope per output signal of the block and its children, fed with numeric
// values while the view is on screen. Faulty children mark the signals that
// feed them.
//
// Like the generic view, it lives on across the page's drawings.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/component_view_base.h"
#include "quorvane_m/component_views/fb_signal_list.h"
#include "quorvane_m/component_views/live_signal_values.h"
#include "quorvane_m/component_views/output_signal_scope.h"
#include "quorvane_m/component_views/processing_view_parts.h"
#include "quorvane_m/shell/loading_cubit.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace component_views {

class QuorvaneMathComponentView : public ComponentViewBase
{
    Q_OBJECT

public:
    static constexpr int kRefreshSecondDelayMs = 600;

    QuorvaneMathComponentView(ProcessingViewDeps deps, const component::ComponentBodyInputs& inputs,
                              QWidget* parent = nullptr);
    ~QuorvaneMathComponentView() override;

    // What the last drawing worked out.
    const QStringList& assignedIds() const { return m_assigned; }
    const QMap<QString, QStringList>& faults() const { return m_faults; }
    shell::LoadingCubit& loading() { return m_loading; }
    int signalRefreshes() const { return m_refreshes; }

    // The widgets, for tests.
    ComponentStatusBanner* banner() const { return m_banner; }
    ProgressCover* cover() const { return m_cover; }
    FBSignalList* signalList() const { return m_signalList; }
    QStringList headerTitles() const;
    OutputSignalScope* scope(const QString& signalId) const;
    QWidget* inputPortRow(int index) const;

    // The signal list's actions and the port rows' taps, also for tests.
    QCoro::Task<> change(SignalInfos added, SignalInfos removed);
    QCoro::Task<> removeSignal(common::SignalInfo signal);
    QCoro::Task<> tapInputPort(int index);

private:
    void redraw() override;
    QWidget* buildUpper(const bridge::TreeNode& node);
    QWidget* inputPortRows(const bridge::TreeNode& node);
    void outputScopes(const bridge::TreeNode& node);
    void refreshSignals();
    // The signal list's picker: the list is kept until it has answered.
    QCoro::Task<std::optional<SignalInfos>> pick(QWidget* context,
                                                 signals_page::SignalsPageOptions options);
    // The action's last steps on every road: the cover goes, the catalogue is
    // read again, and a failure is told.
    void endAction(const std::exception_ptr& failure);

    ProcessingViewDeps m_deps;
    ProcessingCalls m_calls;
    shell::LoadingCubit m_loading;
    QStringList m_assigned;
    QMap<QString, QStringList> m_faults;
    bool m_latch = false;
    int m_refreshes = 0;
    // The picker of the signal list is open: its list must outlive it.
    bool m_picking = false;
    bool m_redrawAfterPick = false;

    ComponentStatusBanner* m_banner = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    // Rebuilt at every drawing: the signal list, the properties, the ports.
    QPointer<QWidget> m_upper;
    QPointer<FBSignalList> m_signalList;
    std::vector<QPointer<QWidget>> m_portRows;
    // Kept while there are output signals.
    QWidget* m_outputs = nullptr;
    QVBoxLayout* m_scopeColumn = nullptr;
    std::map<QString, QPointer<OutputSignalScope>> m_scopes;
    ProgressCover* m_cover = nullptr;
};

} // namespace component_views
