// The main window's handlers: the settings between the file, the controls and the shared values, the
// editing handlers, the toolbar, the timers, and the run's show, minimise and close. Its controls are
// built in TFormMainPages.cpp.
#include "mainwindow/TFormMain.h"

#include "BuildSettings.h"
#include "desktop/MessageBox.h"
#include "mainwindow/MainWindowParts.h"
#include "news/FeedRetrieval.h"
#include "news/NewsItems.h"
#include "overlay/TFormTransparent.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// A press of the fetch button this soon after a download shows the week in hand.
constexpr int RefetchPauseSeconds = 10;

bool IsChecked(const QListWidget* list, int entry)
{
    return list->item(entry)->checkState() == Qt::Checked;
}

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

TFormMain::TFormMain(SharedValues& shared, const QString& feedUrl, TFormMainHooks hooks, QWidget* parent)
    : QWidget(parent), Shared(shared), FeedUrl(feedUrl), Hooks(std::move(hooks))
{
    if (!Hooks.ColorChooser)
        Hooks.ColorChooser = ChooseColorInDialog;
    if (!Hooks.SaveFileChooser)
        Hooks.SaveFileChooser = ChooseSaveFileInDialog;
    if (!Hooks.Clock)
        Hooks.Clock = [] { return Now(); };
    if (!Hooks.ErrorReport)
        Hooks.ErrorReport = [](const QString& message) { ShowMessageBox(message, QMessageBox::Critical); };
    BuildWindow();
    ConnectHandlers();
    // Both timers run from the window's creation.
    TimerFetch->start();
    TimerAlarm->start();
}

TFormMain::~TFormMain() = default;

// ---- The overlay ----

void TFormMain::SetOverlay(TFormTransparent* overlay)
{
    FormTransparent = overlay;
    // What the overlay announces, and what this window makes of it.
    connect(overlay, &TFormTransparent::NewsShown, this, [this] {
        if (chkMinimize->isChecked())
            setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    });
    // The box shows the size the keys gave, so that what it says is what Save writes.
    connect(overlay, &TFormTransparent::FontSizeChanged, this,
            [this] { SelectEntry(ComboBoxSize, QString::number(Shared.NewsFontSize)); });
    // No alarm is checked while the overlay is closed, unless the box says to keep them; showing it
    // again starts the scan again.
    connect(overlay, &TFormTransparent::Closed, this, [this] {
        if (!chkKeepAlarms->isChecked())
            TimerAlarm->stop();
        ShowAlarmState();
    });
    // The lock button shows "Lock" while the overlay follows a window, "Unlock" otherwise; a word
    // on why nothing was followed goes when following starts or ends.
    connect(overlay, &TFormTransparent::FollowModeSet, this, [this](bool on) {
        SpeedButton10->setIcon(ToolbarPicture(on ? "Lock" : "Unlock"));
        if (FollowNoticeShown)
            ShowStatus(QString());
        FollowNoticeShown = false;
    });
    connect(overlay, &TFormTransparent::AlarmSoundFailed, this, [this](const QString& reason) {
        if (SoundFailureShown)
            return;
        SoundFailureShown = true;
        ShowStatus(QStringLiteral("The alarm sound could not be played: %1").arg(reason));
    });
}

Selections TFormMain::CurrentSelections() const
{
    return ReadSelections();
}

bool TFormMain::PauseFileEnabled() const
{
    return chkPauseFile->isChecked();
}

// ---- Settings ----

const std::vector<TFormMain::SelectionBox>& TFormMain::SelectionBoxes()
{
    using F = TFormMain;
    static const std::vector<SelectionBox> boxes = {
        {&F::chkDispImpact, [](Selections& s) -> bool& { return s.DispImpact; }},
        {&F::chkDispDate, [](Selections& s) -> bool& { return s.DispDate; }},
        {&F::chkDispCurrency, [](Selections& s) -> bool& { return s.DispCurrency; }},
        {&F::chkDispForecast, [](Selections& s) -> bool& { return s.DispForecast; }},
        {&F::chkDispPrevious, [](Selections& s) -> bool& { return s.DispPrevious; }},
        {&F::chkDispColumnHeader, [](Selections& s) -> bool& { return s.DispColumnHeader; }},
        {&F::chkAlarm, [](Selections& s) -> bool& { return s.Alarm1.Enabled; }},
        {&F::chkVisualAlarm, [](Selections& s) -> bool& { return s.Alarm1.Visual; }},
        {&F::chkSoundAlarm, [](Selections& s) -> bool& { return s.Alarm1.Sound; }},
        {&F::ChkHigh, [](Selections& s) -> bool& { return s.Alarm1.High; }},
        {&F::chkMedium, [](Selections& s) -> bool& { return s.Alarm1.Medium; }},
        {&F::chklow, [](Selections& s) -> bool& { return s.Alarm1.Low; }},
        {&F::chkAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Enabled; }},
        {&F::chkVisualAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Visual; }},
        {&F::chkSoundAlarm2, [](Selections& s) -> bool& { return s.Alarm2.Sound; }},
        {&F::chkHigh2, [](Selections& s) -> bool& { return s.Alarm2.High; }},
        {&F::chkMedium2, [](Selections& s) -> bool& { return s.Alarm2.Medium; }},
        {&F::chkLow2, [](Selections& s) -> bool& { return s.Alarm2.Low; }},
    };
    return boxes;
}

