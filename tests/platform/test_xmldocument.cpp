// The calendar document layer: declared encodings, node access, the text rule of the feed's
// elements, and refusal of hostile documents.
#include "platform/XmlDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>

namespace {

std::unique_ptr<XmlDocument> Load(const char* text)
{
    return XmlDocument::Load(QByteArray(text));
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
    QByteArray bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><title>\x80 and \xe9</title></r>");
    const auto doc = XmlDocument::Load(bytes);
    EXPECT_EQ(doc->Root().FirstChildElement("title")->Text(), QStringLiteral("\u20ac and \u00e9"));

    const auto utf8 = Load("<r><title>\xe2\x82\xac</title></r>");
    EXPECT_EQ(utf8->Root().FirstChildElement("title")->Text(), QStringLiteral("\u20ac"));
}

TEST(XmlDocument, ListsChildNodesInDocumentOrder)
{
    const auto doc = Load("<week xmlns:x='urn:x'>\n<event/><!-- note --><Event/><x:event/><![CDATA[c]]>"
                          "<?pi data?><other/></week>");
    const XmlNode root = doc->Root();
    EXPECT_EQ(root.NodeName(), QStringLiteral("week"));
    const std::vector<XmlNode> children = root.ChildNodes();
    EXPECT_EQ(Names(children), QStringList({"#text", "event", "#comment", "Event", "x:event",
                                            "#cdata-section", "pi", "other"}));
    std::vector<bool> events;
    for (const XmlNode& child : children)
        events.push_back(child.IsElementNamed("event"));
    EXPECT_EQ(events, std::vector<bool>({false, true, false, false, false, false, false, false}));
    EXPECT_TRUE(children[1].IsElement());
    EXPECT_FALSE(children[2].IsElement());
}

TEST(XmlDocument, FindsTheFirstChildElementByExactName)
{
    const auto doc = Load("<e><!--title--><Title>no</Title><title>first</title><title>second</title></e>");
    EXPECT_EQ(doc->Root().FirstChildElement("title")->Text(), QStringLiteral("first"));
    EXPECT_FALSE(doc->Root().FirstChildElement("date").has_value());
}

TEST(XmlNodeText, IsTheSingleTextOrCdataChild)
{
    struct Case
    {
        const char* Xml;
        const char* Text;
    };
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
        EXPECT_EQ(Load(c.Xml)->Root().Text(), QString::fromUtf8(c.Text));
    }
}

TEST(XmlNodeText, RefusesAnythingButOneTextNode)
{
    const char* mixed[] = {
        "<title>a<b>nested</b></title>", "<title><b>only</b></title>",
        "<title>a<!-- c -->b</title>",   "<title><!-- c --></title>",
        "<title>a<![CDATA[b]]></title>", "<title>\n  <![CDATA[a]]>\n  <b/>\n</title>",
        "<title><?pi x?></title>",
    };
    for (const char* xml : mixed) {
        SCOPED_TRACE(xml);
        try {
            Load(xml)->Root().Text();
            ADD_FAILURE() << "no error";
        } catch (const EXmlError& error) {
            EXPECT_STREQ(error.what(), "Element \"title\" does not contain a single text node");
        }
    }
}

TEST(XmlDocument, RefusesBytesThatAreNoDocument)
{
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
    testing::internal::CaptureStderr();
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Load(text), EXmlError);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libxml2 must print nothing";
}

// Peak resident memory of this process in KiB.
long PeakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Each level refers ten times to the one below: the last expands to 10^depth copies.
QByteArray Laughs(int depth)
{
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
        EXPECT_THROW(XmlDocument::Load(bomb), EXmlError);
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
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET-4711");
    }
    const QByteArray url = "file://" + secretPath.toUtf8();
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
        std::unique_ptr<XmlDocument> loaded;
        try {
            loaded = XmlDocument::Load(doc);
        } catch (const EXmlError& error) {
            EXPECT_EQ(QByteArray(error.what()).indexOf("TOPSECRET"), -1);
            continue;
        }
        // Only the XInclude document is well-formed without a DTD; it must stay unexpanded.
        const XmlNode root = loaded->Root();
        for (const XmlNode& child : root.ChildNodes()) {
            EXPECT_EQ(child.NodeName(), QStringLiteral("xi:include"));
            EXPECT_TRUE(child.ChildNodes().empty());
        }
    }
}

TEST(HostileXml, DoctypeIsRefusedEvenWhenHarmless)
{
    EXPECT_THROW(Load("<!DOCTYPE weeklyevents><weeklyevents/>"), EXmlError);
    try {
        Load("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
        ADD_FAILURE() << "no error";
    } catch (const EXmlError& error) {
        EXPECT_NE(QByteArray(error.what()).indexOf("document type declaration"), -1) << error.what();
    }
}

TEST(HostileXml, DeepNestingHitsTheParsersLimit)
{
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_THROW(XmlDocument::Load(deep), EXmlError);
}

} // namespace
