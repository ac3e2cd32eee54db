// The calendar document over libxml2, read with the options that make untrusted bytes safe: no
// network, no DTD loading, no entity substitution, libxml2's size limits kept, and any document
// type declaration refused before its body is read, so entity bombs and external entities never run.
// libxml2 builds its tree as usual, but each finished child of the root is handed out and freed at
// once (as libxml2's own text reader does), so the tree never holds more than one child. It is fed
// UTF-8 only, a piece at a time, so the reading can stop between two pieces.
#include "platform/XmlDocument.h"
#include "platform/TerminationSignals.h"
#include "platform/XmlEncodings.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>

namespace {

xmlNode* AsNode(void* node)
{
    return static_cast<xmlNode*>(node);
}

QString FromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// What the handlers below keep for one reading; the parser context's _private points to it.
struct ReadingState
{
    ReadingState(const std::function<void(const XmlNode&)>& onElement, const XmlLimits& limits)
        : OnElement(onElement), Limits(limits)
    {
    }
    const std::function<void(const XmlNode&)>& OnElement;
    const XmlLimits& Limits;
    std::size_t Nodes = 0;
    std::size_t Namespaces = 0;
    std::size_t NodesInChild = 0;
    std::size_t BytesInChild = 0;
    QString Refusal;           // why the reading was stopped by us, if it was
    std::exception_ptr Raised; // what onElement raised
};

ReadingState& State(void* context)
{
    return *static_cast<ReadingState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void Refuse(void* context, const QString& why)
{
    ReadingState& state = State(context);
    if (state.Refusal.isEmpty() && !state.Raised)
        state.Refusal = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// A document type declaration is where entity declarations and external subsets live; the
// calendar has none, so its mere presence ends the parse before the declarations are read.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Refuse(context, QStringLiteral("The document has a document type declaration, which is not accepted"));
}

void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    RefuseDoctype(context, nullptr, nullptr, nullptr);
}

// Frees the finished children of parent (the root, or the document itself outside the root). Safe
// for libxml2's text merging: it is called only when parent's last child is not a text node.
void DropChildren(xmlNodePtr parent)
{
    xmlNodePtr child = parent->children;
    while (child) {
        xmlNodePtr next = child->next;
        if (child->type != XML_ELEMENT_NODE || parent->type != XML_DOCUMENT_NODE) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

// Whether a count is within its bound; when not, the reading is refused with why.
bool Within(void* context, std::size_t count, std::size_t bound, const char* why)
{
    if (count <= bound)
        return true;
    Refuse(context, QString::fromLatin1(why).arg(bound));
    return false;
}

// libxml2 2.9 keeps every name (and short texts) in one dictionary whose table stops growing at a
// few thousand entries, so each new name makes the next lookups slower: a document of a million
// different names would take minutes.
bool WithinNames(void* context)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    return Within(context, std::size_t(xmlDictSize(ctxt->dict)), State(context).Limits.MaxNames,
                  "The document has more than %1 different names");
}

// Counts nodes and bytes that go into the tree inside a child of the root.
bool CountInChild(void* context, std::size_t nodes, std::size_t bytes)
{
    ReadingState& state = State(context);
    return Within(context, state.NodesInChild += nodes, state.Limits.MaxNodesPerChild,
                  "An element of the document holds more than %1 nodes") &&
           Within(context, state.BytesInChild += bytes, state.Limits.MaxBytesPerChild,
                  "An element of the document holds more than %1 bytes of text");
}

// Counts a new node with its attributes and their values' bytes at the parser's depth (0: outside
// the root, 1: a child of the root starts).
bool CountNode(void* context, bool element, std::size_t attributes = 0, std::size_t bytes = 0)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    ReadingState& state = State(context);
    if (!WithinNames(context))
        return false;
    if (element && !Within(context, state.Nodes += 1 + attributes, state.Limits.MaxNodes,
                           "The document has more than %1 elements and attributes"))
        return false;
    if (ctxt->nodeNr == 1) {
        state.NodesInChild = 0;
        state.BytesInChild = 0;
    }
    return ctxt->nodeNr < 1 || CountInChild(context, 1 + attributes, bytes);
}

void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                  int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                  const xmlChar** attributes)
{
    // Each prefixed name is looked up among all the namespaces declared around it.
    ReadingState& state = State(context);
    if (!Within(context, state.Namespaces += std::size_t(namespaceCount), state.Limits.MaxNamespaces,
                "The document declares more than %1 namespaces"))
        return;
    // Each attribute is five pointers: local name, prefix, URI, value and the value's end.
    std::size_t valueBytes = 0;
    for (int i = 0; i < attributeCount; ++i)
        valueBytes += std::size_t(attributes[5 * i + 4] - attributes[5 * i + 3]);
    if (CountNode(context, true, std::size_t(attributeCount) + std::size_t(namespaceCount), valueBytes))
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                              defaultedCount, attributes);
}

