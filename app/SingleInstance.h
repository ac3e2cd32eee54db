// One desktop program per data folder: two copies sharing Documents/Kalvora would overwrite each
// other's settings and pause file. The first holds a lock file in the folder and listens on a local
// socket of the user's own; a later start asks it to show its main window and ends.
#pragma once

#include <QLocalServer>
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
    };
    Claimed Claim();

    // Called in the running copy when a later start asks for its window.
    std::function<void()> ShowRequested;

private:
    void Answer();

    QLockFile Lock;
    QString ServerName;
    QLocalServer Server;
};
