// The desktop program's instance server, on Linux and under Wine: clients one after another are
// answered, each end finds the other to be this user's, and a second server under a name that is
// in use does not start.
#include "platform/InstanceChannel.h"
#include "platform/InstanceServer.h"
#include "platform/LocalPeer.h"
#include "tests/support/WaitWithEvents.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A server that answers each line with "ok <line>" and notes whether its clients are this user's.
class EchoServer
{
public:
    EchoServer()
    {
        QObject::connect(&Server, &InstanceServer::Connected, &Server, [this](QLocalSocket* socket) {
            ClientsTrusted.push_back(LocalPeerIsThisUser(socket->socketDescriptor()));
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine())
                    socket->write("ok " + socket->readLine());
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        });
    }

    InstanceServer Server;
    std::vector<bool> ClientsTrusted;
};

// Connects, asks request and answers the reply ("" when none came).
QByteArray Ask(const QString& name, const QByteArray& request, bool& serverTrusted)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!WaitWithEvents([&] { return socket.state() == QLocalSocket::ConnectedState; }))
        return {};
    serverTrusted = LocalPeerIsThisUser(socket.socketDescriptor());
    socket.write(request);
    QByteArray reply;
    WaitWithEvents([&] {
        reply += socket.readAll();
        return reply.endsWith('\n');
    });
    socket.disconnectFromServer();
    return reply;
}

TEST(InstanceServer, AnswersClientsOneAfterAnotherThatFindEachOtherThisUsers)
{
    QTemporaryDir folder;
    const QString name = InstanceServerName(folder.path());
    ASSERT_FALSE(name.isEmpty());
    EchoServer echo;
    ASSERT_TRUE(echo.Server.Listen(name, true));
    for (const QByteArray request : {"show\n", "pause-file\n", "show\n"}) {
        SCOPED_TRACE(request.constData());
        bool serverTrusted = false;
        EXPECT_EQ(Ask(name, request, serverTrusted), "ok " + request);
        EXPECT_TRUE(serverTrusted) << "the server runs as this user";
    }
    EXPECT_EQ(echo.ClientsTrusted, std::vector<bool>(3, true));
}

TEST(InstanceServer, ASecondServerUnderANameInUseDoesNotStart)
{
    QTemporaryDir folder;
    const QString name = InstanceServerName(folder.path());
    auto first = std::make_unique<EchoServer>();
    ASSERT_TRUE(first->Server.Listen(name, true));
    InstanceServer second;
    EXPECT_FALSE(second.Listen(name, false));
    bool serverTrusted = false;
    EXPECT_EQ(Ask(name, "show\n", serverTrusted), "ok show\n") << "the first one still answers";
    first.reset();
    EXPECT_TRUE(second.Listen(name, false)) << "the name is free once the first has ended";
}

} // namespace
