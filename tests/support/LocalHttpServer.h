// Real servers on 127.0.0.1 for the download tests: an HTTP server on a free port, a port that
// refuses connections, and a listener that accepts and never answers.
#pragma once

#include <httplib.h>

#include <QString>
#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// An httplib server listening on a free port (or the given one), served on its own thread while the
// object lives. Register handlers on Server before the first request.
class LocalHttpServer
{
public:
    explicit LocalHttpServer(int port = 0)
    {
        Port = port == 0 ? Server.bind_to_any_port("127.0.0.1") : port;
        Listening = port == 0 ? Port > 0 : Server.bind_to_port("127.0.0.1", port);
        if (!Listening)
            return;
        Thread = std::thread([this] { Server.listen_after_bind(); });
        // stop() is ignored until the accept loop runs.
        while (!Server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~LocalHttpServer()
    {
        if (!Listening)
            return;
        Server.stop();
        Thread.join();
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QString::fromLatin1(path));
    }

    httplib::Server Server;
    int Port = 0;
    bool Listening = false; // false when the port was taken

private:
    std::thread Thread;
};

// A bound, listening socket (on a free port, or the given one) that never answers: the kernel
// completes the connection, then nothing is ever said. It accepts only to learn whether its client
// has closed the connection again.
class SilentServer
{
public:
    explicit SilentServer(int port = 0)
    {
        Socket = socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        // As httplib's servers do: a connection of theirs that the server side closed waits in
        // TIME_WAIT for a minute, and only a socket that also reuses the port may take it meanwhile.
        setsockopt(Socket, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof address;
        Listening =
            bind(Socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(Socket, 8) == 0;
        getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
    }

    // Connections the kernel completed that wait to be accepted: a client is waiting for an answer.
    int WaitingClients() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        return getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
                   ? static_cast<int>(info.tcpi_unacked)
                   : 0;
    }
    // Whether the client that connected has closed its connection again: the connection is taken
    // (the first time) and read without waiting, and the read has ended. False while no client has
    // connected, and while the connection is open.
    bool ClientClosed()
    {
        pollfd waiting{Socket, POLLIN, 0};
        if (Taken < 0 && poll(&waiting, 1, 0) == 1)
            Taken = accept(Socket, nullptr, nullptr);
        if (Taken < 0)
            return false;
        char bytes[4096];
        for (;;) {
            const ssize_t got = recv(Taken, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return true;
            if (got < 0)
                return false;
        }
    }
    ~SilentServer()
    {
        if (Taken >= 0)
            close(Taken);
        close(Socket);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QString::fromLatin1(path));
    }

    int Port = 0;
    bool Listening = false;

private:
    int Socket = -1;
    int Taken = -1; // the connection accepted by ClientClosed
};

// A server that says raw bytes, for answers no HTTP library would send (an endless header, a broken
// status line). Each connection's request is read up to its empty line, then Speak writes whatever
// it likes to the connection's descriptor and returns; the connection is then closed. Speak runs on
// the server's thread and should end when a write fails (the client has gone).
class RawServer
{
public:
    explicit RawServer(std::function<void(int fd)> speak) : Speak(std::move(speak))
    {
        Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(Socket, reinterpret_cast<sockaddr*>(&address), length);
        listen(Socket, 8);
        getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        Thread = std::thread([this] {
            for (;;) {
                const int client = accept(Socket, nullptr, nullptr);
                if (client < 0)
                    return; // the listening socket was shut down
                std::string request;
                char c = 0;
                while (request.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1)
                    request += c;
                Speak(client);
                close(client);
            }
        });
    }
    ~RawServer()
    {
        shutdown(Socket, SHUT_RDWR);
        Thread.join();
        close(Socket);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QString::fromLatin1(path));
    }

    // Writes all of text; false once the client has gone.
    static bool Say(int fd, const std::string& text)
    {
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    int Port = 0;

private:
    std::function<void(int fd)> Speak;
    int Socket = -1;
    std::thread Thread;
};

// A port that was free a moment ago and now has nobody listening: connecting is refused.
inline int RefusedPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}
