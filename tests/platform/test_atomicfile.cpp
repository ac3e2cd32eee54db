// The atomic writer on real file systems: files that already hold the bytes, the file's mode, things
// that are not regular files at the path, symbolic links, and what others left beside the file. A
// full disk and a missing folder are in the table of every writer (tests/session/test_file_writers).
#include "platform/AtomicFile.h"
#include "tests/platform/Temporaries.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ino_t Inode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

// Everything in a folder but "." and "..": files, folders, links, FIFOs, hidden or not.
QStringList AllEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A name read from bytes that were no UTF-8 holds U+FFFD, whose bytes would name another file.
TEST(AtomicFile, ANameThatLostItsBytesIsRefusedRatherThanWrittenUnderAnother)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pause") + QChar::ReplacementCharacter + ".txt");
    try {
        WriteFileAtomically(path, "x", IfUnchanged::Skip);
        ADD_FAILURE() << "no error";
    } catch (const EAtomicWriteError& error) {
        EXPECT_EQ(error.FailedAt(), EAtomicWriteError::Stage::Create);
        EXPECT_TRUE(error.Reason().contains(QStringLiteral("not UTF-8"))) << error.Reason().toStdString();
    }
    EXPECT_EQ(AllEntries(folder.path()), QStringList{});
}

TEST(AtomicFile, UnchangedBytesAreSkippedOnlyWhenAsked)
{
    struct Case
    {
        const char* Name;
        QByteArray Before; // empty: no file yet
        QByteArray Written;
        IfUnchanged Rule;
        bool Replaced;
    };
    const Case cases[] = {
        {"no file yet", {}, "a,b\r\n", IfUnchanged::Skip, true},
        {"same bytes, skipped", "a,b\r\n", "a,b\r\n", IfUnchanged::Skip, false},
        {"same bytes, rewritten", "a,b\r\n", "a,b\r\n", IfUnchanged::Rewrite, true},
        {"same length, other bytes", "a,b\r\n", "a,c\r\n", IfUnchanged::Skip, true},
        {"longer", "a,b\r\n", "a,b\r\nc,d\r\n", IfUnchanged::Skip, true},
        {"emptied", "a,b\r\n", "", IfUnchanged::Skip, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.txt"));
        if (!c.Before.isEmpty())
            WriteFile(path, c.Before);
        const ino_t before = Inode(path);
        EXPECT_EQ(WriteFileAtomically(path, c.Written, c.Rule), c.Replaced);
        EXPECT_EQ(ReadFile(path), c.Written);
        // A replaced file is a new file: a reader holding the old one open keeps reading it whole.
        EXPECT_EQ(Inode(path) != before, c.Replaced);
        EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("file.txt")});
    }
}

// The file's mode: a new file gets what an ordinary create gives under the umask, a replaced one
// keeps its own.
TEST(AtomicFile, ANewFileGetsTheUmasksModeAndAReplacedOneKeepsItsOwn)
{
    struct Case
    {
        const char* Name;
        mode_t Umask;
        int OldMode; // -1: no file yet
        mode_t Expected;
    };
    const Case cases[] = {
        {"new file, umask 022", 022, -1, 0644},
        {"new file, umask 077", 077, -1, 0600},
        {"replaced file readable by its group", 022, 0640, 0640},
        {"replaced file readable by all under umask 077", 077, 0644, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pause.txt"));
        if (c.OldMode >= 0) {
            WriteFile(path, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.OldMode)), 0);
        }
        const mode_t saved = ::umask(c.Umask);
        EXPECT_TRUE(WriteFileAtomically(path, "new", IfUnchanged::Skip));
        ::umask(saved);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.Expected);
    }
}

// The outcome of one write made in a child process: "written", "skipped", "create: REASON" or
// "write: REASON"; empty when the write had not ended after five seconds (the child is then killed).
std::string WriteInChild(const QString& path, const QByteArray& bytes, IfUnchanged rule)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string text;
        try {
            text = WriteFileAtomically(path, bytes, rule) ? "written" : "skipped";
        } catch (const EAtomicWriteError& error) {
            text = (error.FailedAt() == EAtomicWriteError::Stage::Create ? "create: " : "write: ") +
                   error.Reason().toStdString();
        }
        const ssize_t ignored = ::write(fds[1], text.data(), text.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(fds[1]);
    pollfd answer{fds[0], POLLIN, 0};
    std::string text;
    if (pid > 0 && ::poll(&answer, 1, 5'000) == 1) {
        char buffer[512];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(got));
    }
    ::close(fds[0]);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return text;
}

