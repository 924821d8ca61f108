// The call sequence every web-service operation of the newsroom gateway runs:
// the request built from the caller's dictionary, checked against the schema
// and sent through the instance's "HTTP" instance; the answer parsed, checked
// against the schema and for a SOAP fault, and digested into the result
// dictionary. Also the instance's locals and the two stores of error text the
// sequence writes.
#pragma once

#include "plugins/NewsroomGateway/NewsroomGatewayResponse.h"

#include <cstddef>

// The operation error word: results of the service that are not answers.
enum { kNewsroomGatewayMalformedResponse = 1, kNewsroomGatewaySoapFault = 2 };

ZUV_EXTERN_C_BEGIN

// An instance's locals, in the engine's zero-filled block.
typedef struct ZUVNewsroomGatewayLocals {
    char *m_requestUrl;
    ZUVPlugInEntry *m_http;
    ZUVPlugInEntry *m_socket; // the caller's
    ZUVPlugInXMLSchemaData m_schema;
    char *m_lastOperationErrorMessage;
    char *m_lastXmlErrorMessage;
    ZUVPlugInXMLNotifier m_xmlErrorSink;
    char *m_faultCode;
    char *m_faultString;
    char *m_faultActor;
    char *m_faultDetail;
} ZUVNewsroomGatewayLocals;

// What one operation changes in the sequence.
typedef ZUVErr (*ZUVNewsroomGatewayPreflight)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, uint32_t *);
typedef ZUVErr (*ZUVNewsroomGatewayAssembly)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, char *);
typedef struct ZUVNewsroomGatewayOperation {
    const char *m_name;
    const char *m_responseName;
    const char *m_digestName; // the response element's handler, as its messages name it
    const char *m_head;       // envelope head A or B
    ZUVNewsroomGatewayPreflight m_preflight;
    ZUVNewsroomGatewayAssembly m_assembly;
    ZUVNewsroomGatewayDigestHandler m_digest;
} ZUVNewsroomGatewayOperation;

// A managed, zero-filled copy of length bytes of text and a terminating zero.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_copyText(ZUVPlugInEntry *self, const char *text, size_t length,
                                              char **out);
// Releases the last operation error message, the last XML error and the four fault texts.
ZUV_EXPORT void ZUVNewsroomGateway_releaseErrorTexts(ZUVPlugInEntry *self);

// The XML error sink's store: the text replaces the last XML library error.
ZUV_EXPORT void save_xml_error_to_locals(ZUVPlugInEntry *self, const char *text);
// Replaces the last operation error message with text, followed by the last
// XML library error when appendXmlError is set and there is one.
ZUV_EXPORT void ZUVSoapPlugInSetLastOperationErrorMessage_priv(ZUVPlugInEntry *self, const char *text,
                                                               uint8_t appendXmlError);

// The whole sequence for the operation, on the instance and the operation's
// parameter block.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_runOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params,
                                                  const ZUVNewsroomGatewayOperation *operation);
// The sequence from the answer on: response is the exchange's text, a block of
// the managed memory of the locals' "HTTP" instance, which this releases.
ZUV_EXPORT ZUVErr ZUVNewsroomGateway_answerOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params,
                                                     const ZUVNewsroomGatewayOperation *operation,
                                                     char *response);

ZUV_EXTERN_C_END

#pragma pack(push, 1)
struct NewsroomGatewayOperationParams {
    ZUVValueRef m_input;  // read only
    ZUVValueRef m_result; // out: a new dictionary, released by the caller
    int32_t m_operationErr;
};
#pragma pack(pop)

namespace zuv::newsroom {

inline ZUVNewsroomGatewayLocals *localsOf(ZUVPlugInEntry *self) {
    return self ? static_cast<ZUVNewsroomGatewayLocals *>(self->m_locals) : nullptr;
}

// Releases a managed text of the instance and forgets it.
inline void releaseText(ZUVPlugInEntry *self, char **field) {
    if (*field) ZUVPlugInEngine_memFree(self, *field);
    *field = nullptr;
}

} // namespace zuv::newsroom

static_assert(sizeof(ZUVNewsroomGatewayLocals) == 120 && offsetof(ZUVNewsroomGatewayLocals, m_schema) == 24 &&
              offsetof(ZUVNewsroomGatewayLocals, m_lastOperationErrorMessage) == 56 &&
              offsetof(ZUVNewsroomGatewayLocals, m_xmlErrorSink) == 72 &&
              offsetof(ZUVNewsroomGatewayLocals, m_faultCode) == 88 &&
              offsetof(ZUVNewsroomGatewayLocals, m_faultDetail) == 112);
static_assert(sizeof(NewsroomGatewayOperationParams) == 20);
