// The main window on Qt's offscreen platform: the first start, settings moving between the file,
// the model and the controls, the commands and what the session and the overlay announce, and the
// run's start and close.
#include "app/KalvoraApplication.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowParts.h"
#include "news/NewsItems.h"
#include "overlay/AlarmAnnouncer.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/Files.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PageControl.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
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
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <tuple>

namespace {

// Both windows' error hooks and the application's ShowError, set in main, append here, so an error
// counts whichever way it is reported. The list outlives a single test: the fixture's SetUp clears
// it, and the one test that checks errors without the fixture clears it itself.
QStringList ErrorsShown;

// The windows' clock unless a test sets its own.
const TDateTime TestNow = EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0);

// A local moment as the feed writes it, in UTC.
QDateTime InUtc(TDateTime local)
{
    // The parts are read as the machine's local time and then converted, so the result depends on
    // the time zone the test runs in: local noon is 12:00 UTC on a machine set to UTC and 11:00
    // UTC on one that is an hour ahead. Fractions of a second are dropped.
    const DateParts p = DecodeDateTime(local);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second), Qt::LocalTime).toUTC();
}

// The entries come back in the order of the list, not of the clicks, so a test can compare the
// result with a literal QStringList as long as that one is in list order too.
QStringList CheckedEntries(const QListWidget* list)
{
    QStringList on;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            on << list->item(i)->text();
    return on;
}

// A main window, its session and its overlay over a fresh data folder; nothing is shown until a test
// starts it.
class MainWindowTest : public ::testing::Test
{
protected:
    // Runs before the test body, while no window exists yet. Paths is a plain member so that a
    // test can still change a folder before it calls Make, which copies DataFolder into the
    // session's options.
    void SetUp() override
    {
        ErrorsShown.clear();
        ASSERT_TRUE(Temp.isValid());
        Paths = FixFolders(Temp.path(), Temp.path() + QStringLiteral("/bin/kalvora"));
    }

    // feedUrl: a port nobody listens on unless a test serves a feed. The windows' choosers and clocks
    // are the test's ColorChooser, SaveFileChooser, Clock and Monotonic, which a test may set at
    // any time.
    void Make(const QString& feedUrl = QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml"))
    {
        // Session, overlay and main window are built over the same Settings and the same Paths
        // members. An Edit of Settings in a test therefore reaches the windows in the way a change
        // by the program does.
        SessionOptions options;
        options.FeedUrl = feedUrl;
        options.DataFolder = Paths.DataFolder;
        // The member is looked up at each call, not copied when the session is made. A test can
        // replace Clock while the windows are running, and an empty one, or one set back to
        // nullptr, means TestNow again.
        options.Clock = [this] { return Clock ? Clock() : TestNow; };
        // The second clock counts milliseconds and stands still unless a test adds to Monotonic. A
        // span of ten seconds can thus pass without waiting, and it passes independently of the
        // wall clock above.
        options.Elapsed = [this] { return Monotonic; };
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(
            *Run, Paths, OverlayWindowHooks{[](const QString& text) { ErrorsShown << text; }});
        MainWindowHooks hooks;
        hooks.ColorChooser = [this](const QColor& initial, const QString& title) {
            // With no chooser set the answer is nullopt, which stands for a cancelled dialog. A
            // test that clicks a colour panel without preparing an answer changes no colour and
            // opens no real dialog.
            return ColorChooser ? ColorChooser(initial, title) : std::nullopt;
        };
        hooks.SaveFileChooser = [this](const QString& suggested) {
            // An empty string is the cancel answer here, as nullopt is for the colours.
            return SaveFileChooser ? SaveFileChooser(suggested) : QString();
        };
        hooks.ErrorReport = [](const QString& text) { ErrorsShown << text; };
        // Records the folder and answers whatever FolderOpens holds at that moment, so a test can
        // play a desktop on which opening a folder fails without a file manager being started.
        hooks.OpenFolder = [this](const QUrl& folder) {
            FoldersOpened << folder;
            return FolderOpens;
        };
        // The flag is read once, here: a test has to set NotificationArea before Make. The hook is
        // left unset otherwise, and its absence is what makes closing the window end the run.
        if (NotificationArea)
            hooks.HideInNotificationArea = [this] {
                // Returning true tells the window that it has been hidden in the notification
                // area. The count lets a test tell this way of closing from one that goes straight
                // to the end of the run.
                ++HiddenInNotificationArea;
                return true;
            };
        // The main window and the announcer take references to the session and the overlay, so
        // these two have to exist first. The destructor takes all four down in the opposite order.
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths, hooks);
        Alarms = std::make_unique<AlarmAnnouncer>(*Run, *Overlay, Paths);
    }

    // A control of the main window, found by its object name on the page it is on (opened).
    template <class W> W* Find(const char* name) const { return PageControl<W>(Form.get(), name); }

    void Show()
    {
        // Start comes before show, as the tests of a start expect: the controls already hold the
        // settings when the window appears. A test that needs a settings file writes it before it
        // calls Make and Show.
        Form->Start();
        Form->show();
    }

    // Presses Fetch and waits until what it started has ended.
    void PressFetch()
    {
        // The click returns while the download is still running, so the result may be looked at
        // only after the wait. Where the press starts no download, the condition of the wait
        // already holds.
        Find<QToolButton>("fetchButton")->click();
        WaitForFetch();
    }
    void WaitForFetch()
    {
        // The wait runs the event loop, through which the end of a fetch arrives. The twenty
        // seconds are only a limit: a fetch that hangs fails the expectation and the test goes on
        // to its next lines.
        EXPECT_TRUE(WaitUntil([this] { return !Run->FetchRunning(); }, 20000)) << "the fetch never ended";
    }

    const DisplaySettings& Display() const { return Settings.Display(); }
    // DataFolder has to end with a slash, since the file name is appended to it without a
    // separator. A test that sets its own folder keeps to this, as the one with the blocked folder
    // does.
    QString SettingsFile() const { return Paths.DataFolder + QStringLiteral("Vorakal.ini"); }
    void WriteSettings(const QByteArray& ini) { WriteFile(SettingsFile(), ini); }

    ~MainWindowTest() override
    {
        // Users go before what they use: the announcer and the main window hold references to the
        // overlay and the session, and the overlay holds one to the session. Another order would
        // leave a destructor with a reference to a dead object.
        Alarms.reset();
        Form.reset();
        Overlay.reset();
        Run.reset();
        // A close ends every event loop until the main loop runs again, as in the program; the
        // next test in this process starts with loops that run.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        // Returns as soon as the zero timer queued above fires. That timer must be set before this
        // call, since exec blocks and nothing after it would run until the loop is told to exit.
        QCoreApplication::exec();
    }

    // Declared first and therefore destroyed last: the folder is removed only after the windows
    // and the session, which may still use files in it, are gone.
    QTemporaryDir Temp;
    Folders Paths;
    // The one model of the settings. The session gets it by reference, the controls show it and
    // change it, and the tests read it to see what a control has done or edit it to see a control
    // follow.
    SettingsModel Settings;
    // Empty unless a test sets it. The hooks made in Make capture the fixture, not this value, so
    // a chooser set after the windows are built is still the one that is asked.
    std::function<std::optional<QColor>(const QColor&, const QString&)> ColorChooser;
    std::function<QString(const QString&)> SaveFileChooser;
    std::function<TDateTime()> Clock;
    // In milliseconds: adding 10'000 moves the session's monotonic clock on by ten seconds, the
    // span during which a new press of Fetch shows the week in hand.
    qint64 Monotonic = 1'000'000;
    QList<QUrl> FoldersOpened; // by the About page's button, which opens them when FolderOpens
    bool FolderOpens = true;
    bool NotificationArea = false; // the desktop has one: closing hides the window there
    int HiddenInNotificationArea = 0;
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
    std::unique_ptr<AlarmAnnouncer> Alarms;
};

