// The main window: toolbar, the pages "Setting", "Alarms", "Pause file" and "About", the status
// bar, the two timers, and the handlers that edit the settings and drive a run (show, minimise,
// close). Its controls are the store of the settings that live in controls; the overlay reads them
// through MainWindowLink and announces what happened to it by its signals.
#pragma once

#include "desktop/Notifications.h"
#include "overlay/MainWindowLink.h"
#include "platform/DateTime.h"
#include "settings/SharedValues.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TColorPanel;
class TFormTransparent;
class TRadioGroup;
class QSystemTrayIcon;
struct TNewsItem;
struct SettingValues;

// The parts of the main window that wait for a person or read the clock; tests put their own in
// their place. Each one left empty is the program's own.
struct TFormMainHooks
{
    // The colour chooser: opens on initial, titled title; answers nothing when the user cancels.
    std::function<std::optional<QColor>(const QColor& initial, const QString& title)> ColorChooser;
    // The pause file's chooser: opens on suggested; an empty answer is a cancel.
    std::function<QString(const QString& suggested)> SaveFileChooser;
    std::function<TDateTime()> Clock;
    // The general error report for errors of this window's handlers (a message box captioned
    // "Kalvora"); they are caught in the handler so they never unwind through Qt's event delivery.
    std::function<void(const QString& message)> ErrorReport;
};

class TFormMain : public QWidget, public MainWindowLink
{
    Q_OBJECT
public:
    // shared outlives the window; its folders are already fixed (FixFolders). feedUrl is the
    // address the fetch button downloads.
    TFormMain(SharedValues& shared, const QString& feedUrl, TFormMainHooks hooks = {},
              QWidget* parent = nullptr);
    ~TFormMain() override;

    // The overlay, made after this window and given to it before it is shown, and what this window
    // does about what the overlay announces (the one place they are connected). The overlay lives
    // for the whole run: it must outlive this window's handlers.
    void SetOverlay(TFormTransparent* overlay);

    // MainWindowLink
    Selections CurrentSelections() const override;
    bool PauseFileEnabled() const override;
    // The clock the window reads (the system's unless a test gave its own), also for the overlay.
    TDateTime CurrentTime() const override { return Hooks.Clock(); }

    // Ends the run as the system asks (SIGTERM, SIGINT): saves the settings when "Save settings on
    // exit" is on and ends the program, at once, also before its event loop runs or while a box is
    // open. A failed save is reported on standard error and the program ends with status 1; no box
    // waits for a person.
    void EndForTerminationSignal();
    // The run has ended (closed by the user or ended by the system), possibly before the event loop
    // ran: the caller must not start the loop then. ExitStatus is the program's exit status.
    bool RunHasEnded() const { return Ending; }
    int ExitStatus() const { return Status; }
    // Minutes the fetch timer has counted towards its next refetch.
    int FetchTickCount() const { return FetchTicks; }

    // Shows text in the status bar, with detail (the whole story) as its tooltip.
    void ShowStatus(const QString& text, const QString& detail = {});

    // The alarm checks are off (the overlay is hidden and "Keep alarms while the overlay is hidden"
    // is off) while an alarm box is on: the tray and the status bar say so.
    bool AlarmsPaused() const;
    // The words for it.
    static QString AlarmsPausedText();
    // The notification area's icon, for alarm notifications where no notification service runs.
    void SetNotificationTray(QSystemTrayIcon* tray);

    // Settings file <-> controls and shared values.
    void LoadSettings();
    void SaveSettings();
    void DisplayVersionInfo();

    // The commands of the toolbar, the pages' buttons and the tray icon's menu.
    // Downloads the week (or falls back to the saved one), shows the overlay when the list has items,
    // and runs ShowNews after it in any case, also when the overlay stays hidden.
    void Fetch();
    void SaveNow();
    void RepaintOverlay();
    // Closes the overlay and stops the alarm scan, also when the overlay is already hidden.
    void CloseOverlay();
    // Presents alarm alarmId (1 or 2) at once while the overlay is shown, or says why not.
    void TestAlarm(int alarmId);
    // The hidden diagnostic command: the seven test items in place of the list.
    void AddTestNews();
    // Locks the overlay to the window beneath it or releases it; says why when nothing was locked.
    void ToggleFollow();
    void ChoosePauseFile();

    // The overlay, as the tray icon's menu drives it: shown with the list as it is (or, with an
    // empty list, after a fetch), and whether it is shown.
    void ShowOverlay();
    bool OverlayVisible() const;
    // Restored, raised and activated, as a second start or the tray icon asks.
    void BringToFront();

    // Timers.
    void TimerFetchTimer();
    void TimerAlarmTimer();
    void CheckAndTriggerAlarms();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The buttons' handlers, by the buttons' names: each runs its command.
    void SpeedButton1Click() { Fetch(); }
    void SpeedButton2Click() { SaveNow(); }
    void SpeedButton3Click() { RepaintOverlay(); }
    void SpeedButton4Click() { CloseOverlay(); }
    void SpeedButton5Click() { TestAlarm(1); }
    void SpeedButton6Click() { AddTestNews(); }
    void SpeedButton7Click() { CheckAndTriggerAlarms(); }
    void SpeedButton10Click() { ToggleFollow(); }
    void SpeedButton11Click() { TestAlarm(2); }
    void SpeedButton12Click() { ChoosePauseFile(); }

    // The controls at their places (TFormMainPages.cpp).
    void BuildWindow();
    void BuildToolbar();
    void BuildSettingPage();
    void BuildAlarmsPage();
    void BuildPauseFilePage();
    void BuildAboutPage();
    void BuildStatusBar();
    void ConnectHandlers();

