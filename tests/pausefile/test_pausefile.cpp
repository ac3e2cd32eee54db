// The pause file's lines, its display periods and the atomic Windows-1252 writer.
#include "pausefile/PauseFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds one calendar event with the day in NewsDate and the time of day in NewsTime, as two
// separate values. Country and impact are stored exactly as passed, blanks and case included, so a
// case can hand " medium\t" to the code under test. The seconds come last with a default because
// few cases need them.
TNewsItem Event(TDateTime date, int hour, int minute, const char* country, const char* impact,
                const QString& title, int second = 0)
{
    TNewsItem item;
    item.NewsDate = date;
    item.NewsTime = EncodeTime(hour, minute, second, 0);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.Title = title;
    return item;
}

// The indices are fixed places in Countries, and Impact runs high, medium, low: with {true, true,
// false} a LOW event of a selected country is still left out.
Selections UsdEurHighMedium()
{
    Selections s;
    s.Countries.fill(false);
    s.Countries[0] = true; // USD
    s.Countries[5] = true; // EUR
    s.Impact = {true, true, false};
    return s;
}

// A file that cannot be opened is reported with its path but does not end the test; the caller
// then gets an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

const TDateTime March12 = EncodeDate(2025, 3, 12);
// The moment is well inside the day on purpose: the periods must start at midnight of March 12,
// not at 08:15.
const TDateTime March12Morning = March12 + EncodeTime(8, 15, 0, 0);

} // namespace

TEST(PauseFileText, FieldsOfOneLine)
{
    struct Case
    {
        const char* name;
        TNewsItem item;
        QString expected; // empty: not written
    };
    // Day 0 lies inside the very wide period used below, so it is not the period that keeps this
    // event out.
    TNewsItem zeroDate = Event(0, 9, 0, "USD", "HIGH", QStringLiteral("Never set"));
    const Case cases[] = {
        {"seconds dropped", Event(March12, 7, 5, "USD", "HIGH", QStringLiteral("Early"), 40),
         QStringLiteral("2025,03,12,07,05,Early,HIGH")},
        {"impact key trimmed and upper-cased",
         Event(March12, 9, 0, "USD", " medium\t", QStringLiteral("Claims")),
         QStringLiteral("2025,03,12,09,00,Claims,MEDIUM")},
        {"every comma, blanks kept", Event(March12, 9, 0, "USD", "HIGH", QStringLiteral("a,b, c,,")),
         QStringLiteral("2025,03,12,09,00,a;b; c;;,HIGH")},
        // A crafted title must never add a line of its own.
        {"line feed in the title",
         Event(March12, 9, 0, "USD", "HIGH", QStringLiteral("GDP q/q\nRevised, Second Estimate")),
         QStringLiteral("2025,03,12,09,00,GDP q/q Revised; Second Estimate,HIGH")},
        {"a whole fake line in the title",
         Event(March12, 9, 0, "USD", "HIGH", QStringLiteral("CPI\r\n2025,03,12,10,00,Fake,HIGH")),
         QStringLiteral("2025,03,12,09,00,CPI  2025;03;12;10;00;Fake;HIGH,HIGH")},
        {"every control character and DEL",
         Event(March12, 9, 0, "USD", "HIGH", QStringLiteral("a\u0000b\u0001c\td\u001fe\u007ff\u0080g")),
         QStringLiteral("2025,03,12,09,00,a b c d e f\u0080g,HIGH")},
        {"holiday never written", Event(March12, 9, 0, "USD", "Holiday", QStringLiteral("Bank Holiday")), {}},
        {"country is case-sensitive", Event(March12, 9, 0, "usd", "HIGH", QStringLiteral("CPI")), {}},
        {"date never set", zeroDate, {}},
    };
    // Impact keeps its default here, which lets both HIGH and MEDIUM through, as the cases expect.
    Selections all;
    all.Countries.fill(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that any line that comes out can only stem from this one
        // event.
        NewsList news;
        news.Append(c.item);
        // A wide period: only the item's own fields decide.
        const QStringList lines = PauseFileLines(news, all, -1e6, 1e6, March12Morning);
        // The whole list is compared, not just its first line: a title with a line break that
        // produced a second line would fail here.
        EXPECT_EQ(lines, c.expected.isEmpty() ? QStringList{} : QStringList{c.expected});
    }
}

