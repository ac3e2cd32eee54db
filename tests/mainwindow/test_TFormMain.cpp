// The main window on Qt's offscreen platform: the first start, settings moving between the file,
// the controls and the shared values, the editing handlers and the run's show and close handlers.
#include "app/TApplication.h"
#include "mainwindow/MainWindowParts.h"
#include "mainwindow/TFormMain.h"
#include "news/NewsItems.h"
#include "overlay/TFormTransparent.h"
#include "settings/SharedValues.h"
#include "tests/support/Files.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <tuple>

namespace {

// Collects messages from three sources: the main window's ErrorReport hook, the overlay's hook and
// the application's ShowError. It lives at file level because main installs ShowError once, before
// a fixture exists. A test that counts its entries relies on the list having been cleared in SetUp
// or in the test itself.
QStringList ErrorsShown;

// The windows' clock unless a test sets its own.
const TDateTime TestNow = EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0);

// A local moment as the feed writes it, in UTC.
QDateTime InUtc(TDateTime local)
{
    // The parts are read as a moment in the machine's own time zone and then converted, so the
    // result depends on where the test runs: noon becomes 11:00 at UTC+1. The date can change as
    // well, which is why callers take day and time from the same converted value.
    const DateParts p = DecodeDateTime(local);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second), Qt::LocalTime).toUTC();
}

QStringList CheckedEntries(const QListWidget* list)
{
    // The texts come back in row order, so an expected list must name them in that order too. A
    // partially checked row would not count, as only Qt::Checked is accepted.
    QStringList on;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            on << list->item(i)->text();
    return on;
}

// A main window and its overlay over a fresh data folder; nothing is shown until a test shows it.
class MainWindowTest : public ::testing::Test
{
protected:
    // The shared folders are set here, ahead of Make, because WriteSettings builds its path from
    // Shared.DataFolder and a test may call it before the window exists. A fatal failure in SetUp
    // makes GoogleTest skip the test body, so no test runs without a valid temporary folder.
    void SetUp() override
    {
        ErrorsShown.clear();
        ASSERT_TRUE(Temp.isValid());
        UseFolders(Shared, FixFolders(Temp.path(), Temp.path() + QStringLiteral("/bin/kalvora")));
    }

    // feedUrl: a port nobody listens on unless a test serves a feed. The windows' choosers and clock
    // are the test's ColorChooser, SaveFileChooser and Clock, which a test may set at any time.
    void Make(const QString& feedUrl = QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml"))
    {
        // The lambdas capture the fixture and look at its std::function members at the moment of
        // the call. That is why a test may assign ColorChooser, SaveFileChooser or Clock after
        // Make. While a member is empty, the choosers answer as if cancelled (nullopt or an empty
        // name) and the clock stands still at TestNow.
        TFormMainHooks hooks;
        hooks.ColorChooser = [this](const QColor& initial, const QString& title) {
            return ColorChooser ? ColorChooser(initial, title) : std::nullopt;
        };
        hooks.SaveFileChooser = [this](const QString& suggested) {
            return SaveFileChooser ? SaveFileChooser(suggested) : QString();
        };
        hooks.Clock = [this] { return Clock ? Clock() : TestNow; };
        hooks.ErrorReport = [](const QString& text) { ErrorsShown << text; };
        // The main window comes first because the overlay is constructed with a reference to it.
        // The window in turn learns of the overlay through SetOverlay, which gets a plain pointer;
        // the fixture's unique_ptr members own both. Shared is passed to both, so a test can read
        // or set a value there and see what the windows make of it.
        Form = std::make_unique<TFormMain>(Shared, feedUrl, hooks);
        Overlay = std::make_unique<TFormTransparent>(
            Shared, *Form, TFormTransparentHooks{[](const QString& text) { ErrorsShown << text; }});
        Form->SetOverlay(Overlay.get());
    }

    // A control or timer of the main window, found by its object name.
    template <class W> W* Find(const char* name) const { return Child<W>(Form.get(), name); }

    void Show()
    {
        // Showing is a step of its own because the start-up work hangs on it: the settings file is
        // read and, with autostart on, the first fetch runs. Files and shared values which are to
        // influence the start must therefore be in place before this call. Tests that use
        // Shared.News call it first.
        Form->show();
        ASSERT_TRUE(Shared.News != nullptr);
    }

    QString SettingsFile() const { return Shared.DataFolder + QStringLiteral("Vorakal.ini"); }
    void WriteSettings(const QByteArray& ini) { WriteFile(SettingsFile(), ini); }

    ~MainWindowTest() override
    {
        // The overlay refers to the main window; it goes first.
        Overlay.reset();
        Form.reset();
        // A close ends every event loop until the main loop runs again, as in the program; the
        // next test in this process starts with loops that run.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        // This loop ends as soon as the exit call queued just above is delivered. The timer has to
        // be set before exec is entered, since exec does not return to this function until
        // something ends it.
        QCoreApplication::exec();
    }

    // Members are destroyed in reverse order of declaration, so the temporary folder is removed
    // after the shared values and everything declared below it have gone.
    QTemporaryDir Temp;
    SharedValues Shared;
    std::function<std::optional<QColor>(const QColor&, const QString&)> ColorChooser;
    std::function<QString(const QString&)> SaveFileChooser;
    std::function<TDateTime()> Clock;
    std::unique_ptr<TFormMain> Form;
    std::unique_ptr<TFormTransparent> Overlay;
};

// The data folder is fresh and no settings file was written, so what the controls show after Show
// comes from the program's defaults. The test compares controls and, for the font and the pause
// file, the shared values behind them.
TEST_F(MainWindowTest, FirstStartWithoutSettingsFileShowsTheDefaults)
{
    Make();
    Show();

    EXPECT_FALSE(Find<QCheckBox>("chkMinimize")->isChecked())
        << "the design state is replaced by the default";
    EXPECT_FALSE(Find<QCheckBox>("chkAutoStart")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("chkSave")->isChecked());
    EXPECT_EQ(Find<TRadioGroup>("RGFilter")->ItemIndex(), 0);
    EXPECT_EQ(CheckedEntries(Find<QListWidget>("chkCountries")), QStringList{QStringLiteral("USD")});
    // The rows are counted and not named: three impact entries are on at the first start.
    EXPECT_EQ(CheckedEntries(Find<QListWidget>("chkImpact")).size(), 3);
    for (QCheckBox* on :
         {Find<QCheckBox>("chkDispImpact"), Find<QCheckBox>("chkDispDate"),
          Find<QCheckBox>("chkDispCurrency"), Find<QCheckBox>("chkDispForecast"),
          Find<QCheckBox>("chkDispPrevious"), Find<QCheckBox>("chkDispColumnHeader"),
          Find<QCheckBox>("chkVisualAlarm"), Find<QCheckBox>("chkSoundAlarm"), Find<QCheckBox>("ChkHigh"),
          Find<QCheckBox>("chkMedium"), Find<QCheckBox>("chkVisualAlarm2"), Find<QCheckBox>("chkSoundAlarm2"),
          Find<QCheckBox>("chkHigh2"), Find<QCheckBox>("chkMedium2")})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QCheckBox* off :
         {Find<QCheckBox>("chkAlarm"), Find<QCheckBox>("chklow"), Find<QCheckBox>("chkAlarm2"),
          Find<QCheckBox>("chkLow2"), Find<QCheckBox>("chkPauseFile")})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    EXPECT_EQ(Find<QLineEdit>("edPausefile")->text(), QString());
    EXPECT_EQ(Shared.PauseFilePath, QString());

    // Where "Arial" is not installed, the box shows the family the overlay draws with in its place.
    EXPECT_EQ(Find<QComboBox>("ComboBoxFonts")->currentText(),
              QFontInfo(QFont(QStringLiteral("Arial"))).family());
    EXPECT_FALSE(Find<QComboBox>("ComboBoxFonts")->currentText().isEmpty());
    EXPECT_EQ(Shared.NewsFontName, QStringLiteral("Arial")) << "the stored name is kept";
    // The box offers as many entries as there are installed font families, so the expected count
    // is asked of Qt at run time and not written down as a number.
    EXPECT_EQ(Find<QComboBox>("ComboBoxFonts")->count(), QFontDatabase::families().size());
    const std::pair<QComboBox*, const char*> lists[] = {
        {Find<QComboBox>("ComboBoxSize"), "12"},
        {Find<QComboBox>("ComboBoxSpace"), "10"},
        {Find<QComboBox>("ComboBoxHeight"), "5"},
        {Find<QComboBox>("ComboBoxBeforeAlarm"), "3"},
        {Find<QComboBox>("ComboBoxBeforeAlarm2"), "12"},
        {Find<QComboBox>("ComboDispDateFormat"), "DD.MM.YYYY"},
    };
    // The numbers are compared as texts because the boxes hold strings. These defaults are also
    // the starting points for OnlyTheUsersPickInAListChangesItsValue, which steps down from 12,
    // 10, 5, 3 and 12.
    for (const auto& [list, text] : lists)
        EXPECT_EQ(list->currentText(), QString::fromLatin1(text)) << list->objectName().toStdString();

