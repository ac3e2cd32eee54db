// windows-1252, the code page of the pause file (its readers are trading programs built for
// Windows) and of the calendar feed: one table, for both directions, on every system.
#pragma once

#include <QByteArray>
#include <QStringView>

// The character of a byte; U+FFFF for the five bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) the code page
// leaves unassigned.
char16_t Windows1252Character(unsigned char byte);

// The text in windows-1252. Each character the code page cannot hold becomes one "?" (a character
// outside the Basic Multilingual Plane counts as one, and so does a lone surrogate); nothing is
// replaced by a look-alike.
QByteArray EncodeWindows1252(QStringView text);
