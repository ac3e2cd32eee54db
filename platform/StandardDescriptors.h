// Standard input, output and error as the program's first three descriptors.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file, socket or pipe
// the program makes later takes one of them and receives what is meant for standard error (a
// started program may be given closed ones). Call first in main. On Windows, a windowed program
// that was started from a console and given no output of its own writes to that console instead.
void EnsureStandardDescriptors();
