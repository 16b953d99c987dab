#pragma once

// Texts of the device file browser's rows.

#include <QDateTime>
#include <QString>

namespace setups::FileFormatter {

// "0 B", "1,023 B", "1.5 KiB", "1 MiB": the largest binary unit the size
// reaches (counted by whole divisions by 1024, up to EiB), at most two
// decimals; a negative size keeps its "-".
QString readableFileSize(qint64 bytes);

// "March 5, 2024", in English whatever the system's language.
QString modifiedDate(const QDateTime& modified);

} // namespace setups::FileFormatter
