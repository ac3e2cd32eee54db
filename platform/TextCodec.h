// Text to and from 8-bit code pages, for files read by programs built for Windows: through iconv on
// Linux (TextCodec.cpp), through the system's code-page functions on Windows (TextCodecWin32.cpp).
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A code page that the system does not know.
class ETextCodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text in the named code page ("WINDOWS-1252", "CP1252"). Each character the
// code page cannot hold becomes one "?"; nothing is transliterated. Raises ETextCodecError for an
// unknown code page.
QByteArray EncodeText(const QString& text, const char* codePage);

// EncodeText(text, "WINDOWS-1252"), the code page of the pause file.
QByteArray EncodeWindows1252(const QString& text);

// The system's 8-bit code page, in which the settings file is kept: UTF-8 on Linux, the ANSI code
// page on Windows. A byte sequence the code page cannot read becomes U+FFFD; a character it cannot
// hold becomes "?" (on Linux, where every character has bytes, a lone surrogate becomes U+FFFD).
QString DecodeSystemText(QByteArrayView bytes);
QByteArray EncodeSystemText(QStringView text);

// Whether EncodeSystemText(text) reads back as text: always on Linux, whose code page (UTF-8) holds
// every character; on Windows when the ANSI code page has a byte sequence for each of its characters.
bool SystemCodePageHolds(QStringView text);
