// Encoding to 8-bit code pages: exact bytes, one "?" per character the code page lacks.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

// Compares the encoder's output byte for byte with expected windows-1252 text, first for short
// special cases, then for a long mixed text, and finally checks that an unknown code page name
// raises an error.
TEST(TextCodec, Windows1252)
{
    struct Case
    {
        const char* name;
        QString text;
        QByteArray expected;
    };
    // Substitution goes by character, not by UTF-16 unit: the character outside the BMP takes two
    // units in the QString but gives one "?". A surrogate without its partner also gives one.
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

TEST(TextCodec, LongTextWithManyUnmappables)
{
    QString text;
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("\u4e2d\u20acA");
        // The literal is split because a hex escape takes every hex digit after it, and "\x80A"
        // would be read as one number.
        expected += "?\x80"
                    "A";
    }
    EXPECT_EQ(EncodeWindows1252(text), expected);
}

TEST(TextCodec, UnknownCodePageRaises)
{
    EXPECT_THROW(EncodeText(QStringLiteral("x"), "NO-SUCH-CODE-PAGE"), ETextCodecError);
}
