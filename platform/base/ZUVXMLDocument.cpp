/*
 * Builds, edits, writes and queries XML trees, with libxml2 doing the parsing and the XPath work
 * behind them. Parsing goes through readXMLDocument, which runs libxml2 with refusing and counting
 * callbacks and then checks the finished tree; parseXML converts that tree into nodes of its own
 * and frees it. A parent owns its children through shared pointers while a child points back with
 * a raw pointer, so a change of children_ has to keep parent_ in step. A query copies the whole
 * tree into a Mirror, evaluates there and maps the selected nodes back.
 */
#include "platform/base/ZUVXMLDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <unordered_map>

namespace zuv {

// ---- nodes ---------------------------------------------------------------------------------

XMLNode::XMLNode(Kind kind, std::string nameOrText) : kind_(kind) {
    // One string serves both kinds; name_ stays empty in a text node and text_ in an element.
    if (kind == Kind::Element) name_ = std::move(nameOrText);
    else text_ = std::move(nameOrText);
}

XMLNodePtr XMLNode::element(std::string name) { return std::make_shared<XMLNode>(Kind::Element, std::move(name)); }

XMLNodePtr XMLNode::element(std::string name, std::string text) {
    XMLNodePtr e = element(std::move(name));
    e->setStringValue(std::move(text));
    return e;
}

XMLNodePtr XMLNode::text(std::string text) { return std::make_shared<XMLNode>(Kind::Text, std::move(text)); }

// The pointer leads into attributes_, so it holds only until attributes are added to or removed
// from this node.
const std::string *XMLNode::attribute(std::string_view name) const {
    for (const Attribute &a : attributes_)
        if (a.first == name) return &a.second;
    return nullptr;
}

// An existing name keeps its place and only its value changes: with a=1 and b=2, setting a to 3
// leaves a before b. Text nodes ignore the call.
void XMLNode::setAttribute(std::string_view name, std::string value) {
    if (kind_ != Kind::Element) return;
    for (Attribute &a : attributes_) {
        if (a.first == name) {
            a.second = std::move(value);
            return;
        }
    }
    attributes_.emplace_back(std::string(name), std::move(value));
}

void XMLNode::setName(std::string name) {
    if (kind_ == Kind::Element) name_ = std::move(name);
}

bool XMLNode::addAttribute(std::string_view name, std::string value) {
    if (kind_ != Kind::Element || attribute(name)) return false;
    attributes_.emplace_back(std::string(name), std::move(value));
    return true;
}

void XMLNode::removeAttribute(std::string_view name) {
    std::erase_if(attributes_, [name](const Attribute &a) { return a.first == name; });
}

// Declaring a prefix again replaces its URI, so a prefix occurs at most once per element.
void XMLNode::declareNamespace(std::string prefix, std::string uri) {
    if (kind_ != Kind::Element) return;
    for (NamespaceDeclaration &d : namespaces_) {
        if (d.first == prefix) {
            d.second = std::move(uri);
            return;
        }
    }
    namespaces_.emplace_back(std::move(prefix), std::move(uri));
}

// Shared pointers held elsewhere can keep a child alive after this node is gone. Clearing parent_
// keeps the raw back pointer from dangling, since parent() and the ancestor walks follow it.
XMLNode::~XMLNode() {
    for (const XMLNodePtr &child : children_) child->parent_ = nullptr;
}

void XMLNode::addChild(XMLNodePtr child) { insertChild(std::move(child), children_.size()); }

void XMLNode::insertChild(XMLNodePtr child, size_t index) {
    // Unsuitable children are ignored without a report. The loop below turns away an ancestor
    // because a cycle of shared pointers would never be freed and would make the recursive walks
    // endless.
    if (!child || kind_ != Kind::Element || child.get() == this) return;
    // No node may become its own ancestor.
    for (const XMLNode *p = parent_; p; p = p->parent_)
        if (p == child.get()) return;
    // The child leaves its former parent first, so it is never listed twice; the by-value pointer
    // keeps it alive in between.
    child->removeFromParent();
    child->parent_ = this;
    // The index counts after that removal and is capped at the end. In a, b, c, moving a to index
    // 1 gives b, a, c; addChild(a) passes 3, which is cut to 2 and puts a last.
    children_.insert(children_.begin() + std::ptrdiff_t(std::min(index, children_.size())), std::move(child));
}

void XMLNode::removeChildAt(size_t index) {
    if (index >= children_.size()) return;
    // Cleared before the erase, which may drop the last reference and destroy the child.
    children_[index]->parent_ = nullptr;
    children_.erase(children_.begin() + std::ptrdiff_t(index));
}

void XMLNode::removeFromParent() {
    if (!parent_) return;
    auto &siblings = parent_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const XMLNodePtr &n) { return n.get() == this; });
    // This may destroy the node itself when the parent held its last reference, so no member may
    // be touched afterwards.
    if (it != siblings.end()) parent_->removeChildAt(size_t(it - siblings.begin()));
}

