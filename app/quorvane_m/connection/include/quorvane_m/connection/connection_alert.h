#pragma once

// The app's connection notice around a page: the content while connected,
// with a red "DEVICE DISCONNECTED" bar along its bottom edge while the
// connection is down; the connecting view while connecting; otherwise the
// content when asked, else "Please connect to a device".

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace connection {

class ConnectBloc;
class DeviceConnectionStatusChangeCubit;

class ConnectionAlert : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `content`.
    ConnectionAlert(QWidget* content, bool showContentWhenNotConnected, ConnectBloc& connect,
                    DeviceConnectionStatusChangeCubit& status, QWidget* parent = nullptr);

    bool isShowingContent() const;
    bool isShowingConnecting() const;
    bool isDisconnectedBarShown() const;
    QLabel* disconnectedBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    ConnectBloc& m_connect;
    DeviceConnectionStatusChangeCubit& m_status;
    bool m_showContent;
    QStackedLayout* m_stack;
    QWidget* m_content;
    QWidget* m_connecting;
    QWidget* m_notConnected;
    QLabel* m_bar;
};

} // namespace connection