// Starts with an empty data folder and checks three things in turn: the controls, the model behind
// them where the two may differ, and the timers. The expected values are the program's defaults,
// so a changed default has to be changed here too.
TEST_F(MainWindowTest, FirstStartWithoutSettingsFileShowsTheDefaults)
{
    Make();
    Show();
    EXPECT_EQ(Find<QTabWidget>("pages")->currentWidget(), Find<QWidget>("settingPage"));

    EXPECT_FALSE(Find<QCheckBox>("autoMinimizeBox")->isChecked())
        << "the design state is replaced by the default";
    EXPECT_FALSE(Find<QCheckBox>("autostartBox")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("saveOnExitBox")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("outlineTextBox")->isChecked());
    EXPECT_EQ(Find<RadioGroup>("periodGroup")->ItemIndex(), 0);
    EXPECT_EQ(CheckedEntries(Find<QListWidget>("currencyList")), QStringList{QStringLiteral("USD")});
    EXPECT_EQ(CheckedEntries(Find<QListWidget>("impactList")).size(), 3);
    // The box's own name is printed with a failure, since one expectation serves the whole loop
    // and its line number would not tell which box was wrong.
    for (QCheckBox* on : {Find<QCheckBox>("showImpactBox"), Find<QCheckBox>("showDateBox"),
                          Find<QCheckBox>("showCurrencyBox"), Find<QCheckBox>("showForecastBox"),
                          Find<QCheckBox>("showPreviousBox"), Find<QCheckBox>("showColumnTitlesBox"),
                          Find<QCheckBox>("alarm1VisualBox"), Find<QCheckBox>("alarm1SoundBox"),
                          Find<QCheckBox>("alarm1HighBox"), Find<QCheckBox>("alarm1MediumBox"),
                          Find<QCheckBox>("alarm2VisualBox"), Find<QCheckBox>("alarm2SoundBox"),
                          Find<QCheckBox>("alarm2HighBox"), Find<QCheckBox>("alarm2MediumBox")})
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QCheckBox* off :
         {Find<QCheckBox>("alarm1Box"), Find<QCheckBox>("alarm1LowBox"), Find<QCheckBox>("alarm2Box"),
          Find<QCheckBox>("alarm2LowBox"), Find<QCheckBox>("pauseFileBox")})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    EXPECT_EQ(Find<QLineEdit>("pauseFilePathEdit")->text(), QString());
    EXPECT_EQ(Settings.Values().PauseFilePath, QString());

    // Where "Arial" is not installed, the box shows the family the overlay draws with in its place.
    EXPECT_EQ(Find<QComboBox>("fontList")->currentText(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    // Guards the comparison above: if the machine resolved the font to an empty name, two empty
    // strings would be equal and the check would say nothing.
    EXPECT_FALSE(Find<QComboBox>("fontList")->currentText().isEmpty());
    EXPECT_EQ(Display().NewsFontName, QStringLiteral("Arial")) << "the stored name is kept";
    EXPECT_EQ(Find<QComboBox>("fontList")->count(), QFontDatabase::families().size());
    // The texts are compared rather than the indexes, so an entry added in front of a default does
    // not break the test. The date format is the stored default as the list spells it.
    const std::pair<QComboBox*, const char*> lists[] = {
        {Find<QComboBox>("fontSizeList"), "12"},   {Find<QComboBox>("columnSpaceList"), "10"},
        {Find<QComboBox>("rowSpaceList"), "5"},    {Find<QComboBox>("alarm1LeadList"), "3"},
        {Find<QComboBox>("alarm2LeadList"), "12"}, {Find<QComboBox>("dateFormatList"), "DD.MM.YYYY"},
    };
    for (const auto& [list, text] : lists)
        EXPECT_EQ(list->currentText(), QString::fromLatin1(text)) << list->objectName().toStdString();

    // A TColor holds red in its lowest byte, then green, then blue. 0x0000FF is therefore pure
    // red, and 0x0080FF has red 255, green 128 and blue 0, an orange; read as the usual RGB
    // notation both would be shades of blue.
    const std::pair<ColourPanel*, TColor> panels[] = {
        {Find<ColourPanel>("highColourPanel"), 0x0000FF},
        {Find<ColourPanel>("mediumColourPanel"), 0x0080FF},
        {Find<ColourPanel>("lowColourPanel"), 0x008000},
        {Find<ColourPanel>("oldColourPanel"), 0xC0C0C0},
        {Find<ColourPanel>("statusColourPanel"), 0x808080},
        {Find<ColourPanel>("columnTitleColourPanel"), 0xAF8005},
    };
    for (const auto& [panel, color] : panels)
        EXPECT_EQ(panel->Color(), color) << panel->objectName().toStdString();

    EXPECT_EQ(Find<QLabel>("alarmLabel")->text(), QString());
    // Without Autostart a start fetches nothing, and no placeholder is put in the list either: the
    // count is zero, not one.
    EXPECT_EQ(Run->News().Count(), 0);
    // The minute's work and the 15 s heartbeat (the alarm checks) run from the start.
    EXPECT_TRUE(Child<QTimer>(Run.get(), "MinuteTimer")->isActive());
    // An upper bound and not an exact interval: the first tick may come sooner than a full minute
    // after the start, but not later.
    EXPECT_LE(Child<QTimer>(Run.get(), "MinuteTimer")->remainingTime(), 60000);
    EXPECT_TRUE(Child<QTimer>(Run.get(), "HeartbeatTimer")->isActive());
    EXPECT_EQ(Child<QTimer>(Run.get(), "HeartbeatTimer")->interval(), 15000);
    EXPECT_TRUE(QFileInfo(Paths.DataFolder).isDir());
    // A read that also created the file would make the next start look like one with saved
    // settings, so the absence of the file is checked after everything above has been read.
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "showing reads the settings, never writes them";
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_TRUE(ErrorsShown.isEmpty());
}

// The window is made but not shown, so the checks rest on what the controls are and not on what is
// on the screen. Find opens the page of each control, because a page other than the first has no
// controls before it is opened.
TEST_F(MainWindowTest, WindowHasEveryControlWithItsCaption)
{
    Make();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kalvora"));
    // Its designed size, 656 x 484, in the program's visual style: see test_layout.
    EXPECT_LT(Form->minimumSize().width(), Form->maximumSize().width()) << "a resizable border";
    EXPECT_LT(Form->minimumSize().height(), Form->maximumSize().height());
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Find<QLabel>("statusBar")->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_TRUE(Find<QLabel>("statusBar")->alignment() & Qt::AlignRight);

    struct Case
    {
        // The object name is the contract between the window and the tests: renaming a control in
        // the window breaks the lookup here and in the other tests that use the same name.
        const char* Name;
        const char* Caption; // text, tool-tip or group title, whichever the control shows
    };
    // An entry with an empty caption is checked for its existence alone. That suits frames and
    // pictures, and controls such as the font list, whose words depend on the machine.
    const Case cases[] = {
        {"autoMinimizeBox", "Auto minimize"},
        {"autostartBox", "Autostart"},
        {"saveOnExitBox", "Save settings on exit"},
        {"outlineTextBox", "Outline text"},
        {"transparencyNote", "Black text will be transparent."},
        {"highColourCaption", "Color High impact news"},
        {"mediumColourCaption", "Color Medium impact news"},
        {"lowColourCaption", "Color Low impact news"},
        {"oldColourCaption", "Color Old news"},
        {"statusColourCaption", "Color status header"},
        {"columnTitleColourCaption", "Color column header"},
        {"periodGroup", "Show"},
        {"columnsCaption", "Select fields to display"},
        {"showColumnTitlesBox", "Show column titles"},
        {"showImpactBox", "Show Impact field"},
        {"showDateBox", "Show Date field"},
        {"showCurrencyBox", "Show Currency field"},
        {"showForecastBox", "Show Forecast field"},
        {"showPreviousBox", "Show Previous field"},
        {"impactCaption", "Filter Impact"},
        {"currencyCaption", "Filter Currency"},
        {"fontCaption", "News font"},
        {"fontSizeCaption", "Font size"},
        {"columnSpaceCaption", "Column space"},
        {"rowSpaceCaption", "Row space"},
        {"dateFormatCaption", "Display date format"},
        {"alarmsNote",
         "If the alarm is enabled, it scan the news every 15 seconds and trigger the alarms if needed."},
        {"alarm1Caption", "Alarm 1"},
        {"alarm1LeadCaption", "Minutes before news"},
        {"alarm1Box", "Enable alarm 1"},
        {"alarm1VisualBox", "Visual alarm"},
        {"alarm1SoundBox", "Sound alarm"},
        {"alarm1HighBox", "Alert High impact news"},
        {"alarm1MediumBox", "Alert Medium impact news"},
        {"alarm1LowBox", "Alert Low impact news"},
        {"alarm2Caption", "Alarm 2"},
        {"alarm2LeadCaption", "Minutes before news"},
        {"alarm2Box", "Enable alarm 2"},
        {"alarm2VisualBox", "Visual alarm"},
        {"alarm2SoundBox", "Sound alarm"},
        {"alarm2HighBox", "Alert High impact news"},
        {"alarm2MediumBox", "Alert Medium impact news"},
        {"alarm2LowBox", "Alert Low impact news"},
        {"keepAlarmsBox", "Keep alarms while the overlay is hidden"},
        {"testAlarm1Button", "Test alarm 1"},
        {"testAlarm2Button", "Test alarm 2"},
        {"addTestNewsButton", "Add news"},
        {"scanAlarmsButton", "Test alarm"},
        {"pauseFileNote", "This section is to generate pause files for trading bots."},
        {"pauseFileNote2", "If you are not using a bot then disregard these settings."},
        {"pauseFileBox", "Generate pause file"},
        {"pauseFileCaption", "Pause file"},
        {"choosePauseFileButton", "..."},
        {"authorCaption", "Kalvora developed by:"},
        {"storyLine1", "Kalvora is a personal project developed for my own use"},
        {"storyLine2", "to stay updated with the latest news in real time."},
        {"storyLine3", "After refining it, I decided to share it with the community."},
        {"donationLink",
         "If you enjoy my software, consider making a donation to help keep it free and updated"},
        {"fetchButton", "Open the news window to display the latest news items."},
        {"refreshButton", "Refresh the news items color and redraw the canvas."},
        {"closeOverlayButton", "Close the news window."},
        {"lockButton",
         "Lock/unlock the news window to follow the underlying application at its current position."},
        {"saveButton", "Save all settings now."},
        {"highColourPanel", "Click to change color"},
        {"statusColourPanel", "Click to change color"},
        {"currencyList", "Select the currencies to be included in the news items"},
        {"fontList", ""},
        {"emblem", ""},
        {"authorName", ""},
        {"websiteLink", ""},
        {"alarmLabel", ""},
        {"alarm1Frame", ""},
        {"authorFrame", ""},
        {"storyFrame", ""},
        {"alarm2Frame", ""},
        {"columnsFrame", ""},
    };
    // Gathers all the texts a control may carry, from tooltip, label, button or group title, and
    // asks whether the caption is one of them. The table so needs no column that says where each
    // caption is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto* widget = Find<QWidget>(c.Name);
        // Stops the test at a missing control, since the lines below use the pointer. SCOPED_TRACE
        // has already named the control in the message.
        ASSERT_NE(widget, nullptr);
        const QString caption = QString::fromUtf8(c.Caption);
        if (caption.isEmpty())
            continue;
        // A tooltip may say more on lines of its own below the caption.
        QStringList shown = widget->toolTip().split(QLatin1Char('\n'));
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            shown << QTextDocumentFragment::fromHtml(label->text()).toPlainText(); // links included
        // QAbstractButton covers check boxes, push buttons and tool buttons alike, so one cast
        // serves them all.
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            shown << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            shown << group->title();
        // Compares whole lines, not parts of them. A caption that gained or lost a word fails, and
        // the message lists the texts that were found, separated by bars.
        EXPECT_TRUE(shown.contains(caption)) << shown.join(QStringLiteral(" | ")).toStdString();
    }

    // isVisible would be false for every control here, because the window itself is not shown.
    // isVisibleTo asks instead whether the button would appear if the window did, and for these
    // two the answer has to be no.
    EXPECT_FALSE(Find<QPushButton>("addTestNewsButton")->isVisibleTo(Form.get()));
    EXPECT_FALSE(Find<QPushButton>("scanAlarmsButton")->isVisibleTo(Form.get()));
    const QStringList pages{QStringLiteral("Setting"), QStringLiteral("Week"), QStringLiteral("Alarms"),
                            QStringLiteral("Pause file"), QStringLiteral("About")};
    // An assertion and not an expectation, because the loop below reads the tab texts by index and
    // rests on there being five of them.
    ASSERT_EQ(Find<QTabWidget>("pages")->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Find<QTabWidget>("pages")->tabText(i), pages[i]);

    const auto radios = Find<RadioGroup>("periodGroup")->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_EQ(radios[2]->text(), QStringLiteral("Yesterday, today and tomorrow"));
    EXPECT_EQ(Find<QComboBox>("fontSizeList")->count(), 30);
    // The spaces go up in steps of five: the tenth entry is 50, and the entry after 10 is 15. A
    // stored 7 therefore has no entry of its own.
    EXPECT_EQ(Find<QComboBox>("columnSpaceList")->itemText(9), QStringLiteral("50"));
    EXPECT_EQ(Find<QComboBox>("rowSpaceList")->count(), 27);
    EXPECT_EQ(Find<QComboBox>("alarm1LeadList")->count(), 10);
    EXPECT_EQ(Find<QComboBox>("alarm2LeadList")->itemText(0), QStringLiteral("2"));
    EXPECT_EQ(Find<QComboBox>("alarm2LeadList")->count(), 19);
    EXPECT_EQ(Find<QComboBox>("dateFormatList")->itemText(5), QStringLiteral("DD"));
    EXPECT_FALSE(Find<QToolButton>("fetchButton")->icon().isNull()) << "toolbar pictures are compiled in";
    // The page has to be opened before the emblem is asked for its picture: a page's controls are
    // built when it is first opened.
    Find<QTabWidget>("pages")->setCurrentWidget(Find<QWidget>("aboutPage"));
    EXPECT_FALSE(Find<QLabel>("emblem")->pixmap().isNull()) << "the emblem is compiled in, shown on the page";
}

TEST_F(MainWindowTest, VersionCaptionHasFourNumbersAndTwoTrailingBlanks)
{
    // Uses four different numbers so that a swapped pair would show. The two blanks at the end
    // belong to the text and keep it off the right edge, to which the label is aligned.
    EXPECT_EQ(VersionCaption(1, 2, 3, 4), QStringLiteral("Version: 1.2.3.4  "));
    Make();
    Show();
    // The pattern is anchored at both ends and leaves the numbers open, so a new version does not
    // touch the test, while a missing fourth number or a lost blank fails it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+  $"))
                    .match(Find<QLabel>("statusBar")->text())
                    .hasMatch())
        << Find<QLabel>("statusBar")->text().toStdString();
}

