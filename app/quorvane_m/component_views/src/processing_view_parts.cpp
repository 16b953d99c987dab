#include "quorvane_m/component_views/processing_view_parts.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/loading_cubit.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

namespace component_views {

namespace {

QString statusText(const bridge::DaqTypePtr& value)
{
    if (!value)
        return {};
    if (value->kind() == bridge::DaqKind::string)
        return static_cast<const bridge::DaqString&>(*value).value();
    if (value->kind() == bridge::DaqKind::enumeration)
        return static_cast<const bridge::DaqEnumeration&>(*value).value();
    return QString::fromStdString(value->toString());
}

} // namespace

ProcessingCalls ProcessingCalls::over(connection::OpenDAQRepository& repository) const
{
    ProcessingCalls calls = *this;
    auto* target = &repository;
    if (!calls.addFunctionBlock)
        calls.addFunctionBlock = [target](QString parentId, QString typeId) {
            return target->addFunctionBlock(std::move(parentId), std::move(typeId));
        };
    if (!calls.removeFunctionBlock)
        calls.removeFunctionBlock = [target](QString parentId, QString blockId) {
            return target->removeFunctionBlock(std::move(parentId), std::move(blockId));
        };
    if (!calls.assignInputPort)
        calls.assignInputPort = [target](qint64 port, QString blockId, QString signalId) {
            return target->assignInputPort(port, std::move(blockId), std::move(signalId));
        };
    if (!calls.removeInputPort)
        calls.removeInputPort = [target](qint64 port, QString blockId) {
            return target->removeInputPort(port, std::move(blockId));
        };
    if (!calls.latestValues)
        calls.latestValues = [target](QStringList ids) {
            return target->getMultipleLatestSignalValue(std::move(ids));
        };
    return calls;
}

namespace detail {

QString withoutRootSegments(const QString& globalId)
{
    const QStringList pieces = globalId.split(QLatin1Char('/'));
    return pieces.size() <= 2 ? QString() : pieces.mid(2).join(QLatin1Char('/'));
}

bool isSameSignal(const QString& connectedGlobalId, const QString& signalId)
{
    return !signalId.isEmpty() && withoutRootSegments(connectedGlobalId) == signalId;
}

std::vector<bridge::TreeNode> childBlocks(const bridge::TreeNode& node)
{
    if (!node.functionBlocks.empty())
        return node.functionBlocks;
    return directFunctionBlocks(node);
}

bool isFaultyBlock(const bridge::TreeNode& block)
{
    if (!block.statuses || block.statuses->entries().empty())
        return false;
    const auto status = componentStatus(block);
    return status && *status != QLatin1String("Ok");
}

QStringList statusMessageTexts(const bridge::TreeNode& block)
{
    QStringList texts;
    if (block.statusMessages)
        for (const auto& entry : block.statusMessages->entries())
            texts << statusText(entry.second);
    return texts;
}

QStringList connectedSignalIds(const std::vector<bridge::TreeNode>& ports)
{
    QStringList ids;
    for (const auto& port : ports)
        if (!port.children.empty())
            ids << withoutRootSegments(port.children.front().globalId);
    return ids;
}

QMap<QString, QStringList> faultMessages(const std::vector<bridge::TreeNode>& blocks)
{
    QMap<QString, QStringList> faults;
    for (const auto& block : blocks) {
        if (!isFaultyBlock(block))
            continue;
        const QStringList messages = statusMessageTexts(block);
        for (const auto& port : block.inputPorts)
            if (!port.children.empty())
                faults.insert(port.children.front().globalId, messages);
    }
    return faults;
}

int portOfSignal(const std::vector<bridge::TreeNode>& ports, const QString& signalId)
{
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (!ports[i].children.empty() &&
            isSameSignal(ports[i].children.front().globalId, signalId))
            return int(i);
    return -1;
}

std::optional<bridge::TreeNode> childBlockOfSignal(const bridge::TreeNode& node,
                                                   const QString& signalId)
{
    std::optional<bridge::TreeNode> found;
    for (const auto& block : childBlocks(node))
        if (portOfSignal(block.inputPorts, signalId) >= 0)
            found = block;
    return found;
}

} // namespace detail

ComponentStatusBanner::ComponentStatusBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName("ComponentStatusBanner");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 0);
    m_box = new QWidget(this);
    m_box->setObjectName("ComponentStatusBannerBox");
    m_box->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(16, 10, 16, 10);
    m_icon = new QLabel(m_box);
    m_icon->setFont(ui_kit::iconFont(24));
    row->addWidget(m_icon);
    m_text = new QLabel(m_box);
    m_text->setObjectName("ComponentStatusBannerText");
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    outer->addWidget(m_box);
    setMaximumHeight(0);
    hide();
    m_animation = new QPropertyAnimation(this, "maximumHeight", this);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });
}

