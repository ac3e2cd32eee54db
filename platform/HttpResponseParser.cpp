// The answer is read line by line while it is a head or a chunk's frame, and taken in bulk while it
// is body. Every bound is checked on the bytes received so far, never on how they were split, so the
// same bytes always give the same outcome.
#include "platform/HttpResponseParser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

// A server's words quoted in a reason: printable ASCII only (a hostile server could otherwise break
// a log line or flood the status bar), and short.
QString Quoted(const QByteArray& text)
{
    constexpr qsizetype shown = 60;
    QString quoted;
    for (const char c : text.left(shown))
        quoted += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?');
    if (text.size() > shown)
        quoted += QStringLiteral("...");
    return quoted;
}

// Optional white space around a field value or a chunk's size: blanks and tabs only.
QByteArray WithoutBlanks(QByteArray text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    qsizetype start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.mid(start);
}

// Digits in the given base, nothing else, without overflow; nothing when that is not what it is.
std::optional<qint64> Number(const QByteArray& text, int base)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// The codings of a comma-separated list, in lower case, with "identity" (no coding) left out.
QList<QByteArray> Codings(const QList<QByteArray>& values)
{
    QList<QByteArray> codings;
    for (const QByteArray& value : values) {
        for (const QByteArray& element : value.split(',')) {
            const QByteArray coding = WithoutBlanks(element).toLower();
            if (!coding.isEmpty() && coding != "identity")
                codings.append(coding);
        }
    }
    return codings;
}

// "HTTP/1.1 200 OK": version 1.x, a blank, three digits, then the end or a blank and a reason.
std::optional<int> StatusOf(const QByteArray& line)
{
    const auto digit = [&](qsizetype at) { return line[at] >= '0' && line[at] <= '9'; };
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !digit(7) || line[8] != ' ' || line[9] == '0' ||
        !digit(9) || !digit(10) || !digit(11) || (line.size() > 12 && line[12] != ' ' && line[12] != '\t'))
        return std::nullopt;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

} // namespace

HttpResponseParser::HttpResponseParser(qint64 maxBodyBytes) : MaxBodyBytes(maxBodyBytes)
{
}

HttpResponseParser::Outcome HttpResponseParser::Feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && State == Outcome::NeedMore) {
        qsizetype used = 0;
        switch (At) {
        case Stage::BodyByLength:
        case Stage::BodyUntilClose:
        case Stage::ChunkData:
            used = TakeBody(bytes);
            break;
        case Stage::Over:
            return State;
        default:
            used = TakeLine(bytes);
            break;
        }
        bytes = bytes.sliced(used);
    }
    return State;
}

HttpResponseParser::Outcome HttpResponseParser::Close()
{
    if (State != Outcome::NeedMore)
        return State;
    if (At == Stage::BodyUntilClose)
        Finish();
    else
        Fail(At == Stage::Head ? QStringLiteral("the server closed the connection")
                               : QStringLiteral("the answer was cut short"));
    return State;
}

qsizetype HttpResponseParser::LineBudget() const
{
    switch (At) {
    case Stage::Head:
        return MaxHeadBytes - HeadBytes;
    case Stage::Trailer:
        return std::min(MaxChunkLineBytes, MaxHeadBytes - TrailerBytes);
    default:
        return MaxChunkLineBytes;
    }
}

qsizetype HttpResponseParser::TakeLine(QByteArrayView bytes)
{
    // Never more than one byte past the budget: whichever bound the stream crosses first is the one
    // reported, however the bytes were split.
    const qsizetype budget = LineBudget();
    const qsizetype room = std::min(bytes.size(), budget + 1 - Line.size());
    const auto* feed = static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(room)));
    const qsizetype used = feed == nullptr ? room : qsizetype(feed - bytes.data()) + 1;
    Line.append(bytes.first(used));
    if (Line.size() > budget) {
        if (At == Stage::Head)
            Fail(QStringLiteral("the server's header is larger than %1 bytes").arg(MaxHeadBytes));
        else if (At == Stage::Trailer && Line.size() <= MaxChunkLineBytes)
            Fail(QStringLiteral("the server's trailer is larger than %1 bytes").arg(MaxHeadBytes));
        else
            Fail(QStringLiteral("the server sent a malformed chunk"));
        return used;
    }
    if (feed == nullptr)
        return used;
    const qsizetype length = Line.size();
    QByteArray line = std::exchange(Line, {});
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    switch (At) {
    case Stage::Head:
        HeadBytes += length;
        HeadLine(line);
        break;
    case Stage::ChunkSize:
        ChunkSizeLine(line);
        break;
    case Stage::ChunkDataEnd:
        if (line.isEmpty())
            At = Stage::ChunkSize;
        else
            Fail(QStringLiteral("the server sent a malformed chunk"));
        break;
    default: // the trailer's fields, which are not needed, up to an empty line
        TrailerBytes += length;
        if (line.isEmpty())
            Finish();
        break;
    }
    return used;
}

