#include "quorvanem/bridge/message_types.h"

#include "quorvanem/bridge/opendaq_result.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <string_view>
#include <utility>

namespace bridge {

namespace {

struct TypeName
{
    QMetaType type;
    std::string_view name;
};

// Models add their row here when they become message values.
const std::array<TypeName, 10>& typeNames()
{
    static const std::array<TypeName, 10> table = {{
        {QMetaType::fromType<bool>(), "bool"},
        {QMetaType::fromType<qint64>(), "int"},
        {QMetaType::fromType<int>(), "int"},
        {QMetaType::fromType<double>(), "double"},
        {QMetaType::fromType<QString>(), "String"},
        {QMetaType::fromType<QStringList>(), "List<String>"},
        {QMetaType::fromType<QVariantList>(), "List"},
        {QMetaType::fromType<QVariantMap>(), "Map"},
        {QMetaType::fromType<QByteArray>(), "Bytes"},
        {QMetaType::fromType<OpenDAQResult>(), "OpenDAQResult"},
    }};
    return table;
}

} // namespace

std::string readableTypeName(QMetaType type)
{
    if (!type.isValid())
        return "Null";
    for (const auto& row : typeNames()) {
        if (row.type == type)
            return std::string(row.name);
    }
    return "Object";
}

std::string readableTypeName(const QVariant& value)
{
    return readableTypeName(value.metaType());
}

} // namespace bridge
