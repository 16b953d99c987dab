#pragma once

// The texts the button instrument shows.

#include <QString>

namespace instruments::button_texts {

// The press type was never built; the misspelling is the shipped text.
inline const QString pressNotImplemented = QStringLiteral("Press button is not implemented jet");

} // namespace instruments::button_texts
