// The program's command line as text, read before the application object exists.
#pragma once

#include <QStringList>

// The arguments main was given, the program's path first. On Windows they are read from the wide
// command line: argv holds them in the ANSI code page, which has lost every letter it lacks.
QStringList ProgramArguments(int argc, char** argv);
