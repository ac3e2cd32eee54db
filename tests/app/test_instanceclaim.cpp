// Claiming the data folder, on Linux and under Wine: a lock left by a copy that is gone (one that
// names this very process, as when a killed copy's process number comes back, or a process that has
// ended) does not stop the start; a lock that a live copy holds while it does not answer ends the
// start with a message box.
#include "app/SingleInstance.h"
#include "app/StartUp.h"
#include "platform/InstanceChannel.h"
#include "tests/support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The lock file as QLockFile writes it: the process number, its program's name, the machine (none:
// this one).
QByteArray LockNaming(qint64 pid)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QByteArray::number(pid) + '\n' + program.toUtf8() + "\n\n";
}

// The number of a process of this program that has ended.
qint64 EndedProcess()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=None")});
    EXPECT_TRUE(process.waitForStarted(10000));
    const qint64 pid = process.processId();
    EXPECT_TRUE(process.waitForFinished(30000));
    return pid;
}

TEST(InstanceClaim, ALockLeftByACopyThatIsGoneDoesNotStopTheStart)
{
    struct Case
    {
        const char* Name;
        qint64 Pid;
    };
    const Case cases[] = {
        {"naming this very process", QCoreApplication::applicationPid()},
        {"naming a process that has ended", EndedProcess()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        WriteFile(InstanceLockPath(folder.path()), LockNaming(c.Pid));
        SingleInstance instance(folder.path());
        QStringList said;
        EXPECT_EQ(ClaimDataFolder(instance, folder.path(), [&](const QString& text) { said << text; }),
                  std::nullopt);
        EXPECT_TRUE(instance.HoldsLock());
        EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
        EXPECT_TRUE(ReadFile(InstanceLockPath(folder.path()))
                        .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'))
            << "the lock is this copy's now";
    }
}

// The lock is held (here by this very process, which does not listen): the start ends with status 1
// and says so in a box, since a windowed program's standard error reaches nobody.
TEST(InstanceClaim, ACopyThatHoldsTheLockButDoesNotAnswerIsSaidInABox)
{
    QTemporaryDir folder;
    QLockFile held(InstanceLockPath(folder.path()));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance instance(folder.path());
    QStringList said;
    EXPECT_EQ(ClaimDataFolder(instance, folder.path(), [&](const QString& text) { said << text; }), 1);
    EXPECT_FALSE(instance.HoldsLock());
    EXPECT_EQ(said, QStringList{QStringLiteral("Kalvora already runs for %1 but does not answer.")
                                    .arg(QDir::toNativeSeparators(folder.path()))});
    EXPECT_TRUE(QFileInfo::exists(InstanceLockPath(folder.path()))) << "the live copy's lock stays";
}

} // namespace
