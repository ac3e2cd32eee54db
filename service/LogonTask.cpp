// The log-on task's XML and its registration through schtasks, the same on every system so that
// the tests run them anywhere; only RunLogonTaskCommand differs (LogonTaskCommand*.cpp).
#include "service/LogonTask.h"

#include "service/PauseFileService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

namespace {

// Describes a log-on task as Task Scheduler XML and has schtasks create or delete it.
// RegisterLogonTask writes the text from LogonTaskXml to a temporary file and passes its path to
// the run callback; RemoveLogonTask needs only the task's name. Both read the callback's status
// the same way, negative as schtasks not started and any other nonzero as refused, and turn it
// into an exit code with a message. The quoting helpers serve both the task's arguments and the
// command shown to the user.
void WriteElements(QXmlStreamWriter& xml, std::initializer_list<std::pair<const char*, QString>> elements)
{
    for (const auto& [name, text] : elements)
        xml.writeTextElement(QString::fromLatin1(name), text);
}

QString QuotedArgument(const QString& argument)
{
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[ \t\n\v\"]"))))
        return argument;
    // Backslashes are plain except before a quote, where each one counts double.
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        // Backslashes are held back until the next character shows whether they must be doubled.
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more added to escape the quote: one backslash
        // and a quote become three backslashes and a quote. Before another character the run is
        // written as it was.
        quoted += QString(c == QLatin1Char('"') ? backslashes * 2 + 1 : backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    return quoted + QString(backslashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
}

QString ShownTaskName()
{
    return QStringLiteral("\"%1\"").arg(LogonTaskName);
}

} // namespace

QString LogonTaskXml(const LogonTaskDefinition& task)
{
    const QString f = QStringLiteral("false");
    const QString t = QStringLiteral("true");
    // The declaration says UTF-16, the encoding the file is written in for schtasks.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");
    // The writer adds to the string that already holds the declaration, so no writeStartDocument
    // is called; it would add a second one.
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartElement(QStringLiteral("Task"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));

    xml.writeStartElement(QStringLiteral("RegistrationInfo"));
    WriteElements(xml,
                  {{"Author", task.UserName},
                   {"Description", QStringLiteral("Writes Kalvora's pause file for trading programs while %1 "
                                                  "is logged on. Registered by kalvora-pausefile "
                                                  "--install-task, removed by --remove-task.")
                                       .arg(task.UserName)}});
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Triggers"));
    xml.writeStartElement(QStringLiteral("LogonTrigger"));
    // The SID ties the trigger to this user; without a UserId the task would start at the log-on
    // of any user.
    WriteElements(xml, {{"Enabled", t}, {"UserId", task.UserSid}});
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Principals"));
    xml.writeStartElement(QStringLiteral("Principal"));
    // This id is what the Context attribute of Actions refers to, so the two strings must stay
    // equal.
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    // In the user's own session, with the rights of an unelevated start.
    WriteElements(xml, {{"UserId", task.UserSid},
                        {"LogonType", QStringLiteral("InteractiveToken")},
                        {"RunLevel", QStringLiteral("LeastPrivilege")}});
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Settings"));
    // IgnoreNew keeps a second instance from starting while one runs. The battery settings are
    // written out because Task Scheduler takes them as true when they are missing.
    WriteElements(xml, {{"MultipleInstancesPolicy", QStringLiteral("IgnoreNew")},
                        {"DisallowStartIfOnBatteries", f},
                        {"StopIfGoingOnBatteries", f},
                        {"AllowHardTerminate", t},
                        {"StartWhenAvailable", f},
                        {"RunOnlyIfNetworkAvailable", f}});
    xml.writeStartElement(QStringLiteral("IdleSettings"));
    WriteElements(xml, {{"StopOnIdleEnd", f}, {"RestartOnIdle", f}});
    xml.writeEndElement();
    // No time limit: the service runs for the whole session. Normal priority (the default, 7, is
    // below normal), so that a busy desk does not hold the minute's pause file back.
    WriteElements(xml, {{"AllowStartOnDemand", t},
                        {"Enabled", t},
                        {"Hidden", t},
                        {"RunOnlyIfIdle", f},
                        {"WakeToRun", f},
                        {"ExecutionTimeLimit", QStringLiteral("PT0S")},
                        {"Priority", QStringLiteral("5")}});
    xml.writeStartElement(QStringLiteral("RestartOnFailure"));
    // After a failure the task is started again one minute later, up to three times.
    WriteElements(xml, {{"Interval", QStringLiteral("PT1M")}, {"Count", QStringLiteral("3")}});
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Actions"));
    xml.writeAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    xml.writeStartElement(QStringLiteral("Exec"));
    xml.writeTextElement(QStringLiteral("Command"), task.Program);
    // The program stands unquoted in its own Command element; only the arguments are joined into
    // one line.
    if (!task.Arguments.isEmpty())
        xml.writeTextElement(QStringLiteral("Arguments"), WindowsCommandLine(task.Arguments));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeEndElement();
    return text;
}

