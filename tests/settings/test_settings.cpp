// The settings file end to end: real files in a temporary folder, loaded and saved through the key
// table, compared with fixtures byte for byte.
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Runs settings through real files: Load and Save each open their own TIniFile on the same path,
// so values pass between them only by way of the disk. Most tests put a file in place, load it,
// compare the result with a SettingValues built up from the defaults, save, and look at the raw
// bytes. Some saves must leave the file exactly as it was; others must add missing keys or write
// back values that loading corrected.
class SettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Members are built in the order they are declared, so Dir has to stay above Path: the folder
    // must exist before a name inside it can be made.
    QString Path = Dir.filePath(QLatin1String(SettingsFileName));

    // The leading :: picks the free function; without it the name would find this one-argument
    // member and the call would not compile.
    void WriteFile(const QByteArray& bytes) { ::WriteFile(Path, bytes); }

    SettingValues Load() const
    {
        TIniFile ini(Path);
        return LoadSettingValues(ini);
    }

    void Save(const SettingValues& values) const
    {
        TIniFile ini(Path);
        SaveSettingValues(ini, values);
    }
};

TEST_F(SettingsTest, FirstSaveWritesEveryKeyInOrder)
{
    EXPECT_EQ(Load(), SettingValues{}) << "no file: every setting has its default";
    Save(SettingValues{});
    EXPECT_EQ(ReadFile(Path), TestData("settings-defaults.ini"));
    EXPECT_EQ(Load(), SettingValues{});
}

TEST_F(SettingsTest, EveryKeyReachesItsOwnSetting)
{
    WriteFile(TestData("settings-all-keys.ini"));
    SettingValues expected;
    expected.Selected.Filter = 1;
    expected.Autostart = true;
    expected.MinimizeOnNews = true;
    expected.SaveOnExit = false;
    expected.Selected.Countries = {false, true, false, true, false, true, false, true, false};
    expected.Selected.Impact = {false, true, false};
    expected.Selected.Alarm1.Enabled = true;
    expected.Selected.Alarm1.Visual = false;
    expected.Selected.Alarm1.Sound = false;
    expected.Display.Alarm1LeadMinutes = 7;
    expected.Selected.Alarm1.High = false;
    expected.Selected.Alarm1.Medium = false;
    expected.Selected.Alarm1.Low = true;
    expected.Display.Alarm2LeadMinutes = 25;
    expected.Display.ColumnSpace = 14;
    expected.Display.RowSpace = 3;
    expected.Selected.DispImpact = false;
    expected.Selected.DispCurrency = false;
    expected.Selected.DispPrevious = false;
    expected.Display.DisplayDateFormat = QStringLiteral("YYYY-MM-DD");
    expected.Display.OutlineText = false;
    // Six different numbers for six colours: if two keys were swapped in the table, two fields
    // would hold each other's number and the comparison would fail.
    expected.Display.HighColor = 1;
    expected.Display.MediumColor = 2;
    expected.Display.LowColor = 3;
    expected.Display.OldColor = 4;
    expected.Display.StatusHeaderColor = 5;
    expected.Display.ColumnHeaderColor = 6;
    // Positions may be negative: -20 here and -1200 further down must come back as they are,
    // unlike the spaces, which EdgeCases expects to be raised to 0.
    expected.Display.OverlayTop = -20;
    expected.Display.OverlayLeft = 1900;
    expected.Display.NewsFontSize = 40; // not in the size list, kept as it is
    expected.Display.NewsFontName = QStringLiteral("DejaVu Sans");
    expected.PauseFileEnabled = true;
    expected.PauseFilePath = QStringLiteral("/home/user/pause.csv");
    expected.KeepAlarmsWhileHidden = true;
    expected.OverlayShown = true;
    expected.MainWindowHidden = true;
    expected.MainWindowPlaced = true;
    expected.MainWindowLeft = -1200;
    expected.MainWindowTop = 300;
    expected.FollowedClass = QStringLiteral("Terminal");
    expected.FollowedTitle = QStringLiteral("EURUSD,H1 — Chart");
    expected.TrayNoticeShown = true;
    EXPECT_EQ(Load(), expected);

    // Saving what was loaded changes no byte of a file that already holds every key.
    Save(Load());
    EXPECT_EQ(ReadFile(Path), TestData("settings-all-keys.ini"));
}

