#pragma once

// Reading a file that the operator picked or another program handed over:
// it may be a pipe, which blocks whoever reads it until a writer comes, a
// device that never ends, or a file of many gigabytes. Only a regular file
// within the reader's limit is read, and both are known before a byte is.

#include <QByteArray>
#include <QString>
#include <optional>

namespace common {

enum class FileRefusal
{
    unreadable, // missing, no access, or a read that failed
    notRegular, // a folder, pipe, socket or device
    tooLarge,   // past the limit, or grew past it while read
};

struct BoundedFile
{
    std::optional<QByteArray> bytes;
    FileRefusal refusal = FileRefusal::unreadable;
    // Why, for logs; empty when read.
    QString error;

    explicit operator bool() const { return bytes.has_value(); }
};

// The whole file when it is a regular file of at most `maxBytes` bytes. The
// opening never waits for a writer, and the file is checked on what was
// opened, so a path swapped meanwhile is not read either.
BoundedFile readBoundedFile(const QString& path, qint64 maxBytes);

} // namespace common
