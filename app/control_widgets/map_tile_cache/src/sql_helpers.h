#pragma once

// Small pieces the tile cache's statements share.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace map::detail {

// Well below SQLite's smallest limit on bound values (999), with room for the
// statement's own values.
inline constexpr std::size_t kKeyChunk = 500;

inline QVariant key64(std::int64_t value)
{
    return QVariant::fromValue<qlonglong>(value);
}

inline QString placeholders(std::size_t count)
{
    QString text;
    text.reserve(static_cast<qsizetype>(count * 2));
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return text;
}

template <typename Visit>
void forEachChunk(const std::vector<std::int64_t>& keys, Visit visit)
{
    for (std::size_t start = 0; start < keys.size(); start += kKeyChunk) {
        const std::size_t count = std::min(kKeyChunk, keys.size() - start);
        QVariantList values;
        for (std::size_t i = start; i < start + count; ++i)
            values.append(key64(keys[i]));
        visit(placeholders(count), values);
    }
}

// The driver binds a null byte array as NULL; an empty tile is an empty blob.
inline QVariant notNull(const QByteArray& bytes)
{
    return bytes.isNull() ? QVariant(QByteArray("", 0)) : QVariant(bytes);
}

inline QVariantList joined(QVariantList head, const QVariantList& tail)
{
    head.append(tail);
    return head;
}

} // namespace map::detail
