// Bounded reading of regular files; on Unix the file is opened without waiting and checked through
// the open descriptor, so nothing can be swapped in between the check and the read.
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString TooLarge(const QString& path, qint64 maxBytes)
{
    return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
}

QString NotRegular(const QString& path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

#ifdef Q_OS_UNIX
QString SystemReason(const QString& path, int error)
{
    return QStringLiteral("Unable to read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Each check works on the open descriptor: type first, then size, then the read itself, which
// enforces the limit again. An empty file gives an empty array, while nullopt means that nothing
// was there.
std::optional<QByteArray> ReadUnix(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for good.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A symbolic link whose target is missing also ends here, since open follows it. Other
        // failures, such as a denied permission, raise.
        if (errno == ENOENT)
            return std::nullopt;
        throw EFileReadError(SystemReason(path, errno));
    }
    // Declared right after the open succeeded, so that each throw below, and the normal return,
    // closes the descriptor.
    struct Closer
    {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        throw EFileReadError(SystemReason(path, errno));
    if (!S_ISREG(info.st_mode))
        throw EFileReadError(NotRegular(path));
    if (info.st_size > maxBytes)
        throw EFileReadError(TooLarge(path, maxBytes));
    QByteArray bytes;
    // Only a hint to save reallocations; the check above keeps it within maxBytes, and the loop
    // runs to the end of the file whatever size was reported.
    bytes.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal came before any byte was read; nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            throw EFileReadError(SystemReason(path, errno));
        }
        // Tested before appending, so bytes never exceeds maxBytes: with a limit of 100000, a
        // first block of 65536 is kept and a second of 40000 raises.
        if (bytes.size() + got > maxBytes) // the file grew while it was read
            throw EFileReadError(TooLarge(path, maxBytes));
        bytes.append(buffer, got);
    }
    return bytes;
}
#endif

} // namespace

EFileReadError::EFileReadError(const QString& reason)
    : std::runtime_error(reason.toStdString()), ReasonValue(reason)
{
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes)
{
#ifdef Q_OS_UNIX
    return ReadUnix(path, maxBytes);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (!info.isFile())
        throw EFileReadError(NotRegular(path));
    if (info.size() > maxBytes)
        throw EFileReadError(TooLarge(path, maxBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileReadError(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
    // The extra byte reveals growth since the size check: with a limit of 10, a file now holding
    // 12 yields 11 and is refused below.
    QByteArray bytes = file.read(maxBytes + 1);
    // A failed read can also return an empty array, so only the error state tells it from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        throw EFileReadError(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > maxBytes)
        throw EFileReadError(TooLarge(path, maxBytes));
    return bytes;
#endif
}
