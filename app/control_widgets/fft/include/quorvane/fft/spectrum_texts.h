#pragma once

// The texts the FFT view and the 2-D recorder show.

#include <QString>
#include <QStringList>

namespace instruments::spectrum_texts {

inline QString signalNotFound(const QString& id)
{
    return QStringLiteral("Signal ") + id + QStringLiteral(" not found!");
}
// The ids joined by "," alone.
inline QString signalNotActive(const QStringList& ids)
{
    return QStringLiteral("Signal ") + ids.join(QLatin1Char(',')) + QStringLiteral(" not active!");
}

} // namespace instruments::spectrum_texts
