#include "component_view_sections.h"

#include "quorvane_m/component_views/processing_view_parts.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/question_card.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/visibility_watcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace component_views::detail {

void logViewError(const std::exception_ptr& error)
{
    shell::logError(error);
}

QCoro::Task<> tapInputPort(QPointer<QWidget> view, const GenericComponentViewDeps& deps,
                           ProcessingCalls calls, QString componentId, bridge::TreeNode port,
                           qint64 index, std::function<void()> refresh)
{
    std::exception_ptr failure;
    if (!port.children.empty()) {
        const QString title = shell::AppLocalizations::removeInputPort(port.children.front().name);
        const QString noMessage;
        const bool confirmed = deps.confirm
                                   ? co_await deps.confirm(view, title)
                                   : co_await ui_kit::askQuestion(view, title, noMessage,
                                                                  shell::AppLocalizations::cancel,
                                                                  shell::AppLocalizations::ok);
        if (!confirmed || !view)
            co_return;
        try {
            co_await calls.removeInputPort(index, componentId);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        signals_page::SignalsPageOptions options;
        options.maximum = 1;
        const auto chosen = co_await openSignalPicker(deps, view, options);
        if (!view || !chosen || chosen->empty())
            co_return;
        // The catalogue id: the bridge finds it below the root as it is.
        const QString signalId = QString::fromStdString(chosen->front().id);
        try {
            co_await calls.assignInputPort(index, componentId, signalId);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (view)
        refresh();
    if (failure)
        std::rethrow_exception(failure);
}

ViewTapRow::ViewTapRow(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_StyledBackground);
    setMinimumHeight(ui_kit::kTouchTarget + 8);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void ViewTapRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        m_onTap();
}

QLabel* rowTitle(const QString& text, bool dimmed, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName("RowTitle");
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; background: transparent")
            .arg(dimmed ? ui_kit::colors::hint.name(QColor::HexArgb) : QStringLiteral("white")));
    label->setWordWrap(true);
    return label;
}

ViewTapRow* inputPortRow(const bridge::TreeNode& port, bool dimmed, std::function<void()> onTap,
                         QWidget* parent)
{
    auto* row = new ViewTapRow(std::move(onTap), parent);
    row->setObjectName(QStringLiteral("InputPort:") + port.name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 4, 8, 4);
    QString title = port.name;
    if (!port.children.empty())
        title += QStringLiteral("  \u2190  ") + port.children.front().name;
    line->addWidget(rowTitle(title, dimmed, row), 1);
    return row;
}

QVBoxLayout* viewColumn(QWidget* view)
{
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

ScrollBody makeScrollBody(QWidget* view, const QString& name, const QMargins& margins)
{
    ScrollBody body;
    body.scroll = new QScrollArea(view);
    body.scroll->setObjectName(name + QStringLiteral("Scroll"));
    body.scroll->setWidgetResizable(true);
    body.scroll->setFrameShape(QFrame::NoFrame);
    body.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.content = new QWidget();
    body.content->setObjectName(name + QStringLiteral("Content"));
    body.sections = new QVBoxLayout(body.content);
    body.sections->setContentsMargins(margins);
    body.sections->setSpacing(8);
    return body;
}

void finishScrollBody(const ScrollBody& body, QVBoxLayout* viewColumn)
{
    body.scroll->setWidget(body.content);
    viewColumn->addWidget(body.scroll, 1);
}

QWidget* makeDetailsHolder(QWidget* content, const QString& name)
{
    auto* holder = new QWidget(content);
    holder->setObjectName(name);
    holder->setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    holder->hide();
    return holder;
}

void adoptDetails(QPointer<QWidget>& current, QWidget* handed, QWidget* holder)
{
    if (current && current != handed)
        current->deleteLater();
    current = handed;
    if (current) {
        current->setParent(holder);
        holder->layout()->addWidget(current);
        current->show();
    }
}

std::unique_ptr<LiveSignalValues> makeLiveValues(LiveSignalValuesDeps deps, const QString& key,
                                                 const QString& componentId, const QWidget* view,
                                                 bool numericOnly)
{
    return std::make_unique<LiveSignalValues>(
        std::move(deps),
        QStringLiteral("%1_%2#%3").arg(key, componentId).arg(quintptr(view), 0, 16).toStdString(),
        numericOnly);
}

ui_kit::VisibilityWatcher* watchVisibility(QWidget* view, const QString& key,
                                           const QString& componentId,
                                           std::function<void(double)> onChange)
{
    return new ui_kit::VisibilityWatcher(
        view, key + QStringLiteral("_") + componentId,
        [view, onChange = std::move(onChange)](double fraction) {
            QTimer::singleShot(0, view, [onChange, fraction] { onChange(fraction); });
        });
}

void closeScopes(std::map<QString, QPointer<OutputSignalScope>>& scopes,
                 std::unique_ptr<LiveSignalValues>& live)
{
    for (auto& [id, scope] : scopes)
        delete scope.data();
    scopes.clear();
    live.reset();
}

void placeScopes(std::map<QString, QPointer<OutputSignalScope>>& scopes,
                 const std::vector<bridge::TreeNode>& signalNodes, const ScopeOwner& owner,
                 LiveSignalValues& live, const GenericComponentViewDeps& deps, QVBoxLayout* column)
{
    QWidget* box = column->parentWidget();
    std::map<QString, QPointer<OutputSignalScope>> kept;
    std::vector<OutputSignalScope*> inOrder;
    for (const auto& signal : signalNodes) {
        const QString id = bridge::stripFirstPathSegment(signal.globalId);
        const auto* info = deps.catalogue.findSignal(id.toStdString());
        OutputSignalScopeInputs inputs{owner.componentId,
                                       id,
                                       signal,
                                       live.slotFor(id),
                                       owner.readOnly,
                                       owner.disconnected,
                                       isScopeable(info),
                                       owner.componentName};
        OutputSignalScope* scope = nullptr;
        const auto found = scopes.find(id);
        if (found != scopes.end() && found->second) {
            scope = found->second;
            scope->setInputs(std::move(inputs));
        } else {
            scope = new OutputSignalScope({deps.repository, deps.catalogue, deps.signalsBloc,
                                           deps.signalData, deps.openComponentPage},
                                          std::move(inputs), box);
        }
        kept.emplace(id, scope);
        inOrder.push_back(scope);
    }
    for (auto& [id, scope] : scopes)
        if (scope && !kept.count(id))
            delete scope.data();
    scopes = std::move(kept);
    for (auto* scope : inOrder)
        column->removeWidget(scope);
    for (auto* scope : inOrder) {
        column->addWidget(scope);
        scope->show();
    }
}

bool reloadDue(bool& latch, const QStringList& ids,
               const signals_feature::SignalsRepository& catalogue, const bridge::TreeNode& node)
{
    bool problem = false;
    for (const QString& id : ids) {
        const auto* info = catalogue.findSignal(id.toStdString());
        if (!info || info->status != common::SignalInfoStatus::ok)
            problem = true;
    }
    if (!problem) {
        latch = false;
        return false;
    }
    if (latch || signals_feature::componentSubtreeHasError(node))
        return false;
    latch = true;
    return true;
}

void reloadSignals(QObject* context, signals_feature::SignalsBloc& bloc, int secondDelayMs)
{
    bloc.add(signals_feature::GetSignalsEvent{});
    QTimer::singleShot(secondDelayMs, context,
                       [&bloc] { bloc.add(signals_feature::GetSignalsEvent{}); });
}

FBSignalList* addSignalListAndProperties(QWidget* view, QVBoxLayout* column,
                                         const bridge::TreeNode& node,
                                         const GenericComponentViewDeps& deps,
                                         SignalListActions actions, FBSignalListInputs inputs,
                                         QPointer<component::ComponentCubit> cubit, bool readOnly,
                                         QWidget* parent)
{
    const QPointer<QWidget> self(view);
    inputs.onRemove = [self, remove = std::move(actions.remove)](const common::SignalInfo& signal) {
        if (self)
            common::runDetached(remove(signal), logViewError);
    };
    inputs.onChange = [self, change = std::move(actions.change)](const SignalInfos& added,
                                                                 const SignalInfos& removed) {
        if (self)
            common::runDetached(change(added, removed), logViewError);
    };
    // The captures are read before the picker waits only.
    FBSignalListDeps listDeps{deps.catalogue, deps.signalsBloc,
                              [self, pick = std::move(actions.pick)](
                                  QWidget* context, const signals_page::SignalsPageOptions& options)
                                  -> QCoro::Task<std::optional<SignalInfos>> {
                                  if (!self)
                                      co_return std::nullopt;
                                  co_return co_await pick(context, options);
                              }};
    auto* list = new FBSignalList(std::move(listDeps), std::move(inputs), parent);
    auto* listBox = new QWidget(parent);
    auto* listLine = new QVBoxLayout(listBox);
    listLine->setContentsMargins(10, 0, 10, 0);
    listLine->addWidget(list);
    column->addWidget(listBox);

    if (!node.properties.empty())
        column->addWidget(plainSectionHeader(shell::AppLocalizations::propertiesCaps));
    column->addWidget(componentPropertyList(node, deps, std::move(cubit), readOnly, parent));
    return list;
}

void redrawOnNewSignals(QWidget* view, signals_feature::SignalsBloc& bloc,
                        std::function<void()> redraw)
{
    bloc.listen(view, [redraw = std::move(redraw)](const signals_feature::SignalsState& state) {
        if (std::holds_alternative<signals_feature::SignalsGetSuccessState>(state))
            redraw();
    });
}

void remakeListPart(QPointer<QWidget>& part, bool picking, bool& redrawAfterPick,
                    QVBoxLayout* column, const std::function<QWidget*()>& build)
{
    if (picking) {
        redrawAfterPick = true;
        return;
    }
    if (part) {
        part->hide();
        part->deleteLater();
    }
    part = build();
    column->insertWidget(0, part);
    part->show();
}

QCoro::Task<std::optional<SignalInfos>>
pickHoldingRedraws(QPointer<QWidget> view, bool& picking, bool& redrawAfterPick,
                   std::function<void()> redraw, const GenericComponentViewDeps& deps,
                   QWidget* context, signals_page::SignalsPageOptions options)
{
    picking = true;
    std::optional<SignalInfos> answer;
    std::exception_ptr failure;
    try {
        answer = co_await openSignalPicker(deps, context, std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (view) {
        picking = false;
        if (redrawAfterPick) {
            redrawAfterPick = false;
            QTimer::singleShot(0, view, redraw);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

} // namespace component_views::detail
