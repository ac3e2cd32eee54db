// The lock file and the local socket through which a later start reaches the running copy.
#include "app/SingleInstance.h"

#include "platform/LocalPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace {

constexpr char ShowRequest[] = "show\n";
constexpr char Shown[] = "ok\n";

// The socket's name follows the folder, so copies for other folders do not meet.
QString ServerNameFor(const QString& dataFolder)
{
    const QByteArray folder = QDir(dataFolder).canonicalPath().toUtf8();
    return PrivateLocalServerName(
        QStringLiteral("kalvora-") +
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24)));
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder)
    : Lock(QDir(dataFolder).filePath(QStringLiteral(".kalvora.lock"))), ServerName(ServerNameFor(dataFolder))
{
    // A running copy holds its lock for days: only a lock whose process is gone is stale.
    Lock.setStaleLockTime(0);
    Server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&Server, &QLocalServer::newConnection, this, &SingleInstance::Answer);
}

SingleInstance::Claimed SingleInstance::Claim()
{
    if (Lock.tryLock(0)) {
        // A socket left by a killed copy would stop the listening; the lock says it is stale.
        QLocalServer::removeServer(ServerName);
        Server.listen(ServerName);
        return Claimed::Yes;
    }
    if (Lock.error() == QLockFile::LockFailedError)
        return AskRunningCopy();
    // No lock can be made here: a copy that runs can still be reached, else this one listens.
    if (AskRunningCopy() == Claimed::OtherShown)
        return Claimed::OtherShown;
    Server.listen(ServerName);
    return Claimed::CannotLock;
}

SingleInstance::Claimed SingleInstance::AskRunningCopy()
{
    // The running copy may still be starting: it listens once it holds the lock.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000) {
        QLocalSocket socket;
        socket.connectToServer(ServerName);
        if (socket.waitForConnected(200)) {
            // Another user's process under the same name is not our copy, whatever it answers.
            if (!LocalPeerIsThisUser(socket.socketDescriptor()))
                return Claimed::OtherNotAnswering;
            socket.write(ShowRequest);
            socket.waitForBytesWritten(200);
            if (socket.waitForReadyRead(2000) && socket.readAll() == Shown)
                return Claimed::OtherShown;
            return Claimed::OtherNotAnswering;
        }
        QThread::msleep(50);
    }
    return Claimed::OtherNotAnswering;
}

void SingleInstance::Answer()
{
    while (QLocalSocket* socket = Server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != ShowRequest) {
                socket->disconnectFromServer();
                return;
            }
            if (ShowRequested)
                ShowRequested();
            socket->write(Shown);
            socket->flush();
        });
    }
}