Selections TFormMain::ReadSelections() const
{
    Selections s;
    for (size_t j = 0; j < s.Countries.size(); ++j)
        s.Countries[j] = IsChecked(chkCountries, int(j));
    for (size_t j = 0; j < s.Impact.size(); ++j)
        s.Impact[j] = IsChecked(chkImpact, int(j));
    s.Filter = RGFilter->ItemIndex();
    for (const SelectionBox& box : SelectionBoxes())
        box.Field(s) = (this->*box.Box)->isChecked();
    return s;
}

void TFormMain::WriteSelections(Selections s)
{
    for (size_t j = 0; j < s.Countries.size(); ++j)
        SetChecked(chkCountries, int(j), s.Countries[j]);
    for (size_t j = 0; j < s.Impact.size(); ++j)
        SetChecked(chkImpact, int(j), s.Impact[j]);
    RGFilter->SetItemIndex(s.Filter);
    for (const SelectionBox& box : SelectionBoxes())
        (this->*box.Box)->setChecked(box.Field(s));
}

QString TFormMain::SettingsPath() const
{
    return Shared.DataFolder + QString::fromLatin1(SettingsFileName);
}

SettingValues TFormMain::ReadControls() const
{
    SettingValues values;
    values.Selected = ReadSelections();
    values.chkAutoStart = chkAutoStart->isChecked();
    values.chkMinimize = chkMinimize->isChecked();
    values.chkSave = chkSave->isChecked();
    values.chkPauseFile = chkPauseFile->isChecked();
    values.edPausefile = edPausefile->text();
    values.chkKeepAlarms = chkKeepAlarms->isChecked();
    return values;
}

void TFormMain::WriteControls(const SettingValues& values)
{
    chkAutoStart->setChecked(values.chkAutoStart);
    chkMinimize->setChecked(values.chkMinimize);
    chkSave->setChecked(values.chkSave);
    WriteSelections(values.Selected);
    chkPauseFile->setChecked(values.chkPauseFile);
    edPausefile->setText(values.edPausefile);
    chkKeepAlarms->setChecked(values.chkKeepAlarms);
}

void TFormMain::LoadSettings()
{
    TIniFile ini(SettingsPath());
    const SettingValues values = LoadSettingValues(ini);
    WriteControls(values);
    CopySettingsToShared(values, Shared);
    pnlHighCol->SetColor(Shared.HighColor);
    pnlMedCol->SetColor(Shared.MediumColor);
    PnlLowCol->SetColor(Shared.LowColor);
    pnlOldCol->SetColor(Shared.OldColor);
    pnlFetchCol->SetColor(Shared.StatusHeaderColor);
    pnlColumnHeaderCol->SetColor(Shared.ColumnHeaderColor);
}

void TFormMain::SaveSettings()
{
    SettingValues values = ReadControls();
    CopySettingsFromShared(Shared, values);
    TIniFile ini(SettingsPath());
    SaveSettingValues(ini, values);
}

void TFormMain::DisplayVersionInfo()
{
    Panel2->setText(VersionCaption(KALVORA_VERSION_MAJOR, KALVORA_VERSION_MINOR, KALVORA_VERSION_PATCH,
                                   KALVORA_VERSION_TWEAK));
}

// ---- Editing handlers ----

bool TFormMain::Reported(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Hooks.ErrorReport(QString::fromUtf8(error.what()));
        return false;
    }
}

void TFormMain::ShowStatus(const QString& text, const QString& detail)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(detail.isEmpty() ? text : detail);
}

void TFormMain::RaiseOpenDialog()
{
    if (QWidget* dialog = QApplication::activeModalWidget())
        dialog->raise();
}

void TFormMain::WritePauseFile()
{
    if (chkPauseFile->isChecked())
        FormTransparent->RewritePauseFile();
}

bool TFormMain::OverlayVisible() const
{
    return FormTransparent->isVisible();
}

void TFormMain::RePaintIfVisible()
{
    if (OverlayVisible())
        FormTransparent->RePaintWindow();
}

