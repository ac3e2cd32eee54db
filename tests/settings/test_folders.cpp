// Start-up folders: the data folder under Documents, created with its parents, and the program's
// own folder with a trailing separator.
#include "settings/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FixFolders, CreatesTheDataFolderWithItsParents)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Neither "missing" nor "Documents" exists in the fresh temporary folder, so creating just the
    // last level would fail here.
    const QString documents = home.filePath(QStringLiteral("missing/Documents"));
    const Folders shared = FixFolders(documents, QStringLiteral("/opt/kalvora/kalvora"));
    EXPECT_EQ(shared.DataFolder, documents + QStringLiteral("/Kalvora/"));
    EXPECT_TRUE(QFileInfo(shared.DataFolder).isDir());
}

TEST(FixFolders, LeavesAnExistingDataFolderAsItIs)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The temporary folder itself plays Documents here, so this is the very folder FixFolders
    // arrives at.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Kalvora")));
    QFile settings(home.filePath(QStringLiteral("Kalvora/Vorakal.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Display]\n");
    // Closing flushes the buffered text, so the file has its full length on disk before FixFolders
    // runs.
    settings.close();

    const Folders shared = FixFolders(home.path(), QStringLiteral("/opt/kalvora/kalvora"));
    EXPECT_EQ(shared.DataFolder, home.path() + QStringLiteral("/Kalvora/"));
    EXPECT_EQ(QDir(shared.DataFolder).entryList(QDir::Files), QStringList{QStringLiteral("Vorakal.ini")});
    // "[Display]" is 9 bytes and the newline 1; opened without QIODevice::Text, the file keeps
    // that newline a single byte on every platform.
    EXPECT_EQ(settings.size(), 10);
}

TEST(FixFolders, AppFolderAlwaysEndsWithASeparator)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct Case
    {
        QString Executable;
        QString Folder;
    };
    // For a program directly under the root the folder is "/" itself, not "//"; a bare name or a
    // relative path is resolved against the current directory.
    const Case cases[] = {
        {QStringLiteral("/opt/kalvora/kalvora"), QStringLiteral("/opt/kalvora/")},
        {QStringLiteral("/kalvora"), QStringLiteral("/")},
        {QStringLiteral("kalvora"), QDir::currentPath() + QStringLiteral("/")},
        {QStringLiteral("bin/kalvora"), QDir::currentPath() + QStringLiteral("/bin/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Executable.toStdString());
        const Folders shared = FixFolders(home.path(), c.Executable);
        EXPECT_EQ(shared.AppFolder, c.Folder);
        // The trailing separator lets file names be appended as they are: "/" gives
        // "/newsalarm.wav".
        EXPECT_EQ(shared.AlarmSoundFile, c.Folder + QStringLiteral("newsalarm.wav"));
        EXPECT_EQ(shared.Alarm1ImageFile, c.Folder + QStringLiteral("alarm.png"));
        EXPECT_EQ(shared.Alarm2ImageFile, c.Folder + QStringLiteral("alarm2.png"));
    }
}

} // namespace
