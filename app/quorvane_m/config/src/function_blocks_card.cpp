#include "quorvane_m/config/function_blocks_card.h"

#include "action_dialog.h"
#include "config_texts.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/row_presses.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/confirm_card.h"
#include "quorvanem/ui_kit/fitting_label.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace config {

namespace {

const QColor kRowSelection = QColor::fromRgba(0xFF676767);

QLabel* cardGlyph(const QString& glyph, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(glyph, parent);
    label->setFont(ui_kit::iconFont(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(color.name()));
    return label;
}

QPushButton* glyphButton(const QString& glyph, const QString& name, const QString& hint,
                         const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(name);
    button->setFont(ui_kit::iconFont(26));
    button->setFlat(true);
    button->setToolTip(hint);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
            .arg(color.name()));
    return button;
}

void pushAndWait(QWidget* context, QWidget* page)
{
    auto* stack = ui_kit::NavigationStack::of(context);
    if (!stack || !page) {
        delete page;
        return;
    }
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(stack->push(page)),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

} // namespace

bool FunctionBlocksCard::isShown(const FunctionBlocksCardInputs& inputs)
{
    return inputs.canAddFunctionBlocks && inputs.deviceId != QLatin1String(kRootDeviceId);
}

FunctionBlocksCard::FunctionBlocksCard(FunctionBlocksCardDeps deps, FunctionBlocksCardInputs inputs,
                                       QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs))
{
    setObjectName("FunctionBlocksCard");
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_presses = std::make_unique<shell::RowPresses>(
        m_deps.clock, kLongPress,
        shell::RowPresses::Actions{[this] { return m_inputs.disconnected; },
                                   [this](const QString& id) { tapRow(id); },
                                   [this](const QString& id) {
                                       longPressRow(id);
                                   }});
    rebuild();
    m_deps.locks.listen(this, [this](const auto&) { rebuild(); });
}

FunctionBlocksCard::~FunctionBlocksCard() = default;

bool FunctionBlocksCard::isLocked() const
{
    return m_deps.devices.isDeviceLocked(m_inputs.deviceId);
}

bool FunctionBlocksCard::isViewOnly() const
{
    return m_inputs.device && m_inputs.device->clientType == connection::ClientType::viewOnly;
}

QWidget* FunctionBlocksCard::row(const QString& blockId) const
{
    const auto found = m_rows.find(blockId);
    return found == m_rows.end() ? nullptr : found->second.data();
}

QPushButton* FunctionBlocksCard::moreButton(const QString& blockId) const
{
    const auto found = m_more.find(blockId);
    return found == m_more.end() ? nullptr : found->second.data();
}

void FunctionBlocksCard::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_rows.clear();
    m_more.clear();
    m_add = nullptr;
    if (!isShown(m_inputs)) {
        m_content = nullptr;
        hide();
        return;
    }
    QWidget* header = titleRow(nullptr);
    QWidget* body = nullptr;
    if (!m_inputs.functionBlocks.empty()) {
        body = new QWidget();
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(4);
        for (const auto& [id, name] : m_inputs.functionBlocks)
            rows->addWidget(blockRow(id, name, body));
    }
    m_content = new ui_kit::TitleCard(header, body, this);
    m_column->addWidget(m_content);
}

QWidget* FunctionBlocksCard::titleRow(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(16, 6, 8, 6);
    line->addWidget(cardGlyph(QStringLiteral("functions"), 26, Qt::white, header));
    // 22 pt (about 29 px), smaller where the master column is narrow.
    auto* title = new ui_kit::FittingLabel(Texts::functionBlocks, 29, true, 14, header);
    title->setObjectName("FunctionBlocksTitle");
    title->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    line->addWidget(title, 1);
    if (!m_inputs.disconnected && !isLocked() && !isViewOnly()) {
        m_add = glyphButton(QStringLiteral("add_circle"), QStringLiteral("FunctionBlocksAdd"),
                            Texts::addANewFunctionBlock, ui_kit::colors::primary, header);
        connect(m_add, &QPushButton::clicked, this, &FunctionBlocksCard::tapAdd);
        line->addWidget(m_add);
    } else {
        line->addSpacing(ui_kit::kTouchTarget);
    }
    return header;
}

