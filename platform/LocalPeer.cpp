// The peer's credentials from the kernel, and a place for the user's private local servers.
#include "platform/LocalPeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The user SID in a process's token, copied; empty when the token cannot be read.
QByteArray TokenUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    QByteArray sid;
    if (size > 0 && GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid = QByteArray(static_cast<const char*>(user), qsizetype(GetLengthSid(user)));
    }
    CloseHandle(token);
    return sid;
}

bool ProcessIsThisUsers(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return false; // another user's process, or one that has ended
    QByteArray theirs = TokenUser(process);
    CloseHandle(process);
    QByteArray ours = TokenUser(GetCurrentProcess());
    return !theirs.isEmpty() && !ours.isEmpty() && EqualSid(theirs.data(), ours.data());
}

} // namespace
#endif

bool LocalPeerIsThisUser(qintptr socketDescriptor)
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(socketDescriptor), &uid, &gid) == 0 && uid == ::geteuid();
#elif defined(Q_OS_WIN)
    // The server is asked for its client, a client for its server.
    const HANDLE pipe = reinterpret_cast<HANDLE>(socketDescriptor);
    DWORD flags = 0;
    ULONG pid = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    const BOOL known = (flags & PIPE_SERVER_END) != 0 ? GetNamedPipeClientProcessId(pipe, &pid)
                                                      : GetNamedPipeServerProcessId(pipe, &pid);
    return known && ProcessIsThisUsers(pid);
#else
    Q_UNUSED(socketDescriptor);
    return false;
#endif
}

#ifdef Q_OS_UNIX
namespace {

// A folder that only this user can enter or make names in: ours, not a link, no access for others.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// A private folder of this user's in the shared temporary folder, made when missing. Another user
// may have taken the name first: then there is none.
QString PrivateTemporaryFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kalvora-%1").arg(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(path) ? folder : QString();
}

} // namespace
#endif

QString PrivateLocalServerName(const QString& name)
{
#ifdef Q_OS_UNIX
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return QDir(QFile::decodeName(runtime)).filePath(name);
    // A name in the shared temporary folder itself could be taken by another user first.
    const QString folder = PrivateTemporaryFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
#else
    return name;
#endif
}
