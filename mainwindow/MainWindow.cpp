// The main window's handlers: the settings between the file, the model and the controls, the
// commands of the toolbar and the pages, what the session and the overlay announce, and the run's
// minimise and close. Its controls are built in MainWindowPages.cpp.
#include "mainwindow/MainWindow.h"

#include "desktop/CloseRequests.h"
#include "desktop/MessageBox.h"
#include "mainwindow/EventActions.h"
#include "mainwindow/MainWindowParts.h"
#include "news/TNewsItem.h"
#include "overlay/OverlayWindow.h"
#include "platform/StandardDescriptors.h"
#include "session/Session.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <utility>

namespace {

void SetChecked(QListWidget* list, int entry, bool on)
{
    list->item(entry)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Selects the entry equal to text regardless of letter case, or none; the change handlers, bound
// to the user's picks only, do not run.
void SelectEntry(QComboBox* list, const QString& text)
{
    list->setCurrentIndex(list->findText(text, Qt::MatchFixedString));
}

} // namespace

MainWindow::MainWindow(Session& session, OverlayWindow& overlay, const Folders& folders,
                       MainWindowHooks hooks, QWidget* parent)
    : QWidget(parent), Run(session), Settings(session.Settings()), Overlay(overlay), Paths(folders),
      Hooks(std::move(hooks))
{
    if (!Hooks.ColorChooser)
        Hooks.ColorChooser = ChooseColorInDialog;
    if (!Hooks.SaveFileChooser)
        Hooks.SaveFileChooser = [](const QString& suggested) { return ChooseSaveFileInDialog(suggested); };
    if (!Hooks.ChooseLead)
        Hooks.ChooseLead = ChooseLeadInDialog;
    if (!Hooks.ErrorReport)
        Hooks.ErrorReport = [](const QString& message) { ShowMessageBox(message, QMessageBox::Critical); };
    if (!Hooks.OpenFolder)
        Hooks.OpenFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    BuildWindow();
    ShowSettings();
    ConnectRun();
    // Ctrl+Q ends the run, as Quit in the tray's menu does; closing the window may only hide it. Spelt
    // out: the standard Quit key is empty on Windows.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quitShortcut"));
    connect(quit, &QShortcut::activated, this, [this] { Reported([this] { Quit(); }); });
    // While the user works in this window or a dialog it opened, the overlay gives way to it; when
    // another application (or the overlay) is active, the overlay is on top again.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        const bool ours = focus != nullptr && focus != Overlay.windowHandle();
        Overlay.GiveWay(ours);
        if (ours)
            if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != &Overlay)
                active->raise();
    });
}

MainWindow::~MainWindow() = default;

// ---- What the session, the model and the overlay announce