void TFormMain::ChooseColor(TColorPanel* panel, TColor SharedValues::*target, bool repaint)
{
    // The chooser opens on the panel's own colour, titled with the colour it edits: opened on
    // black, an OK without a pick made the rows see-through.
    const std::optional<QColor> chosen =
        Hooks.ColorChooser(ToQColor(panel->Color()), panel->accessibleName());
    if (!chosen)
        return;
    panel->SetColor(FromQColor(*chosen));
    Shared.*target = panel->Color();
    if (repaint)
        RePaintIfVisible();
}

void TFormMain::PickNumber(QComboBox* list, int SharedValues::*target, bool repaint)
{
    Shared.*target = list->currentText().toInt();
    if (repaint)
        RePaintIfVisible();
}

void TFormMain::PickText(QComboBox* list, QString SharedValues::*target)
{
    Shared.*target = list->currentText();
    RePaintIfVisible();
}

// ---- Toolbar and test buttons ----

void TFormMain::FetchAndDisplay(bool keepClosedOverlay)
{
    if (!Shared.News)
        return;
    // The window keeps running during the download: it says so, and the button waits for it. A
    // timer tick or a press meanwhile leaves it to the fetch under way.
    if (FetchUnderWay())
        return;
    SpeedButton1->setEnabled(false);
    ShowStatus(QStringLiteral("Fetching the calendar…"));
    const auto fetched = qScopeGuard([this] { SpeedButton1->setEnabled(true); });
    const FetchResult result =
        FetchAndProcessNews(FeedUrl, Shared.DataFolder, *Shared.News, Shared.Source, Hooks.Clock);
    // The run may have ended while the download ran.
    if (Ending)
        return;
    const TDateTime now = Hooks.Clock();
    if (result.Attempted) {
        LastDownload = now;
        ShowStatus(FetchStatusSummary(result, Shared.News->Count(), now),
                   FetchStatusText(result, Shared.News->Count(), now));
    }
    WritePauseFile();
    if (!result.HasItems)
        return;
    // The window keeps running during the download: an overlay the user closed meanwhile stays
    // closed after a refetch the timer started.
    if (keepClosedOverlay && !OverlayVisible())
        return;
    PresentOverlay();
}

void TFormMain::ShowOverlay()
{
    if (Shared.News && Shared.News->Count() > 0)
        PresentOverlay();
    else
        Fetch();
}

void TFormMain::BringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void TFormMain::PresentOverlay()
{
    FormTransparent->ShowNews();
    FormTransparent->show();
    FormTransparent->raise();
    // Only a minimised overlay is restored: setting the state of a mapped window anew makes Qt's X11
    // layer complain on the console.
    if (FormTransparent->windowState() & Qt::WindowMinimized)
        FormTransparent->setWindowState(FormTransparent->windowState() & ~Qt::WindowMinimized);
    RaiseOpenDialog();
    // Showing the overlay again brings its alarms back, also after it was closed once.
    if (!TimerAlarm->isActive())
        TimerAlarm->start();
    ShowAlarmState();
}

void TFormMain::Fetch()
{
    // A press soon after a download shows the week in hand: pressing again and again would make the
    // feed host answer with its page for clients that ask too often. The timer's refetch is not held.
    if (LastDownload &&
        std::llround((Hooks.Clock() - *LastDownload) * MSecsPerDay) < RefetchPauseSeconds * 1000) {
        ShowStatus(
            QStringLiteral("Fetched less than %1 s ago: showing the week in hand").arg(RefetchPauseSeconds));
        WritePauseFile();
        if (Shared.News && Shared.News->Count() > 0)
            PresentOverlay();
        FormTransparent->ShowNews();
        return;
    }
    FetchAndDisplay();
    // ShowNews a second time, as the fetch button always did: the status line and the place are
    // brought up to date also when the fetch showed nothing new.
    if (!Ending)
        FormTransparent->ShowNews();
}

void TFormMain::SaveNow()
{
    SaveSettings();
}

void TFormMain::RepaintOverlay()
{
    FormTransparent->RePaintWindow();
}

void TFormMain::CloseOverlay()
{
    // Stops the alarm scan even when the overlay is already hidden, unless alarms are to be kept.
    if (!chkKeepAlarms->isChecked())
        TimerAlarm->stop();
    FormTransparent->close();
    ShowAlarmState();
}

void TFormMain::TestAlarm(int alarmId)
{
    if (OverlayVisible())
        FormTransparent->TriggerAlarm(alarmId == 1 ? Shared.Alarm1ImageFile : Shared.Alarm2ImageFile,
                                      alarmId);
    else
        ShowStatus(QStringLiteral("Show the overlay (Fetch) to test an alarm"));
}

void TFormMain::AddTestNews()
{
    if (!Shared.News)
        return;
    Shared.News->Clear();
    for (TNewsItem& item : TestItems(Hooks.Clock))
        Shared.News->Append(std::move(item));
    FormTransparent->RePaintWindow();
}

