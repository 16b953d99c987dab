#include "quorvane_m/component_views/storing_component_view.h"

#include "component_view_sections.h"
#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/row_presses.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/confirm_card.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace component_views {

namespace {

QString plainValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', 5);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

} // namespace

namespace detail {

QString storingValueText(const bridge::LatestSignalValue& value)
{
    const QString text = plainValueText(value.value);
    if (text == QLatin1String("Used by a Reader"))
        return text;
    const QString unit = value.unit.value_or(QString());
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

} // namespace detail

StoringValueField::StoringValueField(LatestValueSlot* slot, QWidget* parent) : QLabel(parent)
{
    setObjectName("StoringValueField");
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("color: white; font-size: 20px; background: transparent"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (!slot)
        return;
    if (slot->last())
        present(*slot->last());
    connect(slot, &LatestValueSlot::added, this,
            [this](const bridge::LatestSignalValue& value) { present(value); });
}

QSize StoringValueField::sizeHint() const
{
    const QWidget* top = window();
    const int width = top && top != this ? int(top->width() / 2.5) : 200;
    return {std::max(width, 48), QLabel::sizeHint().height()};
}

QSize StoringValueField::minimumSizeHint() const
{
    return {48, QLabel::minimumSizeHint().height()};
}

void StoringValueField::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void StoringValueField::present(const bridge::LatestSignalValue& value)
{
    m_full = detail::storingValueText(value);
    setToolTip(m_full);
    elide();
}

void StoringValueField::elide()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}

QuorvaneStoringComponentView::QuorvaneStoringComponentView(
    ProcessingViewDeps deps, const component::ComponentBodyInputs& inputs, QWidget* parent)
    : ComponentViewBase(QStringLiteral("visibility_storing"), inputs, parent),
      m_deps(std::move(deps)), m_calls(m_deps.calls.over(m_deps.views.repository)),
      m_clock(m_deps.clock ? *m_deps.clock : common::SystemClock::instance())
{
    setObjectName("QuorvaneStoringComponentView");
    m_presses = std::make_unique<shell::RowPresses>(
        m_clock, kLongPress,
        shell::RowPresses::Actions{[this] { return m_disconnected; },
                                   [this](const QString& id) { tapNested(id); },
                                   [this](const QString& id) {
                                       openDeleteQuestion(id);
                                   }});
    auto& views = m_deps.views;
    // Only the slots are used: the view asks for latest values itself.
    makeLiveValues(
        LiveSignalValuesDeps{views.repository.facade(), views.merger, views.catalogue, {}});

    auto* column = detail::viewColumn(this);
    m_banner = new ComponentStatusBanner(this);
    column->addWidget(m_banner);
    const auto body =
        detail::makeScrollBody(this, QStringLiteral("StoringComponentView"), QMargins(0, 8, 0, 8));
    m_scroll = body.scroll;
    m_holder = body.content;
    m_holderColumn = body.sections;
    m_detailsHolder =
        detail::makeDetailsHolder(m_holder, QStringLiteral("StoringComponentViewDetails"));
    m_holderColumn->addWidget(m_detailsHolder);
    m_holderColumn->addStretch(1);
    detail::finishScrollBody(body, column);

    m_cover = new ProgressCover(this, m_loading);
    new ViewportFit(this);
    watchVisibility();
    setInputs(inputs);
}

QuorvaneStoringComponentView::~QuorvaneStoringComponentView()
{
    stopPolling();
    m_live.reset();
}

void QuorvaneStoringComponentView::applyVisibility(bool visible)
{
    if (!visible)
        stopPolling();
    else
        redraw();
}

QStringList QuorvaneStoringComponentView::headerTitles() const
{
    QStringList titles;
    if (m_content)
        for (auto* header : m_content->findChildren<QWidget*>("PlainSectionHeader"))
            titles << header->accessibleName();
    return titles;
}

QWidget* QuorvaneStoringComponentView::nestedRow(const QString& blockGlobalId) const
{
    const auto found = m_nestedRows.find(blockGlobalId);
    return found == m_nestedRows.end() ? nullptr : found->second.data();
}

QWidget* QuorvaneStoringComponentView::outputRow(const QString& signalGlobalId) const
{
    const auto found = m_outputRows.find(signalGlobalId);
    return found == m_outputRows.end() ? nullptr : found->second.data();
}

void QuorvaneStoringComponentView::redraw()
{
    const bridge::TreeNode* node =
        m_cubit && m_cubit->component() ? &*m_cubit->component() : nullptr;
    if (!node) {
        m_banner->clear();
        delete m_content.data();
        m_nestedRows.clear();
        m_outputRows.clear();
        m_polled.clear();
        m_detailsHolder->hide();
        return;
    }
    m_banner->showFor(*node);
    m_connected = detail::connectedSignalIds(node->inputPorts);
    m_faults = detail::faultMessages(detail::childBlocks(*node));
    m_polled.clear();
    for (const auto& signal : node->outputSignals)
        if (!signal.domainSignalId.isEmpty() && !m_polled.contains(signal.globalId)) {
            m_polled << signal.globalId;
            m_live->slotFor(signal.globalId);
        }

    detail::remakeListPart(m_content, m_picking, m_redrawAfterPick, m_holderColumn,
                           [this, node] { return buildContent(*node); });
    m_detailsHolder->setVisible(bool(m_details));
    if (m_visible && !m_polled.isEmpty())
        startPolling();
}

QWidget* QuorvaneStoringComponentView::buildContent(const bridge::TreeNode& node)
{
    auto* content = new QWidget(m_holder);
    content->setObjectName("StoringComponentViewSections");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const bool readOnly = m_disconnected || m_readOnly;
    const QPointer<QuorvaneStoringComponentView> self(this);

    FBSignalListInputs listInputs;
    listInputs.assignedIds = m_connected;
    listInputs.faults = m_faults;
    listInputs.readOnly = readOnly;
    listInputs.storingMode = true;
    m_signalList = detail::addSignalListAndProperties(
        this, column, node, m_deps.views,
        {[this](common::SignalInfo signal) { return removeSignal(std::move(signal)); },
         [this](SignalInfos added, SignalInfos removed) {
             return apply(std::move(added), std::move(removed));
         },
         [this](QWidget* context, signals_page::SignalsPageOptions options) {
             return pick(context, std::move(options));
         }},
        std::move(listInputs), m_cubit, readOnly, content);

    bool anyNested = false;
    QWidget* nested = nestedRows(node, anyNested);
    const bool isDevice = node.interfaceType == QLatin1String("IDevice");
    m_addButton = nullptr;
    if ((anyNested || !m_types.isEmpty()) && !isDevice) {
        QToolButton* add = nullptr;
        // Also while disconnected: only a lock takes the button away.
        if (!m_types.isEmpty() && !m_readOnly) {
            add = new QToolButton();
            add->setObjectName("AddFunctionBlock");
            add->setText(QStringLiteral("add_circle"));
            add->setFont(ui_kit::iconFont(26));
            add->setAutoRaise(true);
            add->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
            add->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; "
                                              "border: none; }")
                                   .arg(ui_kit::colors::primary.name()));
            connect(add, &QToolButton::clicked, this, [self] {
                if (self)
                    common::runDetached(self->addFunctionBlock(), detail::logViewError);
            });
            m_addButton = add;
        }
        column->addWidget(plainSectionHeader(shell::AppLocalizations::functionBlocks, add));
    }
    if (anyNested) {
        nested->setParent(content);
        column->addWidget(nested);
    } else {
        delete nested;
        column->addSpacing(10);
    }

    m_outputRows.clear();
    if (!m_polled.isEmpty()) {
        column->addWidget(plainSectionHeader(shell::AppLocalizations::outputSignals));
        column->addWidget(outputRows(node));
    }
    return content;
}

