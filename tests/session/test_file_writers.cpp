// Every file the program writes, through the same failures: a full disk, a FIFO at the path, a
// folder that is missing or is a file. Each writer reports the failure its own way, at once, and
// leaves what was there as it was, with no temporary file beside it. Faults these once found: Qt
// 6.4's QSaveFile::commit() installed a cut-short file when only its final flush failed, and a FIFO
// at the pause file's path hung the program for good (the unchanged-content check opened it).
#include "news/FeedRetrieval.h"
#include "pausefile/PauseFile.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Served = TestData("feed-served.xml");
const QByteArray Older = TestData("feed-served-older.xml");
constexpr TDateTime InTheServedWeek = 45306.5; // 15 January 2024, noon

// A write of more than the room a full disk has left (a busy week's pause file is about 12 KB).
constexpr qsizetype LargeBytes = 12 * 1024;
constexpr qint64 RoomLeft = 8 * 1024;

QString BusyWeekText()
{
    QString text;
    while (text.size() < LargeBytes)
        text += QStringLiteral("2025,03,12,09,00,Industrial Production m/m; Revised,HIGH\r\n");
    return text;
}

// One writer of the program: the file it writes, what a previous run left there, and a write of
// large new content at a path. Write answers what the writer reported: the text of its error, or
// (the saved week, whose write failing is no error) why it was not stored; empty for nothing.
struct Writer
{
    const char* Name;
    QString FileName;
    QByteArray Before;
    std::function<QString(const QString& path)> Write;
};

