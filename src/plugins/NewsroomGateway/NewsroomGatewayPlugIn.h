// The "NewsroomGateway" bundle: an instance talks to the newsroom gateway's
// SOAP service through its own "HTTP" instance over the caller's socket
// instance; each web-service operation is one selector taking an input
// dictionary and handing back a result dictionary and an operation error word.
#pragma once

#include "NewsroomGatewayOperations.h"

enum : uint32_t {
    kNewsroomGatewayGetDefaultServiceAddress = ZUV_FOURCC('g', 'd', 's', 'a'),
    kNewsroomGatewaySetHttpServiceUrl = ZUV_FOURCC('s', 'u', 'r', 'l'),
    kNewsroomGatewaySetSocket = ZUV_FOURCC('s', 's', 'k', 't'),
    kNewsroomGatewayGetLastOperationErrorMessage = ZUV_FOURCC('g', 'o', 'e', 'm'),
    kNewsroomGatewayGetLastSoapFault = ZUV_FOURCC('c', 'l', 's', 'f'),
};

#pragma pack(push, 1)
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

static_assert(sizeof(NewsroomGatewayAddressParams) == 20 && sizeof(NewsroomGatewayTextParams) == 8 &&
              sizeof(NewsroomGatewaySocketParams) == 8 && sizeof(NewsroomGatewayFaultParams) == 32);

// The service selectors' parameters with their descriptions, beside the operations' in the operation table.
ZUV_EXTERN_C_BEGIN
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGatewayGetDefaultServiceAddressParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGatewaySetHttpServiceUrlParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGatewaySetSocketParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGatewayCopyLastOperationErrorMessageParamDesc[];
ZUV_EXPORT extern ZUVPlugInParamDesc ZUVNewsroomGatewayCopyLastSoapFaultParamDesc[];
ZUV_EXTERN_C_END
