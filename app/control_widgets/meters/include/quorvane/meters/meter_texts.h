#pragma once

// The texts the meter family shows.

#include <QString>
#include <QStringList>

namespace instruments::meter_texts {

// "Signal <ids> not active!", ids joined with ",".
inline QString signalsNotActive(const QStringList& ids)
{
    return QStringLiteral("Signal ") + ids.join(QLatin1Char(',')) + QStringLiteral(" not active!");
}
// "Signal <id> not found!"; without an id there are two blanks in a row.
inline QString signalNotFound(const QString& id)
{
    return QStringLiteral("Signal ") + id + QStringLiteral(" not found!");
}
// "Signal <ids> not found!", ids joined with ", ".
inline QString signalsNotFound(const QStringList& ids)
{
    return signalNotFound(ids.join(QStringLiteral(", ")));
}
// After the name of a signal that is not in use.
inline const QString unusedSuffix = QStringLiteral(" [Unused]");

} // namespace instruments::meter_texts