std::vector<XMLNodePtr> XMLNode::elementsForName(std::string_view name) const {
    std::vector<XMLNodePtr> found;
    for (const XMLNodePtr &c : children_)
        if (c->isElement() && c->name_ == name) found.push_back(c);
    return found;
}

XMLNodePtr XMLNode::firstElementForName(std::string_view name) const {
    for (const XMLNodePtr &c : children_)
        if (c->isElement() && c->name_ == name) return c;
    return nullptr;
}

std::optional<std::string> XMLNode::textFromSingleChildElementWithName(std::string_view name) const {
    const std::vector<XMLNodePtr> found = elementsForName(name);
    // Several matches count as no answer, just like none; a single element without text gives an
    // empty string instead.
    if (found.size() != 1) return std::nullopt;
    return found[0]->stringValue();
}

std::string XMLNode::textFromSingleChildElementWithName(std::string_view name, std::string defaultValue) const {
    return textFromSingleChildElementWithName(name).value_or(std::move(defaultValue));
}

void XMLNode::removeChildElementsWithName(std::string_view name) {
    // Goes from the back, so a removal does not shift the children still to be looked at.
    for (size_t i = children_.size(); i-- > 0;)
        if (children_[i]->isElement() && children_[i]->name_ == name) removeChildAt(i);
}

void XMLNode::replaceSingleChildElementWithName(std::string_view name, const std::optional<std::string> &text) {
    removeChildElementsWithName(name);
    if (text) addChild(element(std::string(name), *text));
}

XMLNodePtr XMLNode::elementWithSameAttributesUsingName(std::string name) const {
    XMLNodePtr made = element(std::move(name));
    // The declarations in namespaces_ are not copied. A prefixed attribute then resolves in a
    // query only if the tree the new element joins, or an xmlns: attribute, declares its prefix.
    made->attributes_ = attributes_;
    return made;
}

void XMLNode::appendText(std::string &out) const {
    if (kind_ == Kind::Text) out += text_;
    for (const XMLNodePtr &c : children_) c->appendText(out);
}

std::string XMLNode::stringValue() const {
    std::string out;
    appendText(out);
    return out;
}

// An element's children go from the last to the first, so no erase has to shift the rest. Those
// held elsewhere live on without a parent.
void XMLNode::setStringValue(std::string text) {
    if (kind_ == Kind::Text) {
        text_ = std::move(text);
        return;
    }
    while (!children_.empty()) removeChildAt(children_.size() - 1);
    if (!text.empty()) addChild(XMLNode::text(std::move(text)));
}

// Recurses through addChild, which sets the parent_ of each copied child. Only declarations inside
// the copied subtree come along; a prefix declared on an ancestor is unknown to the copy.
XMLNodePtr XMLNode::copy() const {
    auto n = std::make_shared<XMLNode>(kind_, kind_ == Kind::Element ? name_ : text_);
    n->attributes_ = attributes_;
    n->namespaces_ = namespaces_;
    for (const XMLNodePtr &c : children_) n->addChild(c->copy());
    return n;
}

// ---- serialisation ---------------------------------------------------------------------------

