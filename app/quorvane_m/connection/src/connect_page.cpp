/*
 * Shows the connected device, a client type choice, a connection string field and the list of
 * discovered devices, and turns clicks into events for the connect and discovery blocs. A click
 * starts a detached coroutine; the outcome comes back as a bloc state, and the listeners then
 * rebuild the card and the list from the repositories. List rows and the card's body are thrown
 * away and made anew, so whatever they read while being built, such as m_narrow or a busy state,
 * needs a rebuild to show. The controls that stay are kept current by refreshBusy and
 * validateField.
 */
#include "quorvane_m/connection/connect_page.h"

#include "connection_widgets.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/connection_alert.h"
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
#include "quorvanem/ui_kit/question_card.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/window_width_watcher.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace connection {

namespace {

using detail::primaryButton;

QLabel* text(const QString& content, int size, QWidget* parent, bool bold = false,
             const QColor& colour = ui_kit::colors::white)
{
    return detail::styledText(content, size, parent, bold, colour);
}

// A text that wraps rather than widening the page.
QLabel* wrappedText(const QString& content, int size, QWidget* parent, bool bold = false,
                    const QColor& colour = ui_kit::colors::white)
{
    QLabel* label = text(content, size, parent, bold, colour);
    label->setWordWrap(true);
    label->setMinimumWidth(0);
    return label;
}

// The rule is bound to the object name, so the background and rounded corners do not spread to
// child widgets. A caller that renames the card has to set a rule for the new name.
QWidget* card(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName("DeviceCard");
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet("#DeviceCard { background: " + ui_kit::colors::card.name() +
                          "; border-radius: 10px; }");
    return widget;
}

// A missing value and an empty one look the same to the user.
QString orDash(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("—");
}

// The group flag is tested first, so a grouped simulator gets the hub picture. A device without a
// model asks for the image of an empty model name.
QPixmap pictureOf(const OpenDAQDevice& device, int size)
{
    if (device.isGroupedDevice)
        return ui_kit::modelPicture(ui_kit::ModelPicture::hub, ui_kit::colors::primary, size);
    if (device.isSimulator)
        return ui_kit::modelPicture(ui_kit::ModelPicture::simulator, ui_kit::colors::grey, size);
    return ui_kit::modelImage(device.deviceModel.value_or(QString()), ui_kit::colors::grey, size);
}

// The order here is the order in the combo box. QComboBox selects the first item added to an empty
// box, so control is the initial choice.
const std::pair<ClientType, const char*> kClientTypeLabels[] = {
    {ClientType::control, "Control"},
    {ClientType::exclusiveControl, "Exclusive control"},
    {ClientType::viewOnly, "View only"}};

// Shared error handler for the detached coroutines. It touches no page member, so it still works
// when the page has gone before the coroutine fails.
void logFailure(const std::exception_ptr& error)
{
    shell::logError(error);
}

} // namespace

