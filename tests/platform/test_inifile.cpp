// The INI layer against real files: the profile functions' reading rules, edits that leave every
// other byte alone, UTF-16 files, and saves that either replace the file whole or fail loudly.
#include "platform/IniFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <unistd.h>

namespace {

// Runs TIniFile on real files in a temporary folder. A typical test puts raw bytes at Path, builds
// a TIniFile on it, reads or writes keys and compares the bytes on disk with the expected ones.
// Writes stay in the object until UpdateFile, so a stored value is proved by reading the file
// again, often through a second TIniFile. The failure tests expect UpdateFile to throw
// EIniFileException and then check that what stood at the path is still there. gtest builds a new
// fixture for each test, so no test sees another's folder.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Dir has to be declared first, because members are initialized in declaration order and this
    // one asks Dir for its path. Only the name is made here: a test that calls no WriteFile starts
    // with a missing file.
    QString Path = Dir.filePath(QStringLiteral("test.ini"));

    // The leading :: reaches the support function; inside the class the plain name would find this
    // member, which takes one argument.
    void WriteFile(const QByteArray& bytes) { ::WriteFile(Path, bytes); }
    QByteArray ReadFile() const { return ::ReadFile(Path); }
};

TEST_F(IniFileTest, ReadsTextTheWayTheProfileFunctionsDo)
{
    // Longer than the 2047 characters a read returns, so that the "Long" row below shows the cut.
    const QString longValue(3000, u'w');
    // One file mixes CRLF, LF and lone CR line ends, and the reader has to accept all three.
    // "[names]" repeats "[Names]" in another case, so lookups must stop at the first of the two
    // and never find "Hidden".
    WriteFile("Orphan=before any section\r\n"
              "[Names]\r\n"
              "Plain=value\r\n"
              "  Spaced  =  two words \t\r\n"
              "Empty=\r\n"
              "Blank=   \r\n"
              "NoEquals\r\n"
              "; Comment=1\r\n"
              "Double=\"quoted text\"\r\n"
              "Single=' kept blanks '\r\n"
              "Unmatched=\"open\r\n"
              "Mixed=\"a'\r\n"
              "LoneQuote=\"\r\n"
              "Inner=a \"b\" c\r\n"
              "Twice=first\r\n"
              "Twice=second\r\n"
              "Equals=a=b\r\n"
              "Long=" +
              longValue.toUtf8() +
              "\r\n"
              "Unicode=Zürich €\r\n"
              "[names]\r\n"
              "Hidden=in the second section of the same name\r\n"
              "[Other]\r\n"
              "Plain=other\n"
              "Unix=lf\n"
              "[Mac]\rOld=cr\r");
    const TIniFile ini(Path);

    struct Case
    {
        const char* Section;
        const char* Key;
        QString Expected;
    };
    // No value in the file equals this text, so getting it back means that the key was not found.
    // "Empty" and "Blank" differ from that: their keys exist and give an empty string.
    const QString def = QStringLiteral("<default>");
    const Case cases[] = {
        {"Names", "Plain", "value"},
        {"NAMES", "pLAIN", "value"},
        {"Names", "Spaced", "two words"},
        {"Names", "Empty", ""},
        {"Names", "Blank", ""},
        {"Names", "NoEquals", def},
        {"Names", "; Comment", def},
        {"Names", "Double", "quoted text"},
        {"Names", "Single", " kept blanks "},
        {"Names", "Unmatched", "\"open"},
        {"Names", "Mixed", "\"a'"},
        {"Names", "LoneQuote", "\""},
        {"Names", "Inner", "a \"b\" c"},
        {"Names", "Twice", "first"},
        {"Names", "Equals", "a=b"},
        {"Names", "Long", longValue.left(2047)},
        {"Names", "Unicode", QStringLiteral("Zürich €")},
        {"Names", "Hidden", def},
        {"Names", "Missing", def},
        {"Missing", "Plain", def},
        {"Orphan", "Orphan", def},
        {"Other", "Plain", "other"},
        {"Other", "Unix", "lf"},
        {"Mac", "Old", "cr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, def), c.Expected);
    }
}

TEST_F(IniFileTest, ReadsIntegersAndBooleans)
{
    struct Case
    {
        const char* Stored;
        int Integer;  // read with the default 99
        bool Boolean; // read with the default true
    };
    // The whole text must be a number once outer blanks and one pair of quotes are gone, so "12a"
    // and "1 2" give the default. 0x, $ and x all mark hexadecimal: "$ff" is 15 * 16 + 15 = 255.
    // 2147483648 is one more than an int holds and gives 99 instead of wrapping round. A boolean
    // is false only for the stored 0, since text that is no number falls back to the default true.
    const Case cases[] = {
        {"12", 12, true},         {"  -7  ", -7, true},
        {"+5", 5, true},          {"0", 0, false},
        {"0x1F", 31, true},       {"0X1f", 31, true},
        {"$ff", 255, true},       {"$FF0000", 16711680, true},
        {"x10", 16, true},        {"X10", 16, true},
        {"\"8\"", 8, true},       {"-2147483648", std::numeric_limits<int>::min(), true},
        {"2147483648", 99, true}, {"12a", 99, true},
        {"1 2", 99, true},        {"- 1", 99, true},
        {"true", 99, true},       {"", 99, true},
        {"0x", 99, true},         {"3.5", 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        WriteFile(QByteArray("[S]\r\nK=") + c.Stored + "\r\n");
        // Built after the file is rewritten, so that each row is read from its own contents.
        const TIniFile ini(Path);
        EXPECT_EQ(ini.ReadInteger("S", "K", 99), c.Integer);
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.Boolean);
        // The opposite default shows that an absent key returns what the caller passed, not a
        // fixed true.
        EXPECT_FALSE(ini.ReadBool("S", "Absent", false));
    }
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLines)
{
    struct Case
    {
        const char* Name;
        QByteArray Before; // empty: no file
        std::function<void(TIniFile&)> Writes;
        QByteArray After;
    };
    // Before and After are whole files, so a row also fails when a byte outside the edited line
    // changes.
    const Case cases[] = {
        {"a new file gets its sections and keys in writing order", "",
         [](TIniFile& ini) {
             // The writes alternate between the sections on purpose: "Three" must join A although
             // B already exists by then, and booleans are stored as 1 and 0.
             ini.WriteInteger("A", "One", 1);
             ini.WriteBool("B", "Two", true);
             ini.WriteString("A", "Three", "three");
             ini.WriteBool("B", "Four", false);
         },
         "[A]\r\nOne=1\r\nThree=three\r\n[B]\r\nTwo=1\r\nFour=0\r\n"},
        {"an existing key changes where it stands, in the file's spelling and line end",
         "; head\n[Sec]\n  KEY =  old \nNext=2\n", [](TIniFile& ini) { ini.WriteInteger("sec", "key", -5); },
         "; head\n[Sec]\nKEY=-5\nNext=2\n"},
        {"an unchanged value keeps its line as it is", "[S]\r\n  K =  7  \r\n",
         [](TIniFile& ini) { ini.WriteInteger("S", "K", 7); }, "[S]\r\n  K =  7  \r\n"},
        {"a new key goes after the section's last line, before blank lines",
         "[A]\r\nx=1\r\n; about A\r\n\r\n  \r\n[B]\r\ny=2\r\n",
         [](TIniFile& ini) { ini.WriteString("a", "z", "new"); },
         "[A]\r\nx=1\r\n; about A\r\nz=new\r\n\r\n  \r\n[B]\r\ny=2\r\n"},
        {"a new key in the last section of a file without a final line end", "[A]\r\nx=1",
         [](TIniFile& ini) { ini.WriteString("A", "y", "2"); }, "[A]\r\nx=1\r\ny=2\r\n"},
        {"a new section goes to the end of the file", "; only a comment",
         [](TIniFile& ini) { ini.WriteString("N", "k", "v"); }, "; only a comment\r\n[N]\r\nk=v\r\n"},
        {"the first of two sections with one name takes the key", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=3\r\n",
         [](TIniFile& ini) {
             // Both the changed key and the new one belong to the first "[A]"; the later "[a]"
             // keeps its x=3.
             ini.WriteString("A", "x", "9");
             ini.WriteString("A", "y", "8");
         },
         "[A]\r\nx=9\r\ny=8\r\n[B]\r\n[a]\r\nx=3\r\n"},
        {"bytes that are not UTF-8 and a UTF-8 byte-order mark are kept",
         "\xEF\xBB\xBF[S]\r\nOld=caf\xE9\r\nK=1\r\n",
         [](TIniFile& ini) { ini.WriteString("S", "K", "Zürich"); },
         "\xEF\xBB\xBF[S]\r\nOld=caf\xE9\r\nK=Z\xC3\xBCrich\r\n"},
        {"a comment that looks like the key is not the key", "[S]\r\n;K=1\r\n",
         [](TIniFile& ini) { ini.WriteInteger("S", "K", 2); }, "[S]\r\n;K=1\r\nK=2\r\n"},
        // Reading strips blanks at either end and one pair of quotes: such values are written quoted,
        // so that they read back the same.
        {"values that reading would change are quoted", "[S]\r\n",
         [](TIniFile& ini) {
             // Reading removes a single pair of quotes, so "Arial" with its own quotes is stored
             // with two pairs and comes back with one. The "Inner" value ends with a quote but
             // does not start with one; nothing would be stripped from it, and it is written bare.
             ini.WriteString("S", "Blank", " Arial");
             ini.WriteString("S", "Quoted", "\"Arial\"");
             ini.WriteString("S", "Single", "'/tmp/p.txt'");
             ini.WriteString("S", "Inner", "say \"hi\"");
         },
         "[S]\r\nBlank=\" Arial\"\r\nQuoted=\"\"Arial\"\"\r\nSingle=\"'/tmp/p.txt'\"\r\nInner=say "
         "\"hi\"\r\n"},
        {"a quoted value written unchanged keeps its quotes", "[S]\r\nK=\"Arial\"\r\n",
         [](TIniFile& ini) { ini.WriteString("S", "K", "Arial"); }, "[S]\r\nK=\"Arial\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows share one path, and a row with an empty Before needs the file to be missing.
        QFile::remove(Path);
        if (!c.Before.isEmpty())
            WriteFile(c.Before);
        TIniFile ini(Path);
        c.Writes(ini);
        EXPECT_EQ(ReadFile(), c.Before) << "nothing reaches the disk before UpdateFile";
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(), c.After);
    }
}

TEST_F(IniFileTest, Utf16FileStaysUtf16)
{
    const std::function<QByteArray(const QString&)> encodings[] = {Utf16LE, Utf16BE};
    for (const auto& encode : encodings) {
        // The clef lies outside the BMP and takes two UTF-16 units, so the pair has to survive
        // decoding.
        WriteFile(encode(QStringLiteral("; Grüße\r\n[Font]\r\nFontName=Ärial 𝄞\r\n[Other]\r\nK=1\r\n")));
        TIniFile ini(Path);
        EXPECT_EQ(ini.ReadString("font", "fontname", {}), QStringLiteral("Ärial 𝄞"));
        // Three kinds of edit in one save: a replaced value, a new key that must land before
        // "[Other]", and a new section at the end.
        ini.WriteString("Font", "FontName", QStringLiteral("Ünicode"));
        ini.WriteInteger("Font", "Size", 14);
        ini.WriteString("New", "Key", QStringLiteral("€"));
        ini.UpdateFile();
        EXPECT_EQ(ReadFile(), encode(QStringLiteral("; Grüße\r\n[Font]\r\nFontName=Ünicode\r\nSize=14\r\n"
                                                    "[Other]\r\nK=1\r\n[New]\r\nKey=€\r\n")));
        EXPECT_EQ(TIniFile(Path).ReadString("New", "Key", {}), QStringLiteral("€"));
    }
}

TEST_F(IniFileTest, QuotedValuesReadBackTheSame)
{
    for (const QString& value : {QStringLiteral(" Arial"), QStringLiteral("\"Arial\""), QStringLiteral("'x'"),
                                 QStringLiteral("Arial\t"), QStringLiteral("\""), QStringLiteral("plain")}) {
        SCOPED_TRACE(value.toStdString());
        QFile::remove(Path);
        TIniFile ini(Path);
        ini.WriteString("S", "K", value);
        ini.UpdateFile();
        // A second object has to load the value from disk, so the first one's memory cannot hide a
        // quoting mistake.
        EXPECT_EQ(TIniFile(Path).ReadString("S", "K", {}), value);
    }
}

// A UTF-16 file of an odd length keeps its last byte at its end; new lines go before it, whole.
TEST_F(IniFileTest, AStrayByteAtTheEndOfAUtf16FileStaysThereAndNewLinesStayReadable)
{
    // The single "x" makes the length odd. Text added behind it would start in the middle of a
    // 16-bit unit, and each following character would be read from the wrong two bytes.
    WriteFile(Utf16LE(QStringLiteral("[A]\r\n")) + "x");
    TIniFile ini(Path);
    ini.WriteString("Font", "FontName", QStringLiteral("Changed"));
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), Utf16LE(QStringLiteral("[A]\r\n[Font]\r\nFontName=Changed\r\n")) + "x");
    EXPECT_EQ(TIniFile(Path).ReadString("Font", "FontName", {}), QStringLiteral("Changed"));
}

