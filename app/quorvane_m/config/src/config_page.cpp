#include "quorvane_m/config/config_page.h"

#include "config_texts.h"
#include "quorvane_m/component_grid/component_grid.h"
#include "quorvane_m/config/topology_list.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_alert.h"
#include "quorvane_m/connection/connection_badges.h"
#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/device_lock_cubit.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/signals/inactive_ai_signals_cubit.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvanem/common/async.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/model_image.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/theme.h"
#include "style_toggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace config {

namespace {

void logErrors(const std::exception_ptr& error)
{
    shell::logError(error);
}

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 20pt; background: transparent"));
    return label;
}

// Eats every tap and key on the body while the connection is down; draws nothing.
class InputBarrier : public QWidget
{
public:
    explicit InputBarrier(QWidget* parent) : QWidget(parent)
    {
        setObjectName("ConfigInputBarrier");
        setFocusPolicy(Qt::StrongFocus);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

// The body with the barrier over it.
class BodyFrame : public QWidget
{
public:
    BodyFrame(QWidget* body, QWidget* barrier, QWidget* parent)
        : QWidget(parent), m_body(body), m_barrier(barrier)
    {
        body->setParent(this);
        barrier->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_body->setGeometry(rect());
        m_barrier->setGeometry(rect());
        m_barrier->raise();
    }

private:
    QWidget* m_body;
    QWidget* m_barrier;
};

} // namespace

// --- ConfigMasterDetail ---

ConfigMasterDetail::ConfigMasterDetail(QWidget* firstPage, QWidget* parent)
    : QWidget(parent), m_divider(new QWidget(this)),
      m_pane(new ui_kit::NavigationStack(firstPage, this))
{
    setObjectName("ConfigMasterDetail");
    m_divider->setObjectName("ConfigMasterDetailDivider");
    m_divider->setAttribute(Qt::WA_StyledBackground);
    m_divider->setStyleSheet(QStringLiteral("background: #3A3A3A"));
    m_pane->setObjectName("ConfigPane");
}

int ConfigMasterDetail::masterWidthFor(int width)
{
    return std::clamp(static_cast<int>(width * kMasterShare), kMasterMinimum, kMasterMaximum);
}

void ConfigMasterDetail::setMaster(QWidget* master)
{
    m_master = master;
    if (master) {
        master->setParent(this);
        master->show();
    }
    place();
}

void ConfigMasterDetail::resizeEvent(QResizeEvent*)
{
    place();
}

void ConfigMasterDetail::place()
{
    const int masterWidth = masterWidthFor(width());
    if (m_master)
        m_master->setGeometry(0, 0, masterWidth, height());
    m_divider->setGeometry(masterWidth, 0, 1, height());
    m_pane->setGeometry(masterWidth + 1, 0, std::max(0, width() - masterWidth - 1), height());
}

// --- ConfigPage ---

ConfigPage::ConfigPage(ConfigPageDeps deps, ConfigPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs))
{
    setObjectName("ConfigPage");
    // Creation order: the style, the page's inactive-signal warnings, the
    // shared holders' request, the tree-changed subscription.
    m_style = m_inputs.style ? m_inputs.style : std::make_shared<ConfigStyleNotifier>();
    m_inactive = std::make_unique<signals_feature::InactiveAiSignalsCubit>(
        signals_feature::aiChannelsQuery(m_deps.repository.facade()),
        m_deps.inactiveClock ? *m_deps.inactiveClock : signals_feature::SteadyClock::instance());
    m_deps.components.add(component::DeviceComponentsGetEvent{m_inputs.deviceId});
    if (m_deps.calls.watchFunctionBlockTypes)
        m_deps.calls.watchFunctionBlockTypes(this, [this] { functionBlockTypesFetched(); });
    connect(&m_deps.repository.facade(), &bridge::OpenDAQFlutter::onTreeChanged, this,
            [this](const bridge::DeviceStructure&) {
                if (!m_refresher) {
                    m_refresher = std::make_unique<connection::DebouncedRefresher>(
                        [self = QPointer<ConfigPage>(this)]() -> QCoro::Task<> {
                            if (!self)
                                co_return;
                            self->invalidateTreeCache();
                            self->m_deps.components.add(
                                component::DeviceComponentsGetEvent{self->m_inputs.deviceId});
                        },
                        kTreeRefreshDelay, m_deps.clock);
                }
                m_refresher->trigger();
            });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (isPushed()) {
        m_appBar = new QWidget(this);
        m_appBar->setObjectName("ConfigAppBar");
        m_appBar->setAttribute(Qt::WA_StyledBackground);
        m_appBar->setStyleSheet(QStringLiteral("#ConfigAppBar { background: #1A1A1A; }"));
        m_appBar->setFixedHeight(56);
        column->addWidget(m_appBar);
    }

    QWidget* content = buildContent();
    auto* alert = new connection::ConnectionAlert(content, false, m_deps.connect, m_deps.status);
    if (isWalkthroughDue()) {
        m_controller = new tooltip_overlay::TooltipController(this);
        const QPointer<ConfigPage> self(this);
        auto* scaffold = new tooltip_overlay::OverlayTooltipScaffold(
            [alert](QWidget*) { return alert; }, *m_controller, QColor(33, 150, 243, 51),
            [self]() -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                co_await self->m_deps.clock.sleep(kWalkthroughDelay);
                if (!self || !self->isWalkthroughDue() || !self->m_controller)
                    co_return false;
                self->m_controller->start(self->m_startIndex);
                co_return true;
            },
            this);
        m_scaffold = scaffold;
        column->addWidget(scaffold, 1);
    } else {
        column->addWidget(alert, 1);
    }

    m_deps.components.listen(
        this, [this](const component::DeviceComponentsState& state) { onComponentsState(state); });
    m_deps.connect.listen(this, [this](const connection::ConnectState& state) {
        if (std::holds_alternative<connection::DisconnectLoadingState>(state) ||
            std::holds_alternative<connection::DisconnectSuccessState>(state)) {
            m_style->setValue(ConfigStyle::component);
            m_section = TopologySection::channels;
            m_lastTree.reset();
            m_channelIds.clear();
            invalidateTreeCache();
            m_deps.components.add(component::DeviceComponentsClearEvent{});
            m_inactive->clear();
        } else if (std::holds_alternative<connection::ConnectToDeviceSuccessState>(state)) {
            m_deps.components.add(component::DeviceComponentsGetEvent{m_inputs.deviceId});
        }
        onConnectState();
    });
    // The lock and the connection decide what the cards allow: drawn again,
    // without asking the device anything.
    const auto redraw = [this](const auto&) {
        refreshBody();
        drawList(false);
    };
    m_deps.status.listen(this, redraw);
    m_deps.locks.listen(this, redraw);
    connect(m_style.get(), &ConfigStyleNotifier::changed, this, [this] { refreshBody(); });

    onComponentsState(m_deps.components.state());
    refreshBody();
}