// Makes the lasting widgets once, connects them, listens to the blocs and then fills the page
// directly. The rebuild calls come last because they use m_listState, m_listColumn,
// m_connectedColumn and m_narrow, which have to be set by then.
ConnectPage::ConnectPage(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies)
{
    setObjectName("ConnectPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#ConnectPage { background: " + ui_kit::colors::background.name() + "; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar the content has to fit the width, which is why long texts wrap and
    // the narrow layout exists.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    auto* inner = new QWidget(scroll);
    inner->setObjectName("ConnectPageBody");
    inner->setStyleSheet("#ConnectPageBody { background: " + ui_kit::colors::background.name() +
                         "; }");
    scroll->setWidget(inner);
    // Hidden behind the connecting view, the scroll area misses its body's
    // growth; it sizes the body again when shown.
    m_scroll = scroll;
    scroll->installEventFilter(this);
    // The connecting view while a connect runs, the red bar while the
    // connection is down; the page itself in every other state.
    m_alert = new ConnectionAlert(scroll, true, m_deps.connectBloc, m_deps.status, this);
    outer->addWidget(m_alert);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The connected device: one body, made anew whenever it changes.
    m_connected = card(inner);
    // The new name no longer matches the rule set in card(), so the same look is given again under
    // this name.
    m_connected->setObjectName("ConnectedCard");
    m_connected->setStyleSheet("#ConnectedCard { background: " + ui_kit::colors::card.name() +
                               "; border-radius: 10px; }");
    m_connectedColumn = new QVBoxLayout(m_connected);
    m_connectedColumn->setContentsMargins(16, 12, 16, 12);
    column->addWidget(m_connected);

    // The client type of every new connection, from the list or by string.
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(12);
    auto* typeLabel = wrappedText("Client type for new connections", 15, inner, true);
    typeRow->addWidget(typeLabel, 1);
    m_clientType = new QComboBox(inner);
    m_clientType->setObjectName("ClientTypeChoice");
    m_clientType->setMinimumHeight(ui_kit::kTouchTarget);
    m_clientType->setStyleSheet(
        "QComboBox { background: #1E1E1E; color: white; border: 1px solid #555; border-radius: "
        "6px; padding: 0 10px; font-size: 15px; min-width: 150px; } QComboBox:disabled { color: " +
        ui_kit::colors::disabledText.name() +
        "; } QComboBox QAbstractItemView { background: "
        "#1E1E1E; color: white; selection-background-color: " +
        ui_kit::colors::primary.name() + "; }");
    // The enum value travels as item data, so selectedClientType depends on neither the label nor
    // the position.
    for (const auto& [type, label] : kClientTypeLabels)
        m_clientType->addItem(label, static_cast<int>(type));
    typeRow->addWidget(m_clientType);
    column->addLayout(typeRow);

    // Connect by string.
    auto* typed = card(inner);
    auto* typedColumn = new QVBoxLayout(typed);
    typedColumn->setContentsMargins(16, 12, 16, 12);
    typedColumn->addWidget(wrappedText("Connect by connection string", 16, typed, true));
    // A plain QBoxLayout, because relayoutForWidth turns its direction when the window gets
    // narrow.
    m_typedRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_field = new QLineEdit(typed);
    m_field->setObjectName("ConnectionStringField");
    m_field->setPlaceholderText("daq.nd://192.168.1.10");
    m_field->setMinimumHeight(ui_kit::kTouchTarget);
    m_field->setMinimumWidth(120);
    m_field->setStyleSheet("QLineEdit { background: #1E1E1E; color: white; border: 1px solid "
                           "#555; border-radius: 6px; padding: 0 10px; font-size: 15px; }");
    m_connectString = primaryButton("CONNECT", typed);
    m_connectString->setObjectName("ConnectStringButton");
    m_typedRow->addWidget(m_field, 1);
    m_typedRow->addWidget(m_connectString);
    typedColumn->addLayout(m_typedRow);
    m_hint = wrappedText("Enter a connection string such as daq.nd://192.168.1.10:7420", 13, typed,
                         false, ui_kit::colors::hint);
    typedColumn->addWidget(m_hint);
    column->addWidget(typed);
    connect(m_field, &QLineEdit::textChanged, this, [this] { validateField(); });
    // Return works even while the button is disabled, so connectToTypedString tests the string
    // itself.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { connectToTypedString(); });
    connect(m_connectString, &QPushButton::clicked, this, [this] { connectToTypedString(); });

    // The discovery list.
    auto* header = new QHBoxLayout;
    header->addWidget(text("Devices", 20, inner, true), 1);
    m_refresh = primaryButton("REFRESH", inner);
    m_refresh->setObjectName("RefreshButton");
    header->addWidget(m_refresh);
    column->addLayout(header);
    m_listState = wrappedText(QString(), 14, inner, false, ui_kit::colors::hint);
    column->addWidget(m_listState);
    m_listColumn = new QVBoxLayout;
    m_listColumn->setSpacing(8);
    column->addLayout(m_listColumn);
    column->addStretch(1);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshDiscovery(); });

    // The connected card does not depend on discovery, so the list and the busy controls are
    // enough here.
    m_deps.discoveryBloc.listen(this, [this](const DiscoveryState&) {
        rebuildList();
        refreshBusy();
    });
    // A failure is shown as a notice and the page is then rebuilt for any state, since the CONNECT
    // and REMOVE buttons, the DISCONNECT button and the status card all depend on it. After a
    // refused disconnect the bloc emits the connected state next, which rebuilds the page once
    // more.
    m_deps.connectBloc.listen(this, [this](const ConnectState& state) {
        if (const auto* failed = std::get_if<ConnectToDeviceFailedState>(&state))
            ui_kit::NoticeHost::of(this)->show(failed->message, ui_kit::NoticeColor::red);
        if (const auto* failed = std::get_if<DisconnectFailedState>(&state))
            ui_kit::NoticeHost::of(this)->show(failed->message, ui_kit::NoticeColor::red);
        rebuildConnected();
        rebuildList();
        refreshBusy();
    });

    // Has to be known before the first rebuild, because rows and card choose their layout by it.
    m_narrow = window()->width() <= kNarrowUpTo;
    new ui_kit::WindowWidthWatcher(this, [this](int) { relayoutForWidth(); });
    validateField();
    rebuildConnected();
    rebuildList();
    refreshBusy();
    // Searches by itself just when no discovery has run yet. A page opened later shows the devices
    // already known until the user presses REFRESH.
    if (m_deps.discoveryBloc.holds<DiscoveryInitialState>())
        refreshDiscovery();
}