void appendEscapedXML(std::string &out, std::string_view text, XMLEscape mode) {
    // Works byte by byte on UTF-8: the bytes of a multi-byte character are all 0x80 or more, so
    // none is mistaken for markup. The unsigned cast in the default case matters where char is
    // signed, as those bytes would be negative and fall out with the control characters.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += mode == XMLEscape::Attribute ? "&#9;" : "\t"; break;
        case '\n': out += mode == XMLEscape::Attribute ? "&#10;" : "\n"; break;
        case '\r': out += mode == XMLEscape::Plain ? "\r" : "&#13;"; break;
        default:
            // Characters that XML 1.0 does not allow at all are left out.
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
            break;
        }
    }
}

// Only texts and attribute values are escaped. Names go out as stored, so they have to be valid
// XML names already.
void XMLNode::appendXML(std::string &out) const {
    if (kind_ == Kind::Text) {
        appendEscapedXML(out, text_, XMLEscape::Text);
        return;
    }
    out += '<';
    out += name_;
    for (const Attribute &a : attributes_) {
        out += ' ';
        out += a.first;
        out += "=\"";
        appendEscapedXML(out, a.second, XMLEscape::Attribute);
        out += '"';
    }
    if (children_.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const XMLNodePtr &c : children_) c->appendXML(out);
    out += "</";
    out += name_;
    out += '>';
}

std::string XMLNode::XMLString() const {
    std::string out;
    appendXML(out);
    return out;
}

std::string XMLDocumentString(const XMLNode &root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root.XMLString() + "\n";
}

// ---- parsing ---------------------------------------------------------------------------------

namespace {

// What one parse keeps beside libxml2's context: the reason it was stopped,
// and the count of nodes made so far against the limit, taken in the tree
// builder's own callbacks, which are chained.
struct ParseState {
    // Empty as long as nothing was refused; readXMLDocument takes any text here as a failed parse.
    std::string refusal;
    size_t nodes = 0;
    size_t maxNodes = SIZE_MAX;
    bool inText = false; // the last callback added text: more text joins that node
    xmlSAXHandler builder{};
};

// Relies on the pointer readXMLDocument puts into _private, so the callbacks work only on a
// context prepared there and while its ParseState is alive.
ParseState &stateOf(void *context) {
    return *static_cast<ParseState *>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Counts one more node; false, with the parse stopped, past the limit.
bool countNode(void *context, bool text) {
    ParseState &state = stateOf(context);
    // One run of text can arrive in several calls that the builder joins into one node, so only
    // its first piece counts. With maxNodes 2, an element and two pieces of text leave nodes at 2;
    // the next element raises it to 3 and stops the parse.
    if (text && state.inText) return true;
    state.inText = text;
    if (++state.nodes <= state.maxNodes) return true;
    if (state.refusal.empty()) state.refusal = "more than " + std::to_string(state.maxNodes) + " nodes";
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    return false;
}

// Like the other counting callbacks, forwards to the builder only within the limit, so the first
// node too many is never built.
void countedStartElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri,
                         int namespaces, const xmlChar **namespaceList, int attributes, int defaulted,
                         const xmlChar **attributeList) {
    if (countNode(context, false))
        stateOf(context).builder.startElementNs(context, localName, prefix, uri, namespaces, namespaceList, attributes,
                                                defaulted, attributeList);
}
void countedEndElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri) {
    // An end tag adds no node but ends the run of text. When b holds x and y follows b inside a,
    // the nodes are a, b, x and y; without this reset y would pass as more of x and go uncounted.
    stateOf(context).inText = false;
    stateOf(context).builder.endElementNs(context, localName, prefix, uri);
}
void countedCharacters(void *context, const xmlChar *text, int length) {
    if (countNode(context, true)) stateOf(context).builder.characters(context, text, length);
}
void countedCDATA(void *context, const xmlChar *text, int length) {
    if (countNode(context, true)) stateOf(context).builder.cdataBlock(context, text, length);
}
void countedComment(void *context, const xmlChar *text) {
    if (countNode(context, false)) stateOf(context).builder.comment(context, text);
}
void countedInstruction(void *context, const xmlChar *target, const xmlChar *data) {
    if (countNode(context, false)) stateOf(context).builder.processingInstruction(context, target, data);
}

