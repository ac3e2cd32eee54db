// The one atomic writer: each write makes a temporary file of its own, exclusively and under a random
// name beside the file, and renames it over the file; on Windows the rename is tried again for a
// while when a reader holds the file.
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <algorithm>
#endif

namespace {

QString NotRegular(const QString& path)
{
    return QStringLiteral("%1 is not a regular file").arg(path);
}

constexpr char RandomLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype RandomLength = 6;
// Our mark before the random letters: a user's own ".pause.txt.backup.new" has the same length and
// letters as a random part, and must never be taken for a leftover of ours.
constexpr char TemporaryMark[] = "kalvora-";
constexpr char TemporarySuffix[] = ".new";

bool IsTemporaryName(const QByteArray& entry, const QByteArray& name)
{
    const QByteArray stem = '.' + name + '.' + TemporaryMark;
    if (entry.size() != stem.size() + RandomLength + qsizetype(sizeof TemporarySuffix) - 1 ||
        !entry.startsWith(stem) || !entry.endsWith(TemporarySuffix))
        return false;
    for (qsizetype i = stem.size(); i < stem.size() + RandomLength; ++i) {
        if (std::strchr(RandomLetters, entry[i]) == nullptr)
            return false;
    }
    return true;
}

// A temporary file is hidden and named after the file it is for, so that a person can tell whose it
// is and a later write can find what a killed one left; six random letters make the name one that
// nobody can foresee and plant beforehand.
QByteArray TemporaryName(const QByteArray& name)
{
    QByteArray random(RandomLength, '\0');
    for (char& letter : random)
        letter = RandomLetters[QRandomGenerator::system()->bounded(quint32(sizeof RandomLetters - 1))];
    return '.' + name + '.' + TemporaryMark + random + TemporarySuffix;
}

#ifdef Q_OS_UNIX
using Stage = EAtomicWriteError::Stage;

constexpr int MaxLinks = 40; // as many as Linux follows in one path

[[noreturn]] void RaiseSystemError(Stage stage, int error)
{
    throw EAtomicWriteError(stage, QString::fromLocal8Bit(std::strerror(error)));
}

// A path as its folder and the name in it.
struct PathParts
{
    QByteArray Folder;
    QByteArray Name;
};

PathParts Split(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Whether the system would follow this link for us (Linux's fs.protected_symlinks): not when it lies
// in a folder that anyone may write to and that has the sticky bit, like /tmp, and is owned neither by
// us nor by the folder's owner. Such a link may have been planted by another user to make us replace a
// file of ours. We follow the link ourselves, so the rule is applied whatever the system's setting.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

QByteArray LinkTarget(const QByteArray& link, const PathParts& parts)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        RaiseSystemError(Stage::Create, errno);
    if (length == target.size())
        RaiseSystemError(Stage::Create, ENAMETOOLONG);
    target.truncate(length);
    return target.startsWith('/') ? target : Join(parts.Folder, target);
}

// The file that path leads to. A symbolic link at its end is followed here, link by link, because
// the file it leads to is what gets replaced and the link stays; links among the folders on the way
// are the system's to follow.
QByteArray FinalPath(const QByteArray& path)
{
    QByteArray current = path;
    for (int links = 0;; ++links) {
        struct stat link
        {
        };
        // Nothing there, or a failure that the steps after this one report.
        if (::lstat(current.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return current;
        if (links == MaxLinks)
            RaiseSystemError(Stage::Create, ELOOP);
        const PathParts parts = Split(current);
        struct stat folder
        {
        };
        if (::stat(parts.Folder.constData(), &folder) != 0)
            RaiseSystemError(Stage::Create, errno);
        if (!MayFollow(link, folder)) {
            throw EAtomicWriteError(Stage::Create,
                                    QStringLiteral("%1 is a symbolic link owned by another user in a "
                                                   "folder shared with everyone; it is not followed")
                                        .arg(QFile::decodeName(current)));
        }
        current = LinkTarget(current, parts);
    }
}

// The status of the regular file at file, or nullopt when nothing is there. Anything else is refused
// before it is opened: reading a FIFO would wait for a writer for good, and renaming over a device,
// a socket or a FIFO would take it away from whoever uses it.
std::optional<struct stat> ExistingFile(const QByteArray& file)
{
    struct stat info
    {
    };
    if (::lstat(file.constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        RaiseSystemError(Stage::Create, errno);
    }
    if (!S_ISREG(info.st_mode))
        throw EAtomicWriteError(Stage::Create, NotRegular(QFile::decodeName(file)));
    return info;
}

// Reads up to limit bytes; false on a read error.
bool ReadUpTo(int fd, qsizetype limit, QByteArray& content)
{
    content.resize(limit);
    qsizetype done = 0;
    while (done < limit) {
        const ssize_t got = ::read(fd, content.data() + done, size_t(limit - done));
        if (got == 0)
            break;
        if (got < 0 && errno != EINTR)
            return false;
        done += got > 0 ? got : 0;
    }
    content.truncate(done);
    return true;
}

// Whether the regular file holds exactly bytes. It is opened without waiting and checked again
// through the descriptor, so that a FIFO put there meanwhile is not waited on either.
bool HoldsExactly(const QByteArray& file, const struct stat& old, const QByteArray& bytes)
{
    if (old.st_size != bytes.size())
        return false;
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    QByteArray content;
    const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ReadUpTo(fd, bytes.size() + 1, content) && content == bytes;
    ::close(fd);
    return same;
}

// Removes the temporary files that killed writes of this file left. A live write keeps its temporary
// file for well under a second (the bytes, one flush, the rename), and each of its writes renews the
// file's time; one unchanged for AbandonedTemporaryAge belongs to no live write even on a slow network
// disk, while leftovers never pile up for longer than that. Were a write ever that slow, its rename
// would fail and be reported: nothing is lost. Only our own regular files go: what another user has
// there, or anything else under such a name, stays.
void RemoveAbandonedTemporaries(const PathParts& target)
{
    DIR* folder = ::opendir(target.Folder.constData());
    if (folder == nullptr)
        return; // a folder we may write to but not list: its leftovers stay, the write goes on
    const time_t before = std::time(nullptr) - std::chrono::seconds(AbandonedTemporaryAge).count();
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(folder)) {
        struct stat info
        {
        };
        if (IsTemporaryName(QByteArray(entry->d_name), target.Name) &&
            ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == self && info.st_mtime < before)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Creates this write's own temporary file beside the file: exclusively, so never an existing file
// and never through a link, and under a random name, so no other writer uses it. A name that is
// taken is passed over for another. Mode 0666: the umask then gives what an ordinary create gives.
int CreateTemporary(const PathParts& target, QByteArray& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = Join(target.Folder, TemporaryName(target.Name));
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            RaiseSystemError(Stage::Create, errno);
    }
    RaiseSystemError(Stage::Create, EEXIST);
}

// Writes all of bytes and flushes them to the disk; answers the system's error, or 0.
int WriteAndFlush(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0)
            done += written;
        else if (written == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

// Makes the rename itself last, so that a power loss cannot bring the old file back. A failure here
// does not fail the write: the new file is in place and every reader sees it, reporting an error
// would make the caller believe the old content is still there, and some file systems cannot sync a
// folder at all.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged)
{
    // Bytes that were no UTF-8 where the path came from were read as U+FFFD: its bytes would name
    // another file than the one meant.
    if (path.contains(QChar::ReplacementCharacter))
        throw EAtomicWriteError(Stage::Create,
                                QStringLiteral("%1 is named with bytes that are not UTF-8 text; it would be "
                                               "written under another name")
                                    .arg(path));
    const QByteArray file = FinalPath(QFile::encodeName(path));
    const std::optional<struct stat> old = ExistingFile(file);
    if (old && ifUnchanged == IfUnchanged::Skip && HoldsExactly(file, *old, bytes))
        return false;
    const PathParts parts = Split(file);
    RemoveAbandonedTemporaries(parts);
    QByteArray temporary;
    const int fd = CreateTemporary(parts, temporary);
    int error = old && ::fchmod(fd, old->st_mode & 07777) != 0 ? errno : 0;
    if (error == 0)
        error = WriteAndFlush(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), file.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        RaiseSystemError(Stage::Write, error);
    }
    SyncFolder(parts.Folder);
    return true;
}
#endif

#ifdef Q_OS_WIN
using Stage = EAtomicWriteError::Stage;

[[noreturn]] void RaiseSystemError(Stage stage, DWORD error)
{
    throw EAtomicWriteError(stage, qt_error_string(int(error)));
}

const wchar_t* Native(const QString& path)
{
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

// What a reader that holds the file open without sharing its deletion (as fopen does) makes of a
// rename over it.
bool HeldByReader(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The paths whose last replacement failed for a reader after the whole wait: the next write gets
// LastingReaderWait only, so that a reader that keeps the file open does not stop the program for
// the whole wait at every write. A replacement that succeeds takes the path off.
QMutex BlockedPathsMutex;
QSet<QString> BlockedPaths;

// Removes what killed writes of this file left, as on Unix (see RemoveAbandonedTemporaries there).
void RemoveAbandonedTemporaries(const QString& folder, const QString& name)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(AbandonedTemporaryAge).count());
    const QDir entries(folder, u'.' + name + QStringLiteral(".kalvora-*.new"), QDir::NoSort,
                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries.entryInfoList()) {
        if (IsTemporaryName(entry.fileName().toUtf8(), name.toUtf8()) &&
            entry.lastModified().toUTC() < before)
            QFile::remove(entry.filePath());
    }
}

// Creates this write's own temporary file beside the file, never an existing one.
HANDLE CreateTemporary(const QString& folder, const QString& name, QString& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = QDir::toNativeSeparators(folder + u'/' + QString::fromUtf8(TemporaryName(name.toUtf8())));
        const HANDLE file = CreateFileW(Native(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (const DWORD error = GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            RaiseSystemError(Stage::Create, error);
    }
    RaiseSystemError(Stage::Create, ERROR_FILE_EXISTS);
}

// Writes all of bytes and flushes them to the disk; answers the system's error, or 0.
DWORD WriteAndFlush(HANDLE file, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.constData() + done, chunk, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        done += written;
    }
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

// Renames temporary over file, again and again while a reader holds it, with pauses that double from
// 10 ms, for at most the wait; answers the system's error, or 0. The write-through flag returns only
// once the rename is on the disk, as the folder's sync does on Unix.
DWORD MoveIntoPlace(const QString& temporary, const QString& file)
{
    const QString key = file.toCaseFolded();
    bool blockedBefore = false;
    {
        const QMutexLocker locked(&BlockedPathsMutex);
        blockedBefore = BlockedPaths.contains(key);
    }
    const std::chrono::milliseconds wait = blockedBefore ? LastingReaderWait : ReaderWait;
    QElapsedTimer waited;
    waited.start();
    std::chrono::milliseconds pause{10};
    for (;;) {
        if (MoveFileExW(Native(temporary), Native(file),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const QMutexLocker locked(&BlockedPathsMutex);
            BlockedPaths.remove(key);
            return 0;
        }
        const DWORD error = GetLastError();
        const std::chrono::milliseconds left = wait - std::chrono::milliseconds(waited.elapsed());
        if (!HeldByReader(error) || left.count() <= 0) {
            if (HeldByReader(error)) {
                const QMutexLocker locked(&BlockedPathsMutex);
                BlockedPaths.insert(key);
            }
            return error;
        }
        QThread::msleep(static_cast<unsigned long>(std::min(pause, left).count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw EAtomicWriteError(Stage::Create, NotRegular(QDir::toNativeSeparators(path)));
    if (info.exists() && ifUnchanged == IfUnchanged::Skip && info.size() == bytes.size()) {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
            return false;
    }
    const QString folder = info.absolutePath();
    RemoveAbandonedTemporaries(folder, info.fileName());
    QString temporary;
    const HANDLE file = CreateTemporary(folder, info.fileName(), temporary);
    DWORD error = WriteAndFlush(file, bytes);
    if (!CloseHandle(file) && error == 0)
        error = GetLastError();
    if (error == 0)
        error = MoveIntoPlace(temporary, QDir::toNativeSeparators(info.absoluteFilePath()));
    if (error != 0) {
        DeleteFileW(Native(temporary));
        RaiseSystemError(Stage::Write, error);
    }
    return true;
}
#endif

} // namespace

EAtomicWriteError::EAtomicWriteError(Stage stage, const QString& reason)
    : std::runtime_error(reason.toStdString()), StageValue(stage), ReasonValue(reason)
{
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, IfUnchanged ifUnchanged)
{
    return ReplaceFile(path, bytes, ifUnchanged);
}