TEST_F(IniFileTest, NothingChangedWritesNothing)
{
    TIniFile missing(Path);
    EXPECT_EQ(missing.ReadInteger("S", "K", 4), 4);
    missing.UpdateFile();
    EXPECT_FALSE(QFile::exists(Path)) << "opening and reading a missing file creates nothing";

    // A file that cannot be written is no error when there is nothing to write.
    TIniFile elsewhere(Dir.filePath(QStringLiteral("no such folder/test.ini")));
    // Needs no expectation: an exception that leaves the test body fails the test.
    elsewhere.UpdateFile();
}

TEST_F(IniFileTest, FailedWriteRaisesAndKeepsTheOldFile)
{
    struct Case
    {
        const char* Name;
        // The path this row saves to, as opposed to the fixture's Path, which the check after the
        // loop reads.
        QString Path;
    };
    // Serves twice: it is the file that stands where the second row needs a folder, and its bytes
    // show that the failed saves left it alone.
    WriteFile("plain file");
    const Case cases[] = {
        {"a folder that does not exist", Dir.filePath(QStringLiteral("missing/sub/test.ini"))},
        {"a folder that is a file", Path + QStringLiteral("/test.ini")},
        {"a path that is a folder", Dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Stays outside the try block with WriteString: a bad path may raise only when the changes
        // are saved.
        TIniFile ini(c.Path);
        ini.WriteString("S", "K", "v");
        try {
            ini.UpdateFile();
            // Reached only when UpdateFile returns normally. The try block is written out, in
            // place of EXPECT_THROW, because the message is checked too.
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(QString::fromStdString(error.what()), QStringLiteral("Unable to write to ") + c.Path);
        }
    }
    EXPECT_EQ(ReadFile(), QByteArray("plain file"));
    // The single entry also shows that the save did not create the "missing" folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("test.ini")});
}

// A full disk, emulated with the file-size limit (which binds root too): the save fails part-way
// through writing, and the old file must come through whole. The sizes are a file that fits the
// write buffer (so the failure only shows when it is flushed) and one that does not.
TEST_F(IniFileTest, DiskFullKeepsTheOldFileWhole)
{
    // Both sizes exceed the 4096-byte limit set below, so neither save can finish.
    for (const qsizetype size : {6000, 100000}) {
        SCOPED_TRACE(size);
        const QByteArray before = "[S]\r\nK=old\r\n";
        WriteFile(before);
        TIniFile ini(Path);
        ini.WriteString("S", "K", QString(size, u'n'));

        {
            // The inner block ends the limit's lifetime before the checks and the second save.
            const FileSizeLimit limit(4096);
            // Without a working limit the save would succeed, and the test would blame UpdateFile
            // for it.
            ASSERT_TRUE(limit.IsActive());
            EXPECT_THROW(ini.UpdateFile(), EIniFileException);
        }

        EXPECT_EQ(ReadFile(), before);
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{QStringLiteral("test.ini")})
            << "no temporary file is left behind";
        ini.UpdateFile(); // with room again, the same changes are stored
        // Reading cuts the value at 2047 characters, so both sizes give the same length.
        EXPECT_EQ(TIniFile(Path).ReadString("S", "K", {}).size(), 2047);
    }
}