QWidget* QuorvaneStoringComponentView::nestedRows(const bridge::TreeNode& node, bool& any)
{
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_nestedRows.clear();
    for (const auto& block : detail::childBlocks(node)) {
        any = true;
        auto* row = new detail::ViewTapRow({}, rows);
        row->setObjectName(QStringLiteral("FunctionBlock:") + block.globalId);
        row->setProperty("blockId", block.globalId);
        if (!m_disconnected) {
            row->setCursor(Qt::PointingHandCursor);
            m_presses->watch(row);
        }
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 8, 4);
        auto* name = new QLabel(block.name, row);
        name->setObjectName("RowTitle");
        name->setWordWrap(true);
        name->setStyleSheet(
            QStringLiteral("color: %1; font-size: 20px; font-weight: bold; background: "
                           "transparent")
                .arg(m_disconnected ? ui_kit::colors::hint.name(QColor::HexArgb)
                                    : QStringLiteral("white")));
        line->addWidget(name, 1);
        if (!m_disconnected) {
            auto* chevron = new QLabel(QStringLiteral("chevron_right"), row);
            chevron->setFont(ui_kit::iconFont(26));
            chevron->setStyleSheet(QStringLiteral("color: white; background: transparent"));
            line->addWidget(chevron);
        }
        column->addWidget(row);
        m_nestedRows[block.globalId] = row;
    }
    return rows;
}