ConfigPage::~ConfigPage()
{
    if (m_refresher)
        m_refresher->dispose();
    m_inactive->close();
}

bool ConfigPage::isPushed() const
{
    return !m_inputs.deviceId.isEmpty() || !m_inputs.parentId.isEmpty() ||
           m_inputs.title.has_value();
}

QWidget* ConfigPage::buildContent()
{
    m_body = new QStackedWidget();
    m_body->setObjectName("ConfigBody");
    m_notConnected = centredText(Texts::pleaseConnectToADevice, m_body);
    m_narrow = new QWidget(m_body);
    auto* narrowColumn = new QVBoxLayout(m_narrow);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    m_list = new TopologyList(*this, m_narrow);
    narrowColumn->addWidget(m_list);
    m_gridHolder = new QWidget(m_body);
    auto* gridColumn = new QVBoxLayout(m_gridHolder);
    gridColumn->setContentsMargins(10, 10, 10, 10);
    m_body->addWidget(m_notConnected);
    m_body->addWidget(m_narrow);
    m_body->addWidget(m_gridHolder);
    m_lockLayer = new InputBarrier(nullptr);
    m_bodyFrame = new BodyFrame(m_body, m_lockLayer, nullptr);
    return m_bodyFrame;
}

QWidget* ConfigPage::bodyWidget() const
{
    return m_body->currentWidget();
}

bool ConfigPage::connected() const
{
    return m_deps.connect.isConnected();
}

bool ConfigPage::screenLocked() const
{
    return !m_deps.status.connected();
}

bool ConfigPage::windowWide() const
{
    return window()->width() >= kWideFrom;
}

QString ConfigPage::shownId() const
{
    if (!m_inputs.deviceId.isEmpty())
        return m_inputs.deviceId;
    if (const auto device = m_deps.devices.device())
        return device->id.value_or(QString());
    return {};
}

