// The instance channel's server on Unix: Qt's local server, bound where the name says.
#include "platform/InstanceServer.h"

#include <QLocalServer>

struct InstanceServer::Listener
{
    QLocalServer Server;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), Impl(std::make_unique<Listener>())
{
    // No socket options: the name lies in a folder that only this user may enter (PrivateLocalServerName),
    // and with an access option Qt would make the socket elsewhere and rename it over the name, taking
    // it from a server that listens there.
    connect(&Impl->Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = Impl->Server.nextPendingConnection()) {
            socket->setParent(this);
            emit Connected(socket);
        }
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& name, bool replaceLeftOver)
{
    if (replaceLeftOver)
        QLocalServer::removeServer(name);
    return Impl->Server.listen(name);
}
