// The icon in the desktop's notification area, where it has one: its tooltip names the next selected
// event and counts down to it, also while the overlay is hidden, and says when the alarms are paused;
// its menu fetches, shows or hides the overlay, shows the main window and quits. Without a
// notification area nothing is created.
#pragma once

#include "desktop/Notifications.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class MainWindow;
class Session;

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // main and session outlive the icon.
    TrayIcon(MainWindow& main, const Session& session, const QIcon& icon);

    // The tooltip and the picture as they stand now, recomputed from the list, the selections, the
    // clock and whether the alarms are paused (then the picture wears a pause sign).
    void Refresh();
    // Why the alarm sound could not be played, said in the tooltip from then on.
    void SetSoundFailure(const QString& reason);
    // Whether closing the main window keeps the run going here: true while the icon is in a
    // notification area; the first time ever (remembered in the settings) a notification says that
    // Kalvora keeps running here and how to end it.
    bool KeepsRunningOnClose();
    // Withdraws that notification, before the program ends.
    void WithdrawNotice();
    // The icon's picture while alarms are paused.
    static QIcon PausedPicture(const QIcon& picture);
    bool ShowsPaused() const { return ShownPaused; }

    QSystemTrayIcon& Icon() { return Tray; }
    QMenu& Menu() { return ContextMenu; }

private:
    MainWindow& Main;
    const Session& Run;
    QMenu ContextMenu;
    QAction* OverlayAction;
    QAction* PausedAction;
    QTimer RefreshTimer;
    QIcon Picture;
    QIcon Paused;
    bool ShownPaused = false;
    QString SoundFailure;
    QSystemTrayIcon Tray;
    DesktopNotifications Notice;
};