// Puts the counting callbacks in front of the tree builder's (when the document has a limit).
void countNodes(xmlParserCtxtPtr ctxt, ParseState &state, size_t maxNodes) {
    if (maxNodes == SIZE_MAX) return;
    xmlSAXHandler &sax = *ctxt->sax;
    // The counting callbacks call the saved ones without a null test, so they are installed only
    // when all six exist.
    if (!sax.startElementNs || !sax.endElementNs || !sax.characters || !sax.cdataBlock || !sax.comment ||
        !sax.processingInstruction)
        return;
    state.maxNodes = maxNodes;
    // The copy has to come before the assignments; taken later, builder would hold the counting
    // callbacks and each would call itself without end.
    state.builder = sax;
    sax.startElementNs = countedStartElement;
    sax.endElementNs = countedEndElement;
    sax.characters = countedCharacters;
    sax.cdataBlock = countedCDATA;
    sax.comment = countedComment;
    sax.processingInstruction = countedInstruction;
}

// libxml2 reports some errors (encoding conversion, I/O) through its thread's
// generic handler rather than the parser context: while a parse runs they go
// nowhere (the parser context's last error carries what the caller needs).
void ignoreMessage(void *, const char *, ...) {}

class QuietGenericErrors {
  public:
    // Saves the handler in force, and the destructor puts it back on whichever path the scope is
    // left. xmlSetGenericErrorFunc takes the context first and the handler second.
    QuietGenericErrors() : handler_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(context_, handler_); }
    QuietGenericErrors(const QuietGenericErrors &) = delete;
    QuietGenericErrors &operator=(const QuietGenericErrors &) = delete;

  private:
    xmlGenericErrorFunc handler_;
    void *context_;
};

// Any entity declaration stops the parse before anything could refer to it.
void refuseEntityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *) {
    auto *ctxt = static_cast<xmlParserCtxtPtr>(context);
    // Recorded before the stop, so the caller is told this reason and not the state the stopped
    // parser is left in. The builder's own handler is replaced, not chained, so the entity never
    // enters the document.
    static_cast<ParseState *>(ctxt->_private)->refusal = "entity declarations are not allowed";
    xmlStopParser(ctxt);
}

std::string qualifiedName(const xmlNode *n) {
    std::string name = reinterpret_cast<const char *>(n->name);
    // Prefix dc and name creator give dc:creator; an element in a default namespace has no prefix
    // and keeps its plain name.
    if (n->ns && n->ns->prefix) name = reinterpret_cast<const char *>(n->ns->prefix) + (":" + name);
    return name;
}

// Copies libxml2's element into ours; false with a reason for what is refused.
bool convert(const xmlNode *from, XMLNode &to, int depth, const XMLParseLimits &limits, std::string &refusal) {
    // depth is that of the element being copied, 1 for the root, and also bounds this function's
    // recursion.
    if (depth > limits.maxDepth) {
        refusal = "elements nested deeper than " + std::to_string(limits.maxDepth);
        return false;
    }
    for (const xmlNs *ns = from->nsDef; ns; ns = ns->next) {
        // A default namespace has no prefix and is not kept, in line with queries treating
        // unprefixed names as being in no namespace.
        if (ns->prefix && ns->href)
            to.declareNamespace(reinterpret_cast<const char *>(ns->prefix), reinterpret_cast<const char *>(ns->href));
    }
    for (const xmlAttr *a = from->properties; a; a = a->next) {
        // The string is a fresh allocation, freed at the end of each turn; null, as for an
        // attribute without content, is stored as an empty string.
        xmlChar *value = xmlNodeListGetString(from->doc, a->children, 1);
        std::string name = reinterpret_cast<const char *>(a->name);
        if (a->ns && a->ns->prefix) name = reinterpret_cast<const char *>(a->ns->prefix) + (":" + name);
        to.setAttribute(name, value ? reinterpret_cast<const char *>(value) : "");
        xmlFree(value);
    }
    for (const xmlNode *c = from->children; c; c = c->next) {
        switch (c->type) {
        case XML_ELEMENT_NODE: {
            XMLNodePtr child = XMLNode::element(qualifiedName(c));
            // The child is filled before it is attached, so a refusal further down adds nothing
            // half-built here.
            if (!convert(c, *child, depth + 1, limits, refusal)) return false;
            to.addChild(std::move(child));
            break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            const char *text = reinterpret_cast<const char *>(c->content);
            if (!text) break;
            // Adjacent texts (text and CDATA) make one.
            if (!to.children().empty() && to.children().back()->kind() == XMLNode::Kind::Text) {
                // Texts parted only by a comment or processing instruction join too, as those
                // leave no node: ab, a comment and cd end up as the single text abcd.
                XMLNode &last = *to.children().back();
                last.setStringValue(last.stringValue() + text);
            } else {
                to.addChild(XMLNode::text(text));
            }
            break;
        }
        case XML_ENTITY_REF_NODE: refusal = "entity references are not allowed"; return false;
        default: break; // comments and processing instructions
        }
    }
    return true;
}