// A list can show only its own entries, while the file may hold any value. The model keeps the
// stored value and the list shows no selection, so that saving writes back 40 and 7 and not the
// nearest entry.
TEST_F(MainWindowTest, ValuesOutsideTheListsStayAndAreSavedBack)
{
    WriteSettings("[Font]\r\nSize=40\r\nFontName=No Such Font Kalvora\r\n[News]\r\nSpace=7\r\n");
    Make();
    Show();

    // -1 is Qt's index for no selection. Were the nearest entry selected instead, the box would
    // claim a size that the overlay does not draw with.
    EXPECT_EQ(Find<QComboBox>("fontSizeList")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>("fontList")->currentText(),
              QFontInfo(QFont(QStringLiteral("No Such Font Kalvora"))).family())
        << "the family the overlay draws with";
    EXPECT_EQ(Find<QComboBox>("columnSpaceList")->currentIndex(), -1);
    EXPECT_EQ(Display().NewsFontSize, 40);
    EXPECT_EQ(Display().NewsFontName, QStringLiteral("No Such Font Kalvora"));

    // Saves without any change by the user, so whatever differs in the file afterwards would have
    // been altered by loading or showing alone.
    Find<QToolButton>("saveButton")->click();
    const QString saved = ReadText(SettingsFile());
    EXPECT_TRUE(saved.contains(QStringLiteral("Size=40\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("FontName=No Such Font Kalvora\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Space=7\r\n")));
}

// The match ignores case, so a format stored in small letters selects the entry in capitals. The
// model is checked afterwards as well: selecting by code must not write the list's spelling over
// the stored one.
TEST_F(MainWindowTest, StoredListValuesAreSelectedIgnoringCase)
{
    WriteSettings("[Display]\r\nDateFormat=yyyy-mm-dd\r\n[Alarm]\r\nTimeBefore1=7\r\n");
    Make();
    Show();
    EXPECT_EQ(Find<QComboBox>("dateFormatList")->currentText(), QStringLiteral("YYYY-MM-DD"));
    EXPECT_EQ(Display().DisplayDateFormat, QStringLiteral("yyyy-mm-dd"))
        << "selecting runs no change handler";
    EXPECT_EQ(Find<QComboBox>("alarm1LeadList")->currentText(), QStringLiteral("7"));
}

// No fetch starts while the window is being shown: the start-up's fetch runs from the event loop.
TEST_F(MainWindowTest, AutostartSelectsUsdAndFetchesOnceTheWindowIsUp)
{
    // Country0 is USD, stored as off here, and Country3 is CHF, stored as on. After the start both
    // are expected to be checked, so USD can only have come from Autostart, while CHF shows that
    // the stored choice is kept.
    WriteSettings(
        "[Settings]\r\nchkAutoStart=1\r\nchkMinimize=1\r\n[Countries]\r\nCountry0=0\r\nCountry3=1\r\n");
    Make();
    Show();
    EXPECT_FALSE(Run->FetchRunning()) << "nothing is fetched before the event loop runs";
    // Both halves of the condition are needed. Before the event loop runs no fetch has begun, so
    // waiting only for FetchRunning to be false would end at once, and waiting only for the count
    // could end before the fetch is finished.
    ASSERT_TRUE(WaitUntil([this] { return Run->News().Count() > 0 && !Run->FetchRunning(); }, 20000));

    EXPECT_EQ(CheckedEntries(Find<QListWidget>("currencyList")),
              (QStringList{QStringLiteral("USD"), QStringLiteral("CHF")}));
    // No server and no cache: the fetch leaves the placeholder and does not show the overlay.
    ASSERT_EQ(Run->News().Count(), 1);
    EXPECT_EQ(Run->News().Item(0).Title, QStringLiteral("Local file missing. Wait for server."));
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_TRUE(Form->windowState() & Qt::WindowMinimized)
        << "the fetch button's closing ShowNews minimises with Auto minimize on";
    // The words come from ShowNews, and with neither server nor saved week there is no time of an
    // update to give, hence Unknown.
    EXPECT_TRUE(Overlay->StatusLine().startsWith(QStringLiteral("News last updated: Unknown")));
}

// Each panel is clicked twice, first with a cancelled chooser and then with a pick. The first
// click must leave panel and model as they were, the second must change both to the same colour.
TEST_F(MainWindowTest, ColourPanelsOpenOnTheirOwnColourUnderTheirCaptionAndCancelChangesNothing)
{
    Make();
    Show();
    std::vector<QColor> opened;
    QStringList titles;
    std::optional<QColor> answer;
    // Captures by reference, so the loop below decides the answer of the next click by assigning
    // to answer, and reads in opened and titles what the chooser was given.
    ColorChooser = [&](const QColor& initial, const QString& title) {
        opened.push_back(initial);
        titles << title;
        return answer;
    };

    struct Case
    {
        ColourPanel* Panel;
        // A pointer to the member that the panel edits. It lets the loop read the right colour for
        // each panel, so a panel wired to another panel's setting fails.
        TColor DisplaySettings::*Value;
        const char* Title;
    };
    const Case cases[] = {
        {Find<ColourPanel>("highColourPanel"), &DisplaySettings::HighColor, "Color High impact news"},
        {Find<ColourPanel>("mediumColourPanel"), &DisplaySettings::MediumColor, "Color Medium impact news"},
        {Find<ColourPanel>("lowColourPanel"), &DisplaySettings::LowColor, "Color Low impact news"},
        {Find<ColourPanel>("oldColourPanel"), &DisplaySettings::OldColor, "Color Old news"},
        {Find<ColourPanel>("statusColourPanel"), &DisplaySettings::StatusHeaderColor, "Color status header"},
        {Find<ColourPanel>("columnTitleColourPanel"), &DisplaySettings::ColumnHeaderColor,
         "Color column header"},
    };
    int channel = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Panel->objectName().toStdString());
        const TColor before = Display().*c.Value;
        answer = std::nullopt;
        // Emptied for each panel so that the sizes and texts below speak of one click. Without
        // this the second panel would find the first one's titles in the list.
        titles.clear();
        opened.clear();
        QTest::mouseClick(c.Panel, Qt::LeftButton);
        EXPECT_EQ(c.Panel->Color(), before);
        EXPECT_EQ(Display().*c.Value, before);
        // An OK without a pick keeps the colour, never black.
        ASSERT_EQ(opened.size(), 1U);
        EXPECT_EQ(opened[0], ToQColor(before)) << "the chooser opens on the panel's own colour";
        EXPECT_EQ(titles, QStringList{QString::fromLatin1(c.Title)});

        // The three channels differ from each other and the values differ from panel to panel, so
        // a swap of red and blue or a colour stored for the wrong panel cannot go unnoticed.
        answer = QColor(channel, channel + 1, channel + 2);
        QTest::mouseClick(c.Panel, Qt::LeftButton);
        // Red goes to the lowest byte. For the first panel the channels 10, 11 and 12 give 10 | 11
        // << 8 | 12 << 16, which is 0x0C0B0A.
        const TColor chosen = static_cast<TColor>(channel | (channel + 1) << 8 | (channel + 2) << 16);
        EXPECT_EQ(c.Panel->Color(), chosen);
        EXPECT_EQ(Display().*c.Value, chosen);
        channel += 10;
    }
    // After a pick the chooser opens on the picked colour, which the panel now has.
    opened.clear();
    answer = std::nullopt;
    QTest::mouseClick(Find<ColourPanel>("highColourPanel"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1U);
    // The high impact panel was the first in the loop and so was given the channels 10, 11 and 12.
    EXPECT_EQ(opened[0], QColor(10, 11, 12));
}

TEST_F(MainWindowTest, SaveButtonWritesWithSaveOnExitOffAndClosingThenWritesNothing)
{
    Make();
    Show();
    // Concerns closing alone: the save button below still has to write the file, and with it the
    // switched-off box itself as chkSave=0.
    Find<QCheckBox>("saveOnExitBox")->setChecked(false);
    Find<QToolButton>("saveButton")->click();
    const QString saved = ReadText(SettingsFile());
    EXPECT_TRUE(saved.startsWith(
        QStringLiteral("[Settings]\r\nRGFilter=0\r\nchkAutoStart=0\r\nchkMinimize=0\r\nchkSave=0\r\n")))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("[Pause]\r\nMakeFile=0\r\nPauseFile=\r\n")));

    // A change made after the save. If closing wrote the file in spite of the box, the file would
    // now hold the enabled alarm and differ from the text read before.
    Find<QCheckBox>("alarm1Box")->setChecked(true);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(ReadText(SettingsFile()), saved) << "Save settings on exit is off";
}

