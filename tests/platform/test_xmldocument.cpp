// The calendar document layer: declared encodings, node access, the text rule of the feed's
// elements, and refusal of hostile documents.
#include "platform/XmlDocument.h"
#include "tests/support/Sanitizers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <utility>

namespace {

// Reads text and drops what it hands out; answers the root's name.
QString Read(const QByteArray& text, const XmlLimits& limits = {})
{
    // The empty callback leaves just the root's name and any exception for the test to look at.
    return ReadXmlDocument(
        text, [](const XmlNode&) {}, limits);
}

// f's answer for the first child element of the root of text.
template <class F> auto OnFirstChild(const QByteArray& text, F f)
{
    // The call on a null node stands inside decltype and is never run; it only yields f's result
    // type. The optional tells "not called yet" apart from any real answer.
    std::optional<decltype(f(XmlNode(nullptr)))> answer;
    ReadXmlDocument(text, [&](const XmlNode& child) {
        // f runs while the reading is under way and its result is kept, not the node. Later
        // children still pass through the callback but are ignored.
        if (!answer)
            answer = f(child);
    });
    // A logic_error marks a mistake in the test's own document, so it cannot be taken for the
    // EXmlError of a refused one.
    if (!answer)
        throw std::logic_error("the root has no child element");
    return *answer;
}

QString FirstChildText(const QByteArray& element)
{
    // The wrapper is needed because the callback receives the children of the root, never the root
    // itself.
    return OnFirstChild("<d>" + element + "</d>", [](const XmlNode& node) { return node.Text(); });
}

QStringList Names(const std::vector<XmlNode>& nodes)
{
    QStringList names;
    for (const XmlNode& node : nodes)
        names << node.NodeName();
    return names;
}

TEST(XmlDocument, HonoursTheDeclaredEncoding)
{
    const auto title = [](const XmlNode& node) { return node.Text(); };
    // In windows-1252, byte 0x80 is the euro sign and 0xE9 is e with an acute accent; neither
    // would be valid UTF-8 here.
    EXPECT_EQ(
        OnFirstChild("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><title>\x80 and \xe9</title></r>",
                     title),
        QStringLiteral("\u20ac and \u00e9"));
    // Without a declaration XML is read as UTF-8, so the three bytes give one euro sign.
    EXPECT_EQ(OnFirstChild("<r><title>\xe2\x82\xac</title></r>", title), QStringLiteral("\u20ac"));
}

TEST(XmlDocument, HandsOutTheChildElementsOfTheRootInDocumentOrder)
{
    QStringList names;
    std::vector<bool> events;
    // Comments, blanks, CDATA, text and the processing instruction lie among the children, yet
    // only the four elements may reach the callback.
    const QString root = ReadXmlDocument(
        "<!-- before --><week xmlns:x='urn:x'>\n<event/><!-- note --><Event/><x:event/><![CDATA[c]]>"
        "<?pi data?><other/>text</week><!-- after -->",
        [&](const XmlNode& child) {
            names << child.NodeName();
            events.push_back(child.IsElementNamed("event"));
            EXPECT_TRUE(child.IsElement());
        });
    EXPECT_EQ(root, QStringLiteral("week"));
    EXPECT_EQ(names, QStringList({"event", "Event", "x:event", "other"}));
    // The name test respects case and includes the prefix, so neither "Event" nor "x:event" counts
    // as "event".
    EXPECT_EQ(events, std::vector<bool>({true, false, false, false}));
    EXPECT_EQ(Read("<x:week xmlns:x='urn:x'/>"), QStringLiteral("x:week"));
}

TEST(XmlDocument, ListsChildNodesInDocumentOrder)
{
    const QStringList names = OnFirstChild("<week xmlns:x='urn:x'><e>\n<event/><!-- note "
                                           "--><Event/><x:event/><![CDATA[c]]><?pi data?><other/></e>"
                                           "</week>",
                                           [](const XmlNode& e) {
                                               // Unlike the callback for the root's children, this
                                               // list holds nodes of all kinds. The line break
                                               // before the first element is entry 0, which puts
                                               // the comment at index 2.
                                               const std::vector<XmlNode> children = e.ChildNodes();
                                               EXPECT_FALSE(children[2].IsElement());
                                               return Names(children);
                                           });
    EXPECT_EQ(names, QStringList({"#text", "event", "#comment", "Event", "x:event", "#cdata-section", "pi",
                                  "other"}));
}

TEST(XmlDocument, FindsTheFirstChildElementByExactName)
{
    // The comment and "Title" come first and must both be passed over; of the two exact matches
    // the earlier one wins. A name without a match gives an empty optional, not an error.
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
    // Blanks are dropped only where a text node holds nothing else: "  blanks kept  " stays whole
    // and "<t> </t>" gives an empty string, while a blank inside CDATA counts as content.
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
    // Each row has either no text node or something beside it. Text followed by CDATA is two
    // nodes, and in the pretty-printed row the blanks are ignored but the element next to the
    // CDATA is not.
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
            // The message names the element whose text was asked for, so every row uses "title" as
            // the outer element.
            EXPECT_STREQ(error.what(), "Element \"title\" does not contain a single text node");
        }
    }
}

