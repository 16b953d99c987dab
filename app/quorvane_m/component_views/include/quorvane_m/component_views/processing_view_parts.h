#pragma once

// What the math and storing views share: their device calls (each one
// replaceable, for tests), the status banner, the progress cover of their
// actions, the plain section header, the fit to the page's viewport, and the
// rules that find the port or child block a signal feeds.

#include "quorvane_m/component_views/generic_component_view.h"
#include "quorvanem/bridge/signal_values.h"
#include "quorvanem/bridge/tree_node.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QPropertyAnimation;
class QVariantAnimation;

namespace common {
class Clock;
}
namespace shell {
class LoadingCubit;
}

namespace component_views {

// The device operations of the two views; an empty one is the repository's.
struct ProcessingCalls
{
    std::function<QCoro::Task<QString>(QString parentId, QString typeId)> addFunctionBlock;
    std::function<QCoro::Task<bool>(QString parentId, QString blockId)> removeFunctionBlock;
    std::function<QCoro::Task<bool>(qint64 portIndex, QString blockId, QString signalId)>
        assignInputPort;
    std::function<QCoro::Task<bool>(qint64 portIndex, QString blockId)> removeInputPort;
    std::function<QCoro::Task<std::optional<bridge::LatestSignalValueMap>>(QStringList ids)>
        latestValues;

    // These calls, the repository's where one is empty.
    ProcessingCalls over(connection::OpenDAQRepository& repository) const;
};

struct ProcessingViewDeps
{
    GenericComponentViewDeps views;
    ProcessingCalls calls = {};
    // The storing view's poll and the pause that ends its actions; the
    // system clock when none is given.
    common::Clock* clock = nullptr;
    // The red notice of a failed action; empty: the window's notice bar.
    std::function<void(QWidget* context, const QString& text)> showError = {};
    // The storing view's rename of an output signal; empty: the attribute
    // text dialog for "name".
    std::function<QCoro::Task<>(QWidget* context, QString currentName, bridge::TreeNode signal)>
        renameSignal = {};
};

namespace detail {

// The global id without the empty piece before its leading "/" and the root
// device's segment: "/quorvanem/Dev/A1/Sig/ai1" → "Dev/A1/Sig/ai1", the form
// of the signal catalogue.
QString withoutRootSegments(const QString& globalId);
// The connected signal is that signal: their catalogue ids are equal (not
// one containing the other, so ".../ai1" is not ".../ai10").
bool isSameSignal(const QString& connectedGlobalId, const QString& signalId);
// The blocks below the component: its nested block list, else its function
// block children (folders walked).
std::vector<bridge::TreeNode> childBlocks(const bridge::TreeNode& node);
// Reports a "ComponentStatus" other than "Ok"; a block without one is not faulty.
bool isFaultyBlock(const bridge::TreeNode& block);
// The texts of all status messages of the block, in order.
QStringList statusMessageTexts(const bridge::TreeNode& block);
// The catalogue ids of the signals connected to the ports, in port order.
QStringList connectedSignalIds(const std::vector<bridge::TreeNode>& ports);
// The full global id of every signal that feeds a faulty block, to that
// block's messages; a later block replaces an earlier one's.
QMap<QString, QStringList> faultMessages(const std::vector<bridge::TreeNode>& blocks);
// The first port whose connected signal is the signal, -1 when none is.
int portOfSignal(const std::vector<bridge::TreeNode>& ports, const QString& signalId);
// The last child block with a port the signal is connected to, none when
// no block has one.
std::optional<bridge::TreeNode> childBlockOfSignal(const bridge::TreeNode& node,
                                                   const QString& signalId);

} // namespace detail

// The banner of a component whose "ComponentStatus" is not "Ok": amber with a
// black warning for "Warning", red with a white error otherwise, the status
// message beside it; it grows and shrinks over 200 ms.
class ComponentStatusBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 200;

    explicit ComponentStatusBanner(QWidget* parent = nullptr);

    void showFor(const bridge::TreeNode& node);
    void clear();
    bool isShown() const { return m_shown; }
    bool isWarning() const { return m_warning; }
    QLabel* text() const { return m_text; }

private:
    void animateTo(bool shown);

    QWidget* m_box = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    bool m_shown = false;
    bool m_warning = false;
};

// A black cover at 54 % over the whole target while its loading holder is in
// its start or step state, with a white progress ring in its centre: the
// step over the total in the step state, running without a value in the
// start state. Nothing under it takes input meanwhile.
class ProgressCover : public QWidget
{
    Q_OBJECT

public:
    ProgressCover(QWidget* target, shell::LoadingCubit& loading);

    bool isCovering() const { return isVisible(); }
    // Step over total in the step state, none otherwise.
    const std::optional<double>& fraction() const { return m_fraction; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow(shell::LoadingCubit& loading);

    QWidget* m_target;
    QVariantAnimation* m_spin = nullptr;
    std::optional<double> m_fraction;
    int m_angle = 0;
};

// A section header that does not collapse: the title in white bold capitals
// of size 22 on the card colour, `trailing` (may be null) at its right end.
QWidget* plainSectionHeader(const QString& title, QWidget* trailing = nullptr);

// Keeps the view as high as the viewport of the page's scroll area around it,
// so that its banner stays put and its own list scrolls below.
class ViewportFit : public QObject
{
    Q_OBJECT

public:
    explicit ViewportFit(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* m_view;
    QPointer<QWidget> m_viewport;
};

// Shows `text` as the red notice of a failed action over `context`.
void showActionError(const ProcessingViewDeps& deps, QWidget* context, const QString& text);

// The signal picker of the views: the deps' own, else the signals page over
// the root stack of `context`; nothing when it went without an answer.
QCoro::Task<std::optional<SignalInfos>> openSignalPicker(const GenericComponentViewDeps& deps,
                                                         QWidget* context,
                                                         signals_page::SignalsPageOptions options);

} // namespace component_views
