#pragma once

// Setup archives handed to the app from outside: a ".qms" argument at start,
// or later the host runner's call "openSetup" on "quorvanem/open_setup".

#include "quorvane/platform/binary_messenger.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace setups {

inline constexpr const char* kOpenSetupChannel = "quorvanem/open_setup";
inline constexpr const char* kOpenSetupMethod = "openSetup";

// The file name without a final ".qms" in any case: "a.qms.QMS" gives "a.qms".
QString setupNameOfPath(const QString& path);

class OpenedSetupFiles : public QObject
{
    Q_OBJECT

public:
    OpenedSetupFiles(const QStringList& arguments, platform::BinaryMessenger* messenger,
                     QObject* parent = nullptr);

    static bool isSetupPath(const QString& text);

    // The path that no listener has taken yet, once.
    std::optional<QString> takeLaunchPath();

Q_SIGNALS:
    // Only paths that arrive while something listens.
    void opened(const QString& path);

private:
    void onOpenSetup(const QString& path);

    std::optional<QString> m_pending;
};

} // namespace setups
