#include "quorvane_m/connection/connect_page.h"

#include "connection_widgets.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_badges.h"
#include "quorvane_m/connection/connection_utilities.h"
#include "quorvane_m/connection/device_status_card.h"
#include "quorvane_m/connection/discovery_bloc.h"
#include "quorvane_m/connection/discovery_repository.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/model_image.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace connection {

namespace {

using detail::primaryButton;

QLabel* text(const QString& content, int size, QWidget* parent, bool bold = false,
             const QColor& colour = ui_kit::colors::white)
{
    return detail::styledText(content, size, parent, bold, colour);
}

QWidget* card(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName("DeviceCard");
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet("#DeviceCard { background: " + ui_kit::colors::card.name() +
                          "; border-radius: 10px; }");
    return widget;
}

QString orDash(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("—");
}

QPixmap pictureOf(const OpenDAQDevice& device, int size)
{
    if (device.isGroupedDevice)
        return ui_kit::modelPicture(ui_kit::ModelPicture::hub, ui_kit::colors::primary, size);
    if (device.isSimulator)
        return ui_kit::modelPicture(ui_kit::ModelPicture::simulator, ui_kit::colors::grey, size);
    return ui_kit::modelImage(device.deviceModel.value_or(QString()), ui_kit::colors::grey, size);
}

const std::pair<ClientType, const char*> kClientTypes[] = {
    {ClientType::control, "Control"},
    {ClientType::exclusiveControl, "Exclusive control"},
    {ClientType::viewOnly, "View only"}};

} // namespace