QString WindowsCommandLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << QuotedArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

LogonTaskOutcome RegisterLogonTask(const LogonTaskDefinition& task, const QString& folder,
                                   const RunScheduler& run)
{
    // A file of its own, closed before schtasks opens it (it may ask to be its only reader).
    const QTemporaryDir files(QDir(folder).filePath(QStringLiteral("kalvora-logon-task-XXXXXX")));
    QFile file(files.filePath(QStringLiteral("task.xml")));
    // Writes little-endian UTF-16 with a byte order mark, in agreement with the declaration in the
    // text.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = utf16(LogonTaskXml(task));
    // The checks run in this order and stop at the first failure, so nothing is opened without a
    // valid folder. The flush brings out an error that buffered writing would hide until the
    // close. When isValid fails, the message takes the folder's error instead of the file's.
    if (!files.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        return {ServiceCannotStart, QStringLiteral("cannot write the task's definition in %1: %2")
                                        .arg(QDir::toNativeSeparators(folder),
                                             files.isValid() ? file.errorString() : files.errorString())};
    }
    file.close();
    // run has to return only once schtasks has finished, because the folder and its file are
    // removed when this method returns. /F replaces a task of the same name without asking.
    const int status =
        run({QStringLiteral("/Create"), QStringLiteral("/TN"), LogonTaskName, QStringLiteral("/XML"),
             QDir::toNativeSeparators(file.fileName()), QStringLiteral("/F")});
    if (status < 0)
        return {ServiceCannotStart,
                QStringLiteral("cannot start schtasks to register the task %1").arg(ShownTaskName())};
    if (status != 0)
        return {ServiceCannotStart, QStringLiteral("schtasks did not register the task %1 (status %2)")
                                        .arg(ShownTaskName())
                                        .arg(status)};
    // The program is put before the arguments and quoted like them, so the message shows a line
    // that can be pasted into a command prompt.
    QStringList command{task.Program};
    command << task.Arguments;
    return {ServiceSucceeded,
            QStringLiteral("registered the task %1: at each log-on of %2 it starts %3, which logs to %4 in "
                           "the data folder; to start it now: schtasks /Run /TN %1")
                .arg(ShownTaskName(), task.UserName, WindowsCommandLine(command), ServiceLogFileName)};
}

LogonTaskOutcome RemoveLogonTask(const RunScheduler& run)
{
    // /F suppresses the confirmation question, which nobody may be there to answer. Removing a
    // task that does not exist makes schtasks fail and is reported as a failure here.
    const int status =
        run({QStringLiteral("/Delete"), QStringLiteral("/TN"), LogonTaskName, QStringLiteral("/F")});
    if (status < 0)
        return {ServiceCannotStart,
                QStringLiteral("cannot start schtasks to remove the task %1").arg(ShownTaskName())};
    if (status != 0)
        return {ServiceCannotStart, QStringLiteral("schtasks did not remove the task %1 (status %2)")
                                        .arg(ShownTaskName())
                                        .arg(status)};
    return {ServiceSucceeded, QStringLiteral("removed the task %1").arg(ShownTaskName())};
}
