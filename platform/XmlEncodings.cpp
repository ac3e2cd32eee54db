// windows-1252 for libxml2, for a libxml2 without iconv. The code page is Latin-1 but for 0x80 to
// 0x9F, whose table is below; the five bytes it leaves unassigned are errors, as iconv has them.
#include "platform/XmlEncodings.h"

#include <libxml/encoding.h>

#include <array>
#include <mutex>

namespace {

constexpr char16_t Unassigned = 0xFFFF;

// What 0x80 to 0x9F stand for.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC,     Unassigned, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,     // 0x80
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, Unassigned, 0x017D, Unassigned, // 0x88
    Unassigned, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,     // 0x90
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, Unassigned, 0x017E, 0x0178,     // 0x98
};

char16_t CharacterOf(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte);
}

// The byte for a character, or -1 when the code page lacks it.
int ByteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] != Unassigned && HighControls[i] == c)
            return int(0x80 + i);
    return -1;
}

} // namespace

int Windows1252ToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength)
{
    int read = 0;
    int written = 0;
    int result = 0;
    for (; read < *inLength; ++read) {
        const char16_t c = CharacterOf(in[read]);
        if (c == Unassigned) {
            result = -2;
            break;
        }
        const int need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (written + need > *outLength)
            break;
        if (need == 1) {
            out[written++] = static_cast<unsigned char>(c);
        } else if (need == 2) {
            out[written++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[written++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out[written++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[written++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[written++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    *inLength = read;
    *outLength = written;
    return result < 0 ? result : written;
}

int Utf8ToWindows1252(unsigned char* out, int* outLength, const unsigned char* in, int* inLength)
{
    int read = 0;
    int written = 0;
    while (read < *inLength && written < *outLength) {
        const unsigned char lead = in[read];
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0)
            break; // not a lead byte: libxml2 hands over whole characters only
        if (read + length > *inLength)
            break; // the rest of the character comes with the next call
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i)
            c = (c << 6) | (in[read + i] & 0x3F);
        const int byte = ByteOf(c);
        if (byte < 0) {
            *inLength = read;
            *outLength = written;
            return -2;
        }
        out[written++] = static_cast<unsigned char>(byte);
        read += length;
    }
    *inLength = read;
    *outLength = written;
    return written;
}

void RegisterXmlEncodings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (xmlCharEncodingHandlerPtr known = xmlFindCharEncodingHandler("windows-1252")) {
            xmlCharEncCloseFunc(known); // frees an iconv handler; built-in ones are left alone
            return;
        }
        // Registered for the rest of the run: libxml2 keeps the handler in its own table.
        xmlNewCharEncodingHandler("windows-1252", Windows1252ToUtf8, Utf8ToWindows1252);
        for (const char* alias : {"cp1252", "x-cp1252", "windows1252"})
            xmlAddEncodingAlias("windows-1252", alias);
    });
}
