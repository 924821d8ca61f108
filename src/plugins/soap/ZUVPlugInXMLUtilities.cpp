/*
 * Puts libxml2 behind functions that answer a ZUVErr: parsing, XPath queries, schema validation,
 * reading nodes and writing an element back to text. A parsed document goes into an XPath record,
 * a context is made on it, and an evaluation leaves its result in the same record, whose nodes the
 * xml_node functions can read. A schema record is filled by one call and then checks documents.
 * What libxml2 reports to the handlers ending in _from_plugin runs into one formatting routine,
 * which logs it for the plug-in and calls the notifier. Steps that fill a member of a record
 * overwrite it, so they expect it empty.
 */
#include "plugins/soap/ZUVPlugInXMLUtilities.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlversion.h>
#include <libxml/xpathInternals.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// 16 MiB: 16 * 1,048,576 = 16,777,216 bytes. This bound and the depth bound below apply to
// xml_parse_memory; files read by path do not pass through them.
constexpr size_t kMaxDocumentBytes = 16u << 20;
constexpr int kMaxDepth = 64;
// The nodes an answer may have (a setting): a document of empty elements
// under the size limit would otherwise cost some 35 times its size in tree.
// The largest answer of the newsroom service's schema has far fewer.
constexpr const char *kMaxNodesKey = "soapAnswerNodeLimit";
constexpr int64_t kDefaultMaxNodes = 250000;

// Zero or a negative setting falls back to the default, so the setting can move the node limit but
// not switch it off. It is asked for again at each parse from memory.
size_t maxDocumentNodes() {
    const int64_t nodes = zuv::UserDefaults::standard().integer(kMaxNodesKey, kDefaultMaxNodes);
    return nodes > 0 ? size_t(nodes) : size_t(kDefaultMaxNodes);
}

// Last resort when a message cannot be formatted or has no notifier to go to. It needs no
// allocation, adds no newline and ignores a failed write.
void writeStandardError(const char *text) { (void)!write(2, text, strlen(text)); }

// Formats one libxml2 message in two passes, measuring first and then printing into a block of
// that size, so long messages are not cut to a fixed buffer. The finished text is "title : (by
// libxml2) message".
void vnotify_from_pluginf(ZUVPlugInXMLNotifier *notifier, const char *title, const char *format, va_list args) {
    if (!notifier || !title || !format) {
        writeStandardError("Logic error setting up callback");
        return;
    }
    // The first vsnprintf uses up the list it is given, so the measuring pass works on a copy and
    // args stays fresh for the printing pass.
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        writeStandardError("Error printing libxml2 error message into string.");
        return;
    }
    static const char kBy[] = " : (by libxml2) ";
    // 17 is the 16 characters of kBy and the closing zero. With the title "Schema valid error"
    // (18) and a message of 10 the size is 45: the head takes 34, which leaves 11 for the message
    // and its zero.
    size_t size = size_t(length) + strlen(title) + 17;
    char *text = static_cast<char *>(calloc(size, 1));
    if (!text) return; // the notification is dropped
    int head = snprintf(text, size, "%s%s", title, kBy);
    int written = vsnprintf(text + head, size - size_t(head), format, args);
    // vsnprintf answers the length it wanted, so a value that reaches the room left means the text
    // was cut; a cut message is not passed on.
    if (written < 0 || written >= int(size) - head) {
        free(text);
        writeStandardError("Error printing libxml2 error message into string.");
        return;
    }
    auto *instance = static_cast<ZUVPlugInEntry *>(notifier->m_userData);
    // The text goes in as an argument and not as the format, so a percent sign in a message is not
    // read as a conversion. It already begins with the title, which therefore shows twice in the
    // log line. Without an instance only the callback hears of the message.
    if (instance) ZUVPlugInEngine_logPlugInMessageF(instance, 7, "ZuvXML: (%s): (%s)", title, text);
    if (notifier->m_callback) notifier->m_callback(notifier->m_userData, text);
    free(text);
}

// Turns a variable argument list into the va_list the routine above takes, for callers in this
// unit that hold plain arguments.
void notify_from_pluginf(ZUVPlugInXMLNotifier *notifier, const char *title, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vnotify_from_pluginf(notifier, title, format, args);
    va_end(args);
}

