// The settings file read whole or not at all, and the model that holds the settings in hand.
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"
#include "tests/support/Files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = SettingsFileReading::State;

// Covers reading a settings file as a whole, then the model and the two comparisons that tell what
// a change touches. The reading tests store Whole or a shortened form of it and expect either its
// values or a state with a reason and default settings. PauseFile is the last key in Whole, so a
// file cut short loses it first, and its presence can serve as the sign of a complete file. The
// model tests need no file.
const QByteArray Whole = "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n"
                         "[Pause]\r\nMakeFile=1\r\nPauseFile=/tmp/pause.txt\r\n";

class SettingsFileTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs with a path in a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString Path() const { return Folder.filePath(QStringLiteral("Vorakal.ini")); }

    QTemporaryDir Folder;
};

TEST_F(SettingsFileTest, AWholeFileIsReadAndEveryOtherOneSaysWhy)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        bool ExpectPauseFileKey;
        State Result;
        const char* Why; // a part of the reason
    };
    // The first cut leaves "Coun" as the last line; the UTF-16 one, 3 characters short, ends in
    // "/tmp/pause.tx". A cut at a line end leaves well-formed lines, so only the expected
    // PauseFile key gives it away: the same bytes are HalfWritten when the key is expected and
    // Read when it is not.
    const Case cases[] = {
        {"whole", Whole, true, State::Read, ""},
        {"whole, UTF-16", Utf16LE(QString::fromUtf8(Whole)), true, State::Read, ""},
        {"empty", "", false, State::Empty, "is empty"},
        {"cut inside a line", Whole.left(Whole.indexOf("Country5") + 4), false, State::HalfWritten,
         "ends inside a line"},
        {"UTF-16 cut inside a line", Utf16LE(QString::fromUtf8(Whole.left(Whole.size() - 3))), false,
         State::HalfWritten, "ends inside a line"},
        {"cut at a line end, the key expected", Whole.left(Whole.indexOf("[Pause]")), true,
         State::HalfWritten, "lacks [Pause] PauseFile"},
        {"cut at a line end, nothing expected", Whole.left(Whole.indexOf("[Pause]")), false, State::Read, ""},
        {"an empty PauseFile is a key", "[Pause]\r\nPauseFile=\r\n", true, State::Read, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Path(), c.Bytes);
        const SettingsFileReading reading = ReadSettingsFile(Path(), c.ExpectPauseFileKey);
        EXPECT_EQ(reading.Result, c.Result);
        EXPECT_TRUE(reading.Why.contains(QLatin1String(c.Why))) << reading.Why.toStdString();
        // The bytes come back in each of these states, so a caller still has them when the file is
        // refused.
        EXPECT_EQ(reading.Bytes, c.Bytes);
        if (c.Result == State::Read && c.Bytes == Whole) {
            EXPECT_EQ(reading.Values.Selected.Filter, 1);
            EXPECT_TRUE(reading.Values.Selected.Countries[5]);
            EXPECT_EQ(reading.Values.PauseFilePath, QStringLiteral("/tmp/pause.txt"));
        }
        if (c.Result != State::Read) {
            EXPECT_EQ(reading.Values, SettingValues{}) << "no half of a file becomes settings";
        }
    }
}

TEST_F(SettingsFileTest, WhatIsNoFileSaysSo)
{
    EXPECT_EQ(ReadSettingsFile(Path(), false).Result, State::Missing);

    ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
    const SettingsFileReading fifo = ReadSettingsFile(Path(), false);
    EXPECT_EQ(fifo.Result, State::Unreadable);
    EXPECT_TRUE(fifo.Why.contains(QStringLiteral("not a regular file"))) << fifo.Why.toStdString();
    // Opening a FIFO for writing waits for a reader, so the WriteFile below would hang if it were
    // left in place.
    ASSERT_TRUE(QFile::remove(Path()));

    // Past the bound without writing its bytes: a file with a hole.
    WriteFile(Path(), Whole);
    ASSERT_EQ(::truncate(QFile::encodeName(Path()).constData(), MaxSettingsFileBytes + 1), 0);
    EXPECT_EQ(ReadSettingsFile(Path(), false).Result, State::Unreadable);

    if (::geteuid() != 0) {
        // Written anew to bring the size back under the limit; otherwise the size alone would give
        // Unreadable and the permission would go untested.
        WriteFile(Path(), Whole);
        ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0), 0);
        EXPECT_EQ(ReadSettingsFile(Path(), false).Result, State::Unreadable);
    }
}

TEST(SettingsModel, SaysAChangeOnlyWhenAValueDiffersAndGivesWhatWasBefore)
{
    SettingsModel model;
    QSignalSpy changed(&model, &SettingsModel::Changed);
    model.Edit([](SettingValues& values) { values.Display.NewsFontSize = 12; }); // the default already
    EXPECT_EQ(changed.count(), 0);
    model.Edit([](SettingValues& values) { values.Display.NewsFontSize = 14; });
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the values from before the edit: 12 here, while the model already holds
    // 14.
    EXPECT_EQ(changed.at(0).at(0).value<SettingValues>().Display.NewsFontSize, 12);
    model.Replace(model.Values());
    EXPECT_EQ(changed.count(), 1);
}

TEST(SettingsModel, TheTableAndThePauseFileChangeWithTheirOwnSettingsOnly)
{
    struct Case
    {
        const char* Name;
        void (*Edit)(SettingValues&);
        bool Table;
        bool PauseFile;
    };
    // The rows fall into three groups: the first three edits touch both the table and the pause
    // file, the next three the table only, the rest neither.
    const Case cases[] = {
        {"a currency", [](SettingValues& v) { v.Selected.Countries[3] = true; }, true, true},
        {"the period", [](SettingValues& v) { v.Selected.Filter = 2; }, true, true},
        {"an impact", [](SettingValues& v) { v.Selected.Impact[2] = false; }, true, true},
        {"a column", [](SettingValues& v) { v.Selected.DispForecast = false; }, true, false},
        {"the font size", [](SettingValues& v) { v.Display.NewsFontSize = 20; }, true, false},
        {"a colour", [](SettingValues& v) { v.Display.HighColor = 1; }, true, false},
        {"the status line's colour", [](SettingValues& v) { v.Display.StatusHeaderColor = 1; }, false, false},
        {"an alarm box", [](SettingValues& v) { v.Selected.Alarm2.Enabled = true; }, false, false},
        {"a lead time", [](SettingValues& v) { v.Display.Alarm1LeadMinutes = 9; }, false, false},
        {"the place", [](SettingValues& v) { v.Display.OverlayLeft = 700; }, false, false},
        {"the pause file's path", [](SettingValues& v) { v.PauseFilePath = QStringLiteral("/x"); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const SettingValues before;
        SettingValues after;
        // Each edit has to move a value away from its default; otherwise both sides would be equal
        // and neither comparison could answer true.
        c.Edit(after);
        EXPECT_EQ(TableDiffers(before, after), c.Table);
        EXPECT_EQ(PauseFileSelectionDiffers(before, after), c.PauseFile);
    }
}

} // namespace