QWidget* FunctionBlocksCard::blockRow(const QString& id, const QString& name, QWidget* parent)
{
    auto* made = new QWidget(parent);
    made->setObjectName("FunctionBlockRow");
    made->setProperty("blockId", id);
    const bool selected = m_inputs.selectedComponentId == id;
    made->setProperty("selected", selected);
    made->setAttribute(Qt::WA_StyledBackground);
    made->setStyleSheet(QStringLiteral("#FunctionBlockRow { background: %1; border-radius: 8px; }")
                            .arg(selected ? kRowSelection.name() : QStringLiteral("transparent")));
    made->setMinimumHeight(ui_kit::kTouchTarget);
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(12, 0, 4, 0);
    auto* title = new QLabel(name, made);
    title->setObjectName("FunctionBlockRowTitle");
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent"));
    line->addWidget(title, 1);
    if (!m_inputs.disconnected) {
        made->setCursor(Qt::PointingHandCursor);
        m_presses->watch(made);
        auto* more = glyphButton(QStringLiteral("more_vert"), QStringLiteral("FunctionBlockMore"),
                                 Texts::deleteOrConfigureFunctionBlock, Qt::white, made);
        connect(more, &QPushButton::clicked, this, [this, id] { openOptions(id); });
        line->addWidget(more);
        m_more[id] = more;
    } else {
        line->addSpacing(ui_kit::kTouchTarget);
    }
    m_rows[id] = made;
    return made;
}

QString FunctionBlocksCard::nameOf(const QString& blockId) const
{
    for (const auto& [id, name] : m_inputs.functionBlocks)
        if (id == blockId)
            return name;
    return {};
}

void FunctionBlocksCard::tapAdd()
{
    if (m_inputs.onAdd)
        m_inputs.onAdd();
    if (const auto device = m_deps.devices.device(); device && m_deps.loadAd) {
        const bool makersOrGroup =
            device->deviceManufacturer.value_or(QString()) == QLatin1String("Quorvane") ||
            m_deps.devices.deviceGroupId().has_value();
        if (!makersOrGroup || device->deviceModel.value_or(QString()) == QLatin1String("Simulator"))
            m_deps.loadAd(shell::AdsLoadEvent{shell::AdAction::onAddFunctionBlock});
    }
    if (m_inputs.onOpenFunctionBlockPicker) {
        m_inputs.onOpenFunctionBlockPicker();
        return;
    }
    if (m_deps.makeSelectFunctionBlockPage)
        pushAndWait(this, m_deps.makeSelectFunctionBlockPage(m_inputs.deviceId));
}

void FunctionBlocksCard::tapRow(const QString& blockId)
{
    if (m_inputs.disconnected || !row(blockId))
        return;
    openBlock(blockId);
}

void FunctionBlocksCard::longPressRow(const QString& blockId)
{
    if (m_inputs.disconnected || isLocked() || isViewOnly() || !row(blockId))
        return;
    openDeleteQuestion(blockId);
}

void FunctionBlocksCard::openBlock(const QString& id)
{
    if (m_inputs.onOpenComponent) {
        m_inputs.onOpenComponent(id, nameOf(id));
        return;
    }
    if (m_deps.makeComponentPage)
        pushAndWait(this, m_deps.makeComponentPage(id, m_inputs.deviceName));
}

