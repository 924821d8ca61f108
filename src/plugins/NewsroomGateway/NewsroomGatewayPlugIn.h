// The "NewsroomGateway" bundle: an instance talks to the newsroom gateway's
// SOAP service through its own "HTTP" instance over the caller's socket
// instance; each web-service operation is one selector taking an input
// dictionary and handing back a result dictionary and an operation error word.
#pragma once

#include "ZUVPlugInSOAPUtilities.h"

#include <cstddef>

enum : uint32_t {
    kNewsroomGatewayGetDefaultServiceAddress = ZUV_FOURCC('g', 'd', 's', 'a'),
    kNewsroomGatewaySetHttpServiceUrl = ZUV_FOURCC('s', 'u', 'r', 'l'),
    kNewsroomGatewaySetSocket = ZUV_FOURCC('s', 's', 'k', 't'),
    kNewsroomGatewayGetLastOperationErrorMessage = ZUV_FOURCC('g', 'o', 'e', 'm'),
    kNewsroomGatewayGetLastSoapFault = ZUV_FOURCC('c', 'l', 's', 'f'),
    kNewsroomGateway_roMetadataReplace = ZUV_FOURCC('0', '0', '2', '1'),
};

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

ZUV_EXTERN_C_END

#pragma pack(push, 1)
struct NewsroomGatewayOperationParams {
    ZUVValueRef m_input;  // read only
    ZUVValueRef m_result; // out: a new dictionary, released by the caller
    int32_t m_operationErr;
};
struct NewsroomGatewayAddressParams {
    const char *m_hostname;
    int32_t m_port;
    const char *m_path;
};
struct NewsroomGatewayTextParams {
    const char *m_text;
};
struct NewsroomGatewaySocketParams {
    ZUVPlugInEntry *m_socket;
};
struct NewsroomGatewayFaultParams {
    char *m_faultCode, *m_faultString, *m_faultActor, *m_detail;
};
#pragma pack(pop)

static_assert(sizeof(ZUVNewsroomGatewayLocals) == 120 && offsetof(ZUVNewsroomGatewayLocals, m_schema) == 24 &&
              offsetof(ZUVNewsroomGatewayLocals, m_lastOperationErrorMessage) == 56 &&
              offsetof(ZUVNewsroomGatewayLocals, m_xmlErrorSink) == 72 &&
              offsetof(ZUVNewsroomGatewayLocals, m_faultCode) == 88 &&
              offsetof(ZUVNewsroomGatewayLocals, m_faultDetail) == 112);
static_assert(sizeof(NewsroomGatewayOperationParams) == 20 && sizeof(NewsroomGatewayAddressParams) == 20 &&
              sizeof(NewsroomGatewayTextParams) == 8 && sizeof(NewsroomGatewaySocketParams) == 8 &&
              sizeof(NewsroomGatewayFaultParams) == 32);
