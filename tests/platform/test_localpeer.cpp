// Whom a local socket leads to, and where the user's private sockets live.
#include "platform/LocalPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks how a local socket's other end is judged and where a private server's name leads. The
// judging function gets only a connected descriptor, so the tests give it real connections: first
// a pair made inside this process, then a link to a forked child that has given up root. The
// naming test steers its function through XDG_RUNTIME_DIR and the folder's mode; since the
// variable belongs to the whole process, its value is read first and put back after the last case.
TEST(LocalPeer, AProcessOfThisUserIsTrusted)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_TRUE(LocalPeerIsThisUser(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
}

// Another user listens under the name first (a shared folder such as /tmp): whatever it answers,
// it is not this user's program.
TEST(LocalPeer, AnotherUsersListenerIsNotTrusted)
{
    // Switching to user 65534 below needs root; under an ordinary account the test is skipped, not
    // failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another user";
    QTemporaryDir folder;
    // QTemporaryDir makes a folder only its owner can use; with 0777 the child can still create
    // its socket there after giving up root.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("kalvora-squatted")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds keeps the last zero of the cleared struct as
    // terminator.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0)
            ::_exit(1);
        (void)::write(ready[1], "r", 1);
        // The child stays alive after answering, so the connection is still open while the parent
        // judges it.
        const int client = ::accept(listener, nullptr, nullptr);
        (void)::write(client, "ok\n", 3);
        ::sleep(5);
        ::_exit(0);
    }
    char signal = 0;
    // The byte is sent only after listen has succeeded, so the connect below cannot come too
    // early.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the squatter could not listen";
    const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(LocalPeerIsThisUser(client));
    ::close(client);
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
}

TEST(LocalPeer, PrivateServersLiveInTheUsersOwnRuntimeFolder)
{
    QTemporaryDir runtime;
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    struct Case
    {
        const char* Name;
        int Mode; // -1: the variable is not set
        bool InFolder;
    };
    const Case cases[] = {
        {"a folder of the user's alone", 0700, true},
        {"a folder others may enter", 0755, false},
        {"no runtime folder", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All rows share one folder, so the mode is set anew for each; the last row needs no
        // folder and removes the variable.
        if (c.Mode < 0) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            ::chmod(QFile::encodeName(runtime.path()).constData(), mode_t(c.Mode));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        EXPECT_EQ(PrivateLocalServerName(QStringLiteral("kalvora-1")),
                  c.InFolder ? runtime.filePath(QStringLiteral("kalvora-1")) : QStringLiteral("kalvora-1"));
    }
    qputenv("XDG_RUNTIME_DIR", before);
}

} // namespace