void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    const bool childOfRoot = ctxt->nodeNr == 2;
    xmlNodePtr finished = ctxt->node;
    xmlSAX2EndElementNs(context, localName, prefix, uri);
    if (!childOfRoot || !finished)
        return;
    ReadingState& state = State(context);
    try {
        state.OnElement(XmlNode(finished));
    } catch (...) {
        state.Raised = std::current_exception(); // must not pass through libxml2's C frames
        xmlStopParser(ctxt);
    }
    DropChildren(ctxt->node);
}

// Comments and instructions outside the children of the root are dropped as they come.
void DropFinishedOutside(void* context)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (ctxt->nodeNr == 1 && ctxt->node)
        DropChildren(ctxt->node);
    else if (ctxt->nodeNr == 0 && ctxt->myDoc)
        DropChildren(reinterpret_cast<xmlNodePtr>(ctxt->myDoc));
}

std::size_t LengthOf(const xmlChar* text)
{
    return text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
}

// Bytes that go into the tree: inside a child of the root (what lies between the children is
// dropped as it comes).
std::size_t KeptBytes(void* context, std::size_t bytes)
{
    return static_cast<xmlParserCtxtPtr>(context)->nodeNr >= 2 ? bytes : 0;
}

void Comment(void* context, const xmlChar* text)
{
    if (!CountNode(context, false, 0, KeptBytes(context, LengthOf(text))))
        return;
    xmlSAX2Comment(context, text);
    DropFinishedOutside(context);
}

void Instruction(void* context, const xmlChar* target, const xmlChar* data)
{
    if (!CountNode(context, false, 0, KeptBytes(context, LengthOf(target) + LengthOf(data))))
        return;
    xmlSAX2ProcessingInstruction(context, target, data);
    DropFinishedOutside(context);
}

// Text inside a child of the root goes into the tree, counted as a node where it starts one (libxml2
// joins it to a text node of its kind before it); text outside the children is dropped at once.
bool KeepText(void* context, xmlElementType type, int length)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (ctxt->nodeNr < 2 || !ctxt->node)
        return false;
    const bool joins = ctxt->node->last && ctxt->node->last->type == type;
    return WithinNames(context) && CountInChild(context, joins ? 0 : 1, std::size_t(length));
}

void Characters(void* context, const xmlChar* text, int length)
{
    if (KeepText(context, XML_TEXT_NODE, length))
        xmlSAX2Characters(context, text, length);
}

void CData(void* context, const xmlChar* text, int length)
{
    if (KeepText(context, XML_CDATA_SECTION_NODE, length))
        xmlSAX2CDataBlock(context, text, length);
}

// The end of the text that starts at from and ends with terminator (its length past the end when
// it does not end).
qsizetype SkipPast(QByteArrayView bytes, qsizetype from, QByteArrayView terminator)
{
    const qsizetype at = bytes.indexOf(terminator, from);
    return at < 0 ? bytes.size() : at + terminator.size();
}

