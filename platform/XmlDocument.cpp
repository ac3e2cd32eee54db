// The calendar document over libxml2, loaded with the options that make untrusted bytes safe: no
// network, no DTD loading, no entity substitution, libxml2's size limits kept, and any document
// type declaration refused before its body is read, so entity bombs and external entities never run.
#include "platform/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>

namespace {

xmlNode* AsNode(void* node)
{
    return static_cast<xmlNode*>(node);
}

QString FromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// A document type declaration is where entity declarations and external subsets live; the
// calendar has none, so its mere presence ends the parse before the declarations are read.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    ctxt->_private = ctxt; // marks the refusal for Load
    xmlStopParser(ctxt);
}

void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    RefuseDoctype(context, nullptr, nullptr, nullptr);
}

// Some messages (encoding failures) bypass the parser's own error switch and go to libxml2's
// generic handler, which would print them; the error reaches the caller as EXmlError anyway.
void IgnoreMessage(void*, const char*, ...)
{
}

struct ParserContext
{
    xmlParserCtxtPtr Ctxt = xmlNewParserCtxt();
    ~ParserContext() { xmlFreeParserCtxt(Ctxt); }
};

QString ParseErrorText(xmlParserCtxtPtr ctxt)
{
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (!error || !error->message)
        return QStringLiteral("The document is not well-formed XML");
    return QStringLiteral("The document is not well-formed XML (line %1): %2")
        .arg(error->line)
        .arg(QString::fromUtf8(error->message).trimmed());
}

bool IsTextLike(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

} // namespace

QString XmlNode::NodeName() const
{
    const xmlNode* node = AsNode(Node);
    switch (node->type) {
    case XML_ELEMENT_NODE:
        if (node->ns && node->ns->prefix)
            return FromXml(node->ns->prefix) + QLatin1Char(':') + FromXml(node->name);
        return FromXml(node->name);
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    default:
        return FromXml(node->name);
    }
}

bool XmlNode::IsElement() const
{
    return AsNode(Node)->type == XML_ELEMENT_NODE;
}

bool XmlNode::IsElementNamed(const char* name) const
{
    const xmlNode* node = AsNode(Node);
    const bool prefixed = node->ns && node->ns->prefix;
    return node->type == XML_ELEMENT_NODE && !prefixed &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::vector<XmlNode> XmlNode::ChildNodes() const
{
    std::vector<XmlNode> children;
    for (xmlNode* child = AsNode(Node)->children; child; child = child->next)
        children.emplace_back(child);
    return children;
}

std::optional<XmlNode> XmlNode::FirstChild() const
{
    xmlNode* child = AsNode(Node)->children;
    return child ? std::optional<XmlNode>(XmlNode(child)) : std::nullopt;
}

std::optional<XmlNode> XmlNode::NextSibling() const
{
    xmlNode* next = AsNode(Node)->next;
    return next ? std::optional<XmlNode>(XmlNode(next)) : std::nullopt;
}

void XmlNode::FindFirstChildElements(const char* const* names, std::optional<XmlNode>* found,
                                     std::size_t count) const
{
    std::size_t missing = count;
    for (xmlNode* child = AsNode(Node)->children; child && missing > 0; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || (child->ns && child->ns->prefix))
            continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        for (std::size_t i = 0; i < count; ++i) {
            if (!found[i] && name[0] == names[i][0] && std::strcmp(name, names[i]) == 0) {
                found[i] = XmlNode(child);
                --missing;
                break;
            }
        }
    }
}

std::optional<XmlNode> XmlNode::FirstChildElement(const char* name) const
{
    for (xmlNode* child = AsNode(Node)->children; child; child = child->next) {
        XmlNode candidate(child);
        if (candidate.IsElementNamed(name))
            return candidate;
    }
    return std::nullopt;
}

QString XmlNode::Text() const
{
    return QString::fromUtf8(TextUtf8());
}

QByteArrayView XmlNode::TextUtf8() const
{
    // Text made only of blanks and line breaks is layout, not content (a pretty-printed feed), as
    // DOM parsers that do not preserve white space treat it; CDATA always counts.
    const auto isLayout = [](const xmlNode* node) {
        if (node->type != XML_TEXT_NODE || node->content == nullptr)
            return false;
        for (const xmlChar* c = node->content; *c != 0; ++c) {
            if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
                return false;
        }
        return true;
    };
    const xmlNode* content = nullptr;
    int count = 0;
    for (const xmlNode* child = AsNode(Node)->children; child != nullptr; child = child->next) {
        if (isLayout(child))
            continue;
        content = child;
        ++count;
    }
    if (count == 0)
        return QByteArrayView();
    if (count == 1 && IsTextLike(content))
        return QByteArrayView(reinterpret_cast<const char*>(content->content));
    throw EXmlError(
        QStringLiteral("Element \"%1\" does not contain a single text node").arg(NodeName()).toStdString());
}

std::unique_ptr<XmlDocument> XmlDocument::Load(const QByteArray& bytes)
{
    if (bytes.size() > INT_MAX)
        throw EXmlError("The document is too large");
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    ParserContext parser;
    if (!parser.Ctxt)
        throw std::bad_alloc();
    parser.Ctxt->sax->internalSubset = RefuseDoctype;
    parser.Ctxt->sax->externalSubset = RefuseDoctype;
    parser.Ctxt->sax->entityDecl = RefuseEntity;
    // No NOENT, DTDLOAD, DTDATTR or HUGE: entities stay unexpanded and libxml2's limits hold.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlCtxtReadMemory(parser.Ctxt, bytes.constData(), static_cast<int>(bytes.size()), nullptr,
                                    nullptr, options);
    if (parser.Ctxt->_private) {
        xmlFreeDoc(doc);
        throw EXmlError("The document has a document type declaration, which is not accepted");
    }
    if (!doc)
        throw EXmlError(ParseErrorText(parser.Ctxt).toStdString());
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        throw EXmlError("The document has no root element");
    }
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc));
}

XmlDocument::~XmlDocument()
{
    xmlFreeDoc(static_cast<xmlDoc*>(Doc));
}

XmlNode XmlDocument::Root() const
{
    return XmlNode(xmlDocGetRootElement(static_cast<xmlDoc*>(Doc)));
}
