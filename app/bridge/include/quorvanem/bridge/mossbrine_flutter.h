#pragma once

// The platform side of the plug-in that the bridge's start asks for.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace bridge {

class MossbrineFlutter
{
public:
    // The folder of the executable, where the native libraries and modules lie,
    // also when the app is started from another working folder.
    static QCoro::Task<QString> getNativeLibDir();
    // This platform gives no identifier.
    static QCoro::Task<std::optional<QString>> getUniqueIdentifier();
};

} // namespace bridge
