// A calendar document loaded from untrusted bytes over libxml2: the encoding the document declares
// is honoured; no network, no DTD or external entity loading, no entity expansion.
#pragma once

#include <QByteArray>
#include <QString>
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
    // The first child element with exactly this name, if any.
    std::optional<XmlNode> FirstChildElement(const char* name) const;
    // The single text node or CDATA section of an element; empty for an element without children.
    // Throws EXmlError naming the element when it holds anything else.
    QString Text() const;

private:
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