// Filter 0 runs from today 00:00 to tomorrow 00:00, filter 1 from today 00:00 to tomorrow 23:59,
// and filter 2 starts a day earlier than filter 1. An event exactly on a bound is written. Seconds
// count in this comparison although the written line drops them: 23:59:30 tomorrow is past the
// 23:59 end and stays out.
TEST(PauseFileText, PeriodBoundsAreInclusive)
{
    struct Case
    {
        int filter;
        TDateTime date;
        int hour, minute, second;
        bool written;
    };
    const TDateTime tomorrow = March12 + 1;
    const Case cases[] = {
        {0, March12, 0, 0, 0, true},        {0, tomorrow, 0, 0, 0, true},
        {0, tomorrow, 0, 1, 0, false},      {0, March12 - 1, 23, 59, 0, false},
        {1, tomorrow, 23, 59, 0, true},     {1, tomorrow, 23, 59, 30, false},
        {2, March12 - 1, 0, 0, 0, true},    {2, tomorrow, 23, 59, 30, false},
        {2, March12 - 2, 23, 59, 0, false},
    };
    Selections all;
    all.Countries.fill(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " day " << c.date - March12 << " "
                                        << c.hour << ":" << c.minute << ":" << c.second);
        NewsList news;
        news.Append(Event(c.date, c.hour, c.minute, "USD", "HIGH", QStringLiteral("x"), c.second));
        // The result is dereferenced unchecked, so the table may hold only the filters 0, 1 and 2;
        // any other number has no period.
        const DisplayPeriod period = *DisplayPeriodFor(c.filter, March12Morning);
        EXPECT_EQ(PauseFileLines(news, all, period.StartTime, period.EndTime, March12Morning).size(),
                  c.written ? 1 : 0);
    }
}

// The end bound 23:59 tomorrow is computed by subtraction; an event at 23:59 must meet it exactly on
// every day, not only on a lucky one.
TEST(PauseFileText, EventAtTomorrow2359IsWrittenOnEveryDayOfTheCentury)
{
    Selections all;
    all.Countries.fill(true);
    // Whole days are whole numbers and stay exact in floating point, so the loop meets each
    // midnight precisely. Only the time of day added to them can round.
    for (TDateTime day = EncodeDate(2000, 1, 1); day < EncodeDate(2100, 1, 1); ++day) {
        NewsList news;
        news.Append(Event(day + 1, 23, 59, "USD", "HIGH", QStringLiteral("x")));
        const TDateTime now = day + EncodeTime(12, 0, 0, 0);
        const DisplayPeriod period = *DisplayPeriodFor(1, now);
        // ASSERT ends the test at the first bad day and prints its number; EXPECT could report
        // thousands of days.
        ASSERT_EQ(PauseFileLines(news, all, period.StartTime, period.EndTime, now).size(), 1) << day;
    }
}

TEST(PauseFileText, DisplayPeriods)
{
    const TDateTime minute = 1.0 / 1440;
    EXPECT_EQ(DisplayPeriodFor(0, March12Morning)->StartTime, March12);
    EXPECT_EQ(DisplayPeriodFor(0, March12Morning)->EndTime, March12 + 1);
    EXPECT_EQ(DisplayPeriodFor(1, March12Morning)->StartTime, March12);
    // The expected end is a rounded sum as well, so a few units in the last place are allowed. The
    // midnight bounds are whole numbers and are compared exactly.
    EXPECT_DOUBLE_EQ(DisplayPeriodFor(1, March12Morning)->EndTime, March12 + 2 - minute);
    EXPECT_EQ(DisplayPeriodFor(2, March12Morning)->StartTime, March12 - 1);
    EXPECT_DOUBLE_EQ(DisplayPeriodFor(2, March12Morning)->EndTime, March12 + 2 - minute);
    EXPECT_FALSE(DisplayPeriodFor(-1, March12Morning));
    EXPECT_FALSE(DisplayPeriodFor(3, March12Morning));
}

// Both ends belong to the range: from 1900-01-01 00:00 up to exactly 36500 days after the given
// moment. One minute outside either end is refused.
TEST(PauseFileText, PlausibleMoments)
{
    EXPECT_FALSE(IsPlausibleMoment(EncodeDate(1899, 12, 31) + EncodeTime(23, 59, 0, 0), March12));
    EXPECT_TRUE(IsPlausibleMoment(EncodeDate(1900, 1, 1), March12));
    EXPECT_TRUE(IsPlausibleMoment(March12 + 36500, March12));
    EXPECT_FALSE(IsPlausibleMoment(March12 + 36500 + EncodeTime(0, 1, 0, 0), March12));
}

