// HttpResponseParser on its own: every shape of an answer and every bound, each fed whole, byte by
// byte and split in two at every place, which must all give the same outcome.
#include "platform/HttpResponseParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Outcome = HttpResponseParser::Outcome;

// All that a caller can see of one parse, gathered so that two runs are compared in a single
// check. The outcome is kept twice because a body without a length stays at NeedMore until the
// connection closes.
struct Parsed
{
    Outcome BeforeClose = Outcome::NeedMore;
    Outcome AfterClose = Outcome::NeedMore;
    int Status = 0;
    QByteArray Body;
    QString Failure;

    // Compares every member, so a split that changes only the failure text or the body is caught
    // too.
    bool operator==(const Parsed&) const = default;
};

// GoogleTest finds this operator through the namespace of Parsed and uses it to print a mismatch.
// The body is shown by its size only, since the bytes would bury the rest of the message.
std::ostream& operator<<(std::ostream& out, const Parsed& parsed)
{
    return out << "{" << int(parsed.BeforeClose) << ", " << int(parsed.AfterClose) << ", " << parsed.Status
               << ", body of " << parsed.Body.size() << " bytes, \"" << parsed.Failure.toStdString() << "\"}";
}

// Feeds answer in pieces cut at the given places, then closes the connection.
Parsed Parse(const QByteArray& answer, qint64 maxBody, const QList<qsizetype>& cuts)
{
    HttpResponseParser parser(maxBody);
    qsizetype from = 0;
    // The cuts are offsets from the start of the answer, in rising order and within its size, or
    // sliced() would get a negative length. With cuts 3 and 7 in ten bytes the pieces are bytes 0
    // to 2, 3 to 6 and 7 to 9.
    for (const qsizetype cut : cuts) {
        parser.Feed(QByteArrayView(answer).sliced(from, cut - from));
        from = cut;
    }
    // What is left after the last cut, which is the whole answer when there are no cuts. An empty
    // answer feeds an empty view.
    parser.Feed(QByteArrayView(answer).sliced(from));
    Parsed parsed;
    // Has to be read before Close(), which can turn NeedMore into Done or Failed.
    parsed.BeforeClose = parser.Result();
    parsed.AfterClose = parser.Close();
    parsed.Status = parser.Status();
    parsed.Body = parser.Body();
    parsed.Failure = parser.Failure();
    return parsed;
}

// The outcome of answer fed whole, after checking that byte by byte and every split in two agree.
Parsed ParseEveryWay(const QByteArray& answer, qint64 maxBody = 1 << 20)
{
    const Parsed whole = Parse(answer, maxBody, {});
    QList<qsizetype> everyByte;
    // Starting at 1 keeps the first piece from being empty: an answer of n bytes gets n - 1 cuts
    // and so n pieces of one byte. Answers of zero or one byte get no cut and are simply parsed
    // whole again.
    for (qsizetype at = 1; at < answer.size(); ++at)
        everyByte.append(at);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has one
    // to return.
    EXPECT_EQ(Parse(answer, maxBody, everyByte), whole) << "byte by byte";
    // Splits in two cost the square of the size: the long answers of the bound cases are split in
    // a few places only.
    const qsizetype step = answer.size() > 4096 ? answer.size() / 16 : 1;
    // A 40-byte answer is cut at all 39 places. One of 65538 bytes has a step of 4096 and is cut
    // at 1, 4097 and so on up to 65537, which makes 17 splits.
    for (qsizetype at = 1; at < answer.size(); at += step)
        EXPECT_EQ(Parse(answer, maxBody, {at}), whole) << "split at " << at;
    return whole;
}

// What a case demands of a parse. Status counts only when Result is Done; the failing cases put 0
// there and it is not compared.
struct Expected
{
    bool ClosedFirst; // the outcome comes only with the close
    Outcome Result;
    int Status;
    // The body when Result is Done, otherwise the exact failure text. Only the pointer is held, so
    // a text built at run time, such as hostileQuoted, has to outlive the table.
    const char* BodyOrFailure;
};

void ExpectParsed(const Parsed& parsed, const Expected& expected)
{
    // An outcome that does not need the close must already stand before it. This catches a parser
    // that waits for the end of the connection although the answer is complete or already refused.
    EXPECT_EQ(parsed.BeforeClose, expected.ClosedFirst ? Outcome::NeedMore : expected.Result);
    // The close must also leave an earlier outcome as it was.
    EXPECT_EQ(parsed.AfterClose, expected.Result);
    if (expected.Result == Outcome::Done) {
        EXPECT_EQ(parsed.Status, expected.Status);
        EXPECT_EQ(parsed.Body, QByteArray(expected.BodyOrFailure));
    } else {
        EXPECT_EQ(parsed.Failure.toStdString(), expected.BodyOrFailure);
        // A failed parse hands out no body, even when some of it had arrived, as with the three
        // bytes of "a body cut short".
        EXPECT_TRUE(parsed.Body.isEmpty());
    }
}