    // A TColor keeps red in its lowest byte, then green, then blue, the reverse of the usual web
    // notation. So 0x0000FF is pure red, and 0x0080FF has red 255, green 128 and blue 0, which is
    // orange.
    const std::pair<TColorPanel*, TColor> panels[] = {
        {Find<TColorPanel>("pnlHighCol"), 0x0000FF},  {Find<TColorPanel>("pnlMedCol"), 0x0080FF},
        {Find<TColorPanel>("PnlLowCol"), 0x008000},   {Find<TColorPanel>("pnlOldCol"), 0xC0C0C0},
        {Find<TColorPanel>("pnlFetchCol"), 0x808080}, {Find<TColorPanel>("pnlColumnHeaderCol"), 0xAF8005},
    };
    for (const auto& [panel, color] : panels)
        EXPECT_EQ(panel->Color(), color) << panel->objectName().toStdString();

    EXPECT_EQ(Find<QTabWidget>("PageControl1")->currentWidget(), Find<QWidget>("TabSheet1"));
    EXPECT_EQ(Find<QLabel>("lblAlarm")->text(), QString());
    EXPECT_EQ(Shared.News->Count(), 0);
    EXPECT_TRUE(Find<QTimer>("TimerFetch")->isActive());
    // The interval is in milliseconds, so the fetch timer ticks once a minute. A refetch is due at
    // the thirtieth tick, which makes it half an hour at this interval.
    EXPECT_EQ(Find<QTimer>("TimerFetch")->interval(), 60000);
    EXPECT_TRUE(Find<QTimer>("TimerAlarm")->isActive());
    // Fifteen seconds, the same figure the Label7 caption on the alarm page promises to the user.
    // A change to the interval has to change that text as well.
    EXPECT_EQ(Find<QTimer>("TimerAlarm")->interval(), 15000);
    EXPECT_TRUE(QFileInfo(Shared.DataFolder).isDir());
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "showing reads the settings, never writes them";
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_TRUE(ErrorsShown.isEmpty());
}

TEST_F(MainWindowTest, WindowHasEveryControlWithItsCaption)
{
    // The window is made but not shown, so the test sees it as constructed, before the settings
    // and the version caption are filled in. The check of Panel2 below depends on this.
    Make();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kalvora"));
    EXPECT_EQ(Form->size(), QSize(656, 484));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize()) << "fixed border";
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(Find<QLabel>("Panel2")->text(), QStringLiteral("Panel2"))
        << "design caption until the version is shown";
    EXPECT_TRUE(Find<QLabel>("Panel2")->alignment() & Qt::AlignRight);

    // One control by object name with the words it must carry. An empty caption means that the
    // control has only to exist, as for the pictures, the bevels and the labels that are filled in
    // or checked elsewhere.
    struct Case
    {
        const char* Name;
        const char* Caption; // text, tool-tip or group title, whichever the control shows
    };
    const Case cases[] = {
        {"chkMinimize", "Auto minimize"},
        {"chkAutoStart", "Autostart"},
        {"chkSave", "Save settings on exit"},
        {"Label5", "Black text will be transparent."},
        {"Label1", "Color High impact news"},
        {"Label2", "Color Medium impact news"},
        {"Label3", "Color Low impact news"},
        {"Label4", "Color Old news"},
        {"Label6", "Color status header"},
        {"Label25", "Color column header"},
        {"RGFilter", "Show"},
        {"Label24", "Select fields to display"},
        {"chkDispColumnHeader", "Show column titles"},
        {"chkDispImpact", "Show Impact field"},
        {"chkDispDate", "Show Date field"},
        {"chkDispCurrency", "Show Currency field"},
        {"chkDispForecast", "Show Forecast field"},
        {"chkDispPrevious", "Show Previous field"},
        {"Impact", "Filter Impact"},
        {"Currency", "Filter Currency"},
        {"Label16", "News font"},
        {"Label17", "Font size"},
        {"Label18", "Column space"},
        {"Label19", "Row space"},
        {"Label23", "Display date format"},
        {"Label7",
         "If the alarm is enabled, it scan the news every 15 seconds and trigger the alarms if needed."},
        {"Label8", "Alarm 1"},
        {"Label20", "Minutes before news"},
        {"chkAlarm", "Enable alarm 1"},
        {"chkVisualAlarm", "Visual alarm"},
        {"chkSoundAlarm", "Sound alarm"},
        {"ChkHigh", "Alert High impact news"},
        {"chkMedium", "Alert Medium impact news"},
        {"chklow", "Alert Low impact news"},
        {"Label21", "Alarm 2"},
        {"Label22", "Minutes before news"},
        {"chkAlarm2", "Enable alarm 2"},
        {"chkVisualAlarm2", "Visual alarm"},
        {"chkSoundAlarm2", "Sound alarm"},
        {"chkHigh2", "Alert High impact news"},
        {"chkMedium2", "Alert Medium impact news"},
        {"chkLow2", "Alert Low impact news"},
        {"chkKeepAlarms", "Keep alarms while the overlay is hidden"},
        {"SpeedButton5", "Test alarm 1"},
        {"SpeedButton11", "Test alarm 2"},
        {"SpeedButton6", "Add news"},
        {"SpeedButton7", "Test alarm"},
        {"Label32", "This section is to generate pause files for trading bots."},
        {"Label33", "If you are not using a bot then disregard these settings."},
        {"chkPauseFile", "Generate pause file"},
        {"Label34", "Pause file"},
        {"SpeedButton12", "..."},
        {"Label9", "Kalvora developed by:"},
        {"Label12", "Kalvora is a personal project developed for my own use"},
        {"Label13", "to stay updated with the latest news in real time."},
        {"Label14", "After refining it, I decided to share it with the community."},
        {"Label15", "If you enjoy my software, consider making a donation to help keep it free and updated"},
        {"SpeedButton1", "Open the news window to display the latest news items."},
        {"SpeedButton3", "Refresh the news items color and redraw the canvas."},
        {"SpeedButton4", "Close the news window."},
        {"SpeedButton10",
         "Lock/unlock the news window to follow the underlying application at its current position."},
        {"SpeedButton2", "Save all settings now."},
        {"pnlHighCol", "Click to change color"},
        {"pnlFetchCol", "Click to change color"},
        {"chkCountries", "Select the currencies to be included in the news items"},
        {"ComboBoxFonts", ""},
        {"Image3", ""},
        {"Label10", ""},
        {"Label11", ""},
        {"lblAlarm", ""},
        {"Bevel1", ""},
        {"Bevel2", ""},
        {"Bevel3", ""},
        {"Bevel4", ""},
        {"Bevel5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The lookup is by QWidget, so one table can cover labels, buttons, boxes and groups. The
        // casts further down find out which kind it is and where its words are kept.
        const auto* widget = Form->findChild<QWidget*>(QString::fromLatin1(c.Name));
        ASSERT_NE(widget, nullptr);
        const QString caption = QString::fromUtf8(c.Caption);
        if (caption.isEmpty())
            continue;
        // A tooltip may say more on lines of its own below the caption.
        QStringList shown = widget->toolTip().split(QLatin1Char('\n'));
        // A label may hold rich text, and a plain comparison would then see the markup. Converting
        // it through a document fragment leaves the words the user reads, including those inside a
        // link.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            shown << QTextDocumentFragment::fromHtml(label->text()).toPlainText(); // links included
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            shown << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            shown << group->title();
        // QStringList::contains compares whole entries, not parts of them. The caption must
        // therefore equal the complete text, the title or one full line of the tooltip; an extra
        // blank or word makes the check fail.
        EXPECT_TRUE(shown.contains(caption)) << shown.join(QStringLiteral(" | ")).toStdString();
    }

    // While the window itself has not been shown, isVisible would be false for all its controls
    // and prove nothing. isVisibleTo asks whether the button would be seen if the window were
    // shown, so a false answer comes from the button or something between it and the window.
    EXPECT_FALSE(Find<QPushButton>("SpeedButton6")->isVisibleTo(Form.get()));
    EXPECT_FALSE(Find<QPushButton>("SpeedButton7")->isVisibleTo(Form.get()));
    const QStringList pages{QStringLiteral("Setting"), QStringLiteral("Alarms"), QStringLiteral("Pause file"),
                            QStringLiteral("About")};
    ASSERT_EQ(Find<QTabWidget>("PageControl1")->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Find<QTabWidget>("PageControl1")->tabText(i), pages[i]);

    const auto radios = Find<TRadioGroup>("RGFilter")->findChildren<QRadioButton*>();
    // The radio buttons are addressed by position from here on, in the order findChildren returns
    // them. Index 2 is the third choice, in line with the item index 2 that other tests store as
    // RGFilter=2.
    ASSERT_EQ(radios.size(), 3);
    EXPECT_EQ(radios[2]->text(), QStringLiteral("Yesterday, today and tomorrow"));
    EXPECT_EQ(Find<QComboBox>("ComboBoxSize")->count(), 30);
    // Indexes start at 0, so this is the tenth entry of the column space list.
    EXPECT_EQ(Find<QComboBox>("ComboBoxSpace")->itemText(9), QStringLiteral("50"));
    EXPECT_EQ(Find<QComboBox>("ComboBoxHeight")->count(), 27);
    EXPECT_EQ(Find<QComboBox>("ComboBoxBeforeAlarm")->count(), 10);
    EXPECT_EQ(Find<QComboBox>("ComboBoxBeforeAlarm2")->itemText(0), QStringLiteral("2"));
    EXPECT_EQ(Find<QComboBox>("ComboBoxBeforeAlarm2")->count(), 19);
    EXPECT_EQ(Find<QComboBox>("ComboDispDateFormat")->itemText(5), QStringLiteral("DD"));
    EXPECT_FALSE(Find<QToolButton>("SpeedButton1")->icon().isNull()) << "toolbar pictures are compiled in";
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet4"));
    EXPECT_FALSE(Find<QLabel>("Image3")->pixmap().isNull()) << "the emblem is compiled in, shown on the page";
}

