// Kills a writer of each file the program keeps (settings, news cache, pause file) at random moments:
// the file must hold its old or its new content, whole, and nothing may be left beside it.
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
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
        // A killed write may leave its temporary file, but the next write must take it over: what is
        // beside the file never grows.
        QStringList others = Entries(folder.path());
        others.removeOne(QLatin1StringView(kind.FileName));
        for (const QString& name : others)
            leftovers.insert(name);
        killsLeavingAFile += others.isEmpty() ? 0 : 1;
        ASSERT_LE(leftovers.size(), 1)
            << "after kill " << kill << " beside the file: "
            << QStringList(leftovers.values()).join(QStringLiteral(", ")).toStdString();
    }
    // Some kills came before a write was finished, some after.
    EXPECT_GT(changed, 0);
    EXPECT_GT(kept, 0);
    RecordProperty("kills_leaving_a_temporary_file", killsLeavingAFile);
    RecordProperty("kills_after_a_finished_write", changed);

    // One whole write afterwards leaves nothing beside the file.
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

} // namespace
