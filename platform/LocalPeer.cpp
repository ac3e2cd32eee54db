// The peer's credentials from the kernel, and the runtime folder from Qt.
#include "platform/LocalPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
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
#else
    Q_UNUSED(socketDescriptor);
    return true;
#endif
}

QString PrivateLocalServerName(const QString& name)
{
#ifdef Q_OS_UNIX
    // Only the folder the environment names: the fallback Qt would make in /tmp is no safer than
    // the socket's own folder, and the peer check covers that case.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo folder(runtime);
    if (!runtime.isEmpty() && folder.isDir() && folder.ownerId() == ::geteuid() &&
        (folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                 QFile::WriteOther | QFile::ExeOther)) == 0)
        return QDir(runtime).filePath(name);
#endif
    return name;
}
