// Calendar documents read from untrusted bytes over libxml2: the encoding the document declares is
// honoured when a calendar comes in it; no network, no DTD or external entity loading, no entity
// expansion, bounded memory and time, and an end when the program is asked to end.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class EXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The reading stopped because the program is ending; what was handed out stays handed out.
class EXmlAbandoned : public EXmlError
{
public:
    using EXmlError::EXmlError;
};

// A node of a document being read; valid only during the onElement call that hands it out.
class XmlNode
{
public:
    explicit XmlNode(void* node) : Node(node) {}
    QString NodeName() const;
    bool IsElement() const;
    // An element whose node name is exactly name (so no namespace prefix); cheaper than NodeName.
    bool IsElementNamed(const char* name) const;
    // All child nodes (elements, text, comments...) in document order.
    std::vector<XmlNode> ChildNodes() const;
    // Walking the children without a list: for (auto c = n.FirstChild(); c; c = c->NextSibling()).
    std::optional<XmlNode> FirstChild() const;
    std::optional<XmlNode> NextSibling() const;
    // The first child element with exactly this name, if any.
    std::optional<XmlNode> FirstChildElement(const char* name) const;
    // For each name, the first child element with exactly that name, found in one pass.
    template <std::size_t N>
    std::array<std::optional<XmlNode>, N> FirstChildElements(const std::array<const char*, N>& names) const
    {
        std::array<std::optional<XmlNode>, N> found;
        FindFirstChildElements(names.data(), found.data(), N);
        return found;
    }
    // The single text node or CDATA section of an element; empty for an element without children.
    // Throws EXmlError naming the element when it holds anything else.
    QString Text() const;
    // The same text as UTF-8 bytes owned by the document, without a conversion; same errors.
    QByteArrayView TextUtf8() const;

private:
    void FindFirstChildElements(const char* const* names, std::optional<XmlNode>* found,
                                std::size_t count) const;
    void* Node;
};

// What one document may cost: far above a real week (about 150 events of 17 nodes each, a dozen
// names, no attribute; 100 000 events still read) and far below what would strain the machine.
// Elements and attributes count alike, so any document of the download's size costs well under 3 s
// of CPU and 300 MB whatever its nodes are.
struct XmlLimits
{
    std::size_t MaxNodes = 2'000'000; // elements and attributes in the whole document
    // Elements, attributes, text and CDATA nodes, comments and instructions inside one child of the
    // root element, itself included.
    std::size_t MaxNodesPerChild = 10'000;
    std::size_t MaxAttributesPerTag = 100;
    // Text, CDATA, comments, instructions and attribute values inside one child of the root, in
    // bytes of UTF-8.
    std::size_t MaxBytesPerChild = 1 << 20;
    std::size_t MaxNames = 10'000;   // different names of elements, attributes and instructions
    std::size_t MaxNamespaces = 100; // namespace declarations in the whole document
};

// libxml2 is given the document this many bytes (of UTF-8) at a time; between two pieces the
// reading asks whether to go on.
inline constexpr qsizetype XmlChunkBytes = 64 * 1024;

// Reads a document from untrusted bytes one child of its root element at a time: onElement is
// called for each child element of the root, in document order, with its whole subtree, which is
// freed when the call returns (text, comments and instructions between them are dropped). So a
// document of any length costs the memory of one child. Answers the root element's name.
// Only the encodings of XmlEncodings.h are read; the document is converted to UTF-8 before libxml2
// sees it, so the bounds hold whatever it declares.
// Throws EXmlError when the bytes are not a well-formed document, are in another encoding, have a
// document type declaration (where entity bombs and external entities would live) or pass a
// limit; the elements handed out before stay handed out. An exception raised by onElement ends the
// reading and passes out. Before each piece given to libxml2 abandon is asked (by default, whether
// the program has been asked to end: TerminationRequested): when it says yes, the reading ends
// with EXmlAbandoned.
QString ReadXmlDocument(const QByteArray& bytes, const std::function<void(const XmlNode&)>& onElement,
                        const XmlLimits& limits = {}, const std::function<bool()>& abandon = {});
