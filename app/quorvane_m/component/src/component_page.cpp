#include "quorvane_m/component/component_page.h"

#include "page_title_bar.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvane_m/connection/connection_badges.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <quorvanem/ui_kit/scroll_keeper.h>

namespace component {

namespace {

void logPageErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

// The title in one line, with an ellipsis when it has no room.
class ElidedTitle : public QLabel
{
public:
    explicit ElidedTitle(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        m_full = text;
        updateGeometry();
        elide();
    }
    // As wide as the whole text, yet willing to shrink to nothing.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(m_full) + 4, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }

    QString m_full;
};

} // namespace

QString functionBlockTypeText(FunctionBlockType type)
{
    switch (type) {
    case FunctionBlockType::math:
        return QStringLiteral("FunctionBlockType.math");
    case FunctionBlockType::storing:
        return QStringLiteral("FunctionBlockType.storing");
    case FunctionBlockType::generic:
        break;
    }
    return QStringLiteral("FunctionBlockType.generic");
}

namespace detail {

FunctionBlockType classify(const QString& localId)
{
    if (localId.contains(QLatin1String("QNStoringVrk")))
        return FunctionBlockType::storing;
    for (const char* math : {"QNIirFilter", "QNFirFilter", "QNDecimator", "QNStatistics"})
        if (localId.contains(QLatin1String(math)))
            return FunctionBlockType::math;
    return FunctionBlockType::generic;
}

QString componentLabel(const QString& name)
{
    if (name == QLatin1String("Sig"))
        return QStringLiteral("Signal");
    if (name == QLatin1String("FB"))
        return QStringLiteral("Function Block");
    if (name == QLatin1String("IP"))
        return QStringLiteral("Input Port");
    return name;
}

QString componentTitle(const QString& parentName, const QString& name)
{
    const QString label = componentLabel(name);
    return parentName.isEmpty() ? label : parentName + QStringLiteral(" | ") + label;
}

} // namespace detail

ComponentPage::ComponentPage(ComponentPageDeps deps, ComponentPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs))
{
    setObjectName("ComponentPage");
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* noDevice = new QLabel(shell::AppLocalizations::pleaseConnectToADevice, this);
    noDevice->setObjectName("ComponentPageNoDevice");
    noDevice->setAlignment(Qt::AlignCenter);
    noDevice->setWordWrap(true);
    noDevice->setStyleSheet(
        QStringLiteral("color: white; font-size: 20px; background: transparent"));
    m_noDevice = noDevice;
    m_column->addWidget(m_noDevice, 1);

    if (!m_inputs.embedded) {
        QHBoxLayout* row = nullptr;
        m_titleBar = detail::makePageTitleBar(this, QStringLiteral("ComponentPageTitleBar"), row);
        row->addStretch(1);
        auto* title = new ElidedTitle(m_titleBar);
        title->setObjectName("ComponentPageTitle");
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral(
            "color: white; font-size: 20px; font-weight: 500; background: transparent"));
        m_title = title;
        row->addWidget(m_title);
        auto* lock = new QLabel(QStringLiteral("lock"), m_titleBar);
        lock->setObjectName("ComponentPageLock");
        lock->setFont(ui_kit::iconFont(20));
        lock->setStyleSheet(QStringLiteral("color: white; background: transparent"));
        m_lock = lock;
        row->addWidget(m_lock);
        row->addStretch(1);
        row->addWidget(new connection::SyncErrorBadge(m_deps.devices, m_titleBar));
        m_column->addWidget(m_titleBar);
    }

    auto* scroll = new QScrollArea();
    scroll->setObjectName("ComponentPageBody");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_bodyHolder = scroll;
    m_alert = new connection::ConnectionAlert(scroll, false, m_deps.connect, m_deps.status, this);
    m_column->addWidget(m_alert, 1);

    m_deps.connect.listen(this, [this](const connection::ConnectState&) { onConnectState(); });
    m_deps.locks.listen(this, [this](const connection::DeviceLockState&) { redraw(); });
    m_deps.status.listen(
        this, [this](const connection::DeviceConnectionStatusChangeState&) { refreshBody(); });
    start();
}

ComponentPage::~ComponentPage()
{
    if (m_cubit)
        m_cubit->close();
}

void ComponentPage::start()
{
    m_cubit =
        std::make_unique<ComponentCubit>(m_deps.repository, m_inputs.componentId, m_deps.clock);
    m_cubit->listen(this, [this](const ComponentState&) { redraw(); });
    common::runDetached(m_cubit->get(), logPageErrors);
    fetchFunctionBlockTypes(m_inputs.componentId);
    redraw();
}

void ComponentPage::setComponentId(const QString& componentId)
{
    if (componentId == m_inputs.componentId)
        return;
    m_cubit->close();
    m_cubit.reset();
    m_inputs.componentId = componentId;
    m_deviceInfo.reset();
    m_deviceInfoRequested = false;
    start();
}

void ComponentPage::setActiveBusy(bool busy)
{
    m_activeBusy = busy;
    refreshBody();
}