// Watches without consuming: the event goes on to the base class whether or not the body is
// refitted.
bool ConnectPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll && event->type() == QEvent::Show)
        refitBody();
    return QWidget::eventFilter(watched, event);
}

// A width equal to kNarrowUpTo still counts as narrow. The rows and the card are rebuilt just when
// that limit is crossed, not on each resize step.
void ConnectPage::relayoutForWidth()
{
    const bool narrow = window()->width() <= kNarrowUpTo;
    // Set before the early return on purpose: the constructor makes this row left to right even
    // when it starts with m_narrow true, so an unchanged m_narrow does not prove the direction is
    // right.
    m_typedRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow == m_narrow)
        return;
    // Updated before the rebuilds, which read it.
    m_narrow = narrow;
    rebuildConnected();
    rebuildList();
    refreshBusy();
}

// The flag is already true; setting it again makes QScrollArea work out the body's size anew. The
// zero timer waits for the event loop, and with m_scroll as its context the call is dropped if the
// scroll area is destroyed first.
void ConnectPage::refitBody()
{
    // Sizes the body to its content again once the layouts have settled.
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll] { scroll->setWidgetResizable(true); });
}

void ConnectPage::refreshDiscovery()
{
    // The click handler does not wait for the search; results and failures reach the page through
    // the discovery listener.
    common::runDetached(m_deps.discoveryBloc.add(DiscoveryStartEvent{}), logFailure);
}

ClientType ConnectPage::selectedClientType() const
{
    return static_cast<ClientType>(m_clientType->currentData().toInt());
}

// A type that is not in kClientTypeLabels gives index -1, which leaves the box without a
// selection.
void ConnectPage::setSelectedClientType(ClientType type)
{
    m_clientType->setCurrentIndex(m_clientType->findData(static_cast<int>(type)));
}

// The whole record goes along with the string, so the bloc can find the entry by serial if the
// string does not match and can fill gaps in the new record. The grouped flag makes it look for
// the group entry instead.
void ConnectPage::connectTo(const OpenDAQDevice& device)
{
    ConnectToDeviceEvent event;
    event.device = device;
    event.connectionString = device.deviceConnectionString.value_or(QString());
    event.clientType = selectedClientType();
    event.grouped = device.isGroupedDevice;
    common::runDetached(m_deps.connectBloc.add(std::move(event)), logFailure);
}

void ConnectPage::connectToTypedString()
{
    const QString typed = m_field->text().trimmed();
    // Nothing is sent for an invalid string; the hint is brought up to date instead.
    if (!ConnectionUtilities::isValidConnectionString(typed)) {
        validateField();
        return;
    }
    ConnectToDeviceEvent event;
    event.connectionString = typed;
    event.clientType = selectedClientType();
    common::runDetached(m_deps.connectBloc.add(std::move(event)), logFailure);
}

void ConnectPage::disconnectDevice()
{
    // A refusal comes back as DisconnectFailedState and is shown by the listener; logFailure gets
    // what escapes the coroutine as an exception.
    common::runDetached(m_deps.connectBloc.add(DisconnectEvent{}), logFailure);
}