TEST_F(MainWindowTest, VersionCaptionHasFourNumbersAndTwoTrailingBlanks)
{
    // The formatting is checked with known numbers first. The caption in the window carries the
    // program's own version, which changes over time, so that one is only matched against a
    // pattern. The anchors at both ends make the two trailing blanks exact: one or three would not
    // match.
    EXPECT_EQ(VersionCaption(1, 2, 3, 4), QStringLiteral("Version: 1.2.3.4  "));
    Make();
    Show();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+  $"))
                    .match(Find<QLabel>("Panel2")->text())
                    .hasMatch())
        << Find<QLabel>("Panel2")->text().toStdString();
}

TEST_F(MainWindowTest, ValuesOutsideTheListsStayAndAreSavedBack)
{
    // The file is written before Show because that is when the settings are read. The values are
    // chosen to lie outside what the boxes offer: a size of 40, a column space of 7 and a font
    // that no system should have.
    WriteSettings("[Font]\r\nSize=40\r\nFontName=No Such Font Kalvora\r\n[News]\r\nSpace=7\r\n");
    Make();
    Show();

    EXPECT_EQ(Find<QComboBox>("ComboBoxSize")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>("ComboBoxFonts")->currentText(),
              QFontInfo(QFont(QStringLiteral("No Such Font Kalvora"))).family())
        << "the family the overlay draws with";
    EXPECT_EQ(Find<QComboBox>("ComboBoxSpace")->currentIndex(), -1);
    EXPECT_EQ(Shared.NewsFontSize, 40);
    EXPECT_EQ(Shared.NewsFontName, QStringLiteral("No Such Font Kalvora"));

    // The size and space boxes have no entry selected at this point, so the 40 and the 7 in the
    // saved file can only have come from the shared values. Saving from the boxes would lose them.
    // The same holds for the font name, where the box shows a substitute family.
    Find<QToolButton>("SpeedButton2")->click();
    const QString saved = ReadText(SettingsFile());
    EXPECT_TRUE(saved.contains(QStringLiteral("Size=40\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("FontName=No Such Font Kalvora\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Space=7\r\n")));
}

TEST_F(MainWindowTest, StoredListValuesAreSelectedIgnoringCase)
{
    // The stored format is in lower case while the list holds it in upper case. The shared value
    // must keep the spelling of the file: had the selection run the change handler, the list's
    // spelling would have replaced it.
    WriteSettings("[Display]\r\nDateFormat=yyyy-mm-dd\r\n[Alarm]\r\nTimeBefore1=7\r\n");
    Make();
    Show();
    EXPECT_EQ(Find<QComboBox>("ComboDispDateFormat")->currentText(), QStringLiteral("YYYY-MM-DD"));
    EXPECT_EQ(Shared.DisplayDateFormat, QStringLiteral("yyyy-mm-dd")) << "selecting runs no change handler";
    EXPECT_EQ(Find<QComboBox>("ComboBoxBeforeAlarm")->currentText(), QStringLiteral("7"));
}

TEST_F(MainWindowTest, AutostartSelectsUsdAndFetchesBeforeTheWindowShows)
{
    // Country0 is USD and is stored as off, so finding it checked after the start shows that
    // autostart turned it on. Country3 is CHF and is on by the file, which shows that the stored
    // selection is otherwise kept.
    WriteSettings(
        "[Settings]\r\nchkAutoStart=1\r\nchkMinimize=1\r\n[Countries]\r\nCountry0=0\r\nCountry3=1\r\n");
    Make();
    Show();

    EXPECT_EQ(CheckedEntries(Find<QListWidget>("chkCountries")),
              (QStringList{QStringLiteral("USD"), QStringLiteral("CHF")}));
    // No server and no cache: the fetch leaves the placeholder and does not show the overlay.
    ASSERT_EQ(Shared.News->Count(), 1);
    EXPECT_EQ(Shared.News->Item(0).Title, QStringLiteral("Local file missing. Wait for server."));
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_TRUE(Form->windowState() & Qt::WindowMinimized)
        << "the fetch button's closing ShowNews minimises with Auto minimize on";
    EXPECT_TRUE(Overlay->StatusLine().startsWith(QStringLiteral("News last updated: Unknown")));
}

TEST_F(MainWindowTest, ColourPanelsOpenOnTheirOwnColourUnderTheirCaptionAndCancelChangesNothing)
{
    Make();
    Show();
    // The chooser records what it was opened with, and it captures these locals by reference.
    // Changing answer between two clicks is therefore enough to switch from a cancel (nullopt) to
    // a pick.
    std::vector<QColor> opened;
    QStringList titles;
    std::optional<QColor> answer;
    ColorChooser = [&](const QColor& initial, const QString& title) {
        opened.push_back(initial);
        titles << title;
        return answer;
    };

    // Ties a panel to the shared value it edits, through a pointer to member, and to the title its
    // chooser must carry. A panel wired to a neighbour's value or caption fails in its own row.
    struct Case
    {
        TColorPanel* Panel;
        TColor SharedValues::*Value;
        const char* Title;
    };
    const Case cases[] = {
        {Find<TColorPanel>("pnlHighCol"), &SharedValues::HighColor, "Color High impact news"},
        {Find<TColorPanel>("pnlMedCol"), &SharedValues::MediumColor, "Color Medium impact news"},
        {Find<TColorPanel>("PnlLowCol"), &SharedValues::LowColor, "Color Low impact news"},
        {Find<TColorPanel>("pnlOldCol"), &SharedValues::OldColor, "Color Old news"},
        {Find<TColorPanel>("pnlFetchCol"), &SharedValues::StatusHeaderColor, "Color status header"},
        {Find<TColorPanel>("pnlColumnHeaderCol"), &SharedValues::ColumnHeaderColor, "Color column header"},
    };
    int channel = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Panel->objectName().toStdString());
        // The value before the click is the reference for the cancel: neither the panel nor the
        // shared value may differ from it afterwards.
        const TColor before = Shared.*c.Value;
        answer = std::nullopt;
        titles.clear();
        opened.clear();
        QTest::mouseClick(c.Panel, Qt::LeftButton);
        EXPECT_EQ(c.Panel->Color(), before);
        EXPECT_EQ(Shared.*c.Value, before);
        // An OK without a pick keeps the colour, never black.
        ASSERT_EQ(opened.size(), 1U);
        EXPECT_EQ(opened[0], ToQColor(before)) << "the chooser opens on the panel's own colour";
        EXPECT_EQ(titles, QStringList{QString::fromLatin1(c.Title)});

        // The three channels differ from one another, so a swap of red and blue would be noticed,
        // and they move on by 10 for each panel, so no two panels get the same colour.
        answer = QColor(channel, channel + 1, channel + 2);
        QTest::mouseClick(c.Panel, Qt::LeftButton);
        // The expected value is built by hand and not with the program's conversion. For the first
        // panel the channels 10, 11 and 12 give 10 + 11 * 256 + 12 * 65536, that is 0x0C0B0A.
        const TColor chosen = static_cast<TColor>(channel | (channel + 1) << 8 | (channel + 2) << 16);
        EXPECT_EQ(c.Panel->Color(), chosen);
        EXPECT_EQ(Shared.*c.Value, chosen);
        channel += 10;
    }
    // After a pick the chooser opens on the picked colour, which the panel now has.
    opened.clear();
    answer = std::nullopt;
    QTest::mouseClick(Find<TColorPanel>("pnlHighCol"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1U);
    // The first panel was given 10, 11, 12 and five others were picked after it, so this also
    // shows that their picks left it alone.
    EXPECT_EQ(opened[0], QColor(10, 11, 12));
}

TEST_F(MainWindowTest, SaveButtonWritesWithSaveOnExitOffAndClosingThenWritesNothing)
{
    Make();
    Show();
    // The checkbox governs saving at closing and not the save button, so the click below must
    // still write the file, with chkSave=0 in it.
    Find<QCheckBox>("chkSave")->setChecked(false);
    Find<QToolButton>("SpeedButton2")->click();
    const QString saved = ReadText(SettingsFile());
    // Comparing the start of the file pins the order of the section and its keys as well as their
    // values, including the CRLF line ends.
    EXPECT_TRUE(saved.startsWith(
        QStringLiteral("[Settings]\r\nRGFilter=0\r\nchkAutoStart=0\r\nchkMinimize=0\r\nchkSave=0\r\n")))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("[Pause]\r\nMakeFile=0\r\nPauseFile=\r\n")));

    // Something has to change between the save and the close. Without it, a file written again at
    // closing would have the same content and the comparison below could not tell.
    Find<QCheckBox>("chkAlarm")->setChecked(true);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(ReadText(SettingsFile()), saved) << "Save settings on exit is off";
}

