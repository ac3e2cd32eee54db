// The desktop program's end of the instance channel (platform/InstanceChannel.h): a local server that
// only this user can reach, under a name that nobody else can take first.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <memory>

// On Unix a QLocalServer's socket in a folder of the user's own (the name says where), made there
// and nowhere else, so that a name in use is never taken over. On Windows a named pipe made here:
// its security descriptor grants the current user alone, and it is made as the pipe's first
// instance, so that a pipe someone else made under the name first is never joined.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens under name; false when it cannot, also when the name is in use (a copy that runs, a
    // socket file left by a killed one, or on Windows anybody's pipe). replaceLeftOver: a socket file
    // under the name is removed first (Unix; on Windows a pipe ends with its process), which only the
    // holder of the instance lock may do.
    bool Listen(const QString& name, bool replaceLeftOver);

signals:
    // A client connected; the socket is a child of this server.
    void Connected(QLocalSocket* socket);

private:
    struct Listener;
    std::unique_ptr<Listener> Impl;
};
