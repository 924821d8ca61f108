// The "NewsroomGateway" bundle: instance set-up and tear-down, the service
// selectors and the dispatch; the operations run the call sequence of
// NewsroomGatewayOperation.
#include "NewsroomGatewayPlugIn.h"

#include "NewsroomGatewayReport.h"
#include "NewsroomGatewayRequestHandlers.h"
#include "NewsroomGatewayResponseHandlers.h"
#include "ZUVPlugInSide.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using zuv::plugin::readParam;
using zuv::plugin::writeParam;

constexpr char kDefaultHost[] = "localhost";
constexpr int32_t kDefaultPort = 8096;
constexpr char kDefaultPath[] = "/MosService";
using zuv::newsroom::isError;
using zuv::newsroom::localsOf;
using zuv::newsroom::releaseText;
using zuv::newsroom::reported;

void saveXmlErrorToLocals(void *instance, const char *text);

} // namespace

extern "C" {

ZUVErr ZUVNewsroomGatewayPlugin_cleanupInstance(ZUVPlugInEntry *self) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    releaseText(self, &l->m_requestUrl);
    ZUVNewsroomGateway_releaseErrorTexts(self);
    const ZUVErr err = ZUVPlugInSOAPUtilities_CleanupCommon(self, l->m_http, &l->m_schema);
    l->m_http = nullptr;
    return err;
}

ZUVErr ZUVNewsroomGatewayPlugin_initInstance(ZUVPlugInEntry *self) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    l->m_xmlErrorSink.m_callback = saveXmlErrorToLocals;
    l->m_xmlErrorSink.m_userData = self;
    ZUVErr err =
        ZUVPlugInSOAPUtilities_InitCommon(self, "master.xsd", &l->m_xmlErrorSink, &l->m_http, &l->m_schema);
    const char *failure = "While initializing common ZUV SOAP Plugin.";
    if (!isError(err)) {
        char url[sizeof "http://" + sizeof kDefaultHost + sizeof kDefaultPath];
        std::snprintf(url, sizeof url, "http://%s%s", kDefaultHost, kDefaultPath);
        err = ZUVNewsroomGateway_copyText(self, url, std::strlen(url), &l->m_requestUrl);
        failure = "Could not allocate memory for request-url.";
    }
    if (!isError(err)) {
        err = ZUVNewsroomGateway_copyText(self, "", 0, &l->m_lastOperationErrorMessage);
        failure = "Could not allocate initial buffer for last operation error message.";
    }
    if (isError(err)) {
        reported(self, err, failure);
        // The engine drops an instance whose set-up failed without a 'tpfi':
        // what was made so far is undone here.
        ZUVNewsroomGatewayPlugin_cleanupInstance(self);
        return err;
    }
    l->m_faultCode = l->m_faultString = l->m_faultActor = l->m_faultDetail = nullptr;
    return err;
}

} // extern "C"

namespace {

void saveXmlErrorToLocals(void *instance, const char *text) {
    save_xml_error_to_locals(static_cast<ZUVPlugInEntry *>(instance), text);
}

// ---- service selectors ----

ZUVErr getDefaultServiceAddress(ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_hostname),
               static_cast<const char *>(kDefaultHost));
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_port), kDefaultPort);
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_path),
               static_cast<const char *>(kDefaultPath));
    return ZUVPLUGIN_NOERR;
}

ZUVErr setHttpServiceUrl(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    const char *url = params ? readParam<const char *>(params, 0) : nullptr;
    if (!url) return ZUVPLUGIN_PARAM_ERR;
    // The new copy is made first, so that a failed allocation keeps the old URL.
    char *copy = nullptr;
    ZUVErr err = ZUVNewsroomGateway_copyText(self, url, std::strlen(url), &copy);
    if (isError(err)) return reported(self, err, "Could not allocate memory for request-url.");
    if (l->m_requestUrl) {
        err = ZUVPlugInEngine_memFree(self, l->m_requestUrl);
        if (isError(err)) {
            ZUVPlugInEngine_memFree(self, copy);
            return reported(self, err, "Could not free memory of old http request url.");
        }
    }
    l->m_requestUrl = copy;
    return ZUVPLUGIN_NOERR;
}