// Common body of the printf-style handlers. userData is the notifier registered with libxml2; a
// null title is caught one step further on.
void notify_plain(void *userData, const char *title, const char *format, va_list args) {
    if (!userData || !format) {
        writeStandardError("Logic error: Unchecked null arg.");
        return;
    }
    vnotify_from_pluginf(static_cast<ZUVPlugInXMLNotifier *>(userData), title, format, args);
}

// Passing a null pointer for %s is undefined, and libxml2 leaves the strings of an error null
// where it has nothing to say.
const char *orNull(const char *text) { return text ? text : "NULL"; }

// Flattens a structured error into one text, so both handler styles end in the same log line and
// callback. The two pointers are narrowed to int: they help to tell messages apart but cannot be
// turned back into addresses.
void notify_xml_error_from_plugin(void *userData, const char *title, xmlErrorPtr e) {
    if (!userData || !title || !e) {
        writeStandardError("Logic error: Unchecked null arg.");
        return;
    }
    notify_from_pluginf(static_cast<ZUVPlugInXMLNotifier *>(userData), title,
                        "Domain: %i\n\tCode: %i\n\tMessage: %s\n\tLevel: %i\n\tFile: %s\n\tLine: %i\n\tStr1: %s\n\t"
                        "Str2: %s\n\tStr3: %s\n\tInt1: %i\n\tInt2: %i\n\tCtxt: %i\n\tNode: %i\n",
                        e->domain, e->code, orNull(e->message), int(e->level), orNull(e->file), e->line,
                        orNull(e->str1), orNull(e->str2), orNull(e->str3), e->int1, e->int2,
                        int(reinterpret_cast<intptr_t>(e->ctxt)), int(reinterpret_cast<intptr_t>(e->node)));
}

// Name begins with prefix, compared without regard to case over the prefix's length.
bool nameBeginsWith(const xmlChar *name, const char *prefix) {
    // The name is libxml2's local name, without a namespace prefix. A longer name matches too: the
    // prefix "fault" accepts "faultcode" and "FaultString".
    return name && zuv::startsWithIgnoringCase(reinterpret_cast<const char *>(name), prefix);
}

} // namespace

// libxml2 hands a handler only its user data, the format and the arguments, not the kind of
// message. Each title therefore gets a function of its own with the title built in.
#define ZUV_PLAIN_HANDLER(fn, title)                                                                               \
    void fn(void *userData, const char *format, ...) {                                                             \
        va_list args;                                                                                              \
        va_start(args, format);                                                                                    \
        notify_plain(userData, title, format, args);                                                               \
        va_end(args);                                                                                              \
    }
// The same for libxml2's structured callbacks, which receive a finished xmlError in place of a
// format.
#define ZUV_STRUCTURED_HANDLER(fn, title)                                                                          \
    void fn(void *userData, xmlErrorPtr error) { notify_xml_error_from_plugin(userData, title, error); }

extern "C" {

// These stand inside extern "C" so that their linkage agrees with the declarations in the header.
ZUV_PLAIN_HANDLER(schema_parser_error_from_plugin, "Schema parser error")
ZUV_PLAIN_HANDLER(schema_parser_warning_from_plugin, "Schema parser warning")
ZUV_STRUCTURED_HANDLER(schema_parser_structured_error_from_plugin, "Schema Parser Structured XML Error (xmlError):")
ZUV_PLAIN_HANDLER(schema_valid_error_from_plugin, "Schema valid error")
ZUV_PLAIN_HANDLER(schema_valid_warning_from_plugin, "Schema valid warning")
ZUV_STRUCTURED_HANDLER(schema_valid_structured_error_from_plugin, "Schema Valid Structured XML Error (xmlError):")
ZUV_PLAIN_HANDLER(generic_xml_error_from_plugin, "Generic XML Error")
ZUV_STRUCTURED_HANDLER(structured_xml_error_from_plugin, "Structured XML Error (xmlError):")

void generic_xml_error(void *, const char *, ...) { puts("generic xml error occured"); }
// Like the generic handler above it, this ignores its arguments and prints a fixed line to
// standard output, so it can be installed without a notifier as user data.
void structured_xml_error(void *, xmlErrorPtr) { puts("structured xml error occured"); }

// xmlInitParser may be called repeatedly, so a host that has already set up libxml2 is no
// obstacle.
ZUVErr ZUVPluginXMLUtilities_init(void) {
    xmlInitParser();
    // Compares the version of the headers used in the build with that of the library loaded. The
    // macro brings its own semicolon.
    LIBXML_TEST_VERSION
    // Entities are never substituted: the parser's per-document options say so
    // too (the process-wide switch is left alone, it is the host's as well).
    return ZUVPLUGIN_NOERR;
}

// libxml2 is shared with the host and its other readers: ending it here would
// pull it from under them, so nothing is freed.
ZUVErr ZUVPluginXMLUtilities_cleanup(void) { return ZUVPLUGIN_NOERR; }

// Only zeroes the record and frees nothing. Call it before first use, since the other functions
// take a non-null pointer for a live object; on a filled record it would lose what the record
// owns.
ZUVErr ZUVPlugInXPathData_init(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data) return ZUVPLUGIN_PARAM_ERR;
    return ZUVPlugInEngine_memZero(self, data, sizeof *data);
}

