// Request marshalling of the newsroom gateway's web service: an input
// dictionary tree is checked and sized (preflight), then written as the XML of
// the SOAP body (assembly). The generated handler pairs are thin functions
// over the two walkers here, each handing in the record of its element.
#pragma once

#include "plugins/soap/ZUVPlugInSOAPUtilities.h"

ZUV_EXTERN_C_BEGIN

// The value kind of an element, from its XML type.
enum {
    kZUVNewsroomGatewayKindComplex = 0, // a dictionary
    kZUVNewsroomGatewayKindString = 1,  // xs:string, a string
    kZUVNewsroomGatewayKindInt = 2,     // xs:int, a number
    kZUVNewsroomGatewayKindBoolean = 3, // xs:boolean, a boolean
    kZUVNewsroomGatewayKindEmpty = 4    // a top element without input: its key's presence alone counts;
                                        // a marker response: true, whatever it holds
};

typedef struct ZUVNewsroomGatewayRequestElement ZUVNewsroomGatewayRequestElement;

// A child of a complex type in writing order, with the optional flag its parent passes.
typedef struct ZUVNewsroomGatewayRequestChild {
    const ZUVNewsroomGatewayRequestElement *m_element;
    uint8_t m_optional;
} ZUVNewsroomGatewayRequestChild;

// What one handler pair knows of its element.
struct ZUVNewsroomGatewayRequestElement {
    const char *m_name;   // local name, as written and in messages
    const char *m_key;    // input key: the name, or the name and "Array" for a plural
    const char *m_prefix; // "ns7:" (top element), "" (arg0, arg1) or "ns1:"
    uint8_t m_kind;
    uint8_t m_nillable; // the null value is written as the nil form (plural items always are)
    uint8_t m_plural;
    uint32_t m_childCount; // complex kind: the children of its type
    const ZUVNewsroomGatewayRequestChild *m_children;
};

// The requests of the service by top element, in the model's order.
typedef struct ZUVNewsroomGatewayRequestOperation {
    const char *m_name;
    const ZUVNewsroomGatewayRequestElement *m_element;
} ZUVNewsroomGatewayRequestOperation;
ZUV_EXPORT extern const ZUVNewsroomGatewayRequestOperation kZUVNewsroomGateway_RequestOperations[];
ZUV_EXPORT extern const uint32_t kZUVNewsroomGateway_RequestOperationCount;

// A request's preflight total may not pass this (the accumulator is 32 bits).
enum { kZUVNewsroomGatewayRequestLimit = 64 * 1024 * 1024 };

// Adds the bound of the element's text to *length; the element is looked up
// under its key in dictionary.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_requestPreflight(ZUVPlugInEntry *self,
                                                      const ZUVNewsroomGatewayRequestElement *element,
                                                      ZUVValueRef dictionary, uint8_t optional,
                                                      uint32_t *length);
// Appends the element's text at the end of the zero-terminated buffer, which
// the preflight total made large enough.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_requestAssembly(ZUVPlugInEntry *self,
                                                     const ZUVNewsroomGatewayRequestElement *element,
                                                     ZUVValueRef dictionary, uint8_t optional, char *buffer);

// The namespaces (generated from the type model) and the envelope the
// operations write around a body: head A declares "ns7" and "ns1", head B
// "ns7" only; both share the tail.
ZUV_EXPORT extern const char kZUVNewsroomGateway_ServiceNamespace[];
ZUV_EXPORT extern const char kZUVNewsroomGateway_MOSNamespace[];
ZUV_EXPORT extern const char kZUVNewsroomGateway_EnvelopeHeadA[];
ZUV_EXPORT extern const char kZUVNewsroomGateway_EnvelopeHeadB[];
ZUV_EXPORT extern const char kZUVNewsroomGateway_EnvelopeTail[];

ZUV_EXTERN_C_END