ZUVErr setSocket(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    ZUVPlugInEntry *socket = params ? readParam<ZUVPlugInEntry *>(params, 0) : nullptr;
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(self->m_engine, socket);
    if (isError(err)) return reported(self, err, "Socket plugin instance is not valid.");
    l->m_socket = socket;
    ZUVPlugInParams block{};
    writeParam(&block, 0, socket);
    err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, l->m_http,
                                                       ZUV_FOURCC('s', 's', 'o', 'k'), &block);
    if (isError(err)) return reported(self, err, "While setting socket for HTTP plugin.");
    return err;
}

ZUVErr getLastOperationErrorMessage(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l,
                                    ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    const char *message = l->m_lastOperationErrorMessage ? l->m_lastOperationErrorMessage : "";
    char *copy = nullptr;
    const ZUVErr err = ZUVNewsroomGateway_copyText(self, message, std::strlen(message), &copy);
    if (isError(err))
        return reported(self, err, "While allocating buffer for last operation error message return value.");
    writeParam(params, 0, copy);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getLastSoapFault(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    const char *fields[] = {l->m_faultCode, l->m_faultString, l->m_faultActor, l->m_faultDetail};
    for (int i = 0; i < 4; ++i) {
        char *copy = nullptr;
        const ZUVErr err = ZUVNewsroomGateway_copyText(self, fields[i] ? fields[i] : "",
                                                       fields[i] ? std::strlen(fields[i]) : 0, &copy);
        if (isError(err))
            return reported(self, err,
                            i < 3 ? "While allocating copy buffer for soap element return."
                                  : "While allocating copz buffer for soap element return.");
        writeParam(params, uint32_t(i * sizeof(char *)), copy);
    }
    return ZUVPLUGIN_NOERR;
}

} // namespace

extern "C" {

ZUVErr ZUVNewsroomGatewayPlugin_priv_Operation_roMetadataReplace(ZUVPlugInEntry *self,
                                                                 ZUVPlugInParams *params) {
    static const ZUVNewsroomGatewayOperation operation = {
        "roMetadataReplace",
        "roMetadataReplaceResponse",
        "roMetadataReplaceResponse_ns1_roMetadataReplaceResponse",
        kZUVNewsroomGateway_EnvelopeHeadA,
        ZUVNewsroomGateway_priv_request_preflight_handle_roMetadataReplace_ns1_roMetadataReplace,
        ZUVNewsroomGateway_priv_request_assembly_handle_roMetadataReplace_ns1_roMetadataReplace,
        ZUVNewsroomGateway_priv_response_digest_handle_roMetadataReplaceResponse_ns1_roMetadataReplaceResponse,
    };
    return ZUVNewsroomGateway_runOperation(self, params, &operation);
}

} // extern "C"

