// The built program's command line, where no display can be reached: help and version, an unknown
// option, and a start without a graphical session, each with its status and nothing more.
#include "BuildSettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Status starts at -1, which no normal exit gives, so a run that failed to start, crashed or timed
// out cannot pass for one of the expected statuses.
struct Outcome
{
    int Status = -1;
    QString Output;
    QString Errors;
};

// Runs kalvora with display, when given, as DISPLAY (none otherwise).
Outcome RunKalvoraWith(const QStringList& arguments, const QString& display = QString())
{
    // Declared before the process, so it is destroyed after it: a program still running at the
    // time limit is killed by QProcess's destructor before its home folder is removed.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // The test may itself run in a graphical session. Left in place, these variables would let the
    // program reach that display or another Qt platform, and the cases without a display would
    // prove nothing.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"), arguments);
    Outcome outcome;
    // On this path the output is not read, so the strings stay empty beside the -1.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.Status = process.exitCode();
    outcome.Output = QString::fromUtf8(process.readAllStandardOutput());
    outcome.Errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

TEST(CommandLine, AnswersWithoutADisplay)
{
    struct Case
    {
        const char* Name;
        QStringList Arguments;
        QString Display;
        int Status;
        // Compared with startsWith, so an empty value accepts whatever was printed; the failing
        // cases therefore check the status and standard error.
        QString Output; // the beginning of standard output
        QString Error;  // standard error, whole
    };
    const QString noDisplay = QStringLiteral(
        "Kalvora needs a graphical session (no X display found). On a server, use kalvora-pausefile.\n");
    // Status 0 is an answer, 2 a command line that is not understood and 1 a missing display.
    // Display :97 shows that a set DISPLAY is not enough, as a server must answer. The -style case
    // gets past the option check and fails at the display, hence 1 and not 2.
    const Case cases[] = {
        {"help", {QStringLiteral("--help")}, {}, 0, QStringLiteral("Usage: kalvora [options]\n"), {}},
        {"short help", {QStringLiteral("-h")}, {}, 0, QStringLiteral("Usage: kalvora [options]\n"), {}},
        {"version",
         {QStringLiteral("--version")},
         {},
         0,
         QStringLiteral("kalvora " KALVORA_VERSION_TEXT "\n"),
         {}},
        {"an unknown option",
         {QStringLiteral("--frobnicate")},
         {},
         2,
         {},
         QStringLiteral("kalvora: Unknown option 'frobnicate' (see kalvora --help)\n")},
        {"an argument",
         {QStringLiteral("extra")},
         {},
         2,
         {},
         QStringLiteral("kalvora: unknown argument 'extra' (see kalvora --help)\n")},
        {"no display at all", {}, {}, 1, {}, noDisplay},
        {"a display nobody serves", {}, QStringLiteral(":97"), 1, {}, noDisplay},
        {"Qt's own options are Qt's",
         {QStringLiteral("-style"), QStringLiteral("fusion")},
         {},
         1,
         {},
         noDisplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = RunKalvoraWith(c.Arguments, c.Display);
        EXPECT_EQ(outcome.Status, c.Status) << "a crash or a hang gives -1";
        EXPECT_TRUE(outcome.Output.startsWith(c.Output)) << outcome.Output.toStdString();
        EXPECT_EQ(outcome.Errors, c.Error);
    }
}

} // namespace