// Asks first, then has the discovery repository forget the device. The record is looked up again
// by serial because the row that was clicked may show an older state; an unknown or online device
// is left alone without a question.
void ConnectPage::removeDevice(const QString& serialNumber)
{
    const auto device = m_deps.discovery.findBySerialNumber(serialNumber);
    if (!device || device->isDiscovered)
        return;
    // A named device reads "Rig (1234)" in the question and the notice, an unnamed one just
    // "1234".
    const QString name = device->deviceName.value_or(QString()).isEmpty()
                             ? serialNumber
                             : QStringLiteral("%1 (%2)").arg(*device->deviceName, serialNumber);
    // The page, serial and name are parameters and not captures: a coroutine copies its parameters
    // into its own frame, while captures would die with this temporary lambda at the first
    // suspension.
    common::runDetached(
        [](QPointer<ConnectPage> self, QString serial, QString name) -> QCoro::Task<> {
            auto asking = ui_kit::askQuestion(
                QPointer<QWidget>(self.data()), QStringLiteral("Remove device"),
                QStringLiteral("Remove %1 from the device list? Its stored record, grid layouts "
                               "and system-monitor row are deleted.")
                    .arg(name),
                QStringLiteral("Cancel"), QStringLiteral("Remove"));
            const bool confirmed = co_await std::move(asking);
            // The page may have been closed while the question was open, so self is tested before
            // any member is used.
            if (!confirmed || !self)
                co_return;
            // Refused when the device came online meanwhile.
            const bool removed = self->m_deps.discovery.forget(serial);
            self->rebuildList();
            ui_kit::NoticeHost::of(self)->show(
                removed ? QStringLiteral("%1 was removed from the device list").arg(name)
                        : QStringLiteral("%1 is online and stays in the device list").arg(name),
                removed ? ui_kit::NoticeColor::green : ui_kit::NoticeColor::red);
        }(QPointer<ConnectPage>(this), serialNumber, name),
        logFailure);
}

// Sets the CONNECT button and the hint from the typed text. It runs on each text change and also
// at the end of refreshBusy, because the button depends on the connect state as well.
void ConnectPage::validateField()
{
    const QString typed = m_field->text().trimmed();
    const bool valid = ConnectionUtilities::isValidConnectionString(typed);
    const bool busy = m_deps.connectBloc.holds<ConnectToDeviceLoadingState>() ||
                      m_deps.connectBloc.holds<DisconnectLoadingState>();
    m_connectString->setEnabled(valid && !busy);
    // An empty field shows the example and not an error, so the page does not open with a red
    // text. The hint follows the text alone; being busy affects just the button.
    if (typed.isEmpty() || valid) {
        m_hint->setText("Enter a connection string such as daq.nd://192.168.1.10:7420");
        // HexArgb keeps the alpha of the hint colour, which a plain name() would drop.
        m_hint->setStyleSheet("color: " + ui_kit::colors::hint.name(QColor::HexArgb) +
                              "; font-size: 13px; background: transparent");
    } else {
        m_hint->setText("Invalid connection string");
        m_hint->setStyleSheet("color: " + ui_kit::colors::red.name() +
                              "; font-size: 13px; background: transparent");
    }
}

// Updates the controls that outlive a rebuild. A running search blocks just REFRESH, while a
// connect or disconnect also locks the client type and the CONNECT button beside the field.
// Buttons inside rows are not touched here; they get their state in deviceRow, so callers rebuild
// the list as well.
void ConnectPage::refreshBusy()
{
    const bool connecting = m_deps.connectBloc.holds<ConnectToDeviceLoadingState>() ||
                            m_deps.connectBloc.holds<DisconnectLoadingState>();
    const bool discovering = m_deps.discoveryBloc.holds<DiscoveryLoadingState>();
    m_refresh->setEnabled(!discovering && !connecting);
    m_refresh->setText(discovering ? "SEARCHING…" : "REFRESH");
    m_clientType->setEnabled(!connecting);
    validateField();
}

