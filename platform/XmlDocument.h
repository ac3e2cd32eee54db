// A calendar document loaded from untrusted bytes over libxml2: the encoding the document declares
// is honoured; no network, no DTD or external entity loading, no entity expansion.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class EXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A node of a loaded document; valid only while its XmlDocument lives.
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

class XmlDocument
{
public:
    // Throws EXmlError when the bytes are not a well-formed document or have a document type
    // declaration (where entity bombs and external entities would live).
    static std::unique_ptr<XmlDocument> Load(const QByteArray& bytes);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlNode Root() const;

private:
    explicit XmlDocument(void* doc) : Doc(doc) {}
    void* Doc;
};
