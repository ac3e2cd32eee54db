// Encoding through glibc's iconv, with one "?" for each character the code page cannot hold.
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <string>

namespace {

// Closes the conversion descriptor on every path.
class IconvHandle
{
public:
    explicit IconvHandle(const char* codePage) : Handle(iconv_open(codePage, "UTF-8"))
    {
        if (Handle == reinterpret_cast<iconv_t>(-1))
            throw ETextCodecError(std::string("Unknown code page: ") + codePage);
    }
    ~IconvHandle() { iconv_close(Handle); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    iconv_t Get() const { return Handle; }

private:
    iconv_t Handle;
};

// The length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

QByteArray EncodeText(const QString& text, const char* codePage)
{
    IconvHandle converter(codePage);
    QByteArray input = text.toUtf8();
    // An 8-bit code page needs no more bytes than the UTF-8 text; the margin covers the rest.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    char* in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    qsizetype written = 0;
    while (inLeft > 0) {
        char* out = output.data() + written;
        size_t outLeft = static_cast<size_t>(output.size() - written);
        const size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        written = out - output.data();
        if (result != static_cast<size_t>(-1))
            break;
        if (error == E2BIG || outLeft == 0) {
            output.resize(output.size() * 2);
            continue;
        }
        // EILSEQ: a character the code page has no byte for; EINVAL: a cut sequence at the end.
        output[written++] = '?';
        const size_t skip = std::min(Utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
    }
    output.truncate(written);
    return output;
}

QByteArray EncodeWindows1252(const QString& text)
{
    return EncodeText(text, "WINDOWS-1252");
}

QString DecodeSystemText(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray EncodeSystemText(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

bool SystemCodePageHolds(QStringView)
{
    return true;
}
