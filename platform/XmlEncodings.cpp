// Finding a document's encoding from its first bytes and its XML declaration, and converting the
// accepted encodings to UTF-8. windows-1252's five unassigned bytes are errors, as iconv has them.
#include "platform/XmlEncodings.h"

#include "platform/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace {

// Settles which encoding a document's bytes are in and turns text in that encoding into UTF-8.
// FindXmlEncoding looks at the leading bytes first, then at the XML declaration, which must agree
// with them or, when they tell nothing, decides alone; TextStart in its answer is where the text
// to convert begins. AppendAsUtf8 picks the converter for an encoding. Apart from UTF-8, which is
// copied, the converters enlarge the output for the worst case, write into it and cut it back to
// what was used. They answer the input bytes consumed, so an answer below the input's size gives
// the offset where conversion stopped.
constexpr char16_t Unassigned = 0xFFFF;

// Writes c as UTF-8 at out; answers the end.
char* PutUtf8(char* out, char32_t c)
{
    // The caller must have room for up to four bytes, as nothing is checked here. For example
    // U+20AC falls in the third range: 0x20AC >> 12 is 2, giving E2, the middle six bits are 2,
    // giving 82, and the low six are 0x2C, giving AC.
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// What an XML declaration may name.
enum class Declared
{
    Utf8,
    // Carries no byte order: UTF-16, UTF-16LE and UTF-16BE all map here, and the order is taken
    // from the document's first bytes.
    Utf16,
    Ascii,
    Latin1,
    Windows1252,
};

struct Spelling
{
    const char* Name;
    Declared Encoding;
};

// The names in use for the accepted encodings (their IANA names and aliases), compared without
// regard to case.
constexpr Spelling Spellings[] = {
    {"UTF-8", Declared::Utf8},
    {"UTF8", Declared::Utf8},
    {"UTF-16", Declared::Utf16},
    {"UTF16", Declared::Utf16},
    {"UTF-16LE", Declared::Utf16},
    {"UTF-16BE", Declared::Utf16},
    {"US-ASCII", Declared::Ascii},
    {"ASCII", Declared::Ascii},
    {"ANSI_X3.4-1968", Declared::Ascii},
    {"ISO646-US", Declared::Ascii},
    {"IBM367", Declared::Ascii},
    {"CP367", Declared::Ascii},
    {"CSASCII", Declared::Ascii},
    {"ISO-8859-1", Declared::Latin1},
    {"ISO8859-1", Declared::Latin1},
    {"ISO_8859-1", Declared::Latin1},
    {"ISO_8859-1:1987", Declared::Latin1},
    {"ISO-LATIN-1", Declared::Latin1},
    {"LATIN1", Declared::Latin1},
    {"LATIN-1", Declared::Latin1},
    {"L1", Declared::Latin1},
    {"IBM819", Declared::Latin1},
    {"CP819", Declared::Latin1},
    {"ISO-IR-100", Declared::Latin1},
    {"CSISOLATIN1", Declared::Latin1},
    {"WINDOWS-1252", Declared::Windows1252},
    {"WINDOWS1252", Declared::Windows1252},
    {"CP1252", Declared::Windows1252},
    {"X-CP1252", Declared::Windows1252},
};

// The whole name must match apart from case, so "utf-8" is found but "UTF-8 " with a trailing
// blank is not. An empty name matches nothing.
std::optional<Declared> Accepted(QByteArrayView name)
{
    for (const Spelling& spelling : Spellings)
        if (name.compare(QByteArrayView(spelling.Name), Qt::CaseInsensitive) == 0)
            return spelling.Encoding;
    return std::nullopt;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding name of the XML declaration at the start of text (ASCII characters as bytes), or
// nothing when there is no declaration or it names no encoding. A declaration that is not
// well-formed names none here; libxml2 refuses it.
std::optional<QByteArray> DeclaredName(QByteArrayView text)
{
    // The size check comes first because text[5] is read. The blank after "<?xml" keeps other
    // instructions, such as <?xml-stylesheet, from being taken for the declaration.
    if (text.size() < 6 || !text.startsWith("<?xml") || !IsBlank(text[5]))
        return std::nullopt;
    // Cutting at "?>" keeps an "encoding" in the document's body from being read as the declared
    // one. Without a "?>" the whole text is searched.
    const qsizetype end = text.indexOf("?>");
    const QByteArrayView declaration = end < 0 ? text : text.first(end);
    qsizetype at = declaration.indexOf("encoding", 5);
    // The search began at 5, so at - 1 is a valid index. A match must follow a blank, or the end
    // of a longer word would count; the search then resumes after the word's eight letters.
    while (at >= 0 && !IsBlank(declaration[at - 1]))
        at = declaration.indexOf("encoding", at + 8);
    if (at < 0)
        return std::nullopt;
    qsizetype i = at + 8;
    const auto skipBlanks = [&] {
        while (i < declaration.size() && IsBlank(declaration[i]))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        return std::nullopt;
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return std::nullopt;
    const char quote = declaration[i++];
    // The value ends at the same kind of quote that opened it. In <?xml version="1.0"
    // encoding="UTF-8"?> the word is found at 20, the opening quote is at 29, i is 30 and close is
    // 35, so five bytes are taken.
    const qsizetype close = declaration.indexOf(quote, i);
    if (close < 0)
        return std::nullopt;
    return declaration.sliced(i, close - i).toByteArray();
}

// The start of a UTF-16 text up to its first '>' as bytes, other characters than ASCII as 0x80, so
// that DeclaredName can read its declaration.
QByteArray Utf16Head(QByteArrayView text, bool bigEndian)
{
    QByteArray head;
    // Reads whole units only, so a last odd byte is ignored. Both bytes of a unit are looked at:
    // U+013E has the low byte of '>' but a high byte of 1, so it becomes 0x80 and does not end the
    // head.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const auto high = static_cast<unsigned char>(text[bigEndian ? i : i + 1]);
        const char low = text[bigEndian ? i + 1 : i];
        const char c = high == 0 && static_cast<unsigned char>(low) < 0x80 ? low : char(0x80);
        head += c;
        if (c == '>')
            break;
    }
    return head;
}

// A declared name fit for a message: printable ASCII, not too long.
QString Printable(const QByteArray& name)
{
    QString shown;
    // Bytes from 0x80 up fail one of the two comparisons whether char is signed or not, so they
    // show as '?', as blanks and control characters do.
    for (const char c : name.first(std::min<qsizetype>(name.size(), 40)))
        shown += c > ' ' && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?');
    return shown;
}

QString NotAccepted(const QString& name)
{
    return QStringLiteral("The document is in the encoding \"%1\", which is not accepted (a calendar comes "
                          "in UTF-8, UTF-16, US-ASCII, ISO-8859-1 or windows-1252)")
        .arg(name);
}

QString Contradiction(const QByteArray& declared, const QString& actual)
{
    // Both values go into one arg call, so a "%2" inside the declared name stays plain text
    // instead of being replaced by the second value.
    return QStringLiteral("The document declares the encoding \"%1\" but is written in %2")
        .arg(Printable(declared), actual);
}

bool StartsWithBytes(QByteArrayView bytes, std::initializer_list<unsigned char> start)
{
    // Checked before memcmp, which would otherwise read past the end of a document shorter than
    // the pattern.
    if (bytes.size() < qsizetype(start.size()))
        return false;
    return std::memcmp(bytes.data(), start.begin(), start.size()) == 0;
}

qsizetype AppendUtf16(QByteArrayView text, bool bigEndian, QByteArray& out)
{
    const qsizetype before = out.size();
    // Three bytes for each unit is the worst case: a unit alone gives at most three, and a
    // surrogate pair gives four from two units.
    out.resize(before + text.size() / 2 * 3);
    char* write = out.data() + before;
    const auto unit = [&](qsizetype i) -> char32_t {
        const auto first = static_cast<unsigned char>(text[i]);
        const auto second = static_cast<unsigned char>(text[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    qsizetype i = 0;
    for (; i + 1 < text.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            break; // a low surrogate without its high one
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The low half occupies i + 2 and i + 3. Stopping here leaves i at the high half, so
            // the answer counts neither half as converted.
            if (i + 3 >= text.size())
                break;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                break;
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i skips the low half, and the loop's own step
            // skips the high one.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        write = PutUtf8(write, c);
    }
    out.truncate(write - out.constData());
    // With an odd length the loop leaves the last byte unread, so the answer is one less than the
    // size.
    return i;
}

qsizetype AppendLatin1(QByteArrayView text, bool asciiOnly, QByteArray& out)
{
    const qsizetype before = out.size();
    // Two bytes are enough, since a byte's value is its code point here and stays below 0x800:
    // 0xE9 becomes C3 A9.
    out.resize(before + text.size() * 2);
    char* write = out.data() + before;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // US-ASCII shares this loop but ends at the first byte above 0x7F, and i is then that
        // byte's offset.
        if (asciiOnly && byte >= 0x80)
            break;
        write = PutUtf8(write, byte);
    }
    out.truncate(write - out.constData());
    return i;
}

qsizetype AppendWindows1252(QByteArrayView text, QByteArray& out)
{
    // In pieces whose lengths an int holds three times over: a byte takes three bytes at most.
    constexpr qsizetype Piece = 1 << 20;
    qsizetype done = 0;
    while (done < text.size()) {
        const QByteArrayView piece = text.sliced(done, std::min(Piece, text.size() - done));
        const qsizetype before = out.size();
        out.resize(before + piece.size() * 3);
        int read = int(piece.size());
        int written = int(piece.size() * 3);
        // Both lengths go in as what is available and come back as what was used. The returned
        // code is not needed, because read tells whether the piece was finished.
        Windows1252ToUtf8(reinterpret_cast<unsigned char*>(out.data() + before), &written,
                          reinterpret_cast<const unsigned char*>(piece.data()), &read);
        out.truncate(before + written);
        done += read;
        // The output had room for three bytes per input byte, so a short read means an unassigned
        // byte and not a full buffer. done then is that byte's offset in the whole text.
        if (read < piece.size())
            break;
    }
    return done;
}

} // namespace

// Each path that answers nothing sets refusal first. The UTF-32 tests must precede the UTF-16
// ones, because FF FE 00 00 also begins with the UTF-16 mark FF FE.
std::optional<XmlEncodingFound> FindXmlEncoding(QByteArrayView bytes, QString& refusal)
{
    // As libxml2 tells them, the four-byte forms first: UTF-32 (UCS-4) in its byte orders, EBCDIC.
    if (StartsWithBytes(bytes, {0x00, 0x00, 0xFE, 0xFF}) ||
        StartsWithBytes(bytes, {0xFF, 0xFE, 0x00, 0x00}) ||
        StartsWithBytes(bytes, {0x00, 0x00, 0x00, 0x3C}) ||
        StartsWithBytes(bytes, {0x3C, 0x00, 0x00, 0x00}) ||
        StartsWithBytes(bytes, {0x00, 0x00, 0x3C, 0x00}) ||
        StartsWithBytes(bytes, {0x00, 0x3C, 0x00, 0x00})) {
        refusal = NotAccepted(QStringLiteral("UTF-32"));
        return std::nullopt;
    }
    if (StartsWithBytes(bytes, {0x4C, 0x6F, 0xA7, 0x94})) {
        refusal = NotAccepted(QStringLiteral("EBCDIC"));
        return std::nullopt;
    }
    std::optional<XmlEncodingFound> found;
    if (StartsWithBytes(bytes, {0xEF, 0xBB, 0xBF}))
        found = XmlEncodingFound{XmlEncoding::Utf8, 3};
    else if (StartsWithBytes(bytes, {0xFE, 0xFF}))
        found = XmlEncodingFound{XmlEncoding::Utf16BigEndian, 2};
    else if (StartsWithBytes(bytes, {0xFF, 0xFE}))
        found = XmlEncodingFound{XmlEncoding::Utf16LittleEndian, 2};
    else if (StartsWithBytes(bytes, {0x00, 0x3C, 0x00, 0x3F}))
        found = XmlEncodingFound{XmlEncoding::Utf16BigEndian, 0};
    else if (StartsWithBytes(bytes, {0x3C, 0x00, 0x3F, 0x00}))
        found = XmlEncodingFound{XmlEncoding::Utf16LittleEndian, 0};

    const bool utf16 = found && found->Encoding != XmlEncoding::Utf8;
    const QByteArrayView text = bytes.sliced(found ? found->TextStart : 0);
    // UTF-16 has to be narrowed before the search for ASCII words can work. Anything else is read
    // as it stands, since the remaining accepted encodings write the declaration's characters as
    // ASCII bytes.
    const std::optional<QByteArray> name =
        utf16 ? DeclaredName(Utf16Head(text, found->Encoding == XmlEncoding::Utf16BigEndian))
              : DeclaredName(text);
    // Without a declared name, what the first bytes showed holds; if they showed nothing, the
    // default value means UTF-8 from offset 0.
    if (!name)
        return found ? found : XmlEncodingFound{};
    const std::optional<Declared> declared = Accepted(*name);
    if (!declared) {
        refusal = NotAccepted(Printable(*name));
        return std::nullopt;
    }
    // The first bytes decide; a declaration that contradicts them is a document of two minds.
    if (found) {
        // Even a compatible narrower name is refused: a UTF-8 byte order mark followed by a
        // declaration of US-ASCII is a contradiction.
        if ((utf16 && *declared == Declared::Utf16) || (!utf16 && *declared == Declared::Utf8))
            return found;
        refusal = Contradiction(*name, XmlEncodingName(found->Encoding));
        return std::nullopt;
    }
    switch (*declared) {
    case Declared::Utf8:
        return XmlEncodingFound{XmlEncoding::Utf8, 0};
    case Declared::Ascii:
        return XmlEncodingFound{XmlEncoding::Ascii, 0};
    case Declared::Latin1:
        return XmlEncodingFound{XmlEncoding::Latin1, 0};
    case Declared::Windows1252:
        return XmlEncodingFound{XmlEncoding::Windows1252, 0};
    // The declaration could be read one byte per character, so the text cannot be in the UTF-16 it
    // names.
    case Declared::Utf16:
        break;
    }
    refusal = Contradiction(*name, QStringLiteral("a single-byte encoding"));
    return std::nullopt;
}

QString XmlEncodingName(XmlEncoding encoding)
{
    switch (encoding) {
    case XmlEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case XmlEncoding::Utf16LittleEndian:
        return QStringLiteral("UTF-16LE");
    case XmlEncoding::Utf16BigEndian:
        return QStringLiteral("UTF-16BE");
    case XmlEncoding::Ascii:
        return QStringLiteral("US-ASCII");
    case XmlEncoding::Latin1:
        return QStringLiteral("ISO-8859-1");
    case XmlEncoding::Windows1252:
        return QStringLiteral("windows-1252");
    }
    return {};
}

qsizetype AppendAsUtf8(XmlEncoding encoding, QByteArrayView text, QByteArray& out)
{
    switch (encoding) {
    case XmlEncoding::Utf8:
        out.append(text);
        return text.size();
    case XmlEncoding::Utf16LittleEndian:
    case XmlEncoding::Utf16BigEndian:
        return AppendUtf16(text, encoding == XmlEncoding::Utf16BigEndian, out);
    case XmlEncoding::Ascii:
    case XmlEncoding::Latin1:
        return AppendLatin1(text, encoding == XmlEncoding::Ascii, out);
    case XmlEncoding::Windows1252:
        return AppendWindows1252(text, out);
    }
    return 0;
}

int Windows1252ToUtf8(unsigned char* out, int* outLength, const unsigned char* in, int* inLength)
{
    int read = 0;
    int written = 0;
    int result = 0;
    for (; read < *inLength; ++read) {
        const char16_t c = Windows1252Character(in[read]);
        if (c == Unassigned) {
            result = -2;
            break;
        }
        // The size is worked out before writing because PutUtf8 does not check for room. A
        // char16_t needs three bytes at most.
        const int need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // A full buffer is no error: result stays 0, whole characters only have been written, and
        // *inLength tells where to go on from.
        if (written + need > *outLength)
            break;
        PutUtf8(reinterpret_cast<char*>(out + written), c);
        written += need;
    }
    *inLength = read;
    *outLength = written;
    return result < 0 ? result : written;
}