void MainWindow::ConnectRun()
{
    connect(&Settings, &SettingsModel::Changed, this, &MainWindow::ShowSettings);
    // A pause file turned on without a place for it says what to do.
    connect(&Settings, &SettingsModel::Changed, this, [this](const SettingValues& before) {
        const SettingValues& now = Settings.Values();
        if (now.PauseFileEnabled && !before.PauseFileEnabled && TrimControls(now.PauseFilePath).isEmpty())
            ShowStatus(QStringLiteral("Choose where the pause file goes first (the \"...\" button)"));
    });
    connect(&Run, &Session::FetchStarted, this, [this] {
        // The window keeps running during the download: it says so, and the button waits for it.
        FetchButton->setEnabled(false);
        ShowStatus(QStringLiteral("Fetching the calendar…"));
    });
    connect(&Run, &Session::FetchEnded, this, &MainWindow::FetchEnded);
    connect(&Run, &Session::AlarmsChecked, AlarmLabel, &QLabel::setText);
    connect(&Run, &Session::AlarmStateChanged, this, &MainWindow::ShowAlarmState);
    connect(&Run, &Session::PauseFileFailed, this, [this](const QString& message) {
        // A box inside the handler of the change that caused it would hold that handler up.
        QMetaObject::invokeMethod(
            this, [this, message] { Hooks.ErrorReport(message); }, Qt::QueuedConnection);
    });

    // The overlay's row under the mouse offers its event's actions, as the Week page's rows do.
    connect(&Overlay, &OverlayWindow::EventMenuRequested, this,
            [this](const TNewsItem& event, const QPoint& place) {
                OpenEventActions(this, Run, event, place, Hooks.ChooseLead);
            });
    connect(&Overlay, &OverlayWindow::NewsShown, this, [this] {
        if (Settings.Values().MinimizeOnNews)
            setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    });
    // The lock button shows "Lock" while the overlay follows a window, "Unlock" otherwise; a word
    // on why nothing was followed goes when following starts or ends.
    connect(&Overlay, &OverlayWindow::FollowModeSet, this, [this](bool on) {
        LockButton->setIcon(ToolbarPicture(on ? "Lock" : "Unlock"));
        if (FollowNoticeShown)
            ShowStatus(QString());
        FollowNoticeShown = false;
    });
    connect(&Overlay, &OverlayWindow::AlarmSoundFailed, this, [this](const QString& reason) {
        if (SoundFailureShown)
            return;
        SoundFailureShown = true;
        // Short enough for the status bar; the whole sentence in its tooltip.
        ShowStatus(QStringLiteral("No alarm sound: %1").arg(reason),
                   QStringLiteral("The alarm sound could not be played: %1").arg(reason));
    });
}

void MainWindow::FetchEnded(const FetchResult& result, FetchCause cause)
{
    FetchButton->setEnabled(true);
    if (Ending || !result.Attempted)
        return;
    const TDateTime now = Run.Now();
    const int count = Run.News().Count();
    ShowStatus(FetchStatusSummary(result, count, now), FetchStatusText(result, count, now));
    // A refetch of the timer or the clock leaves an overlay closed meanwhile closed.
    const bool asked = cause == FetchCause::Press || cause == FetchCause::Start;
    if (result.HasItems && (asked || OverlayVisible()))
        PresentOverlay();
    else if (asked)
        Overlay.ShowNews(); // the status line and the place are brought up to date all the same
}

// ---- Settings

const std::vector<MainWindow::SelectionBox>& MainWindow::SelectionBoxes()
{
    using W = MainWindow;
    static const std::vector<SelectionBox> boxes = {
        {&W::ShowImpactBox, [](Selections& s) -> bool& { return s.DispImpact; }},
        {&W::ShowDateBox, [](Selections& s) -> bool& { return s.DispDate; }},
        {&W::ShowCurrencyBox, [](Selections& s) -> bool& { return s.DispCurrency; }},
        {&W::ShowForecastBox, [](Selections& s) -> bool& { return s.DispForecast; }},
        {&W::ShowPreviousBox, [](Selections& s) -> bool& { return s.DispPrevious; }},
        {&W::ShowColumnTitlesBox, [](Selections& s) -> bool& { return s.DispColumnHeader; }},
        {&W::Alarm1Box, [](Selections& s) -> bool& { return s.Alarm1.Enabled; }},
        {&W::Alarm1VisualBox, [](Selections& s) -> bool& { return s.Alarm1.Visual; }},
        {&W::Alarm1SoundBox, [](Selections& s) -> bool& { return s.Alarm1.Sound; }},
        {&W::Alarm1HighBox, [](Selections& s) -> bool& { return s.Alarm1.High; }},
        {&W::Alarm1MediumBox, [](Selections& s) -> bool& { return s.Alarm1.Medium; }},
        {&W::Alarm1LowBox, [](Selections& s) -> bool& { return s.Alarm1.Low; }},
        {&W::Alarm2Box, [](Selections& s) -> bool& { return s.Alarm2.Enabled; }},
        {&W::Alarm2VisualBox, [](Selections& s) -> bool& { return s.Alarm2.Visual; }},
        {&W::Alarm2SoundBox, [](Selections& s) -> bool& { return s.Alarm2.Sound; }},
        {&W::Alarm2HighBox, [](Selections& s) -> bool& { return s.Alarm2.High; }},
        {&W::Alarm2MediumBox, [](Selections& s) -> bool& { return s.Alarm2.Medium; }},
        {&W::Alarm2LowBox, [](Selections& s) -> bool& { return s.Alarm2.Low; }},
    };
    return boxes;
}