    void FormShow();
    void FormResize();
    void SelectListEntries();

    // The selection, column and alarm boxes, read from and written to their controls.
    Selections ReadSelections() const;
    void WriteSelections(Selections selections);
    // A check box that holds a selection, and that selection's field.
    struct SelectionBox
    {
        QCheckBox* TFormMain::*Box;
        bool& (*Field)(Selections&);
    };
    static const std::vector<SelectionBox>& SelectionBoxes();
    SettingValues ReadControls() const;
    void WriteControls(const SettingValues& values);
    QString SettingsPath() const;

    // Runs step; an error it raises goes to ErrorReport. False when it raised one.
    bool Reported(const std::function<void()>& step);

    void EndRun(int status);

    // The status bar's alarm label says whether the alarm checks are paused, as AlarmsPaused says.
    void ShowAlarmState();
    // The alarm checks run while the overlay is shown, or always with the box "Keep alarms while the
    // overlay is hidden" on.
    bool AlarmChecksRun() const;
    // Posts alarm alarmId's desktop notification, naming events.
    void NotifyAlarm(int alarmId, const std::vector<TNewsItem>& events);
    // Rewrites the pause file now when "Generate pause file" is on, the overlay shown or not.
    void WritePauseFile();
    // Keeps an open dialog or message box above the overlay, which was just raised.
    void RaiseOpenDialog();

    void RePaintIfVisible();
    // Shows the overlay with the list, in front, and brings its alarms back.
    void PresentOverlay();
    void ChooseColor(TColorPanel* panel, TColor SharedValues::*target, bool repaint);
    void PickNumber(QComboBox* list, int SharedValues::*target, bool repaint);
    void PickText(QComboBox* list, QString SharedValues::*target);
    // Fetches and, when the list has items, shows the overlay; keepClosedOverlay: not when the
    // overlay was closed while the download ran.
    void FetchAndDisplay(bool keepClosedOverlay = false);

    // Controls, named as the settings file and the overlay know them (their object names too).
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton10 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet6 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* lblAlarm = nullptr;
    QLabel* lblStatus = nullptr; // what a command did, or why it did nothing

    QCheckBox* chkMinimize = nullptr;
    QCheckBox* chkAutoStart = nullptr;
    QCheckBox* chkSave = nullptr;
    TColorPanel* pnlHighCol = nullptr;
    TColorPanel* pnlMedCol = nullptr;
    TColorPanel* PnlLowCol = nullptr;
    TColorPanel* pnlOldCol = nullptr;
    TColorPanel* pnlFetchCol = nullptr;
    TColorPanel* pnlColumnHeaderCol = nullptr;
    TRadioGroup* RGFilter = nullptr;
    QCheckBox* chkDispColumnHeader = nullptr;
    QCheckBox* chkDispImpact = nullptr;
    QCheckBox* chkDispDate = nullptr;
    QCheckBox* chkDispCurrency = nullptr;
    QCheckBox* chkDispForecast = nullptr;
    QCheckBox* chkDispPrevious = nullptr;
    QListWidget* chkImpact = nullptr;
    QListWidget* chkCountries = nullptr;
    QComboBox* ComboBoxFonts = nullptr;
    QComboBox* ComboBoxSize = nullptr;
    QComboBox* ComboBoxSpace = nullptr;
    QComboBox* ComboBoxHeight = nullptr;
    QComboBox* ComboDispDateFormat = nullptr;

    QCheckBox* chkAlarm = nullptr;
    QComboBox* ComboBoxBeforeAlarm = nullptr;
    QCheckBox* chkVisualAlarm = nullptr;
    QCheckBox* chkSoundAlarm = nullptr;
    QCheckBox* ChkHigh = nullptr;
    QCheckBox* chkMedium = nullptr;
    QCheckBox* chklow = nullptr;
    QCheckBox* chkAlarm2 = nullptr;
    QComboBox* ComboBoxBeforeAlarm2 = nullptr;
    QCheckBox* chkVisualAlarm2 = nullptr;
    QCheckBox* chkSoundAlarm2 = nullptr;
    QCheckBox* chkHigh2 = nullptr;
    QCheckBox* chkMedium2 = nullptr;
    QCheckBox* chkLow2 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QPushButton* SpeedButton6 = nullptr;
    QPushButton* SpeedButton7 = nullptr;

    QCheckBox* chkPauseFile = nullptr;
    QCheckBox* chkKeepAlarms = nullptr;
    QLineEdit* edPausefile = nullptr;
    QPushButton* SpeedButton12 = nullptr;

    QLabel* Image3 = nullptr;

    QTimer* TimerFetch = nullptr;
    QTimer* TimerAlarm = nullptr;

    SharedValues& Shared;
    QString FeedUrl;
    TFormMainHooks Hooks;
    TFormTransparent* FormTransparent = nullptr;
    bool Shown = false;  // FormShow runs once per run
    bool Ending = false; // the run has ended; nothing more is shown
    int FetchTicks = 0;  // minutes counted by the fetch timer towards the next refetch
    // When the last download was tried, by the window's clock: a press soon after uses the week in
    // hand instead of asking the feed host again.
    std::optional<TDateTime> LastDownload;
    bool SoundFailureShown = false; // a sound that could not be played is said once
    bool FollowNoticeShown = false; // the status bar explains why nothing was followed
    // Alarm 1's and alarm 2's notifications, each kept until its events have passed.
    DesktopNotifications AlarmNotices[2];
    int Status = 0;
};
