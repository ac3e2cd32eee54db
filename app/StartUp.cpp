// Start-up in the order the two windows depend on each other.
#include "app/StartUp.h"

#include "desktop/CloseRequests.h"

#include "app/CommandLine.h"
#include "app/KalvoraApplication.h"
#include "app/SingleInstance.h"
#include "app/TrayIcon.h"
#include "desktop/CloseRequests.h"
#include "desktop/Pictures.h"
#include "desktop/WindowSystem.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowParts.h"
#include "overlay/AlarmAnnouncer.h"
#include "overlay/OverlayWindow.h"
#include "platform/HomeFolder.h"
#include "platform/ProgramArguments.h"
#include "platform/StandardDescriptors.h"
#include "platform/TerminationSignals.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <memory>

// Resources of a static library are registered by hand; registering twice does no harm.
static void InitStyleResources()
{
    Q_INIT_RESOURCE(style);
    Q_INIT_RESOURCE(icons);
}

QIcon ProgramIcon()
{
    InitStyleResources();
    return QIcon(BuiltInPicture(QStringLiteral(":/icons/48.png")));
}

bool GraphicalSessionAvailable()
{
    // Qt's X11 platform aborts without an X display; other platforms say for themselves.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    return WindowSystem::DisplayAvailable();
}

void PreferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void ApplyVisualStyle(QApplication& app, const QString& styleSheetPath,
                      const std::function<void(const QString&)>& reportError)
{
    InitStyleResources();
    QFile sheet(styleSheetPath);
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        reportError(QStringLiteral("Style 'Aqua Light Slate' not found."));
        return;
    }
    // The sheet draws on the plain, platform-independent base style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Under a style sheet, widgets inside the tab pages no longer inherit their window's font, so
    // the window's font becomes the application's.
    QApplication::setFont(MainWindowFont());
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QString CannotLockMessage(const QString& dataFolder)
{
    return QStringLiteral("No lock can be made in %1: a second copy of Kalvora cannot be detected.")
        .arg(QDir::toNativeSeparators(dataFolder));
}

std::optional<int> ClaimDataFolder(SingleInstance& instance, const QString& dataFolder,
                                   const std::function<void(const QString&)>& reportError)
{
    switch (instance.Claim()) {
    case SingleInstance::Claimed::Yes:
        return std::nullopt;
    case SingleInstance::Claimed::OtherShown:
        return 0;
    case SingleInstance::Claimed::OtherNotAnswering: {
        const QString message = QStringLiteral("Kalvora already runs for %1 but does not answer.")
                                    .arg(QDir::toNativeSeparators(dataFolder));
        WriteStandardError(message + u'\n');
        reportError(message);
        return 1;
    }
    case SingleInstance::Claimed::CannotLock:
        WriteStandardError(CannotLockMessage(dataFolder) + u'\n');
        return std::nullopt;
    }
    return std::nullopt;
}