TEST_F(MainWindowTest, ClosingSavesTheCurrentStateWhenAsked)
{
    // Three kinds of change are made before closing: a checkbox, a radio group and a value set
    // directly in the shared values. The file must hold all three, so closing writes the state of
    // that moment and not the one read at the start.
    Make();
    Show();
    Find<QCheckBox>("chkAlarm2")->setChecked(true);
    Find<TRadioGroup>("RGFilter")->SetItemIndex(2);
    Shared.OverlayLeft = 321;
    EXPECT_TRUE(Form->close());
    const QString saved = ReadText(SettingsFile());
    EXPECT_TRUE(saved.contains(QStringLiteral("RGFilter=2\r\n")));
    // The text spans the section header and the line after it, so Enable=1 is known to belong to
    // alarm 2 and not to the section of alarm 1, which has a key of the same kind.
    EXPECT_TRUE(saved.contains(QStringLiteral("[Alarm2]\r\nEnable=1\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("PosLeft=321\r\n")));
}

TEST_F(MainWindowTest, FailedSaveAtClosingReportsTheErrorAndKeepsTheWindowOpen)
{
    // The data folder lies below a plain file, so nothing can be written there.
    WriteFile(Temp.filePath(QStringLiteral("blocker")), "x");
    // This replaces the folder set in SetUp and has to come before Make and Show, so that the
    // window works with the unusable path from the start.
    Shared.DataFolder = Temp.filePath(QStringLiteral("blocker")) + QStringLiteral("/Kalvora/");
    Make();
    Show();
    // QWidget::close returns false when the close event is refused. The window then stays usable:
    // it is still visible and the news list has not been released.
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_NE(Shared.News, nullptr);
    ASSERT_EQ(ErrorsShown.size(), 1);
    EXPECT_EQ(ErrorsShown[0],
              QStringLiteral("Unable to write to ") + Shared.DataFolder + QStringLiteral("Vorakal.ini"));

    // Cleared so that the count below belongs to the save button alone and does not include the
    // report from the refused close.
    ErrorsShown.clear();
    QTest::mouseClick(Find<QToolButton>("SpeedButton2"), Qt::LeftButton);
    EXPECT_EQ(ErrorsShown.size(), 1) << "the save button reports the same error";
}

TEST_F(MainWindowTest, PauseFilePathFollowsEveryKeystroke)
{
    Make();
    Show();
    Find<QLineEdit>("edPausefile")->setFocus();
    // The blank inside the path is there on purpose. After the backspace the text ends in a blank,
    // and the shared value must keep it, so the path is taken over as typed and not trimmed.
    const QString typed = QStringLiteral("/tmp/p a");
    QString expected;
    for (const QChar c : typed) {
        QTest::keyClicks(Find<QLineEdit>("edPausefile"), QString(c));
        expected += c;
        // Checked after each key and not once at the end, because the shared value must follow
        // while the user is still typing and not wait for Return or a change of focus.
        EXPECT_EQ(Shared.PauseFilePath, expected);
    }
    QTest::keyClick(Find<QLineEdit>("edPausefile"), Qt::Key_Backspace);
    EXPECT_EQ(Shared.PauseFilePath, QStringLiteral("/tmp/p "));
}

TEST_F(MainWindowTest, PauseFileButtonTakesTheChosenNameAndACancelKeepsTheText)
{
    Make();
    Show();
    QString answer = QStringLiteral("/data/pause.csv");
    QStringList suggested;
    // The lambda returns whatever answer holds at the time of the click. An empty string stands
    // for a cancelled dialog, so clearing answer is all the second half of the test needs.
    SaveFileChooser = [&](const QString& suggestion) {
        suggested << suggestion;
        return answer;
    };
    Find<QPushButton>("SpeedButton12")->click();
    EXPECT_EQ(Find<QLineEdit>("edPausefile")->text(), QStringLiteral("/data/pause.csv"));
    EXPECT_EQ(Shared.PauseFilePath, QStringLiteral("/data/pause.csv"));
    answer.clear();
    Find<QPushButton>("SpeedButton12")->click();
    EXPECT_EQ(Shared.PauseFilePath, QStringLiteral("/data/pause.csv"));
    // First a file in the data folder is suggested, then the one chosen before.
    EXPECT_EQ(suggested, (QStringList{Shared.DataFolder + QStringLiteral("pause.txt"),
                                      QStringLiteral("/data/pause.csv")}));
}

TEST_F(MainWindowTest, OnlyTheUsersPickInAListChangesItsValue)
{
    Make();
    Show();
    // Before is the default that the box and the shared value start with; AfterDown is the entry
    // that follows it in the list. The two can be more than one apart, as with the column space,
    // which goes from 10 to 15.
    struct Case
    {
        QComboBox* List;
        int SharedValues::*Value;
        int Before, AfterDown;
    };
    const Case cases[] = {
        {Find<QComboBox>("ComboBoxSize"), &SharedValues::NewsFontSize, 12, 13},
        {Find<QComboBox>("ComboBoxSpace"), &SharedValues::ColumnSpace, 10, 15},
        {Find<QComboBox>("ComboBoxHeight"), &SharedValues::RowSpace, 5, 6},
        {Find<QComboBox>("ComboBoxBeforeAlarm"), &SharedValues::Alarm1LeadMinutes, 3, 4},
        {Find<QComboBox>("ComboBoxBeforeAlarm2"), &SharedValues::Alarm2LeadMinutes, 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List->objectName().toStdString());
        // Qt emits currentIndexChanged for a change made by code as well, but activated only when
        // the user picks. The shared value must stay at Before here, or filling the boxes at
        // start-up would overwrite stored values.
        c.List->setCurrentIndex(0); // by code: no change handler
        EXPECT_EQ(Shared.*c.Value, c.Before);
        // The box is put back on its default first, so that Key_Down starts from a known entry.
        // From index 0 it would lead to the second entry and not to AfterDown.
        c.List->setCurrentIndex(c.List->findText(QString::number(c.Before)));
        QTest::keyClick(c.List, Qt::Key_Down); // the user's pick
        EXPECT_EQ(Shared.*c.Value, c.AfterDown);
    }
    QTest::keyClick(Find<QComboBox>("ComboDispDateFormat"), Qt::Key_Down);
    EXPECT_EQ(Shared.DisplayDateFormat, QStringLiteral("MM.DD.YYYY"));
    // With no entry selected the Down key moves to the first font, so the test works whatever
    // fonts the machine has, and even if it has just one.
    Find<QComboBox>("ComboBoxFonts")->setCurrentIndex(-1);
    QTest::keyClick(Find<QComboBox>("ComboBoxFonts"), Qt::Key_Down);
    EXPECT_EQ(Shared.NewsFontName, Find<QComboBox>("ComboBoxFonts")->currentText());
}

TEST_F(MainWindowTest, AddNewsPutsTheSevenTestItemsInPlaceOfTheList)
{
    Make();
    Show();
    // One item is in the list beforehand. A button that appended would leave eight, so the count
    // of seven proves that the old content was replaced.
    Shared.News->Append(PlaceholderItem(TestNow));
    Find<QPushButton>("SpeedButton6")->click();
    ASSERT_EQ(Shared.News->Count(), 7);
    EXPECT_EQ(Shared.News->Item(0).Title, QStringLiteral("Building Permits"));
    EXPECT_EQ(Shared.News->Item(6).Title, QStringLiteral("Existing Home Sales"));
}

TEST_F(MainWindowTest, ScanButtonRunsOneScanWhateverTheOverlayAndWritesTheLabel)
{
    Make();
    Show();
    const TDateTime noon = EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0);
    // The item below takes place at 12:02, two minutes after this clock. That is within both
    // default lead times, 3 minutes for alarm 1 and 12 for alarm 2, so both are due in the one
    // scan.
    Clock = [noon] { return noon; };
    TNewsItem item;
    item.Impact = QStringLiteral("HIGH");
    item.Country = QStringLiteral("USD");
    item.NewsDate = EncodeDate(2026, 3, 5);
    item.NewsTime = EncodeTime(12, 2, 0, 0);
    Shared.News->Append(item);
    Find<QCheckBox>("chkAlarm2")->setChecked(true); // alarm 1 off: marked, not presented

    // The overlay has never been shown here, yet the scan runs and writes the label. The button
    // thus differs from the timer handler called at the end of the test, which leaves the label
    // empty under the same conditions.
    Find<QPushButton>("SpeedButton7")->click();
    EXPECT_EQ(Find<QLabel>("lblAlarm")->text(), QStringLiteral("Alarm check at: 12:00:00"));
    EXPECT_TRUE(Shared.News->Item(0).AlarmTriggered);
    EXPECT_TRUE(Shared.News->Item(0).AlarmTriggered2);

    // The timer's scan needs the overlay shown; the label keeps its text.
    Find<QLabel>("lblAlarm")->clear();
    Form->TimerAlarmTimer();
    EXPECT_EQ(Find<QLabel>("lblAlarm")->text(), QString());
}

TEST_F(MainWindowTest, AlarmTimerKeepsScanningWhileItsAlarmIsPresented)
{
    Make();
    Show();
    // The first scan finds an event due for alarm 1; the clock then jumps so that the next scan
    // finds another due for alarm 2, which must take over the running presentation.
    const TDateTime day = EncodeDate(2026, 3, 5);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto firstAlarmed = [&] { return Shared.News->Count() > 0 && Shared.News->Item(0).AlarmTriggered; };
    // The clock depends on the progress of the test and not on elapsed time. It reads 12:00 until
    // the first item is marked and 13:00 from then on, so event A at 12:02 is due in the first
    // scan and event B at 13:02 in a later one.
    Clock = [&] { return day + EncodeTime(firstAlarmed() ? 13 : 12, 0, 0, 0); };
    // When each scan's handler runs: queued after it at each tick, this runs as soon as it waits.
    QList<qint64> scans;
    QObject::connect(
        Find<QTimer>("TimerAlarm"), &QTimer::timeout, Form.get(), [&] { scans << elapsed.elapsed(); },
        Qt::QueuedConnection);
    for (const auto& [title, impact, hour] : {std::tuple{"A", "HIGH", 12}, std::tuple{"B", "MEDIUM", 13}}) {
        TNewsItem item;
        item.Title = QString::fromLatin1(title);
        item.Impact = QString::fromLatin1(impact);
        item.Country = QStringLiteral("USD");
        item.NewsDate = day;
        item.NewsTime = EncodeTime(hour, 2, 0, 0);
        Shared.News->Append(item);
    }
    // The impact boxes split the events between the alarms: alarm 1 is left without MEDIUM and
    // alarm 2 without HIGH. Event A can then only set off alarm 1 and event B only alarm 2, so the
    // flag AlarmTriggered2 on item 1 is a sure sign of the second scan.
    Find<QCheckBox>("chkAlarm")->setChecked(true);
    Find<QCheckBox>("chkMedium")->setChecked(false);
    Find<QCheckBox>("chkAlarm2")->setChecked(true);
    Find<QCheckBox>("chkHigh2")->setChecked(false);
    Shared.Alarm1ImageFile = Shared.Alarm2ImageFile = QString(); // "not found" goes to ErrorsShown
    Overlay->show();

    // The usual 15 seconds are cut to 200 ms so that several ticks fall within the test. start()
    // begins a fresh period with the new interval.
    Find<QTimer>("TimerAlarm")->setInterval(200);
    Find<QTimer>("TimerAlarm")->start();
    // qWaitFor keeps the event loop running while it polls, which lets the timer fire and the
    // presentations proceed. It gives up after ten seconds and returns false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shared.News->Item(1).AlarmTriggered2; }, 10000));
    Find<QTimer>("TimerAlarm")->stop();

    ASSERT_GE(scans.size(), 2);
    EXPECT_LT(scans[1] - scans[0], 2000) << "the second scan waited for the first alarm to end";
    EXPECT_TRUE(Shared.News->Item(0).AlarmTriggered);
}

TEST_F(MainWindowTest, TestAlarmButtonsDoNothingWhileTheOverlayIsHidden)
{
    Make();
    Show();
    // The picture does not exist, and a missing one is reported. Had a presentation begun in spite
    // of the hidden overlay, ErrorsShown would not be empty.
    Shared.Alarm1ImageFile = Temp.filePath(QStringLiteral("missing.png"));
    Find<QToolButton>("SpeedButton5")->click();
    Find<QToolButton>("SpeedButton11")->click();
    EXPECT_TRUE(ErrorsShown.isEmpty()) << "no presentation began";
    EXPECT_TRUE(Overlay->Presentation().Done());
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(),
              QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

TEST_F(MainWindowTest, MinimisingTheMainWindowRestoresTheShownOverlay)
{
    Make();
    Show();
    Overlay->show();
    // The overlay is minimised on its own first. When the main window is minimised next, the
    // overlay must come back and not stay down, so that the news remain on screen while the
    // controls are out of the way.
    Overlay->setWindowState(Qt::WindowMinimized);
    Form->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(Overlay->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Overlay->isVisible());

    Overlay->hide();
    // The window is still minimised from the first half, and setting the same state again would be
    // no change. It goes back to normal first so that the next line minimises it anew.
    Form->setWindowState(Qt::WindowNoState);
    Form->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(Overlay->isVisible()) << "a hidden overlay stays hidden";
}

// A feed with one event ten minutes after the windows' clock, served on 127.0.0.1 from a thread of
// the test.
class FeedServer
{
public:
    FeedServer()
    {
        // Date and time are both formatted from the one UTC value, so they agree even where the
        // conversion crosses midnight. On a machine set to UTC the event is at 12:10 and the feed
        // says "12:10pm". The %1 and %2 in the body are the date and the time.
        const QDateTime soon = InUtc(TestNow).addSecs(600);
        const QString time = soon.toString(QStringLiteral("h:mmap")).toLower();
        Body = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents><event>"
                              "<title>Test Event</title><country>USD</country><date><![CDATA[%1]]></date>"
                              "<time><![CDATA[%2]]></time><impact><![CDATA[High]]></impact><forecast />"
                              "<previous /></event></weeklyevents>\n")
                   .arg(soon.toString(QStringLiteral("MM-dd-yyyy")), time)
                   .toStdString();
        // The handler runs on the server's thread, while the test reads and sets the counters on
        // its own; that is why these are atomic. Body is finished before the handler is registered
        // and is not changed afterwards. The handler captures this, so the object must stay where
        // it was built.
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [this](const httplib::Request&, httplib::Response& response) {
                              // Counted before the delay, so a request shows in Requests as soon
                              // as it arrives and not when its answer has been sent.
                              ++Requests;
                              std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs.load()));
                              response.set_content(Body, "text/xml");
                          });
    }
    // The path must match the one registered in the constructor.
    QString Url() const { return Server.Url("/ff_calendar_thisweek.xml"); }

    std::atomic<int> DelayMs{0}; // a slow server answers after this long
    std::atomic<int> Requests{0};