bool ConfigPage::isWalkthroughDue() const
{
    const shell::Walkthrough& walkthrough = m_deps.appSettings.walkthrough;
    return !m_walkthroughFinished && walkthrough.enabled && !walkthrough.configPage;
}

void ConfigPage::setSection(TopologySection section)
{
    m_section = section;
    drawList(false);
}

void ConfigPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (windowWide() != m_wide)
        refreshBody();
    else if (m_appBar && event->oldSize().width() != width())
        refreshAppBar(); // the title's room and the picture follow the width
}

void ConfigPage::onComponentsState(const component::DeviceComponentsState& state)
{
    if (std::holds_alternative<component::DeviceComponentsLoadingState>(state)) {
        // A reload keeps the loaded content on screen.
        if (!m_structure)
            m_list->showLoading();
    } else if (const auto* success = std::get_if<component::DeviceComponentsSuccessState>(&state)) {
        m_structure = success->structure;
        drawList(true);
        if (m_grid)
            m_grid->deviceComponentsLoaded();
    } else if (std::holds_alternative<component::DeviceComponentsFailureState>(state)) {
        m_structure.reset();
        if (m_deps.devices.device())
            m_list->showFailure();
        else
            m_list->showNothing();
    } else {
        m_structure.reset();
        m_list->showNothing();
    }
}

void ConfigPage::onConnectState()
{
    if (!connected())
        m_startIndex = 0;
    refreshBody();
}

void ConfigPage::refreshBody()
{
    m_lockLayer->setVisible(screenLocked());
    refreshAppBar();
    if (!connected()) {
        m_body->setCurrentWidget(m_notConnected);
        return;
    }
    if (m_style->value() == ConfigStyle::grid) {
        refreshGrid();
        m_body->setCurrentWidget(m_gridHolder);
        return;
    }
    const bool wasWide = m_wide;
    m_wide = windowWide();
    const QString shown = shownId();
    if (m_wide && !m_selection && !m_statusPane && !m_pickerPane && !shown.isEmpty())
        m_selection = shown;
    if (m_wide) {
        if (!m_masterDetail) {
            // The pane's first page is built once; only the operations replace it.
            m_masterDetail =
                new ConfigMasterDetail(componentPaneOrPlaceholder(m_selection.value_or(QString())));
            m_body->addWidget(m_masterDetail);
        }
        if (m_list->parentWidget() != m_masterDetail)
            m_masterDetail->setMaster(m_list);
        m_body->setCurrentWidget(m_masterDetail);
    } else {
        if (m_list->parentWidget() != m_narrow) {
            m_narrow->layout()->addWidget(m_list);
            m_list->show();
        }
        m_body->setCurrentWidget(m_narrow);
    }
    // Steps drawn while the overview was in front play, or come back, now.
    if (m_scaffold && isWalkthroughDue())
        m_scaffold->stepsAdded();
    // A width across the threshold redraws the list without asking the device.
    if (m_structure && (wasWide != m_wide || m_listWide != m_wide))
        drawList(false);
}

void ConfigPage::refreshGrid()
{
    if (!m_deps.makeGrid)
        return;
    const QString resolved = m_resolvedId.isEmpty() ? shownId() : m_resolvedId;
    const QString id = resolved == QLatin1String(kRootDeviceId) ? QString() : resolved;
    const bool disconnected = screenLocked();
    if (m_grid && m_gridId == id) {
        m_grid->setDisconnected(disconnected);
        return;
    }
    delete m_grid;
    const auto device = m_deps.devices.device();
    const bool viewOnly = device && device->clientType == connection::ClientType::viewOnly;
    m_grid = m_deps.makeGrid(m_gridHolder, id, disconnected, viewOnly);
    m_gridId = id;
    if (m_grid)
        m_gridHolder->layout()->addWidget(m_grid);
}

