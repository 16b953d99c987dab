/*
 * Passes a setup file's path from a second start of the program to the one already running, as one
 * newline-terminated UTF-8 line over a local socket. The sending side connects, writes and waits
 * in turn, blocking with a time limit on each step. The receiving side is driven by signals:
 * accept() takes waiting connections and drops those of other users, and a whole line then becomes
 * an "openSetup" call and a handedOver signal. Both sides must use the same socket path, which by
 * default depends on the user id.
 */
#include "quorvane/platform/setup_hand_over.h"

#include "quorvane/platform/method_channel.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kHandOverTimeoutMs = 2000;
constexpr qint64 kMaxPathBytes = 64 * 1024;

// The peer runs as this user: the socket's access rights already say so, the
// kernel's word makes sure.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                      &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

} // namespace

QString setupHandOverSocketPath()
{
    auto folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the socket goes to the temp folder, where the user id in the name
    // keeps users apart.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/quorvanem-open-setup-") + QString::number(getuid());
}

std::optional<QString> setupPathArgument(const QStringList& arguments)
{
    for (const auto& argument : arguments)
        if (argument.toLower().endsWith(QLatin1String(".qms")))
            return argument;
    return std::nullopt;
}

bool handOverSetupPath(const QString& path, const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kHandOverTimeoutMs))
        return false;
    // The path is made absolute here because the running app may have another working directory,
    // and the newline tells it where the path ends.
    const auto bytes = QFileInfo(path).absoluteFilePath().toUtf8() + '\n';
    socket.write(bytes);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs))
        return false;
    // The running app closes the socket once it has the path.
    socket.waitForDisconnected(kHandOverTimeoutMs);
    return true;
}

SetupHandOverServer::SetupHandOverServer(BinaryMessenger* messenger, const QString& socketPath,
                                         QObject* parent)
    : QObject(parent), m_messenger(messenger)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SetupHandOverServer::accept);
    if (!m_server.listen(socketPath)) {
        // A socket left by an app that ended without closing it.
        QLocalServer::removeServer(socketPath);
        if (!m_server.listen(socketPath))
            qDebug().noquote() << "SetupHandOverServer: cannot listen:" << m_server.errorString();
    }
}

void SetupHandOverServer::accept()
{
    while (auto* socket = m_server.nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxPathBytes) {
                socket->abort();
                return;
            }
            // readyRead can fire on part of a line; until the newline arrives nothing is consumed
            // and the next signal looks again.
            if (!socket->canReadLine())
                return;
            const auto path = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->disconnectFromServer();
            if (m_messenger) {
                MethodChannel channel(m_messenger, "quorvanem/open_setup");
                channel.invokeMethod("openSetup", path.toStdString());
            }
            Q_EMIT handedOver(path);
        });
    }
}

} // namespace platform