void MainWindow::ShowSettings()
{
    // The model is the store: each page that is built shows it, the others when they are built.
    const SettingValues& values = Settings.Values();
    ShowSettingPage(values);
    ShowAlarmsPage(values);
    ShowPauseFilePage(values);
    ShowAboutPage(values);
    ShowAlarmState();
}

void MainWindow::ShowSettingPage(const SettingValues& values)
{
    // Every control takes the model's value without telling the model again (the lists are bound
    // to the user's picks only).
    const QSignalBlocker blockers[] = {QSignalBlocker(CurrencyList), QSignalBlocker(ImpactList),
                                       QSignalBlocker(PeriodGroup),  QSignalBlocker(AutoMinimizeBox),
                                       QSignalBlocker(AutostartBox), QSignalBlocker(SaveOnExitBox)};
    const Selections& selected = values.Selected;
    for (std::size_t j = 0; j < selected.Countries.size(); ++j)
        SetChecked(CurrencyList, int(j), selected.Countries[j]);
    for (std::size_t j = 0; j < selected.Impact.size(); ++j)
        SetChecked(ImpactList, int(j), selected.Impact[j]);
    PeriodGroup->SetItemIndex(selected.Filter);
    ShowSelectionBoxes(SettingPage, selected);
    AutoMinimizeBox->setChecked(values.MinimizeOnNews);
    AutostartBox->setChecked(values.Autostart);
    SaveOnExitBox->setChecked(values.SaveOnExit);

    const DisplaySettings& display = values.Display;
    HighColourPanel->SetColor(display.HighColor);
    MediumColourPanel->SetColor(display.MediumColor);
    LowColourPanel->SetColor(display.LowColor);
    OldColourPanel->SetColor(display.OldColor);
    StatusColourPanel->SetColor(display.StatusHeaderColor);
    ColumnTitleColourPanel->SetColor(display.ColumnHeaderColor);
    SelectListEntries();
}

void MainWindow::ShowAlarmsPage(const SettingValues& values)
{
    if (KeepAlarmsBox == nullptr)
        return;
    const QSignalBlocker blocker(KeepAlarmsBox);
    ShowSelectionBoxes(AlarmsPage, values.Selected);
    KeepAlarmsBox->setChecked(values.KeepAlarmsWhileHidden);
    SelectEntry(Alarm1LeadList, QString::number(values.Display.Alarm1LeadMinutes));
    SelectEntry(Alarm2LeadList, QString::number(values.Display.Alarm2LeadMinutes));
}

void MainWindow::ShowPauseFilePage(const SettingValues& values)
{
    if (PauseFileBox == nullptr)
        return;
    const QSignalBlocker blockers[] = {QSignalBlocker(PauseFileBox), QSignalBlocker(PauseFilePathEdit)};
    PauseFileBox->setChecked(values.PauseFileEnabled);
    if (PauseFilePathEdit->text() != values.PauseFilePath)
        PauseFilePathEdit->setText(values.PauseFilePath);
}

void MainWindow::ShowAboutPage(const SettingValues& values)
{
    if (PauseFileField == nullptr)
        return;
    ShowPath(PauseFileField, TrimControls(values.PauseFilePath));
}

void MainWindow::ShowSelectionBoxes(const QWidget* page, const Selections& selected)
{
    Selections shown = selected;
    for (const SelectionBox& box : SelectionBoxes()) {
        QCheckBox* control = this->*box.Box;
        if (control == nullptr || !page->isAncestorOf(control))
            continue;
        const QSignalBlocker blocker(control);
        control->setChecked(box.Field(shown));
    }
}

