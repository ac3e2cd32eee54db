// The Task Scheduler's log-on task on Windows, which starts the service without a console window
// (kalvora-pausefile-w.exe) whenever the user who registered it logs on: its definition in the Task
// Scheduler's XML, and its registration and removal through schtasks.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The task's name in the Task Scheduler's library (schtasks /TN).
inline const QString LogonTaskName = QStringLiteral("Kalvora pause file");
// The program the task starts, beside kalvora-pausefile.exe: the same service as a windowed program
// without windows, which Windows starts without a console and which logs to ServiceLogFileName.
inline const QString WindowlessServiceProgram = QStringLiteral("kalvora-pausefile-w.exe");

struct LogonTaskDefinition
{
    QString UserSid;  // whose log-on starts it and as whom it runs
    QString UserName; // the same account's name, for the description
    QString Program;  // the windowless service's full path
    QStringList Arguments;
};

// The task as the Task Scheduler's XML, schema 1.2 (Windows 7 and later): started at the user's
// log-on in the user's session with the user's ordinary rights (never elevated), also on batteries
// and without a time limit, once at a time, started again after a failure, hidden.
QString LogonTaskXml(const LogonTaskDefinition& task);

// The arguments as one command line that CommandLineToArgvW and the C run-time split back into the
// same arguments.
QString WindowsCommandLine(const QStringList& arguments);

// Runs schtasks with the arguments, its messages going to this program's console, and gives its
// exit status, or -1 when it could not be started.
using RunScheduler = std::function<int(const QStringList& arguments)>;

// What kalvora-pausefile says and the status it ends with.
struct LogonTaskOutcome
{
    int Status = 0;
    QString Message;
};

// Registers the task, replacing one of the same name, from an XML file written into folder for the
// time schtasks reads it.
LogonTaskOutcome RegisterLogonTask(const LogonTaskDefinition& task, const QString& folder,
                                   const RunScheduler& run);
LogonTaskOutcome RemoveLogonTask(const RunScheduler& run);

enum class LogonTaskAction
{
    Install,
    Remove,
};

// kalvora-pausefile's --install-task and --remove-task. On Windows for the account the process runs
// as, the service's --settings, --pause-file and --ics (empty when not given) passed on with absolute
// paths; elsewhere a message that this is for Windows, and ServiceCannotStart.
int RunLogonTaskCommand(LogonTaskAction action, const QString& settingsFile, const QString& pauseFile,
                        const QString& calendarFile);
