#pragma once

// The texts the instruments' cards and error displays show.

#include <QString>
#include <QStringList>

namespace instruments::card_texts {

// "Signal <ids> not found!" and "Signal <ids> not active!", ids joined with ", ".
inline QString signalNotFound(const QStringList& ids)
{
    return QStringLiteral("Signal ") + ids.join(QStringLiteral(", ")) +
           QStringLiteral(" not found!");
}
inline QString signalNotActive(const QStringList& ids)
{
    return QStringLiteral("Signal ") + ids.join(QStringLiteral(", ")) +
           QStringLiteral(" not active!");
}
// The name of the settings glyph of the icon font.
inline const QString settingsGlyph = QStringLiteral("settings");

} // namespace instruments::card_texts