qsizetype HttpResponseParser::TakeBody(QByteArrayView bytes)
{
    if (At == Stage::BodyUntilClose) {
        if (bytes.size() > MaxBodyBytes - Content.size()) {
            FailBodyTooLarge();
            return bytes.size();
        }
        Content.append(bytes);
        return bytes.size();
    }
    const qsizetype used = qsizetype(std::min<qint64>(Left, bytes.size()));
    Content.append(bytes.first(used));
    Left -= used;
    if (Left == 0) {
        if (At == Stage::ChunkData)
            At = Stage::ChunkDataEnd;
        else
            Finish();
    }
    return used;
}

void HttpResponseParser::HeadLine(const QByteArray& line)
{
    if (!StatusLineRead) {
        // Checked at once: a server that speaks something else may never send an empty line.
        const std::optional<int> status = StatusOf(line);
        if (!status) {
            Fail(QStringLiteral("the server does not speak HTTP"));
            return;
        }
        StatusCode = *status;
        StatusLineRead = true;
    } else if (line.isEmpty()) {
        EndOfHead();
    } else if (line.startsWith(' ') || line.startsWith('\t')) {
        // A field folded onto more lines is one field whose parts are joined by a blank; a folded
        // line before any field belongs to none and is left out.
        if (!Fields.isEmpty())
            Fields.last() += ' ' + WithoutBlanks(line);
    } else {
        Fields.append(line);
    }
}

void HttpResponseParser::EndOfHead()
{
    std::optional<qint64> length;
    QList<QByteArray> transferCodings, contentCodings;
    for (const QByteArray& field : std::exchange(Fields, {})) {
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = WithoutBlanks(field.left(colon)).toLower();
        const QByteArray value = WithoutBlanks(field.mid(colon + 1));
        if (name == "content-length") {
            // Two lengths that differ leave the end of the body unknown.
            const std::optional<qint64> announced = Number(value, 10);
            if (!announced || (length && *length != *announced)) {
                Fail(QStringLiteral("the server announced an impossible length"));
                return;
            }
            length = announced;
        } else if (name == "transfer-encoding") {
            transferCodings.append(value);
        } else if (name == "content-encoding") {
            contentCodings.append(value);
        }
    }
    StatusLineRead = false;
    // Only "chunked" is understood, once and alone; several fields make one list.
    const QList<QByteArray> transfer = Codings(transferCodings);
    if (!transfer.isEmpty() && transfer != QList<QByteArray>{"chunked"}) {
        Fail(QStringLiteral("the answer uses a transfer coding that is not understood (%1)")
                 .arg(Quoted(transferCodings.join(", "))));
        return;
    }
    if (StatusCode < 200) {
        if (StatusCode == 101)
            Fail(QStringLiteral("the server switched protocols"));
        return; // an interim answer ("100 Continue"): the real one follows
    }
    const QList<QByteArray> content = Codings(contentCodings);
    if (!content.isEmpty()) {
        Fail(QStringLiteral("the answer is compressed (%1), which was not asked for")
                 .arg(Quoted(content.join(", "))));
        return;
    }
    if (StatusCode == 204 || StatusCode == 304) {
        Finish();
    } else if (!transfer.isEmpty()) {
        At = Stage::ChunkSize; // a length beside the chunks does not count
    } else if (!length) {
        At = Stage::BodyUntilClose;
    } else if (*length > MaxBodyBytes) {
        FailBodyTooLarge();
    } else if (*length == 0) {
        Finish();
    } else {
        Left = *length;
        At = Stage::BodyByLength;
    }
}

void HttpResponseParser::ChunkSizeLine(const QByteArray& line)
{
    // The size in hexadecimal digits, then any extensions after a semicolon, which are not needed.
    const qsizetype extension = line.indexOf(';');
    const std::optional<qint64> size = Number(WithoutBlanks(extension < 0 ? line : line.left(extension)), 16);
    if (!size) {
        Fail(QStringLiteral("the server sent a malformed chunk"));
    } else if (*size > MaxBodyBytes - Content.size()) {
        FailBodyTooLarge();
    } else if (*size == 0) {
        At = Stage::Trailer;
    } else {
        Left = *size;
        At = Stage::ChunkData;
    }
}

void HttpResponseParser::Finish()
{
    State = Outcome::Done;
    At = Stage::Over;
}

void HttpResponseParser::Fail(const QString& why)
{
    State = Outcome::Failed;
    At = Stage::Over;
    Reason = why;
    Content.clear();
}

void HttpResponseParser::FailBodyTooLarge()
{
    Fail(QStringLiteral("the answer is larger than %1 bytes").arg(MaxBodyBytes));
}
