// Text to 8-bit code pages through iconv, for files read by programs built for Windows.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A code page that the system's iconv does not know.
class ETextCodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text in the named code page (an iconv name such as "WINDOWS-1252"). Each character the
// code page cannot hold becomes one "?"; nothing is transliterated. Raises ETextCodecError for an
// unknown code page.
QByteArray EncodeText(const QString& text, const char* codePage);

// EncodeText(text, "WINDOWS-1252"), the code page of the pause file.
QByteArray EncodeWindows1252(const QString& text);
