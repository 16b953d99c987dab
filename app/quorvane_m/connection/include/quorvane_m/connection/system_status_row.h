#pragma once

// The per-device settings of the system-monitor row that travel with the
// device record ("systemStatusRow"). The app only carries and copies it.

#include "quorvanem/common/json.h"
#include "quorvanem/common/ordered_collections.h"

#include <QHash> // std::hash<QString>, before the sets below use it
#include <QString>

namespace connection {

enum class ComputedProperties
{
    remainingDiskSpace,
    storingStatus,
    storedChannelCount,
    storedFilename,
    storeOn,
    unknown,
};

// The bare name, such as "storeOn".
QString computedPropertiesName(ComputedProperties value);
// The bare name or "ComputedProperties." and the name; anything else is unknown.
ComputedProperties getComputedPropertiesFromString(const QString& text);

struct SystemStatusRow
{
    bool initialized = false;
    common::OrderedSet<QString> signalIdList;
    common::OrderedSet<QString> devicePropertyList;
    common::OrderedSet<ComputedProperties> computedPropertyList;
    common::OrderedMap<QString, QString> customSignalNames;
    common::OrderedSet<QString> storingIdList;

    common::Json toJson() const;
    // Missing members read as empty; a member of the wrong kind fails with
    // common::JsonError.
    static SystemStatusRow fromJson(const common::Json& json);

    friend bool operator==(const SystemStatusRow&, const SystemStatusRow&) = default;
};

} // namespace connection