TEST_F(MainWindowTest, ClosingSavesTheCurrentStateWhenAsked)
{
    // Save settings on exit is on by default, so nothing has to be switched on for the close to
    // write.
    Make();
    Show();
    Find<QCheckBox>("alarm2Box")->setChecked(true);
    Find<RadioGroup>("periodGroup")->SetItemIndex(2);
    // Stands for a value that no control of the main window shows. It has to reach the file as
    // well, which it does only if closing saves the model and not just what the controls hold.
    Settings.Edit([](SettingValues& values) { values.Display.OverlayLeft = 321; });
    EXPECT_TRUE(Form->close());
    const QString saved = ReadText(SettingsFile());
    EXPECT_TRUE(saved.contains(QStringLiteral("RGFilter=2\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("[Alarm2]\r\nEnable=1\r\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("PosLeft=321\r\n")));
}

TEST_F(MainWindowTest, FailedSaveAtClosingReportsTheErrorAndKeepsTheWindowOpen)
{
    // The data folder lies below a plain file, so nothing can be written there.
    WriteFile(Temp.filePath(QStringLiteral("blocker")), "x");
    // Has to be set before Make, which copies the folder into the session's options. A plain file
    // cannot be a parent folder, so creating the data folder fails whatever rights the user
    // running the test has.
    Paths.DataFolder = Temp.filePath(QStringLiteral("blocker")) + QStringLiteral("/Kalvora/");
    Make();
    Show();
    // A refused close leaves the window open so that the user's changes are not lost with the run:
    // close returns false and the window stays visible.
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(ErrorsShown.size(), 1);
    EXPECT_EQ(ErrorsShown[0],
              QStringLiteral("Unable to write to ") + Paths.DataFolder + QStringLiteral("Vorakal.ini"));

    ErrorsShown.clear();
    // The first report was cleared above, so the single entry expected next comes from this click.
    // A failing save may be reported once per attempt, not once per step of it.
    QTest::mouseClick(Find<QToolButton>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(ErrorsShown.size(), 1) << "the save button reports the same error";
}

TEST_F(MainWindowTest, PauseFilePathFollowsEveryKeystroke)
{
    Make();
    Show();
    // keyClicks sends the keys to the widget it is given; the focus makes the edit field the one
    // that also takes them as in a window in use.
    Find<QLineEdit>("pauseFilePathEdit")->setFocus();
    const QString typed = QStringLiteral("/tmp/p a");
    QString expected;
    // The model is compared after each key and not just at the end, since a field that stored its
    // text only when it lost the focus would pass a check at the end of the typing.
    for (const QChar c : typed) {
        QTest::keyClicks(Find<QLineEdit>("pauseFilePathEdit"), QString(c));
        expected += c;
        EXPECT_EQ(Settings.Values().PauseFilePath, expected);
    }
    QTest::keyClick(Find<QLineEdit>("pauseFilePathEdit"), Qt::Key_Backspace);
    // The blank at the end stays: the path is stored as typed and not trimmed. A trimmed value
    // would be written over what the user is still typing.
    EXPECT_EQ(Settings.Values().PauseFilePath, QStringLiteral("/tmp/p "));
}

TEST_F(MainWindowTest, PauseFileButtonTakesTheChosenNameAndACancelKeepsTheText)
{
    Make();
    Show();
    QString answer = QStringLiteral("/data/pause.csv");
    QStringList suggested;
    // Answers with whatever answer holds at the time of the click, and records the suggestion. The
    // first click so gets a file name, and the second an empty string, which is the cancel.
    SaveFileChooser = [&](const QString& suggestion) {
        suggested << suggestion;
        return answer;
    };
    Find<QPushButton>("choosePauseFileButton")->click();
    EXPECT_EQ(Find<QLineEdit>("pauseFilePathEdit")->text(), QStringLiteral("/data/pause.csv"));
    EXPECT_EQ(Settings.Values().PauseFilePath, QStringLiteral("/data/pause.csv"));
    answer.clear();
    Find<QPushButton>("choosePauseFileButton")->click();
    EXPECT_EQ(Settings.Values().PauseFilePath, QStringLiteral("/data/pause.csv"));
    // First a file in the data folder is suggested, then the one chosen before.
    EXPECT_EQ(suggested, (QStringList{Paths.DataFolder + QStringLiteral("pause.txt"),
                                      QStringLiteral("/data/pause.csv")}));
}

// A list tells the user's pick from a selection made by code. Without that difference, showing the
// stored settings would itself write to the model, and a stored value that has no entry would be
// lost at the start.
TEST_F(MainWindowTest, OnlyTheUsersPickInAListChangesItsValue)
{
    Make();
    Show();
    struct Case
    {
        QComboBox* List;
        int DisplaySettings::*Value;
        int Before, AfterDown;
    };
    const Case cases[] = {
        {Find<QComboBox>("fontSizeList"), &DisplaySettings::NewsFontSize, 12, 13},
        {Find<QComboBox>("columnSpaceList"), &DisplaySettings::ColumnSpace, 10, 15},
        {Find<QComboBox>("rowSpaceList"), &DisplaySettings::RowSpace, 5, 6},
        {Find<QComboBox>("alarm1LeadList"), &DisplaySettings::Alarm1LeadMinutes, 3, 4},
        {Find<QComboBox>("alarm2LeadList"), &DisplaySettings::Alarm2LeadMinutes, 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List->objectName().toStdString());
        c.List->setCurrentIndex(0); // by code: no change handler
        EXPECT_EQ(Display().*c.Value, c.Before);
        // Puts the list back on the stored value, so that a single Down lands on the entry after
        // it: 12 becomes 13 for the font size and 10 becomes 15 for the column space. From index 0
        // the expected values would not hold.
        c.List->setCurrentIndex(c.List->findText(QString::number(c.Before)));
        QTest::keyClick(c.List, Qt::Key_Down); // the user's pick
        EXPECT_EQ(Display().*c.Value, c.AfterDown);
    }
    QTest::keyClick(Find<QComboBox>("dateFormatList"), Qt::Key_Down);
    EXPECT_EQ(Display().DisplayDateFormat, QStringLiteral("MM.DD.YYYY"));
    // Which fonts there are, and which one is current, depends on the machine. With no selection
    // Down goes to the first entry, whereas on the last entry it would change nothing and the test
    // would prove nothing.
    Find<QComboBox>("fontList")->setCurrentIndex(-1);
    QTest::keyClick(Find<QComboBox>("fontList"), Qt::Key_Down);
    EXPECT_EQ(Display().NewsFontName, Find<QComboBox>("fontList")->currentText());
}

TEST_F(MainWindowTest, AddNewsPutsTheSevenTestItemsInPlaceOfTheList)
{
    Make();
    Show();
    NewsList placeholder;
    // Gives the list something to lose. The seven items have to replace the placeholder: added
    // behind it they would make eight, and the first title would be the placeholder's.
    placeholder.Append(PlaceholderItem(TestNow));
    Run->TakeWeek(placeholder, FeedSource::None);
    Find<QPushButton>("addTestNewsButton")->click();
    ASSERT_EQ(Run->News().Count(), 7);
    EXPECT_EQ(Run->News().Item(0).Title, QStringLiteral("Building Permits"));
    EXPECT_EQ(Run->News().Item(6).Title, QStringLiteral("Existing Home Sales"));
}

TEST_F(MainWindowTest, ScanButtonRunsOneScanWhateverTheOverlayAndWritesTheLabel)
{
    Make();
    Show();
    const TDateTime noon = EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0);
    // Two minutes before the event below. Both alarms' default leads, 3 and 12 minutes, reach that
    // far, so that alarm 1 stays unmarked follows from its box being off and not from the time.
    Clock = [noon] { return noon; };
    TNewsItem item;
    item.Impact = QStringLiteral("HIGH");
    item.Country = QStringLiteral("USD");
    item.NewsDate = EncodeDate(2026, 3, 5);
    item.NewsTime = EncodeTime(12, 2, 0, 0);
    NewsList week;
    week.Append(item);
    Run->TakeWeek(week, FeedSource::Server);
    Find<QCheckBox>("alarm2Box")->setChecked(true); // alarm 1 off: nothing is marked for it

    // click works on a button that is not shown, as this one is not. The scan it runs is one the
    // timer would not make now, since the overlay is hidden.
    Find<QPushButton>("scanAlarmsButton")->click();
    EXPECT_EQ(Find<QLabel>("alarmLabel")->text(), QStringLiteral("Alarm check at: 12:00:00"));
    EXPECT_FALSE(Run->News().Item(0).AlarmTriggered);
    EXPECT_TRUE(Run->News().Item(0).AlarmTriggered2);

    // The timer's scan needs the overlay shown.
    EXPECT_FALSE(Run->AlarmChecksRun());
}

// No scan waits for an alarm's presentation: the next one finds the next alarm due and takes over.
TEST_F(MainWindowTest, AlarmChecksGoOnWhileAnAlarmIsPresented)
{
    Make();
    Show();
    // The first scan finds an event due for alarm 1; the clock then jumps so that the next scan
    // finds another due for alarm 2, which must take over the running presentation.
    const TDateTime day = EncodeDate(2026, 3, 5);
    // Real time, apart from the fixture's clocks: it measures how far apart the scans come, while
    // Clock decides what the scans find due.
    QElapsedTimer elapsed;
    elapsed.start();
    // The count is asked first because the clock is also read while the list is still empty, when
    // there is no item 0 to look at.
    const auto firstAlarmed = [&] { return Run->News().Count() > 0 && Run->News().Item(0).AlarmTriggered; };
    // The clock jumps by itself. It says 12:00 until the scan has marked event A, two minutes
    // ahead, and 13:00 from then on, when event B at 13:02 is two minutes ahead in turn.
    Clock = [&] { return day + EncodeTime(firstAlarmed() ? 13 : 12, 0, 0, 0); };
    QList<qint64> scans;
    QObject::connect(Run.get(), &Session::AlarmsChecked, [&] { scans << elapsed.elapsed(); });
    NewsList week;
    for (const auto& [title, impact, hour] : {std::tuple{"A", "HIGH", 12}, std::tuple{"B", "MEDIUM", 13}}) {
        TNewsItem item;
        item.Title = QString::fromLatin1(title);
        item.Impact = QString::fromLatin1(impact);
        item.Country = QStringLiteral("USD");
        item.NewsDate = day;
        item.NewsTime = EncodeTime(hour, 2, 0, 0);
        week.Append(item);
    }
    Run->TakeWeek(week, FeedSource::Server);
    Find<QCheckBox>("alarm1Box")->setChecked(true);
    // Alarm 1 is left without MEDIUM and alarm 2, below, without HIGH. Event A can so raise only
    // alarm 1 and event B only alarm 2, and the number of the active alarm tells which event is
    // being presented.
    Find<QCheckBox>("alarm1MediumBox")->setChecked(false);
    Find<QCheckBox>("alarm2Box")->setChecked(true);
    Find<QCheckBox>("alarm2HighBox")->setChecked(false);
    Paths.Alarm1ImageFile = Paths.Alarm2ImageFile = QString(); // "not found" goes to ErrorsShown
    // The timer's scans need the overlay shown; with it hidden the heartbeat would tick without a
    // scan.
    Overlay->show();

    auto* heartbeat = Child<QTimer>(Run.get(), "HeartbeatTimer");
    // Shortens the 15 seconds between scans to 200 ms so that two of them fit into the test. The
    // scan that runs is still the session's own.
    heartbeat->setInterval(200);
    heartbeat->start();
    EXPECT_TRUE(WaitUntil([&] { return Run->News().Item(1).AlarmTriggered2; }, 10000));
    heartbeat->stop();

    ASSERT_GE(scans.size(), 2);
    // The bound lies well above the 200 ms between two ticks and leaves room for a slow machine. A
    // scan that waited for a presentation to end would come later than the timer alone accounts
    // for.
    EXPECT_LT(scans[1] - scans[0], 2000) << "the second scan waited for the first alarm to end";
    EXPECT_TRUE(Run->News().Item(0).AlarmTriggered);
    EXPECT_TRUE(Overlay->Presentation().Running()) << "the second alarm took over the first's presentation";
    EXPECT_EQ(Overlay->Presentation().ActiveAlarmId(), 2);
}

TEST_F(MainWindowTest, TestAlarmButtonsDoNothingWhileTheOverlayIsHidden)
{
    Make();
    Show();
    // A presentation that began would report the missing picture, so an empty error list speaks
    // against one. The Done check below says the same from the side of the overlay.
    Paths.Alarm1ImageFile = Temp.filePath(QStringLiteral("missing.png"));
    Find<QToolButton>("testAlarm1Button")->click();
    Find<QToolButton>("testAlarm2Button")->click();
    EXPECT_TRUE(ErrorsShown.isEmpty()) << "no presentation began";
    EXPECT_TRUE(Overlay->Presentation().Done());
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

TEST_F(MainWindowTest, MinimisingTheMainWindowRestoresTheShownOverlay)
{
    Make();
    Show();
    Overlay->show();
    // The overlay is minimised first, by itself. The main window's own change to minimised, on the
    // next line, is what has to bring it back.
    Overlay->setWindowState(Qt::WindowMinimized);
    Form->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(Overlay->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Overlay->isVisible());

    Overlay->hide();
    // Back to normal first: setting a state the window already has is no change, and the handler
    // under test would not run a second time.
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
        // 600 seconds after the windows' clock, so the event lies ahead of TestNow in any time
        // zone: it is written in UTC, as the feed does, and meant to be read back as ten past
        // twelve local time.
        const QDateTime soon = InUtc(TestNow).addSecs(600);
        // Gives times such as 12:10pm, in small letters and with no leading zero on the hour. The
        // date beside it is month first: 03-05-2026 for the fifth of March.
        const QString time = soon.toString(QStringLiteral("h:mmap")).toLower();
        Body = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents><event>"
                              "<title>Test Event</title><country>USD</country><date><![CDATA[%1]]></date>"
                              "<time><![CDATA[%2]]></time><impact><![CDATA[High]]></impact><forecast />"
                              "<previous /></event></weeklyevents>\n")
                   .arg(soon.toString(QStringLiteral("MM-dd-yyyy")), time)
                   .toStdString();
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [this](const httplib::Request&, httplib::Response& response) {
                              // Counted on arrival, before the delay, so a request still waiting
                              // for its answer is included. The tests use the number to show that
                              // a press or a tick did or did not reach the server.
                              ++Requests;
                              // Sleeps on the server's thread. The test's own event loop goes on
                              // meanwhile, so buttons and ticks can be tried while the download is
                              // under way.
                              std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs.load()));
                              response.set_content(Body, "text/xml");
                          });
    }
    QString Url() const { return Server.Url("/ff_calendar_thisweek.xml"); }

    // Set by the test and read by the handler on the server's thread, hence atomic. Body needs no
    // such care: it is complete before the handler is registered and does not change afterwards.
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
    EXPECT_EQ(Find<QLabel>("statusLabel")->text(),
              QStringLiteral("Press Fetch (first button) to download this week's calendar"));
    // The tooltip holds the old sentence on its first line and what the button does on the second.
    // Splitting it keeps the first line exact, which the table of captions relies on as well.
    const QStringList tip = Find<QToolButton>("fetchButton")->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(tip.size(), 2);
    EXPECT_EQ(tip[0], QStringLiteral("Open the news window to display the latest news items."));
    EXPECT_TRUE(tip[1].startsWith(QStringLiteral("Downloads this week's calendar"))) << tip[1].toStdString();
}

