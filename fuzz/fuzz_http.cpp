// Fuzzes the HTTP answer reader: the same bytes give the same outcome however they are split, an
// outcome keeps every bound, and a body given by chunks is read as the same body given by its length
// or by the close of the connection. Each piece is fed from an allocation of its own exact size, so
// the address sanitizer sees a read past it.
//
// Input: two bytes, the body bound (little-endian, 0 to 65535); one byte that seeds how the bytes
// are split and chunked; then the bytes of an answer, which are also the body of the second check.
#include "platform/HttpResponseParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Check(bool property)
{
    if (!property)
        __builtin_trap();
}

struct Parsed
{
    HttpResponseParser::Outcome BeforeClose;
    HttpResponseParser::Outcome AfterClose;
    int Status;
    QByteArray Body;
    QString Failure;

    bool operator==(const Parsed&) const = default;
};

// A small generator of piece sizes, the same for the same seed.
class Pieces
{
public:
    explicit Pieces(std::uint8_t seed) : State(seed * 2654435761u + 1) {}
    qsizetype Next(qsizetype most)
    {
        State = State * 1103515245u + 12345u;
        return 1 + qsizetype((State >> 16) % std::uint32_t(most));
    }

private:
    std::uint32_t State;
};

// Feeds bytes in pieces of at most mostPerPiece (0: whole), then closes the connection.
Parsed Parse(const QByteArray& bytes, qint64 maxBody, std::uint8_t seed, qsizetype mostPerPiece)
{
    HttpResponseParser parser(maxBody);
    Pieces pieces(seed);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size =
            mostPerPiece == 0 ? bytes.size() : std::min(pieces.Next(mostPerPiece), bytes.size() - at);
        const auto piece = std::make_unique<char[]>(size_t(size));
        std::memcpy(piece.get(), bytes.constData() + at, size_t(size));
        parser.Feed(QByteArrayView(piece.get(), size));
        at += size;
    }
    const HttpResponseParser::Outcome beforeClose = parser.Result();
    const HttpResponseParser::Outcome afterClose = parser.Close();
    return {beforeClose, afterClose, parser.Status(), parser.Body(), parser.Failure()};
}

void CheckBounds(const Parsed& parsed, qint64 maxBody)
{
    if (parsed.AfterClose == HttpResponseParser::Outcome::Done) {
        Check(parsed.Body.size() <= maxBody);
        Check(parsed.Status >= 200 && parsed.Status <= 999);
        Check(parsed.Failure.isEmpty());
        return;
    }
    // A reason for a person, whatever the server sent: short, printable, one line.
    Check(!parsed.Failure.isEmpty() && parsed.Failure.size() < 200);
    for (const QChar c : parsed.Failure)
        Check(c.unicode() >= 0x20 && c.unicode() < 0x7F);
    Check(parsed.Body.isEmpty());
}

// The same outcome whole, byte by byte and in pieces of any size.
Parsed CheckSplits(const QByteArray& bytes, qint64 maxBody, std::uint8_t seed)
{
    const Parsed whole = Parse(bytes, maxBody, seed, 0);
    CheckBounds(whole, maxBody);
    Check(Parse(bytes, maxBody, seed, 1) == whole);
    Check(Parse(bytes, maxBody, seed, 64) == whole);
    return whole;
}

// body as chunks whose sizes come from seed, some with an extension, then a trailer.
QByteArray Chunked(const QByteArray& body, std::uint8_t seed)
{
    QByteArray answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    Pieces pieces(seed);
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype size = std::min(pieces.Next(300), body.size() - at);
        QByteArray sizeText = QByteArray::number(size, 16);
        if (size % 3 == 0)
            sizeText = "00" + sizeText.toUpper();
        answer += sizeText + (size % 2 == 0 ? ";name=\"value\"" : "") + "\r\n" + body.mid(at, size) + "\r\n";
        at += size;
    }
    return answer + "0\r\nX-Trailer: 1\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const qint64 maxBody = data[0] | (data[1] << 8);
    const std::uint8_t seed = data[2];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 3, qsizetype(size - 3));

    CheckSplits(bytes, maxBody, seed);

    // The bytes as a body, three ways: each gives it back whole, or each fails the same way.
    const Parsed byLength = CheckSplits(
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes,
        maxBody, seed);
    const Parsed byChunks = CheckSplits(Chunked(bytes, seed), maxBody, seed);
    const Parsed untilClose = CheckSplits("HTTP/1.0 200 OK\r\n\r\n" + bytes, maxBody, seed);
    Check(byChunks.AfterClose == byLength.AfterClose && byChunks.Body == byLength.Body &&
          byChunks.Failure == byLength.Failure);
    Check(untilClose.AfterClose == byLength.AfterClose && untilClose.Body == byLength.Body &&
          untilClose.Failure == byLength.Failure);
    const bool fits = bytes.size() <= maxBody;
    Check(fits == (byLength.AfterClose == HttpResponseParser::Outcome::Done));
    Check(!fits || byLength.Body == bytes);
    return 0;
}