private:
    std::string Body;
    LocalHttpServer Server; // last: stops before the values its handler reads go
};

// Until the first fetch the status bar says what to do, and the Fetch button's tooltip says what it
// does below the words it always had.
TEST_F(MainWindowTest, AFirstStartSaysHowToGetTheCalendar)
{
    Make();
    Show();
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(),
              QStringLiteral("Press Fetch (first button) to download this week's calendar"));
    // The lines of the tooltip are split so that the first can be compared exactly, while of the
    // second only the beginning is fixed and the rest may be reworded.
    const QStringList tip = Find<QToolButton>("SpeedButton1")->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(tip.size(), 2);
    EXPECT_EQ(tip[0], QStringLiteral("Open the news window to display the latest news items."));
    EXPECT_TRUE(tip[1].startsWith(QStringLiteral("Downloads this week's calendar"))) << tip[1].toStdString();
}

// A press soon after a download shows the week in hand instead of asking the feed host again (a
// burst of presses is what makes it answer with its page for over-eager clients); later presses and
// the timer's refetch download as before.
TEST_F(MainWindowTest, APressSoonAfterADownloadShowsTheWeekInHand)
{
    FeedServer server;
    TDateTime now = TestNow;
    Clock = [&now] { return now; };
    Make(server.Url());
    Show();
    auto* fetch = Find<QToolButton>("SpeedButton1");
    // The click returns after the fetch has finished, because the handler waits for the download
    // in a loop of its own. The request count can therefore be read on the next line without
    // waiting.
    fetch->click();
    ASSERT_EQ(server.Requests, 1);
    // Hidden so that the presses below have something to show for themselves: the overlay must
    // come back although nothing is downloaded.
    Overlay->hide();

    // The test's clock does not move during these presses. By that clock all twenty come zero
    // seconds after the download, however long the loop really takes.
    for (int press = 0; press < 20; ++press)
        fetch->click();
    EXPECT_EQ(server.Requests, 1);
    EXPECT_TRUE(Overlay->isVisible()) << "the week in hand is shown";
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(),
              QStringLiteral("Fetched less than 10 s ago: showing the week in hand"));

    // A TDateTime counts in days, so ten seconds are 10 / 86400 of one. The limit itself counts as
    // past: a press ten seconds on downloads again.
    now += 10.0 / 86400;
    fetch->click();
    EXPECT_EQ(server.Requests, 2) << "ten seconds on, a press downloads again";
    // The clock is not moved on after the second download, so the thirtieth tick falls well within
    // the ten seconds. It still asks the server, which shows that the holding back applies to the
    // button and not to the timer.
    for (int tick = 1; tick <= 30; ++tick)
        Form->TimerFetchTimer();
    EXPECT_EQ(server.Requests, 3) << "the timer's refetch is not held back";
}