// Members are tested first because the helpers answer a parameter error for a missing one, which
// here is a normal state. m_expression is borrowed and stays untouched.
ZUVErr ZUVPlugInXPathData_free(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data) return ZUVPLUGIN_PARAM_ERR;
    if (data->m_doc) xml_xpath_free_doc(self, data);
    if (data->m_context) xml_xpath_free_context(self, data);
    if (data->m_result) xml_xpath_free_object(self, data);
    return ZUVPLUGIN_NOERR;
}

// Nodes and attributes taken from the tree belong to the document and go with it. The pointer is
// cleared so that a later ZUVPlugInXPathData_free passes over it.
ZUVErr xml_xpath_free_doc(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_doc) return ZUVPLUGIN_PARAM_ERR;
    xmlFreeDoc(data->m_doc);
    data->m_doc = nullptr;
    return ZUVPLUGIN_NOERR;
}

// The registered namespace prefixes and the current node live in the context and are lost with it.
ZUVErr xml_xpath_free_context(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_context) return ZUVPLUGIN_PARAM_ERR;
    xmlXPathFreeContext(data->m_context);
    data->m_context = nullptr;
    return ZUVPLUGIN_NOERR;
}

// Needed between two evaluations on one record, because xml_xpath_evaluate stores its new result
// over the old pointer.
ZUVErr xml_xpath_free_object(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_result) return ZUVPLUGIN_PARAM_ERR;
    xmlXPathFreeObject(data->m_result);
    data->m_result = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInXMLSchemaData_init(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data) {
    if (!self || !data) return ZUVPLUGIN_PARAM_ERR;
    return ZUVPlugInEngine_memZero(self, data, sizeof *data);
}

// Frees from the user down to the used: the validation context works on the schema, and the schema
// and the parser context refer to the document. Each member is tested and cleared, so a record
// left half filled by a failed xml_schema_create_contexts can be passed too.
ZUVErr ZUVPlugInXMLSchemaData_free(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data) {
    if (!self || !data) return ZUVPLUGIN_PARAM_ERR;
    if (data->m_validContext) xmlSchemaFreeValidCtxt(data->m_validContext);
    data->m_validContext = nullptr;
    if (data->m_schema) xmlSchemaFree(data->m_schema);
    data->m_schema = nullptr;
    if (data->m_parserContext) xmlSchemaFreeParserCtxt(data->m_parserContext);
    data->m_parserContext = nullptr;
    if (data->m_schemaDoc) xmlFreeDoc(data->m_schemaDoc);
    data->m_schemaDoc = nullptr;
    return ZUVPLUGIN_NOERR;
}

// Files are the plug-in's own (its bundle's schema): read without network.
ZUVErr xml_parse_file(ZUVPlugInEntry *self, const char *path, xmlDocPtr *outDoc) {
    return xml_read_file_no_net(self, path, outDoc);
}