namespace {

ZUVPlugInParamDesc addressParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'o', 's', 't'), "hostname", kZUVPlugInVarString, 8, 1, "host name"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'r', 't'), "port", kZUVPlugInVarInt32, 4, 1, "port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 't', 'h'), "path", kZUVPlugInVarString, 8, 1, "path"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc urlParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'u', 'r', 'l'), "httpUrl", kZUVPlugInVarString, 8, 0, "request URL"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc socketParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'o', 'c', 'k'), "socket", kZUVPlugInVarPlugIn, 8, 0, "socket instance"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc messageParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 's', 'g', ' '), "message", kZUVPlugInVarString, 8, 1,
                    "last error message"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc faultParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'c', 'o', 'd'), "faultcode", kZUVPlugInVarString, 8, 1, "faultcode"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 's', 't', 'r'), "faultstring", kZUVPlugInVarString, 8, 1, "faultstring"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'a', 'c', 't'), "faultactor", kZUVPlugInVarString, 8, 1, "faultactor"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 't', 'a', 'l'), "detail", kZUVPlugInVarString, 8, 1, "detail"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc operationParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'n', 'p', 't'), "input", kZUVPlugInVarDictionary, 8, 0, "input"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 's', 'l', 't'), "result", kZUVPlugInVarDictionary, 8, 1, "result"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'e', 'r', 'r'), "operation_err", kZUVPlugInVarInt32, 4, 1,
                    "operation error"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kZUVPlugInSelectorInit: {
        ZUVPlugIn_init(params);
        const ZUVErr err = ZUVPluginXMLUtilities_init();
        return isError(err) ? reported(entry, err, "Initializing libxml2 library.") : err;
    }
    case kZUVPlugInSelectorFree: {
        ZUVPlugIn_stamp(params);
        const ZUVErr err = ZUVPluginXMLUtilities_cleanup();
        return isError(err) ? reported(entry, err, "Cleaning up libxml2 library.") : err;
    }
    case kZUVPlugInSelectorInitInstance: {
        ZUVPlugIn_stamp(params);
        const ZUVErr err = ZUVNewsroomGatewayPlugin_initInstance(entry);
        if (isError(err))
            return reported(entry, err, "While initializing instance of plugin 'NewsroomGateway'.");
        ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogDebug,
                                         "Initialization of plugin instance 'NewsroomGateway' complete.");
        return err;
    }
    case kZUVPlugInSelectorFreeInstance:
        ZUVPlugIn_stamp(params);
        ZUVNewsroomGatewayPlugin_cleanupInstance(entry);
        return ZUVPLUGIN_NOERR;
    case kNewsroomGatewayGetDefaultServiceAddress:
    case kNewsroomGatewaySetHttpServiceUrl:
    case kNewsroomGatewaySetSocket:
    case kNewsroomGatewayGetLastOperationErrorMessage:
    case kNewsroomGatewayGetLastSoapFault:
    case kNewsroomGateway_roMetadataReplace:
        break;
    default:
        return ZUVPlugIn_standardDispatch(entry, selector, params);
    }
    ZUVPlugIn_stamp(params);
    ZUVNewsroomGatewayLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kNewsroomGatewayGetDefaultServiceAddress:
        return getDefaultServiceAddress(params);
    case kNewsroomGatewaySetHttpServiceUrl:
        return setHttpServiceUrl(entry, l, params);
    case kNewsroomGatewaySetSocket:
        return setSocket(entry, l, params);
    case kNewsroomGatewayGetLastOperationErrorMessage:
        return getLastOperationErrorMessage(entry, l, params);
    case kNewsroomGatewayGetLastSoapFault:
        return getLastSoapFault(entry, l, params);
    }
    const ZUVErr err = ZUVNewsroomGatewayPlugin_priv_Operation_roMetadataReplace(entry, params);
    return isError(err) ? reported(entry, err, "SOAP Operation 'roMetadataReplace' failed.") : err;
}

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('M', 'O', 'S', ' '),
    ZUV_FOURCC('n', 'g', 'w', 'y'),
    0,
    4,
    sizeof(ZUVNewsroomGatewayLocals),
    {},
    "NewsroomGateway",
    "Client of the newsroom gateway's MOS web service",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewayGetDefaultServiceAddress, "getDefaultServiceAddress",
                           addressParams, sizeof(NewsroomGatewayAddressParams),
                           "the default address of the service"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewaySetHttpServiceUrl, "setHttpServiceUrl", urlParams,
                           sizeof(NewsroomGatewayTextParams), "the URL requests are posted to"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewaySetSocket, "setSocket", socketParams,
                           sizeof(NewsroomGatewaySocketParams), "the socket instance to talk through"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewayGetLastOperationErrorMessage, "getLastOperationErrorMessage",
                           messageParams, sizeof(NewsroomGatewayTextParams),
                           "the last operation error message"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewayGetLastSoapFault, "getLastSoapFault", faultParams,
                           sizeof(NewsroomGatewayFaultParams), "the last SOAP fault"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGateway_roMetadataReplace, "roMetadataReplace", operationParams,
                           sizeof(NewsroomGatewayOperationParams), "roMetadataReplace"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    try {
        return dispatch(entry, selector, params);
    } catch (const std::bad_alloc &) {
        return ZUVPLUGIN_MEMALLOC_ERR;
    } catch (...) {
        return ZUVPLUGIN_GENERIC_ERR;
    }
}

} // extern "C"