void ConfigPage::refreshAppBar()
{
    if (!m_appBar)
        return;
    delete m_appBar->layout();
    for (QWidget* child : m_appBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    m_barTitle = nullptr;
    m_barPicture = nullptr;
    m_barToggle = nullptr;
    auto* row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new QPushButton(QStringLiteral("arrow_back"), m_appBar);
    back->setObjectName("ConfigBackButton");
    back->setFont(ui_kit::iconFont(24));
    back->setFlat(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    connect(back, &QPushButton::clicked, this, [this] { onBackRequested(); });
    row->addWidget(back);
    const auto device = m_deps.devices.device();
    if (!connected() || !device) {
        row->addStretch(1);
        return;
    }
    const bool overviewOffered = connection::isQuorvaneDevice(*device);
    if (!overviewOffered && m_style->value() != ConfigStyle::component) {
        const QSignalBlocker quiet(m_style.get());
        m_style->setValue(ConfigStyle::component);
    }
    const QString deviceName =
        device->deviceName.value_or(QString()).isEmpty() ? Texts::device : *device->deviceName;
    auto* middle = new QWidget(m_appBar);
    auto* middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->addStretch(1);
    bool withToggle = false;
    QString title;
    if (m_style->value() == ConfigStyle::grid) {
        title = Texts::overviewTitle;
        withToggle = true;
    } else if (!m_inputs.title) {
        title = deviceName;
        if (m_inputs.parentId.isEmpty()) {
            withToggle = true;
            if (window()->width() > 480 || !overviewOffered) {
                auto* picture = new QLabel(middle);
                picture->setObjectName("ConfigBarPicture");
                picture->setPixmap(ui_kit::modelImage(device->deviceModel.value_or(QString()),
                                                      QColor::fromRgba(0xFF828282), 40));
                middleRow->addWidget(picture);
                middleRow->addSpacing(10);
                m_barPicture = picture;
            }
        }
    } else {
        const QString parentName = m_inputs.parentName.value_or(QString());
        title = parentName.isEmpty() ? *m_inputs.title : parentName + " | " + *m_inputs.title;
    }
    QWidget* toggleWidget = nullptr;
    if (withToggle) {
        std::vector<ConfigStyle> values{ConfigStyle::component};
        if (overviewOffered)
            values.push_back(ConfigStyle::grid);
        auto* toggle = detail::makeStyleToggle(values, m_style, m_appBar);
        toggle->setObjectName("ConfigStyleToggle");
        toggle->setFixedWidth(overviewOffered ? 210 : 110);
        toggleWidget = toggle;
        m_barToggle = toggle;
    }
    auto* badge = new connection::ViewClientBadge(m_deps.devices, m_appBar);

    // The title is centred in the room the other pieces leave, cut with an ellipsis.
    m_barTitle = new QLabel(middle);
    m_barTitle->setObjectName("ConfigBarTitle");
    m_barTitle->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold"));
    m_barTitle->setToolTip(title);
    const QFontMetrics metrics(m_barTitle->font());
    const int others = ui_kit::kTouchTarget + 24 + (toggleWidget ? toggleWidget->width() + 8 : 0) +
                       (badge->isHidden() ? 0 : badge->sizeHint().width() + 8) +
                       (m_barPicture ? 50 : 0);
    const int room = std::max(40, m_appBar->width() - others);
    m_barTitle->setText(metrics.elidedText(title, Qt::ElideRight, room));
    middleRow->addWidget(m_barTitle);
    middleRow->addStretch(1);
    row->addWidget(middle, 1);
    if (toggleWidget)
        row->addWidget(toggleWidget);
    row->addWidget(badge);
}

TopologyContext ConfigPage::makeContext()
{
    TopologyContext context{*this, m_structure.value_or(bridge::DeviceStructure{})};
    context.device = m_device;
    context.resolvedId = m_resolvedId;
    context.locked = m_deps.devices.isDeviceLocked(m_resolvedId);
    if (m_inputs.title)
        context.deviceName = *m_inputs.title;
    else if (m_device && m_device->deviceName && !m_device->deviceName->isEmpty())
        context.deviceName = *m_device->deviceName;
    else
        context.deviceName = Texts::device;
    context.groupConnected = m_deps.devices.deviceGroupId().has_value();
    context.mayAddSubDevices = context.structure.canAddDevices && !context.locked;
    const bool viewOnly = m_device && m_device->clientType == connection::ClientType::viewOnly;
    context.mayRemoveGroupMembers =
        context.mayAddSubDevices &&
        m_deps.users.hasPermission(shell::AppPermission::canRemoveDevice) && !screenLocked() &&
        !context.locked && !viewOnly;
    context.mainPage = isMainPage();
    context.wide = m_wide;
    context.disconnected = screenLocked();
    context.walkthroughDue = isWalkthroughDue();

    // The member record of a group member's page, as a copy on the page's id
    // with the connection's client type.
    context.shownDevice = m_device;
    if (context.groupConnected && !m_inputs.deviceId.isEmpty()) {
        std::optional<connection::OpenDAQDevice> member;
        if (m_inputs.serialNumber) {
            member = m_deps.devices.getConnectedSubDevice(*m_inputs.serialNumber);
            if (!member)
                member = m_deps.discovery.findBySerialNumber(*m_inputs.serialNumber);
        } else {
            member = m_deps.devices.getConnectedSubDeviceById(m_inputs.deviceId);
        }
        if (member) {
            member->id = m_inputs.deviceId;
            member->clientType = m_device ? m_device->clientType : connection::ClientType::control;
            context.shownDevice = member;
        }
    }
    return context;
}

void ConfigPage::drawList(bool withCalls)
{
    if (!m_structure)
        return;
    // The device as it is now, and the id the cards work with.
    m_device = m_deps.devices.device();
    if (!m_inputs.deviceId.isEmpty())
        m_resolvedId = m_inputs.deviceId;
    else
        m_resolvedId = m_device ? m_device->id.value_or(QString()) : QString();
    if (!m_device) {
        m_list->showNothing();
        return;
    }
    m_listWide = m_wide;
    TopologyContext context = makeContext();
    if (withCalls && !context.locked) {
        if (m_deps.calls.fetchFunctionBlockTypes)
            m_deps.calls.fetchFunctionBlockTypes(m_resolvedId);
        if (connection::isQuorvaneDevice(*m_device))
            common::runDetached(m_inactive->refresh(), logErrors);
    }
    if (m_deps.calls.heldFunctionBlockTypes)
        if (auto held = m_deps.calls.heldFunctionBlockTypes(m_resolvedId))
            m_offeredTypes = *held;

    const bridge::DeviceStructure& structure = context.structure;
    if (m_pendingId && structure.functionBlocks.contains(*m_pendingId))
        m_pendingId.reset();
    if (m_wide && m_selection && m_selection != m_pendingId && *m_selection != m_resolvedId) {
        const QString& id = *m_selection;
        const bool found = structure.functionBlocks.contains(id) ||
                           structure.channels.contains(id) || m_channelIds.contains(id) ||
                           structure.device.contains(id) || structure.subDevices.contains(id) ||
                           structure.syncComponents.contains(id);
        if (!found)
            resetPaneToDevice(m_resolvedId);
    }
    if (withCalls) {
        if (m_deps.calls.startSystemMonitor)
            m_deps.calls.startSystemMonitor();
        if (m_deps.calls.startXcp)
            m_deps.calls.startXcp(m_resolvedId);
    }
    m_list->showStructure(context);
    // The CONFIG tab's page is made before any device is there: its steps exist only now.
    if (context.walkthroughDue && m_scaffold)
        m_scaffold->stepsAdded();
    Q_EMIT listDrawn(withCalls);
}

void ConfigPage::functionBlockTypesFetched()
{
    if (!m_deps.calls.heldFunctionBlockTypes)
        return;
    const auto held = m_deps.calls.heldFunctionBlockTypes(m_resolvedId);
    const auto count = held ? held->size() : 0;
    if (count != m_offeredTypes.size())
        drawList(false);
}

void ConfigPage::setLastTree(std::optional<bridge::TreeNode> tree)
{
    m_lastTree = std::move(tree);
}

QWidget* ConfigPage::componentPaneOrPlaceholder(const QString& id)
{
    if (!id.isEmpty() && m_deps.panes.componentPage) {
        const QPointer<ConfigPage> self(this);
        if (QWidget* page = m_deps.panes.componentPage({id,
                                                        true,
                                                        [self] {
                                                            if (self)
                                                                self->refreshComponents();
                                                        },
                                                        {}}))
            return page;
    }
    auto* placeholder = centredText(Texts::selectAComponent, nullptr);
    placeholder->setObjectName("ConfigPanePlaceholder");
    return placeholder;
}

void ConfigPage::setPanePage(QWidget* page)
{
    if (!m_masterDetail) {
        delete page;
        return;
    }
    m_masterDetail->pane().replace(page);
}

void ConfigPage::openComponent(const QString& componentId, const QString&,
                               const QString& parentName)
{
    if (m_wide && m_masterDetail) {
        m_selection = componentId;
        m_statusPane = false;
        m_pickerPane = false;
        setPanePage(componentPaneOrPlaceholder(componentId));
        drawList(false);
        return;
    }
    if (!m_deps.panes.componentPage)
        return;
    QWidget* page = m_deps.panes.componentPage({componentId, false, {}, parentName});
    auto* stack = ui_kit::NavigationStack::of(this);
    if (!page || !stack) {
        delete page;
        return;
    }
    const QPointer<ConfigPage> self(this);
    common::runDetached(
        [](QCoro::Task<QVariant> closing, QPointer<ConfigPage> page) -> QCoro::Task<> {
            co_await std::move(closing);
            if (!page)
                co_return;
            page->invalidateTreeCache();
            page->m_deps.components.add(
                component::DeviceComponentsGetEvent{page->m_inputs.deviceId});
        }(stack->push(page), self),
        logErrors);
}

void ConfigPage::openComponentStatus()
{
    if (m_wide && m_masterDetail) {
        m_statusPane = true;
        m_selection.reset();
        m_pickerPane = false;
        QWidget* page = m_deps.panes.componentStatusPage
                            ? m_deps.panes.componentStatusPage(m_resolvedId, true)
                            : nullptr;
        setPanePage(page ? page : componentPaneOrPlaceholder({}));
        drawList(false);
        return;
    }
    if (!m_deps.panes.componentStatusPage)
        return;
    if (auto* stack = ui_kit::NavigationStack::of(this))
        if (QWidget* page = m_deps.panes.componentStatusPage(m_resolvedId, false))
            common::runDetached(
                [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
                    co_await std::move(closing);
                }(stack->push(page)),
                logErrors);
}

void ConfigPage::openFunctionBlockPicker()
{
    if (!m_masterDetail)
        return;
    m_pickerPane = true;
    m_selection.reset();
    m_statusPane = false;
    const QPointer<ConfigPage> self(this);
    QWidget* page = m_deps.panes.functionBlockPicker
                        ? m_deps.panes.functionBlockPicker(m_resolvedId,
                                                           [self](const QString& added) {
                                                               if (!self)
                                                                   return;
                                                               self->m_pendingId = added;
                                                               self->openComponent(added, added);
                                                           })
                        : nullptr;
    setPanePage(page ? page : componentPaneOrPlaceholder({}));
    drawList(false);
}

void ConfigPage::refreshComponents()
{
    invalidateTreeCache();
    m_deps.components.add(component::DeviceComponentsGetEvent{m_inputs.deviceId});
}

void ConfigPage::invalidateTreeCache()
{
    m_treeKey.clear();
    m_treeRequest.reset();
}

void ConfigPage::resetPaneToDevice(const QString& id)
{
    const QPointer<ConfigPage> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (!self || !self->m_masterDetail)
            return;
        self->m_selection = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        self->m_statusPane = false;
        self->m_pickerPane = false;
        self->setPanePage(self->componentPaneOrPlaceholder(id));
        self->drawList(false);
    });
}

