// The feed's windows-1252 read as UTF-8, byte for byte as the code page's table has it, and at the
// edges of its buffers.
#include "platform/Windows1252.h"
#include "platform/XmlEncodings.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string ToUtf8(const std::string& bytes, int* status)
{
    std::string out(bytes.size() * 3, '\0');
    int inLength = int(bytes.size());
    int outLength = int(out.size());
    *status = Windows1252ToUtf8(reinterpret_cast<unsigned char*>(out.data()), &outLength,
                                reinterpret_cast<const unsigned char*>(bytes.data()), &inLength);
    out.resize(std::size_t(outLength));
    return out;
}

// Every byte as the code page's table has it (which is checked against iconv itself).
TEST(XmlEncodings, EveryByteReadsAsTheCodePageHasIt)
{
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char16_t character = Windows1252Character(static_cast<unsigned char>(byte));
        const std::string expected =
            character == 0xFFFF ? std::string() : QString(QChar(character)).toUtf8().toStdString();
        int status = 0;
        const std::string read = ToUtf8(std::string(1, char(byte)), &status);
        if (expected.empty()) {
            EXPECT_EQ(status, -2) << "a byte the code page leaves unassigned is an error";
            continue;
        }
        EXPECT_EQ(read, expected);
    }
}

TEST(XmlEncodings, StopsWhereTheOutputIsFullAndAtACutCharacter)
{
    // "€€€" needs 9 bytes of UTF-8: with room for 7, two characters are converted.
    const unsigned char euros[] = {0x80, 0x80, 0x80};
    unsigned char out[7];
    int inLength = 3;
    int outLength = sizeof out;
    EXPECT_EQ(Windows1252ToUtf8(out, &outLength, euros, &inLength), 6);
    EXPECT_EQ(inLength, 2);

    // A byte the code page leaves unassigned stops the conversion before it.
    const unsigned char unassigned[] = {'a', 0x81, 'b'};
    inLength = 3;
    outLength = sizeof out;
    EXPECT_EQ(Windows1252ToUtf8(out, &outLength, unassigned, &inLength), -2);
    EXPECT_EQ(inLength, 1);
    EXPECT_EQ(outLength, 1);
}

} // namespace
