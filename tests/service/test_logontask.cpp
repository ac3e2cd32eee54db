// The log-on task's definition in the Task Scheduler's XML, the command line of its action, and its
// registration and removal through a stand-in for schtasks: the arguments it is given, the file it
// reads while it runs, and what its status turns into.
#include "service/LogonTask.h"
#include "service/PauseFileService.h"
#include "tests/support/Files.h"

#include <QMap>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Checks the log-on task's XML, the quoting of its arguments and its registration without running
// a real scheduler. Task is the input the XML and registration tests share: the ampersands, angle
// brackets and spaces in its values make escaping and quoting matter. The XML tests render it with
// LogonTaskXml and flatten the result with Read into a map they can look values up in. The
// registration tests pass a function in place of schtasks, which records what it is handed and
// returns a chosen status, and then compare the outcome with both.
const LogonTaskDefinition Task{
    QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001"),
    QStringLiteral("DESK\\Trader & Co"),
    QStringLiteral("C:\\Program Files\\R&D <Kalvora>\\kalvora-pausefile-w.exe"),
    {QStringLiteral("--settings"), QStringLiteral("C:\\Trading\\My settings.ini")}};

// The text of every element, by its path from the root ("Task/Triggers/LogonTrigger/UserId"), and
// the root's namespace and version.
struct ReadXml
{
    // An element with no text but white space gets no entry, and elements that share a path have
    // their texts joined under it.
    QMap<QString, QString> Texts;
    QString Namespace;
    QString Version;
    QString Error;
};

// Keeps the names of the open elements as a stack: a start tag pushes, an end tag pops, so the
// joined stack is the path of whatever text comes between.
ReadXml Read(const QString& text)
{
    ReadXml read;
    QXmlStreamReader xml(text);
    QStringList path;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // The path is empty only at the root, so this has to be asked before the name is
            // pushed.
            if (path.isEmpty()) {
                read.Namespace = xml.namespaceUri().toString();
                read.Version = xml.attributes().value(QStringLiteral("version")).toString();
            }
            path << xml.name().toString();
            break;
        case QXmlStreamReader::Characters:
            // The indentation between tags would otherwise give containers such as Task/Triggers
            // entries of their own. Text is appended because one element's text can arrive in
            // several pieces, for example around a comment.
            if (!xml.isWhitespace())
                read.Texts[path.join(QLatin1Char('/'))] += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        default:
            break;
        }
    }
    // Malformed XML also ends the loop, since atEnd() is then true. Texts keeps what was read up
    // to there, so callers look at Error before relying on it.
    read.Error = xml.errorString();
    return read;
}