// Without lines there is not even a lone CR LF.
TEST(PauseFileText, NoLineIsEmptyText)
{
    EXPECT_TRUE(PauseFileText({}).isEmpty());
}

// Each test gets a temporary folder of its own, in which pause.csv does not exist until the test
// writes it.
class PauseFileWriter : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so nothing is written to a path
    // built from a folder that could not be made.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path() const { return Dir.filePath(QStringLiteral("pause.csv")); }
    QTemporaryDir Dir;
};

// Three of seven events survive filter 1 on March 12. GBP is not selected, LOW is switched off,
// March 14 is after the end and March 11 before the start. The comma in the first title becomes a
// semicolon, since a comma separates the fields.
TEST_F(PauseFileWriter, WorkedExampleByteForByte)
{
    NewsList news;
    news.Append(Event(March12, 9, 0, "EUR", "HIGH", "Industrial Production m/m, Revised"));
    news.Append(Event(March12, 13, 30, "USD", "HIGH", "CPI m/m"));
    news.Append(Event(March12, 14, 0, "GBP", "HIGH", "Trade Balance"));
    news.Append(Event(March12, 15, 30, "USD", "LOW", "Crude Oil Inventories"));
    news.Append(Event(March12 + 1, 13, 30, "USD", "MEDIUM", "Unemployment Claims"));
    news.Append(Event(March12 + 2, 8, 0, "EUR", "HIGH", "Final CPI y/y"));
    news.Append(Event(March12 - 1, 10, 0, "USD", "HIGH", "Factory Orders"));
    const DisplayPeriod period = *DisplayPeriodFor(1, March12Morning);

    WritePauseFile(Path(), PauseFileText(PauseFileLines(news, UsdEurHighMedium(), period.StartTime,
                                                        period.EndTime, March12Morning)));

    EXPECT_EQ(ReadAll(Path()), QByteArray("2025,03,12,09,00,Industrial Production m/m; Revised,HIGH\r\n"
                                          "2025,03,12,13,30,CPI m/m,HIGH\r\n"
                                          "2025,03,13,13,30,Unemployment Claims,MEDIUM\r\n"));
}

TEST_F(PauseFileWriter, WritesWindows1252WithQuestionMarks)
{
    // The euro sign is byte 0x80 in Windows-1252 and é is 0xE9, while the Chinese character has no
    // byte there and becomes a question mark.
    WritePauseFile(Path(), QStringLiteral("2025,03,12,09,00,\u20ac zone \u4e2d\u00e9,HIGH\r\n"));
    EXPECT_EQ(ReadAll(Path()), QByteArray("2025,03,12,09,00,\x80 zone ?\xe9,HIGH\r\n"));
}

TEST_F(PauseFileWriter, EmptyTextMakesAnEmptyFile)
{
    // Old content comes first, so the empty text has to replace something.
    WritePauseFile(Path(), QStringLiteral("old\r\n"));
    WritePauseFile(Path(), QString());
    // Checked apart from the size: an empty file must exist, not merely read as nothing.
    EXPECT_TRUE(QFile::exists(Path()));
    EXPECT_EQ(ReadAll(Path()).size(), 0);
}