mode_t KindAt(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A device node of our own, so that a faulty writer could only ever replace that one (root only).
bool MakeDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

bool MakeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The unchanged-bytes check once opened a FIFO for reading and waited for a writer for good; a write
// of new bytes renamed its file over whatever was there, a device included.
TEST(AtomicFile, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAsItIs)
{
    struct Case
    {
        const char* Name;
        // Makes the thing at folder/pause.txt; answers the path the refusal names, empty when this
        // process cannot make it.
        std::function<QString(const QString& folder)> Make;
    };
    const auto atPath = [](bool (*make)(const QString&)) {
        return [make](const QString& folder) {
            const QString path = folder + QStringLiteral("/pause.txt");
            return make(path) ? path : QString();
        };
    };
    const Case cases[] = {
        {"a FIFO", atPath(MakeFifo)},
        {"a folder", atPath([](const QString& p) { return QDir().mkdir(p); })},
        {"a socket", atPath(MakeSocket)},
        {"a device", atPath(MakeDevice)},
        {"a link to a FIFO",
         [](const QString& folder) {
             const QString fifo = folder + QStringLiteral("/fifo");
             const bool made = MakeFifo(fifo) && QFile::link(fifo, folder + QStringLiteral("/pause.txt"));
             return made ? fifo : QString();
         }},
    };
    for (const Case& c : cases) {
        for (const IfUnchanged rule : {IfUnchanged::Skip, IfUnchanged::Rewrite}) {
            SCOPED_TRACE(std::string(c.Name) +
                         (rule == IfUnchanged::Skip ? ", unchanged skipped" : ", rewritten"));
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("pause.txt"));
            const QString named = c.Make(folder.path());
            if (named.isEmpty()) {
                std::cout << c.Name << ": skipped, this process cannot make one\n";
                continue;
            }
            const mode_t kinds[2] = {KindAt(path), KindAt(named)};
            const QStringList entries = AllEntries(folder.path());

            EXPECT_EQ(WriteInChild(path, "2025,03,12,09,00,CPI m/m,HIGH\r\n", rule),
                      "create: " + named.toStdString() + " is not a regular file");

            EXPECT_EQ(KindAt(path), kinds[0]);
            EXPECT_EQ(KindAt(named), kinds[1]);
            EXPECT_EQ(AllEntries(folder.path()), entries);
        }
    }
}

TEST(AtomicFile, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("real")));
    const QString target = folder.filePath(QStringLiteral("real/pause.txt"));
    WriteFile(target, "old");
    // A relative link, and a link to that link.
    ASSERT_EQ(
        ::symlink("real/pause.txt", QFile::encodeName(folder.filePath(QStringLiteral("link"))).constData()),
        0);
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("link")), folder.filePath(QStringLiteral("outer"))));

    EXPECT_TRUE(WriteFileAtomically(folder.filePath(QStringLiteral("outer")), "new", IfUnchanged::Skip));

    EXPECT_EQ(ReadFile(target), QByteArray("new"));
    EXPECT_EQ(KindAt(folder.filePath(QStringLiteral("link"))), mode_t(S_IFLNK));
    EXPECT_EQ(KindAt(folder.filePath(QStringLiteral("outer"))), mode_t(S_IFLNK));
    EXPECT_EQ(Entries(folder.path() + QStringLiteral("/real")), QStringList{QStringLiteral("pause.txt")});
    EXPECT_FALSE(WriteFileAtomically(folder.filePath(QStringLiteral("outer")), "new", IfUnchanged::Skip));
}

constexpr uid_t OtherUser = 65534; // "nobody" on Debian

bool SetOwner(const QString& path, uid_t user)
{
    return ::lchown(QFile::encodeName(path).constData(), user, gid_t(-1)) == 0;
}

// Whether this process may give a file to another user (root in CI); the planted-link cases need it.
bool CanGiveFilesAway()
{
    QTemporaryDir folder;
    const QString probe = folder.filePath(QStringLiteral("probe"));
    return QFile::link(QStringLiteral("nowhere"), probe) && SetOwner(probe, OtherUser);
}

// Another local user plants a link named like our pause file in a shared folder such as /tmp, leading
// to a file of ours: the kernel would not follow it for us, and neither does the writer.
TEST(AtomicFile, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (!CanGiveFilesAway())
        GTEST_SKIP() << "this process cannot give a file to another user, so it cannot plant the link";
    const uid_t self = ::geteuid();
    struct Case
    {
        const char* Name;
        mode_t FolderMode;
        uid_t FolderOwner;
        uid_t LinkOwner;
        bool Followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky folder anyone may write to", 01777, self, OtherUser, false},
        {"our own link there", 01777, self, self, true},
        {"the folder owner's link there", 01777, OtherUser, OtherUser, true},
        {"another user's link in a folder without the sticky bit", 0777, self, OtherUser, true},
        {"another user's link in a sticky folder only its owner may write to", 01755, self, OtherUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir home;
        const QString victim = home.filePath(QStringLiteral("bashrc"));
        WriteFile(victim, "export PATH\n");
        const QString shared = home.filePath(QStringLiteral("shared"));
        ASSERT_TRUE(QDir().mkdir(shared));
        const QString link = shared + QStringLiteral("/pause.txt");
        ASSERT_TRUE(QFile::link(victim, link));
        ASSERT_TRUE(SetOwner(link, c.LinkOwner));
        ASSERT_TRUE(SetOwner(shared, c.FolderOwner));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.FolderMode), 0);

        try {
            EXPECT_TRUE(WriteFileAtomically(link, "2025,03,12,09,00,CPI m/m,HIGH\r\n", IfUnchanged::Skip));
            EXPECT_TRUE(c.Followed) << "the link was followed";
        } catch (const EAtomicWriteError& error) {
            EXPECT_FALSE(c.Followed) << error.what();
            EXPECT_EQ(error.FailedAt(), EAtomicWriteError::Stage::Create);
            EXPECT_TRUE(error.Reason().startsWith(link + QStringLiteral(" is a symbolic link")))
                << error.what();
        }
        EXPECT_EQ(ReadFile(victim),
                  QByteArray(c.Followed ? "2025,03,12,09,00,CPI m/m,HIGH\r\n" : "export PATH\n"));
        EXPECT_EQ(QFile::symLinkTarget(link), victim);
        EXPECT_EQ(Entries(shared), QStringList{QStringLiteral("pause.txt")});
        EXPECT_EQ(Entries(home.path()), (QStringList{QStringLiteral("bashrc")}));
    }
}