std::vector<Writer> Writers()
{
    return {
        {"the atomic writer", QStringLiteral("pause.txt"), "old\r\n",
         [](const QString& path) {
             try {
                 WriteFileAtomically(path, QByteArray(LargeBytes, 'n'), IfUnchanged::Skip);
             } catch (const EAtomicWriteError& error) {
                 return (error.FailedAt() == EAtomicWriteError::Stage::Create ? QStringLiteral("create: ")
                                                                              : QStringLiteral("write: ")) +
                        error.Reason();
             }
             return QString();
         }},
        {"the pause file", QStringLiteral("pause.txt"), "2025,03,12,09,00,CPI m/m,HIGH\r\n",
         [](const QString& path) {
             try {
                 WritePauseFile(path, BusyWeekText());
             } catch (const EPauseFileError& error) {
                 return QString::fromUtf8(error.what());
             }
             return QString();
         }},
        {"the settings file", QStringLiteral("Vorakal.ini"), TestData("settings-all-keys.ini"),
         [](const QString& path) {
             SettingValues changed;
             changed.Display.NewsFontName = QString(LargeBytes, u'x');
             TIniFile ini(path);
             try {
                 SaveSettingValues(ini, changed);
             } catch (const EIniFileException& error) {
                 return QString::fromUtf8(error.what());
             }
             return QString();
         }},
        {"the saved week", QStringLiteral("news.xml"), Older,
         [](const QString& path) {
             QByteArray body = Served;
             body.insert(body.indexOf("<weeklyevents>"), "<!--" + QByteArray(LargeBytes, 'x') + "-->\n");
             DownloadOutcome outcome;
             outcome.Answer = HttpResponse{200, body};
             FeedStore store;
             store.DataFolder = QFileInfo(path).path() + QLatin1Char('/');
             NewsList news;
             FeedSource source = FeedSource::None;
             const FetchResult result = TakeDownload(outcome, store, news, source, InTheServedWeek);
             // A week that cannot be stored is used all the same.
             EXPECT_EQ(source, FeedSource::Server);
             EXPECT_EQ(news.Count(), 3);
             return result.NotStored;
         }},
    };
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

mode_t KindAt(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// What each writer says, by failure; %1 is the path.
QString Says(const std::string& writer, const std::string& failure)
{
    static const std::map<std::string, std::map<std::string, QString>> says = {
        {"the atomic writer",
         {{"a full disk", QStringLiteral("write: ")},
          {"a FIFO at the path", QStringLiteral("create: %1 is not a regular file")},
          {"a folder that is missing", QStringLiteral("create: ")},
          {"a folder that is a file", QStringLiteral("create: ")}}},
        {"the pause file",
         {{"a full disk", QStringLiteral("Cannot write file \"%1\"")},
          {"a FIFO at the path", QStringLiteral("%1 is not a regular file")},
          {"a folder that is missing", QStringLiteral("Cannot create file \"%1\"")},
          {"a folder that is a file", QStringLiteral("Cannot create file \"%1\"")}}},
        {"the settings file",
         {{"a full disk", QStringLiteral("Unable to write to %1")},
          {"a FIFO at the path", QStringLiteral("Unable to write to %1")},
          {"a folder that is missing", QStringLiteral("Unable to write to %1")},
          {"a folder that is a file", QStringLiteral("Unable to write to %1")}}},
        {"the saved week",
         {{"a full disk", QString()},
          {"a FIFO at the path", QStringLiteral("%1 is not a regular file")},
          {"a folder that is missing", QString()},
          {"a folder that is a file", QString()}}},
    };
    return says.at(writer).at(failure);
}

// Whether reported holds what the writer says for the failure, its path filled in.
bool SaysWhatItShould(const QString& reported, const Writer& writer, const char* failure, const QString& path)
{
    const QString expected = Says(writer.Name, failure);
    return !reported.isEmpty() &&
           reported.contains(expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
}

// A full disk, on a real small file system where one can be mounted (as root), else the file-size
// limit, which binds root too.
TEST(FileWriters, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile)
{
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.Name);
        FullFileSystem disk;
        QTemporaryDir fallback;
        const QString folder = disk.IsMounted() ? disk.Path() : fallback.path();
        const QString path = folder + QLatin1Char('/') + writer.FileName;
        WriteFile(path, writer.Before);
        const QStringList entries = Entries(folder);
        std::unique_ptr<FileSizeLimit> limit;
        if (disk.IsMounted())
            disk.LeaveFree(RoomLeft);
        else
            limit = std::make_unique<FileSizeLimit>(RoomLeft);
        const QString reported = writer.Write(path);
        limit.reset();
        EXPECT_TRUE(SaysWhatItShould(reported, writer, "a full disk", path))
            << "a write that did not fit: " << reported.toStdString();
        EXPECT_EQ(ReadFile(path), writer.Before);
        QStringList expected = entries;
        if (disk.IsMounted())
            expected << QStringLiteral("filler");
        expected.sort();
        QStringList left = Entries(folder);
        left.sort();
        EXPECT_EQ(left, expected) << "no temporary file is left";
        if (std::string(writer.Name) == "the atomic writer" && disk.IsMounted()) {
            EXPECT_TRUE(reported.startsWith(QStringLiteral("write: ")) &&
                        reported.contains(QStringLiteral("space"), Qt::CaseInsensitive))
                << reported.toStdString();
        }
    }
}

// What each writer says when its path cannot be written as it stands; the words name the path.
TEST(FileWriters, APathThatCannotBeWrittenIsReportedAtOnceAndLeftAsItIs)
{
    struct Failure
    {
        const char* Name;
        // Makes what is at or around folder/name and answers the path to write.
        std::function<QString(const QString& folder, const QString& name)> Make;
    };
    const Failure failures[] = {
        {"a FIFO at the path",
         [](const QString& folder, const QString& name) {
             const QString path = folder + QLatin1Char('/') + name;
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
         }},
        {"a folder that is missing",
         [](const QString& folder, const QString& name) { return folder + QStringLiteral("/gone/") + name; }},
        {"a folder that is a file",
         [](const QString& folder, const QString& name) {
             WriteFile(folder + QStringLiteral("/file"), "x");
             return folder + QStringLiteral("/file/") + name;
         }},
    };
    for (const Writer& writer : Writers()) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(std::string(writer.Name) + ", " + failure.Name);
            QTemporaryDir folder;
            const QString path = failure.Make(folder.path(), writer.FileName);
            ASSERT_FALSE(path.isEmpty());
            const QStringList entries = Entries(folder.path());
            const mode_t kind = KindAt(path);
            // Should a writer open the FIFO and wait for a writer on its other end, this ends the run.
            ::alarm(10);
            const QString reported = writer.Write(path);
            ::alarm(0);
            EXPECT_TRUE(SaysWhatItShould(reported, writer, failure.Name, path)) << reported.toStdString();
            EXPECT_EQ(Entries(folder.path()), entries) << "nothing new beside it";
            EXPECT_EQ(KindAt(path), kind) << "what was at the path stays as it was";
        }
    }
}

} // namespace
