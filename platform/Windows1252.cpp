// The windows-1252 table: Latin-1 but for 0x80 to 0x9F.
#include "platform/Windows1252.h"

#include <QChar>
#include <array>

namespace {

constexpr char16_t Unassigned = 0xFFFF;

// What 0x80 to 0x9F stand for.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC,     Unassigned, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,     // 0x80
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, Unassigned, 0x017D, Unassigned, // 0x88
    Unassigned, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,     // 0x90
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, Unassigned, 0x017E, 0x0178,     // 0x98
};

// The byte for a character of the Basic Multilingual Plane, or '?' when the code page lacks it.
char ByteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] != Unassigned && HighControls[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

char16_t Windows1252Character(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte);
}

QByteArray EncodeWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += '?';
            ++i;
        } else {
            bytes += QChar::isSurrogate(c) ? '?' : ByteOf(c);
        }
    }
    return bytes;
}