TEST(XmlDocument, RefusesBytesThatAreNoDocument)
{
    // The rows break at different stages: no root at all, wrong nesting, a second root, an
    // undeclared entity, an unknown charset, and bytes that are not allowed as characters.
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
    // libxml2 reports errors on stderr by default. The capture must start before the first parse
    // and covers the whole loop.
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
    rusage usage{};
    // This is a high-water mark that never falls, so callers compare two readings. A difference of
    // 0 means that the work stayed below an earlier peak.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each level refers ten times to the one below: the last expands to 10^depth copies.
QByteArray Laughs(int depth)
{
    // Laughs(2) defines lol1 as ten times lol0 and lol2 as ten times lol1, so the one reference in
    // the root stands for 100 copies of "lol", or 300 characters. At depth 9 it is already
    // 3,000,000,000.
    QByteArray dtd = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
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
    // In the last row a has 10 characters, b 100 and c 1,000, so the default value of v would grow
    // to 5,000 although the root never mentions it.
    const QByteArray bombs[] = {
        Laughs(9),
        Laughs(30),
        // The same bomb with the expansion placed in an attribute default.
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ATTLIST r v CDATA \"&c;&c;&c;&c;&c;\">]><r/>",
    };
    for (const QByteArray& bomb : bombs) {
        const long peakBefore = PeakKib();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(Read(bomb), EXmlError);
        // Generous bounds: an expanding parser would take seconds and gigabytes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        // The readings are in KiB, so the bound is 64 MiB for each bomb.
        EXPECT_LT(PeakKib() - peakBefore, 64 * 1024);
    }
}

TEST(HostileXml, ExternalEntitiesNeverReadLocalFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    {
        // The inner scope closes the file before any parsing, so its content is written out and a
        // parser that did follow the references would find it.
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET-4711");
    }
    const QByteArray url = "file://" + secretPath.toUtf8();
    // The rows try the different ways to pull in outside content: a general entity by URL and by
    // plain path, a parameter entity, an external DTD, a network address and an XInclude element.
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
        // Both outcomes are accepted, a refusal or a reading to the end, as long as the file's
        // content shows up in neither the nodes nor the message.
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
    // This declaration defines nothing, so its mere presence has to be enough for the refusal.
    EXPECT_THROW(Read("<!DOCTYPE weeklyevents><weeklyevents/>"), EXmlError);
    try {
        Read("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
        ADD_FAILURE() << "no error";
    } catch (const EXmlError& error) {
        // The wording shows that the declaration itself was refused, not the use of the entity.
        EXPECT_NE(QByteArray(error.what()).indexOf("document type declaration"), -1) << error.what();
    }
}

TEST(HostileXml, DeepNestingHitsTheParsersLimit)
{
    QByteArray deep;
    // No end tags follow: 100,000 open levels must end in an EXmlError, not in an exhausted stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_THROW(Read(deep), EXmlError);
}

TEST(HostileXml, ElementsPastTheLimitsEndTheReading)
{
    struct Case
    {
        const char* Xml;
        const char* Error; // empty: read whole
    };
    // Seven bounds the elements of the whole document: the root and five children make 6 and pass,
    // the root and seven make 8 and fail. Three bounds the nodes of one child, itself included: e
    // with a and b makes 3, a further node makes 4. Comments and processing instructions count
    // there too. The last row has 1 + 3 + 3 = 7 elements and just fits.
    const XmlLimits limits{7, 3, 10}; // the root counts too
    const Case cases[] = {
        {"<r><e/><e/><e/><e/><e/></r>", ""},
        {"<r><e/><e/><e/><e/><e/><e/><e/></r>", "The document has more than 7 elements"},
        {"<r><e><a/><b/></e></r>", ""},
        {"<r><e><a/><b/><c/></e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e><a/><!----><?p?></e></r>", "An element of the document holds more than 3 nodes"},
        {"<r><e><a/><b/></e><e><a/><b/></e></r>", ""}, // the count starts again for each child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        try {
            Read(c.Xml, limits);
            // Reached when nothing was raised, so a row that expects an error fails here because
            // its text is not empty.
            EXPECT_STREQ(c.Error, "");
        } catch (const EXmlError& error) {
            EXPECT_STREQ(error.what(), c.Error);
        }
    }
}

TEST(HostileXml, ATagWithTooManyAttributesIsRefusedBeforeItIsParsed)
{
    // The comment, the CDATA section and the quoted values hold equals signs that start no
    // attribute. x and y count towards the total, hence the minus 2 in the loop. For 1,000
    // attributes the text has 1,005 equals signs, so counting them blindly would refuse a tag that
    // is exactly at the limit.
    const auto tag = [](int attributes) {
        QByteArray text = "<r><!-- a=1 b=2 --><e x='=' y=\"=\"";
        for (int i = 0; i < attributes - 2; ++i)
            text += " a" + QByteArray::number(i) + "=''";
        return text + "/><![CDATA[c=d]]></r>";
    };
    // Exactly 1,000 attributes are still accepted; the error speaks of more than that.
    EXPECT_EQ(Read(tag(1'000)), QStringLiteral("r"));
    const auto start = std::chrono::steady_clock::now();
    try {
        Read(tag(200'000)); // libxml2 alone takes minutes over it
        ADD_FAILURE() << "no error";
    } catch (const EXmlError& error) {
        EXPECT_STREQ(error.what(), "An element of the document has more than 1000 attributes");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(HostileXml, AnyNumberOfChildrenCostsTheMemoryOfOne)
{
    // The floods are elements, comments, and processing instructions in front of the root. The
    // last two never reach the callback but must not pile up either. The default limits have to
    // admit the 1,500,001 elements of the first one.
    const QByteArray floods[] = {
        "<r>" + QByteArray("<e/>").repeated(1'500'000) + "</r>",
        "<r>" + QByteArray("<!---->").repeated(1'000'000) + "</r>",
        QByteArray("<?p?>").repeated(1'000'000) + "<r/>",
    };
    for (const QByteArray& flood : floods) {
        // Taken after the flood texts are built, so their own size is not charged to the reading.
        const long peakBefore = PeakKib();
        Read(flood);
        // A tree of every node would take well over 100 MiB.
        if (PeakMemoryIsMeasurable) {
            // The bound is 16 MiB. Where the peak cannot be measured, the flood is still read and
            // must not raise an error.
            EXPECT_LT(PeakKib() - peakBefore, 16 * 1024);
        }
    }
}

TEST(XmlDocument, WhatTheCallerRaisesEndsTheReadingAndPassesOut)
{
    int seen = 0;
    const auto stop = [&seen](const XmlNode&) {
        // The second of three children raises, so a count of 2 at the end proves that the third
        // was never handed out.
        if (++seen == 2)
            throw std::runtime_error("enough");
    };
    EXPECT_THROW(ReadXmlDocument("<r><e/><e/><e/></r>", stop), std::runtime_error);
    EXPECT_EQ(seen, 2);
}

} // namespace
