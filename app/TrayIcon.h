// The icon in the desktop's notification area, where it has one: its tooltip names the next selected
// event and counts down to it, also while the overlay is hidden, and says when the alarms are paused;
// its menu fetches, shows or hides the overlay, shows the main window and quits. Without a
// notification area nothing is created.
#pragma once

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

    // The tooltip as it stands now, recomputed from the list, the selections and the clock.
    void Refresh();

    QSystemTrayIcon& Icon() { return Tray; }
    QMenu& Menu() { return ContextMenu; }

private:
    MainWindow& Main;
    const Session& Run;
    QMenu ContextMenu;
    QAction* OverlayAction;
    QAction* PausedAction;
    QTimer RefreshTimer;
    QSystemTrayIcon Tray;
};