// The two silencing options keep libxml2 from printing parse problems, so a failure shows only as
// the generic error and a null document. The null encoding lets the parser find it from the file
// itself.
ZUVErr xml_read_file_no_net(ZUVPlugInEntry *self, const char *path, xmlDocPtr *outDoc) {
    if (!self || !path || !outDoc) return ZUVPLUGIN_PARAM_ERR;
    *outDoc = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    return *outDoc ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

// Text from outside (network answers): the suite's one guarded read step, the
// document ending at the first zero byte.
ZUVErr xml_parse_memory(ZUVPlugInEntry *self, const char *text, uint32_t length, xmlDocPtr *outDoc) {
    if (!self || !text || !outDoc) return ZUVPLUGIN_PARAM_ERR;
    // For an empty answer *outDoc is left as it was, unlike a failed parse, which sets it to null.
    if (length == 0) return ZUVPLUGIN_PARAM_ERR;
    zuv::XMLParseLimits limits;
    limits.maxBytes = kMaxDocumentBytes;
    limits.maxDepth = kMaxDepth;
    // SOAP 1.1 allows no document type declaration in a message, and without one an answer cannot
    // declare entities of its own.
    limits.allowDoctype = false;
    limits.maxNodes = maxDocumentNodes();
    *outDoc = zuv::readXMLDocument(std::string_view(text, strnlen(text, length)), nullptr, limits);
    // Whatever made the reader give no document, the caller sees the same generic error.
    return *outDoc ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

// The context keeps a pointer to m_doc, so the document has to be there first and must not be
// replaced while the context is in use.
ZUVErr xml_xpath_create_context(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_doc) return ZUVPLUGIN_PARAM_ERR;
    data->m_context = xmlXPathNewContext(data->m_doc);
    return data->m_context ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

ZUVErr xml_xpath_evaluate(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_context || !data->m_expression) return ZUVPLUGIN_PARAM_ERR;
    data->m_result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(data->m_expression), data->m_context);
    // An expression that matches nothing still yields a result object, so success does not mean
    // that nodes were found: look at the node set. The error stands for an expression that could
    // not be compiled or evaluated.
    return data->m_result ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

ZUVErr xml_xpath_set_root_node(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, xmlNodePtr node) {
    if (!self || !data || !data->m_context || !node) return ZUVPLUGIN_PARAM_ERR;
    // Relative expressions now start here: "item/name" looks below this node, while "/item" still
    // starts at the top of the document. The setting lasts for later evaluations on this context,
    // and the node has to belong to m_doc.
    data->m_context->node = node;
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_xpath_reset_root_node(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_context || !data->m_doc) return ZUVPLUGIN_PARAM_ERR;
    // An xmlDoc begins with the same fields as an xmlNode, and libxml2 itself treats it as a node
    // of document type, hence the cast.
    data->m_context->node = reinterpret_cast<xmlNodePtr>(data->m_doc);
    return ZUVPLUGIN_NOERR;
}

// Prefixes in an expression are looked up in the context, not in the document, and only the URI
// has to agree with the document. Elements in a default namespace need a registered prefix as
// well, since XPath 1.0 takes a name without one to be in no namespace.
ZUVErr xml_xpath_register_namespace(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, const char *prefix,
                                    const char *uri) {
    if (!self || !data || !data->m_context || !prefix || !uri) return ZUVPLUGIN_PARAM_ERR;
    if (xmlXPathRegisterNs(data->m_context, reinterpret_cast<const xmlChar *>(prefix),
                           reinterpret_cast<const xmlChar *>(uri)) != 0) {
        ZUVPlugInEngine_logPlugInMessageF(self, 3, "Could not register namespace with prefix '%s' and URL '%s'.",
                                          prefix, uri);
        return ZUVPLUGIN_GENERIC_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_xpath_unregister_all_namespaces(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) {
    if (!self || !data || !data->m_context) return ZUVPLUGIN_PARAM_ERR;
    // After this, expressions that use a registered prefix fail until it is registered again.
    xmlXPathRegisteredNsCleanup(data->m_context);
    return ZUVPLUGIN_NOERR;
}

// Builds a chain in which each step needs the one before: document, parser context, schema,
// validation context. Every object goes into the record as soon as it exists and nothing is
// released on failure, so the caller runs ZUVPlugInXMLSchemaData_free after an error as well.
ZUVErr xml_schema_create_contexts(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data, const char *path,
                                  ZUVPlugInXMLNotifier *notifier) {
    if (!self || !data || !path || !notifier) return ZUVPLUGIN_PARAM_ERR;
    // Logs the reason and gives the error to return, which keeps each failing step to one
    // statement.
    auto fail = [self](const char *message) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, message);
        return ZUVPLUGIN_GENERIC_ERR;
    };
    if (xml_read_file_no_net(self, path, &data->m_schemaDoc) != ZUVPLUGIN_NOERR)
        return fail("Could not load XSD schema file.");
    data->m_parserContext = xmlSchemaNewDocParserCtxt(data->m_schemaDoc);
    if (!data->m_parserContext) return fail("Could not create schema doc parser context.");
    data->m_schema = xmlSchemaParse(data->m_parserContext);
    if (!data->m_schema) return fail("Could not create schema from parser context.");
    data->m_validContext = xmlSchemaNewValidCtxt(data->m_schema);
    if (!data->m_validContext) return fail("Could not create schema valid context from schema parser.");
    xmlSchemaSetParserErrors(data->m_parserContext, schema_parser_error_from_plugin,
                             schema_parser_warning_from_plugin, notifier);
    xmlSchemaSetParserStructuredErrors(data->m_parserContext, schema_parser_structured_error_from_plugin, notifier);
    xmlSchemaSetValidErrors(data->m_validContext, schema_valid_error_from_plugin, schema_valid_warning_from_plugin,
                            notifier);
    // While a structured handler is set, libxml2 sends its messages there and not to the plain
    // handlers.
    xmlSchemaSetValidStructuredErrors(data->m_validContext, schema_valid_structured_error_from_plugin, notifier);
    return ZUVPLUGIN_NOERR;
}

// An invalid document is not an error here: the call succeeds with *outValid 0, and the violations
// have gone to the notifier by then.
ZUVErr xml_schema_validate_doc(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data, xmlDocPtr doc,
                               uint32_t *outValid) {
    if (!self || !data || !doc || !outValid) return ZUVPLUGIN_PARAM_ERR;
    if (!data->m_validContext) return ZUVPLUGIN_PARAM_ERR;
    int result = xmlSchemaValidateDoc(data->m_validContext, doc);
    // libxml2 answers 0 for valid, a positive code for invalid and a negative one when it could
    // not validate at all. In the last case *outValid is not written.
    if (result < 0) {
        ZUVPlugInEngine_logPlugInMessage(self, 4, "LIBXML validation returned with an internal error.");
        return ZUVPLUGIN_GENERIC_ERR;
    }
    *outValid = result == 0 ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// The attribute is found by its namespace URI, so the prefix the document chose for it does not
// matter. "true" counts in upper or lower case; other text and a missing attribute answer 0.
ZUVErr xml_node_is_nil(ZUVPlugInEntry *self, xmlNodePtr node, uint32_t *outNil) {
    if (!self || !node || !outNil) return ZUVPLUGIN_PARAM_ERR;
    xmlChar *value = xmlGetNsProp(node, BAD_CAST "nil", BAD_CAST "http://www.w3.org/2001/XMLSchema-instance");
    *outNil = value && strcasecmp(reinterpret_cast<const char *>(value), "true") == 0 ? 1 : 0;
    // xmlGetNsProp hands out a copy of the value, which the caller has to free.
    if (value) xmlFree(value);
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_node_get_first_child_node_by_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                             xmlNodePtr *outNode) {
    if (!self || !node || !name || !outNode) return ZUVPLUGIN_PARAM_ERR;
    *outNode = nullptr;
    // Looks at direct children only and passes over the text nodes that white space between
    // elements leaves. The first match in document order wins: asked for "name", the children id,
    // Names, name give Names.
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && nameBeginsWith(c->name, name)) {
            *outNode = c;
            break;
        }
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_node_get_attribute_node_by_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                           xmlAttrPtr *outAttribute) {
    if (!self || !node || !name || !outAttribute) return ZUVPLUGIN_PARAM_ERR;
    *outAttribute = nullptr;
    // The node must be an element, since other libxml2 structures have no attribute list at this
    // place. Namespace declarations are kept in a separate list and are not found here.
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        if (nameBeginsWith(a->name, name)) {
            *outAttribute = a;
            break;
        }
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_node_get_string_value(ZUVPlugInEntry *self, xmlNodePtr node, char *buffer, uint32_t size) {
    if (!self || !node || !buffer || size == 0) return ZUVPLUGIN_PARAM_ERR;
    xmlNodePtr child = node->children;
    // Reads the first child only, and it must be text. An empty element or one that starts with a
    // child element gives the semantics error and leaves the buffer as it was.
    if (!child || child->type != XML_TEXT_NODE || !child->content) return ZUVPLUGIN_XML_SEMANTICS_ERR;
    const char *text = reinterpret_cast<const char *>(child->content);
    size_t length = strlen(text);
    // size is at least 1 here, so size - 1 cannot wrap. With size 5 the text "abcdef" becomes
    // "abcd" and a zero, and the answer is the truncation code.
    size_t copied = length < size - 1 ? length : size - 1;
    memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return copied < length ? ZUVPLUGIN_STRVAR_TRUNC : ZUVPLUGIN_NOERR;
}

ZUVErr xml_node_get_long_value(ZUVPlugInEntry *self, xmlNodePtr node, int32_t *outValue) {
    if (!self || !node || !outValue) return ZUVPLUGIN_PARAM_ERR;
    char text[256];
    ZUVErr err = xml_node_get_string_value(self, node, text, sizeof text);
    // Truncation counts as failure too, so text of 256 bytes or more is refused and no number is
    // made from its beginning.
    if (err != ZUVPLUGIN_NOERR) return err;
    *outValue = int32_t(strtol(text, nullptr, 10));
    return ZUVPLUGIN_NOERR;
}

ZUVErr xml_get_long_value_of_child_with_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                             int32_t *outValue) {
    if (!self || !node || !name || !outValue) return ZUVPLUGIN_PARAM_ERR;
    xmlNodePtr child = nullptr;
    // The result can be ignored because the arguments were checked above; a missing child shows as
    // the null pointer set before the call.
    xml_node_get_first_child_node_by_name(self, node, name, &child);
    if (!child) return ZUVPLUGIN_XML_SEMANTICS_ERR;
    return xml_node_get_long_value(self, child, outValue);
}

ZUVErr xml_create_string_from_nodetree(ZUVPlugInEntry *self, xmlNodePtr node, char **outText) {
    if (!self || !node || !outText) return ZUVPLUGIN_PARAM_ERR;
    *outText = nullptr;
    if (node->type != XML_ELEMENT_NODE) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, "Can't serialize xmlNode which is not of type XML_ELEMENT_NODE.");
        return ZUVPLUGIN_PARAM_ERR;
    }
    auto fail = [self](const char *message) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, message);
        return ZUVPLUGIN_GENERIC_ERR;
    };
    // The prefix may be declared on an ancestor, which is not part of the output: a soap:Fault
    // taken alone would use "soap" without declaring it. The declaration is added as an attribute,
    // so the caller's tree changes and stays changed; a repeated call replaces the value and adds
    // no second attribute.
    if (node->ns && node->ns->prefix) {
        std::string name = std::string("xmlns:") + reinterpret_cast<const char *>(node->ns->prefix);
        if (!xmlSetProp(node, BAD_CAST name.c_str(), node->ns->href))
            return fail("Could not create ns-prefix attribute in node before serialization.");
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return fail("Could not create a xmlSave-context.");
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_AS_XML);
    if (!save) {
        xmlBufferFree(buffer);
        return fail("Could not create a xmlSave-context.");
    }
    // The save context collects its output, and closing it flushes the rest into the buffer and
    // frees the context. So it is closed even after a failed save, and before the buffer is read.
    long saved = xmlSaveTree(save, node);
    int closed = xmlSaveClose(save);
    ZUVErr err = ZUVPLUGIN_NOERR;
    if (saved < 0) {
        err = fail("Could not save node-tree into buffer using the xmlSave-API.");
    } else if (closed < 0) {
        err = fail("Could not close the xmlSave-API context.");
    } else {
        uint32_t length = uint32_t(xmlBufferLength(buffer));
        void *text = nullptr;
        // The text is copied into memory from the engine, so the caller does not depend on
        // libxml2's buffer. The extra byte is for the closing zero.
        err = ZUVPlugInEnginePrv_memAlloc(self, length + 1, &text, __FILE__, __LINE__);
        if (err == ZUVPLUGIN_NOERR) {
            memcpy(text, xmlBufferContent(buffer), length);
            static_cast<char *>(text)[length] = '\0';
            *outText = static_cast<char *>(text);
        }
    }
    // Reached after success and after errors alike; the one earlier return past its creation frees
    // the buffer itself.
    xmlBufferFree(buffer);
    return err;
}

} // extern "C"
