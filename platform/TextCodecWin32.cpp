// The ANSI code page through the system's own functions (WideCharToMultiByte, MultiByteToWideChar):
// one "?" for each character the code page cannot hold, nothing replaced by a look-alike.
#include "platform/TextCodec.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QString>
#include <algorithm>
#include <climits>
#include <string>

namespace {

bool IsUnicode(UINT codePage)
{
    return codePage == CP_UTF7 || codePage == CP_UTF8;
}

// The text with a "?" in place of each character that no 8-bit code page holds as itself: a
// character outside the Basic Multilingual Plane (one "?" for its two halves), a lone surrogate, and
// the C1 controls, which the system would map to the code page's unassigned bytes. A Unicode code
// page keeps them all but the lone surrogates.
std::wstring Mappable(QStringView text, bool unicode)
{
    std::wstring out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (unicode) {
                out += wchar_t(c);
                out += wchar_t(text[i + 1].unicode());
            } else {
                out += L'?';
            }
            ++i;
        } else if (unicode && !QChar::isSurrogate(c)) {
            out += wchar_t(c);
        } else if (QChar::isSurrogate(c) || (c >= 0x80 && c <= 0x9F)) {
            out += L'?';
        } else {
            out += wchar_t(c);
        }
    }
    return out;
}

QByteArray Encode(QStringView text, UINT codePage)
{
    const bool unicode = IsUnicode(codePage);
    const std::wstring wide = Mappable(text, unicode);
    if (wide.empty())
        return QByteArray();
    if (wide.size() > std::size_t(INT_MAX / 4))
        throw ETextCodecError("The text is too long to encode");
    // UTF-7 and UTF-8 take neither a default character nor the best-fit switch.
    const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = unicode ? nullptr : "?";
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), nullptr, 0, fallback, nullptr);
    if (length <= 0)
        throw ETextCodecError("The text cannot be encoded in code page " + std::to_string(codePage));
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), bytes.data(), length, fallback,
                        nullptr);
    return bytes;
}

} // namespace

QString DecodeSystemText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() > INT_MAX)
        throw ETextCodecError("The text is too long to decode");
    // Without MB_ERR_INVALID_CHARS a byte the code page lacks becomes U+FFFD (or its own code point).
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return QString::fromWCharArray(wide.data(), qsizetype(wide.size()));
}

QByteArray EncodeSystemText(QStringView text)
{
    return Encode(text, GetACP());
}

bool SystemCodePageHolds(QStringView text)
{
    // The round trip catches every loss: a character replaced by "?", a C1 control, a half of a pair.
    return DecodeSystemText(EncodeSystemText(text)) == text;
}