QWidget* QuorvaneStoringComponentView::outputRows(const bridge::TreeNode& node)
{
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<QuorvaneStoringComponentView> self(this);
    for (const auto& signal : node.outputSignals) {
        if (signal.domainSignalId.isEmpty() || m_outputRows.count(signal.globalId))
            continue;
        std::function<void()> tap;
        if (!m_disconnected && !m_readOnly)
            tap = [self, id = signal.globalId] {
                if (self)
                    self->tapOutputSignal(id);
            };
        auto* row = new detail::ViewTapRow(tap, rows);
        row->setObjectName(QStringLiteral("OutputSignal:") + signal.globalId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 16, 4);
        line->setSpacing(0);
        auto* name = new QLabel(signal.name, row);
        name->setObjectName("RowTitle");
        name->setStyleSheet(
            QStringLiteral("color: white; font-size: 20px; background: transparent"));
        line->addWidget(name);
        if (!m_readOnly) {
            line->addSpacing(10);
            auto* edit = new QLabel(QStringLiteral("edit"), row);
            edit->setObjectName("OutputSignalEdit");
            edit->setFont(ui_kit::iconFont(22));
            edit->setStyleSheet(QStringLiteral("color: %1; background: transparent")
                                    .arg(ui_kit::colors::primary.name()));
            line->addWidget(edit);
        }
        line->addStretch(1);
        line->addWidget(new StoringValueField(m_live->slotFor(signal.globalId), row));
        column->addWidget(row);
        m_outputRows[signal.globalId] = row;
    }
    return rows;
}

void QuorvaneStoringComponentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The value fields follow the window's width.
    for (auto* field : findChildren<StoringValueField*>())
        field->updateGeometry();
}

std::optional<bridge::TreeNode>
QuorvaneStoringComponentView::nestedBlock(const QString& blockGlobalId) const
{
    if (!m_cubit || !m_cubit->component())
        return std::nullopt;
    for (const auto& block : detail::childBlocks(*m_cubit->component()))
        if (block.globalId == blockGlobalId)
            return block;
    return std::nullopt;
}

void QuorvaneStoringComponentView::tapNested(const QString& blockGlobalId)
{
    if (m_disconnected || !m_deps.views.openComponentPage || !nestedBlock(blockGlobalId))
        return;
    const QString parentName =
        m_cubit && m_cubit->component() ? m_cubit->component()->name : QString();
    m_deps.views.openComponentPage(this, blockGlobalId, parentName);
}

ui_kit::ModalOverlay* QuorvaneStoringComponentView::openDeleteQuestion(const QString& blockGlobalId)
{
    const auto block = nestedBlock(blockGlobalId);
    if (!block || m_disconnected || m_readOnly)
        return nullptr;
    const ui_kit::ConfirmCard question = ui_kit::openConfirmCard(
        this, QStringLiteral("StoringDelete"), shell::AppLocalizations::deleteFB(block->name),
        shell::AppLocalizations::cancel, shell::AppLocalizations::ok, 280);
    ui_kit::ModalOverlay* overlay = question.overlay;
    QPushButton* ok = question.ok;
    const QPointer<ui_kit::ModalOverlay> guard(overlay);
    const QPointer<QuorvaneStoringComponentView> self(this);
    connect(ok, &QPushButton::clicked, overlay, [self, guard, ok, localId = block->localId] {
        if (!self)
            return;
        ok->setEnabled(false);
        common::runDetached(
            [](QPointer<QuorvaneStoringComponentView> self, QPointer<ui_kit::ModalOverlay> guard,
               ProcessingCalls calls, QString parentId, QString localId) -> QCoro::Task<> {
                std::exception_ptr failure;
                try {
                    // A nested block goes by its local id.
                    co_await calls.removeFunctionBlock(parentId, localId);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (guard)
                    guard->cancel();
                if (failure && self)
                    showActionError(self->m_deps, self, shell::describeError(failure));
            }(self, guard, self->m_calls, self->m_componentId, localId),
            detail::logViewError);
    });
    return overlay;
}

QCoro::Task<> QuorvaneStoringComponentView::addFunctionBlock()
{
    if (m_types.isEmpty() || m_readOnly || !m_cubit || !m_cubit->component())
        co_return;
    const QString parentId = m_cubit->component()->globalId;
    if (m_types.size() == 1) {
        if (m_deps.views.openLoadingFunctionBlockPage)
            co_await m_deps.views.openLoadingFunctionBlockPage(this, parentId,
                                                               m_types.front()->id());
        co_return;
    }
    stopPolling();
    if (m_deps.views.openSelectFunctionBlockPage)
        co_await m_deps.views.openSelectFunctionBlockPage(this, parentId);
}

void QuorvaneStoringComponentView::tapOutputSignal(const QString& signalGlobalId)
{
    if (m_disconnected || m_readOnly || !m_cubit || !m_cubit->component())
        return;
    const auto& signals_ = m_cubit->component()->outputSignals;
    const auto found =
        std::find_if(signals_.begin(), signals_.end(),
                     [&](const bridge::TreeNode& s) { return s.globalId == signalGlobalId; });
    if (found == signals_.end())
        return;
    if (m_deps.renameSignal) {
        common::runDetached(m_deps.renameSignal(this, found->name, *found), detail::logViewError);
        return;
    }
    common::runDetached(
        [](QPointer<QuorvaneStoringComponentView> self, bridge::TreeNode signal) -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await component::AttributeList::stringDialog(
                self, self->m_deps.views.repository, QStringLiteral("name"), signal.name, signal);
        }(this, *found),
        detail::logViewError);
}