void MainWindow::SelectListEntries()
{
    const DisplaySettings& display = Settings.Display();
    SelectEntry(FontList, display.NewsFontName);
    // A stored family that is not installed ("Arial" on most Linux systems): the box shows the family
    // the overlay draws with instead, and the stored name is kept until the user picks another.
    if (FontList->currentIndex() < 0)
        SelectEntry(FontList, QFontInfo(QFont(display.NewsFontName)).family());
    SelectEntry(FontSizeList, QString::number(display.NewsFontSize));
    SelectEntry(ColumnSpaceList, QString::number(display.ColumnSpace));
    SelectEntry(RowSpaceList, QString::number(display.RowSpace));
    SelectEntry(DateFormatList, display.DisplayDateFormat);
}

QString MainWindow::SettingsPath() const
{
    return Paths.DataFolder + QString::fromLatin1(SettingsFileName);
}

void MainWindow::LoadSettings()
{
    Settings.Replace(LoadSettingsFile(SettingsPath()));
}

void MainWindow::SaveSettings()
{
    SaveSettingsFile(SettingsPath(), Settings.Values());
}

// ---- Editing handlers

bool MainWindow::Reported(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Hooks.ErrorReport(QString::fromUtf8(error.what()));
        return false;
    }
}

void MainWindow::ShowStatus(const QString& text, const QString& detail)
{
    StatusLabel->setText(text);
    StatusLabel->setToolTip(detail.isEmpty() ? text : detail);
}

void MainWindow::RaiseOpenDialog()
{
    if (QWidget* dialog = QApplication::activeModalWidget())
        dialog->raise();
}

bool MainWindow::OverlayVisible() const
{
    return Overlay.isVisible();
}

void MainWindow::ChooseColor(ColourPanel* panel, TColor DisplaySettings::*target)
{
    // The chooser opens on the panel's own colour, titled with the colour it edits: opened on
    // black, an OK without a pick made the rows see-through.
    const std::optional<QColor> chosen =
        Hooks.ColorChooser(ToQColor(panel->Color()), panel->accessibleName());
    if (!chosen)
        return;
    const TColor colour = FromQColor(*chosen);
    Settings.Edit([&](SettingValues& values) { values.Display.*target = colour; });
}

void MainWindow::PickNumber(QComboBox* list, int DisplaySettings::*target)
{
    const int number = list->currentText().toInt();
    Settings.Edit([&](SettingValues& values) { values.Display.*target = number; });
}

void MainWindow::PickText(QComboBox* list, QString DisplaySettings::*target)
{
    const QString text = list->currentText();
    Settings.Edit([&](SettingValues& values) { values.Display.*target = text; });
}

// ---- Toolbar and test buttons

void MainWindow::ShowOverlay()
{
    if (Run.News().Count() > 0)
        PresentOverlay();
    else
        Fetch();
}

void MainWindow::BringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::PresentOverlay()
{
    Overlay.ShowNews();
    Overlay.show();
    if (!Overlay.GivesWay())
        Overlay.raise();
    // Only a minimised overlay is restored: setting the state of a mapped window anew makes Qt's X11
    // layer complain on the console.
    if (Overlay.windowState() & Qt::WindowMinimized)
        Overlay.setWindowState(Overlay.windowState() & ~Qt::WindowMinimized);
    RaiseOpenDialog();
    if (FollowToRestore) {
        FollowToRestore = false;
        // Once the overlay is on the screen: the window under its corner is looked for then.
        QTimer::singleShot(0, this, [this] {
            const SettingValues& values = Settings.Values();
            if (!Overlay.RestoreFollow(
                    {values.FollowedClass.toStdString(), values.FollowedTitle.toStdString()}))
                ShowStatus(QStringLiteral("Not locked again: \"%1\" is not under the overlay's corner")
                               .arg(values.FollowedTitle));
        });
    }
}

