// windows-1252 both ways: exact bytes, one "?" per character the code page lacks, and every byte as
// the system's iconv reads it (on Linux, where there is one to compare with).
#include "platform/Windows1252.h"

#include <QString>
#include <gtest/gtest.h>
#if __has_include(<iconv.h>) && !defined(_WIN32)
#include <iconv.h>
// Set only where the header exists outside Windows; the comparison with iconv at the end is
// compiled under it.
#define KALVORA_HAVE_ICONV 1
#endif
#include <string>

// Checks windows-1252 in both directions. Encoding is compared with fixed bytes, in short cases
// and in one long text. Decoding is compared with iconv byte by byte, and each assigned byte is
// then encoded again and must come back unchanged.
TEST(Windows1252, Encoding)
{
    struct Case
    {
        const char* name;
        QString text;
        QByteArray expected;
    };
    // A character outside the BMP is two UTF-16 units but gives one "?", so the encoder has to
    // take the pair together; a lone surrogate gives one as well. U+0081 must not pass through as
    // byte 0x81, which the code page leaves unassigned.
    const Case cases[] = {
        {"empty", QString(), QByteArray()},
        {"ascii with CR LF", QStringLiteral("CPI m/m,HIGH\r\n"), QByteArray("CPI m/m,HIGH\r\n")},
        {"euro sign is 0x80", QStringLiteral("\u20ac"), QByteArray("\x80")},
        {"latin-1 letters", QStringLiteral("Z\u00fcrich \u00e9t\u00e9"), QByteArray("Z\xfcrich \xe9t\xe9")},
        {"typographic quotes", QStringLiteral("\u201cq\u201d"), QByteArray("\x93q\x94")},
        {"CJK becomes ?", QStringLiteral("a\u4e2db"), QByteArray("a?b")},
        {"one ? for a character outside the BMP", QString::fromUtf8("x\xf0\x9f\x93\x88y"), QByteArray("x?y")},
        {"several in a row", QStringLiteral("\u4e2d\u6587\u20ac"), QByteArray("??\x80")},
        {"unassigned 0x81 slot", QStringLiteral("\u0081"), QByteArray("?")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QByteArray("a?b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeWindows1252(c.text), c.expected);
    }
}

TEST(Windows1252, LongTextWithManyUnmappables)
{
    QString text;
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("\u4e2d\u20acA");
        // The literal is split because "\x80A" would be read as one longer hex escape.
        expected += "?\x80"
                    "A";
    }
    EXPECT_EQ(EncodeWindows1252(text), expected);
}

#ifdef KALVORA_HAVE_ICONV
// iconv's reading of one windows-1252 byte, or nothing when it refuses the byte.
std::u16string IconvCharacter(unsigned char byte)
{
    // Naming the byte order keeps iconv from putting a byte-order mark before the character.
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Exactly two bytes make one UTF-16 unit; anything else counts as refused.
    if (result == static_cast<size_t>(-1) || outPtr - out != 2)
        return {};
    // The low byte comes first: AC 20 gives 0x20AC. The casts stop a negative char from filling
    // the upper bits.
    return std::u16string(
        1, char16_t(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8));
}

TEST(Windows1252, EveryByteReadsAsIconvReadsItAndIsWrittenBackAsItself)
{
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::u16string expected = IconvCharacter(static_cast<unsigned char>(byte));
        const char16_t read = Windows1252Character(static_cast<unsigned char>(byte));
        if (expected.empty()) {
            EXPECT_EQ(read, char16_t(0xFFFF)) << "a byte the code page leaves unassigned";
            continue;
        }
        EXPECT_EQ(read, expected[0]);
        EXPECT_EQ(EncodeWindows1252(QStringView(&read, 1)), QByteArray(1, char(byte)));
    }
}
#endif