int RunKalvora(int& argc, char** argv, const QString& feedUrl)
{
    EnsureStandardDescriptors();
    // The command line and the display are looked at before Qt needs a display.
    const QStringList arguments = ProgramArguments(argc, argv);
    const CommandLineAnswer answer = ReadCommandLine(arguments);
    if (!answer.Run) {
        WriteStandardOutput(answer.Output);
        if (!answer.Error.isEmpty())
            WriteStandardError(answer.Error + u'\n');
        return answer.Status;
    }
    if (const QString problem = SettleHomeFolder(); !problem.isEmpty()) {
        WriteStandardError(QStringLiteral("Kalvora: %1\n").arg(problem));
        return 1;
    }
    PreferX11OnWayland();
    // A display named on the command line (-display) is Qt's to open.
    const bool displayNamed =
        arguments.contains(QLatin1String("-display")) || arguments.contains(QLatin1String("--display"));
    if (!displayNamed && !GraphicalSessionAvailable()) {
        WriteStandardError(QLatin1String(NoDisplayMessage) + u'\n');
        return NoDisplayStatus;
    }
    KalvoraApplication app(argc, argv);
    WatchCloseRequests();
    // The main window's close ends the run, also while the overlay is still shown.
    QApplication::setQuitOnLastWindowClosed(false);

    // Until the main window exists, a termination signal ends the start at once (an open error
    // box included); from then on the main window ends the run. The system's own request to end
    // (Windows: a close sent to the program, as taskkill does) is one too.
    MainWindow* mainWindow = nullptr;
    bool endedEarly = false;
    const auto endRun = [&mainWindow, &endedEarly] {
        if (mainWindow != nullptr) {
            mainWindow->EndForTerminationSignal();
            return;
        }
        endedEarly = true;
        QCoreApplication::exit(0);
    };
    CallOnTerminationSignal(app, endRun);
    app.SystemAsksToEnd = endRun;

    ApplyVisualStyle(app, QString::fromLatin1(VisualStylePath), app.ShowError);
    QApplication::setApplicationName(QStringLiteral("Kalvora"));
    // The desktop entry's name ties the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kalvora.Kalvora"));
    QApplication::setWindowIcon(ProgramIcon());
    if (endedEarly)
        return 0;

    const Folders folders = FixFolders(DocumentsFolder(), QCoreApplication::applicationFilePath());
    if (const QString problem = DataFolderProblem(folders); !problem.isEmpty()) {
        app.ShowError(problem);
        return 1;
    }
    // One copy per data folder: a later start shows this one's window and ends.
    SingleInstance instance(folders.DataFolder);
    if (const std::optional<int> ended = ClaimDataFolder(instance, folders.DataFolder, app.ShowError))
        return *ended;

    // The run and the settings in hand outlive every window.
    SettingsModel settings;
    SessionOptions options;
    options.FeedUrl = feedUrl;
    options.DataFolder = folders.DataFolder;
    Session session(options, settings);
    OverlayWindow overlay(session, folders);
    // The notification-area icon, where the desktop has a notification area.
    std::unique_ptr<TrayIcon> tray;
    MainWindowHooks hooks;
    hooks.ErrorReport = [&app](const QString& message) { app.ShowError(message); };
    hooks.HideInNotificationArea = [&tray] { return tray && tray->KeepsRunningOnClose(); };
    MainWindow main(session, overlay, folders, hooks);
    AlarmAnnouncer alarms(session, overlay, folders);
    mainWindow = &main;
    instance.ShowRequested = [&main] { main.BringToFront(); };
    // The service on the same folder leaves the pause file to this program while it writes it: while
    // the file is on and there is a week to write.
    // The path is made absolute here: a relative one names a file of this program's working folder,
    // not of the service's.
    instance.PauseFileWritten = [&session] {
        const QString target = session.PauseFileTarget();
        return session.News().Count() > 0 && !target.isEmpty() ? QFileInfo(target).absoluteFilePath()
                                                               : QString();
    };

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = std::make_unique<TrayIcon>(main, session, ProgramIcon());
        alarms.SetTrayIcon(&tray->Icon());
        QObject::connect(&overlay, &OverlayWindow::AlarmSoundFailed, tray.get(), &TrayIcon::SetSoundFailure);
    }

    main.Start();
    main.ShowAtStart(tray && tray->Icon().isVisible());
    if (main.RunHasEnded())
        return main.ExitStatus();
    if (!instance.HoldsLock())
        main.ShowStatus(CannotLockMessage(folders.DataFolder));
    int status = QApplication::exec();
    // A loop that the system ended (Windows quits it at the end of a session) ends the run as a
    // termination signal does: the settings are saved as asked.
    if (!main.RunHasEnded()) {
        main.EndForTerminationSignal();
        status = main.ExitStatus();
    }
    mainWindow = nullptr;
    // Nothing the program posted outlives it.
    alarms.WithdrawAll();
    if (tray)
        tray->WithdrawNotice();
    return status;
}