ConnectPage::ConnectPage(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies)
{
    setObjectName("ConnectPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#ConnectPage { background: " + ui_kit::colors::background.name() + "; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    auto* inner = new QWidget(scroll);
    inner->setObjectName("ConnectPageBody");
    inner->setStyleSheet("#ConnectPageBody { background: " + ui_kit::colors::background.name() +
                         "; }");
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The connected device.
    m_connected = card(inner);
    m_connectedColumn = new QVBoxLayout(m_connected);
    m_connectedColumn->setContentsMargins(16, 12, 16, 12);
    column->addWidget(m_connected);

    // Connect by string.
    auto* typed = card(inner);
    auto* typedColumn = new QVBoxLayout(typed);
    typedColumn->setContentsMargins(16, 12, 16, 12);
    typedColumn->addWidget(text("Connect by connection string", 16, typed, true));
    auto* typedRow = new QHBoxLayout;
    m_field = new QLineEdit(typed);
    m_field->setObjectName("ConnectionStringField");
    m_field->setPlaceholderText("daq.nd://192.168.1.10");
    m_field->setMinimumHeight(ui_kit::kTouchTarget);
    m_field->setStyleSheet("QLineEdit { background: #1E1E1E; color: white; border: 1px solid "
                           "#555; border-radius: 6px; padding: 0 10px; font-size: 15px; }");
    m_clientType = new QComboBox(typed);
    m_clientType->setObjectName("ClientTypeChoice");
    m_clientType->setMinimumHeight(ui_kit::kTouchTarget);
    for (const auto& [type, label] : kClientTypes)
        m_clientType->addItem(label, static_cast<int>(type));
    m_connectString = primaryButton("CONNECT", typed);
    m_connectString->setObjectName("ConnectStringButton");
    typedRow->addWidget(m_field, 1);
    typedRow->addWidget(m_clientType);
    typedRow->addWidget(m_connectString);
    typedColumn->addLayout(typedRow);
    m_hint = text("Enter a connection string such as daq.nd://192.168.1.10:7420", 13, typed, false,
                  ui_kit::colors::hint);
    typedColumn->addWidget(m_hint);
    column->addWidget(typed);
    connect(m_field, &QLineEdit::textChanged, this, [this] { validateField(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { connectToTypedString(); });
    connect(m_connectString, &QPushButton::clicked, this, [this] { connectToTypedString(); });

    // The discovery list.
    auto* header = new QHBoxLayout;
    header->addWidget(text("Devices", 20, inner, true), 1);
    m_refresh = primaryButton("REFRESH", inner);
    m_refresh->setObjectName("RefreshButton");
    header->addWidget(m_refresh);
    column->addLayout(header);
    m_listState = text(QString(), 14, inner, false, ui_kit::colors::hint);
    column->addWidget(m_listState);
    m_listColumn = new QVBoxLayout;
    m_listColumn->setSpacing(8);
    column->addLayout(m_listColumn);
    column->addStretch(1);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshDiscovery(); });

    m_deps.discoveryBloc.listen(this, [this](const DiscoveryState&) {
        rebuildList();
        refreshBusy();
    });
    m_deps.connectBloc.listen(this, [this](const ConnectState& state) {
        if (const auto* failed = std::get_if<ConnectToDeviceFailedState>(&state))
            ui_kit::NoticeHost::of(this)->show(failed->message, ui_kit::NoticeColor::red);
        if (const auto* failed = std::get_if<DisconnectFailedState>(&state))
            ui_kit::NoticeHost::of(this)->show(failed->message, ui_kit::NoticeColor::red);
        rebuildConnected();
        rebuildList();
        refreshBusy();
    });

    validateField();
    rebuildConnected();
    rebuildList();
    refreshBusy();
    if (m_deps.discoveryBloc.holds<DiscoveryInitialState>())
        refreshDiscovery();
}

void ConnectPage::refreshDiscovery()
{
    common::runDetached(m_deps.discoveryBloc.add(DiscoveryStartEvent{}),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

ClientType ConnectPage::selectedClientType() const
{
    return static_cast<ClientType>(m_clientType->currentData().toInt());
}

void ConnectPage::setSelectedClientType(ClientType type)
{
    m_clientType->setCurrentIndex(m_clientType->findData(static_cast<int>(type)));
}

void ConnectPage::connectTo(const OpenDAQDevice& device)
{
    ConnectToDeviceEvent event;
    event.device = device;
    event.connectionString = device.deviceConnectionString.value_or(QString());
    event.clientType = selectedClientType();
    event.grouped = device.isGroupedDevice;
    common::runDetached(m_deps.connectBloc.add(std::move(event)),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void ConnectPage::connectToTypedString()
{
    const QString typed = m_field->text().trimmed();
    if (!ConnectionUtilities::isValidConnectionString(typed)) {
        validateField();
        return;
    }
    ConnectToDeviceEvent event;
    event.connectionString = typed;
    event.clientType = selectedClientType();
    common::runDetached(m_deps.connectBloc.add(std::move(event)),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void ConnectPage::disconnectDevice()
{
    common::runDetached(m_deps.connectBloc.add(DisconnectEvent{}),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void ConnectPage::validateField()
{
    const QString typed = m_field->text().trimmed();
    const bool valid = ConnectionUtilities::isValidConnectionString(typed);
    const bool busy = m_deps.connectBloc.holds<ConnectToDeviceLoadingState>() ||
                      m_deps.connectBloc.holds<DisconnectLoadingState>();
    m_connectString->setEnabled(valid && !busy);
    if (typed.isEmpty() || valid) {
        m_hint->setText("Enter a connection string such as daq.nd://192.168.1.10:7420");
        m_hint->setStyleSheet("color: " + ui_kit::colors::hint.name(QColor::HexArgb) +
                              "; font-size: 13px; background: transparent");
    } else {
        m_hint->setText("Invalid connection string");
        m_hint->setStyleSheet("color: " + ui_kit::colors::red.name() +
                              "; font-size: 13px; background: transparent");
    }
}

void ConnectPage::refreshBusy()
{
    const bool connecting = m_deps.connectBloc.holds<ConnectToDeviceLoadingState>() ||
                            m_deps.connectBloc.holds<DisconnectLoadingState>();
    const bool discovering = m_deps.discoveryBloc.holds<DiscoveryLoadingState>();
    m_refresh->setEnabled(!discovering && !connecting);
    m_refresh->setText(discovering ? "SEARCHING…" : "REFRESH");
    validateField();
}

QWidget* ConnectPage::deviceRow(const OpenDAQDevice& device, QWidget* parent)
{
    auto* row = card(parent);
    row->setProperty("serialNumber", device.deviceSerialNumber.value_or(QString()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(14);
    auto* picture = new QLabel(row);
    picture->setPixmap(pictureOf(device, 56));
    picture->setFixedSize(56, 56);
    line->addWidget(picture);

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    auto* title = text(orDash(device.deviceName), 17, row, true);
    title->setObjectName("DeviceName");
    details->addWidget(title);
    details->addWidget(
        text(QString("%1 · %2").arg(orDash(device.deviceModel), orDash(device.deviceSerialNumber)),
             14, row, false, ui_kit::colors::hint));
    QString address = orDash(device.deviceConnectionString);
    if (device.deviceIpv6 && !device.deviceIpv6->isEmpty())
        address += "  ·  " + *device.deviceIpv6;
    details->addWidget(text(address, 13, row, false, ui_kit::colors::hint));
    line->addLayout(details, 1);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    auto* online = text(device.isDiscovered ? "Online" : "Offline", 13, row, true,
                        device.isDiscovered ? ui_kit::colors::green : ui_kit::colors::grey);
    online->setObjectName("OnlineState");
    facts->addWidget(online, 0, Qt::AlignRight);
    if (device.isDiscovered)
        facts->addWidget(text(QString("Clients: %1").arg(device.connectedClients.size()), 13, row,
                              false, ui_kit::colors::hint),
                         0, Qt::AlignRight);
    if (device.isGroupedDevice)
        facts->addWidget(text("Group", 13, row, true, ui_kit::colors::primary), 0, Qt::AlignRight);
    line->addLayout(facts);

    const auto current = m_deps.devices.device();
    const bool isCurrent = current && m_deps.connectBloc.isConnected() &&
                           current->deviceSerialNumber == device.deviceSerialNumber;
    auto* action = primaryButton(isCurrent ? "CONNECTED" : "CONNECT", row);
    action->setObjectName("ConnectButton");
    action->setEnabled(!isCurrent && device.isDiscovered &&
                       !m_deps.connectBloc.holds<ConnectToDeviceLoadingState>());
    connect(action, &QPushButton::clicked, this, [this, device] { connectTo(device); });
    line->addWidget(action);
    return row;
}

void ConnectPage::rebuildList()
{
    for (QWidget* row : m_rows)
        row->deleteLater();
    m_rows.clear();
    if (m_deps.discoveryBloc.holds<DiscoveryLoadingState>() && m_deps.discovery.devices().isEmpty())
        m_listState->setText("Searching for devices…");
    else if (const auto* failed = m_deps.discoveryBloc.stateAs<DiscoveryFailedState>())
        m_listState->setText("Discovery failed: " + failed->message);
    else if (m_deps.discovery.devices().isEmpty())
        m_listState->setText("No devices found");
    else
        m_listState->setText(QString());
    m_listState->setVisible(!m_listState->text().isEmpty());
    QWidget* parent = m_listState->parentWidget();
    for (const OpenDAQDevice& device : m_deps.discovery.devices()) {
        QWidget* row = deviceRow(device, parent);
        m_listColumn->addWidget(row);
        m_rows.push_back(row);
    }
}

void ConnectPage::rebuildConnected()
{
    while (QLayoutItem* item = m_connectedColumn->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const auto device = m_deps.devices.device();
    const bool connected = m_deps.connectBloc.isConnected() && device;
    m_connected->setVisible(connected);
    if (!connected)
        return;
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(m_connected);
    picture->setPixmap(pictureOf(*device, 64));
    top->addWidget(picture);
    auto* details = new QVBoxLayout;
    details->addWidget(text("Connected to", 13, m_connected, false, ui_kit::colors::hint));
    auto* name = text(orDash(device->deviceName), 20, m_connected, true);
    name->setObjectName("ConnectedDeviceName");
    details->addWidget(name);
    details->addWidget(text(
        QString("%1 · %2").arg(orDash(device->deviceModel), orDash(device->deviceSerialNumber)), 14,
        m_connected, false, ui_kit::colors::hint));
    top->addLayout(details, 1);
    top->addWidget(new SyncErrorBadge(m_deps.devices, m_connected));
    top->addWidget(new ViewClientBadge(m_deps.devices, m_connected));
    auto* disconnectButton = primaryButton("DISCONNECT", m_connected, ui_kit::colors::red);
    disconnectButton->setObjectName("DisconnectButton");
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnectDevice(); });
    top->addWidget(disconnectButton);
    m_connectedColumn->addLayout(top);
    m_connectedColumn->addWidget(
        new DeviceStatusCard({m_deps.repository, m_deps.devices, m_deps.locks, m_deps.status},
                             device->id.value_or(QString()), m_connected));
}

} // namespace connection