// Elements nested deeper than the limit, or an entity reference, anywhere below node.
bool checkTree(const xmlNode *top, const XMLParseLimits &limits, std::string &refusal) {
    // Walks without recursion, so stack use does not grow with the input's depth. With maxDepth 2,
    // element c in a/b/c is met at depth 3 and refused, while a text inside b, also at 3, passes
    // because only elements are measured.
    int depth = 1;
    const xmlNode *n = top;
    while (n) {
        if (n->type == XML_ENTITY_REF_NODE) {
            refusal = "entity references are not allowed";
            return false;
        }
        if (n->type == XML_ELEMENT_NODE && depth > limits.maxDepth) {
            refusal = "elements nested deeper than " + std::to_string(limits.maxDepth);
            return false;
        }
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            ++depth;
            continue;
        }
        // Climbs to the nearest node with a following sibling, giving back one level per step.
        // Halting at top keeps the walk from running on into what follows the root, such as a
        // trailing comment.
        while (n != top && !n->next) {
            n = n->parent;
            --depth;
        }
        if (n == top) break;
        n = n->next;
    }
    return true;
}

} // namespace

xmlDocPtr readXMLDocument(std::string_view bytes, std::string *error, XMLParseLimits limits) {
    auto fail = [error](std::string message) -> xmlDocPtr {
        if (error) *error = std::move(message);
        return nullptr;
    };
    // libxml2 takes the length as an int, so the second test keeps the cast below exact even when
    // maxBytes is set higher.
    if (bytes.size() > limits.maxBytes || bytes.size() > size_t(INT32_MAX))
        return fail("document larger than " + std::to_string(limits.maxBytes) + " bytes");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt || !ctxt->sax) {
        xmlFreeParserCtxt(ctxt);
        return fail("out of memory");
    }
    const QuietGenericErrors quiet;
    ParseState state;
    // The state and the handlers have to be in place before the read, since the callbacks run
    // inside it.
    ctxt->_private = &state;
    ctxt->sax->entityDecl = refuseEntityDeclaration;
    countNodes(ctxt, state, limits.maxNodes);
    // No network, no DTD loading, no entity substitution, no messages on stderr;
    // libxml2's own limits stay on (no XML_PARSE_HUGE).
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS |
                                          XML_PARSE_NOCDATA);
    std::string message;
    // A refusal is looked at first, because a parse stopped by a callback may leave a partial
    // document or a less telling error behind.
    if (!state.refusal.empty()) {
        message = state.refusal;
    } else if (!doc) {
        // The error belongs to the context, so its text is copied into message before the context
        // is freed.
        const xmlError *e = xmlCtxtGetLastError(ctxt);
        message = "not well-formed XML";
        if (e && e->message) {
            std::string text = e->message;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            message += " (line " + std::to_string(e->line) + "): " + text;
        }
    } else if (!limits.allowDoctype && (doc->intSubset || doc->extSubset)) {
        // With allowDoctype left true a document type declaration passes, but an entity
        // declaration inside it has already stopped the parse.
        message = "document type declarations are not allowed";
    } else if (const xmlNode *top = xmlDocGetRootElement(doc); !top) {
        message = "no root element";
    } else {
        // The return value can be ignored: checkTree fills message exactly when it returns false,
        // and message decides below.
        checkTree(top, limits, message);
    }
    xmlFreeParserCtxt(ctxt);
    if (!message.empty()) {
        // A refused document may still have been built, and nobody else would free it.
        if (doc) xmlFreeDoc(doc);
        return fail(message);
    }
    return doc;
}

