#pragma once

// The texts the general-property instrument shows.

#include <QString>

namespace instruments::general_property_texts {

inline const QString unavailable = QStringLiteral("UNAVAILABLE");
// An empty table.
inline const QString emptyTable = QStringLiteral("\u2014");
inline const QString titleSeparator = QStringLiteral(" / ");

} // namespace instruments::general_property_texts
