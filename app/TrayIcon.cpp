// The notification-area icon: a tooltip kept current by its own timer, and a menu of four actions.
#include "app/TrayIcon.h"

#include "mainwindow/MainWindow.h"
#include "news/NextEvent.h"
#include "session/Session.h"
#include "settings/SettingsModel.h"

#include <QPainter>
#include <QPixmap>
#include <chrono>

namespace {

// Often enough that the minute countdown is never more than a few seconds behind.
constexpr int RefreshMilliseconds = 5000;

} // namespace

TrayIcon::TrayIcon(MainWindow& main, const Session& session, const QIcon& icon)
    : Main(main), Run(session), RefreshTimer(this), Picture(icon), Paused(PausedPicture(icon)), Tray(icon),
      Notice(this)
{
    Notice.setObjectName(QStringLiteral("trayNotice"));
    Notice.SetTrayIcon(&Tray);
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
    // Quitting ends the run, with the save on exit; closing the main window only hides it.
    ContextMenu.addAction(QStringLiteral("Quit"), &Main, &MainWindow::Quit);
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

QIcon TrayIcon::PausedPicture(const QIcon& picture)
{
    // The program's picture with a pause sign over its lower right quarter: two white bars on a
    // dark disc, seen at a glance also at 16 pixels.
    QIcon paused;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = picture.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal badge = side * 0.6;
        const QRectF disc(side - badge, side - badge, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawEllipse(disc);
        painter.setBrush(Qt::white);
        const qreal bar = badge * 0.16;
        const qreal height = badge * 0.5;
        const QPointF centre = disc.center();
        painter.drawRect(QRectF(centre.x() - bar * 1.6, centre.y() - height / 2, bar, height));
        painter.drawRect(QRectF(centre.x() + bar * 0.6, centre.y() - height / 2, bar, height));
        painter.end();
        paused.addPixmap(pixmap);
    }
    return paused;
}

void TrayIcon::SetSoundFailure(const QString& reason)
{
    SoundFailure = reason;
    Refresh();
}

bool TrayIcon::KeepsRunningOnClose()
{
    if (!Tray.isVisible())
        return false;
    if (!Run.Settings().Values().TrayNoticeShown) {
        Notice.Show(QStringLiteral("Kalvora keeps running"),
                    QStringLiteral("Its overlay, alarms and pause file go on from the notification area. To "
                                   "end it, choose Quit in this icon's menu, or press Ctrl+Q in its window."),
                    std::chrono::seconds(20));
        Run.Settings().Edit([](SettingValues& values) { values.TrayNoticeShown = true; });
    }
    return true;
}

void TrayIcon::WithdrawNotice()
{
    Notice.WithdrawBeforeTheEnd();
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
    if (!SoundFailure.isEmpty())
        tip += QStringLiteral("\nNo alarm sound: ") + SoundFailure;
    if (Tray.toolTip() != tip)
        Tray.setToolTip(tip);
    if (paused != ShownPaused) {
        ShownPaused = paused;
        Tray.setIcon(paused ? Paused : Picture);
    }
}
