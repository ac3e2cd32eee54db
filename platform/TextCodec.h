// Text to and from the system's 8-bit code page, in which the settings file is kept: UTF-8 on Linux
// (TextCodec.cpp), the ANSI code page through the system's functions on Windows (TextCodecWin32.cpp).
// windows-1252, the pause file's code page, is platform/Windows1252.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A text the system cannot convert (on Windows, one longer than its functions take).
class ETextCodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The system's 8-bit code page, in which the settings file is kept: UTF-8 on Linux, the ANSI code
// page on Windows. A byte sequence the code page cannot read becomes U+FFFD; a character it cannot
// hold becomes "?" (on Linux, where every character has bytes, a lone surrogate becomes U+FFFD).
QString DecodeSystemText(QByteArrayView bytes);
QByteArray EncodeSystemText(QStringView text);

// Whether EncodeSystemText(text) reads back as text: always on Linux, whose code page (UTF-8) holds
// every character; on Windows when the ANSI code page has a byte sequence for each of its characters.
bool SystemCodePageHolds(QStringView text);