void MainWindow::Fetch()
{
    switch (Run.Fetch(FetchCause::Press)) {
    case Session::FetchAnswer::Started:
    case Session::FetchAnswer::UnderWay:
        break;
    case Session::FetchAnswer::TooSoon:
        ShowStatus(QStringLiteral("Fetched less than 10 s ago: showing the week in hand"));
        if (Run.News().Count() > 0)
            PresentOverlay();
        else
            Overlay.ShowNews();
        break;
    }
}

void MainWindow::SaveNow()
{
    SaveSettings();
}

void MainWindow::RepaintOverlay()
{
    Overlay.Repaint();
    Run.RewritePauseFile();
}

void MainWindow::CloseOverlay()
{
    Overlay.close();
    ShowAlarmState();
}

void MainWindow::TestAlarm(int alarmId)
{
    if (OverlayVisible())
        Overlay.PresentAlarm(alarmId == 1 ? Paths.Alarm1ImageFile : Paths.Alarm2ImageFile, alarmId);
    else
        ShowStatus(QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

void MainWindow::AddTestNews()
{
    Run.ShowTestNews();
}

void MainWindow::ScanAlarms()
{
    Run.CheckAlarms();
}

void MainWindow::ToggleFollow()
{
    const bool following = Overlay.Follow().Following();
    Overlay.ToggleFollow();
    if (following || Overlay.Follow().Following())
        return;
    ShowStatus(OverlayVisible() ? QStringLiteral("No window under the overlay's top-left corner to follow")
                                : QStringLiteral("Show the overlay (Fetch) to lock it to a window"));
    FollowNoticeShown = true;
}

void MainWindow::ChoosePauseFile()
{
    // Opens on the file chosen before, or suggests one in the data folder.
    const QString typed = Settings.Values().PauseFilePath.trimmed();
    const QString suggested = typed.isEmpty() ? Paths.DataFolder + QStringLiteral("pause.txt") : typed;
    const QString fileName = Hooks.SaveFileChooser(suggested);
    if (fileName.isEmpty())
        return;
    // Shown and kept with the system's separators (backslashes on Windows).
    Settings.Edit(
        [&fileName](SettingValues& values) { values.PauseFilePath = QDir::toNativeSeparators(fileName); });
    // A place chosen (not typed) is written at once.
    Run.RewritePauseFile();
}

void MainWindow::OpenDataFolder()
{
    if (!Hooks.OpenFolder(QUrl::fromLocalFile(Paths.DataFolder)))
        ShowStatus(
            QStringLiteral("No file manager opened %1").arg(QDir::toNativeSeparators(Paths.DataFolder)));
}

// ---- Alarms

QString MainWindow::AlarmsPausedText()
{
    return QStringLiteral("Alarms paused while the overlay is hidden");
}

QStringList MainWindow::OverlayKeysText()
{
    return {QStringLiteral("Arrow keys: move it by 10 pixels"),
            QStringLiteral("Shift+Up, Shift+Down: larger, smaller text"), QStringLiteral("Escape: close it")};
}

void MainWindow::ShowAlarmState()
{
    // The label otherwise holds the last scan's time, which the next scan writes again.
    if (Run.AlarmsPaused())
        AlarmLabel->setText(AlarmsPausedText());
    else if (AlarmLabel->text() == AlarmsPausedText())
        AlarmLabel->clear();
}

// ---- Start, minimise, close

void MainWindow::Start()
{
    LoadSettings();
    Pages->setCurrentIndex(0);
    FontList->clear();
    FontList->addItems(QFontDatabase::families());
    SelectListEntries();
    AlarmLabel->clear();
    ShowAlarmState();
    Run.Start();
    RestoreSetUp();
    if (Settings.Values().Autostart) {
        // Autostart selects USD, as it always did and as the service does; saved with the rest.
        Settings.Edit([](SettingValues& values) { values.Selected = RunningSelections(values); });
        // The fetch starts from the event loop, once the window is up.
        QTimer::singleShot(0, this, [this] {
            if (!Ending)
                Reported([this] { Run.Fetch(FetchCause::Start); });
        });
    } else {
        ShowStatus(QStringLiteral("Press Fetch (first button) to download this week's calendar"));
    }
}

void MainWindow::RestoreSetUp()
{
    const SettingValues& values = Settings.Values();
    FollowToRestore = !values.FollowedClass.isEmpty() || !values.FollowedTitle.isEmpty();
    // The overlay shown at the end is shown again with the saved week; Autostart's fetch shows it
    // anyway, with the week from the server.
    if (values.OverlayShown && !values.Autostart && Run.ShowSavedWeek())
        PresentOverlay();
}

void MainWindow::ShowAtStart(bool inNotificationArea)
{
    const SettingValues& setUp = Settings.Values();
    const QRect placed(QPoint(setUp.MainWindowLeft, setUp.MainWindowTop), frameGeometry().size());
    const QScreen* screen = QGuiApplication::screenAt(placed.center());
    if (setUp.MainWindowPlaced && screen != nullptr && screen->availableGeometry().intersects(placed))
        move(placed.topLeft());
    else if (const QScreen* primary = QGuiApplication::primaryScreen())
        move(FirstPlace(primary->availableGeometry(), frameGeometry().size(),
                        QRect(QPoint(setUp.Display.OverlayLeft, setUp.Display.OverlayTop), Overlay.size())));
    if (!(setUp.MainWindowHidden && inNotificationArea))
        show();
}

void MainWindow::RecordSetUp()
{
    const WindowSystem::WindowName followed = Overlay.Follow().TargetName();
    const QPoint place = pos();
    const bool hidden = !isVisible();
    const bool overlayShown = Overlay.isVisible();
    Settings.Edit([&](SettingValues& values) {
        values.OverlayShown = overlayShown;
        values.MainWindowHidden = hidden;
        values.MainWindowPlaced = true;
        values.MainWindowLeft = place.x();
        values.MainWindowTop = place.y();
        values.FollowedClass = QString::fromStdString(followed.Class);
        values.FollowedTitle = QString::fromStdString(followed.Title);
    });
}

bool MainWindow::SaveAndEnd()
{
    RecordSetUp();
    if (Settings.Values().SaveOnExit && !Reported([this] { SaveSettings(); }))
        return false;
    EndRun(0);
    return true;
}

void MainWindow::Quit()
{
    if (!Ending)
        SaveAndEnd();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising the main window keeps the overlay in view.
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !OverlayVisible())
        return;
    Overlay.showNormal();
    Overlay.raise();
    Overlay.activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Another program asking Kalvora to close (Windows' taskkill) ends it as a termination signal does.
    if (!Ending && !CloseAskedByTheUser()) {
        EndForTerminationSignal();
        event->accept();
        return;
    }
    // Where there is a notification area, closing hides the window there and the run goes on.
    if (!Ending && Hooks.HideInNotificationArea && Hooks.HideInNotificationArea()) {
        event->ignore();
        hide();
        return;
    }
    // A failed save is reported and the window stays open.
    if (!Ending && !SaveAndEnd()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::EndForTerminationSignal()
{
    if (Ending)
        return;
    int status = 0;
    RecordSetUp();
    if (Settings.Values().SaveOnExit) {
        try {
            SaveSettings();
        } catch (const std::exception& error) {
            // Nobody may be there to answer a box: a logout or a service stop must not wait.
            WriteStandardError(QStringLiteral("Kalvora: %1\n").arg(QString::fromUtf8(error.what())));
            status = 1;
        }
    }
    EndRun(status);
}

void MainWindow::EndRun(int status)
{
    Ending = true;
    Status = status;
    // The windows go at once, whatever the program still does before it ends.
    hide();
    Overlay.hide();
    // Every event loop ends, a modal box's included, and none starts again.
    QCoreApplication::exit(status);
}