// A press soon after a download shows the week in hand instead of asking the feed host again (a
// burst of presses is what makes it answer with its page for over-eager clients); later presses and
// the timer's refetch download as before. The span is measured on the monotonic clock.
TEST_F(MainWindowTest, APressSoonAfterADownloadShowsTheWeekInHand)
{
    FeedServer server;
    Make(server.Url());
    Show();
    PressFetch();
    ASSERT_EQ(server.Requests, 1);
    // Hidden so that the presses have something to do: if the overlay were still shown, its being
    // visible afterwards would not show that a held-back press brings up the week.
    Overlay->hide();

    for (int press = 0; press < 20; ++press)
        Find<QToolButton>("fetchButton")->click();
    // No wait comes before this check. A press that had started a download would still show it as
    // running here, even if the server had not yet counted the request.
    EXPECT_FALSE(Run->FetchRunning());
    EXPECT_EQ(server.Requests, 1);
    EXPECT_TRUE(Overlay->isVisible()) << "the week in hand is shown";
    EXPECT_EQ(Find<QLabel>("statusLabel")->text(),
              QStringLiteral("Fetched less than 10 s ago: showing the week in hand"));

    // Exactly the length of the span, which shows where it ends: at 9'999 ms a press would still
    // count as less than ten seconds ago, at 10'000 it downloads.
    Monotonic += 10'000;
    PressFetch();
    EXPECT_EQ(server.Requests, 2) << "ten seconds on, a press downloads again";
    // The monotonic clock has not moved since the second download, so a press would be held back
    // now. The thirtieth tick has to fetch all the same.
    for (int tick = 1; tick <= 30; ++tick)
        Run->MinuteTick();
    WaitForFetch();
    EXPECT_EQ(server.Requests, 3) << "the timer's refetch is not held back";
}

// Every status text a fetch can leave fits the status bar at the window's own font; the whole
// story stays in the tooltip.
TEST_F(MainWindowTest, StatusTextsFitTheStatusBar)
{
    Make();
    Show();
    const QLabel* status = Find<QLabel>("statusLabel");
    // Measures with the label's own font, so the test holds the texts to the room they really have
    // and not to a number of characters.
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
          DownloadFailureKind::LaterCalendar, DownloadFailureKind::OutOfMemory}) {
        result.Failure = kind;
        // A week taken but not stored says so too.
        result.NotStored =
            kind == DownloadFailureKind::None ? QStringLiteral("No space left on device") : QString();
        for (const auto& [saved, merged] :
             {std::pair(true, true), std::pair(false, false), std::pair(true, false)}) {
            // The three pairs stand for a saved week that is shown, no saved week at all, and a
            // saved week that is there but could not be merged.
            result.HaveSavedWeek = saved;
            result.Merged = merged;
            // The summary is asked for directly, without a fetch, so that combinations that are
            // hard to bring about with a server are measured too. 154 gives the number of events
            // three digits.
            const QString text = FetchStatusSummary(result, 154, TestNow);
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(metrics.horizontalAdvance(text), status->contentsRect().width());
        }
    }
    for (const QString& text : {QStringLiteral("Fetched less than 10 s ago: showing the week in hand"),
                                MainWindow::AlarmsPausedText(),
                                QStringLiteral("Press Fetch (first button) to download this week's calendar"),
                                QStringLiteral("No window under the overlay's top-left corner to follow")}) {
        SCOPED_TRACE(text.toStdString());
        // One of the texts belongs to another label, which has a width of its own; the others are
        // measured against the status label.
        const QLabel* label = text == MainWindow::AlarmsPausedText() ? Find<QLabel>("alarmLabel") : status;
        EXPECT_LE(metrics.horizontalAdvance(text), label->contentsRect().width());
    }
}

TEST_F(MainWindowTest, FetchShowsTheOverlayAndBringsTheAlarmChecksBackAfterAClose)
{
    FeedServer server;
    Make(server.Url());
    Show();
    // The overlay has not been shown yet. Closing it all the same must not upset the state of the
    // alarm checks, and the fetch that follows has to be able to bring them back.
    Find<QToolButton>("closeOverlayButton")->click();
    EXPECT_FALSE(Run->AlarmChecksRun()) << "closing the hidden overlay leaves the alarm checks off";

    PressFetch();
    EXPECT_EQ(Run->Source(), FeedSource::Server);
    ASSERT_EQ(Run->News().Count(), 1);
    EXPECT_TRUE(Overlay->isVisible());
    // Showing the overlay brings the alarm checks back without any further step, and the close
    // below ends them again: the two go together unless alarms are to be kept while it is hidden.
    EXPECT_TRUE(Run->AlarmChecksRun());
    EXPECT_TRUE(QFile::exists(Paths.DataFolder + QStringLiteral("news.xml")));

    Find<QToolButton>("closeOverlayButton")->click();
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_FALSE(Run->AlarmChecksRun());
}

TEST_F(MainWindowTest, TheStatusBarSaysWhileAFetchRunsAndWhatItGave)
{
    FeedServer server;
    // Long enough for the checks between the click and the answer to run while the download is
    // under way, with the thirty ticks among them.
    server.DelayMs = 600;
    Make(server.Url());
    Show();
    auto* fetch = Find<QToolButton>("fetchButton");
    auto* status = Find<QLabel>("statusLabel");
    Overlay->show();

    fetch->click();
    // The button is switched off at once, before any event is handled, so a second click cannot
    // start a second download. It has to be back on after the fetch, however that ended.
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Fetching the calendar…"));
    // A tick meanwhile, the thirtieth too, leaves it to the fetch under way.
    for (int tick = 1; tick <= 30; ++tick)
        Run->MinuteTick();
    WaitForFetch();

    // Thirty ticks and one press gave a single request: the refetch that fell due while a download
    // was running did not start one of its own.
    EXPECT_EQ(server.Requests, 1);
    EXPECT_TRUE(fetch->isEnabled());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Updated from the server at ")))
        << status->text().toStdString();
    // The number comes from the feed's only event, which also shows the singular: one event, not
    // one events.
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" (1 event)"))) << status->text().toStdString();
}

TEST_F(MainWindowTest, AFetchWithNoServerAndNoSavedWeekSaysSo)
{
    // A port on which connections are refused gives the failure a definite reason, which the
    // tooltip repeats. The bar itself has only the short form.
    Make(QStringLiteral("http://127.0.0.1:%1/ff_calendar_thisweek.xml").arg(RefusedPort()));
    Show();
    PressFetch();
    // The key fact, short enough for the bar; the whole story in its tooltip.
    EXPECT_EQ(Find<QLabel>("statusLabel")->text(), QStringLiteral("Offline and no saved week yet"));
    EXPECT_EQ(Find<QLabel>("statusLabel")->toolTip(),
              QStringLiteral("Server unreachable (connection refused) and no saved week yet"));
    EXPECT_TRUE(Find<QToolButton>("fetchButton")->isEnabled());
}

TEST_F(MainWindowTest, FetchTimerFetchesOnlyAtTheThirtiethTickWithTheOverlayShown)
{
    FeedServer server;
    Make(server.Url());
    Show();
    Overlay->show();
    // Calls the minute's work directly instead of waiting half an hour. Twenty-nine ticks only
    // count; the next one fetches and sets the count back to zero.
    for (int tick = 1; tick < 30; ++tick)
        Run->MinuteTick();
    EXPECT_FALSE(Run->FetchRunning());
    EXPECT_EQ(Run->News().Count(), 0);
    EXPECT_EQ(Run->RefetchTickCount(), 29);
    Run->MinuteTick();
    // Checked before the wait: the count starts anew when the refetch starts, not when it ends, so
    // a slow download does not move the next one.
    EXPECT_EQ(Run->RefetchTickCount(), 0);
    WaitForFetch();
    EXPECT_EQ(Run->News().Count(), 1);
}

TEST_F(MainWindowTest, OverlayClosedDuringATimerRefetchStaysClosed)
{
    FeedServer server;
    // Keeps the download open long enough for the overlay to be closed in the middle of it. The
    // assertion further down makes sure that this is really the case.
    server.DelayMs = 800;
    Make(server.Url());
    Show();
    Overlay->show();
    for (int tick = 1; tick <= 30; ++tick)
        Run->MinuteTick();
    ASSERT_TRUE(Run->FetchRunning());
    Find<QToolButton>("closeOverlayButton")->click();
    WaitForFetch();

    // The two results are separate: the new week is taken into the list, while the showing that
    // goes with a fetch gives way to the user's close.
    EXPECT_EQ(Run->News().Count(), 1) << "the refetch still merges";
    EXPECT_FALSE(Overlay->isVisible()) << "closed by the user while the download ran";
}