QCoro::Task<std::optional<SignalInfos>>
QuorvaneStoringComponentView::pick(QWidget* context, signals_page::SignalsPageOptions options)
{
    return detail::pickHoldingRedraws(
        this, m_picking, m_redrawAfterPick, [this] { redraw(); }, m_deps.views, context,
        std::move(options));
}

void QuorvaneStoringComponentView::startPolling()
{
    if (!m_pollTimer)
        armPoll();
}

void QuorvaneStoringComponentView::armPoll()
{
    m_pollTimer = m_clock.startTimer(kPollPeriod, [this] {
        armPoll();
        pollTick();
    });
}

void QuorvaneStoringComponentView::stopPolling()
{
    m_pollTimer.reset();
}

void QuorvaneStoringComponentView::pollTick()
{
    if (!m_deps.views.devices.device() || m_polled.isEmpty())
        return;
    common::runDetached(poll(m_polled), detail::logViewError);
}

QCoro::Task<> QuorvaneStoringComponentView::poll(QStringList ids)
{
    const QPointer<QuorvaneStoringComponentView> self(this);
    std::optional<bridge::LatestSignalValueMap> answer;
    try {
        answer = co_await m_calls.latestValues(ids);
    } catch (...) {
        // The next tick asks again.
        qDebug().noquote() << QStringLiteral("getMultipleLatestSignalValue failed: %1")
                                  .arg(shell::describeError(std::current_exception()));
        co_return;
    }
    if (!self || !answer)
        co_return;
    for (const QString& id : ids) {
        const auto value = answer->constFind(id);
        if (value == answer->constEnd())
            continue;
        auto* slot = m_live->slotFor(id);
        if (!slot->isClosed())
            slot->add(*value);
    }
}

QCoro::Task<bool> QuorvaneStoringComponentView::removePortOf(QString signalId)
{
    const QPointer<QuorvaneStoringComponentView> self(this);
    if (!m_cubit || !m_cubit->component())
        co_return false;
    const int port = detail::portOfSignal(m_cubit->component()->inputPorts, signalId);
    if (port < 0)
        co_return false;
    const QPointer<component::ComponentCubit> cubit = m_cubit;
    const bool removed = co_await m_calls.removeInputPort(port, m_componentId);
    // The block drops the port and the later ones move up; a refused port stays.
    if (removed && self && cubit)
        cubit->dropInputPort(std::size_t(port));
    co_return removed;
}

QCoro::Task<> QuorvaneStoringComponentView::removeSignal(common::SignalInfo signal)
{
    // A removal is a change that adds nothing.
    return apply({}, {std::move(signal)});
}

QCoro::Task<> QuorvaneStoringComponentView::apply(SignalInfos added, SignalInfos removed)
{
    const QPointer<QuorvaneStoringComponentView> self(this);
    const ProcessingCalls calls = m_calls;
    const QString componentId = m_componentId;
    const qint64 ports =
        m_cubit && m_cubit->component() ? qint64(m_cubit->component()->inputPorts.size()) : 0;
    m_loading.startLoading(0);
    std::exception_ptr failure;
    try {
        qint64 removedPorts = 0;
        for (const auto& signal : removed) {
            if (!self)
                co_return;
            // Only a port the device gave up frees an index.
            if (co_await removePortOf(QString::fromStdString(signal.id)))
                ++removedPorts;
        }
        // The block keeps one free port at the end of its list.
        const qint64 firstFree = std::max<qint64>(ports - 1 - removedPorts, 0);
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (!self)
                co_return;
            co_await calls.assignInputPort(firstFree + qint64(i), componentId,
                                           QString::fromStdString(added[i].id));
        }
        if (self)
            co_await m_clock.sleep(kSettle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        endAction(failure);
}

void QuorvaneStoringComponentView::endAction(const std::exception_ptr& failure)
{
    m_loading.stopLoading();
    if (!failure)
        return;
    qDebug().noquote()
        << QStringLiteral("Storing view action failed: %1").arg(shell::describeError(failure));
    m_deps.views.signalsBloc.add(signals_feature::GetSignalsEvent{});
    showActionError(m_deps, this, shell::describeError(failure));
}

} // namespace component_views
