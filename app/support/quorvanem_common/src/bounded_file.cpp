#include "quorvanem/common/bounded_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

constexpr qint64 kPiece = qint64{1} << 20;

BoundedFile refused(FileRefusal why, QString error)
{
    BoundedFile file;
    file.refusal = why;
    file.error = std::move(error);
    return file;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

BoundedFile readBoundedFile(const QString& path, qint64 maxBytes)
{
    maxBytes = std::max<qint64>(maxBytes, 0);
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return refused(FileRefusal::unreadable, QStringLiteral("no path"));
    // Without O_NONBLOCK, opening a pipe waits for its writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refused(FileRefusal::unreadable, errorText(errno));
    const Descriptor open{fd};
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return refused(FileRefusal::unreadable, errorText(errno));
    if (!S_ISREG(info.st_mode))
        return refused(FileRefusal::notRegular, QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return refused(
            FileRefusal::tooLarge,
            QStringLiteral("%1 bytes, more than the %2 allowed").arg(info.st_size).arg(maxBytes));
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // One byte more than the file had shows that it grew.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                break;
            bytes.resize(static_cast<qsizetype>(std::min(filled + kPiece, maxBytes + 1)));
        }
        const auto got =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return refused(FileRefusal::unreadable, errorText(errno));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return refused(FileRefusal::tooLarge,
                       QStringLiteral("grew past the %1 bytes allowed while read").arg(maxBytes));
    bytes.resize(static_cast<qsizetype>(filled));
    BoundedFile file;
    file.bytes = std::move(bytes);
    return file;
}

} // namespace common
