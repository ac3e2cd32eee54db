// The log-on task options on Windows: the account from the process's token, the windowless service
// beside this program, and schtasks from the system folder.
#include "platform/StandardDescriptors.h"
#include "platform/UserAccount.h"
#include "service/LogonTask.h"
#include "service/PauseFileService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// By its full path: a schtasks.exe in the current folder is never the one started.
int RunSchtasks(const QStringList& arguments)
{
    // The fallback applies only when SystemRoot is not set at all; the program started is then
    // schtasks.exe in C:\Windows\System32.
    const QString root = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    QProcess schtasks;
    schtasks.setProcessChannelMode(QProcess::ForwardedChannels);
    schtasks.start(QDir(root).filePath(QStringLiteral("System32/schtasks.exe")), arguments);
    // The -1 waits without a limit: the default of 30 seconds could report a failure while
    // schtasks is still at work on the XML file, which is kept only for the time it reads it.
    if (!schtasks.waitForStarted() || !schtasks.waitForFinished(-1))
        return -1;
    // After a crash the exit code means nothing, so a crash gives the same -1 as a program that
    // did not start.
    return schtasks.exitStatus() == QProcess::NormalExit ? schtasks.exitCode() : -1;
}

// Hands the status back so that a caller can report an outcome and return it in one expression;
// whatever is not ServiceSucceeded goes to standard error.
int Say(const LogonTaskOutcome& outcome)
{
    const QString line = QStringLiteral("kalvora-pausefile: %1\n").arg(outcome.Message);
    if (outcome.Status == ServiceSucceeded)
        WriteStandardOutput(line);
    else
        WriteStandardError(line);
    return outcome.Status;
}

int Refuse(const QString& why)
{
    return Say({ServiceCannotStart, why});
}

// The service's own options for the task, with paths that do not depend on the folder it starts in.
std::optional<QStringList> ServiceArguments(const QString& settingsFile, const QString& pauseFile,
                                            const QString& calendarFile, QString& why)
{
    QStringList arguments;
    if (!settingsFile.isEmpty()) {
        const QFileInfo settings(settingsFile);
        // Only the settings file must be there already, and as a file, not a folder: the service
        // reads it, while the pause file and the calendar file are written by it and may not exist
        // yet.
        if (!settings.isFile()) {
            why = QStringLiteral("the settings file %1 does not exist")
                      .arg(QDir::toNativeSeparators(settingsFile));
            return std::nullopt;
        }
        arguments << QStringLiteral("--settings") << QDir::toNativeSeparators(settings.absoluteFilePath());
    }
    if (!pauseFile.isEmpty())
        arguments << QStringLiteral("--pause-file")
                  << QDir::toNativeSeparators(QFileInfo(pauseFile).absoluteFilePath());
    if (!calendarFile.isEmpty())
        arguments << QStringLiteral("--ics")
                  << QDir::toNativeSeparators(QFileInfo(calendarFile).absoluteFilePath());
    return arguments;
}

} // namespace

int RunLogonTaskCommand(LogonTaskAction action, const QString& settingsFile, const QString& pauseFile,
                        const QString& calendarFile)
{
    // Removal comes before the checks below because it needs neither the account nor the
    // windowless program; it still works once that program is gone.
    if (action == LogonTaskAction::Remove)
        return Say(RemoveLogonTask(RunSchtasks));

    QString why;
    const std::optional<UserAccount> account = CurrentUserAccount(why);
    if (!account)
        return Refuse(QStringLiteral("cannot read this program's account: %1").arg(why));
    const QString program = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(WindowlessServiceProgram));
    // Checked before registering, since a task for a missing program would fail only at the next
    // log-on.
    if (!QFileInfo::exists(program))
        return Refuse(QStringLiteral("%1 is missing; the task would start it").arg(program));
    const std::optional<QStringList> arguments = ServiceArguments(settingsFile, pauseFile, calendarFile, why);
    if (!arguments)
        return Refuse(why);
    return Say(
        RegisterLogonTask({account->Sid, account->Name, program, *arguments}, QDir::tempPath(), RunSchtasks));
}