// The file's odd corners: each case's file, what loading makes of it, and the lines a save of the
// loaded values leaves in the file.
TEST_F(SettingsTest, EdgeCases)
{
    struct Case
    {
        const char* Name;
        QByteArray File;
        std::function<void(SettingValues&)> Expect; // applied to the defaults
        // Each entry is looked for as a run of bytes, so one that spans several lines also checks
        // that those lines follow one another.
        QList<QByteArray> SavedLines;
    };
    const Case cases[] = {
        {"Country0 absent and Country3 on: USD and CHF",
         "[Countries]\r\nCountry1=0\r\nCountry2=0\r\nCountry3=1\r\nCountry4=0\r\nCountry5=0\r\n"
         "Country6=0\r\nCountry7=0\r\nCountry8=0\r\n",
         [](SettingValues& v) {
             // Country0 has no line, yet loads as on, while the zeros turn the others off. The
             // save adds the absent key after the section's last line, hence Country8=0 followed
             // by Country0=1.
             v.Selected.Countries = {true, false, false, true, false, false, false, false, false};
         },
         {"Country3=1", "Country8=0\r\nCountry0=1\r\n"}},
        {"RGFilter above the entries selects the last",
         "[Settings]\r\nRGFilter=7\r\n",
         [](SettingValues& v) { v.Selected.Filter = 2; },
         {"RGFilter=2\r\n"}},
        {"RGFilter below the entries selects none",
         "[Settings]\r\nRGFilter=-3\r\n",
         [](SettingValues& v) { v.Selected.Filter = -1; },
         {"RGFilter=-1\r\n"}},
        {"font sizes and spaces past what the overlay can show are held to their ends",
         "[Font]\r\nSize=0\r\n[News]\r\nSpace=-100\r\nHeight=2147483647\r\n",
         [](SettingValues& v) {
             // Size 0 rises to 6; Space, which is ColumnSpace, rises from -100 to 0; Height, which
             // is RowSpace, falls from 2147483647 to 1000. The save writes the corrected numbers
             // back.
             v.Display.NewsFontSize = SmallestNewsFontSize;
             v.Display.ColumnSpace = 0;
             v.Display.RowSpace = LargestSpace;
         },
         {"Size=6\r\n", "Space=0\r\nHeight=1000\r\n"}},
        {"and at their other ends",
         "[Font]\r\nSize=5000\r\n[News]\r\nSpace=2147483647\r\nHeight=-5\r\n",
         [](SettingValues& v) {
             v.Display.NewsFontSize = LargestNewsFontSize;
             v.Display.ColumnSpace = LargestSpace;
             v.Display.RowSpace = 0;
         },
         {"Size=200\r\n", "Space=1000\r\nHeight=0\r\n"}},
        {"a hexadecimal colour",
         "[Colors]\r\nHighCol=$FF0000\r\n",
         [](SettingValues& v) { v.Display.HighColor = 0xFF0000; },
         {"HighCol=16711680\r\n"}},
        {"a word where a Boolean belongs gives the default",
         "[Settings]\r\nchkSave=true\r\nchkAutoStart=true\r\n",
         [](SettingValues&) {},
         {"chkSave=1\r\n", "chkAutoStart=0\r\n"}},
        {"an empty font name is not the default",
         "[Font]\r\nFontName=\r\n",
         [](SettingValues& v) { v.Display.NewsFontName.clear(); },
         {"FontName=\r\n"}},
        {"a pause path with blanks around it",
         "[Pause]\r\nPauseFile=  /tmp/pause file.csv \r\n",
         [](SettingValues& v) { v.PauseFilePath = QStringLiteral("/tmp/pause file.csv"); },
         {"PauseFile=  /tmp/pause file.csv \r\n"}}, // the value is unchanged, so is its line
        {"names in another letter case",
         "[settings]\r\nrgfilter = 1\r\n[FONT]\r\nfontname=Courier\r\n",
         [](SettingValues& v) {
             // Sections and keys are found whatever their letter case, and an unchanged value
             // keeps its line, down to the blanks around the equals sign. Missing keys join the
             // existing section.
             v.Selected.Filter = 1;
             v.Display.NewsFontName = QStringLiteral("Courier");
         },
         {"[settings]\r\nrgfilter = 1\r\nchkAutoStart=0\r\n", "[FONT]\r\nfontname=Courier\r\nSize=12\r\n"}},
        {"foreign sections, keys and comments",
         "; written by hand\r\n[Mine]\r\nAnswer=42\r\n\r\n[Settings]\r\nExtra = kept \r\n"
         "RGFilter=1\r\n; note\r\n\r\n[Colors]\r\nHighCol=0x00FF00\r\n",
         [](SettingValues& v) {
             v.Selected.Filter = 1;
             // 0x is read as hexadecimal like the $ above, and the save writes decimal: 0x00FF00
             // is 255 * 256 = 65280. Foreign lines stay, and new [Settings] keys go in after the
             // note, before the blank line that ends the section.
             v.Display.HighColor = 0x00FF00;
         },
         {"; written by hand\r\n[Mine]\r\nAnswer=42\r\n\r\n[Settings]\r\nExtra = kept \r\nRGFilter=1\r\n"
          "; note\r\nchkAutoStart=0\r\nchkMinimize=0\r\nchkSave=1\r\n\r\n[Colors]\r\nHighCol=65280\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(c.File);
        SettingValues expected;
        c.Expect(expected);
        const SettingValues loaded = Load();
        EXPECT_EQ(loaded, expected);

        Save(loaded);
        const QByteArray saved = ReadFile(Path);
        for (const QByteArray& line : c.SavedLines)
            EXPECT_TRUE(saved.contains(line)) << line.toStdString() << "\nnot in\n" << saved.toStdString();
        // The search respects letter case, so both spellings are counted. A sum of 2 would mean
        // that the save missed the existing section and added another.
        EXPECT_EQ(saved.count("[Settings]") + saved.count("[settings]"), 1);
        EXPECT_EQ(Load(), expected) << "a save keeps what was loaded";
    }
}

TEST_F(SettingsTest, PausePathIsSavedTrimmed)
{
    SettingValues values;
    // A tab in front, and a blank and a control character behind: the trim has to take all three,
    // not only blanks.
    values.PauseFilePath = QStringLiteral("\t/tmp/pause.csv \x01");
    Save(values);
    EXPECT_TRUE(ReadFile(Path).contains("\r\nPauseFile=/tmp/pause.csv\r\n"));
    EXPECT_EQ(Load().PauseFilePath, QStringLiteral("/tmp/pause.csv"));
}

TEST_F(SettingsTest, Utf16FileStaysUtf16)
{
    WriteFile(Utf16LE(QStringLiteral("[Font]\r\nFontName=Noto Sans 日本\r\n[Settings]\r\nchkSave=0\r\n")));
    SettingValues values = Load();
    EXPECT_EQ(values.Display.NewsFontName, QStringLiteral("Noto Sans 日本"));
    EXPECT_FALSE(values.SaveOnExit);

    values.PauseFilePath = QStringLiteral("/tmp/Übersicht.csv");
    Save(values);
    const QByteArray saved = ReadFile(Path);
    // The byte-order mark is still at the front, and the missing Size key was added in the same
    // encoding, right after the section's last key.
    EXPECT_TRUE(
        saved.startsWith(Utf16LE(QStringLiteral("[Font]\r\nFontName=Noto Sans 日本\r\nSize=12\r\n"))));
    // mid(2) drops the byte-order mark that Utf16LE puts before each text, since the file holds it
    // only at its start.
    EXPECT_TRUE(saved.contains(Utf16LE(QStringLiteral("PauseFile=/tmp/Übersicht.csv\r\n")).mid(2)));
    EXPECT_TRUE(saved.endsWith(Utf16LE(QStringLiteral("TrayNoticeShown=0\r\n")).mid(2)));
    EXPECT_EQ(Load(), values);
}

TEST_F(SettingsTest, ReadOnlyFolderFailsTheSave)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the other failed saves cover the error";
    WriteFile(TestData("settings-defaults.ini"));
    // Only the folder loses its write permission; the file keeps its own. The expected exception
    // therefore means that a save needs to create or replace an entry in the folder, not just
    // write into the existing file.
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    SettingValues changed;
    changed.Selected.Filter = 2;
    // An EXPECT and not an ASSERT, so the test goes on and gives the folder its write permission
    // back even when nothing is thrown. Without it the temporary folder could not be emptied and
    // removed.
    EXPECT_THROW(Save(changed), EIniFileException);
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadFile(Path), TestData("settings-defaults.ini"));
}

} // namespace
