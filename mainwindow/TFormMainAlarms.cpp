// The main window's alarms: the scan and its presentations, the notifications naming their events,
// and saying so when the checks are paused.
#include "mainwindow/TFormMain.h"

#include "alarms/AlarmNotification.h"
#include "alarms/AlarmScan.h"
#include "overlay/TFormTransparent.h"

#include <QCheckBox>
#include <QLabel>
#include <chrono>

void TFormMain::TimerAlarmTimer()
{
    if (AlarmChecksRun())
        CheckAndTriggerAlarms();
}

void TFormMain::CheckAndTriggerAlarms()
{
    if (!Shared.News)
        return;
    const AlarmScanResult result = ScanAlarms(*Shared.News, CurrentSelections(), Shared, Hooks.Clock());
    if (result.LabelText)
        lblAlarm->setText(*result.LabelText);
    // Each call waits for its presentation to end; the list may change meanwhile, so nothing of it
    // is read after the scan.
    if (result.Present1) {
        NotifyAlarm(1, result.Events1);
        FormTransparent->TriggerAlarm(Shared.Alarm1ImageFile, 1);
    }
    if (result.Present2) {
        NotifyAlarm(2, result.Events2);
        FormTransparent->TriggerAlarm(Shared.Alarm2ImageFile, 2);
    }
}

QString TFormMain::AlarmsPausedText()
{
    return QStringLiteral("Alarms paused while the overlay is hidden");
}

bool TFormMain::AlarmChecksRun() const
{
    return TimerAlarm->isActive() && (OverlayVisible() || chkKeepAlarms->isChecked());
}

bool TFormMain::AlarmsPaused() const
{
    return (chkAlarm->isChecked() || chkAlarm2->isChecked()) && !AlarmChecksRun();
}

void TFormMain::ShowAlarmState()
{
    // The label otherwise holds the last scan's time, which the next scan writes again.
    if (AlarmsPaused())
        lblAlarm->setText(AlarmsPausedText());
    else if (lblAlarm->text() == AlarmsPausedText())
        lblAlarm->clear();
}

void TFormMain::SetNotificationTray(QSystemTrayIcon* tray)
{
    for (DesktopNotifications& notices : AlarmNotices)
        notices.SetTrayIcon(tray);
}

void TFormMain::NotifyAlarm(int alarmId, const std::vector<TNewsItem>& events)
{
    const TDateTime now = Hooks.Clock();
    AlarmNotices[alarmId - 1].Show(AlarmNotificationSummary(alarmId, events, now),
                                   AlarmNotificationBody(events, now),
                                   std::chrono::milliseconds(AlarmNotificationMilliseconds(events, now)));
}