// Builds one row as a snapshot of the device and the current bloc states; nothing updates it
// later. The caller adds it to the list and keeps it in m_rows for removal.
QWidget* ConnectPage::deviceRow(const OpenDAQDevice& device, QWidget* parent)
{
    auto* row = card(parent);
    row->setProperty("serialNumber", device.deviceSerialNumber.value_or(QString()));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    // A narrow window gives up the picture to leave the width to the texts.
    if (!m_narrow) {
        auto* picture = new QLabel(row);
        picture->setPixmap(pictureOf(device, 56));
        picture->setFixedSize(56, 56);
        line->addWidget(picture);
    }

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    auto* title = wrappedText(orDash(device.deviceName), 17, row, true);
    title->setObjectName("DeviceName");
    details->addWidget(title);
    details->addWidget(wrappedText(
        QString("%1 · %2").arg(orDash(device.deviceModel), orDash(device.deviceSerialNumber)), 14,
        row, false, ui_kit::colors::hint));
    QString address = orDash(device.deviceConnectionString);
    if (device.deviceIpv6 && !device.deviceIpv6->isEmpty())
        address += "  ·  " + *device.deviceIpv6;
    details->addWidget(wrappedText(address, 13, row, false, ui_kit::colors::hint));
    line->addLayout(details, 1);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    auto* online = text(device.isDiscovered ? "Online" : "Offline", 13, row, true,
                        device.isDiscovered ? ui_kit::colors::green : ui_kit::colors::grey);
    online->setObjectName("OnlineState");
    facts->addWidget(online, 0, Qt::AlignRight);
    // The client count is shown just for an online device.
    if (device.isDiscovered)
        facts->addWidget(text(QString("Clients: %1").arg(device.connectedClients.size()), 13, row,
                              false, ui_kit::colors::hint),
                         0, Qt::AlignRight);
    if (device.isGroupedDevice)
        facts->addWidget(text("Group", 13, row, true, ui_kit::colors::primary), 0, Qt::AlignRight);
    facts->addStretch(1);
    line->addLayout(facts);
    column->addLayout(line);

    const auto current = m_deps.devices.device();
    const bool busy = m_deps.connectBloc.holds<ConnectToDeviceLoadingState>() ||
                      m_deps.connectBloc.holds<DisconnectLoadingState>();
    // The serial decides which row is the connected device, so a changed name or address does not
    // matter.
    const bool isCurrent = current && current->deviceSerialNumber == device.deviceSerialNumber;
    // In a wide window the buttons join the main line; in a narrow one they get a row of their
    // own, pushed to the right by the stretch.
    auto* buttons = m_narrow ? new QHBoxLayout : line;
    if (m_narrow) {
        buttons->setSpacing(8);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    // A stored device that is offline can go; the current one stays.
    if (!device.isDiscovered && !isCurrent) {
        auto* remove = primaryButton("REMOVE", row, ui_kit::colors::red);
        remove->setObjectName("RemoveButton");
        remove->setEnabled(!busy);
        const QString serial = device.deviceSerialNumber.value_or(QString());
        // The serial is captured by value, since the device reference belongs to the repository's
        // list and need not outlive this call.
        connect(remove, &QPushButton::clicked, this, [this, serial] { removeDevice(serial); });
        buttons->addWidget(remove);
    }
    auto* action = primaryButton(isCurrent ? "CONNECTED" : "CONNECT", row);
    action->setObjectName("ConnectButton");
    // A row can be connected when its device is online, is not the current one and no connect or
    // disconnect is running.
    action->setEnabled(!isCurrent && device.isDiscovered && !busy);
    // The lambda holds its own copy of the device, so a click sends the record as this row shows
    // it.
    connect(action, &QPushButton::clicked, this, [this, device] { connectTo(device); });
    buttons->addWidget(action);
    return row;
}

// Replaces all rows and then sets the line above them. "Searching" appears just while no device is
// known: a refresh with two known devices keeps showing both with no text. A failed search is
// reported even when devices are listed, and with nothing to say the line is hidden.
void ConnectPage::rebuildList()
{
    for (QWidget* row : m_rows) {
        // Out of the tree at once; deleted once its own click has returned.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    // Emptied before new rows are added, so no pointer to a row awaiting deletion stays behind.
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
    // The rows get the same parent as the state line, the body inside the scroll area.
    QWidget* parent = m_listState->parentWidget();
    for (const OpenDAQDevice& device : m_deps.discovery.devices()) {
        QWidget* row = deviceRow(device, parent);
        m_listColumn->addWidget(row);
        m_rows.push_back(row);
    }
    refitBody();
}

// Makes the body without a parent; rebuildConnected puts it into the card. While disconnecting,
// the button changes its text and is disabled, a progress bar appears and the status card is
// locked.
QWidget* ConnectPage::connectedBody(const OpenDAQDevice& device, bool disconnecting)
{
    auto* body = new QWidget;
    body->setObjectName("ConnectedCardBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    if (!m_narrow) {
        auto* picture = new QLabel(body);
        picture->setPixmap(pictureOf(device, 64));
        top->addWidget(picture);
    }
    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    details->addWidget(text("Connected to", 13, body, false, ui_kit::colors::hint));
    auto* name = wrappedText(orDash(device.deviceName), 20, body, true);
    name->setObjectName("ConnectedDeviceName");
    details->addWidget(name);
    auto* model = wrappedText(
        QString("%1 · %2").arg(orDash(device.deviceModel), orDash(device.deviceSerialNumber)), 14,
        body, false, ui_kit::colors::hint);
    model->setObjectName("ConnectedDeviceModel");
    details->addWidget(model);
    top->addLayout(details, 1);

    // As in the rows, a narrow window moves the badges and the button to a line of their own,
    // which is added below the top line further down.
    auto* actions = m_narrow ? new QHBoxLayout : top;
    actions->setSpacing(12);
    actions->addWidget(new SyncErrorBadge(m_deps.devices, body), 0, Qt::AlignVCenter);
    actions->addWidget(new ViewClientBadge(m_deps.devices, body), 0, Qt::AlignVCenter);
    if (m_narrow)
        actions->addStretch(1);
    auto* disconnectButton =
        primaryButton(disconnecting ? "DISCONNECTING…" : "DISCONNECT", body, ui_kit::colors::red);
    disconnectButton->setObjectName("DisconnectButton");
    // Also disabled while a connect runs, since that sequence may be dropping this very device
    // already.
    disconnectButton->setEnabled(!disconnecting &&
                                 !m_deps.connectBloc.holds<ConnectToDeviceLoadingState>());
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnectDevice(); });
    actions->addWidget(disconnectButton, 0, Qt::AlignVCenter);
    column->addLayout(top);
    if (m_narrow)
        column->addLayout(actions);
    if (disconnecting) {
        auto* busy = new QProgressBar(body);
        busy->setObjectName("DisconnectingProgress");
        // Equal limits of zero make QProgressBar show a moving busy bar, as the length of a
        // disconnect is not known.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedHeight(4);
        column->addWidget(busy);
    }
    auto* status =
        new DeviceStatusCard({m_deps.repository, m_deps.devices, m_deps.locks, m_deps.status},
                             device.id.value_or(QString()), body);
    // Nothing of a device that is going can be changed.
    status->setEnabled(!disconnecting);
    column->addWidget(status);
    return body;
}

// Throws the old body away and builds a new one from the repository's device, so the card follows
// the repository and not the last bloc state. The bloc state decides just whether the body is
// shown as disconnecting.
void ConnectPage::rebuildConnected()
{
    if (m_connectedBody) {
        // The whole body goes, nested rows and all; deleted once its own
        // click has returned.
        m_connectedColumn->removeWidget(m_connectedBody);
        m_connectedBody->hide();
        m_connectedBody->setParent(nullptr);
        m_connectedBody->deleteLater();
        // Reset here because the path without a device returns below without setting a new body,
        // and the next call would otherwise handle the old one again.
        m_connectedBody = nullptr;
    }
    // A device stays shown until a disconnect has succeeded, also after a
    // refused one.
    const auto device = m_deps.devices.device();
    // The card itself stays alive and is hidden while no device is set.
    m_connected->setVisible(device.has_value());
    if (!device) {
        // The body shrinks when the card disappears, so it is refitted on this path too.
        refitBody();
        return;
    }
    m_connectedBody = connectedBody(*device, m_deps.connectBloc.holds<DisconnectLoadingState>());
    m_connectedBody->setParent(m_connected);
    m_connectedColumn->addWidget(m_connectedBody);
    refitBody();
}

} // namespace connection