// A trading program that has the file open keeps reading the whole old content; the next open sees
// the whole new content.
TEST_F(PauseFileWriter, ReplacesTheFileWhileAReaderHoldsTheOldOne)
{
    WritePauseFile(Path(), QStringLiteral("first line\r\nsecond line\r\n"));
    QFile reader(Path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Reading one line leaves the reader in the middle of the old content when the write happens.
    EXPECT_EQ(reader.readLine(), QByteArray("first line\r\n"));

    WritePauseFile(Path(), QStringLiteral("new\r\n"));

    EXPECT_EQ(reader.readAll(), QByteArray("second line\r\n"));
    EXPECT_EQ(ReadAll(Path()), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pause.csv")});
}

TEST_F(PauseFileWriter, MissingFolderRaisesWithThePath)
{
    const QString path = Dir.filePath(QStringLiteral("no such folder/pause.csv"));
    try {
        WritePauseFile(path, QStringLiteral("x\r\n"));
        // FAIL records the failure and returns from the test; it is reached only if the write did
        // not throw.
        FAIL() << "no error raised";
    } catch (const EPauseFileError& error) {
        EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos) << error.what();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PauseFileWriter, EmptyPathRaises)
{
    // The same exception type as for a missing folder, so one catch serves both.
    EXPECT_THROW(WritePauseFile(QString(), QStringLiteral("x\r\n")), EPauseFileError);
}

// The one writer of both programs: the selected lines of the period at the given moment, their
// number when written, nothing when the file already holds them. Whether to write at all ("Generate
// pause file") is the caller's check; the main window's tests cover it.
TEST_F(PauseFileWriter, WritesTheSelectedLinesAndSaysHowManyWhenItWrites)
{
    NewsList news;
    news.Append(Event(March12, 9, 0, "USD", "HIGH", QStringLiteral("CPI")));
    news.Append(Event(March12, 10, 0, "JPY", "HIGH", QStringLiteral("Not selected")));
    news.Append(Event(March12 + 3, 9, 0, "USD", "HIGH", QStringLiteral("Outside the period")));
    const DisplayPeriod period = *DisplayPeriodFor(0, March12Morning);
    // Default selections take USD with HIGH impact but not JPY, and filter 0 ends long before
    // March 15, so one line of three events is left and the result is 1.
    EXPECT_EQ(WriteNewsToPauseFile(Path(), news, Selections{}, period, March12Morning),
              std::optional<qsizetype>(1));
    EXPECT_EQ(ReadAll(Path()), QByteArray("2025,03,12,09,00,CPI,HIGH\r\n"));
    // The second call finds the same bytes and answers nullopt instead of a count, so a caller can
    // tell a skipped write from one that happened.
    EXPECT_EQ(WriteNewsToPauseFile(Path(), news, Selections{}, period, March12Morning), std::nullopt)
        << "unchanged: not written again";
}

TEST_F(PauseFileWriter, AnUnchangedFileIsNotReplaced)
{
    const QString text = QStringLiteral("2025,03,12,09,00,CPI m/m,HIGH\r\n");
    EXPECT_TRUE(WritePauseFile(Path(), text));
    struct stat before
    {
    };
    ASSERT_EQ(::stat(Path().toLocal8Bit().constData(), &before), 0);

    EXPECT_FALSE(WritePauseFile(Path(), text)) << "the same bytes again";
    struct stat after
    {
    };
    ASSERT_EQ(::stat(Path().toLocal8Bit().constData(), &after), 0);
    // Replacing puts a new file with its own inode at the path, so an equal inode shows that the
    // first file is still in place.
    EXPECT_EQ(after.st_ino, before.st_ino) << "a reader's file was replaced for nothing";

    // The longer text begins with the very bytes already in the file, so a comparison of that
    // beginning alone would wrongly skip it.
    EXPECT_TRUE(WritePauseFile(Path(), text + text));
    EXPECT_EQ(ReadAll(Path()), (text + text).toLatin1());
}

// A missing file and an empty text both come to no bytes. They must not count as equal, or the
// lost folder would go unnoticed.
TEST_F(PauseFileWriter, AnUnchangedFileInAFolderThatIsGoneStillRaises)
{
    const QString path = Dir.filePath(QStringLiteral("gone/pause.csv"));
    EXPECT_THROW(WritePauseFile(path, QString()), EPauseFileError) << "an empty text is no exception";
}

// A system whose iconv cannot encode Windows-1252 writes the pause file all the same: the code page is
// the program's own table. The configuration is read once per process, so the case runs in a fresh
// one.
TEST(PauseFileWithoutWindows1252, IsWrittenAllTheSame)
{
    // The threadsafe style starts the test program anew for the child, which runs this test again
    // from its top. The child therefore makes a folder of its own, and the file has to be read
    // back inside the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pause.csv"));
    // The exit code tells the outcomes apart: 0 for the right bytes, 1 when the writer raised, 2
    // when the file is unreadable or holds other bytes.
    EXPECT_EXIT(
        {
            setenv("GCONV_PATH", KALVORA_TEST_DATA "/gconv-without-windows-1252", 1);
            try {
                // The curly quotes are 0x93 and 0x94 in Windows-1252. The expected literal is
                // split after \x93 because the C of CPI is a hex digit and would be read as part
                // of the escape.
                WritePauseFile(path, QStringLiteral("2025,03,12,09,00,\u201cCPI\u201d,HIGH\r\n"));
            } catch (const EPauseFileError& error) {
                std::fprintf(stderr, "%s\n", error.what());
                std::exit(1);
            }
            QFile file(path);
            std::exit(file.open(QIODevice::ReadOnly) && file.readAll() == "2025,03,12,09,00,\x93"
                                                                          "CPI\x94,HIGH\r\n"
                          ? 0
                          : 2);
        },
        testing::ExitedWithCode(0), "");
}
