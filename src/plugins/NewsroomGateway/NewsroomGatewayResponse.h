// Response digest of the newsroom gateway's web service: the element of a
// parsed (and validated) answer is read into the dictionary of its parent,
// dictionaries keyed by local names, a plural element's items in an array
// under the item name and "Array", the null value for a nil element where its
// handler tests nil. The generated digest handlers are thin functions over the
// one walker here, each handing in the record of its element.
#pragma once

#include "plugins/NewsroomGateway/NewsroomGatewayRequest.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVNewsroomGatewayResponseElement ZUVNewsroomGatewayResponseElement;

// A child of a complex type in document order, with the optional flag its parent passes.
typedef struct ZUVNewsroomGatewayResponseChild {
    const ZUVNewsroomGatewayResponseElement *m_element;
    uint8_t m_optional;
} ZUVNewsroomGatewayResponseChild;

// What one digest handler knows of its element.
struct ZUVNewsroomGatewayResponseElement {
    const char *m_name;  // local name queried: for a plural, the item's
    const char *m_key;   // output key: the name, or the name and "Array" for a plural
    const char *m_query; // the children of the context node with that name in its namespace
    uint8_t m_kind;      // kZUVNewsroomGatewayKind*
    uint8_t m_nilTest;   // a nil element is the null value (plural items always are)
    uint8_t m_plural;
    uint32_t m_childCount; // complex kind: the children of its type
    const ZUVNewsroomGatewayResponseChild *m_children;
};

typedef ZUVErr (*ZUVNewsroomGatewayDigestHandler)(ZUVPlugInEntry *self, ZUVPlugInXPathData *data,
                                                  xmlNodePtr context, uint8_t optional,
                                                  ZUVValueRef dictionary);

// The responses of the service by top element, in the model's order, with their top-level handlers.
typedef struct ZUVNewsroomGatewayResponseOperation {
    const char *m_name;
    const ZUVNewsroomGatewayResponseElement *m_element;
    ZUVNewsroomGatewayDigestHandler m_handler;
} ZUVNewsroomGatewayResponseOperation;
ZUV_EXPORT extern const ZUVNewsroomGatewayResponseOperation kZUVNewsroomGateway_ResponseOperations[];
ZUV_EXPORT extern const uint32_t kZUVNewsroomGateway_ResponseOperationCount;

// Finds the element under context (through data, whose result object it
// frees first and replaces) and stores its value in dictionary, a dictionary,
// under its key. data holds a document, an XPath context and a result object.
// On failure nothing of the element is stored, and each level it passed has
// reported; the code is returned unchanged.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_responseDigest(ZUVPlugInEntry *self,
                                                    const ZUVNewsroomGatewayResponseElement *element,
                                                    ZUVPlugInXPathData *data, xmlNodePtr context,
                                                    uint8_t optional, ZUVValueRef dictionary);

ZUV_EXTERN_C_END