std::shared_ptr<TreeRequest> ConfigPage::deviceTreeFuture(const QString& id,
                                                          const bridge::ComponentNames& channels)
{
    const QString key = treeCacheKey(id, channels);
    if (key == m_treeKey && m_treeRequest)
        return m_treeRequest;
    m_treeKey = key;
    m_treeRequest = TreeRequest::start(m_deps.repository.getComponent(id));
    return m_treeRequest;
}

void ConfigPage::openMemberPage(const ConfigPageInputs& member)
{
    auto* stack = ui_kit::NavigationStack::of(this);
    if (!stack)
        return;
    auto* page = new ConfigPage(m_deps, member);
    common::runDetached(
        [](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(stack->push(page)),
        logErrors);
}

void ConfigPage::onBackRequested()
{
    // Only a page left by the operator asks for its opener's device; one
    // removed with the whole stack asks nothing.
    m_deps.components.add(component::DeviceComponentsGetEvent{m_inputs.parentId});
    if (auto* stack = ui_kit::NavigationStack::of(this))
        stack->pop();
}

void ConfigPage::finishWalkthrough()
{
    m_deps.appSettings.walkthrough.configPage = true;
    m_deps.storage.writeWalkthrough(m_deps.appSettings.walkthrough);
    m_walkthroughFinished = true;
    if (m_controller)
        m_controller->deleteLater();
    m_controller = new tooltip_overlay::TooltipController(this);
    m_section = TopologySection::functionBlocks;
    // After the bubble's own handling of the tap.
    const QPointer<ConfigPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->drawList(false);
    });
}

} // namespace config