void ComponentPage::onConnectState()
{
    const connection::ConnectState& state = m_deps.connect.state();
    if (!std::holds_alternative<connection::ConnectInitialState>(state) &&
        !std::holds_alternative<connection::ConnectToDeviceSuccessState>(state)) {
        common::runDetached(m_deps.discovery.add(connection::DiscoveryStartEvent{}), logPageErrors);
        if (m_deps.showMainPageOnSetup)
            if (auto* root = ui_kit::NavigationStack::rootOf(this)) {
                // The replacement may take this page with it.
                const QPointer<ComponentPage> self(this);
                m_deps.showMainPageOnSetup(*root);
                if (!self)
                    return;
            }
    }
    redraw();
}

bool ComponentPage::isLocked() const
{
    if (m_deps.devices.areAnyDevicesLocked())
        return true;
    const auto device = m_deps.devices.device();
    return device && device->clientType == bridge::ClientType::viewOnly;
}

bool ComponentPage::isDisconnected() const
{
    const auto* success =
        m_deps.status.stateAs<connection::DeviceConnectionStatusChangeSuccessState>();
    return success && !m_deps.status.connected();
}

FunctionBlockType ComponentPage::kind() const
{
    if (m_cubit->component() && (m_cubit->holds<ComponentGetSuccessState>() ||
                                 m_cubit->holds<ComponentUpdateSuccessState>()))
        return detail::classify(m_cubit->component()->localId);
    return FunctionBlockType::generic;
}

void ComponentPage::redraw()
{
    refreshTitle();
    refreshBody();
}

void ComponentPage::refreshTitle()
{
    const bool withDevice = m_deps.devices.device().has_value();
    m_noDevice->setVisible(!withDevice);
    m_alert->setVisible(withDevice);
    if (!m_titleBar)
        return;
    m_titleBar->setVisible(withDevice);
    const auto& component = m_cubit->component();
    static_cast<ElidedTitle*>(m_title)->setFullText(
        component ? detail::componentTitle(m_inputs.parentName, component->name) : QString());
    m_lock->setVisible(m_deps.devices.isDeviceLocked(m_inputs.componentId));
}

void ComponentPage::refreshBody()
{
    if (!m_deps.devices.device())
        return;
    // The body moves into new content (which hides it and hands its focus on): the page
    // stays where it was, the focus with the row it was on.
    const ui_kit::ScrollKeeper keeper(static_cast<QScrollArea*>(m_bodyHolder));
    const bool locked = isLocked();
    const bool disconnected = isDisconnected();
    QWidget* details = nullptr;
    if (const auto& component = m_cubit->component()) {
        ensureDeviceInfo(*component);
        details = detailsSection(*component, disconnected || locked);
    }
    auto* content = new QWidget();
    content->setObjectName("ComponentPageContent");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addStretch(1);
    QWidget* body = nullptr;
    if (m_deps.services.makeBody) {
        const ComponentBodyInputs inputs{
            kind(), *m_cubit, disconnected, locked, m_inputs.componentId, m_types, details};
        body = m_deps.services.makeBody(inputs, content);
    }
    if (!body) {
        body = details ? details : new QWidget();
    }
    body->setParent(content);
    body->setMaximumWidth(kBodyMaxWidth);
    row->addWidget(body, 1);
    row->addStretch(0);
    m_bodyWidget = body;
    m_details = details;
    auto* scroll = static_cast<QScrollArea*>(m_bodyHolder);
    // Later: a redraw may come from a control of the old content.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(content);
}

void ComponentPage::fetchFunctionBlockTypes(const QString& id)
{
    if (!m_deps.services.fetchFunctionBlockTypes)
        return;
    common::runDetached(
        [](QPointer<ComponentPage> self, QString id) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await self->m_deps.services.fetchFunctionBlockTypes(id);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                qDebug().noquote()
                    << QStringLiteral("getAvailableFunctionBlockTypes(%1) failed: "
                                      "%2\n%3")
                           .arg(id, shell::describeError(failure), shell::captureStack());
                if (!self || self->m_inputs.componentId != id)
                    co_return;
                self->m_types.clear();
                self->refreshBody();
                co_return;
            }
            // An answer for an id the page no longer shows is dropped.
            if (!self || self->m_inputs.componentId != id)
                co_return;
            self->m_types.clear();
            try {
                if (self->m_deps.services.heldFunctionBlockTypes)
                    if (const auto held = self->m_deps.services.heldFunctionBlockTypes(id))
                        self->m_types.append(*held);
            } catch (...) {
                qDebug().noquote() << shell::describeError(std::current_exception());
            }
            self->refreshBody();
        }(this, id),
        logPageErrors);
}

void ComponentPage::ensureDeviceInfo(const bridge::TreeNode& component)
{
    if (component.interfaceType != QLatin1String("IDevice") || m_deviceInfoRequested)
        return;
    m_deviceInfoRequested = true;
    ++m_deviceInfoReads;
    common::runDetached(
        [](QPointer<ComponentPage> self, QString pageId, QString deviceId) -> QCoro::Task<> {
            std::optional<bridge::NodePropertyList> info;
            try {
                info = co_await self->m_deps.repository.getDeviceInfo(deviceId);
            } catch (...) {
                qDebug().noquote() << QStringLiteral("getDeviceInfo failed: %1\n%2")
                                          .arg(shell::describeError(std::current_exception()),
                                               shell::captureStack());
                co_return;
            }
            if (!self || self->m_inputs.componentId != pageId)
                co_return;
            self->m_deviceInfo = std::move(info);
            self->refreshBody();
        }(this, m_inputs.componentId, component.globalId),
        logPageErrors);
}

} // namespace component
