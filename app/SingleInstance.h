// One desktop program per data folder: two copies sharing Documents/Kalvora would overwrite each
// other's settings and pause file. The first holds a lock file in the folder and listens on a local
// socket of the user's own (platform/InstanceChannel, platform/InstanceServer); a later start asks it
// to show its main window and ends, trusting only an answer from a process of the same user. The service on
// the folder asks it which pause file it writes.
#pragma once

#include "platform/InstanceServer.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder);

    enum class Claimed
    {
        Yes,               // no other copy runs for the folder: this one holds the lock and listens
        OtherShown,        // one does, and has shown its main window
        OtherNotAnswering, // one holds the lock but did not answer within a few seconds
        CannotLock,        // the folder takes no lock (read-only): this one runs, but a later copy
                           // may not find it
    };
    Claimed Claim();
    // Whether this copy holds the folder's lock (after Claim answered Yes).
    bool HoldsLock() const { return Lock.isLocked(); }

    // Called in the running copy when a later start asks for its window.
    std::function<void()> ShowRequested;
    // The pause file the running copy writes now (empty for none), for the service that asks.
    std::function<QString()> PauseFileWritten;

private:
    // Asks a running copy to show its window, for up to a second while it may still be starting.
    Claimed AskRunningCopy();
    // Takes the lock, also one that a copy which is gone left behind.
    bool TakeLock();
    void Answer(QLocalSocket* socket);

    QLockFile Lock;
    QString ServerName;
    InstanceServer Server;
};
