#pragma once

// The administration records of a device: its log files and operation mode.

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <quorvanem/common/date_time.h>
#include <string>
#include <string_view>

namespace bridge {

struct LogFileInfo
{
    QString id;
    QString localPath;
    QString name;
    QString description;
    QString encoding;
    common::DateTime lastModified = common::DateTime::local({});
    qint64 size = 0;

    // "LogFileInfo(id: ..., localPath: ..., ..., size: ...)".
    std::string toString() const;
    friend bool operator==(const LogFileInfo&, const LogFileInfo&) = default;
};

using LogFileInfoList = QList<LogFileInfo>;

enum class OperationMode
{
    idle,
    operation,
    safeOperation,
};

// "OperationMode." and the name.
std::string operationModeText(OperationMode mode);

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::LogFileInfoList)
QUORVANEM_DECLARE_METATYPE(bridge::OperationMode)