// Every status text a fetch can leave fits the status bar at the window's own font; the whole
// story stays in the tooltip.
TEST_F(MainWindowTest, StatusTextsFitTheStatusBar)
{
    Make();
    Show();
    const QLabel* status = Find<QLabel>("lblStatus");
    // The width is measured with the label's own font, so a change of the font or of the label's
    // size is taken into account without touching the test.
    const QFontMetrics metrics(status->font());
    FetchResult result;
    result.Attempted = true;
    result.HaveSavedWeek = true;
    result.Merged = true;
    result.SavedWeekWritten = TestNow;
    // Every kind, with a saved week shown, none, and one that cannot be read.
    for (const DownloadFailureKind kind :
         {DownloadFailureKind::None, DownloadFailureKind::Unreachable, DownloadFailureKind::NoCalendar,
          DownloadFailureKind::EmptyCalendar, DownloadFailureKind::OldCalendar,
          DownloadFailureKind::NotStored}) {
        result.Failure = kind;
        for (const auto& [saved, merged] :
             {std::pair(true, true), std::pair(false, false), std::pair(true, false)}) {
            result.HaveSavedWeek = saved;
            result.Merged = merged;
            // The count and the time go into the text and so into its width. The summary is made
            // directly from the result, which covers failures that would be hard to bring about
            // with a real server.
            const QString text = FetchStatusSummary(result, 154, TestNow);
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(metrics.horizontalAdvance(text), status->contentsRect().width());
        }
    }
    for (const QString& text : {QStringLiteral("Fetched less than 10 s ago: showing the week in hand"),
                                TFormMain::AlarmsPausedText(),
                                QStringLiteral("Press Fetch (first button) to download this week's calendar"),
                                QStringLiteral("No window under the overlay's top-left corner to follow")}) {
        SCOPED_TRACE(text.toStdString());
        // The text about paused alarms is measured against lblAlarm, the others against the status
        // label. The two can differ in width, so each text is compared with the place it is meant
        // for.
        const QLabel* label = text == TFormMain::AlarmsPausedText() ? Find<QLabel>("lblAlarm") : status;
        EXPECT_LE(metrics.horizontalAdvance(text), label->contentsRect().width());
    }
}

TEST_F(MainWindowTest, FetchShowsTheOverlayAndBringsTheAlarmTimerBackAfterAClose)
{
    FeedServer server;
    Make(server.Url());
    Show();
    // The overlay has not been shown yet, but this still stops the scan that showing the main
    // window had started. The fetch below then has to start it again; without this step the timer
    // would be running all along and prove nothing.
    Find<QToolButton>("SpeedButton4")->click();
    EXPECT_FALSE(Find<QTimer>("TimerAlarm")->isActive())
        << "closing the hidden overlay still stops the alarm scan";

    Find<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(Shared.Source, FeedSource::Server);
    ASSERT_EQ(Shared.News->Count(), 1);
    EXPECT_TRUE(Overlay->isVisible());
    EXPECT_TRUE(Find<QTimer>("TimerAlarm")->isActive());
    // The week is kept on disk after a download from the server, so that a later fetch without a
    // connection has something to fall back on.
    EXPECT_TRUE(QFile::exists(Shared.DataFolder + QStringLiteral("news.xml")));

    Find<QToolButton>("SpeedButton4")->click();
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_FALSE(Find<QTimer>("TimerAlarm")->isActive());
}

TEST_F(MainWindowTest, TheStatusBarSaysWhileAFetchRunsAndWhatItGave)
{
    FeedServer server;
    server.DelayMs = 600;
    Make(server.Url());
    Show();
    auto* fetch = Find<QToolButton>("SpeedButton1");
    auto* status = Find<QLabel>("lblStatus");
    bool enabledMeanwhile = true;
    QString statusMeanwhile;
    // The server answers after 600 ms and this runs at 200 ms, so it looks at the controls in the
    // middle of the download. It can run at all because the click waits in an event loop. The
    // values are stored and checked after the click has returned.
    QTimer::singleShot(200, Form.get(), [&] {
        enabledMeanwhile = fetch->isEnabled();
        statusMeanwhile = status->text();
        Form->TimerFetchTimer();              // a tick meanwhile leaves it to the fetch under way
        for (int tick = 1; tick < 30; ++tick) // the 30th tick comes next

            Form->TimerFetchTimer();
        Form->TimerFetchTimer();
    });

    fetch->click();

    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_EQ(statusMeanwhile, QStringLiteral("Fetching the calendar…"));
    // In all 31 ticks arrived while the download ran: the single one, the 29 of the loop and the
    // last. At least one of them would normally start a refetch, so a count of one shows that no
    // second download begins during the first.
    EXPECT_EQ(server.Requests, 1);
    EXPECT_TRUE(fetch->isEnabled());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Updated from the server at ")))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" (1 event)"))) << status->text().toStdString();
}

TEST_F(MainWindowTest, AFetchWithNoServerAndNoSavedWeekSaysSo)
{
    // The expected tooltip names the reason as a refused connection, so the test asks for a port
    // that refuses and does not rely on the default address of the fixture.
    Make(QStringLiteral("http://127.0.0.1:%1/ff_calendar_thisweek.xml").arg(RefusedPort()));
    Show();
    Find<QToolButton>("SpeedButton1")->click();
    // The key fact, short enough for the bar; the whole story in its tooltip.
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QStringLiteral("Offline and no saved week yet"));
    EXPECT_EQ(Find<QLabel>("lblStatus")->toolTip(),
              QStringLiteral("Server unreachable (connection refused) and no saved week yet"));
    EXPECT_TRUE(Find<QToolButton>("SpeedButton1")->isEnabled());
}

TEST_F(MainWindowTest, FetchTimerFetchesOnlyAtTheThirtiethTickWithTheOverlayShown)
{
    FeedServer server;
    Make(server.Url());
    Show();
    // The overlay is shown by hand because the ticks are to fetch without a press of the button.
    Overlay->show();
    for (int tick = 1; tick < 30; ++tick)
        Form->TimerFetchTimer();
    EXPECT_EQ(Shared.News->Count(), 0);
    // The count stands at 29 with nothing fetched, and the next tick both fetches and sets it back
    // to 0. Counting thus starts over, and the following refetch is again thirty ticks away.
    EXPECT_EQ(Form->FetchTickCount(), 29);
    Form->TimerFetchTimer();
    EXPECT_EQ(Form->FetchTickCount(), 0);
    EXPECT_EQ(Shared.News->Count(), 1);
}

TEST_F(MainWindowTest, OverlayClosedDuringATimerRefetchStaysClosed)
{
    FeedServer server;
    // The download takes 800 ms and the close button is pressed at 200 ms, so the overlay is
    // closed while the refetch is still waiting for its answer. The refetch must not show it again
    // when it finishes.
    server.DelayMs = 800;
    Make(server.Url());
    Show();
    Overlay->show();
    for (int tick = 1; tick < 30; ++tick) // the 30th tick comes next

        Form->TimerFetchTimer();
    QTimer::singleShot(200, Form.get(), [&] { Find<QToolButton>("SpeedButton4")->click(); });

    Form->TimerFetchTimer();

    EXPECT_EQ(Shared.News->Count(), 1) << "the refetch still merges";
    EXPECT_FALSE(Overlay->isVisible()) << "closed by the user while the download ran";
}

