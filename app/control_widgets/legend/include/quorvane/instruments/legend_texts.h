#pragma once

// The texts of the legends and their dialog.

#include <QString>

namespace instruments::legend_texts {

inline const QString signalsTitle = QStringLiteral("Signals");
inline const QString close = QStringLiteral("Close");

} // namespace instruments::legend_texts
