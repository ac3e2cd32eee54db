// The notification-area icon: a tooltip kept current by its own timer, and a menu of four actions.
#include "app/TrayIcon.h"

#include "mainwindow/MainWindow.h"
#include "news/NextEvent.h"
#include "session/Session.h"
#include "settings/SettingsModel.h"

namespace {

// Often enough that the minute countdown is never more than a few seconds behind.
constexpr int RefreshMilliseconds = 5000;

} // namespace

TrayIcon::TrayIcon(MainWindow& main, const Session& session, const QIcon& icon)
    : Main(main), Run(session), RefreshTimer(this), Tray(icon)
{
    ContextMenu.setObjectName(QStringLiteral("TrayMenu"));
    // Says, while it is so, that no alarm comes; choosing it shows the overlay, which resumes them.
    PausedAction = ContextMenu.addAction(MainWindow::AlarmsPausedText(), &Main, &MainWindow::ShowOverlay);
    PausedAction->setObjectName(QStringLiteral("AlarmsPaused"));
    ContextMenu.addAction(QStringLiteral("Fetch now"), &Main, &MainWindow::Fetch);
    OverlayAction = ContextMenu.addAction(QStringLiteral("Show overlay"), this, [this] {
        if (Main.OverlayVisible())
            Main.CloseOverlay();
        else
            Main.ShowOverlay();
    });
    ContextMenu.addAction(QStringLiteral("Show main window"), &Main, &MainWindow::BringToFront);
    ContextMenu.addSeparator();
    // Quitting is closing the main window, with its save on exit.
    ContextMenu.addAction(QStringLiteral("Quit"), &Main, &QWidget::close);
    connect(&ContextMenu, &QMenu::aboutToShow, this, &TrayIcon::Refresh);
    Tray.setContextMenu(&ContextMenu);
    connect(&Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Main.BringToFront();
    });

    RefreshTimer.setObjectName(QStringLiteral("TrayRefreshTimer"));
    connect(&RefreshTimer, &QTimer::timeout, this, &TrayIcon::Refresh);
    RefreshTimer.start(RefreshMilliseconds);
    // Whether alarms will come shows at once, not at the next refresh.
    connect(&Run, &Session::AlarmStateChanged, this, &TrayIcon::Refresh);
    Refresh();
    Tray.show();
}

void TrayIcon::Refresh()
{
    OverlayAction->setText(Main.OverlayVisible() ? QStringLiteral("Hide overlay")
                                                 : QStringLiteral("Show overlay"));
    const bool paused = Run.AlarmsPaused();
    PausedAction->setVisible(paused);
    QString tip = NextEventText(Run.News(), Run.Settings().Selected(), Run.Now());
    // The countdown goes on while the alarms are paused: the tooltip must not suggest one will come.
    if (paused)
        tip += QLatin1Char('\n') + MainWindow::AlarmsPausedText();
    if (Tray.toolTip() != tip)
        Tray.setToolTip(tip);
}