const Outcome Done = Outcome::Done;
const Outcome Failed = Outcome::Failed;
const char* const Impossible = "the server announced an impossible length";
const char* const Malformed = "the server sent a malformed chunk";
const char* const NotHttp = "the server does not speak HTTP";

// The table runs in three groups: answers that are read, answers refused while they are fed, and
// answers that fail only because the connection closes too early.
TEST(HttpResponseParser, ReadsEveryShapeOfAnAnswerHoweverItIsSplit)
{
    struct Case
    {
        const char* Name;
        // A std::string, so that a case can be put together with + from the common beginnings
        // below.
        std::string Answer;
        Expected Expect;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Ends with the empty line, so what a case appends is already the chunked body.
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // The first 60 characters of the value, the control character as "?".
    const std::string hostileQuoted =
        "the answer uses a transfer coding that is not understood (x?y" + std::string(57, 'z') + "...)";
    // Some values sit right at an edge. Chunk size 000A is 10, for the ten digits, and b is 11,
    // for the letters a to k. 10000000000000000 in hexadecimal is 2 to the 64th, one more than 64
    // bits hold. In the hostile value x, the control character, y and the first 57 z make up the
    // 60 characters quoted, and the other 43 z are dropped. A 304 is complete after its head,
    // although it announces 99 bytes.
    const Case cases[] = {
        {"by length, what follows it left alone",
         ok + "Content-Length: 2\r\n\r\nokEXTRA",
         {false, Done, 200, "ok"}},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", {false, Done, 200, "ok"}},
        {"no reason phrase", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", {false, Done, 404, ""}},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
             "Content-Length: 2\r\n\r\nok",
         {false, Done, 200, "ok"}},
        {"until the close", "HTTP/1.0 200 OK\r\n\r\nall of it", {true, Done, 200, "all of it"}},
        {"an empty body until the close", ok + "\r\n", {true, Done, 200, ""}},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", {false, Done, 204, ""}},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", {false, Done, 304, ""}},
        {"chunks with extensions and a trailer",
         chunked + "3;x=y\r\nabc\r\n2 ; q=\"a;b\"\r\nde\r\n0\r\nT: 1\r\n\r\n",
         {false, Done, 200, "abcde"}},
        {"chunk sizes in either case, with leading zeros",
         chunked + "000A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n",
         {false, Done, 200, "0123456789abcdefghijk"}},
        {"chunks beside a length",
         ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         {false, Done, 200, "ok"}},
        {"the same length twice",
         ok + "Content-Length: 2\r\ncontent-length:2\r\n\r\nok",
         {false, Done, 200, "ok"}},
        {"identity codings",
         ok + "Transfer-Encoding: identity\r\nContent-Encoding: identity\r\nContent-Length: 2\r\n\r\nok",
         {false, Done, 200, "ok"}},
        {"chunked in a list with identity",
         ok + "Transfer-Encoding: identity\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         {false, Done, 200, "ok"}},
        {"a folded field is one field",
         ok + "X-Note: a\r\n Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nok",
         {false, Done, 200, "ok"}},
        {"a folded line before any field belongs to none",
         ok + " Content-Length: 5\r\nContent-Length: 2\r\n\r\nok",
         {false, Done, 200, "ok"}},
        {"a line that is no field", ok + "nonsense\r\nContent-Length: 2\r\n\r\nok", {false, Done, 200, "ok"}},

        {"lengths that differ",
         ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok",
         {false, Failed, 0, Impossible}},
        {"a length with a sign", ok + "Content-Length: +2\r\n\r\nok", {false, Failed, 0, Impossible}},
        {"a length in hexadecimal", ok + "Content-Length: 0x2\r\n\r\nok", {false, Failed, 0, Impossible}},
        {"a length as a list", ok + "Content-Length: 2, 2\r\n\r\nok", {false, Failed, 0, Impossible}},
        {"a length past 64 bits",
         ok + "Content-Length: 99999999999999999999\r\n\r\n",
         {false, Failed, 0, Impossible}},
        {"a chunk size with a sign", chunked + "+2\r\nok\r\n0\r\n\r\n", {false, Failed, 0, Malformed}},
        {"a chunk size with 0x", chunked + "0x2\r\nok\r\n0\r\n\r\n", {false, Failed, 0, Malformed}},
        {"a chunk size of nothing", chunked + ";x\r\nok\r\n0\r\n\r\n", {false, Failed, 0, Malformed}},
        {"a chunk size past 64 bits", chunked + "10000000000000000\r\n", {false, Failed, 0, Malformed}},
        {"a chunk longer than its size", chunked + "2\r\nokay\r\n0\r\n\r\n", {false, Failed, 0, Malformed}},
        {"a coding that is not understood",
         ok + "Transfer-Encoding: gzip, chunked\r\n\r\n",
         {false, Failed, 0, "the answer uses a transfer coding that is not understood (gzip, chunked)"}},
        {"chunked twice",
         ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
         {false, Failed, 0, "the answer uses a transfer coding that is not understood (chunked, chunked)"}},
        {"a compressed answer whatever field comes last",
         ok + "Content-Encoding: GZIP\r\nContent-Encoding: identity\r\nContent-Length: 0\r\n\r\n",
         {false, Failed, 0, "the answer is compressed (gzip), which was not asked for"}},
        {"a hostile value is quoted short and printable",
         ok + "Transfer-Encoding: x\x01y" + std::string(100, 'z') + "\r\n\r\n",
         {false, Failed, 0, hostileQuoted.c_str()}},
        {"switched protocols",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n",
         {false, Failed, 0, "the server switched protocols"}},
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n", {false, Failed, 0, NotHttp}},
        {"a fourth digit", "HTTP/1.1 2000 OK\r\n", {false, Failed, 0, NotHttp}},
        {"a status under 100", "HTTP/1.1 099 Odd\r\n", {false, Failed, 0, NotHttp}},
        {"version 2", "HTTP/2 200\r\n", {false, Failed, 0, NotHttp}},
        {"an empty first line", "\r\nHTTP/1.1 200 OK\r\n", {false, Failed, 0, NotHttp}},

        {"nothing before the close", "", {true, Failed, 0, "the server closed the connection"}},
        {"a head cut short", ok + "Content-Le", {true, Failed, 0, "the server closed the connection"}},
        {"only an interim answer",
         "HTTP/1.1 100 Continue\r\n\r\n",
         {true, Failed, 0, "the server closed the connection"}},
        {"a body cut short",
         ok + "Content-Length: 10\r\n\r\nabc",
         {true, Failed, 0, "the answer was cut short"}},
        {"chunks cut short", chunked + "3\r\nab", {true, Failed, 0, "the answer was cut short"}},
        {"a trailer cut short", chunked + "0\r\nT: 1\r\n", {true, Failed, 0, "the answer was cut short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Leaves maxBody at its default of 1 MiB, far above these bodies, so the body bound plays
        // no part here.
        ExpectParsed(ParseEveryWay(QByteArray::fromStdString(c.Answer)), c.Expect);
    }
}

// Each bound holds to the byte, whichever way the bytes come.
TEST(HttpResponseParser, HoldsEveryBoundToTheByte)
{
    struct Case
    {
        const char* Name;
        std::string Answer;
        // The largest body the parser may accept in this case. It is 4 throughout the table, which
        // is the number bodyTooLarge spells out.
        qint64 MaxBody;
        Expected Expect;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // A head of exactly size bytes, ending in the given fields and its empty line.
    const auto head = [](const std::string& status, size_t size, const std::string& fields) {
        const std::string start = status + "X-Pad: ";
        // Besides start and fields, two bytes go to the line end after the padding and two to the
        // empty line. For 65536 bytes with ok (17), "X-Pad: " (7) and "Content-Length: 2\r\n"
        // (19), the padding is 65536 - 24 - 2 - 19 - 2 = 65489. A size smaller than the fixed
        // parts would wrap around, as size_t has no negative values.
        return start + std::string(size - start.size() - 2 - fields.size() - 2, 'a') + "\r\n" + fields +
               "\r\n";
    };
    // Taken from the parser, so the cases move with its bounds. The expected messages spell the
    // number out, so a changed head bound still fails here until they are changed as well.
    const size_t maxHead = HttpResponseParser::MaxHeadBytes;
    const size_t maxLine = HttpResponseParser::MaxChunkLineBytes;
    // A chunk size line of exactly size bytes: "2" after leading zeros.
    const auto sizeLine = [](size_t size) { return std::string(size - 3, '0') + "2\r\n"; };
    // Three bytes of "T: " and two of the line end leave maxLine - 5 for the value, which makes
    // the longest line still accepted.
    const std::string trailerField = "T: " + std::string(maxLine - 5, 't') + "\r\n"; // maxLine bytes
    // Trailer fields of size bytes in all, the empty line that ends them included.
    const auto trailer = [&](size_t size) {
        std::string fields;
        // Full lines are added until the rest, without the final empty line, fits into one. For a
        // size of twice maxLine one full line goes first and the last field takes maxLine - 2
        // bytes. That keeps each line within its own bound, so that only the total is tested.
        while (size - fields.size() - 2 > maxLine)
            fields += trailerField;
        // The 5 is "U: " and its line end. The rest must be at least that long, or the subtraction
        // wraps.
        return fields + "U: " + std::string(size - fields.size() - 2 - 5, 'u') + "\r\n\r\n";
    };
    const char* const headTooLarge = "the server's header is larger than 65536 bytes";
    const char* const bodyTooLarge = "the answer is larger than 4 bytes";
    // Each bound has a case exactly at it and one a byte past it. The two interim heads are within
    // the bound on their own but add up to maxHead + 1. Chunks of 3 and 2 exceed 4 as soon as the
    // second size line is read, before any of its data. The size 7fffffffffffffff is the largest
    // signed 64-bit number: added to the byte already received it would overflow, yet the case
    // must end as an answer that is too large.
    const Case cases[] = {
        {"a head at the bound",
         head(ok, maxHead, "Content-Length: 2\r\n") + "ok",
         4,
         {false, Done, 200, "ok"}},
        {"a head a byte over",
         head(ok, maxHead + 1, "Content-Length: 2\r\n") + "ok",
         4,
         {false, Failed, 0, headTooLarge}},
        {"a head without its end", ok + std::string(maxHead, 'a'), 4, {false, Failed, 0, headTooLarge}},
        {"interim heads count toward it",
         head("HTTP/1.1 100 Continue\r\n", maxHead / 2, "") +
             head(ok, maxHead / 2 + 1, "Content-Length: 0\r\n"),
         4,
         {false, Failed, 0, headTooLarge}},
        {"a chunk size line at the bound",
         chunked + sizeLine(maxLine) + "ok\r\n0\r\n\r\n",
         4,
         {false, Done, 200, "ok"}},
        {"a chunk size line a byte over",
         chunked + sizeLine(maxLine + 1) + "ok\r\n0\r\n\r\n",
         4,
         {false, Failed, 0, Malformed}},
        {"a chunk extension a byte over",
         chunked + "2;" + std::string(maxLine - 3, 'e') + "\r\n",
         4,
         {false, Failed, 0, Malformed}},
        {"a trailer field a byte over",
         chunked + "0\r\nT: " + std::string(maxLine - 4, 't') + "\r\n",
         4,
         {false, Failed, 0, Malformed}},
        {"a trailer at the bound", chunked + "0\r\n" + trailer(maxHead), 4, {false, Done, 200, ""}},
        {"a trailer a byte over",
         chunked + "0\r\n" + trailer(maxHead + 1),
         4,
         {false, Failed, 0, "the server's trailer is larger than 65536 bytes"}},
        {"a length at the bound", ok + "Content-Length: 4\r\n\r\nabcd", 4, {false, Done, 200, "abcd"}},
        {"a length a byte over", ok + "Content-Length: 5\r\n\r\n", 4, {false, Failed, 0, bodyTooLarge}},
        {"chunks at the bound", chunked + "3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n", 4, {false, Done, 200, "abcd"}},
        {"chunks a byte over", chunked + "3\r\nabc\r\n2\r\n", 4, {false, Failed, 0, bodyTooLarge}},
        {"a chunk of the largest size",
         chunked + "1\r\na\r\n7fffffffffffffff\r\n",
         4,
         {false, Failed, 0, bodyTooLarge}},
        {"until the close at the bound", ok + "\r\nabcd", 4, {true, Done, 200, "abcd"}},
        {"until the close a byte over", ok + "\r\nabcde", 4, {false, Failed, 0, bodyTooLarge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectParsed(ParseEveryWay(QByteArray::fromStdString(c.Answer), c.MaxBody), c.Expect);
    }
}

// Done and Failed are final: later bytes and the close change neither the outcome nor what was
// read.
TEST(HttpResponseParser, KeepsItsOutcomeWhateverFollows)
{
    HttpResponseParser parser(100);
    EXPECT_EQ(parser.Feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Done);
    // A second answer on the same connection must not replace the first, so the status below is
    // still 200.
    EXPECT_EQ(parser.Feed("HTTP/1.1 500 Oops\r\n\r\n"), Done);
    EXPECT_EQ(parser.Close(), Done);
    EXPECT_EQ(parser.Status(), 200);
    EXPECT_EQ(parser.Body(), "ok");

    HttpResponseParser failed(100);
    EXPECT_EQ(failed.Feed("HTTP/1.1 101 Switching Protocols\r\n\r\n"), Failed);
    // A well-formed answer does not revive a parser that has failed, and the first reason stays.
    EXPECT_EQ(failed.Feed("HTTP/1.1 200 OK\r\n\r\n"), Failed);
    EXPECT_EQ(failed.Close(), Failed);
    EXPECT_EQ(failed.Failure(), QStringLiteral("the server switched protocols"));
}

} // namespace
