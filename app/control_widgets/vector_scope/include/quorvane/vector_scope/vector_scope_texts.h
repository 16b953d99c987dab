#pragma once

// The texts the vector scope shows.

#include <QString>
#include <QStringList>

namespace instruments::vector_scope_texts {

// The ids joined by "," alone.
inline QString signalNotActive(const QStringList& ids)
{
    return QStringLiteral("Signal ") + ids.join(QLatin1Char(',')) + QStringLiteral(" not active!");
}
inline QString signalNotFound(const QString& id)
{
    return QStringLiteral("Signal ") + id + QStringLiteral(" not found!");
}

} // namespace instruments::vector_scope_texts
