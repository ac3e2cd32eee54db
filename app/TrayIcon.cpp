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
    connect(&ContextMenu, &QMenu::aboutToShow, this, [this] {
        OverlayAction->setText(Main.OverlayVisible() ? QStringLiteral("Hide overlay")
                                                     : QStringLiteral("Show overlay"));
    });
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
    const QString next = Shared.News
                             ? NextEventText(*Shared.News, Main.CurrentSelections(), Main.CurrentTime())
                             : QStringLiteral("No calendar yet");
    if (Tray.toolTip() != next)
        Tray.setToolTip(next);
}