ui_kit::ModalOverlay* FunctionBlocksCard::openOptions(const QString& blockId)
{
    if (m_inputs.disconnected)
        return nullptr;
    const bool mayRemove = !isLocked() && !isViewOnly();
    const auto dialog = detail::openActionDialog(
        this, QStringLiteral("FunctionBlockOptionsDialog"), nameOf(blockId),
        {Texts::configureCaps, {}, QStringLiteral("FunctionBlockConfigure"), true},
        {Texts::removeCaps, {}, QStringLiteral("FunctionBlockRemove"), mayRemove}, QSize(200, 40),
        10, 16);
    const QPointer<FunctionBlocksCard> self(this);
    const QPointer<ui_kit::ModalOverlay> overlay(dialog.overlay);
    connect(dialog.filled, &QPushButton::clicked, dialog.overlay, [self, overlay, blockId] {
        if (overlay)
            overlay->cancel();
        if (self)
            self->openBlock(blockId);
    });
    connect(dialog.outlined, &QPushButton::clicked, dialog.overlay, [self, overlay, blockId] {
        if (self)
            self->remove(blockId);
        if (overlay)
            overlay->cancel();
    });
    return dialog.overlay;
}

ui_kit::ModalOverlay* FunctionBlocksCard::openDeleteQuestion(const QString& blockId)
{
    const auto question =
        ui_kit::openConfirmCard(this, QStringLiteral("FunctionBlockDelete"),
                                Texts::deleteFB(nameOf(blockId)), Texts::cancel, Texts::ok);
    auto* overlay = question.overlay;
    const QPointer<FunctionBlocksCard> self(this);
    const QPointer<ui_kit::ModalOverlay> guard(overlay);
    connect(question.ok, &QPushButton::clicked, overlay, [self, guard, blockId] {
        if (self)
            self->remove(blockId);
        if (guard)
            guard->finish(true);
    });
    return overlay;
}

QString FunctionBlocksCard::removalParentId() const
{
    if (m_deps.devices.deviceGroupId())
        return m_inputs.deviceId;
    const auto device = m_deps.devices.device();
    return device ? device->id.value_or(QString()) : QString();
}

void FunctionBlocksCard::remove(const QString& blockId)
{
    common::runDetached(removeAndReport(removalParentId(), blockId),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

QCoro::Task<> FunctionBlocksCard::removeAndReport(QString parentId, QString blockId)
{
    // The card is drawn again after the tree change, so the window's notice
    // bar is taken now.
    const QPointer<ui_kit::NoticeHost> notices(ui_kit::NoticeHost::of(this));
    const QPointer<FunctionBlocksCard> self(this);
    bool removed = false;
    try {
        removed = co_await m_deps.repository.removeFunctionBlock(parentId, blockId);
    } catch (...) {
        shell::logError(std::current_exception());
    }
    if (!removed && notices)
        notices->show(Texts::failedToRemoveFunctionBlock, ui_kit::NoticeColor::red);
    if (self)
        Q_EMIT self->removalEnded(blockId, removed);
}

CardBuilder functionBlocksCardBuilder(std::function<FunctionBlocksCardDeps()> deps)
{
    return [deps = std::move(deps)](const TopologyContext& context, QWidget* parent) -> QWidget* {
        FunctionBlocksCardInputs inputs;
        inputs.functionBlocks = context.structure.functionBlocks;
        inputs.device = context.device;
        inputs.deviceId = context.resolvedId;
        inputs.disconnected = context.disconnected;
        inputs.canAddFunctionBlocks = context.structure.canAddFunctionBlocks;
        inputs.deviceName = context.deviceName;
        if (!FunctionBlocksCard::isShown(inputs))
            return nullptr;
        const QPointer<ConfigPage> page(&context.page);
        inputs.onAdd = [page] {
            if (page)
                page->keepFunctionBlocksInSight();
        };
        if (context.wide) {
            inputs.onOpenComponent = [page](const QString& id, const QString& name) {
                if (page)
                    page->openComponent(id, name);
            };
            inputs.selectedComponentId = context.page.selection();
            inputs.onOpenFunctionBlockPicker = [page] {
                if (page)
                    page->openFunctionBlockPicker();
            };
        }
        return new FunctionBlocksCard(deps(), std::move(inputs), parent);
    };
}

} // namespace config