void TFormMain::ToggleFollow()
{
    const bool following = FormTransparent->Follow().Following();
    FormTransparent->ToggleFollow();
    if (following || FormTransparent->Follow().Following())
        return;
    ShowStatus(OverlayVisible() ? QStringLiteral("No window under the overlay's top-left corner to follow")
                                : QStringLiteral("Show the overlay (Fetch) to lock it to a window"));
    FollowNoticeShown = true;
}

void TFormMain::ChoosePauseFile()
{
    // Opens on the file chosen before, or suggests one in the data folder.
    const QString suggested = edPausefile->text().trimmed().isEmpty()
                                  ? Shared.DataFolder + QStringLiteral("pause.txt")
                                  : edPausefile->text().trimmed();
    const QString fileName = Hooks.SaveFileChooser(suggested);
    if (!fileName.isEmpty())
        edPausefile->setText(fileName);
}

// ---- Timers ----

void TFormMain::TimerFetchTimer()
{
    if (FetchTimerTick(FetchTicks, OverlayVisible()))
        FetchAndDisplay(true);
    else
        WritePauseFile(); // each minute, so that "Today" also rolls over with the overlay hidden
}

// ---- Show, minimise, close ----

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The show event comes before the window is mapped, so the start-up fetch ends before the
    // window becomes visible.
    if (!Shown) {
        Shown = true;
        // An error ends the remaining steps; the window is shown all the same.
        Reported([this] { FormShow(); });
        // Ended while it was being shown (a termination signal during the start-up fetch or an
        // error box): Qt would map the window after this event all the same.
        if (Ending)
            setAttribute(Qt::WA_DontShowOnScreen);
    }
}

void TFormMain::FormShow()
{
    LoadSettings();
    PageControl1->setCurrentIndex(0);
    ComboBoxFonts->clear();
    ComboBoxFonts->addItems(QFontDatabase::families());
    SelectListEntries();
    lblAlarm->clear();
    FetchTicks = 0;
    if (!TimerFetch->isActive())
        TimerFetch->start();
    if (!TimerAlarm->isActive())
        TimerAlarm->start();
    Shared.News = std::make_unique<NewsList>();
    DisplayVersionInfo();
    ShowAlarmState();
    if (chkAutoStart->isChecked()) {
        SetChecked(chkCountries, 0, true);
        Fetch();
    } else {
        ShowStatus(QStringLiteral("Press Fetch (first button) to download this week's calendar"));
    }
}

void TFormMain::SelectListEntries()
{
    SelectEntry(ComboBoxFonts, Shared.NewsFontName);
    // A stored family that is not installed ("Arial" on most Linux systems): the box shows the family
    // the overlay draws with instead, and the stored name is kept until the user picks another.
    if (ComboBoxFonts->currentIndex() < 0)
        SelectEntry(ComboBoxFonts, QFontInfo(QFont(Shared.NewsFontName)).family());
    SelectEntry(ComboBoxSize, QString::number(Shared.NewsFontSize));
    SelectEntry(ComboBoxSpace, QString::number(Shared.ColumnSpace));
    SelectEntry(ComboBoxHeight, QString::number(Shared.RowSpace));
    SelectEntry(ComboBoxBeforeAlarm, QString::number(Shared.Alarm1LeadMinutes));
    SelectEntry(ComboBoxBeforeAlarm2, QString::number(Shared.Alarm2LeadMinutes));
    SelectEntry(ComboDispDateFormat, Shared.DisplayDateFormat);
}

void TFormMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormResize();
}

void TFormMain::FormResize()
{
    // Minimising the main window keeps the overlay in view.
    if (!isMinimized() || !OverlayVisible())
        return;
    FormTransparent->showNormal();
    FormTransparent->raise();
    FormTransparent->activateWindow();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // A failed save is reported and the window stays open.
    if (chkSave->isChecked() && !Reported([this] { SaveSettings(); })) {
        event->ignore();
        return;
    }
    event->accept();
    EndRun(0);
}

void TFormMain::EndForTerminationSignal()
{
    if (Ending)
        return;
    int status = 0;
    if (chkSave->isChecked()) {
        try {
            SaveSettings();
        } catch (const std::exception& error) {
            // Nobody may be there to answer a box: a logout or a service stop must not wait.
            std::fprintf(stderr, "Kalvora: %s\n", error.what());
            status = 1;
        }
    }
    EndRun(status);
}

void TFormMain::EndRun(int status)
{
    Ending = true;
    Status = status;
    // Every event loop ends, nested ones (a download, an alarm, a box) included, and none starts
    // again. The news list lives on until the program ends, so a handler still waiting for an
    // alarm presentation reads a valid list.
    QCoreApplication::exit(status);
}
