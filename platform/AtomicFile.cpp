// The one atomic writer: on Unix a temporary file of one fixed name renamed over the file, elsewhere
// QSaveFile with the final flush checked by hand.
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Writes all of bytes; a short write is followed by another, which fails with the system's reason.
bool WriteAll(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool HoldsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    return file.readAll() == bytes;
}

#ifdef Q_OS_UNIX
// QSaveFile links its finished file to a new random name beside the old one and then renames it over
// the old one, so every write killed between the two leaves one more file behind, for good. Here the
// temporary file has one fixed name per file instead: a killed write leaves at most that one, and the
// next write replaces it.
[[noreturn]] void RaiseSystemError(EAtomicWriteError::Stage stage, int error)
{
    throw EAtomicWriteError(stage, QString::fromLocal8Bit(std::strerror(error)));
}

void ReplaceFile(const QString& path, const QByteArray& bytes)
{
    // A symbolic link stays a link: the file it leads to is replaced, as QSaveFile does it.
    QFileInfo target(path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    const QByteArray temporaryName = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                                       target.fileName() + QStringLiteral(".new"));

    struct stat old
    {
    };
    const bool replacing = ::stat(finalName.constData(), &old) == 0;
    ::unlink(temporaryName.constData()); // what a killed write left
    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        RaiseSystemError(EAtomicWriteError::Stage::Create, errno);
    int error = replacing && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    for (qsizetype done = 0; error == 0 && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0)
            done += written;
        else if (written == 0 || errno != EINTR)
            error = written == 0 ? EIO : errno;
    }
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporaryName.constData(), finalName.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporaryName.constData());
        RaiseSystemError(EAtomicWriteError::Stage::Write, error);
    }
}
#endif

} // namespace

EAtomicWriteError::EAtomicWriteError(Stage stage, const QString& reason)
    : std::runtime_error(reason.toStdString()), StageValue(stage), ReasonValue(reason)
{
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged)
{
    if (ifUnchanged == IfUnchanged::Skip && HoldsExactly(path, bytes))
        return false;
#ifdef Q_OS_UNIX
    ReplaceFile(path, bytes);
    return true;
#endif
    QSaveFile file(path);
    // Unbuffered, a failing write reports the system's reason (a buffered one would fail later, in
    // the flush, as an "Unknown error").
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EAtomicWriteError(EAtomicWriteError::Stage::Create, file.errorString());
    // The flush is checked before the commit all the same: Qt 6.4's commit() does not notice a
    // buffered write that fails only while it is flushed, and would install the cut-short file.
    if (!WriteAll(file, bytes) || !file.flush() || !file.commit())
        throw EAtomicWriteError(EAtomicWriteError::Stage::Write, file.errorString());
    return true;
}
