/*
 * Shows a processing block that takes in each added signal through a child block of its own,
 * together with its properties, input ports and live output signals. The redraw method is the hub:
 * it reads the current component from the cubit and derives the upper part, the output scopes and
 * the set of polled ids from it. Edits run as coroutines that call the device side and end in a
 * signal refresh, leaving the widgets to a later redraw. The add and remove coroutines can outlive
 * the widget, so they hold a QPointer to it and test that after waiting.
 */
#include "quorvane_m/component_views/math_component_view.h"

#include "component_view_sections.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

namespace component_views {

namespace {

// The block's own output signals, then those of each child block and,
// depth first, of the children's children; a signal met twice keeps its
// first place.
void collectOutputSignals(const bridge::TreeNode& node, std::vector<bridge::TreeNode>& into,
                          std::set<QString>& seen)
{
    // The key has the same stripped form that outputScopes uses for slot ids, so the id list built
    // there holds no duplicates.
    for (const auto& signal : node.outputSignals)
        if (seen.insert(bridge::stripFirstPathSegment(signal.globalId)).second)
            into.push_back(signal);
    for (const auto& child : detail::childBlocks(node))
        collectOutputSignals(child, into, seen);
}

} // namespace

QuorvaneMathComponentView::QuorvaneMathComponentView(ProcessingViewDeps deps,
                                                     const component::ComponentBodyInputs& inputs,
                                                     QWidget* parent)
    : ComponentViewBase(QStringLiteral("visibility_math"), inputs, parent), m_deps(std::move(deps)),
      m_calls(m_deps.calls.over(m_deps.views.repository))
{
    setObjectName("QuorvaneMathComponentView");
    auto& views = m_deps.views;
    // The device check looks at the repository whenever it is called, so a device that comes or
    // goes later is noticed without rebuilding the live values.
    makeLiveValues(LiveSignalValuesDeps{views.repository.facade(), views.merger, views.catalogue,
                                        [devices = &views.devices] {
                                            return devices->device().has_value();
                                        }},
                   true);

    auto* column = detail::viewColumn(this);
    m_banner = new ComponentStatusBanner(this);
    column->addWidget(m_banner);
    const auto body =
        detail::makeScrollBody(this, QStringLiteral("MathComponentView"), QMargins(0, 8, 0, 8));
    m_scroll = body.scroll;
    m_content = body.content;
    m_column = body.sections;

    m_outputs = new QWidget(m_content);
    m_outputs->setObjectName("MathOutputSignals");
    auto* outputs = new QVBoxLayout(m_outputs);
    outputs->setContentsMargins(0, 0, 0, 0);
    outputs->setSpacing(0);
    outputs->addWidget(plainSectionHeader(shell::AppLocalizations::outputSignals));
    auto* scopes = new QWidget(m_outputs);
    scopes->setObjectName("OutputSignalScopes");
    m_scopeColumn = new QVBoxLayout(scopes);
    m_scopeColumn->setContentsMargins(0, 0, 0, 0);
    m_scopeColumn->setSpacing(0);
    outputs->addWidget(scopes);
    // Stays hidden until outputScopes finds at least one signal; headerTitles relies on this flag
    // to decide whether the section counts.
    m_outputs->hide();
    m_column->addWidget(m_outputs);

    m_detailsHolder =
        detail::makeDetailsHolder(m_content, QStringLiteral("MathComponentViewDetails"));
    m_column->addWidget(m_detailsHolder);
    m_column->addStretch(1);
    detail::finishScrollBody(body, column);

    m_cover = new ProgressCover(this, m_loading);
    new ViewportFit(this);
    watchVisibility();
    // The redraw method uses the banner, the output widgets, the details holder and m_live without
    // null checks, so they must exist before this callback is registered and before setInputs runs
    // as the last step.
    detail::redrawOnNewSignals(this, views.signalsBloc, [this] { redraw(); });
    setInputs(inputs);
}

QuorvaneMathComponentView::~QuorvaneMathComponentView()
{
    // Done in the destructor body because members and base parts are still alive here, so both the
    // scope map and the live values can be used.
    detail::closeScopes(m_scopes, m_live);
}

QStringList QuorvaneMathComponentView::headerTitles() const
{
    QStringList titles;
    if (m_upper)
        for (auto* header : m_upper->findChildren<QWidget*>("PlainSectionHeader"))
            titles << header->accessibleName();
    // isHidden reports an explicit hide of this widget, so the answer is right even while the
    // whole view is off screen, where isVisible would be false.
    if (!m_outputs->isHidden())
        titles << shell::AppLocalizations::outputSignals;
    return titles;
}

OutputSignalScope* QuorvaneMathComponentView::scope(const QString& signalId) const
{
    const auto found = m_scopes.find(signalId);
    return found == m_scopes.end() ? nullptr : found->second.data();
}

QWidget* QuorvaneMathComponentView::inputPortRow(int index) const
{
    // With two rows, indexes 0 and 1 give a widget, while -1 and 2 give null.
    return index >= 0 && std::size_t(index) < m_portRows.size() ? m_portRows[std::size_t(index)]
                                                                : nullptr;
}

void QuorvaneMathComponentView::redraw()
{
    // Null when there is no cubit or the cubit has no component yet. Otherwise it points into the
    // cubit's own component, so it must not be kept beyond this redraw.
    const bridge::TreeNode* node =
        m_cubit && m_cubit->component() ? &*m_cubit->component() : nullptr;
    if (!node) {
        m_banner->clear();
        // The port rows are children of the upper widget and die with it, which is why their list
        // is emptied right after.
        delete m_upper.data();
        m_portRows.clear();
        for (auto& [id, scope] : m_scopes)
            delete scope.data();
        m_scopes.clear();
        m_outputs->hide();
        m_detailsHolder->hide();
        // With no current ids, onFetch stores nothing more, even if the timers are still running.
        m_live->setCurrentIds({});
        return;
    }
    m_banner->showFor(*node);

    const auto children = detail::childBlocks(*node);
    // Collected before the upper part is remade, because buildUpper copies m_assigned and m_faults
    // into the signal list. The change method also reads m_assigned to skip signals that already
    // have a child block.
    m_assigned.clear();
    for (const auto& child : children)
        m_assigned << detail::connectedSignalIds(child.inputPorts);
    m_faults = detail::faultMessages(children);

    detail::remakeListPart(m_upper, m_picking, m_redrawAfterPick, m_column,
                           [this, node] { return buildUpper(*node); });

    // Must come before the reload and polling checks below, since both read the current ids that
    // this call sets.
    outputScopes(*node);
    m_detailsHolder->setVisible(bool(m_details));

    // One reload per spell of missing or faulty output signals.
    if (detail::reloadDue(m_latch, m_live->currentIds(), m_deps.views.catalogue, *node))
        refreshSignals();
    // Safe to reach on repeated redraws, as startPolling creates just what is missing. A hidden
    // view or one without output signals does not start polling here.
    if (m_visible && !m_live->currentIds().isEmpty())
        m_live->startPolling();
}

QWidget* QuorvaneMathComponentView::buildUpper(const bridge::TreeNode& node)
{
    auto* upper = new QWidget(m_content);
    upper->setObjectName("MathComponentViewUpper");
    auto* column = new QVBoxLayout(upper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // A lost connection or a lock makes the list and properties read-only. The port rows look at
    // the connection alone, so in a locked but connected view the list is fixed while the ports
    // still react.
    const bool readOnly = m_disconnected || m_readOnly;
    FBSignalListInputs listInputs;
    listInputs.assignedIds = m_assigned;
    listInputs.faults = m_faults;
    listInputs.readOnly = readOnly;
    listInputs.storingMode = false;
    m_signalList = detail::addSignalListAndProperties(
        this, column, node, m_deps.views,
        {[this](common::SignalInfo signal) { return removeSignal(std::move(signal)); },
         [this](SignalInfos added, SignalInfos removed) {
             return change(std::move(added), std::move(removed));
         },
         [this](QWidget* context, signals_page::SignalsPageOptions options) {
             return pick(context, std::move(options));
         }},
        std::move(listInputs), m_cubit, readOnly, upper);

    // Drops pointers to the rows of the previous upper part. This also runs when the block has no
    // ports, so inputPortRow(0) then returns null instead of an old row.
    m_portRows.clear();
    if (!node.inputPorts.empty()) {
        column->addWidget(plainSectionHeader(shell::AppLocalizations::inputPorts));
        column->addWidget(inputPortRows(node));
    }
    return upper;
}

QWidget* QuorvaneMathComponentView::inputPortRows(const bridge::TreeNode& node)
{
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The block's own ports stay usable while locked; only a lost connection
    // makes them inert.
    const bool inert = m_disconnected;
    for (std::size_t i = 0; i < node.inputPorts.size(); ++i) {
        const auto& port = node.inputPorts[i];
        // A port counts as connected when its node has children; this picks the remove or the add
        // icon.
        const bool connected = !port.children.empty();
        const QPointer<QuorvaneMathComponentView> self(this);
        // The row and its icon share this handler. The index is copied, so each row keeps its own
        // number, and tapInputPort checks it again against the component as it stands at the time
        // of the tap.
        auto tap = [self, index = int(i)] {
            if (self)
                common::runDetached(self->tapInputPort(index), detail::logViewError);
        };
        auto* row =
            detail::inputPortRow(port, m_disconnected, inert ? std::function<void()>() : tap, rows);
        if (!inert) {
            // Relies on detail::inputPortRow giving the row a QHBoxLayout; another layout type
            // there would make this cast invalid.
            auto* line = static_cast<QHBoxLayout*>(row->layout());
            auto* icon = new QToolButton(row);
            icon->setObjectName("InputPortIcon");
            icon->setText(connected ? QStringLiteral("remove_circle")
                                    : QStringLiteral("add_circle"));
            icon->setFont(ui_kit::iconFont(26));
            icon->setAutoRaise(true);
            icon->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
            icon->setStyleSheet(
                QStringLiteral("QToolButton { color: white; background: transparent; "
                               "border: none; }"));
            connect(icon, &QToolButton::clicked, this, tap);
            line->addWidget(icon);
        }
        column->addWidget(row);
        // Rows are stored in port order, so a position in m_portRows is also the port's index.
        m_portRows.emplace_back(row);
    }
    return rows;
}

void QuorvaneMathComponentView::outputScopes(const bridge::TreeNode& node)
{
    std::vector<bridge::TreeNode> signalNodes;
    std::set<QString> seen;
    collectOutputSignals(node, signalNodes, seen);
    QStringList ids;
    for (const auto& signal : signalNodes) {
        const QString id = bridge::stripFirstPathSegment(signal.globalId);
        // Called for its side effect: onFetch passes over an id that has no slot, so the slot has
        // to exist before values can arrive. A known id keeps the slot it has.
        m_live->slotFor(id);
        ids << id;
    }
    // Set before the empty check, so that a block which loses its last output signal also stops
    // collecting values.
    m_live->setCurrentIds(ids);
    if (ids.isEmpty()) {
        for (auto& [id, scope] : m_scopes)
            delete scope.data();
        m_scopes.clear();
        m_outputs->hide();
        return;
    }
    // The owner carries the lock and connection state as they are now, so a change in either
    // reaches the scopes through the next redraw.
    const detail::ScopeOwner owner{m_componentId, node.name, m_readOnly, m_disconnected};
    detail::placeScopes(m_scopes, signalNodes, owner, *m_live, m_deps.views, m_scopeColumn);
    m_outputs->show();
}

void QuorvaneMathComponentView::refreshSignals()
{
    ++m_refreshes;
    detail::reloadSignals(this, m_deps.views.signalsBloc, kRefreshSecondDelayMs);
}

QCoro::Task<std::optional<SignalInfos>>
QuorvaneMathComponentView::pick(QWidget* context, signals_page::SignalsPageOptions options)
{
    // The two flags are the same ones redraw hands to remakeListPart, which ties an open picker to
    // the rebuilding of the list it was opened from. Keep both calls in step.
    return detail::pickHoldingRedraws(
        this, m_picking, m_redrawAfterPick, [this] { redraw(); }, m_deps.views, context,
        std::move(options));
}

QCoro::Task<> QuorvaneMathComponentView::change(SignalInfos added, SignalInfos removed)
{
    const QPointer<QuorvaneMathComponentView> self(this);
    // Copied before the first wait, so that the calls object, block id and type outlive the view
    // and later additions go to the same block even if the view is given another component
    // meanwhile.
    const ProcessingCalls calls = m_calls;
    const QString componentId = m_componentId;
    const QString typeId =
        m_types.isEmpty() || !m_types.front() ? QString() : m_types.front()->id();
    // Two additions and one removal announce 3 steps; if none of the signals is already assigned,
    // the two loops report steps 1, 2 and 3.
    m_loading.startLoading(int(added.size() + removed.size()));
    int step = 1;
    bool noType = false;
    std::exception_ptr failure;
    try {
        for (const auto& signal : added) {
            const QString signalId = QString::fromStdString(signal.id);
            if (m_assigned.contains(signalId))
                continue;
            // Nothing to add a child of: the removals still run.
            if (typeId.isEmpty()) {
                noType = true;
                m_loading.stepLoading(step++);
                continue;
            }
            const QString blockId = co_await calls.addFunctionBlock(componentId, typeId);
            // The view may have been destroyed during the wait. Leaving here avoids touching its
            // members, and the remaining signals are then not processed.
            if (!self)
                co_return;
            // An empty id means there is no block to connect, so the port call is skipped and the
            // loop moves on to the next signal.
            if (!blockId.isEmpty()) {
                co_await calls.assignInputPort(0, blockId, signalId);
                if (!self)
                    co_return;
            }
            m_loading.stepLoading(step++);
        }
        for (const auto& signal : removed) {
            const QString signalId = QString::fromStdString(signal.id);
            // Looked up anew for each removal, because the component may have changed while
            // earlier calls were awaited. A signal without a child block just counts as a step.
            const auto child = m_cubit && m_cubit->component()
                                   ? detail::childBlockOfSignal(*m_cubit->component(), signalId)
                                   : std::nullopt;
            if (child) {
                co_await calls.removeFunctionBlock(componentId, child->localId);
                if (!self)
                    co_return;
            }
            m_loading.stepLoading(step++);
        }
    } catch (...) {
        // An exception ends both loops, so later additions and removals are not tried. It is kept
        // rather than handled here because the view must first be known to exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    endAction(failure);
    // Shown once, however many additions lacked a type, and after endAction so that the loading
    // state has already ended.
    if (noType)
        showActionError(m_deps, this, shell::AppLocalizations::failedToCreateFunctionBlock);
}

QCoro::Task<> QuorvaneMathComponentView::removeSignal(common::SignalInfo signal)
{
    const QPointer<QuorvaneMathComponentView> self(this);
    const ProcessingCalls calls = m_calls;
    const QString signalId = QString::fromStdString(signal.id);
    const auto child = m_cubit && m_cubit->component()
                           ? detail::childBlockOfSignal(*m_cubit->component(), signalId)
                           : std::nullopt;
    // Loading starts even when no child block matches; the call is then skipped, and endAction
    // still ends the loading and refreshes.
    m_loading.startLoading(1);
    std::exception_ptr failure;
    try {
        if (child)
            co_await calls.removeFunctionBlock(m_componentId, child->localId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    endAction(failure);
}

void QuorvaneMathComponentView::endAction(const std::exception_ptr& failure)
{
    m_loading.stopLoading();
    // Refreshes after a failure too, since some blocks may have been added or removed before the
    // error occurred.
    refreshSignals();
    if (failure) {
        qDebug().noquote()
            << QStringLiteral("Math view action failed: %1").arg(shell::describeError(failure));
        showActionError(m_deps, this, shell::describeError(failure));
    }
}

QCoro::Task<> QuorvaneMathComponentView::tapInputPort(int index)
{
    // The index dates from when the row was built, and the component may since have gone or lost
    // ports. Such a tap ends quietly; the test for a negative index comes before the unsigned
    // cast.
    if (m_disconnected || !m_cubit || !m_cubit->component() || index < 0 ||
        std::size_t(index) >= m_cubit->component()->inputPorts.size())
        co_return;
    co_await detail::tapInputPort(this, m_deps.views, m_calls, m_cubit->component()->globalId,
                                  m_cubit->component()->inputPorts[std::size_t(index)], index,
                                  [this] { refreshSignals(); });
}

} // namespace component_views
