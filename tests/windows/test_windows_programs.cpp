// The built programs' command line and output under Wine, read through pipes as a script or a
// console would: kalvora.com waits for kalvora.exe and passes on its output and status, arguments in
// any letters arrive whole (the wide command line), and output to a pipe is UTF-8.
#include "BuildSettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Outcome
{
    int Status = -1;
    QByteArray Output;
    QByteArray Errors;
};

Outcome RunProgram(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KALVORA_RUNTIME_DIR "/") + QLatin1String(program), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program;
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// "Трейдер" (trader), outside every ANSI code page that holds Latin letters.
const QString Cyrillic = QStringLiteral("\u0422\u0440\u0435\u0439\u0434\u0435\u0440");

TEST(ConsoleProgram, PassesOnTheOutputAndTheStatusOfTheWindowedProgram)
{
    struct Case
    {
        const char* Name;
        QStringList Arguments;
        int Status;
        QByteArray Output; // standard output starts with it
        QByteArray Errors; // standard error holds it
    };
    const Case cases[] = {
        {"version", {QStringLiteral("--version")}, 0, "kalvora " KALVORA_VERSION_TEXT "\r\n", ""},
        {"help", {QStringLiteral("--help")}, 0, "Usage: kalvora [options]", ""},
        {"an unknown option", {QStringLiteral("--bogus")}, 2, "", "Unknown option 'bogus'"},
        {"an unknown option in Cyrillic letters",
         {QStringLiteral("--") + Cyrillic},
         2,
         "",
         "Unknown option '" + Cyrillic.toUtf8() + "'"},
        {"an argument with blanks and quotes",
         {QStringLiteral("a \"quoted\" ") + Cyrillic},
         2,
         "",
         "unknown argument 'a \"quoted\" " + Cyrillic.toUtf8() + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = RunProgram("kalvora.com", c.Arguments);
        EXPECT_EQ(outcome.Status, c.Status) << outcome.Errors.toStdString();
        EXPECT_TRUE(outcome.Output.startsWith(c.Output)) << outcome.Output.toStdString();
        EXPECT_TRUE(outcome.Errors.contains(c.Errors)) << outcome.Errors.toStdString();
    }
}

TEST(ServiceOutput, APathInCyrillicLettersIsWrittenToAPipeInUtf8)
{
    const QString settings = QStringLiteral("C:\\") + Cyrillic + QStringLiteral("\\missing.ini");
    const Outcome outcome = RunProgram("kalvora-pausefile.exe", {QStringLiteral("--settings"), settings});
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_TRUE(outcome.Errors.contains("the settings file " + settings.toUtf8() + " does not exist"))
        << outcome.Errors.toStdString();
}

} // namespace
