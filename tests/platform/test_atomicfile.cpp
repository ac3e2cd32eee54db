// The atomic writer on real file systems: a nearly full one (a small tmpfs, or a file-size limit
// where none can be mounted), a missing folder, and files that already hold the bytes.
#include "platform/AtomicFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

ino_t Inode(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

TEST(AtomicFile, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // A pause file of a busy week is about 12 KB; the disk has room for less than that.
    const QByteArray oldBytes(5000, 'o');
    const QByteArray newBytes(11707, 'n');
    FullFileSystem disk;
    if (disk.IsMounted()) {
        const QString path = disk.FilePath(QStringLiteral("pause.txt"));
        WriteFile(path, oldBytes);
        disk.LeaveFree(8192);
        try {
            WriteFileAtomically(path, newBytes, IfUnchanged::Skip);
            ADD_FAILURE() << "a write that did not fit was reported as done";
        } catch (const EAtomicWriteError& error) {
            EXPECT_EQ(error.FailedAt(), EAtomicWriteError::Stage::Write);
            EXPECT_TRUE(error.Reason().contains(QStringLiteral("space"), Qt::CaseInsensitive))
                << error.Reason().toStdString();
        }
        EXPECT_EQ(ReadFile(path), oldBytes);
        EXPECT_EQ(Entries(disk.Path()), (QStringList{QStringLiteral("filler"), QStringLiteral("pause.txt")}));
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pause.txt"));
    WriteFile(path, oldBytes);
    {
        FileSizeLimit limit(8192);
        ASSERT_TRUE(limit.IsActive());
        EXPECT_THROW(WriteFileAtomically(path, newBytes, IfUnchanged::Skip), EAtomicWriteError);
    }
    EXPECT_EQ(ReadFile(path), oldBytes);
    EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("pause.txt")});
}

TEST(AtomicFile, AMissingFolderFailsAtCreation)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/pause.txt"));
    try {
        WriteFileAtomically(path, "x", IfUnchanged::Skip);
        ADD_FAILURE() << "no error";
    } catch (const EAtomicWriteError& error) {
        EXPECT_EQ(error.FailedAt(), EAtomicWriteError::Stage::Create);
        EXPECT_FALSE(error.Reason().isEmpty());
    }
    EXPECT_EQ(Entries(folder.path()), QStringList{});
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

} // namespace
