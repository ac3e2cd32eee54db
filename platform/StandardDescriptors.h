// Standard input, output and error as the program's first three descriptors, and text written to
// the last two with every character it holds.
#pragma once

#include <QString>
#include <QStringView>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file, socket or pipe
// the program makes later takes one of them and receives what is meant for standard error (a
// started program may be given closed ones). Call first in main. On Windows, a windowed program
// that was started from a console and given no output of its own writes to that console instead.
void EnsureStandardDescriptors();

// Sends standard error (the C streams' and, on Windows, the process's standard error handle) to the
// end of the file at path, made when missing: a program without a console keeps its log there.
// False when the file cannot be opened; standard error is then as it was.
bool AppendStandardErrorTo(const QString& path);
// Writes text to standard output or standard error as it is (no line end is added) and flushes it.
// A console window gets it as UTF-16 (Windows' console functions), anything else as UTF-8: a pipe, a
// file, and a terminal on Linux. The system's 8-bit code page is not used: it would turn the letters
// it lacks into "?".
void WriteStandardOutput(QStringView text);
void WriteStandardError(QStringView text);
