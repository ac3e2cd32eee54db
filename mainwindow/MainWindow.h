// The main window: the toolbar, the pages "Setting", "Alarms", "Pause file" and "About", and the
// status bar. It is a view of the settings in hand (the model) and of the session: its controls show
// the model and the user's changes go into it; its buttons call the session and the overlay, and
// the status bar says what they did. The pages other than the first are built when first opened.
#pragma once

#include "news/FeedRetrieval.h"
#include "settings/Folders.h"
#include "settings/Settings.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QUrl;
class CheckList;
class ColourPanel;
class OverlayWindow;
class RadioGroup;
class Session;
class SettingsModel;
enum class FetchCause;

// The parts of the main window that wait for a person; tests put their own in their place. Each one
// left empty is the program's own.
struct MainWindowHooks
{
    // The colour chooser: opens on initial, titled title; answers nothing when the user cancels.
    std::function<std::optional<QColor>(const QColor& initial, const QString& title)> ColorChooser;
    // The pause file's chooser: opens on suggested; an empty answer is a cancel.
    std::function<QString(const QString& suggested)> SaveFileChooser;
    // The general error report for errors of this window's handlers (a message box captioned
    // "Kalvora"); they are caught in the handler so they never unwind through Qt's event delivery.
    std::function<void(const QString& message)> ErrorReport;
    // Whether closing the window hides it in the desktop's notification area (the run goes on): true
    // where there is one (it says so the first time). Left empty, closing ends the run.
    std::function<bool()> HideInNotificationArea;
    // Opens a folder in the desktop's file manager (the About page's button); false when nothing
    // could open it.
    std::function<bool(const QUrl& folder)> OpenFolder;
    // The Week page's export chooser (opens on suggested; empty is a cancel), and the lead time asked
    // for a one-off alarm (the event's text and the suggested minutes; nothing is a cancel).
    std::function<QString(const QString& suggested)> ExportFileChooser;
    std::function<std::optional<int>(const QString& eventText, int suggested)> ChooseLead;
};

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // session, overlay and folders outlive the window; the folders are already fixed.
    MainWindow(Session& session, OverlayWindow& overlay, const Folders& folders, MainWindowHooks hooks = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Starts the run: reads the settings file into the model, starts the session, and with
    // Autostart selects USD and fetches (from the event loop, once this call has returned).
    void Start();

    // Shows the window where it was at the end of the last run, on a screen that is still there (at
    // a first start beside the overlay's table rather than under it), or leaves it hidden when it was
    // hidden in the notification area and there is one (inNotificationArea).
    void ShowAtStart(bool inNotificationArea);
    // Ends the run as the user asks (Quit in the tray's menu, Ctrl+Q): saves the settings when "Save
    // settings on exit" is on (a failed save is reported and the run goes on) and ends the program.
    void Quit();
    // Ends the run as the system asks (SIGTERM, SIGINT): saves the settings when "Save settings on
    // exit" is on and ends the program, at once, also before its event loop runs or while a box is
    // open. A failed save is reported on standard error and the program ends with status 1; no box
    // waits for a person.
    void EndForTerminationSignal();
    // The run has ended (closed by the user or ended by the system), possibly before the event loop
    // ran: the caller must not start the loop then. ExitStatus is the program's exit status.
    bool RunHasEnded() const { return Ending; }
    int ExitStatus() const { return Status; }

    // Shows text in the status bar, with detail (the whole story) as its tooltip.
    void ShowStatus(const QString& text, const QString& detail = {});

    // The words for alarms that will not come while the overlay is hidden.
    static QString AlarmsPausedText();
    // What the About page says of the overlay's keys, one line each.
    static QStringList OverlayKeysText();

    // The settings file <-> the model.
    void LoadSettings();
    void SaveSettings();

    // The commands of the toolbar, the pages' buttons and the tray icon's menu.
    // Downloads the week (or falls back to the saved one) and shows the overlay when the list has
    // items; a press within 10 s of the last download shows the week in hand.
    void Fetch();
    void SaveNow();
    void RepaintOverlay();
    // Closes the overlay, also when it is already hidden.
    void CloseOverlay();
    // Presents alarm alarmId (1 or 2) at once while the overlay is shown, or says why not.
    void TestAlarm(int alarmId);
    // The hidden diagnostic commands: the seven test items in place of the list, one alarm scan.
    void AddTestNews();
    void ScanAlarms();
    // Locks the overlay to the window beneath it or releases it; says why when nothing was locked.
    void ToggleFollow();
    void ChoosePauseFile();
    void OpenDataFolder();

    // The overlay, as the tray icon's menu drives it: shown with the list as it is (or, with an
    // empty list, after a fetch), and whether it is shown.
    void ShowOverlay();
    bool OverlayVisible() const;
    // Restored, raised and activated, as a second start or the tray icon asks.
    void BringToFront();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls in their layouts, each connected to what it changes (MainWindowPages.cpp). The
    // window, the toolbar, the status bar and the first page are built at once; another page when
    // it is first opened, showing the model's values.
    void BuildWindow();
    void BuildToolbar();
    void BuildPage(int index);
    void BuildSettingPage();
    void BuildAlarmsPage();
    void BuildPauseFilePage();
    void BuildAboutPage();
    void BuildStatusBar();
    void ConnectSelectionBoxes(const QWidget* page);
    void ConnectOwnBox(QCheckBox* box, bool SettingValues::*field);
    void ConnectNumberList(QComboBox* list, int DisplaySettings::*target);
    void ConnectCommand(QAbstractButton* button, std::function<void()> run);
    void ConnectRun();

    // The model's values into the controls that are built, without running the controls' change
    // handlers.
    void ShowSettings();
    void ShowSettingPage(const SettingValues& values);
    void ShowAlarmsPage(const SettingValues& values);
    void ShowPauseFilePage(const SettingValues& values);
    void ShowAboutPage(const SettingValues& values);
    // A check box that shows a selection, and that selection's field.
    struct SelectionBox
    {
        QCheckBox* MainWindow::*Box;
        bool& (*Field)(Selections&);
    };
    static const std::vector<SelectionBox>& SelectionBoxes();
    // The check boxes on page that show a selection.
    void ShowSelectionBoxes(const QWidget* page, const Selections& selected);
    // The Setting page's lists select the model's entries.
    void SelectListEntries();
    QString SettingsPath() const;

    // Runs step; an error it raises goes to ErrorReport. False when it raised one.
    bool Reported(const std::function<void()>& step);
    void EndRun(int status);

    // The status bar's alarm label says whether the alarm checks are paused.
    void ShowAlarmState();
    // Keeps an open dialog or message box above the overlay, which was just raised.
    void RaiseOpenDialog();
    // Shows the overlay with the list, in front (unless it gives way to this window).
    void PresentOverlay();
    // What the next start brings back: whether the overlay and this window are shown, where this
    // window is, the window the overlay follows; put into the model before the settings are saved.
    void RecordSetUp();
    // A restart's overlay and lock (Start).
    void RestoreSetUp();
    // Saves (when asked to) and ends: false when the save failed (reported), and the run goes on.
    bool SaveAndEnd();
    void FetchEnded(const FetchResult& result, FetchCause cause);
    void ChooseColor(ColourPanel* panel, TColor DisplaySettings::*target);
    void PickNumber(QComboBox* list, int DisplaySettings::*target);
    void PickText(QComboBox* list, QString DisplaySettings::*target);

    QWidget* Toolbar = nullptr;
    QToolButton* FetchButton = nullptr;
    QToolButton* RefreshButton = nullptr;
    QToolButton* CloseOverlayButton = nullptr;
    QToolButton* LockButton = nullptr;
    QToolButton* SaveButton = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* SettingPage = nullptr;
    QWidget* AlarmsPage = nullptr;
    QWidget* PauseFilePage = nullptr;
    QWidget* AboutPage = nullptr;
    QLabel* StatusBar = nullptr;   // the version, right-aligned, under the two labels
    QLabel* AlarmLabel = nullptr;  // the last alarm scan's time, or that the alarms are paused
    QLabel* StatusLabel = nullptr; // what a command did, or why it did nothing

    QCheckBox* AutoMinimizeBox = nullptr;
    QCheckBox* AutostartBox = nullptr;
    QCheckBox* SaveOnExitBox = nullptr;
    ColourPanel* HighColourPanel = nullptr;
    ColourPanel* MediumColourPanel = nullptr;
    ColourPanel* LowColourPanel = nullptr;
    ColourPanel* OldColourPanel = nullptr;
    ColourPanel* StatusColourPanel = nullptr;
    ColourPanel* ColumnTitleColourPanel = nullptr;
    RadioGroup* PeriodGroup = nullptr;
    QCheckBox* ShowColumnTitlesBox = nullptr;
    QCheckBox* ShowImpactBox = nullptr;
    QCheckBox* ShowDateBox = nullptr;
    QCheckBox* ShowCurrencyBox = nullptr;
    QCheckBox* ShowForecastBox = nullptr;
    QCheckBox* ShowPreviousBox = nullptr;
    CheckList* ImpactList = nullptr;
    CheckList* CurrencyList = nullptr;
    QComboBox* FontList = nullptr;
    QComboBox* FontSizeList = nullptr;
    QComboBox* ColumnSpaceList = nullptr;
    QComboBox* RowSpaceList = nullptr;
    QComboBox* DateFormatList = nullptr;

    QCheckBox* Alarm1Box = nullptr;
    QComboBox* Alarm1LeadList = nullptr;
    QCheckBox* Alarm1VisualBox = nullptr;
    QCheckBox* Alarm1SoundBox = nullptr;
    QCheckBox* Alarm1HighBox = nullptr;
    QCheckBox* Alarm1MediumBox = nullptr;
    QCheckBox* Alarm1LowBox = nullptr;
    QCheckBox* Alarm2Box = nullptr;
    QComboBox* Alarm2LeadList = nullptr;
    QCheckBox* Alarm2VisualBox = nullptr;
    QCheckBox* Alarm2SoundBox = nullptr;
    QCheckBox* Alarm2HighBox = nullptr;
    QCheckBox* Alarm2MediumBox = nullptr;
    QCheckBox* Alarm2LowBox = nullptr;
    QToolButton* TestAlarm1Button = nullptr;
    QToolButton* TestAlarm2Button = nullptr;
    QPushButton* AddTestNewsButton = nullptr;
    QPushButton* ScanAlarmsButton = nullptr;

    QCheckBox* PauseFileBox = nullptr;
    QCheckBox* KeepAlarmsBox = nullptr;
    QLineEdit* PauseFilePathEdit = nullptr;
    QPushButton* ChoosePauseFileButton = nullptr;

    QLabel* Emblem = nullptr;
    QLineEdit* SettingsFileField = nullptr;
    QLineEdit* SavedWeekField = nullptr;
    QLineEdit* AnnouncedAlarmsField = nullptr;
    QLineEdit* PauseFileField = nullptr;
    QPushButton* OpenDataFolderButton = nullptr;

    Session& Run;
    SettingsModel& Settings;
    OverlayWindow& Overlay;
    const Folders& Paths;
    MainWindowHooks Hooks;
    bool Ending = false;            // the run has ended; nothing more is shown
    bool SoundFailureShown = false; // a sound that could not be played is said once
    bool FollowToRestore = false;   // the overlay's lock of the last run is restored at its next show
    bool FollowNoticeShown = false; // the status bar explains why nothing was followed
    int Status = 0;
};
