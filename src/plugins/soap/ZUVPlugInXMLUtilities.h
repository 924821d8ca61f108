// A thin layer over libxml2 for SOAP client plug-ins: the XPath record of one
// parsed document, the schema record of an instance, libxml2's schema messages
// routed to the plug-in, node helpers and the serialisation of an element.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVPlugInXPathData {
    // Filled by the caller, for example by passing its address to xml_parse_memory. The context
    // and the nodes of a result point into it.
    xmlDocPtr m_doc;                 // owned
    xmlXPathContextPtr m_context;    // owned
    // Has to stay readable until xml_xpath_evaluate returns; the free functions do not touch it.
    const char *m_expression;        // borrowed: the next evaluation's expression
    xmlXPathObjectPtr m_result;      // owned: the last evaluation's result
} ZUVPlugInXPathData;

typedef struct ZUVPlugInXMLSchemaData {
    // Kept for as long as the schema, which refers to it. The record owns all four members, and
    // they are created in the order they stand in.
    xmlDocPtr m_schemaDoc;
    xmlSchemaParserCtxtPtr m_parserContext;
    xmlSchemaPtr m_schema;
    // Carries the state of the validation under way, so one record serves one validation at a
    // time.
    xmlSchemaValidCtxtPtr m_validContext;
} ZUVPlugInXMLSchemaData;

// The message is freed as soon as the callback returns: copy what is needed later.
typedef void (*ZUVPlugInXMLNotifierCallback)(void *userData, const char *message);
// libxml2 keeps the address of this structure as its user data, so it must outlive the schema
// record it was given to.
typedef struct ZUVPlugInXMLNotifier {
    // May be null; messages are then only logged.
    ZUVPlugInXMLNotifierCallback m_callback;
    void *m_userData; // the plug-in instance
} ZUVPlugInXMLNotifier;

// Call before the other functions. The matching cleanup releases nothing.
ZUV_EXPORT ZUVErr ZUVPluginXMLUtilities_init(void);
ZUV_EXPORT ZUVErr ZUVPluginXMLUtilities_cleanup(void);

// Pair each init with a free. The single free functions below answer a parameter error when their
// member is already null.
ZUV_EXPORT ZUVErr ZUVPlugInXPathData_init(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr ZUVPlugInXPathData_free(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_free_doc(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_free_context(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_free_object(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr ZUVPlugInXMLSchemaData_init(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data);
ZUV_EXPORT ZUVErr ZUVPlugInXMLSchemaData_free(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data);

// A document handed out by these three readers belongs to the caller, who puts it into a record or
// frees it with xmlFreeDoc.
ZUV_EXPORT ZUVErr xml_parse_file(ZUVPlugInEntry *self, const char *path, xmlDocPtr *outDoc);
ZUV_EXPORT ZUVErr xml_parse_memory(ZUVPlugInEntry *self, const char *text, uint32_t length, xmlDocPtr *outDoc);
ZUV_EXPORT ZUVErr xml_read_file_no_net(ZUVPlugInEntry *self, const char *path, xmlDocPtr *outDoc);
// Order for a query: set m_doc, create the context, register prefixes, set m_expression, evaluate.
// Before the next evaluation free the result; the context and its prefixes can stay.
ZUV_EXPORT ZUVErr xml_xpath_create_context(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_evaluate(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_set_root_node(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, xmlNodePtr node);
ZUV_EXPORT ZUVErr xml_xpath_reset_root_node(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
ZUV_EXPORT ZUVErr xml_xpath_register_namespace(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, const char *prefix,
                                               const char *uri);
ZUV_EXPORT ZUVErr xml_xpath_unregister_all_namespaces(ZUVPlugInEntry *self, ZUVPlugInXPathData *data);
// Expects a record fresh from ZUVPlugInXMLSchemaData_init, as earlier members would be
// overwritten.
ZUV_EXPORT ZUVErr xml_schema_create_contexts(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data, const char *path,
                                             ZUVPlugInXMLNotifier *notifier);
ZUV_EXPORT ZUVErr xml_schema_validate_doc(ZUVPlugInEntry *self, ZUVPlugInXMLSchemaData *data, xmlDocPtr doc,
                                          uint32_t *outValid);
ZUV_EXPORT ZUVErr xml_node_is_nil(ZUVPlugInEntry *self, xmlNodePtr node, uint32_t *outNil);
// A missing child or attribute is no error in these two lookups: they succeed with a null pointer,
// so test the pointer as well as the result.
ZUV_EXPORT ZUVErr xml_node_get_first_child_node_by_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                                        xmlNodePtr *outNode);
ZUV_EXPORT ZUVErr xml_node_get_attribute_node_by_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                                      xmlAttrPtr *outAttribute);
// size counts bytes, including the closing zero.
ZUV_EXPORT ZUVErr xml_node_get_string_value(ZUVPlugInEntry *self, xmlNodePtr node, char *buffer, uint32_t size);
ZUV_EXPORT ZUVErr xml_node_get_long_value(ZUVPlugInEntry *self, xmlNodePtr node, int32_t *outValue);
// A missing child and a child without text give the same semantics error.
ZUV_EXPORT ZUVErr xml_get_long_value_of_child_with_name(ZUVPlugInEntry *self, xmlNodePtr node, const char *name,
                                                        int32_t *outValue);
// Takes element nodes only. On success the caller owns the text, which comes from the plug-in
// engine's allocator and not from libxml2.
ZUV_EXPORT ZUVErr xml_create_string_from_nodetree(ZUVPlugInEntry *self, xmlNodePtr node, char **outText);

// libxml2's message handlers; their user data is a ZUVPlugInXMLNotifier.
ZUV_EXPORT void schema_parser_error_from_plugin(void *userData, const char *format, ...);
ZUV_EXPORT void schema_parser_warning_from_plugin(void *userData, const char *format, ...);
ZUV_EXPORT void schema_parser_structured_error_from_plugin(void *userData, xmlErrorPtr error);
ZUV_EXPORT void schema_valid_error_from_plugin(void *userData, const char *format, ...);
ZUV_EXPORT void schema_valid_warning_from_plugin(void *userData, const char *format, ...);
ZUV_EXPORT void schema_valid_structured_error_from_plugin(void *userData, xmlErrorPtr error);
ZUV_EXPORT void generic_xml_error_from_plugin(void *userData, const char *format, ...);
ZUV_EXPORT void structured_xml_error_from_plugin(void *userData, xmlErrorPtr error);
// These last two do not read their user data, so it may be null.
ZUV_EXPORT void generic_xml_error(void *userData, const char *format, ...);
ZUV_EXPORT void structured_xml_error(void *userData, xmlErrorPtr error);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVPlugInXPathData) == 32 && sizeof(ZUVPlugInXMLSchemaData) == 32 &&
              sizeof(ZUVPlugInXMLNotifier) == 16);
#endif