TEST_F(IniFileTest, ReadOnlyFolderRaises)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the other failure tests cover the error";
    WriteFile("[S]\r\nK=1\r\n");
    // Without write permission the folder accepts no new or renamed entries, while the file inside
    // stays writable. The expected exception therefore also rules out a fallback that writes the
    // file in place.
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    TIniFile ini(Path);
    ini.WriteString("S", "K", "2");
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    // Restored so that QTemporaryDir can delete the folder's contents afterwards.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadFile(), QByteArray("[S]\r\nK=1\r\n"));
}

// A file that exists but cannot be read must not be replaced by the few keys written to it.
// A FIFO where the settings file should be: read at once as unreadable (a plain open would wait for
// a writer for good), and never written through.
TEST_F(IniFileTest, AFifoAtThePathIsNeitherWaitedOnNorWritten)
{
    // Mode 0600 lets the owner read and write the FIFO, so permissions are not what makes it
    // unreadable.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
    ::alarm(10); // the old reader would block here
    // Only the constructor is timed: if it blocks, SIGALRM ends the test program after ten
    // seconds, and alarm(0) cancels that once it returns.
    TIniFile ini(Path);
    ::alarm(0);
    EXPECT_EQ(ini.ReadInteger("S", "K", 3), 3);
    ini.WriteInteger("S", "K", 4);
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    // isFile is true for a regular file only, which is what a save that replaced the FIFO would
    // have left.
    EXPECT_FALSE(QFileInfo(Path).isFile()) << "still the FIFO";
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    WriteFile("[Foreign]\r\nKeep=me\r\n");
    // The file can still be written, so the refusal has to come from the failed read.
    ASSERT_TRUE(QFile::setPermissions(Path, QFile::WriteOwner));
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("S", "K", 3), 3);
    ini.WriteInteger("S", "K", 4);
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    // Read permission must return before ReadFile can compare the contents.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadFile(), QByteArray("[Foreign]\r\nKeep=me\r\n"));
}

// A file past the bound (here one "k=v" line short of it and more: lines cost far more memory than
// their bytes) is read as empty and never written over, since what it holds would be lost.
TEST_F(IniFileTest, AFileTooLargeToReadIsNotOverwritten)
{
    QByteArray large("[Foreign]\r\n");
    // Stops at the first size above the bound; a line has 5 bytes, so the file exceeds it by 5 at
    // most.
    while (large.size() <= TIniFile::MaxFileBytes)
        large += "k=v\r\n";
    WriteFile(large);
    TIniFile ini(Path);
    // The key is there on every line after the header, so the default shows that no part of the
    // file was taken in.
    EXPECT_EQ(ini.ReadString("Foreign", "k", "absent"), "absent");
    ini.WriteInteger("S", "K", 4);
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    EXPECT_EQ(ReadFile(), large);
}

} // namespace