// Beside the file lie what killed writers left and what others planted at names a writer might pick.
// A write removes only its own kind of leftover, and only when it is older than any live write;
// nothing planted at a name a writer once used makes the write fail or is touched.
TEST(AtomicFile, AWriteRemovesOnlyOurAbandonedTemporariesAndIgnoresWhatOthersPlanted)
{
    enum class Kind
    {
        File,
        Folder,
        Link,
        Fifo
    };
    struct Case
    {
        const char* Name;
        const char* Planted;
        Kind What;
        bool Abandoned; // dated back past the age of any live write
        bool OtherUsers;
        bool Removed;
    };
    const Case cases[] = {
        {"a killed writer's temporary, old", ".file.txt.kalvora-Ab3dE9.new", Kind::File, true, false, true},
        {"a temporary that may be a live writer's", ".file.txt.kalvora-Ab3dE9.new", Kind::File, false, false,
         false},
        {"another user's old temporary", ".file.txt.kalvora-Ab3dE9.new", Kind::File, true, true, false},
        {"another file's old temporary", ".other.txt.kalvora-Ab3dE9.new", Kind::File, true, false, false},
        // The user's own files of the same length and letters as a random part.
        {"the user's old backup", ".file.txt.backup.new", Kind::File, true, false, false},
        {"the user's old copy of a quarter", ".file.txt.2024Q4.new", Kind::File, true, false, false},
        {"an old file at the former fixed name", ".file.txt.new", Kind::File, true, false, false},
        {"a folder with a file in it at the former fixed name", ".file.txt.new", Kind::Folder, false, false,
         false},
        {"a link at the former fixed name", ".file.txt.new", Kind::Link, false, false, false},
        {"a FIFO at the former fixed name", ".file.txt.new", Kind::Fifo, false, false, false},
        {"an old link named like a temporary", ".file.txt.kalvora-Ab3dE9.new", Kind::Link, true, false,
         false},
        {"an old folder named like a temporary", ".file.txt.kalvora-Ab3dE9.new", Kind::Folder, true, false,
         false},
    };
    const bool canGiveAway = CanGiveFilesAway();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OtherUsers && !canGiveAway)
            continue; // it could only be our own file
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.txt"));
        const QString victim = folder.filePath(QStringLiteral("victim"));
        WriteFile(path, "old");
        WriteFile(victim, "victim");
        const QString planted = folder.filePath(QLatin1StringView(c.Planted));
        switch (c.What) {
        case Kind::File:
            WriteFile(planted, "left");
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkdir(planted));
            WriteFile(planted + QStringLiteral("/inside"), "inside");
            break;
        case Kind::Link:
            ASSERT_TRUE(QFile::link(victim, planted));
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0600), 0);
            break;
        }
        ASSERT_TRUE(!c.OtherUsers || SetOwner(planted, OtherUser));
        ASSERT_TRUE(!c.Abandoned || MakeAbandoned(planted));
        const mode_t kind = KindAt(planted);

        bool written = false;
        EXPECT_NO_THROW(written = WriteFileAtomically(path, "new", IfUnchanged::Skip));

        EXPECT_TRUE(written);
        EXPECT_EQ(ReadFile(path), QByteArray("new"));
        EXPECT_EQ(ReadFile(victim), QByteArray("victim"));
        EXPECT_EQ(KindAt(planted), c.Removed ? 0 : kind);
        QStringList expected{QStringLiteral("file.txt"), QStringLiteral("victim")};
        if (!c.Removed)
            expected.prepend(QLatin1StringView(c.Planted));
        const QStringList found = AllEntries(folder.path());
        EXPECT_EQ(found.join(QStringLiteral(", ")).toStdString(),
                  expected.join(QStringLiteral(", ")).toStdString());
    }
}

} // namespace
