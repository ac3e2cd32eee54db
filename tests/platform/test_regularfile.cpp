// Bounded reading of regular files: what is read, and what is refused at once instead of waited on.
#include "platform/RegularFile.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Drives a size-limited file reader over different kinds of file system objects and checks its
// three outcomes: the bytes, an exception with a reason, or an empty optional when nothing is
// there. Each table row carries a function that creates its object at a given path; one loop then
// reads that path with a limit of 16 bytes and follows the branch the row expects.
struct Case
{
    const char* What;
    std::function<void(const QString& path)> Make;
    bool Refused;
    // Only the end is fixed, since the reason begins with a temporary path that differs on each
    // run.
    const char* ReasonEnd;
};

} // namespace

TEST(RegularFileTest, ReadsRegularFilesAndRefusesEverythingElseWithoutWaiting)
{
    // The sizes sit on both sides of the limit: 16 bytes are read, 17 are refused.
    const Case cases[] = {
        {"a regular file at the limit", [](const QString& p) { WriteFile(p, QByteArray(16, 'x')); }, false,
         ""},
        {"an empty file", [](const QString& p) { WriteFile(p, {}); }, false, ""},
        {"a file past the limit", [](const QString& p) { WriteFile(p, QByteArray(17, 'x')); }, true,
         "is larger than 16 bytes"},
        {"a FIFO with no writer",
         [](const QString& p) { ASSERT_EQ(::mkfifo(p.toLocal8Bit().constData(), 0600), 0); }, true,
         "is not a regular file"},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, true, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new folder for each row lets file, FIFO and folder all use the same name.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("news.xml"));
        c.Make(path);
        if (c.Refused) {
            try {
                // A plain blocking open of a FIFO waits for a writer, so a reader that lost its
                // check would hang here instead of failing.
                ReadRegularFile(path, 16);
                ADD_FAILURE() << "not refused";
            } catch (const EFileReadError& error) {
                EXPECT_TRUE(error.Reason().startsWith(path)) << error.what();
                EXPECT_TRUE(error.Reason().endsWith(QLatin1String(c.ReasonEnd))) << error.what();
            }
        } else {
            const std::optional<QByteArray> bytes = ReadRegularFile(path, 16);
            // An empty file must still give a value of size 0; no value at all is kept for a
            // missing path.
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), QFileInfo(path).size());
        }
    }
}

TEST(RegularFileTest, NothingAtThePathIsNoError)
{
    QTemporaryDir folder;
    EXPECT_FALSE(ReadRegularFile(folder.filePath(QStringLiteral("missing")), 16).has_value());
}

TEST(RegularFileTest, ALinkToARegularFileIsFollowed)
{
    QTemporaryDir folder;
    WriteFile(folder.filePath(QStringLiteral("target")), "week");
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("link"))));
    // The optional equals the bytes only if it holds a value, so this also proves that the link
    // was not refused or taken as missing.
    EXPECT_EQ(ReadRegularFile(folder.filePath(QStringLiteral("link")), 16), QByteArray("week"));
}