void ComponentStatusBanner::showFor(const bridge::TreeNode& node)
{
    const auto status = detail::componentStatus(node);
    const bool shown = status && *status != QLatin1String("Ok");
    if (shown) {
        m_warning = *status == QLatin1String("Warning");
        const QString fg = m_warning ? QStringLiteral("black") : QStringLiteral("white");
        const QString bg = m_warning ? ui_kit::colors::orange.name() : ui_kit::colors::red.name();
        m_box->setStyleSheet(QStringLiteral("#ComponentStatusBannerBox { background: %1; "
                                            "border-radius: 4px; }")
                                 .arg(bg));
        m_icon->setText(m_warning ? QStringLiteral("warning") : QStringLiteral("error"));
        m_icon->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(fg));
        m_text->setText(detail::componentStatusMessage(node));
        m_text->setStyleSheet(
            QStringLiteral("color: %1; font-size: 20px; background: transparent").arg(fg));
    }
    animateTo(shown);
}

void ComponentStatusBanner::clear()
{
    animateTo(false);
}

void ComponentStatusBanner::animateTo(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_animation->stop();
    const int full = std::max(layout()->sizeHint().height(), 58);
    m_animation->setStartValue(shown ? 0 : height());
    m_animation->setEndValue(shown ? full : 0);
    if (shown)
        show();
    m_animation->start();
}

ProgressCover::ProgressCover(QWidget* target, shell::LoadingCubit& loading)
    : QWidget(target), m_target(target)
{
    setObjectName("ProgressCover");
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1200);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toInt();
        update();
    });
    m_target->installEventFilter(this);
    setGeometry(m_target->rect());
    hide();
    follow(loading);
    loading.listen(this, [this, &loading](const shell::LoadingState&) { follow(loading); });
}

void ProgressCover::follow(shell::LoadingCubit& loading)
{
    const auto& state = loading.state();
    const bool covering = std::holds_alternative<shell::LoadingStartState>(state) ||
                          std::holds_alternative<shell::LoadingStepState>(state);
    m_fraction.reset();
    if (const auto* step = std::get_if<shell::LoadingStepState>(&state))
        m_fraction = step->total > 0 ? std::clamp(double(step->step) / step->total, 0.0, 1.0) : 1.0;
    if (covering && !m_fraction)
        m_spin->start();
    else
        m_spin->stop();
    if (covering) {
        setGeometry(m_target->rect());
        raise();
        show();
        setFocus();
    } else {
        hide();
    }
    update();
}

bool ProgressCover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    return QWidget::eventFilter(watched, event);
}

void ProgressCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
    const int size = 44;
    const QRectF ring(width() / 2.0 - size / 2.0, height() / 2.0 - size / 2.0, size, size);
    QPen track(QColor(255, 255, 255, 60), 4);
    painter.setPen(track);
    painter.drawEllipse(ring);
    QPen arc(Qt::white, 4);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    if (m_fraction)
        painter.drawArc(ring, 90 * 16, -int(*m_fraction * 360 * 16));
    else
        painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

void ProgressCover::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressCover::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressCover::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void ProgressCover::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

QWidget* plainSectionHeader(const QString& title, QWidget* trailing)
{
    auto* header = new QWidget();
    header->setObjectName("PlainSectionHeader");
    header->setAccessibleName(title);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("#PlainSectionHeader { background: %1; }").arg(ui_kit::colors::card.name()));
    header->setMinimumHeight(ui_kit::kTouchTarget + 8);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(16, 4, 8, 4);
    auto* label = new QLabel(title.toUpper(), header);
    label->setObjectName("HeaderTitle");
    label->setStyleSheet(QStringLiteral(
        "color: white; font-size: 22px; font-weight: bold; background: transparent"));
    line->addWidget(label, 1);
    if (trailing) {
        trailing->setParent(header);
        line->addWidget(trailing);
    }
    return header;
}

ViewportFit::ViewportFit(QWidget* view) : QObject(view), m_view(view)
{
    m_view->installEventFilter(this);
}

void ViewportFit::fit()
{
    QScrollArea* outer = nullptr;
    for (QWidget* w = m_view->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            outer = area;
            break;
        }
    QWidget* viewport = outer ? outer->viewport() : nullptr;
    if (viewport != m_viewport) {
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = viewport;
        if (viewport)
            viewport->installEventFilter(this);
    }
    if (viewport)
        m_view->setFixedHeight(viewport->height());
}

bool ViewportFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view &&
        (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        fit();
    else if (watched == m_viewport && event->type() == QEvent::Resize && m_viewport)
        m_view->setFixedHeight(m_viewport->height());
    return QObject::eventFilter(watched, event);
}

void showActionError(const ProcessingViewDeps& deps, QWidget* context, const QString& text)
{
    if (deps.showError) {
        deps.showError(context, text);
        return;
    }
    if (context)
        if (auto* notices = ui_kit::NoticeHost::of(context))
            notices->show(text, ui_kit::NoticeColor::red);
}

QCoro::Task<std::optional<SignalInfos>> openSignalPicker(const GenericComponentViewDeps& deps,
                                                         QWidget* context,
                                                         signals_page::SignalsPageOptions options)
{
    if (deps.pickSignals)
        co_return co_await deps.pickSignals(context, options);
    auto* stack = context ? ui_kit::NavigationStack::rootOf(context) : nullptr;
    if (!stack)
        co_return std::nullopt;
    const auto answer = co_await signals_page::SignalsPage::open(*stack, deps.signalsBloc, options);
    if (!answer)
        co_return std::nullopt;
    co_return SignalInfos(answer->begin(), answer->end());
}

} // namespace component_views
