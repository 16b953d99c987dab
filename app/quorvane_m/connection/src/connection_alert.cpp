/*
 * Stacks three pages, the given content, a busy display and a prompt to connect, and lays a red
 * bar over the bottom edge. Both the connect bloc and the status cubit drive refresh(), which
 * works out page and bar afresh from their current states and remembers nothing between calls. The
 * bar is a child of the widget but not part of the stack, so refresh() and resizeEvent() have to
 * place it by hand.
 */
#include "quorvane_m/connection/connection_alert.h"

#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace connection {

namespace {
constexpr int kBarHeight = 32;

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; font-size: 20px; background: transparent");
    return label;
}
} // namespace

ConnectionAlert::ConnectionAlert(QWidget* content, bool showContentWhenNotConnected,
                                 ConnectBloc& connect, DeviceConnectionStatusChangeCubit& status,
                                 QWidget* parent)
    : QWidget(parent), m_connect(connect), m_status(status),
      m_showContent(showContentWhenNotConnected), m_stack(new QStackedLayout(this)),
      m_content(content), m_connecting(new QWidget(this)), m_notConnected(nullptr), m_bar(nullptr)
{
    // The content must not be null. It becomes a child of this widget and is deleted with it.
    m_content->setParent(this);
    m_stack->addWidget(m_content);

    auto* column = new QVBoxLayout(m_connecting);
    column->addStretch(1);
    auto* busy = new QProgressBar(m_connecting);
    // An equal minimum and maximum puts the progress bar in its busy mode, without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(240);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addWidget(centredText("Connecting…", m_connecting));
    column->addStretch(1);
    m_stack->addWidget(m_connecting);

    m_notConnected = centredText("Please connect to a device", this);
    m_stack->addWidget(m_notConnected);

    m_bar = new QLabel("DEVICE DISCONNECTED", this);
    m_bar->setObjectName("DeviceDisconnectedBar");
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->setStyleSheet("background: " + ui_kit::colors::red.name() +
                         "; color: white; font-weight: bold; font-size: 14px");
    m_bar->hide();

    // Listening starts only now that the pages and the bar exist, because refresh() uses them all
    // unchecked. The direct call then picks the first page without waiting for a state change.
    m_connect.listen(this, [this](const auto&) { refresh(); });
    m_status.listen(this, [this](const auto&) { refresh(); });
    refresh();
}

bool ConnectionAlert::isShowingContent() const
{
    return m_stack->currentWidget() == m_content;
}

bool ConnectionAlert::isShowingConnecting() const
{
    return m_stack->currentWidget() == m_connecting;
}

bool ConnectionAlert::isDisconnectedBarShown() const
{
    // isHidden() reads the bar's own flag, so the answer holds while the window itself is not on
    // screen, where isVisible() would be false.
    return !m_bar->isHidden();
}

void ConnectionAlert::refresh()
{
    const bool connected = m_connect.holds<ConnectToDeviceSuccessState>();
    QWidget* shown = m_notConnected;
    // A cancelled auto retry shows the content whatever m_showContent says. Loading is tested
    // before m_showContent, so a connect attempt covers the content in either setting.
    if (connected || m_connect.holds<CancelAutoRetryState>())
        shown = m_content;
    else if (m_connect.holds<ConnectToDeviceLoadingState>())
        shown = m_connecting;
    else if (m_showContent)
        shown = m_content;
    m_stack->setCurrentWidget(shown);
    // The bar needs both a successful connect and a status cubit that reports the link as down;
    // without a connection the pages tell the user.
    m_bar->setVisible(connected && !m_status.connected());
    if (!m_bar->isHidden()) {
        m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
        // Keeps the bar above the stacked page that it overlaps.
        m_bar->raise();
    }
}

void ConnectionAlert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the bar. In a widget 600 px high its top goes to 568.
    m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
}

} // namespace connection
