// The feed's windows-1252 read as UTF-8, checked byte for byte against the system's iconv, and at the
// edges of its buffers.
#include "platform/XmlEncodings.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <string>

namespace {

// iconv's reading of one windows-1252 byte as UTF-8, or nothing when it refuses the byte.
std::string IconvUtf8(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return result == static_cast<size_t>(-1) ? std::string() : std::string(out, outPtr);
}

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

TEST(XmlEncodings, EveryByteReadsAsIconvReadsIt)
{
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string expected = IconvUtf8(static_cast<unsigned char>(byte));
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