TEST_F(MainWindowTest, ClosingDuringAnAlarmKeepsTheListForTheWaitingHandlerAndThenEnds)
{
    Make();
    Show();
    Overlay->show();
    Find<QPushButton>("SpeedButton6")->click();
    bool listValidAfterWait = false;
    // The calls are nested so that the close arrives while TestAlarm waits. The outer timer fires
    // once exec runs and enters TestAlarm, whose own loop delivers the close 300 ms later. Only
    // then does TestAlarm return and the next line look at the list.
    QTimer::singleShot(0, Form.get(), [&] {
        QTimer::singleShot(300, Form.get(), [&] { Form->close(); });
        Form->TestAlarm(1); // waits for its presentation
        // Seven is the number of test items put in by SpeedButton6. If closing released or emptied
        // the list at once, the handler that is still on the stack would come back to it and find
        // it gone.
        listValidAfterWait = Shared.News != nullptr && Shared.News->Count() == 7;
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // a hang fails, not blocks
    EXPECT_EQ(QApplication::exec(), 0) << "the close ends the event loop";
    EXPECT_TRUE(listValidAfterWait);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(QFile::exists(SettingsFile())) << "saved on the way out";
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    // The counter neither owns the widget nor is owned by it. Qt drops the filter when the counter
    // is destroyed, so it may go before the widget.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        // Returning false passes the event on, so the widget still paints itself and is merely
        // observed.
        return false;
    }
};

// Every handler that redraws the overlay does so only while it is shown, and the status line's
// colour waits for the next repaint.
TEST_F(MainWindowTest, HandlersRepaintTheOverlayOnlyWhileItIsShown)
{
    Make();
    Show();
    // One item gives the overlay a row to draw while the handlers are tried.
    Shared.News->Append(PlaceholderItem(TestNow));
    ColorChooser = [](const QColor&, const QString&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    const auto widget = [this](const char* name) {
        return Form->findChild<QWidget*>(QString::fromLatin1(name));
    };
    // This and the makers below return an action to be run later, not now. The name is copied into
    // it because it is a parameter that is gone by then; the other captures refer to locals of the
    // test, which outlive the table.
    const auto click = [&](const char* name) {
        return [&, name] { QTest::mouseClick(widget(name), Qt::LeftButton); };
    };
    const auto toggle = [&](const char* name) {
        return [&, name] { static_cast<QAbstractButton*>(widget(name))->click(); };
    };
    const auto checkEntry = [&](const char* name, int entry) {
        return [&, name, entry] {
            QListWidgetItem* item = static_cast<QListWidget*>(widget(name))->item(entry);
            // The state is flipped and not set, so that each of the two rounds makes a real
            // change. Setting the same state again would give the handler nothing to react to.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        };
    };
    const auto pick = [&](const char* name) {
        return [&, name] {
            auto* list = static_cast<QComboBox*>(widget(name));
            // On the last entry the Down key would change nothing, so Up is used there. Otherwise
            // the case could fail on a machine with a single step left in its font list.
            QTest::keyClick(list, list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
        };
    };
    const auto period = [&] {
        const auto radios = widget("RGFilter")->findChildren<QRadioButton*>();
        // Picks whichever of the second and third choices is not selected. From the default first
        // choice the first round goes to the second, and the next round to the third, so both are
        // changes.
        radios[radios[1]->isChecked() ? 2 : 1]->click();
    };
    struct Case
    {
        const char* Control;
        std::function<void()> Action;
        bool Repaints; // while the overlay is shown
    };
    const Case cases[] = {
        {"pnlHighCol", click("pnlHighCol"), true},
        {"pnlMedCol", click("pnlMedCol"), true},
        {"PnlLowCol", click("PnlLowCol"), true},
        {"pnlOldCol", click("pnlOldCol"), true},
        {"pnlFetchCol", click("pnlFetchCol"), false},
        {"pnlColumnHeaderCol", click("pnlColumnHeaderCol"), true},
        {"chkDispImpact", toggle("chkDispImpact"), true},
        {"chkDispDate", toggle("chkDispDate"), true},
        {"chkDispCurrency", toggle("chkDispCurrency"), true},
        {"chkDispForecast", toggle("chkDispForecast"), true},
        {"chkDispPrevious", toggle("chkDispPrevious"), true},
        {"chkDispColumnHeader", toggle("chkDispColumnHeader"), true},
        {"chkCountries", checkEntry("chkCountries", 3), true},
        {"chkImpact", checkEntry("chkImpact", 2), true},
        {"RGFilter", period, true},
        {"ComboBoxFonts", pick("ComboBoxFonts"), true},
        {"ComboBoxSize", pick("ComboBoxSize"), true},
        {"ComboBoxSpace", pick("ComboBoxSpace"), true},
        {"ComboBoxHeight", pick("ComboBoxHeight"), true},
        {"ComboDispDateFormat", pick("ComboDispDateFormat"), true},
        {"ComboBoxBeforeAlarm", pick("ComboBoxBeforeAlarm"), false},
        {"ComboBoxBeforeAlarm2", pick("ComboBoxBeforeAlarm2"), false},
        {"chkAlarm", toggle("chkAlarm"), false},
        {"chkPauseFile", toggle("chkPauseFile"), false},
        {"SpeedButton3", toggle("SpeedButton3"), true},
    };
    // The counter is attached to the overlay alone. Repaints of the main window's own controls,
    // which these actions cause as well, are not counted.
    PaintCounter counter(Overlay.get());
    for (const bool shown : {true, false}) {
        Overlay->setVisible(shown);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Control) + (shown ? ", overlay shown" : ", overlay hidden"));
            QTest::qWait(20); // paints already asked for are done
            counter.Paints = 0;
            c.Action();
            // A widget's update only queues a paint, so the event loop has to run for a moment
            // before the count says anything.
            QTest::qWait(20);
            // A repaint is expected when the overlay is shown and the row says so. For pnlFetchCol
            // the expression is true && false in the first round, so a single paint there is a
            // failure.
            EXPECT_EQ(counter.Paints > 0, shown && c.Repaints) << counter.Paints << " paints";
        }
    }
}

TEST_F(MainWindowTest, APeriodBelowTheFirstEntryLeavesNoEntrySelectedAndIsSavedAsNone)
{
    // The file holds -3, which is no valid choice. It is read as "none selected" and written back
    // as -1, so the odd number does not survive a save.
    WriteSettings("[Settings]\r\nRGFilter=-3\r\n");
    Make();
    Show();
    for (const QRadioButton* radio :
         Form->findChild<QWidget*>(QStringLiteral("RGFilter"))->findChildren<QRadioButton*>())
        EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
    Form->findChild<QToolButton*>(QStringLiteral("SpeedButton2"))->click();
    EXPECT_TRUE(ReadText(SettingsFile()).startsWith(QStringLiteral("[Settings]\r\nRGFilter=-1\r\n")));
}

// An error in the start-up fetch is shown by the error report; the window is shown all the same and
// what the show would have done after it (the fetch button's closing ShowNews) is not done.
TEST_F(MainWindowTest, AnErrorInTheStartUpFetchIsShownAndTheWindowStillShows)
{
    WriteSettings("[Settings]\r\nchkAutoStart=1\r\nchkMinimize=1\r\n");
    // The clock is set after Make, which works because the hook looks it up at each call, but
    // before the window is shown, as the start-up fetch runs inside show.
    Make();
    // No server and no saved week: the fetch dates a placeholder by the clock, which fails.
    Clock = []() -> TDateTime { throw std::runtime_error("The clock failed"); };
    Form->show();

    EXPECT_EQ(ErrorsShown, QStringList{QStringLiteral("The clock failed")});
    EXPECT_TRUE(Form->isVisible());
    ASSERT_NE(Shared.News, nullptr) << "the steps before the fetch ran";
    EXPECT_EQ(Shared.News->Count(), 0);
    EXPECT_TRUE(Overlay->StatusLine().isEmpty()) << "ShowNews ran after the error";
    // The settings turn Auto minimize on, so a ShowNews that ran after the error would have left
    // the window minimised. Together with the empty status line this shows that the start-up
    // stopped at the fetch.
    EXPECT_FALSE(Form->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(Overlay->isVisible());
}

// A timer refetch that runs while an alarm presentation waits keeps the flag the scan has set, and
// the refetch returns before the scan, whose presentation is still running.
TEST_F(MainWindowTest, ATimerRefetchDuringAnAlarmKeepsTheFlagsAndBothReturnInOrder)
{
    FeedServer server; // one HIGH USD event ten minutes from now
    Make(server.Url());
    Show();
    Find<QToolButton>("SpeedButton1")->click();
    ASSERT_EQ(Shared.News->Count(), 1);
    ASSERT_TRUE(Overlay->isVisible());
    // The event is ten minutes away and the default lead of alarm 1 is 3 minutes, which would not
    // reach it. With 15 minutes it is due at once.
    Shared.Alarm1LeadMinutes = 15;
    Form->findChild<QCheckBox*>(QStringLiteral("chkAlarm"))->setChecked(true);
    for (int tick = 1; tick < 30; ++tick) // the 30th tick comes next

        Form->TimerFetchTimer();
    QStringList returned;
    // Runs 300 ms later, inside the loop in which the scan below waits for its presentation. The
    // tick is the thirtieth and refetches, which replaces the list content while the scan is still
    // on the stack.
    QTimer::singleShot(300, Form.get(), [&] {
        Form->TimerFetchTimer();
        returned << QStringLiteral("refetch");
        EXPECT_TRUE(Shared.News->Item(0).AlarmTriggered) << "the refetch lost the flag set by the scan";
        EXPECT_TRUE(Overlay->Presentation().Running()) << "the refetch waited for the presentation";
    });

    Form->CheckAndTriggerAlarms();
    returned << QStringLiteral("scan");

    EXPECT_EQ(server.Requests, 2);
    // The scan was started first but returns last, because the refetch runs within its wait. The
    // refetch must come back without waiting for the presentation, or the order would be lost.
    EXPECT_EQ(returned, (QStringList{QStringLiteral("refetch"), QStringLiteral("scan")}));
    ASSERT_EQ(Shared.News->Count(), 1);
    EXPECT_TRUE(Shared.News->Item(0).AlarmTriggered);
    ErrorsShown.clear();
    // A second scan with the same clock finds the same event due. The flag that was carried over
    // the refetch is what holds the alarm back.
    Form->CheckAndTriggerAlarms();
    EXPECT_TRUE(ErrorsShown.isEmpty()) << "the event was alarmed again after the refetch";
}

// The lock button says why it did not lock; offscreen no other window is ever found.
TEST_F(MainWindowTest, TheLockButtonSaysWhyItDidNotLock)
{
    Make();
    Show();
    const auto status = [this] { return Form->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(); };
    QToolButton* lock = Form->findChild<QToolButton*>(QStringLiteral("SpeedButton10"));
    // The overlay is hidden at the first press and shown at the second, so the two reasons for not
    // locking are met one after the other, each with its own text.
    lock->click();
    EXPECT_EQ(status(), QStringLiteral("Show the overlay (Fetch) to lock it to a window"));
    Overlay->show();
    lock->click();
    EXPECT_EQ(status(), QStringLiteral("No window under the overlay's top-left corner to follow"));
    EXPECT_FALSE(Overlay->Follow().Following());
}

// Shift+Up and Shift+Down on the overlay change the size the "Font size" box shows, so that what the
// box says is what Save writes.
TEST_F(MainWindowTest, TheFontSizeBoxFollowsTheOverlaysKeys)
{
    Make();
    Show();
    Overlay->show();
    auto* size = Form->findChild<QComboBox*>(QStringLiteral("ComboBoxSize"));
    // Three steps up from the default of 12 give 15.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Overlay.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(size->currentText(), QStringLiteral("15"));
    Form->findChild<QToolButton*>(QStringLiteral("SpeedButton2"))->click();
    EXPECT_TRUE(ReadText(SettingsFile()).contains(QStringLiteral("Size=15\r\n")));

    // The shared value is set directly, without the box being told. The next key goes from 35 to
    // 36, which the list does not have, and the step back to 35 must find its entry again.
    Shared.NewsFontSize = 35;
    QTest::keyClick(Overlay.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(size->currentIndex(), -1) << "36 is not in the list";
    QTest::keyClick(Overlay.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(size->currentText(), QStringLiteral("35"));
}

// With "Generate pause file" on, the file follows the week whether the overlay is shown or not:
// when the box is turned on, after a fetch, and at every minute of the fetch timer.
TEST_F(MainWindowTest, ThePauseFileIsWrittenWithTheOverlayHidden)
{
    FeedServer server; // one HIGH USD event ten minutes from now
    Make(server.Url());
    Show();
    const QString pauseFile = Temp.filePath(QStringLiteral("pause.txt"));
    Form->findChild<QLineEdit*>(QStringLiteral("edPausefile"))->setText(pauseFile);
    // The fetch brings in the event and shows the overlay, and the press after it closes the
    // overlay again. What follows thus has a week loaded with nothing on screen.
    Form->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
    Form->findChild<QToolButton*>(QStringLiteral("SpeedButton4"))->click();
    ASSERT_FALSE(Overlay->isVisible());
    EXPECT_FALSE(QFile::exists(pauseFile)) << "not while the box is off";

    auto* makeFile = Form->findChild<QCheckBox*>(QStringLiteral("chkPauseFile"));
    // The file is read on the next line, so turning the box on must write it straight away and not
    // at the next tick of the timer.
    makeFile->setChecked(true);
    const QString line = ReadText(pauseFile);
    EXPECT_TRUE(line.endsWith(QStringLiteral(",Test Event,HIGH\r\n"))) << line.toStdString();

    // The selection changes while the overlay is hidden; the next minute writes it.
    Form->findChild<QListWidget*>(QStringLiteral("chkCountries"))->item(0)->setCheckState(Qt::Unchecked);
    // A single tick, far from the thirtieth, so no download takes part. The file is brought up to
    // date at this tick from the week already loaded.
    Form->TimerFetchTimer();
    EXPECT_EQ(ReadText(pauseFile), QString()) << "USD is no longer selected";

    Form->findChild<QListWidget*>(QStringLiteral("chkCountries"))->item(0)->setCheckState(Qt::Checked);
    // The file is removed after the currency has been selected again, so its return can only be
    // the work of the button pressed next.
    QFile::remove(pauseFile);
    Form->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
    EXPECT_EQ(ReadText(pauseFile), line) << "written after the fetch";
    EXPECT_TRUE(ErrorsShown.isEmpty()) << ErrorsShown.join(QLatin1Char('\n')).toStdString();
}

// The controls of the "Setting" page stand apart and show their captions whole.
TEST_F(MainWindowTest, TheSettingPageShowsEveryCaptionWholeAndTheSwatchesApart)
{
    Make();
    Show();
    auto* group = Form->findChild<QGroupBox*>(QStringLiteral("RGFilter"));
    for (const QRadioButton* radio : group->findChildren<QRadioButton*>()) {
        SCOPED_TRACE(radio->text().toStdString());
        // sizeHint is the width Qt wants for the button and its full caption in the current style
        // and font; anything narrower would cut the text.
        EXPECT_GE(radio->width(), radio->sizeHint().width()) << "the caption is clipped";
        EXPECT_LE(radio->geometry().right(), group->contentsRect().right());
    }
    const char* panels[] = {"pnlHighCol", "pnlMedCol",   "PnlLowCol",
                            "pnlOldCol",  "pnlFetchCol", "pnlColumnHeaderCol"};
    const char* labels[] = {"Label1", "Label2", "Label3", "Label4", "Label6", "Label25"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(panels[i]);
        // geometry is given relative to the parent widget, so these comparisons hold as long as
        // the captions and the swatches share one parent.
        const QRect panel = Form->findChild<QWidget*>(QLatin1String(panels[i]))->geometry();
        const QRect label = Form->findChild<QLabel*>(QLatin1String(labels[i]))->geometry();
        // The centre of a rectangle is rounded to whole pixels, so an odd and an even height can
        // differ by one even when properly aligned.
        EXPECT_LE(std::abs(label.center().y() - panel.center().y()), 1) << "the caption stands at its swatch";
        if (i > 0) {
            const QRect above = Form->findChild<QWidget*>(QLatin1String(panels[i - 1]))->geometry();
            // QRect::bottom is the last row inside the rectangle, not the one after it. A swatch
            // at 0 with a height of 20 ends at 19, so the next may start at 22 at the earliest,
            // which leaves rows 20 and 21 free.
            EXPECT_GE(panel.top() - above.bottom(), 3) << "the swatches touch";
            EXPECT_EQ(panel.height(), above.height());
        }
    }
}

TEST_F(MainWindowTest, TheAboutPageLinksToTheProjectAndItsDonations)
{
    Make();
    for (const char* name : {"Label11", "Label15"}) {
        SCOPED_TRACE(name);
        const auto* label = Form->findChild<QLabel*>(QLatin1String(name));
        EXPECT_TRUE(label->text().contains(QLatin1String("<a href=\"https://kalvora.org/")));
        // With this property on, Qt opens the link itself. Without it the label would only emit a
        // signal, and a click would do nothing unless something was connected to it.
        EXPECT_TRUE(label->openExternalLinks());
        EXPECT_FALSE(label->text().contains(QLatin1String("example")));
    }
}

TEST(ErrorReport, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    // This test has no fixture and therefore no SetUp, so it clears the list itself.
    ErrorsShown.clear();
    QObject thrower;
    QObject::connect(&thrower, &QObject::objectNameChanged,
                     [] { throw std::runtime_error("Broken handler"); });
    // The name is set from a timer so that the exception is thrown while an event is being
    // delivered, where the application can catch it and call ShowError. Thrown by a direct call,
    // it would go up into the test body instead.
    QTimer::singleShot(0, &thrower, [&thrower] { thrower.setObjectName(QStringLiteral("x")); });
    QTest::qWait(20);
    ASSERT_EQ(ErrorsShown.size(), 1);
    EXPECT_EQ(ErrorsShown[0], QStringLiteral("Broken handler"));
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen also when run by hand or listed without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object has to exist before the first widget or timer, and Qt picks its
    // platform during this construction. The environment variable must therefore be set above it.
    TApplication app(argc, argv);
    // Set before the tests run, so exceptions leaving a handler go into the list and not into a
    // message that somebody would have to dismiss.
    app.ShowError = [](const QString& message) { ErrorsShown << message; };
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