// The most attributes that one start tag of bytes has, counted as the equals signs outside quotes.
// libxml2 2.9 checks each attribute of a tag against all the ones before it, so a single tag with a
// million attributes would take hours; the count is therefore taken on the bytes, before parsing.
// The bytes are UTF-8, or in an encoding that writes ASCII's characters as ASCII's bytes and no
// other character with them, so the count is exact.
std::size_t MostAttributesInATag(QByteArrayView bytes)
{
    std::size_t most = 0;
    qsizetype i = 0;
    while ((i = bytes.indexOf('<', i)) >= 0) {
        const QByteArrayView rest = bytes.sliced(i);
        if (rest.startsWith("<!--")) {
            i = SkipPast(bytes, i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = SkipPast(bytes, i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = SkipPast(bytes, i + 2, "?>");
        } else if (rest.startsWith("<!") || rest.startsWith("</")) {
            i = SkipPast(bytes, i + 2, ">");
        } else {
            std::size_t count = 0;
            char quote = 0;
            for (++i; i < bytes.size(); ++i) {
                const char c = bytes[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++count;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

// Some messages (encoding failures) bypass the parser's own error switch and go to libxml2's
// generic handler, which would print them; the error reaches the caller as EXmlError anyway.
void IgnoreMessage(void*, const char*, ...)
{
}

// A push parser and the document it builds, freed together.
struct PushParser
{
    xmlParserCtxtPtr Ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    ~PushParser()
    {
        if (!Ctxt)
            return;
        xmlFreeDoc(Ctxt->myDoc);
        xmlFreeParserCtxt(Ctxt);
    }
};

// The error for text that is not in its encoding; line counts the lines before the fault.
EXmlError NotInEncoding(XmlEncoding encoding, QByteArrayView before)
{
    return EXmlError(QStringLiteral("The document is not well-formed XML (line %1): it is not %2 text")
                         .arg(before.count('\n') + 1)
                         .arg(XmlEncodingName(encoding))
                         .toStdString());
}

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

QString ReadXmlDocument(const QByteArray& bytes, const std::function<void(const XmlNode&)>& onElement,
                        const XmlLimits& limits, const std::function<bool()>& abandon)
{
    if (bytes.size() > INT_MAX)
        throw EXmlError("The document is too large");
    QString refusal;
    const std::optional<XmlEncodingFound> found = FindXmlEncoding(bytes, refusal);
    if (!found)
        throw EXmlError(refusal.toStdString());
    const XmlEncoding encoding = found->Encoding;
    QByteArrayView text = QByteArrayView(bytes).sliced(found->TextStart);
    // UTF-16 is converted whole, so that the count of attributes below reads its characters; the
    // other encodings write ASCII's characters as they are and are converted piece by piece.
    const bool utf16 = encoding == XmlEncoding::Utf16LittleEndian || encoding == XmlEncoding::Utf16BigEndian;
    QByteArray converted;
    if (utf16) {
        if (AppendAsUtf8(encoding, text, converted) < text.size())
            throw NotInEncoding(encoding, converted);
        text = converted;
    }
    if (MostAttributesInATag(text) > limits.MaxAttributesPerTag)
        throw EXmlError(QStringLiteral("An element of the document has more than %1 attributes")
                            .arg(limits.MaxAttributesPerTag)
                            .toStdString());
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    PushParser parser;
    if (!parser.Ctxt)
        throw std::bad_alloc();
    xmlParserCtxtPtr ctxt = parser.Ctxt;
    // No NOENT, DTDLOAD, DTDATTR or HUGE: entities stay unexpanded and libxml2's limits hold. The
    // declared encoding is ignored: libxml2 is given UTF-8.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    ReadingState state(onElement, limits);
    ctxt->_private = &state;
    xmlSAXHandler* sax = ctxt->sax;
    sax->internalSubset = RefuseDoctype;
    sax->externalSubset = RefuseDoctype;
    sax->entityDecl = RefuseEntity;
    sax->startElementNs = StartElement;
    sax->endElementNs = EndElement;
    sax->comment = Comment;
    sax->processingInstruction = Instruction;
    sax->characters = Characters;
    sax->ignorableWhitespace = Characters;
    sax->cdataBlock = CData;

    QByteArray piece;
    for (qsizetype at = 0;; at += XmlChunkBytes) {
        if (abandon ? abandon() : TerminationRequested())
            throw EXmlAbandoned("The reading of the document was abandoned: the program is ending");
        const bool last = text.size() - at <= XmlChunkBytes;
        const QByteArrayView source = text.sliced(at, last ? text.size() - at : XmlChunkBytes);
        QByteArrayView utf8 = source;
        if (!utf16 && encoding != XmlEncoding::Utf8) {
            piece.clear();
            const qsizetype done = AppendAsUtf8(encoding, source, piece);
            if (done < source.size())
                throw NotInEncoding(encoding, text.first(at + done));
            utf8 = piece;
        }
        xmlParseChunk(ctxt, utf8.data(), int(utf8.size()), last ? 1 : 0);
        if (last || state.Raised || !state.Refusal.isEmpty() || !ctxt->wellFormed)
            break;
    }
    if (state.Raised)
        std::rethrow_exception(state.Raised);
    if (!state.Refusal.isEmpty())
        throw EXmlError(state.Refusal.toStdString());
    if (!ctxt->wellFormed || !ctxt->myDoc)
        throw EXmlError(ParseErrorText(ctxt).toStdString());
    const xmlNodePtr root = xmlDocGetRootElement(ctxt->myDoc);
    if (!root)
        throw EXmlError("The document has no root element");
    return XmlNode(root).NodeName();
}