TEST_F(MainWindowTest, ClosingDuringAnAlarmEndsTheRunAndSaves)
{
    Make();
    Show();
    Overlay->show();
    Find<QPushButton>("addTestNewsButton")->click();
    // Runs once exec has started. The close is timed before the alarm is begun, so it would come
    // after 300 ms even if presenting the alarm held the event loop.
    QTimer::singleShot(0, Form.get(), [&] {
        QTimer::singleShot(300, Form.get(), [&] { Form->close(); });
        Form->TestAlarm(1);
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // a hang fails, not blocks
    // The exit code tells the two ends apart: 0 comes from the close, 1 from the timer above that
    // breaks off a run which does not end.
    EXPECT_EQ(QApplication::exec(), 0) << "the close ends the event loop";
    // Confirms that the close really fell into the alarm. Had the presentation ended earlier, the
    // test would have shown no more than an ordinary close.
    EXPECT_TRUE(Overlay->Presentation().Running()) << "closed during the presentation";
    EXPECT_EQ(Run->News().Count(), 7);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(QFile::exists(SettingsFile())) << "saved on the way out";
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    // Watches the widget from outside, so the overlay needs no counter of its own. Qt drops the
    // filter when the counter is destroyed, and the widget goes on without it.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        // False passes the event on, so the widget is still painted; true would swallow the paint
        // that is being counted.
        return false;
    }
};

// Every handler that redraws the overlay does so only while it is shown, and the status line's
// colour waits for the next repaint.
TEST_F(MainWindowTest, HandlersRepaintTheOverlayOnlyWhileItIsShown)
{
    Make();
    Show();
    NewsList placeholder;
    placeholder.Append(PlaceholderItem(TestNow));
    Run->TakeWeek(placeholder, FeedSource::None);
    // Always answers with a colour, because a cancelled chooser changes nothing and so would give
    // no reason to repaint.
    ColorChooser = [](const QColor&, const QString&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    const auto widget = [this](const char* name) { return Find<QWidget>(name); };
    const auto click = [&](const char* name) {
        // The name is copied while the rest is captured by reference: name is a parameter that
        // ends when the helper returns, whereas widget lives as long as the test. The other
        // helpers below do the same.
        return [&, name] { QTest::mouseClick(widget(name), Qt::LeftButton); };
    };
    const auto toggle = [&](const char* name) {
        return [&, name] { static_cast<QAbstractButton*>(widget(name))->click(); };
    };
    const auto checkEntry = [&](const char* name, int entry) {
        return [&, name, entry] {
            QListWidgetItem* item = static_cast<QListWidget*>(widget(name))->item(entry);
            // Turns the entry to whichever state it does not have. It is therefore a real change
            // in both passes of the loop, whatever the pass before left behind.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        };
    };
    const auto pick = [&](const char* name) {
        return [&, name] {
            auto* list = static_cast<QComboBox*>(widget(name));
            // Takes one step up when the list stands on its last entry, where Down would change
            // nothing. A list without a selection has the index -1 and so goes down to its first
            // entry.
            QTest::keyClick(list, list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
        };
    };
    const auto period = [&] {
        const auto radios = widget("periodGroup")->findChildren<QRadioButton*>();
        // Clicks a choice that is not the current one: the third when the second is on, otherwise
        // the second. Clicking the one already chosen would be no change and ask for no repaint.
        radios[radios[1]->isChecked() ? 2 : 1]->click();
    };
    struct Case
    {
        const char* Control;
        std::function<void()> Action;
        // False marks the settings that do not change the picture at once: the leads and switches
        // of the alarms, the pause file, and the status line's colour.
        bool Repaints; // while the overlay is shown
    };
    const Case cases[] = {
        {"highColourPanel", click("highColourPanel"), true},
        {"mediumColourPanel", click("mediumColourPanel"), true},
        {"lowColourPanel", click("lowColourPanel"), true},
        {"oldColourPanel", click("oldColourPanel"), true},
        {"statusColourPanel", click("statusColourPanel"), false},
        {"columnTitleColourPanel", click("columnTitleColourPanel"), true},
        {"showImpactBox", toggle("showImpactBox"), true},
        {"showDateBox", toggle("showDateBox"), true},
        {"showCurrencyBox", toggle("showCurrencyBox"), true},
        {"showForecastBox", toggle("showForecastBox"), true},
        {"showPreviousBox", toggle("showPreviousBox"), true},
        {"showColumnTitlesBox", toggle("showColumnTitlesBox"), true},
        {"outlineTextBox", toggle("outlineTextBox"), true},
        {"currencyList", checkEntry("currencyList", 3), true},
        {"impactList", checkEntry("impactList", 2), true},
        {"periodGroup", period, true},
        {"fontList", pick("fontList"), true},
        {"fontSizeList", pick("fontSizeList"), true},
        {"columnSpaceList", pick("columnSpaceList"), true},
        {"rowSpaceList", pick("rowSpaceList"), true},
        {"dateFormatList", pick("dateFormatList"), true},
        {"alarm1LeadList", pick("alarm1LeadList"), false},
        {"alarm2LeadList", pick("alarm2LeadList"), false},
        {"alarm1Box", toggle("alarm1Box"), false},
        {"pauseFileBox", toggle("pauseFileBox"), false},
        {"refreshButton", toggle("refreshButton"), true},
    };
    PaintCounter counter(Overlay.get());
    // The same actions run twice, first with the overlay shown and then hidden. In the second pass
    // no paint at all is expected, whatever the action.
    for (const bool shown : {true, false}) {
        Overlay->setVisible(shown);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Control) + (shown ? ", overlay shown" : ", overlay hidden"));
            RunPostedEvents(); // paints already asked for are done
            counter.Paints = 0;
            c.Action();
            RunPostedEvents(); // and those the action asked for
            // Compares two truth values, not a number of paints, since Qt may join several
            // requests into one paint or split one up. Both a missing repaint and a needless one
            // fail.
            EXPECT_EQ(counter.Paints > 0, shown && c.Repaints) << counter.Paints << " paints";
        }
    }
}

// A number below the first entry cannot be shown by any radio button, and no button is then chosen
// in its place. What is saved is -1, the index for none, and not the -3 that was read.
TEST_F(MainWindowTest, APeriodBelowTheFirstEntryLeavesNoEntrySelectedAndIsSavedAsNone)
{
    WriteSettings("[Settings]\r\nRGFilter=-3\r\n");
    Make();
    Show();
    for (const QRadioButton* radio :
         Form->findChild<QWidget*>(QStringLiteral("periodGroup"))->findChildren<QRadioButton*>())
        EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
    Form->findChild<QToolButton*>(QStringLiteral("saveButton"))->click();
    EXPECT_TRUE(ReadText(SettingsFile()).startsWith(QStringLiteral("[Settings]\r\nRGFilter=-1\r\n")));
}

// An error in the start-up fetch is shown by the error report; the window is shown all the same, and
// what a fetch would do after it (ShowNews, the status bar's words) is not done.
TEST_F(MainWindowTest, AnErrorInTheStartUpFetchIsShownAndTheWindowStillShows)
{
    WriteSettings("[Settings]\r\nchkAutoStart=1\r\nchkMinimize=1\r\n");
    Make();
    Show();
    // No server and no saved week: the fetch dates a placeholder by the clock, which fails.
    Clock = []() -> TDateTime { throw std::runtime_error("The clock failed"); };
    EXPECT_TRUE(WaitUntil([] { return !ErrorsShown.isEmpty(); }, 20000));
    // Back to the working clock, TestNow, before the checks and the end of the test, which may ask
    // for the time again.
    Clock = nullptr;

    EXPECT_EQ(ErrorsShown, QStringList{QStringLiteral("The clock failed")});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Run->News().Count(), 0);
    EXPECT_FALSE(Run->FetchRunning()) << "the session is not left waiting for a fetch that failed";
    // An empty status line is the trace that ShowNews did not run; after an ordinary fetch with no
    // server it would start with the words for an unknown update time.
    EXPECT_TRUE(Overlay->StatusLine().isEmpty()) << "ShowNews ran after the error";
    EXPECT_FALSE(Form->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_TRUE(Find<QToolButton>("fetchButton")->isEnabled());
}

// A timer refetch that runs while an alarm is presented keeps the flag the scan has set: the event is
// not alarmed again.
TEST_F(MainWindowTest, ATimerRefetchDuringAnAlarmKeepsTheFlags)
{
    FeedServer server; // one HIGH USD event ten minutes from now
    Make(server.Url());
    Show();
    PressFetch();
    ASSERT_EQ(Run->News().Count(), 1);
    ASSERT_TRUE(Overlay->isVisible());
    // The served event is ten minutes ahead, which the default lead of 3 minutes would not reach.
    // With 15 the scan finds it at once.
    Settings.Edit([](SettingValues& values) { values.Display.Alarm1LeadMinutes = 15; });
    Find<QCheckBox>("alarm1Box")->setChecked(true);

    Find<QPushButton>("scanAlarmsButton")->click();
    // The rest of the test has a meaning only while the alarm is being presented, so it stops here
    // if none began.
    ASSERT_TRUE(Overlay->Presentation().Running());
    for (int tick = 1; tick <= 30; ++tick)
        Run->MinuteTick();
    WaitForFetch();
    EXPECT_TRUE(Overlay->Presentation().Running()) << "the refetch came during the presentation";
    EXPECT_EQ(server.Requests, 2);
    ASSERT_EQ(Run->News().Count(), 1);
    // The refetch brings the same event anew from the server, unmarked. The mark set by the scan
    // has to be carried over to it when the two weeks are merged.
    EXPECT_TRUE(Run->News().Item(0).AlarmTriggered) << "the refetch lost the flag set by the scan";
    // Emptied so that only what the second scan causes is counted; the first alarm may have left
    // reports of its own.
    ErrorsShown.clear();
    Find<QPushButton>("scanAlarmsButton")->click();
    EXPECT_TRUE(ErrorsShown.isEmpty()) << "the event was alarmed again after the refetch";
}

// The lock button says why it did not lock; offscreen no other window is ever found.
TEST_F(MainWindowTest, TheLockButtonSaysWhyItDidNotLock)
{
    Make();
    Show();
    const auto status = [this] { return Form->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(); };
    QToolButton* lock = Form->findChild<QToolButton*>(QStringLiteral("lockButton"));
    // Two clicks for two reasons, tried in the order in which the user meets them: first with the
    // overlay hidden, then with it shown but no window beneath it.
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
    auto* size = Form->findChild<QComboBox*>(QStringLiteral("fontSizeList"));
    // Three steps up from the default size of 12 give 15, which the box has to show without having
    // been touched itself.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Overlay.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(size->currentText(), QStringLiteral("15"));
    Form->findChild<QToolButton*>(QStringLiteral("saveButton"))->click();
    EXPECT_TRUE(ReadText(SettingsFile()).contains(QStringLiteral("Size=15\r\n")));

    // 35 is still an entry of the list and 36 is not. One step up so leaves the box without a
    // selection while the size goes on growing, and one step down finds its entry again.
    Settings.Edit([](SettingValues& values) { values.Display.NewsFontSize = 35; });
    QTest::keyClick(Overlay.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(size->currentIndex(), -1) << "36 is not in the list";
    QTest::keyClick(Overlay.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(size->currentText(), QStringLiteral("35"));
}

// With "Generate pause file" on, the file follows the week whether the overlay is shown or not:
// when the box is turned on, after a fetch, when the selection changes and at every minute.
TEST_F(MainWindowTest, ThePauseFileIsWrittenWithTheOverlayHidden)
{
    FeedServer server; // one HIGH USD event ten minutes from now
    Make(server.Url());
    Show();
    const QString pauseFile = Temp.filePath(QStringLiteral("pause.txt"));
    // The path is set while the box is still off. Turning the box on first would bring the hint to
    // choose a place instead of a file.
    Find<QLineEdit>("pauseFilePathEdit")->setText(pauseFile);
    PressFetch();
    Find<QToolButton>("closeOverlayButton")->click();
    ASSERT_FALSE(Overlay->isVisible());
    EXPECT_FALSE(QFile::exists(pauseFile)) << "not while the box is off";

    Find<QCheckBox>("pauseFileBox")->setChecked(true);
    // Kept for the comparison after the second fetch. The windows' clock stands still and the
    // server sends the same week, so the file has to come out the same to the letter.
    const QString line = ReadText(pauseFile);
    EXPECT_TRUE(line.endsWith(QStringLiteral(",Test Event,HIGH\r\n"))) << line.toStdString();

    // The selection changes while the overlay is hidden: the file follows at once.
    Find<QListWidget>("currencyList")->item(0)->setCheckState(Qt::Unchecked);
    // The deselected currency leaves the file without a line. Keeping the old line would hold a
    // reader of the file to an event the user no longer selects.
    EXPECT_EQ(ReadText(pauseFile), QString()) << "USD is no longer selected";

    Find<QListWidget>("currencyList")->item(0)->setCheckState(Qt::Checked);
    // Removed so that its content further down can only come from the fetch; without this the file
    // written when USD was selected again would satisfy the check.
    QFile::remove(pauseFile);
    // Moves past the ten seconds in which a press would show the week in hand, so that the press
    // below really downloads.
    Monotonic += 10'000;
    PressFetch();
    EXPECT_EQ(ReadText(pauseFile), line) << "written after the fetch";
    EXPECT_TRUE(ErrorsShown.isEmpty()) << ErrorsShown.join(QLatin1Char('\n')).toStdString();
}

// The controls of the "Setting" page stand apart and show their captions whole.
TEST_F(MainWindowTest, TheSettingPageShowsEveryCaptionWholeAndTheSwatchesApart)
{
    Make();
    Show();
    auto* group = Form->findChild<QGroupBox*>(QStringLiteral("periodGroup"));
    for (const QRadioButton* radio : group->findChildren<QRadioButton*>()) {
        SCOPED_TRACE(radio->text().toStdString());
        EXPECT_GE(radio->width(), radio->sizeHint().width()) << "the caption is clipped";
        EXPECT_LE(radio->geometry().right(), group->contentsRect().right());
    }
    const char* panels[] = {"highColourPanel", "mediumColourPanel", "lowColourPanel",
                            "oldColourPanel",  "statusColourPanel", "columnTitleColourPanel"};
    // Matched with the panels by position: the caption at an index belongs to the swatch at the
    // same index, and both arrays go from top to bottom of the page.
    const char* labels[] = {"highColourCaption", "mediumColourCaption", "lowColourCaption",
                            "oldColourCaption",  "statusColourCaption", "columnTitleColourCaption"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(panels[i]);
        const QRect panel = Form->findChild<QWidget*>(QLatin1String(panels[i]))->geometry();
        const QRect label = Form->findChild<QLabel*>(QLatin1String(labels[i]))->geometry();
        // One pixel is allowed because the centre of an even height is rounded.
        EXPECT_LE(std::abs(label.center().y() - panel.center().y()), 1) << "the caption stands at its swatch";
        if (i > 0) {
            const QRect above = Form->findChild<QWidget*>(QLatin1String(panels[i - 1]))->geometry();
            // QRect's bottom is the last row inside the rectangle, so a difference of 1 means
            // touching. With a swatch whose last row is 29, the next one may start at 32, which
            // leaves rows 30 and 31 free.
            EXPECT_GE(panel.top() - above.bottom(), 3) << "the swatches touch";
            EXPECT_EQ(panel.height(), above.height());
        }
    }
}

TEST_F(MainWindowTest, TheAboutPageLinksToTheProjectAndItsDonations)
{
    Make();
    // Find opens the page, so the links are built although the window is not shown.
    for (const char* name : {"websiteLink", "donationLink"}) {
        SCOPED_TRACE(name);
        const auto* label = Find<QLabel>(name);
        EXPECT_TRUE(label->text().contains(QLatin1String("<a href=\"https://kalvora.org/")));
        EXPECT_TRUE(label->openExternalLinks());
        EXPECT_FALSE(label->text().contains(QLatin1String("example")));
    }
}

// With a notification area, closing the main window hides it there and everything goes on; Quit
// (the tray's menu) and Ctrl+Q end the run, saving as a close did. Without one, closing ends it.
TEST_F(MainWindowTest, ClosingHidesTheWindowInTheNotificationAreaAndQuitEndsTheRun)
{
    // Has to come before Make, which decides there and then whether the window gets the hook.
    NotificationArea = true;
    Make();
    Show();
    Overlay->show();
    // close answers false because the window turns the event down and hides itself instead. For Qt
    // the window was not closed, and the run is not ended by it.
    EXPECT_FALSE(Form->close()) << "the close is not the end";
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Overlay->isVisible());
    EXPECT_FALSE(Form->RunHasEnded());
    EXPECT_EQ(HiddenInNotificationArea, 1);
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "nothing saved until the run ends";
    EXPECT_TRUE(Child<QTimer>(Run.get(), "MinuteTimer")->isActive()) << "the run goes on";

    Form->Quit();
    EXPECT_TRUE(Form->RunHasEnded());
    const QString saved = ReadText(SettingsFile());
    // The state is written as it is when the run ends: the main window was in the notification
    // area and the overlay on the screen. The next start reads both to bring them back.
    EXPECT_TRUE(saved.contains(QStringLiteral("MainWindowHidden=1\r\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("OverlayShown=1\r\n")));
}

TEST_F(MainWindowTest, CtrlQEndsTheRunAndSaves)
{
    NotificationArea = true;
    Make();
    Show();
    Form->activateWindow();
    // The shortcut is a key of the active window, and activation arrives through the event loop.
    // Keys sent earlier might not reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(Form->RunHasEnded());
    EXPECT_TRUE(ReadText(SettingsFile()).contains(QStringLiteral("MainWindowHidden=0\r\n")));
    // The quit did not take the way of an ordinary close: with a notification area there, that
    // would have hidden the window and let the run go on.
    EXPECT_EQ(HiddenInNotificationArea, 0);
}

// A restart brings back what was shown: the overlay with the saved week (asking the feed host
// nothing without Autostart) and the main window's place. A file without these keys starts as a
// first start.
TEST_F(MainWindowTest, ARestartBringsBackTheOverlayWithTheSavedWeek)
{
    {
        // Lives in this block only, so the server is gone before the second start. A week shown
        // later can then only be the saved one.
        FeedServer server;
        Make(server.Url());
        Show();
        PressFetch();
        ASSERT_TRUE(Overlay->isVisible());
        Form->move(123, 234);
        Form->Quit();
        ASSERT_TRUE(Form->RunHasEnded());
    }
    // As if it had followed a window that is not there at the next start.
    WriteSettings(ReadFile(SettingsFile())
                      .replace("FollowedClass=\r\n", "FollowedClass=Terminal\r\n")
                      .replace("FollowedTitle=\r\n", "FollowedTitle=EURUSD,H1\r\n"));
    // The next start, with no server at all.
    Alarms.reset();
    Form.reset();
    Overlay.reset();
    Run.reset();
    // Ending the first run told the event loops to exit, as the fixture's destructor explains.
    // Without this turn of the main loop the waits of the second start would not run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    Make(QStringLiteral("http://127.0.0.1:%1/ff_calendar_thisweek.xml").arg(RefusedPort()));
    Show();
    EXPECT_TRUE(Overlay->isVisible()) << "shown again with the saved week";
    // Tells where the week came from: read from the data folder, not downloaded.
    EXPECT_EQ(Run->Source(), FeedSource::Local);
    EXPECT_EQ(Run->News().Count(), 1);
    EXPECT_FALSE(Run->FetchRunning()) << "no fetch without Autostart";
    EXPECT_TRUE(Settings.Values().MainWindowPlaced);
    EXPECT_EQ(QPoint(Settings.Values().MainWindowLeft, Settings.Values().MainWindowTop), QPoint(123, 234));
    // The lock is looked for once the overlay is on the screen; nothing there, the status bar says so.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return Find<QLabel>("statusLabel")->text() ==
                   QStringLiteral("Not locked again: \"EURUSD,H1\" is not under the overlay's corner");
        },
        5000))
        << Find<QLabel>("statusLabel")->text().toStdString();
    // The saved window was looked for and not found. The overlay must not claim to follow
    // something, since it would then wait for the moves of a window that is not there.
    EXPECT_FALSE(Overlay->Follow().Following());
}

// At a start the main window comes back where it was, on a screen that is still there, or stays
// hidden in the notification area where it was hidden there; a first start places it beside the
// overlay's table.
TEST_F(MainWindowTest, TheMainWindowComesBackWhereItWasOrStaysInTheNotificationArea)
{
    // Started but not shown: ShowAtStart, called for each case below, decides whether and where
    // the window appears.
    Make();
    Form->Start();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Works out the first place with the same function the window is expected to use, from the
    // frame's size and not the contents', as the title bar has to fit on the screen too.
    const QPoint first = FirstPlace(
        available, Form->frameGeometry().size(),
        QRect(QPoint(Settings.Display().OverlayLeft, Settings.Display().OverlayTop), Overlay->size()));
    struct Case
    {
        const char* Name;
        bool Placed;
        QPoint Place;
        bool Hidden;
        bool NotificationArea;
        bool Shown;
        QPoint Expected;
    };
    const Case cases[] = {
        {"a first start", false, {}, false, false, true, first},
        {"where it was", true, {123, 234}, false, false, true, {123, 234}},
        {"where no screen is any more", true, {-5000, -5000}, false, false, true, first},
        {"hidden in the notification area", true, {123, 234}, true, true, false, {123, 234}},
        {"hidden there, but no notification area now", true, {123, 234}, true, false, true, {123, 234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Hidden before each case, so that its being visible afterwards is the work of this case
        // and not left over from the one before.
        Form->hide();
        Settings.Edit([&](SettingValues& values) {
            values.MainWindowPlaced = c.Placed;
            values.MainWindowLeft = c.Place.x();
            values.MainWindowTop = c.Place.y();
            values.MainWindowHidden = c.Hidden;
        });
        Form->ShowAtStart(c.NotificationArea);
        EXPECT_EQ(Form->isVisible(), c.Shown);
        // The place is checked also where the window stays hidden: it is set all the same, so that
        // the window appears there when it is brought back later.
        EXPECT_EQ(Form->pos(), c.Expected);
    }
}

TEST_F(MainWindowTest, APauseFileTurnedOnWithoutAPlaceSaysWhatToDo)
{
    Make();
    Show();
    // No path has been entered. Writing to an empty file name could only fail with a system
    // message, so the status bar names the missing step and the error report stays silent.
    Find<QCheckBox>("pauseFileBox")->setChecked(true);
    EXPECT_EQ(Find<QLabel>("statusLabel")->text(),
              QStringLiteral("Choose where the pause file goes first (the \"...\" button)"));
    EXPECT_TRUE(ErrorsShown.isEmpty()) << "no system's words in a box";
}

// Only the first page is built at start; another is built when first opened and then shows what the
// model holds, whatever changed it meanwhile. Until then the model alone is the store: what is saved,
// and what the pause file's chooser opens on, come from it.
TEST_F(MainWindowTest, PagesAreBuiltWhenFirstOpenedAndShowTheModelThen)
{
    WriteSettings(
        "[Alarm]\r\nEnable=1\r\nTimeBefore1=7\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=/data/typed.txt\r\n");
    Make();
    Show();
    // Looks with findChild and not with Find, which would open the page and so build the very
    // controls whose absence is checked in the loop below.
    EXPECT_NE(Form->findChild<QCheckBox*>(QStringLiteral("autostartBox")), nullptr);
    for (const char* name :
         {"alarm1Box", "alarm1LeadList", "keepAlarmsBox", "testAlarm1Button", "pauseFileBox",
          "pauseFilePathEdit", "emblem", "settingsFileField", "openDataFolderButton"})
        EXPECT_EQ(Form->findChild<QWidget*>(QLatin1String(name)), nullptr) << name << " is built at start";

    // Changes the model while the alarms page does not exist yet. No control can take note of it,
    // so the page has to read the model when it is built.
    Settings.Edit([](SettingValues& values) {
        values.Selected.Alarm2.Enabled = true;
        values.KeepAlarmsWhileHidden = true;
    });
    QStringList suggested;
    SaveFileChooser = [&suggested](const QString& suggestion) {
        suggested << suggestion;
        return QStringLiteral("/data/chosen.txt");
    };
    // Called directly because the button that usually does it is on a page not built yet.
    Form->ChoosePauseFile();
    EXPECT_EQ(suggested, QStringList{QStringLiteral("/data/typed.txt")})
        << "the model's path, not a control's";
    EXPECT_EQ(Settings.Values().PauseFilePath, QStringLiteral("/data/chosen.txt"));
    Find<QToolButton>("saveButton")->click();
    // Saved with the alarms and pause file pages still unbuilt. A save that collected its values
    // from the controls would lose these lines or write defaults.
    const QString saved = ReadText(SettingsFile());
    for (const char* line : {"[Alarm]\r\nEnable=1\r\n", "[Alarm2]\r\nEnable=1\r\n", "KeepWhenHidden=1\r\n",
                             "TimeBefore1=7\r\n", "MakeFile=1\r\nPauseFile=/data/chosen.txt\r\n"})
        EXPECT_TRUE(saved.contains(QLatin1String(line))) << line;

    auto* pages = Find<QTabWidget>("pages");
    pages->setCurrentWidget(Find<QWidget>("alarmsPage"));
    auto* alarm1 = Form->findChild<QCheckBox*>(QStringLiteral("alarm1Box"));
    ASSERT_NE(alarm1, nullptr);
    EXPECT_TRUE(alarm1->isVisible()) << "shown with its page at once";
    EXPECT_TRUE(alarm1->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("alarm2Box")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("keepAlarmsBox")->isChecked());
    EXPECT_EQ(Find<QComboBox>("alarm1LeadList")->currentText(), QStringLiteral("7"));
    // From here on the other direction is tried: the built page changes the model, and the edit
    // below shows that it also follows it.
    alarm1->click();
    EXPECT_FALSE(Settings.Selected().Alarm1.Enabled) << "the page's controls change the model";
    Settings.Edit([](SettingValues& values) { values.Selected.Alarm2.Enabled = false; });
    EXPECT_FALSE(Find<QCheckBox>("alarm2Box")->isChecked()) << "and show its changes";

    pages->setCurrentWidget(Find<QWidget>("pauseFilePage"));
    EXPECT_TRUE(Find<QCheckBox>("pauseFileBox")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("pauseFilePathEdit")->text(), QStringLiteral("/data/chosen.txt"));
    pages->setCurrentWidget(Find<QWidget>("alarmsPage"));
    // The same pointer as before means that coming back to the page did not build it again. The
    // count below rules out a second copy beside it.
    EXPECT_EQ(Form->findChild<QCheckBox*>(QStringLiteral("alarm1Box")), alarm1) << "built once";
    EXPECT_EQ(Form->findChildren<QCheckBox*>(QStringLiteral("alarm1Box")).size(), 1);
    EXPECT_TRUE(ErrorsShown.isEmpty()) << ErrorsShown.join(QLatin1Char('\n')).toStdString();
}

// The About page says where the program keeps its files, each path where the file is written, in
// the system's spelling, selectable; its button opens the data folder.
TEST_F(MainWindowTest, TheAboutPageSaysWhereTheFilesAreAndOpensTheDataFolder)
{
    FeedServer server; // one HIGH USD event ten minutes from now
    Make(server.Url());
    Show();
    const QString pauseFile = Temp.filePath(QStringLiteral("pause.txt"));
    // Sets up what the files need in order to be written: the pause file is turned on, and alarm 1
    // reaches the event ten minutes ahead, so that the scan has an alarm to record.
    Settings.Edit([](SettingValues& values) {
        values.PauseFileEnabled = true;
        values.Selected.Alarm1.Enabled = true;
        values.Display.Alarm1LeadMinutes = 15;
    });
    Find<QTabWidget>("pages")->setCurrentWidget(Find<QWidget>("aboutPage"));
    const auto shown = [this](const char* field) { return Find<QLineEdit>(field)->text(); };
    EXPECT_EQ(shown("pauseFileField"), QString()) << "none chosen yet";
    EXPECT_FALSE(Find<QLineEdit>("pauseFileField")->placeholderText().isEmpty());
    Settings.Edit([&pauseFile](SettingValues& values) { values.PauseFilePath = pauseFile; });
    EXPECT_EQ(shown("pauseFileField"), QDir::toNativeSeparators(pauseFile)) << "follows the model";

    // Each file is written where the page says.
    Find<QToolButton>("saveButton")->click();
    // Each step writes what the loop then looks for: the save button the settings, the fetch the
    // week, and the scan the announced alarms. The pause file follows the week by itself.
    PressFetch();
    Find<QPushButton>("scanAlarmsButton")->click();
    for (const char* field :
         {"settingsFileField", "savedWeekField", "announcedAlarmsField", "pauseFileField"}) {
        SCOPED_TRACE(field);
        auto* path = Find<QLineEdit>(field);
        EXPECT_TRUE(path->isReadOnly());
        EXPECT_TRUE(QFileInfo(path->text()).isAbsolute()) << path->text().toStdString();
        // Converting a path that already has the system's separators changes nothing, so equality
        // shows that the field is in the system's spelling.
        EXPECT_EQ(path->text(), QDir::toNativeSeparators(path->text()));
        EXPECT_TRUE(QFile::exists(QDir::fromNativeSeparators(path->text()))) << path->text().toStdString();
        path->selectAll();
        EXPECT_EQ(path->selectedText(), path->text()) << "the path can be selected and copied";
    }
    // Compared as files and not as texts, since the field may spell the path differently from the
    // helper.
    EXPECT_EQ(QFileInfo(shown("settingsFileField")), QFileInfo(SettingsFile()));

    Find<QPushButton>("openDataFolderButton")->click();
    EXPECT_EQ(FoldersOpened, QList<QUrl>{QUrl::fromLocalFile(Paths.DataFolder)});
    // The next click meets a desktop that cannot open the folder. The status bar then has to say
    // so, because otherwise nothing would happen on the screen.
    FolderOpens = false;
    Find<QPushButton>("openDataFolderButton")->click();
    EXPECT_TRUE(Find<QLabel>("statusLabel")->text().startsWith(QStringLiteral("No file manager opened ")));
}

// What the About page says of the overlay's keys is what they do.
TEST_F(MainWindowTest, TheAboutPageListsTheOverlaysKeysAsTheyWork)
{
    Make();
    Show();
    Overlay->show();
    const QString keys = Find<QLabel>("overlayKeys")->text();
    // The arrow cases are measured from here. Right, down, left and up make a round, so each case
    // rests on the one before it and the last ends at this point again.
    const QPoint start = Overlay->pos();
    struct Case
    {
        const char* Line;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::function<bool()> Done;
    };
    // The order matters: the text grows from 12 to 13 and shrinks back to 12, and Escape comes
    // last because it hides the overlay that the other keys need.
    const Case cases[] = {
        {"Arrow keys: move it by 10 pixels", Qt::Key_Right, Qt::NoModifier,
         [&] { return Overlay->pos() == start + QPoint(10, 0); }},
        {"Arrow keys: move it by 10 pixels", Qt::Key_Down, Qt::NoModifier,
         [&] { return Overlay->pos() == start + QPoint(10, 10); }},
        {"Arrow keys: move it by 10 pixels", Qt::Key_Left, Qt::NoModifier,
         [&] { return Overlay->pos() == start + QPoint(0, 10); }},
        {"Arrow keys: move it by 10 pixels", Qt::Key_Up, Qt::NoModifier,
         [&] { return Overlay->pos() == start; }},
        {"Shift+Up, Shift+Down: larger, smaller text", Qt::Key_Up, Qt::ShiftModifier,
         [&] { return Display().NewsFontSize == 13; }},
        {"Shift+Up, Shift+Down: larger, smaller text", Qt::Key_Down, Qt::ShiftModifier,
         [&] { return Display().NewsFontSize == 12; }},
        {"Escape: close it", Qt::Key_Escape, Qt::NoModifier, [&] { return !Overlay->isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_TRUE(keys.split(QLatin1Char('\n')).contains(QLatin1String(c.Line))) << keys.toStdString();
        QTest::keyClick(Overlay.get(), c.Key, c.Modifiers);
        // Waits instead of checking at once, as a move or a close may take effect only when the
        // event loop runs.
        EXPECT_TRUE(WaitUntil(c.Done, 2000));
    }
}

// The first start's place: beside the overlay's table, never under it, where the screen holds both.
TEST(FirstPlace, ClearOfTheOverlaysTableWhereTheScreenHoldsBoth)
{
    struct Case
    {
        const char* Name;
        QRect Available;
        QRect Overlay;
        bool Clear;
    };
    // The main window with its frame. The function gets a size and two rectangles and no window,
    // so screens of any size can be tried without one.
    const QSize frame(656, 520);
    const Case cases[] = {
        {"full HD, the overlay at its first place", QRect(0, 0, 1920, 1040), QRect(50, 50, 1320, 720), true},
        {"a wide screen", QRect(0, 0, 2560, 1400), QRect(50, 50, 1320, 720), true},
        {"the overlay moved to the right", QRect(0, 0, 1920, 1040), QRect(700, 100, 1320, 720), true},
        {"a screen too small for both", QRect(0, 0, 1280, 700), QRect(0, 0, 1320, 720), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect placed(FirstPlace(c.Available, frame, c.Overlay), frame);
        EXPECT_TRUE(c.Available.contains(placed));
        // At most the left 900 pixels of the overlay have to stay clear, not its whole width. On
        // the full HD screen the table covers 50 to 949, which leaves 970 pixels at the right for
        // a frame of 656; beside the whole overlay there would be only 550.
        const QRect table(c.Overlay.topLeft(), QSize(std::min(c.Overlay.width(), 900), c.Overlay.height()));
        // Both directions count: where the screen is too small, an overlap is expected. With 1280
        // pixels and a table of 900, 380 remain, too few for 656, and the window then has to stay
        // on the screen rather than clear of the table.
        EXPECT_EQ(!placed.intersects(table), c.Clear);
    }
}

TEST(ErrorReport, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn)
{
    ErrorsShown.clear();
    QObject thrower;
    QObject::connect(&thrower, &QObject::objectNameChanged,
                     [] { throw std::runtime_error("Broken handler"); });
    // The name is changed from the event loop, so the exception leaves a handler that Qt called
    // and not the body of the test. It has to pass through the application, which hands its text
    // to ShowError.
    QTimer::singleShot(0, &thrower, [&thrower] { thrower.setObjectName(QStringLiteral("x")); });
    // That the wait returns at all shows that the loop went on after the exception.
    ASSERT_TRUE(WaitUntil([] { return !ErrorsShown.isEmpty(); }));
    ASSERT_EQ(ErrorsShown.size(), 1);
    EXPECT_EQ(ErrorsShown[0], QStringLiteral("Broken handler"));
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen also when run by hand or listed without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform is chosen above, since Qt reads that variable when the
    // application object is made, and before any test, since no widget may exist without one.
    KalvoraApplication app(argc, argv);
    // Takes the place of the program's own way of showing an error, so that a failing handler adds
    // a line to the list and no message box stops the run.
    app.ShowError = [](const QString& message) { ErrorsShown << message; };
    // The window takes the application's font, as the program's visual style sets it.
    QApplication::setFont(MainWindowFont());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