XMLNodePtr parseXML(std::string_view bytes, std::string *error, XMLParseLimits limits) {
    xmlDocPtr doc = readXMLDocument(bytes, error, limits);
    if (!doc) return nullptr;
    const xmlNode *top = xmlDocGetRootElement(doc);
    // top is not null here, as readXMLDocument refuses a document without a root element.
    XMLNodePtr root = XMLNode::element(qualifiedName(top));
    std::string message;
    // convert copies every string it takes, so the libxml2 document can go straight afterwards,
    // whatever the outcome.
    if (!convert(top, *root, 1, limits, message)) root.reset();
    xmlFreeDoc(doc);
    if (!root && error) *error = message;
    return root;
}

// ---- XPath -----------------------------------------------------------------------------------

namespace {

// A libxml2 copy of one of our trees, for the XPath engine, with the way back
// from its nodes to ours.
class Mirror {
  public:
    // When memory is short doc_ is null and both maps stay empty; evaluate notices through doc().
    explicit Mirror(const XMLNode &top) : doc_(xmlNewDoc(BAD_CAST "1.0")) {
        if (doc_) build(top, nullptr);
    }
    ~Mirror() {
        if (doc_) xmlFreeDoc(doc_);
    }
    Mirror(const Mirror &) = delete;
    Mirror &operator=(const Mirror &) = delete;

    xmlDocPtr doc() const { return doc_; }
    xmlNodePtr mirrorOf(const XMLNode *n) const {
        auto it = toMirror_.find(n);
        return it == toMirror_.end() ? nullptr : it->second;
    }
    const XMLNode *originalOf(xmlNodePtr n) const {
        auto it = toOriginal_.find(n);
        return it == toOriginal_.end() ? nullptr : it->second;
    }

  private:
    // Builds n's copy below parent (or as the root element when parent is null),
    // top down, so that a prefix resolves through the declarations above it.
    void build(const XMLNode &n, xmlNodePtr parent) {
        // The element starts with its full name, which is split only after its own declarations
        // are attached, because an element may use a prefix that it declares itself.
        xmlNodePtr m = n.isElement() ? xmlNewDocNode(doc_, nullptr, BAD_CAST n.name().c_str(), nullptr)
                                     : xmlNewDocTextLen(doc_, BAD_CAST n.stringValue().data(), int(n.stringValue().size()));
        if (!m) return;
        if (!parent) {
            xmlDocSetRootElement(doc_, m);
        } else if (xmlNodePtr added = xmlAddChild(parent, m)) {
            m = added; // adjacent texts merge into the earlier one
        } else {
            xmlFreeNode(m);
            return;
        }
        toMirror_.emplace(&n, m);
        // emplace keeps the first entry. For adjacent texts a and b that merged into one mirror
        // node ab, both originals map to that node, but a result leads back to a alone.
        toOriginal_.emplace(m, &n);
        if (!n.isElement()) return;
        for (const auto &[prefix, uri] : n.namespaceDeclarations())
            xmlNewNs(m, BAD_CAST uri.c_str(), BAD_CAST prefix.c_str());
        // Attributes named "xmlns:p" that code set on its own tree declare too.
        for (const auto &[name, value] : n.attributes()) {
            if (name.starts_with("xmlns:") && !xmlSearchNs(doc_, m, BAD_CAST name.c_str() + 6))
                xmlNewNs(m, BAD_CAST value.c_str(), BAD_CAST name.c_str() + 6);
        }
        std::string local;
        if (xmlNsPtr ns = namespaceOf(m, n.name(), local)) {
            xmlSetNs(m, ns);
            xmlNodeSetName(m, BAD_CAST local.c_str());
        }
        for (const auto &[name, value] : n.attributes()) {
            // local is written only when a namespace is returned; otherwise it may still hold an
            // earlier name, so the whole name is used.
            xmlNsPtr ns = name.starts_with("xmlns:") ? nullptr : namespaceOf(m, name, local);
            if (ns) xmlNewNsProp(m, ns, BAD_CAST local.c_str(), BAD_CAST value.c_str());
            else xmlNewProp(m, BAD_CAST name.c_str(), BAD_CAST value.c_str());
        }
        // Children come last, when the declarations they may depend on are already in the mirror.
        for (const XMLNodePtr &c : n.children()) build(*c, m);
    }

