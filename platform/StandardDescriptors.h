// Standard input, output and error as the program's first three descriptors.
#pragma once

#include <QString>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file, socket or pipe
// the program makes later takes one of them and receives what is meant for standard error (a
// started program may be given closed ones). Call first in main. On Windows, a windowed program
// that was started from a console and given no output of its own writes to that console instead.
void EnsureStandardDescriptors();

// Sends standard error (the C streams' and, on Windows, the process's standard error handle) to the
// end of the file at path, made when missing: a program without a console keeps its log there.
// False when the file cannot be opened; standard error is then as it was.
bool AppendStandardErrorTo(const QString& path);
