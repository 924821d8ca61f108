// XML documents: a small tree of element and text nodes, the one safe parse
// entry for every XML that comes from outside (files, peers, plug-ins),
// serialisation, and XPath 1.0 queries on elements.
//
// Parsing (libxml2) loads nothing from the network, reads no external DTD,
// expands no entities (a document that declares or uses entities of its own is
// refused) and caps size and depth. Errors come back as text; nothing is printed.
// White space between elements is dropped; text inside an element is kept as it is.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlDoc;

namespace zuv {

class XMLNode;
using XMLNodePtr = std::shared_ptr<XMLNode>;

class ZUV_EXPORT XMLNode : public std::enable_shared_from_this<XMLNode> {
  public:
    enum class Kind { Element, Text };
    using Attribute = std::pair<std::string, std::string>;

    static XMLNodePtr element(std::string name);
    // An element holding one text node (none for empty text).
    static XMLNodePtr element(std::string name, std::string text);
    static XMLNodePtr text(std::string text);

    Kind kind() const { return kind_; }
    bool isElement() const { return kind_ == Kind::Element; }
    // The element's name; empty for text.
    const std::string &name() const { return name_; }
    // Renames an element (text nodes have no name: nothing changes).
    void setName(std::string name);

    // ---- attributes (elements), in the order they were first set ----
    const std::vector<Attribute> &attributes() const { return attributes_; }
    // Null when the element has no such attribute.
    const std::string *attribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string value);
    // Adds the attribute at the end unless the element already has one of
    // that name, which then keeps its value; false when nothing was added.
    bool addAttribute(std::string_view name, std::string value);
    void removeAttribute(std::string_view name);

    // ---- namespace prefixes declared on the element ("xmlns:dc"), prefix and URI ----
    // Kept apart from the attributes (and not written by XMLString): XPath queries
    // resolve prefixed names such as "dc:creator" through the declarations in scope.
    using NamespaceDeclaration = std::pair<std::string, std::string>;
    const std::vector<NamespaceDeclaration> &namespaceDeclarations() const { return namespaces_; }
    void declareNamespace(std::string prefix, std::string uri);

    // ---- children ----
    const std::vector<XMLNodePtr> &children() const { return children_; }
    // The child is taken out of a former parent first.
    void addChild(XMLNodePtr child);
    void insertChild(XMLNodePtr child, size_t index);
    void removeChildAt(size_t index);
    void removeFromParent();
    XMLNode *parent() const { return parent_; }
    // Direct child elements with this name, in order.
    std::vector<XMLNodePtr> elementsForName(std::string_view name) const;
    // The first direct child element with this name, or null.
    XMLNodePtr firstElementForName(std::string_view name) const;
    // The text content of the single child element of this name; none when there
    // is no such child or more than one.
    std::optional<std::string> textFromSingleChildElementWithName(std::string_view name) const;
    std::string textFromSingleChildElementWithName(std::string_view name, std::string defaultValue) const;
    // Removes every child element of that name, then, when a text is given,
    // appends one new child of that name holding it at the end.
    void replaceSingleChildElementWithName(std::string_view name, const std::optional<std::string> &text);
    void removeChildElementsWithName(std::string_view name);
    // A new element of that name with copies of this element's attributes (no children).
    XMLNodePtr elementWithSameAttributesUsingName(std::string name) const;

    // ---- text ----
    // A text node's text, or the concatenated text of an element's descendants.
    std::string stringValue() const;
    // Replaces an element's children by one text node (none for empty text), or a text node's text.
    void setStringValue(std::string text);

    // ---- serialisation ----
    // The node as XML text (no declaration); &, <, > and " escaped.
    std::string XMLString() const;

    // ---- XPath 1.0, with this node as the context node ----
    // Element and text results as the nodes of this tree; attribute results as
    // new text nodes holding their value. Empty with *error set when the
    // expression is not valid or does not give a node set.
    // Prefixed names resolve through the prefixes the tree declares (those in
    // scope at the context node first); unprefixed names are in no namespace.
    std::vector<XMLNodePtr> nodesForXPath(std::string_view path, std::string *error = nullptr) const;
    // The same with the document node above this node's top element as the
    // context node, as for a query on a parsed document: "rss/channel" selects
    // the top element rss's channel children.
    std::vector<XMLNodePtr> nodesForXPathFromDocument(std::string_view path, std::string *error = nullptr) const;
    // The string value of the expression (of its first node for a node set).
    std::optional<std::string> stringForXPath(std::string_view path, std::string *error = nullptr) const;

    // A deep copy without a parent.
    XMLNodePtr copy() const;

    XMLNode(Kind kind, std::string nameOrText);
    // Children that outlive their parent (held elsewhere) lose it.
    ~XMLNode();

  private:
    void appendXML(std::string &out) const;
    void appendText(std::string &out) const;

    Kind kind_;
    std::string name_;  // element name
    std::string text_;  // text content of a text node
    std::vector<Attribute> attributes_;
    std::vector<NamespaceDeclaration> namespaces_;
    std::vector<XMLNodePtr> children_;
    XMLNode *parent_ = nullptr;
};

struct XMLParseLimits {
    size_t maxBytes = 64u << 20;
    int maxDepth = 256; // nesting of elements
    bool allowDoctype = true; // false: a document type declaration is refused
    // Nodes of the tree (elements, texts, comments, processing instructions):
    // the parse stops at the first one past the limit, before the tree grows.
    size_t maxNodes = SIZE_MAX;
};

// The root element of a document, or null with *error set. Refused: malformed
// text, text past maxBytes, nesting past maxDepth, more than maxNodes nodes, entity declarations and
// references other than the five predefined ones and character references.
ZUV_EXPORT XMLNodePtr parseXML(std::string_view bytes, std::string *error = nullptr, XMLParseLimits limits = {});
// The read step of parseXML for code that works on libxml2's own tree: the
// document (the caller frees it with xmlFreeDoc), or null with *error set. The
// same refusals as parseXML, checked before the document is handed over.
ZUV_EXPORT _xmlDoc *readXMLDocument(std::string_view bytes, std::string *error = nullptr, XMLParseLimits limits = {});
// The text as an XPath 1.0 string literal, for building an expression from
// data: quoted with ' or ", or, when it holds both, joined with concat().
ZUV_EXPORT std::string XPathStringLiteral(std::string_view text);
// A whole document: the XML declaration and the root element.
ZUV_EXPORT std::string XMLDocumentString(const XMLNode &root);
// Escapes &, <, > and " and leaves out the characters XML 1.0 cannot hold.
// Attribute also writes tab, line feed and carriage return as character
// references (reading would turn them into blanks), Text the carriage return
// (reading would fold it into the line feed); Plain keeps them as they are.
enum class XMLEscape { Plain, Text, Attribute };
ZUV_EXPORT void appendEscapedXML(std::string &out, std::string_view text, XMLEscape mode = XMLEscape::Attribute);

} // namespace zuv
