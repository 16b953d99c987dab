/*
 * Supplies the application directory as the native library directory and reports that there is no
 * unique identifier.
 */
#include "quorvanem/bridge/mossbrine_flutter.h"

#include <QCoreApplication>

namespace bridge {

QCoro::Task<QString> MossbrineFlutter::getNativeLibDir()
{
    co_return QCoreApplication::applicationDirPath();
}

QCoro::Task<std::optional<QString>> MossbrineFlutter::getUniqueIdentifier()
{
    co_return std::nullopt;
}

} // namespace bridge
