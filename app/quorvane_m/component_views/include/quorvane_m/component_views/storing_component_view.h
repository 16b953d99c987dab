#pragma once

// The body of the component page for the maker's recording block. The
// signals it records are wired straight to its own input ports (the block
// keeps one free port at the end of its list); every change of the choice
// runs under a progress cover that closes a second after the last call.
// Below the choice: the properties, the blocks nested under it (a tap opens
// one, a long press offers to delete it) and its output signals with their
// latest values, asked for once a second while the view is on screen.
//
// Like the generic view, it lives on across the page's drawings.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/component_view_base.h"
#include "quorvane_m/component_views/fb_signal_list.h"
#include "quorvane_m/component_views/live_signal_values.h"
#include "quorvane_m/component_views/processing_view_parts.h"
#include "quorvane_m/shell/loading_cubit.h"
#include "quorvanem/common/clock.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace shell {
class RowPresses;
}
namespace ui_kit {
class ModalOverlay;
}

namespace component_views {

namespace detail {
// A value as the storing view shows it: a floating-point value with 5
// decimals, other values as their text; then a blank and the unit, when it
// has one. "Used by a Reader" stays as it is.
QString storingValueText(const bridge::LatestSignalValue& value);
} // namespace detail

// The latest value of one output signal, right-aligned in one line, as wide
// as the window divided by 2.5.
class StoringValueField : public QLabel
{
    Q_OBJECT

public:
    explicit StoringValueField(LatestValueSlot* slot, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void present(const bridge::LatestSignalValue& value);
    void elide();

    QString m_full;
};

class QuorvaneStoringComponentView : public ComponentViewBase
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollPeriod{1000};
    // How long the cover stays after an action's last call.
    static constexpr std::chrono::milliseconds kSettle{1000};
    static constexpr std::chrono::milliseconds kLongPress{500};

    QuorvaneStoringComponentView(ProcessingViewDeps deps,
                                 const component::ComponentBodyInputs& inputs,
                                 QWidget* parent = nullptr);
    ~QuorvaneStoringComponentView() override;

    // What the last drawing worked out.
    const QStringList& connectedSignalIds() const { return m_connected; }
    const QMap<QString, QStringList>& faults() const { return m_faults; }
    // The full global ids of the output signals asked for, in order.
    const QStringList& polledIds() const { return m_polled; }
    shell::LoadingCubit& loading() { return m_loading; }
    bool isPolling() const { return m_pollTimer != nullptr; }

    // The widgets, for tests.
    ComponentStatusBanner* banner() const { return m_banner; }
    ProgressCover* cover() const { return m_cover; }
    FBSignalList* signalList() const { return m_signalList; }
    QStringList headerTitles() const;
    QToolButton* addButton() const { return m_addButton; }
    QWidget* nestedRow(const QString& blockGlobalId) const;
    QWidget* outputRow(const QString& signalGlobalId) const;

    // The operator's gestures and the poll's tick, also for tests.
    QCoro::Task<> removeSignal(common::SignalInfo signal);
    QCoro::Task<> apply(SignalInfos added, SignalInfos removed);
    void pollTick();
    void tapNested(const QString& blockGlobalId);
    ui_kit::ModalOverlay* openDeleteQuestion(const QString& blockGlobalId);
    QCoro::Task<> addFunctionBlock();
    void tapOutputSignal(const QString& signalGlobalId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw() override;
    // Off screen the poll stops; back on, the view is drawn again.
    void applyVisibility(bool visible) override;
    QWidget* buildContent(const bridge::TreeNode& node);
    QWidget* nestedRows(const bridge::TreeNode& node, bool& any);
    QWidget* outputRows(const bridge::TreeNode& node);
    QCoro::Task<std::optional<SignalInfos>> pick(QWidget* context,
                                                 signals_page::SignalsPageOptions options);
    QCoro::Task<> poll(QStringList ids);
    // Removes the port the signal is connected to; whether the device did.
    QCoro::Task<bool> removePortOf(QString signalId);
    void startPolling();
    void stopPolling();
    void armPoll();
    std::optional<bridge::TreeNode> nestedBlock(const QString& blockGlobalId) const;
    void endAction(const std::exception_ptr& failure);

    ProcessingViewDeps m_deps;
    ProcessingCalls m_calls;
    common::Clock& m_clock;
    shell::LoadingCubit m_loading;
    QStringList m_connected;
    QMap<QString, QStringList> m_faults;
    QStringList m_polled;
    std::unique_ptr<common::ClockTimer> m_pollTimer;
    // The signal list's picker is open: its list must outlive it.
    bool m_picking = false;
    bool m_redrawAfterPick = false;
    // The nested rows' taps and long presses.
    std::unique_ptr<shell::RowPresses> m_presses;

    ComponentStatusBanner* m_banner = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_holder = nullptr;
    QVBoxLayout* m_holderColumn = nullptr;
    QPointer<QWidget> m_content;
    QPointer<FBSignalList> m_signalList;
    QPointer<QToolButton> m_addButton;
    std::map<QString, QPointer<QWidget>> m_nestedRows;
    std::map<QString, QPointer<QWidget>> m_outputRows;
    ProgressCover* m_cover = nullptr;
};

} // namespace component_views
