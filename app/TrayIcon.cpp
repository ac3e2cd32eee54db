// The notification-area icon: a tooltip kept current by its own timer, and a menu of four actions.
#include "app/TrayIcon.h"

#include "mainwindow/TFormMain.h"
#include "news/NextEvent.h"
#include "settings/SharedValues.h"

namespace {

// Often enough that the minute countdown is never more than a few seconds behind.
constexpr int RefreshMilliseconds = 5000;

} // namespace

TrayIcon::TrayIcon(TFormMain& main, const SharedValues& shared, const QIcon& icon)
    : Main(main), Shared(shared), RefreshTimer(this), Tray(icon)
{
    ContextMenu.setObjectName(QStringLiteral("TrayMenu"));
    // Says, while it is so, that no alarm comes; choosing it shows the overlay, which resumes them.
    PausedAction = ContextMenu.addAction(TFormMain::AlarmsPausedText(), &Main, &TFormMain::ShowOverlay);
    PausedAction->setObjectName(QStringLiteral("AlarmsPaused"));
    ContextMenu.addAction(QStringLiteral("Fetch now"), &Main, &TFormMain::Fetch);
    OverlayAction = ContextMenu.addAction(QStringLiteral("Show overlay"), this, [this] {
        if (Main.OverlayVisible())
            Main.CloseOverlay();
        else
            Main.ShowOverlay();
    });
    ContextMenu.addAction(QStringLiteral("Show main window"), &Main, &TFormMain::BringToFront);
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
    Refresh();
    Tray.show();
}

void TrayIcon::Refresh()
{
    OverlayAction->setText(Main.OverlayVisible() ? QStringLiteral("Hide overlay")
                                                 : QStringLiteral("Show overlay"));
    const bool paused = Main.AlarmsPaused();
    PausedAction->setVisible(paused);
    QString tip = Shared.News ? NextEventText(*Shared.News, Main.CurrentSelections(), Main.CurrentTime())
                              : QStringLiteral("No calendar yet");
    // The countdown goes on while the alarms are paused: the tooltip must not suggest one will come.
    if (paused)
        tip += QLatin1Char('\n') + TFormMain::AlarmsPausedText();
    if (Tray.toolTip() != tip)
        Tray.setToolTip(tip);
}
