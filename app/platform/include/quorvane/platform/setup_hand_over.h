#pragma once

// A second start of the app with a setup file hands the path to the running
// app over a local socket that only this user can reach, and exits.

#include "quorvane/platform/binary_messenger.h"

#include <QLocalServer>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The socket in the user's runtime folder.
QString setupHandOverSocketPath();

// The first argument ending in ".qms" (any case), or nothing.
std::optional<QString> setupPathArgument(const QStringList& arguments);

// True when a running app took the path.
bool handOverSetupPath(const QString& path, const QString& socketPath = setupHandOverSocketPath());

// Listens for later starts and calls "openSetup" on "quorvanem/open_setup"
// with each path handed over by a process of this user.
class SetupHandOverServer : public QObject
{
    Q_OBJECT

public:
    SetupHandOverServer(BinaryMessenger* messenger,
                        const QString& socketPath = setupHandOverSocketPath(),
                        QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }

Q_SIGNALS:
    void handedOver(const QString& path);

private:
    void accept();

    BinaryMessenger* m_messenger;
    QLocalServer m_server;
};

} // namespace platform