    // The namespace of a prefixed name declared in scope at m, with the local part;
    // null for an unprefixed name or an undeclared prefix (the name stays whole).
    xmlNsPtr namespaceOf(xmlNodePtr m, const std::string &name, std::string &local) const {
        const size_t colon = name.find(':');
        // A colon at either end is no prefix. The first colon splits: dc:creator gives prefix dc
        // and local part creator.
        if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return nullptr;
        const std::string prefix = name.substr(0, colon);
        xmlNsPtr ns = xmlSearchNs(doc_, m, BAD_CAST prefix.c_str());
        if (ns) local = name.substr(colon + 1);
        return ns;
    }

    xmlDocPtr doc_;
    std::unordered_map<const XMLNode *, xmlNodePtr> toMirror_;
    std::unordered_map<xmlNodePtr, const XMLNode *> toOriginal_;
};

void collectXPathError(void *userData, xmlError *e) {
    auto *message = static_cast<std::string *>(userData);
    // Keeps the first error only, and the loop below cuts the line feed that ends libxml2's
    // messages. userData is a string local to evaluate, which outlives the evaluation.
    if (message->empty()) message->assign(e && e->message ? e->message : "XPath error");
    while (!message->empty() && message->back() == '\n') message->pop_back();
}

// Makes the tree's prefixes known to queries: first those in scope at the
// context node, then any other the tree declares (the first declaration wins).
void registerNamespaces(xmlXPathContextPtr context, xmlDocPtr doc) {
    auto add = [context](const xmlNs *ns) {
        // A prefix already known is skipped, so the order of the calls sets the precedence: if p
        // has one URI in scope at the context node and another elsewhere, queries use the one in
        // scope.
        if (ns->prefix && ns->href && !xmlXPathNsLookup(context, ns->prefix))
            xmlXPathRegisterNs(context, ns->prefix, ns->href);
    };
    if (context->node && context->node->type == XML_ELEMENT_NODE) {
        if (xmlNsPtr *inScope = xmlGetNsList(doc, context->node)) {
            for (xmlNsPtr *ns = inScope; *ns; ++ns) add(*ns);
            // Only the array is the caller's to free; the declarations it points to belong to the
            // tree.
            xmlFree(inScope);
        }
    }
    const xmlNode *top = xmlDocGetRootElement(doc);
    for (const xmlNode *n = top; n;) {
        if (n->type == XML_ELEMENT_NODE) {
            for (const xmlNs *ns = n->nsDef; ns; ns = ns->next) add(ns);
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        while (n != top && !n->next) n = n->parent;
        // Reaching top again ends the walk, so its own siblings are not visited.
        n = n == top ? nullptr : n->next;
    }
}

enum class XPathContextNode { Node, Document };

// Evaluates with the node (or its document) as context; the callback reads the
// result while the mirror lives.
template <typename Read>
bool evaluate(const XMLNode &node, XPathContextNode contextNode, std::string_view path, std::string *error, Read read) {
    // The whole tree is mirrored rather than the node's subtree, so that paths such as ../x reach
    // outside the node and prefixes declared above it resolve. Each query therefore costs a copy
    // of the entire tree.
    const XMLNode *top = &node;
    while (top->parent()) top = top->parent();
    Mirror mirror(*top);
    xmlXPathContextPtr context = mirror.doc() ? xmlXPathNewContext(mirror.doc()) : nullptr;
    if (!context) {
        if (error) *error = "out of memory";
        return false;
    }
    std::string message;
    context->error = collectXPathError;
    context->userData = &message;
    context->node = contextNode == XPathContextNode::Document ? reinterpret_cast<xmlNodePtr>(mirror.doc())
                                                              : mirror.mirrorOf(&node);
    registerNamespaces(context, mirror.doc());
    const std::string expression(path);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
    bool ok = result != nullptr;
    if (ok) ok = read(result, mirror, message);
    // message holds libxml2's first error or what the reader wrote; the fixed text covers a
    // failure that left neither.
    if (!ok && error) *error = message.empty() ? "invalid XPath expression" : message;
    // The result and the context refer to nodes of the mirror, so they are freed before it is
    // destroyed at the return. A reader has to copy out what it wants to keep.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return ok;
}

// The selected nodes: ours where the mirror has them, attributes as new text nodes.
std::vector<XMLNodePtr> selectedNodes(const XMLNode &node, XPathContextNode contextNode, std::string_view path,
                                      std::string *error) {
    std::vector<XMLNodePtr> found;
    evaluate(node, contextNode, path, error, [&](xmlXPathObjectPtr result, const Mirror &mirror, std::string &message) {
        // A number, string or boolean, as count(item) gives, is an error here. The test comes
        // before anything is collected, so a failed query returns no nodes.
        if (result->type != XPATH_NODESET) {
            message = "the expression does not select nodes";
            return false;
        }
        const xmlNodeSetPtr set = result->nodesetval;
        // The set can be null when nothing matched; that gives an empty list without an error.
        for (int i = 0; set && i < set->nodeNr; ++i) {
            xmlNodePtr n = set->nodeTab[i];
            // The mirror's map holds elements and texts only, so attributes take the second branch
            // and the document node is left out.
            if (const XMLNode *original = mirror.originalOf(n)) {
                // shared_from_this needs the node to be owned by a shared pointer, as those made
                // by element and text are. The caller gets the tree's own node, and changes to it
                // change the tree.
                found.push_back(const_cast<XMLNode *>(original)->shared_from_this());
            } else if (n->type == XML_ATTRIBUTE_NODE) {
                xmlChar *value = xmlNodeGetContent(n);
                found.push_back(XMLNode::text(value ? reinterpret_cast<const char *>(value) : ""));
                xmlFree(value);
            }
        }
        return true;
    });
    return found;
}

} // namespace

std::string XPathStringLiteral(std::string_view text) {
    if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos) return '"' + std::string(text) + '"';
    // XPath 1.0 has no escapes: each run without ' is quoted with ', each ' with ".
    std::string out = "concat(";
    size_t start = 0;
    // Each turn takes either a run up to the next ' or a single '. For a'b"c the pieces are 'a',
    // then "'", then 'b"c', giving concat('a',"'",'b"c').
    while (start < text.size()) {
        const size_t quote = text.find('\'', start);
        if (quote != start) {
            const size_t end = quote == std::string_view::npos ? text.size() : quote;
            out += "'" + std::string(text.substr(start, end - start)) + "',";
            start = end;
        } else {
            out += "\"'\",";
            ++start;
        }
    }
    // Each piece ends in a comma, and the last one becomes the closing bracket. Only a text with
    // both quotes gets here, so there are at least the two pieces that concat requires.
    out.back() = ')';
    return out;
}

std::vector<XMLNodePtr> XMLNode::nodesForXPath(std::string_view path, std::string *error) const {
    return selectedNodes(*this, XPathContextNode::Node, path, error);
}

std::vector<XMLNodePtr> XMLNode::nodesForXPathFromDocument(std::string_view path, std::string *error) const {
    return selectedNodes(*this, XPathContextNode::Document, path, error);
}

std::optional<std::string> XMLNode::stringForXPath(std::string_view path, std::string *error) const {
    std::optional<std::string> text;
    evaluate(*this, XPathContextNode::Node, path, error, [&](xmlXPathObjectPtr result, const Mirror &, std::string &) {
        // Every result type converts: count(item) over three items gives 3, and an empty selection
        // an empty string. No value thus means that the evaluation failed, not that nothing
        // matched.
        xmlChar *value = xmlXPathCastToString(result);
        text = value ? reinterpret_cast<const char *>(value) : "";
        xmlFree(value);
        return true;
    });
    return text;
}

} // namespace zuv
