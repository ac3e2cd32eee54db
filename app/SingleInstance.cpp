// The lock file and the local socket through which a later start reaches the running copy.
#include "app/SingleInstance.h"

#include "platform/InstanceChannel.h"
#include "platform/LocalPeer.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

SingleInstance::SingleInstance(const QString& dataFolder)
    : Lock(InstanceLockPath(dataFolder)), ServerName(InstanceServerName(dataFolder))
{
    // A running copy holds its lock for days: only a lock whose process is gone is stale.
    Lock.setStaleLockTime(0);
    connect(&Server, &InstanceServer::Connected, this, &SingleInstance::Answer);
}

bool SingleInstance::TakeLock()
{
    if (Lock.tryLock(0))
        return true;
    // Qt takes a lock that names this very process, or a number that came back to a program of the
    // same name, for a live copy's; the system refuses the removal while a live copy holds it.
    return Lock.error() == QLockFile::LockFailedError && InstanceLockIsLeftOver(Lock) &&
           Lock.removeStaleLockFile() && Lock.tryLock(0);
}

SingleInstance::Claimed SingleInstance::Claim()
{
    if (TakeLock()) {
        // A socket left by a killed copy would stop the listening; the lock says it is stale.
        if (!ServerName.isEmpty())
            Server.Listen(ServerName, true);
        return Claimed::Yes;
    }
    if (Lock.error() == QLockFile::LockFailedError)
        return AskRunningCopy();
    // No lock can be made here: a copy that runs can still be reached, else this one listens.
    if (AskRunningCopy() == Claimed::OtherShown)
        return Claimed::OtherShown;
    if (!ServerName.isEmpty())
        Server.Listen(ServerName, false);
    return Claimed::CannotLock;
}

SingleInstance::Claimed SingleInstance::AskRunningCopy()
{
    // Without a private place for the socket, nobody listens where a copy could be asked.
    if (ServerName.isEmpty())
        return Claimed::OtherNotAnswering;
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
            socket.write(ShowWindowRequest);
            socket.waitForBytesWritten(200);
            if (socket.waitForReadyRead(2000) && socket.readAll() == WindowShownAnswer)
                return Claimed::OtherShown;
            return Claimed::OtherNotAnswering;
        }
        QThread::msleep(50);
    }
    return Claimed::OtherNotAnswering;
}

void SingleInstance::Answer(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > 64) // no request is that long
                socket->disconnectFromServer();
            return;
        }
        const QByteArray request = socket->readLine(64);
        if (request == ShowWindowRequest) {
            if (ShowRequested)
                ShowRequested();
            socket->write(WindowShownAnswer);
        } else if (request == PauseFileRequest) {
            socket->write(PauseFileAnswer(PauseFileWritten ? PauseFileWritten() : QString()));
        } else {
            socket->disconnectFromServer();
            return;
        }
        socket->flush();
    });
}