TEST(LogonTaskXml, StartsTheWindowlessServiceAtTheUsersLogOnWithTheSettingsThatMatter)
{
    const QString text = LogonTaskXml(Task);
    // Looked for in the raw text, as Read keeps nothing of the declaration. The encoding named
    // here has to agree with the bytes the registration test finds in the file.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")));
    const ReadXml read = Read(text);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Namespace, QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task"));
    EXPECT_EQ(read.Version, QStringLiteral("1.2"));
    struct Case
    {
        const char* Path;
        QString Expected;
    };
    // Durations are in ISO 8601 form: PT0S is zero, which the Task Scheduler takes as no time
    // limit, and PT1M is one minute between restarts. The two battery settings count as true when
    // left out, so they must be present as false. Expected texts are unescaped, as the reader
    // returns them.
    const Case cases[] = {
        {"Task/Triggers/LogonTrigger/UserId", Task.UserSid},
        {"Task/Triggers/LogonTrigger/Enabled", QStringLiteral("true")},
        {"Task/Principals/Principal/UserId", Task.UserSid},
        {"Task/Principals/Principal/LogonType", QStringLiteral("InteractiveToken")},
        {"Task/Principals/Principal/RunLevel", QStringLiteral("LeastPrivilege")},
        {"Task/Settings/DisallowStartIfOnBatteries", QStringLiteral("false")},
        {"Task/Settings/StopIfGoingOnBatteries", QStringLiteral("false")},
        {"Task/Settings/ExecutionTimeLimit", QStringLiteral("PT0S")},
        {"Task/Settings/MultipleInstancesPolicy", QStringLiteral("IgnoreNew")},
        {"Task/Settings/RestartOnFailure/Interval", QStringLiteral("PT1M")},
        {"Task/Settings/RestartOnFailure/Count", QStringLiteral("3")},
        {"Task/Settings/Hidden", QStringLiteral("true")},
        {"Task/Settings/Enabled", QStringLiteral("true")},
        {"Task/Settings/IdleSettings/StopOnIdleEnd", QStringLiteral("false")},
        {"Task/Actions/Exec/Command", Task.Program},
        {"Task/Actions/Exec/Arguments", QStringLiteral("--settings \"C:\\Trading\\My settings.ini\"")},
        {"Task/RegistrationInfo/Author", Task.UserName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // A missing path gives an empty string, which matches none of the expected values, so a
        // missing element fails here too.
        EXPECT_EQ(read.Texts.value(QLatin1String(c.Path)), c.Expected);
    }
    // The principal the action runs as is the one declared.
    EXPECT_TRUE(text.contains(QStringLiteral("<Principal id=\"Author\">")));
    // Read drops the attributes of inner elements, hence the search in the raw text. Context must
    // equal the principal's id.
    EXPECT_TRUE(text.contains(QStringLiteral("<Actions Context=\"Author\">")));
}

TEST(LogonTaskXml, AnActionWithoutArgumentsHasNoArgumentsElement)
{
    LogonTaskDefinition bare = Task;
    bare.Arguments.clear();
    const ReadXml read = Read(LogonTaskXml(bare));
    EXPECT_FALSE(read.Texts.contains(QStringLiteral("Task/Actions/Exec/Arguments")));
    // Error is not checked in this test; finding the command shows that the parse got as far as
    // the action.
    EXPECT_EQ(read.Texts.value(QStringLiteral("Task/Actions/Exec/Command")), bare.Program);
}

TEST(WindowsCommandLine, QuotesWhatTheSplitterWouldCutOrEat)
{
    struct Case
    {
        const char* Name;
        QStringList Arguments;
        QString Expected;
    };
    // Backslashes are doubled only where a quote follows. In the fifth case two backslashes before
    // a quote become four, and a fifth escapes the quote. In the sixth the last backslash is
    // doubled so that it does not escape the closing quote, while the one after C: stays single.
    // An empty argument needs its pair of quotes or it would vanish.
    const Case cases[] = {
        {"plain",
         {QStringLiteral("--pause-file"), QStringLiteral("C:\\Trading\\pause.txt")},
         QStringLiteral("--pause-file C:\\Trading\\pause.txt")},
        {"a space",
         {QStringLiteral("C:\\My Trading\\pause.txt")},
         QStringLiteral("\"C:\\My Trading\\pause.txt\"")},
        {"empty", {QString()}, QStringLiteral("\"\"")},
        {"a quote", {QStringLiteral("a\"b")}, QStringLiteral("\"a\\\"b\"")},
        {"backslashes before a quote", {QStringLiteral("a\\\\\"b")}, QStringLiteral("\"a\\\\\\\\\\\"b\"")},
        {"a folder's trailing backslash",
         {QStringLiteral("C:\\My Trading\\")},
         QStringLiteral("\"C:\\My Trading\\\\\"")},
        {"a tab", {QStringLiteral("a\tb")}, QStringLiteral("\"a\tb\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WindowsCommandLine(c.Arguments), c.Expected);
    }
}

class LogonTaskRegistration : public ::testing::Test
{
protected:
    // A stand-in for schtasks: keeps its arguments and the file /XML names as it was while it ran.
    RunScheduler Scheduler(int status)
    {
        // The function holds a pointer to the fixture, so it must not be called after the test has
        // ended.
        return [this, status](const QStringList& arguments) {
            Arguments = arguments;
            const qsizetype xml = arguments.indexOf(QStringLiteral("/XML"));
            // A removal has no /XML, so indexOf gives -1 and the file fields keep what an earlier
            // call left.
            if (xml >= 0 && xml + 1 < arguments.size()) {
                XmlFile = arguments[xml + 1];
                // Read during the call, because the file is gone once RegisterLogonTask returns.
                XmlBytes = ReadFile(XmlFile);
            }
            return status;
        };
    }

    QTemporaryDir Folder;
    QStringList Arguments;
    QString XmlFile;
    QByteArray XmlBytes;
};

TEST_F(LogonTaskRegistration, HandsSchtasksTheDefinitionAsUtf16AndRemovesItAfterwards)
{
    const LogonTaskOutcome outcome = RegisterLogonTask(Task, Folder.path(), Scheduler(0));
    EXPECT_EQ(outcome.Status, ServiceSucceeded);
    // Fatal on a mismatch, as index 5 is read below. Index 4, the definition's path, is left out
    // of the comparisons.
    ASSERT_EQ(Arguments.size(), 6);
    EXPECT_EQ(Arguments.mid(0, 4),
              (QStringList{QStringLiteral("/Create"), QStringLiteral("/TN"),
                           QStringLiteral("Kalvora pause file"), QStringLiteral("/XML")}));
    EXPECT_EQ(Arguments[5], QStringLiteral("/F")) << "an older task of the name is replaced";
    ASSERT_TRUE(XmlBytes.startsWith("\xFF\xFE")) << "UTF-16 little-endian with its byte-order mark";
    // With this flag the decoder keeps the byte-order mark as a character, so the comparison below
    // skips one character when it is there.
    QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf16(XmlBytes);
    EXPECT_EQ(decoded.mid(decoded.startsWith(QChar::ByteOrderMark) ? 1 : 0), LogonTaskXml(Task));
    EXPECT_FALSE(QFileInfo::exists(XmlFile)) << "the definition is not left behind";
    EXPECT_TRUE(outcome.Message.contains(Task.UserName)) << outcome.Message.toStdString();
    EXPECT_TRUE(
        outcome.Message.contains(QStringLiteral("\"") + Task.Program + QStringLiteral("\" --settings")))
        << outcome.Message.toStdString();
}

TEST_F(LogonTaskRegistration, WhatSchtasksEndedWithIsSaid)
{
    struct Case
    {
        const char* Name;
        bool Install;
        // -1 stands for a scheduler that could not be started; a positive number is the status it
        // ended with.
        int SchedulerStatus;
        int Expected;
        const char* Said;
    };
    const Case cases[] = {
        {"registered", true, 0, ServiceSucceeded, "registered the task \"Kalvora pause file\""},
        {"refused", true, 1, ServiceCannotStart,
         "schtasks did not register the task \"Kalvora pause file\" (status 1)"},
        {"not started", true, -1, ServiceCannotStart, "cannot start schtasks"},
        {"removed", false, 0, ServiceSucceeded, "removed the task \"Kalvora pause file\""},
        {"none to remove", false, 1, ServiceCannotStart, "schtasks did not remove the task"},
        {"not started to remove", false, -1, ServiceCannotStart, "cannot start schtasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LogonTaskOutcome outcome =
            c.Install ? RegisterLogonTask(Task, Folder.path(), Scheduler(c.SchedulerStatus))
                      : RemoveLogonTask(Scheduler(c.SchedulerStatus));
        EXPECT_EQ(outcome.Status, c.Expected);
        EXPECT_TRUE(outcome.Message.contains(QLatin1String(c.Said))) << outcome.Message.toStdString();
    }
    // Arguments holds the last call only, so the table has to end with a removal for this to hold.
    // /F keeps schtasks from asking for confirmation.
    EXPECT_EQ(Arguments, (QStringList{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                                      QStringLiteral("Kalvora pause file"), QStringLiteral("/F")}));
}

TEST_F(LogonTaskRegistration, AFolderTheDefinitionCannotBeWrittenToStartsNoSchtasks)
{
    bool started = false;
    // The subfolder is never created, so writing the definition fails. The function would report
    // success if it were called, so the expected status can only come from the failed write.
    const LogonTaskOutcome outcome =
        RegisterLogonTask(Task, Folder.filePath(QStringLiteral("missing")), [&](const QStringList&) {
            started = true;
            return 0;
        });
    EXPECT_EQ(outcome.Status, ServiceCannotStart);
    EXPECT_TRUE(outcome.Message.contains(QStringLiteral("cannot write the task's definition")))
        << outcome.Message.toStdString();
    EXPECT_FALSE(started);
}

} // namespace
