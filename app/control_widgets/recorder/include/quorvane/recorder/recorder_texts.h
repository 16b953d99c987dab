#pragma once

// The texts the recorder view shows.

#include <QString>
#include <QStringList>

namespace instruments::recorder_texts {

inline const QString waitingForData = QStringLiteral("Waiting for data");
inline const QString signalCouldNotBeFound = QStringLiteral("Signal could not be found!");
inline const QString signalNotActive = QStringLiteral("Signal not active!");
inline const QString errorName = QStringLiteral("error");
inline const QString unusedErrorName = QStringLiteral("unused_error");
// Glyphs of the icon font.
inline const QString pauseGlyph = QStringLiteral("pause_circle");
inline const QString playGlyph = QStringLiteral("play_circle");

// "Signal a,b not found!", ids joined with "," and no blank; the general text without ids.
inline QString missingSignals(const QStringList& ids)
{
    if (ids.isEmpty())
        return signalCouldNotBeFound;
    return QStringLiteral("Signal ") + ids.join(QLatin1Char(',')) + QStringLiteral(" not found!");
}
inline QString inactiveSignals(const QStringList& ids)
{
    if (ids.isEmpty())
        return signalNotActive;
    return QStringLiteral("Signal ") + ids.join(QLatin1Char(',')) + QStringLiteral(" not active!");
}

} // namespace instruments::recorder_texts
