// Kills a writer of each file the program keeps (settings, news cache, pause file) at random moments:
// the file must hold its old or its new content, whole, and what a killed writer leaves beside it goes
// with a later write. Two writers sharing the folder: a reader only ever sees one whole content.
#include "tests/platform/Temporaries.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Kills = 200;

struct FileKind
{
    const char* Kind; // the writer's first argument
    const char* FileName;
};

void PrintTo(const FileKind& kind, std::ostream* out)
{
    *out << kind.Kind;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Starts the writer with arguments; its standard output goes to outputFd when that is not -1.
pid_t Start(const std::vector<std::string>& arguments, int outputFd)
{
    std::vector<char*> argv{const_cast<char*>(KALVORA_WRITE_LOOP)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd != -1)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The bytes one content has on disk, written once by the writer itself.
QByteArray ContentOnDisk(const FileKind& kind, const QString& folder, const char* which)
{
    const QString path = folder + QLatin1Char('/') + QLatin1StringView(which) + QLatin1Char('-') +
                         QLatin1StringView(kind.FileName);
    const pid_t pid = Start({kind.Kind, path.toStdString(), "once", which}, -1);
    if (pid < 0)
        return {};
    const int status = WaitForExit(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(path) : QByteArray();
}

// Waits until the writer has started and says so on its pipe.
bool WaitUntilWriting(int readFd)
{
    pollfd ready{readFd, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, 10'000) == 1 && read(readFd, &byte, 1) == 1;
}

class CrashSafety : public testing::TestWithParam<FileKind>
{
};

TEST_P(CrashSafety, AKilledWriterLeavesTheOldOrTheNewContentWholeAndNothingBeside)
{
    const FileKind kind = GetParam();
    QTemporaryDir reference;
    QTemporaryDir folder;
    ASSERT_TRUE(reference.isValid() && folder.isValid());
    const QByteArray contentA = ContentOnDisk(kind, reference.path(), "a");
    const QByteArray contentB = ContentOnDisk(kind, reference.path(), "b");
    ASSERT_GT(contentA.size(), 2000);
    ASSERT_GT(contentB.size(), 2000);
    ASSERT_NE(contentA.size(), contentB.size());

    // The file exists before the first kill, as after any earlier run of the program.
    const QString path = folder.filePath(QLatin1StringView(kind.FileName));
    ASSERT_TRUE(
        QFile::copy(reference.filePath(QStringLiteral("a-") + QLatin1StringView(kind.FileName)), path));

    std::mt19937 random(20240115);
    std::uniform_int_distribution<int> delayMicroseconds(1'000, 20'000);
    int changed = 0, kept = 0;
    QSet<QString> leftovers;
    int killsLeavingAFile = 0;
    QByteArray found = contentA;
    for (int kill = 0; kill < Kills; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        // Each writer starts with the content the file does not hold, so any write it finishes shows.
        const pid_t pid =
            Start({kind.Kind, path.toStdString(), "loop", found == contentA ? "b" : "a"}, pipeFds[1]);
        close(pipeFds[1]);
        ASSERT_GT(pid, 0);
        const bool writing = WaitUntilWriting(pipeFds[0]);
        close(pipeFds[0]);
        if (writing)
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        const int status = WaitForExit(pid);
        ASSERT_TRUE(writing) << "the writer did not start writing; status " << status;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself; status " << status;

        const QByteArray before = found;
        found = ReadFile(path);
        ASSERT_TRUE(found == contentA || found == contentB)
            << "after kill " << kill << " the file holds " << found.size() << " bytes, neither content ("
            << contentA.size() << " or " << contentB.size() << " bytes)";
        (found == before ? kept : changed)++;
        // A killed write may leave its temporary file, which carries the file's name: nothing else
        // appears beside the file.
        QStringList others = Entries(folder.path());
        others.removeOne(QLatin1StringView(kind.FileName));
        for (const QString& name : others) {
            ASSERT_TRUE(IsTemporaryOf(name, QLatin1StringView(kind.FileName)))
                << "after kill " << kill << ": " << name.toStdString();
            leftovers.insert(name);
        }
        killsLeavingAFile += others.isEmpty() ? 0 : 1;
    }
    // Some kills came before a write was finished, some after.
    EXPECT_GT(changed, 0);
    EXPECT_GT(kept, 0);
    RecordProperty("kills_leaving_a_temporary_file", killsLeavingAFile);
    RecordProperty("kills_after_a_finished_write", changed);
    RecordProperty("temporary_files_left", int(leftovers.size()));

    // Once what the killed writers left is older than any live write, one whole write removes it all.
    for (const QString& name : leftovers)
        ASSERT_TRUE(MakeAbandoned(folder.filePath(name))) << name.toStdString();
    const pid_t pid = Start({kind.Kind, path.toStdString(), "once", found == contentA ? "b" : "a"}, -1);
    ASSERT_GT(pid, 0);
    const int status = WaitForExit(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(ReadFile(path), found);
    EXPECT_EQ(Entries(folder.path()).join(QStringLiteral(", ")).toStdString(), kind.FileName);
}

INSTANTIATE_TEST_SUITE_P(Files, CrashSafety,
                         testing::Values(FileKind{"settings", "Vorakal.ini"}, FileKind{"news", "news.xml"},
                                         FileKind{"pause", "pause.txt"}),
                         [](const testing::TestParamInfo<FileKind>& info) {
                             return std::string(info.param.Kind);
                         });

// What a reader found each time it opened the file while two programs wrote it.
struct Sightings
{
    int WholeA = 0, WholeB = 0, Missing = 0, Empty = 0, Other = 0;

    void Count(const std::optional<QByteArray>& found, const QByteArray& a, const QByteArray& b)
    {
        if (!found)
            ++Missing;
        else if (*found == a)
            ++WholeA;
        else if (*found == b)
            ++WholeB;
        else
            ++(found->isEmpty() ? Empty : Other);
    }
    bool OnlyWhole() const { return Missing == 0 && Empty == 0 && Other == 0; }
};

std::ostream& operator<<(std::ostream& out, const Sightings& s)
{
    return out << s.WholeA << " times the first content, " << s.WholeB << " times the second, " << s.Empty
               << " times an empty file, " << s.Other << " times another (partial) content, " << s.Missing
               << " times no file";
}

std::optional<QByteArray> ReadIfThere(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What a writer printed at its end: how many writes it made and how many of them failed.
std::string ReadAllFrom(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    return text;
}

class SharedFolder : public testing::TestWithParam<FileKind>
{
};

// The desktop program and the service may write one pause file in one folder at once. Each of two
// writers writes its own content again and again for two seconds; every time the reader opens the
// file meanwhile, it finds one of the two contents whole, and neither writer ever fails.
TEST_P(SharedFolder, TwoWritersAtOnceShowAReaderOnlyWholeContents)
{
    const FileKind kind = GetParam();
    QTemporaryDir reference;
    QTemporaryDir folder;
    ASSERT_TRUE(reference.isValid() && folder.isValid());
    const QByteArray contentA = ContentOnDisk(kind, reference.path(), "a");
    const QByteArray contentB = ContentOnDisk(kind, reference.path(), "b");
    ASSERT_FALSE(contentA.isEmpty() || contentB.isEmpty() || contentA == contentB);
    const QString path = folder.filePath(QLatin1StringView(kind.FileName));
    ASSERT_TRUE(
        QFile::copy(reference.filePath(QStringLiteral("a-") + QLatin1StringView(kind.FileName)), path));

    struct Writer
    {
        pid_t Pid = -1;
        int Output = -1;
        int Status = 0;
        bool Running = true;
    } writers[2];
    const char* contents[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        writers[i].Pid = Start({kind.Kind, path.toStdString(), "repeat", contents[i], "2000"}, pipeFds[1]);
        close(pipeFds[1]);
        writers[i].Output = pipeFds[0];
        ASSERT_GT(writers[i].Pid, 0);
    }
    Sightings seen;
    QElapsedTimer clock;
    clock.start();
    while (writers[0].Running || writers[1].Running) {
        seen.Count(ReadIfThere(path), contentA, contentB);
        for (Writer& writer : writers) {
            if (writer.Running && waitpid(writer.Pid, &writer.Status, WNOHANG) == writer.Pid)
                writer.Running = false;
        }
        if (clock.hasExpired(60'000)) {
            for (Writer& writer : writers)
                ::kill(writer.Pid, SIGKILL);
            FAIL() << "the writers did not end";
        }
    }
    std::string reports[2];
    for (int i = 0; i < 2; ++i) {
        reports[i] = ReadAllFrom(writers[i].Output);
        close(writers[i].Output);
    }
    std::ostringstream reads;
    reads << seen;
    RecordProperty("reads", reads.str());
    RecordProperty("writes_and_failures_a", reports[0]);
    RecordProperty("writes_and_failures_b", reports[1]);
    EXPECT_TRUE(seen.OnlyWhole()) << "the reader found " << seen;
    EXPECT_GT(seen.WholeA, 0) << seen;
    EXPECT_GT(seen.WholeB, 0) << seen;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(WIFEXITED(writers[i].Status) && WEXITSTATUS(writers[i].Status) == 0)
            << "writer " << contents[i] << " ended with status " << writers[i].Status
            << "; its writes and failed writes: " << reports[i];
    }
    const QByteArray last = ReadFile(path);
    EXPECT_TRUE(last == contentA || last == contentB);
    EXPECT_EQ(Entries(folder.path()).join(QStringLiteral(", ")).toStdString(), kind.FileName);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedFolder,
                         testing::Values(FileKind{"large", "shared.bin"}, FileKind{"news", "news.xml"}),
                         [](const testing::TestParamInfo<FileKind>& info) {
                             return std::string(info.param.Kind);
                         });

} // namespace
