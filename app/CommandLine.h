// The desktop program's command line: --help and --version, answered without a display, and Qt's
// own options (-platform, -display, -style...) passed on to Qt.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineAnswer
{
    bool Run = true; // start the program; otherwise end with Status after printing
    int Status = 0;
    QString Output; // for standard output (help, version)
    QString Error;  // one line for standard error (an unknown option)
};

// arguments as main received them, the program's path first.
CommandLineAnswer ReadCommandLine(const QStringList& arguments);

// What kalvora says, and the status it ends with, when no graphical session can be reached.
inline constexpr char NoDisplayMessage[] =
    "Kalvora needs a graphical session (no X display found). On a server, use kalvora-pausefile.";
inline constexpr int NoDisplayStatus = 1;
