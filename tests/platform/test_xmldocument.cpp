// The calendar document layer: the encodings it reads and refuses, node access, the text rule of
// the feed's elements, refusal of hostile documents in every encoding, and an end when the program
// is asked to end.
#include "platform/TerminationSignals.h"
#include "platform/XmlDocument.h"
#include "tests/support/Sanitizers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <utility>

namespace {

// Reads text and drops what it hands out; answers the root's name.
QString Read(const QByteArray& text, const XmlLimits& limits = {})
{
    // The callback does nothing, so a test through Read sees only the root's name or the
    // exception; a limits argument of {} takes the defaults of XmlLimits.
    return ReadXmlDocument(
        text, [](const XmlNode&) {}, limits);
}

// f's answer for the first child element of the root of text.
template <class F> auto OnFirstChild(const QByteArray& text, F f)
{
    // The operand of decltype is not evaluated, so no node is made from nullptr; it only names f's
    // return type. f must return a value, since an optional cannot hold a reference, and the
    // callers return strings rather than nodes so that nothing points into the document once the
    // reading is over.
    std::optional<decltype(f(XmlNode(nullptr)))> answer;
    // Children after the first are still read but not passed to f, so an error later in text still
    // throws instead of being hidden by an early answer.
    ReadXmlDocument(text, [&](const XmlNode& child) {
        if (!answer)
            answer = f(child);
    });
    // Dereferencing an empty optional is undefined, so a test document without a child element
    // ends in a clear exception instead.
    if (!answer)
        throw std::logic_error("the root has no child element");
    return *answer;
}

QString FirstChildText(const QByteArray& element)
{
    // Only children of the root are handed out, so the element under test needs a root around it.
    // No declaration is added, which means element has to be UTF-8.
    return OnFirstChild("<d>" + element + "</d>", [](const XmlNode& node) { return node.Text(); });
}

QStringList Names(const std::vector<XmlNode>& nodes)
{
    // The names keep the order of nodes, so a comparison with the result also checks document
    // order.
    QStringList names;
    for (const XmlNode& node : nodes)
        names << node.NodeName();
    return names;
}

// The ways a document's bytes may spell its characters.
enum class Form
{
    Utf8,
    Utf8WithMark,
    Utf16LittleEndianWithMark,
    Utf16BigEndianWithMark,
    Utf16LittleEndian,
    Utf16BigEndian,
    Latin1,
    Windows1252,
};

// text in form; the single-byte forms take only Latin-1's characters and, for windows-1252, the
// euro sign, curly double quotes and the trade mark sign.
QByteArray Encoded(const QString& text, Form form)
{
    QByteArray bytes;
    // Appends to bytes, one 16-bit unit at a time: U+20AC becomes 20 AC in big-endian order and AC
    // 20 in little-endian order. The loop runs over QChar units, not characters, so U+1F4C8 goes
    // out as its surrogate pair D83D DCC8, four bytes in all.
    const auto utf16 = [&](bool bigEndian, bool mark) {
        const auto put = [&](char16_t unit) {
            bytes += char(bigEndian ? unit >> 8 : unit & 0xFF);
            bytes += char(bigEndian ? unit & 0xFF : unit >> 8);
        };
        // The mark goes through put like any other unit, which gives FF FE in little-endian order
        // and FE FF in big-endian order.
        if (mark)
            put(0xFEFF);
        for (const QChar c : text)
            put(c.unicode());
    };
    switch (form) {
    case Form::Utf8:
        return text.toUtf8();
    case Form::Utf8WithMark:
        return "\xEF\xBB\xBF" + text.toUtf8();
    case Form::Utf16LittleEndianWithMark:
        utf16(false, true);
        return bytes;
    case Form::Utf16BigEndianWithMark:
        utf16(true, true);
        return bytes;
    case Form::Utf16LittleEndian:
        utf16(false, false);
        return bytes;
    case Form::Utf16BigEndian:
        utf16(true, false);
        return bytes;
    case Form::Latin1:
        return text.toLatin1();
    case Form::Windows1252:
        // windows-1252 has these four signs at 0x80, 0x93, 0x94 and 0x99, while Latin-1 lacks
        // them. Each is first swapped for the control character with that number, which toLatin1
        // then writes as the single byte wanted. replace changes its string in place, so it works
        // on a copy of text.
        return QString(text)
            .replace(QChar(0x20AC), QChar(0x80))
            .replace(QChar(0x201C), QChar(0x93))
            .replace(QChar(0x201D), QChar(0x94))
            .replace(QChar(0x2122), QChar(0x99))
            .toLatin1();
    }
    // Every enumerator returns inside the switch, so only a value outside the enumeration gets
    // here.
    return bytes;
}

// The XML declaration naming encoding, or none.
QString Declaration(const char* encoding)
{
    // The null string for a null encoding adds nothing when joined, so the document then begins
    // directly with its root.
    return encoding ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding))
                    : QString();
}

// A small calendar whose first event has the given title.
QString Calendar(const char* encoding, const QString& title)
{
    // The title is inserted as it stands, so it must not contain "<" or "&". The second event is
    // fixed and plain ASCII: it shows that reading went on correctly after the title.
    return Declaration(encoding) + QStringLiteral("<weeklyevents>\n<event><title>") + title +
           QStringLiteral("</title><country>EUR</country><date><![CDATA[01-15-2024]]></date></event>\n"
                          "<event><title>CPI m/m</title><country>USD</country></event>\n</weeklyevents>\n");
}

