#pragma once

// The signal catalogue as the app receives it and the latest values of signals.

#include "quorvanem/common/meta_type.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>
#include <quorvanem/common/signal_info.h>
#include <string>
#include <string_view>

namespace bridge {

using SignalInfoList = QList<common::SignalInfo>;

enum class LatestSignalValueType
{
    boolean,
    floating,
    integer,
    string,
    structure,
    unknown,
};

// "bool", "float", "int", "string", "struct", "unknown".
std::string_view latestSignalValueTypeName(LatestSignalValueType type);
// "LatestSignalValueType." and the name.
std::string latestSignalValueTypeText(LatestSignalValueType type);

struct LatestSignalValue
{
    std::optional<QString> unit;
    // A double, a 64-bit integer, a bool or a text from the engine; views may
    // hold any other sample.
    QVariant value;
    LatestSignalValueType type = LatestSignalValueType::unknown;

    // The value's text, one blank and the unit (nothing without a unit).
    std::string toString() const;
    friend bool operator==(const LatestSignalValue&, const LatestSignalValue&) = default;
};

// Keyed by signal id.
using LatestSignalValueMap = QMap<QString, LatestSignalValue>;

} // namespace bridge

QUORVANEM_DECLARE_METATYPE(bridge::SignalInfoList)
QUORVANEM_DECLARE_METATYPE(bridge::LatestSignalValueMap)
