#include "quorvane/gauges/value_stream.h"

namespace gauges {

std::optional<double> variantDouble(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<double> variantNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Integers beyond 2^53 may lose their lowest digits in a double.
        return value.toDouble();
    default:
        return variantDouble(value);
    }
}

} // namespace gauges

QUORVANEM_DEFINE_METATYPE(gauges::ValueMap)