// The titles of the events of bytes.
QStringList Titles(const QByteArray& bytes)
{
    QStringList titles;
    // The optional is dereferenced without a check, so every child of the root in bytes must have
    // a title element.
    ReadXmlDocument(bytes,
                    [&titles](const XmlNode& event) { titles << event.FirstChildElement("title")->Text(); });
    return titles;
}

// Byte 0x80 tells the encodings apart: it is the euro sign in windows-1252 but a control character
// in Latin-1, whereas 0xE9 is the same letter in both. The second document has no declaration and
// must be taken as UTF-8, where E2 82 AC is the euro sign.
TEST(XmlDocument, HonoursTheDeclaredEncoding)
{
    const auto title = [](const XmlNode& node) { return node.Text(); };
    EXPECT_EQ(
        OnFirstChild("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><title>\x80 and \xe9</title></r>",
                     title),
        QStringLiteral("\u20ac and \u00e9"));
    EXPECT_EQ(OnFirstChild("<r><title>\xe2\x82\xac</title></r>", title), QStringLiteral("\u20ac"));
}

TEST(XmlEncoding, ACalendarIsReadInEachEncodingItComesIn)
{
    struct Case
    {
        const char* Name;
        Form Bytes;
        const char* Declared; // nullptr: no declaration
        QString Title;
    };
    // This title needs two, three and four bytes per character in UTF-8 and a surrogate pair in
    // UTF-16, so it goes only with the Unicode forms. western stays within Latin-1 and ascii
    // within seven bits, because Encoded cannot spell more in the forms they are used with.
    const QString any = QStringLiteral("Z\u00fcrich \u20ac \U0001F4C8 \u4e2d CPI");
    const QString western = QStringLiteral("Z\u00fcrich \u00e9t\u00e9 CPI");
    const QString ascii = QStringLiteral("Zurich CPI");
    // The declared names vary in case and in alias, and all of them must be accepted. Where
    // "UTF-16" is declared without a mark, the name leaves the byte order open, so it has to come
    // from the bytes themselves.
    const Case cases[] = {
        {"UTF-8 undeclared", Form::Utf8, nullptr, any},
        {"UTF-8 declared", Form::Utf8, "UTF-8", any},
        {"UTF-8 declared in small letters", Form::Utf8, "utf-8", any},
        {"UTF-8 with a byte order mark", Form::Utf8WithMark, nullptr, any},
        {"UTF-8 with a mark, declared", Form::Utf8WithMark, "UTF8", any},
        {"UTF-16LE with a mark", Form::Utf16LittleEndianWithMark, "UTF-16", any},
        {"UTF-16BE with a mark, undeclared", Form::Utf16BigEndianWithMark, nullptr, any},
        {"UTF-16LE without a mark", Form::Utf16LittleEndian, "UTF-16", any},
        {"UTF-16BE without a mark", Form::Utf16BigEndian, "utf-16be", any},
        {"US-ASCII", Form::Latin1, "US-ASCII", ascii},
        {"ASCII", Form::Latin1, "ascii", ascii},
        {"ISO-8859-1", Form::Latin1, "ISO-8859-1", western},
        {"latin1", Form::Latin1, "latin1", western},
        {"ISO_8859-1", Form::Latin1, "iso_8859-1", western},
        {"windows-1252", Form::Windows1252, "windows-1252", western + QStringLiteral(" \u20ac \u2122")},
        {"cp1252", Form::Windows1252, "CP1252", QStringLiteral("\u20ac")},
        {"x-cp1252", Form::Windows1252, "x-cp1252", QStringLiteral("\u201cFlash\u201d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = Encoded(Calendar(c.Declared, c.Title), c.Bytes);
        // Comparing the whole list also catches a lost or doubled event, not just a wrongly
        // decoded title.
        EXPECT_EQ(Titles(bytes), (QStringList{c.Title, QStringLiteral("CPI m/m")}));
    }
}

TEST(XmlEncoding, OtherEncodingsAreRefusedBeforeAnythingIsRead)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        const char* Error; // the start of the message
    };
    // The bytes are plain ASCII whatever name is declared, so in these cases the refusal can rest
    // on the name alone.
    const auto declared = [](const char* encoding) {
        return Calendar(encoding, QStringLiteral("CPI")).toUtf8();
    };
    const auto notAccepted = "The document is in the encoding";
    // Byte strings with zeros in them are given with their length, since a conversion from a bare
    // literal would stop at the first zero: "<r/>" takes 4 x 4 = 16 bytes in UTF-32, and 20 with
    // the mark. For UTF-16 bytes declared as UTF-7 the expected message is that of a name not
    // accepted, not that of a contradiction.
    const Case cases[] = {
        {"UTF-7", declared("UTF-7"), "The document is in the encoding \"UTF-7\", which is not accepted"},
        {"IBM037 declared in ASCII", declared("IBM037"), notAccepted},
        {"Shift_JIS", declared("Shift_JIS"), notAccepted},
        {"EUC-JP", declared("EUC-JP"), notAccepted},
        {"GB2312", declared("GB2312"), notAccepted},
        {"ISO-8859-5", declared("ISO-8859-5"), notAccepted},
        {"KOI8-R", declared("KOI8-R"), notAccepted},
        {"windows-1251", declared("windows-1251"), notAccepted},
        {"UCS-2", declared("UCS-2"), notAccepted},
        {"UTF-32 declared", declared("UTF-32"), notAccepted},
        {"no such charset", declared("no-such-charset"), notAccepted},
        {"EBCDIC bytes",
         "\x4c\x6f\xa7\x94\x93\x40\xa5\x85\x99\xa2\x89\x96\x95\x7e\x7f\xf1\x4b\xf0\x7f\x40\x85\x95\x83\x96"
         "\x84\x89"
         "\x95\x87\x7e\x7f\xc9\xc2\xd4\xf0\xf3\xf7\x7f\x6f\x6e\x4c\x99\x61\x6e",
         "The document is in the encoding \"EBCDIC\""},
        {"UTF-32BE without a mark", QByteArray("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16),
         "The document is in the encoding \"UTF-32\""},
        {"UTF-32LE with a mark", QByteArray("\xFF\xFE\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 20),
         "The document is in the encoding \"UTF-32\""},
        // A declaration that contradicts the bytes: libxml2 would switch encodings after it.
        {"UTF-16 bytes declared windows-1252",
         Encoded(Calendar("windows-1252", QStringLiteral("CPI")), Form::Utf16LittleEndianWithMark),
         "The document declares the encoding \"windows-1252\" but is written in UTF-16LE"},
        {"UTF-16 bytes declared UTF-7",
         Encoded(Calendar("UTF-7", QStringLiteral("CPI")), Form::Utf16BigEndian), notAccepted},
        {"UTF-8 mark declared ISO-8859-1",
         Encoded(Calendar("ISO-8859-1", QStringLiteral("CPI")), Form::Utf8WithMark),
         "The document declares the encoding \"ISO-8859-1\" but is written in UTF-8"},
        {"single bytes declared UTF-16", declared("UTF-16"), "The document declares the encoding \"UTF-16\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Counts the children handed out before the exception; it has to stay 0, because a caller
        // must not act on part of a document whose encoding is then refused.
        int handedOut = 0;
        try {
            ReadXmlDocument(c.Bytes, [&handedOut](const XmlNode&) { ++handedOut; });
            ADD_FAILURE() << "read";
        } catch (const EXmlError& error) {
            // Only the start is compared, so the cases need not repeat the rest of a message.
            EXPECT_TRUE(QByteArray(error.what()).startsWith(c.Error)) << error.what();
        }
        EXPECT_EQ(handedOut, 0);
    }
}

TEST(XmlEncoding, BytesThatAreNotTheirEncodingsTextAreAnError)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        const char* Error;
    };
    // Past the first piece given to libxml2, on line 70 002.
    const QByteArray far = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r><!--" +
                           QByteArray(70'000, '\n') + "--><t>a\x81</t></r>";
    // The letter a occurs once in this text, so replacing its two bytes 61 00 changes exactly one
    // unit. 00 DC puts the low surrogate U+DC00 there with no high one before it; 00 D8 puts the
    // high surrogate U+D800 there, followed by "<" instead of a low one.
    const QByteArray lone = Encoded(QStringLiteral("<r><t>a</t></r>"), Form::Utf16LittleEndianWithMark);
    const Case cases[] = {
        {"windows-1252 leaves 0x81 unassigned",
         "<?xml version=\"1.0\" encoding=\"cp1252\"?>\n\n<r><t>a\x81</t></r>",
         "The document is not well-formed XML (line 3): it is not windows-1252 text"},
        {"far into the document", far,
         "The document is not well-formed XML (line 70002): it is not windows-1252 text"},
        {"a byte past ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\xe9</r>",
         "The document is not well-formed XML (line 1): it is not US-ASCII text"},
        {"a lone surrogate", QByteArray(lone).replace(QByteArray("a\0", 2), QByteArray("\x00\xDC", 2)),
         "The document is not well-formed XML (line 1): it is not UTF-16LE text"},
        {"a surrogate pair cut short",
         QByteArray(lone).replace(QByteArray("a\0", 2), QByteArray("\x00\xD8", 2)),
         "The document is not well-formed XML (line 1): it is not UTF-16LE text"},
        {"an odd number of bytes", lone + 'x',
         "The document is not well-formed XML (line 1): it is not UTF-16LE text"},
        {"UTF-8 that is not", "<r>\xC3\x28</r>", "The document is not well-formed XML (line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Read(c.Bytes);
            ADD_FAILURE() << "read";
        } catch (const EXmlError& error) {
            EXPECT_TRUE(QByteArray(error.what()).startsWith(c.Error)) << error.what();
        }
    }
}

TEST(XmlDocument, HandsOutTheChildElementsOfTheRootInDocumentOrder)
{
    QStringList names;
    std::vector<bool> events;
    // The root holds every kind of node, with comments outside it as well; only its four child
    // elements may reach the callback.
    const QString root = ReadXmlDocument(
        "<!-- before --><week xmlns:x='urn:x'>\n<event/><!-- note --><Event/><x:event/><![CDATA[c]]>"
        "<?pi data?><other/>text</week><!-- after -->",
        [&](const XmlNode& child) {
            names << child.NodeName();
            // The comparison takes case and prefix into account: of event, Event, x:event and
            // other, only the first is named "event".
            events.push_back(child.IsElementNamed("event"));
            EXPECT_TRUE(child.IsElement());
        });
    EXPECT_EQ(root, QStringLiteral("week"));
    EXPECT_EQ(names, QStringList({"event", "Event", "x:event", "other"}));
    EXPECT_EQ(events, std::vector<bool>({true, false, false, false}));
    // A root without children is a valid document, and its name keeps the prefix.
    EXPECT_EQ(Read("<x:week xmlns:x='urn:x'/>"), QStringLiteral("x:week"));
}

TEST(XmlDocument, ListsChildNodesInDocumentOrder)
{
    const QStringList names = OnFirstChild("<week xmlns:x='urn:x'><e>\n<event/><!-- note "
                                           "--><Event/><x:event/><![CDATA[c]]><?pi data?><other/></e>"
                                           "</week>",
                                           [](const XmlNode& e) {
                                               // Unlike the callback of ReadXmlDocument, ChildNodes
                                               // also lists what is not an element. The line break
                                               // after the start tag of e is a text node of its
                                               // own, so the comment is at index 2, after "#text"
                                               // and "event".
                                               const std::vector<XmlNode> children = e.ChildNodes();
                                               EXPECT_FALSE(children[2].IsElement());
                                               return Names(children);
                                           });
    EXPECT_EQ(names, QStringList({"#text", "event", "#comment", "Event", "x:event", "#cdata-section", "pi",
                                  "other"}));
}

TEST(XmlDocument, FindsTheFirstChildElementByExactName)
{
    // A comment reading "title" and an element that differs only in case come before the match, so
    // a search that ignored kind or case would answer wrongly. The missing date must give an empty
    // optional, not an exception.
    const auto found =
        OnFirstChild("<d><e><!--title--><Title>no</Title><title>first</title><title>second</title></e></d>",
                     [](const XmlNode& e) {
                         return std::make_pair(e.FirstChildElement("title")->Text(),
                                               e.FirstChildElement("date").has_value());
                     });
    EXPECT_EQ(found.first, QStringLiteral("first"));
    EXPECT_FALSE(found.second);
}

TEST(XmlNodeText, IsTheSingleTextOrCdataChild)
{
    struct Case
    {
        const char* Xml;
        const char* Text;
    };
    // Blanks are dropped only where they are all the text there is or where they surround a CDATA
    // section. Next to other characters they are kept, and a CDATA section of one blank keeps it,
    // since it was written on purpose. Character and entity references do not split a text: "a
    // &amp; b &#x20AC;" is still one node.
    const Case cases[] = {
        {"<t>plain</t>", "plain"},
        {"<t><![CDATA[01-15-2024]]></t>", "01-15-2024"},
        {"<t><![CDATA[a <b> & c]]></t>", "a <b> & c"},
        {"<t>  blanks kept  </t>", "  blanks kept  "},
        {"<t>a &amp; b &#x20AC;</t>", "a & b \u20ac"},
        {"<t></t>", ""},
        {"<t/>", ""},
        {"<t><![CDATA[]]></t>", ""},
        // Blanks and line breaks around a value are layout (a pretty-printed feed), not content.
        {"<t>\n  <![CDATA[8:30am]]>\n</t>", "8:30am"},
        {"<t> </t>", ""},
        {"<t>\r\n\t</t>", ""},
        {"<t><![CDATA[ ]]></t>", " "},
        // libxml2 joins adjacent CDATA sections into one node.
        {"<t><![CDATA[a]]><![CDATA[b]]></t>", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        EXPECT_EQ(FirstChildText(c.Xml), QString::fromUtf8(c.Text));
    }
}

TEST(XmlNodeText, RefusesAnythingButOneTextNode)
{
    // Every case uses the name title because the expected message contains it. A comment or an
    // instruction counts as a child even when it is alone, and text next to CDATA makes two nodes,
    // so "a<![CDATA[b]]>" is refused rather than joined.
    const char* mixed[] = {
        "<title>a<b>nested</b></title>", "<title><b>only</b></title>",
        "<title>a<!-- c -->b</title>",   "<title><!-- c --></title>",
        "<title>a<![CDATA[b]]></title>", "<title>\n  <![CDATA[a]]>\n  <b/>\n</title>",
        "<title><?pi x?></title>",
    };
    for (const char* xml : mixed) {
        SCOPED_TRACE(xml);
        try {
            FirstChildText(xml);
            ADD_FAILURE() << "no error";
        } catch (const EXmlError& error) {
            EXPECT_STREQ(error.what(), "Element \"title\" does not contain a single text node");
        }
    }
}

TEST(XmlDocument, RefusesBytesThatAreNoDocument)
{
    // In the last case the blank after \x81 is needed: b is a hexadecimal digit, so without the
    // blank the compiler would take it into the escape.
    const char* broken[] = {
        "",
        "   ",
        "just text",
        "<r><a></r>",
        "<r/><r/>",
        "<html><body><p>Too many requests<br></p></body></html>",
        "<r>&undeclared;</r>",
        "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>",
        "<r>\x01</r>",
        // 0x81 has no character in windows-1252.
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><t>a\x81 b</t></r>",
    };
    // By default libxml2 prints its errors to stderr. The capture spans all the cases and has to
    // be closed by GetCapturedStderr below, which also hands over what was printed.
    testing::internal::CaptureStderr();
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Read(text), EXmlError);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libxml2 must print nothing";
}

// Peak resident memory of this process in KiB.
long PeakKib()
{
    // Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is
    // freed, so the difference of two readings is the growth past the earlier peak, not what was
    // used in between.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each level refers ten times to the one below: the last expands to 10^depth copies.
QByteArray Laughs(int depth)
{
    QByteArray dtd = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    // Starts at 1 because each entity refers to the one before it, and lol0 is the plain text.
    // Laughs(1) gives ten times "lol", 30 bytes; Laughs(9) would give 10^9 times, about 3 GB, from
    // a document of a few hundred bytes.
    for (int i = 1; i <= depth; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">\n";
    }
    return "<?xml version=\"1.0\"?>\n" + dtd + "]>\n<lolz>&lol" + QByteArray::number(depth) + ";</lolz>";
}

TEST(HostileXml, EntityBombsFailQuicklyInLittleMemory)
{
    const QByteArray bombs[] = {
        Laughs(9),
        Laughs(30),
        // The same bomb with the expansion placed in an attribute default.
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ATTLIST r v CDATA \"&c;&c;&c;&c;&c;\">]><r/>",
    };
    for (const QByteArray& bomb : bombs) {
        // Taken after the bombs are built, so their own bytes are part of the baseline and only
        // the reading can raise the peak.
        const long peakBefore = PeakKib();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(Read(bomb), EXmlError);
        // Generous bounds: an expanding parser would take seconds and gigabytes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_LT(PeakKib() - peakBefore, 64 * 1024);
    }
}

TEST(HostileXml, ExternalEntitiesNeverReadLocalFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    {
        // The block closes the file, and so flushes it, before any document is read. Otherwise its
        // content might still be in a buffer, and a parser that did read the file would find
        // nothing to give away.
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET-4711");
    }
    const QByteArray url = "file://" + secretPath.toUtf8();
    // The file is named in each way that XML offers: as a general entity by URL and by bare path,
    // as a parameter entity, as the external subset and through XInclude. Two more documents point
    // at a port of the local host, so a fetch would not leave the machine.
    const QByteArray hostile[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretPath.toUtf8() + "\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\">%p;]><r/>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + url + "\"><r>&x;</r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://127.0.0.1:9/evil.dtd\"><r/>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
        "<?xml version=\"1.0\"?><r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url +
            "\" parse=\"text\"/></r>",
    };
    for (const QByteArray& doc : hostile) {
        SCOPED_TRACE(doc.constData());
        // A document may be refused or read, and both are accepted; what counts is that the file's
        // content shows up neither as a child of the include element nor in the error message.
        try {
            // Only the XInclude document is well-formed without a DTD; it must stay unexpanded.
            ReadXmlDocument(doc, [](const XmlNode& child) {
                EXPECT_EQ(child.NodeName(), QStringLiteral("xi:include"));
                EXPECT_TRUE(child.ChildNodes().empty());
            });
        } catch (const EXmlError& error) {
            EXPECT_EQ(QByteArray(error.what()).indexOf("TOPSECRET"), -1);
        }
    }
}

TEST(HostileXml, DoctypeIsRefusedEvenWhenHarmless)
{
    // This declaration has no entities at all, so the refusal rests on its mere presence.
    EXPECT_THROW(Read("<!DOCTYPE weeklyevents><weeklyevents/>"), EXmlError);
    try {
        Read("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
        ADD_FAILURE() << "no error";
    } catch (const EXmlError& error) {
        // The message must name the declaration as the reason, which sets this refusal apart from
        // one for the entity or for bad form.
        EXPECT_NE(QByteArray(error.what()).indexOf("document type declaration"), -1) << error.what();
    }
}

TEST(HostileXml, DeepNestingHitsTheParsersLimit)
{
    QByteArray deep;
    // None of the start tags is closed, so an error is due at the end of the input at the latest;
    // a stack overflow on the way there would crash the test instead.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_THROW(Read(deep), EXmlError);
}

TEST(HostileXml, NodesAndBytesPastTheLimitsEndTheReading)
{
    struct Case
    {
        const char* Xml;
        const char* Error; // empty: read whole
    };
    // The first two numbers are the bounds for the document's elements and attributes and for the
    // nodes of one child; the cases below step just up to them and just past them.
    XmlLimits limits{7, 3, 10}; // the root counts too
    limits.MaxBytesPerChild = 8;
    limits.MaxNamespaces = 2;
    // Some counts: the third case has the root, five elements and two attributes, 8 in all and
    // over 7. A child counts itself, so e with a and b makes 3 and passes. "t&amp;t" is one text
    // node, although it arrives with a reference in it. Of "<?p 12345678?>" the target counts too,
    // which makes 9 bytes, while attribute names do not count. The namespace count does not start
    // again for each child: a, b and c make 3.
    const Case cases[] = {
        {"<r><e/><e/><e/><e/><e/></r>", ""},
        {"<r><e/><e/><e/><e/><e/><e/><e/></r>", "The document has more than 7 elements and attributes"},
        {"<r a='1'><e/><e/><e/><e/><e b='2'/></r>", "The document has more than 7 elements and attributes"},
        {"<r><e><a/><b/></e></r>", ""},
        {"<r><e><a/><b/><c/></e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e><a/><!----><?p?></e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e><a/><b/></e><e><a/><b/></e></r>", ""}, // the count starts again for each child
        // Attributes are nodes too; so are text and CDATA where they start a node.
        {"<r><e a='1' b='2'/></r>", ""},
        {"<r><e a='1' b='2' c='3'/></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e><a x='1'/><b/></e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e xmlns:p='u'><p:a/></e></r>", ""},
        {"<r><e>t<a/></e></r>", ""},
        {"<r><e>t<a/>u</e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e>t&amp;t</e></r>", ""},
        {"<r><e>t<![CDATA[c]]>t</e></r>", "An element of the document holds more than 3 nodes"},
        // Bytes of text, attribute values, comments and instructions inside one child.
        {"<r><e a='12345678'/></r>", ""},
        {"<r><e a='12345678' b=''/></r>", ""},
        {"<r><e a='1234' b='56789'/></r>", "An element of the document holds more than 8 bytes of text"},
        {"<r><e>123456789</e></r>", "An element of the document holds more than 8 bytes of text"},
        {"<r><e><![CDATA[123456789]]></e></r>", "An element of the document holds more than 8 bytes of text"},
        {"<r><e><!--123456789--></e></r>", "An element of the document holds more than 8 bytes of text"},
        {"<r><e><?p 12345678?></e></r>", "An element of the document holds more than 8 bytes of text"},
        {"<r><e>12345678</e><e>12345678</e></r>", ""},
        // What lies between the children is dropped as it comes, so it is not counted.
        {"<r>123456789<e/><!--123456789--><![CDATA[123456789]]></r>", ""},
        {"<r xmlns:a='u' xmlns:b='v'><e/></r>", ""},
        {"<r xmlns:a='u'><e xmlns:b='v'/><e xmlns:c='w'/></r>",
         "The document declares more than 2 namespaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        try {
            Read(c.Xml, limits);
            // Reached only when nothing was thrown, so it fails for each case that expects an
            // error; the catch below compares the whole message and fails for a case that expects
            // none.
            EXPECT_STREQ(c.Error, "");
        } catch (const EXmlError& error) {
            EXPECT_STREQ(error.what(), c.Error);
        }
    }
}

// The documents below in every encoding a calendar comes in: the bounds count characters, not
// bytes of one encoding.
constexpr Form EveryForm[] = {Form::Utf8,           Form::Utf16LittleEndianWithMark,
                              Form::Utf16BigEndian, Form::Latin1,
                              Form::Windows1252,    Form::Utf8WithMark};

QByteArray Declared(const QByteArray& body, Form form)
{
    // The form with the mark goes without a declaration, and both UTF-16 forms are declared as
    // plain "UTF-16", one with a mark and one without.
    const char* encoding = form == Form::Latin1         ? "ISO-8859-1"
                           : form == Form::Windows1252  ? "windows-1252"
                           : form == Form::Utf8         ? "UTF-8"
                           : form == Form::Utf8WithMark ? nullptr
                                                        : "UTF-16";
    // Each byte of body is taken as one Latin-1 character, so bodies have to be given in Latin-1;
    // the tests here keep to ASCII.
    return Encoded(Declaration(encoding) + QString::fromLatin1(body), form);
}

// A start tag with this many attributes, the first holding signs that count for none.
QByteArray Tag(int attributes)
{
    // Both values contain "=" and the other kind of quote, so a count that went by equals signs,
    // or that ended a value at the wrong quote, would be off. These two attributes are the least a
    // tag can have; the loop adds the rest, so Tag(100) ends with a97.
    QByteArray tag = "<x q='=\"&gt;' r=\"'='\"";
    for (int i = 0; i < attributes - 2; ++i)
        tag += " a" + QByteArray::number(i) + "=''";
    return tag + "/>";
}

// A week of events with one that holds what is given.
QByteArray Week(const QByteArray& inside)
{
    const QByteArray event = "<event><title>CPI</title><country>USD</country></event>\n";
    // The comment and the CDATA section contain equals signs outside any tag, which must not count
    // as attributes. Twenty ordinary events on each side put the special one in the middle of the
    // document.
    return "<weeklyevents><!-- a=1 b=2 -->" + event.repeated(20) + "<event>" + inside + "</event>" +
           event.repeated(20) + "<![CDATA[c=d]]></weeklyevents>";
}

TEST(HostileXml, ATagWithTooManyAttributesIsRefusedBeforeItIsParsedInEveryEncoding)
{
    for (const Form form : EveryForm) {
        SCOPED_TRACE(int(form));
        // Exactly 100 attributes are still allowed; 101 below is the first number refused.
        EXPECT_EQ(Read(Declared(Week(Tag(100)), form)), QStringLiteral("weeklyevents"));
        // libxml2 alone takes minutes over the larger: it checks each attribute against all before it.
        for (const int attributes : {101, 200'000}) {
            int handedOut = 0;
            try {
                ReadXmlDocument(Declared(Week(Tag(attributes)), form),
                                [&handedOut](const XmlNode&) { ++handedOut; });
                ADD_FAILURE() << "read";
            } catch (const EXmlError& error) {
                EXPECT_STREQ(error.what(), "An element of the document has more than 100 attributes");
            }
            // Twenty good events precede the tag, yet none of them may be handed out: the
            // attributes have to be counted before libxml2 is given those bytes.
            EXPECT_EQ(handedOut, 0);
        }
    }
}

void ExpectRefused(const QByteArray& bytes, const char* error)
{
    try {
        // Read must throw, and the message is compared whole, so a refusal by some other bound
        // fails as well.
        Read(bytes);
        ADD_FAILURE() << "read";
    } catch (const EXmlError& refused) {
        EXPECT_STREQ(refused.what(), error);
    }
}

TEST(HostileXml, EachBoundOfAnEventHoldsInEveryEncoding)
{
    struct Case
    {
        const char* Name;
        QByteArray Body;
        const char* Error;
    };
    // libxml2 2.9 slows down with each new name and with each namespace in scope: minutes for these.
    QByteArray names, instructions;
    // Each turn adds one element name and one instruction target not seen before. The elements are
    // separate children of the root, so the bound on one child's nodes does not come in first.
    for (int i = 0; i < 20'000; ++i) {
        names += "<e" + QByteArray::number(i) + "/>";
        instructions += "<?p" + QByteArray::number(i) + "?>";
    }
    // The root declares one namespace and each of the 49 nested elements declares 100 more, so the
    // first of them already makes 101. Each carries exactly 100 attributes, which is still
    // allowed, so the bound on attributes does not answer first.
    QByteArray namespaces = "<weeklyevents xmlns:q='urn:q'><event>";
    for (int i = 0; i < 49; ++i) {
        namespaces += "<a";
        for (int j = 0; j < 100; ++j)
            namespaces += " xmlns:p" + QByteArray::number(j) + "='u'";
        namespaces += '>';
    }
    namespaces +=
        QByteArray("<q:e/>").repeated(5000) + QByteArray("</a>").repeated(49) + "</event></weeklyevents>";
    // The bodies pass their bound narrowly. 100 tags of one element and 100 attributes make 10 100
    // nodes; two values of 2^19 + 1 bytes make 1 048 578, with each alone well below 1 048 576;
    // the text of 2^20 bytes is exactly at the bound, and the single t after the element v passes
    // it.
    const Case cases[] = {
        {"one event of 100 tags of 100 attributes", Week(Tag(100).repeated(100)),
         "An element of the document holds more than 10000 nodes"},
        {"a megabyte of attribute values in one event",
         Week(("<v a='" + QByteArray((1 << 19) + 1, 'v') + "'/>").repeated(2)),
         "An element of the document holds more than 1048576 bytes of text"},
        {"a megabyte of text in one event", Week(QByteArray(1 << 20, 't') + "<v/>t"),
         "An element of the document holds more than 1048576 bytes of text"},
        {"20 000 names", "<weeklyevents>" + names + "</weeklyevents>",
         "The document has more than 10000 different names"},
        {"20 000 instructions", instructions + "<weeklyevents/>",
         "The document has more than 10000 different names"},
        {"namespaces in scope", namespaces, "The document declares more than 100 namespaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const Form form : EveryForm) {
            SCOPED_TRACE(int(form));
            ExpectRefused(Declared(c.Body, form), c.Error);
        }
    }
}

TEST(HostileXml, AttributesSpreadOverEventsSpendTheDocumentsBudget)
{
    // Each event stays within its bound.
    QByteArray spread = "<weeklyevents>";
    // An event has 98 x 101 + 1 = 9899 nodes, below the 10 000 for one child. 202 of them stay
    // below 2 000 000 and the 203rd passes it, so 210 are enough.
    for (int i = 0; i < 210; ++i)
        spread += "<event>" + Tag(100).repeated(98) + "</event>";
    spread += "</weeklyevents>";
    for (const Form form : {Form::Utf8, Form::Utf16BigEndian}) {
        SCOPED_TRACE(int(form));
        ExpectRefused(Declared(spread, form), "The document has more than 2000000 elements and attributes");
    }
}

TEST(HostileXml, AnyNumberOfChildrenCostsTheMemoryOfOne)
{
    // The documents stay inside the other bounds: 1 500 001 elements are below 2 000 000, and the
    // million instructions share one target, so they add a single name. They stand before the
    // root, where no child is open.
    const QByteArray floods[] = {
        "<r>" + QByteArray("<e/>").repeated(1'500'000) + "</r>",
        "<r>" + QByteArray("<!---->").repeated(1'000'000) + "</r>",
        QByteArray("<?p?>").repeated(1'000'000) + "<r/>",
    };
    for (const QByteArray& flood : floods) {
        const long peakBefore = PeakKib();
        // Nothing is caught here, so a refusal fails the test: each of these documents must be
        // read to its end.
        Read(flood);
        // A tree of every node would take well over 100 MiB.
        if (PeakMemoryIsMeasurable) {
            // The bound is 16 MiB in the KiB that PeakKib answers.
            EXPECT_LT(PeakKib() - peakBefore, 16 * 1024);
        }
    }
}

// What the download may be, 32 MiB.
constexpr qsizetype LargestDownload = 32 * 1024 * 1024;

QByteArray Filled(const QByteArray& head, const QByteArray& unit, const QByteArray& tail, qsizetype size)
{
    // The division rounds down, so the result is at most size and short of it by less than one
    // unit: with a head of 3 bytes, a tail of 4, a unit of 4 and a size of 20, three units fit and
    // the result has 19. unit must not be empty, and size must be at least the length of head and
    // tail together.
    return head + unit.repeated((size - head.size() - tail.size()) / unit.size()) + tail;
}

TEST(HostileXml, AnyDocumentOfTheDownloadsSizeCostsLittleMemory)
{
    const QByteArray event = "<event><title>CPI</title></event>";
    // The UTF-16 document is filled to half the size because each of its ASCII characters takes
    // two bytes, which brings it to about 32 MiB again.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } floods[] = {
        {"one event of attributes",
         Filled("<weeklyevents>" + event + "<event>", Tag(100), "</event></weeklyevents>", LargestDownload)},
        {"the same in UTF-16",
         Encoded(QString::fromLatin1(Filled("<weeklyevents>" + event + "<event>", Tag(100),
                                            "</event></weeklyevents>", LargestDownload / 2)),
                 Form::Utf16LittleEndianWithMark)},
        {"text and CDATA between the events",
         Filled("<weeklyevents>" + event, "a<![CDATA[b]]>", event + "</weeklyevents>", LargestDownload)},
        {"text and CDATA in an event",
         Filled("<weeklyevents><event>", "a<![CDATA[b]]>", "</event></weeklyevents>", LargestDownload)},
        {"euro signs in windows-1252, each three bytes of UTF-8",
         Filled("<?xml version='1.0' encoding='windows-1252'?><weeklyevents>",
                "<event><title>\x80\x80</title></event>", "</weeklyevents>", LargestDownload)},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.Name);
        const long peakBefore = PeakKib();
        // Whether a document is refused or read whole does not matter here, so the error is
        // dropped; only the peak is judged.
        try {
            Read(flood.Bytes);
        } catch (const EXmlError&) {
        }
        // A tree of it would take gigabytes; UTF-16 is converted whole (16 MiB here).
        if (PeakMemoryIsMeasurable) {
            EXPECT_LT(PeakKib() - peakBefore, 64 * 1024);
        }
    }
}

TEST(XmlDocument, WhatTheCallerRaisesEndsTheReadingAndPassesOut)
{
    int seen = 0;
    // Throws at the second of three children. seen staying at 2 shows that the third is not handed
    // out after the exception, and the caller gets its own exception, not an EXmlError.
    const auto stop = [&seen](const XmlNode&) {
        if (++seen == 2)
            throw std::runtime_error("enough");
    };
    EXPECT_THROW(ReadXmlDocument("<r><e/><e/><e/></r>", stop), std::runtime_error);
    EXPECT_EQ(seen, 2);
}

// A week long enough to be given to libxml2 in four pieces, and how many of its events one piece
// holds.
const QByteArray PieceEvent = "<event><title>CPI m/m</title><country>USD</country></event>\n";
// Built from PieceEvent, which has to be defined above it: objects at namespace scope in one
// source file are initialized in the order of their definitions.
const QByteArray LongWeek =
    "<weeklyevents>" + PieceEvent.repeated(4 * XmlChunkBytes / PieceEvent.size()) + "</weeklyevents>";
// 60 is the length of PieceEvent, written out because a QByteArray built at run time cannot give
// its size to a constant expression. The division rounds down, so this is the number of whole
// events that fit.
constexpr qsizetype EventsInAPiece = XmlChunkBytes / 60;

TEST(XmlDocument, AReadingIsAskedBeforeEachPieceWhetherToGoOn)
{
    static_assert(EventsInAPiece * 60 <= XmlChunkBytes);
    // Ties the 60 written above to the real text: a change to PieceEvent fails here first rather
    // than as a puzzling count below.
    ASSERT_EQ(PieceEvent.size(), 60);
    const int events = int(4 * XmlChunkBytes / PieceEvent.size());
    struct Case
    {
        int StopAt; // the question answered yes; 0: never
        int MostHandedOut;
    };
    // When question n is answered yes, n - 1 pieces have been read: none for the first question,
    // one for the second, two for the third.
    const Case cases[] = {{1, 0}, {2, int(EventsInAPiece)}, {3, int(2 * EventsInAPiece)}, {0, events}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StopAt);
        int asked = 0;
        int handedOut = 0;
        const auto count = [&handedOut](const XmlNode&) { ++handedOut; };
        // Counts the questions and says yes at exactly one of them. asked is at least 1 when
        // compared, so a StopAt of 0 never matches.
        const auto stop = [&] { return ++asked == c.StopAt; };
        if (c.StopAt == 0) {
            EXPECT_EQ(ReadXmlDocument(LongWeek, count, {}, stop), QStringLiteral("weeklyevents"));
            EXPECT_EQ(asked, 5) << "once before each piece";
            EXPECT_EQ(handedOut, events);
            continue;
        }
        EXPECT_THROW(ReadXmlDocument(LongWeek, count, {}, stop), EXmlAbandoned);
        EXPECT_EQ(asked, c.StopAt) << "nothing is read after the answer";
        EXPECT_LE(handedOut, c.MostHandedOut);
        // The start tag of the root takes room in the first piece, and the event at the end of a
        // piece is cut in two, hence up to two fewer than would fit. For the first question the
        // bound is -2 and always holds.
        EXPECT_GE(handedOut, c.MostHandedOut - 2) << "what the pieces before held is handed out";
    }
}

// Reads the long week in a program that takes termination signals, with SIGTERM sent during the
// reading: 0 when the reading ended with the piece it was in, before the program's handler ran.
int ReadWhileTerminated()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are locals declared before it and outlive it.
    int argc = 1;
    char name[] = "test_xmldocument";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool handled = false;
    CallOnTerminationSignal(app, [&handled] { handled = true; });
    // A request made before the reading would make the result meaningless, so it gets a code of
    // its own.
    if (TerminationRequested())
        return 1;
    int handedOut = 0;
    try {
        // No question is passed, so the reader's default one has to notice the signal.
        ReadXmlDocument(LongWeek, [&handedOut](const XmlNode&) {
            // raise returns only after the signal handler has run, so the request stands from the
            // first event on. The piece under way is still finished, which is why more events may
            // follow, and the signal is sent only once.
            if (++handedOut == 1)
                std::raise(SIGTERM);
        });
    } catch (const EXmlAbandoned&) {
        // At most one piece's worth of events may have come, and the program's handler must not
        // have run, since no event loop is running. 2 says that one of these failed, 3 below that
        // the reading went to its end.
        return handedOut <= EventsInAPiece && !handled ? 0 : 2;
    }
    return 3;
}

// The termination signal's handler itself makes the request, so a reading under way ends long
// before the event loop could run the program's handler.
TEST(XmlDocumentDeathTest, ATerminationSignalDuringTheReadingEndsIt)
{
    // The statement runs in a child process, so neither the signal nor the application object
    // touches the other tests. _Exit passes the result on as the exit code without running static
    // destructors or exit handlers, and a code other than 0 tells which step failed.
    EXPECT_EXIT(std::_Exit(ReadWhileTerminated()), testing::ExitedWithCode(0), "");
}

} // namespace
