// The "NewsroomGateway" bundle: instance set-up and tear-down, the service
// selectors, the dispatch and the bundle's self-description; the operations
// (generated from the type model) run the call sequence of
// NewsroomGatewayOperation.
#include "plugins/NewsroomGateway/NewsroomGatewayPlugIn.h"

#include "plugins/NewsroomGateway/NewsroomGatewayReport.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using zuv::plugin::Handler;
using zuv::plugin::onEntry;
using zuv::plugin::readParam;
using zuv::plugin::Route;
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

// The service selectors' descriptions: sentences of one text, set apart by runs of blanks.
#define GAP "                        "

ZUVPlugInParamDesc ZUVNewsroomGatewayGetDefaultServiceAddressParamDesc[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 's', 't', 'n'), "hostname", kZUVPlugInVarString, 8, 1,
                    "Default hostname."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'p', 'r', 't'), "port", kZUVPlugInVarInt32, 4, 1, "Default port."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'p', 't', 'h'), "path", kZUVPlugInVarString, 8, 1, "Default path."),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc ZUVNewsroomGatewaySetHttpServiceUrlParamDesc[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'u', 'r', 'l'), "httpUrl", kZUVPlugInVarString, 8, 0,
                    "The url to be used for HTTP requests."),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc ZUVNewsroomGatewaySetSocketParamDesc[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'o', 'c', 'k'), "socket", kZUVPlugInVarPlugIn, 8, 0,
                    "Socket plugin instance."),
    ZUVPLUGIN_PARAMS_END,
};
// Direction 3: the bundle makes the texts; the caller owns and releases them.
ZUVPlugInParamDesc ZUVNewsroomGatewayCopyLastOperationErrorMessageParamDesc[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'r', 'r', 'm'), "message", kZUVPlugInVarString, 8, 3,
                    "A human readable error message describing the last error of an operation."),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc ZUVNewsroomGatewayCopyLastSoapFaultParamDesc[] = {
    ZUVPLUGIN_PARAM(
        ZUV_FOURCC('s', 'f', 'f', 'c'), "faultcode", kZUVPlugInVarString, 8, 3,
        "SOAP-conformant field 'faultcode'. 'soap:Client' and 'soap:Server' represent standard values."),
    ZUVPLUGIN_PARAM(
        ZUV_FOURCC('s', 'f', 'f', 's'), "faultstring", kZUVPlugInVarString, 8, 3,
        "SOAP-conformant field 'faultstring'. Represent a human-readable description of the SOAP-fault."),
    ZUVPLUGIN_PARAM(
        ZUV_FOURCC('s', 'f', 'f', 'a'), "faultactor", kZUVPlugInVarString, 8, 3,
        "SOAP-conformant field 'faultactor'. Contains a URI representing the actor of the fault message."),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'f', 'd', 'd'), "detail", kZUVPlugInVarString, 8, 3,
                    "SOAP-conformant field 'detail'. If present (non-empty), this field contains XML data "
                    "describing detailed custom error data."),
    ZUVPLUGIN_PARAMS_END,
};

namespace {

ZUVErr initLibrary(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVPlugIn_init(params);
    const ZUVErr err = ZUVPluginXMLUtilities_init();
    return isError(err) ? reported(entry, err, "Initializing libxml2 library.") : err;
}

ZUVErr freeLibrary(ZUVPlugInEntry *entry) {
    const ZUVErr err = ZUVPluginXMLUtilities_cleanup();
    return isError(err) ? reported(entry, err, "Cleaning up libxml2 library.") : err;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    const ZUVErr err = ZUVNewsroomGatewayPlugin_initInstance(entry);
    if (isError(err)) return reported(entry, err, "While initializing instance of plugin 'NewsroomGateway'.");
    ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogDebug,
                                     "Initialization of plugin instance 'NewsroomGateway' complete.");
    return err;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    ZUVNewsroomGatewayPlugin_cleanupInstance(entry);
    return ZUVPLUGIN_NOERR;
}

// The service selectors need the instance's locals.
template <auto answer>
constexpr Handler withGatewayLocals =
    zuv::plugin::withLocals<ZUVNewsroomGatewayLocals, answer, ZUVPLUGIN_PARAM_ERR>;

ZUVErr getDefaultServiceAddressOf(ZUVNewsroomGatewayLocals *, ZUVPlugInParams *params) {
    return getDefaultServiceAddress(params);
}

// The generated SOAP operations: every selector of the table without a route.
ZUVErr answerOperation(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    if (!localsOf(entry)) return ZUVPLUGIN_PARAM_ERR;
    const ZUVNewsroomGatewayOperationSelector *operation = ZUVNewsroomGateway_operationOfSelector(selector);
    const ZUVErr err = operation->m_function(entry, params);
    if (isError(err)) zuv::newsroom::report(entry, err, "SOAP Operation '%s' failed.", operation->m_name);
    return err;
}

const Route kRoutes[] = {
    {kZUVPlugInSelectorInit, initLibrary},
    {kZUVPlugInSelectorFree, onEntry<freeLibrary>},
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kNewsroomGatewayGetDefaultServiceAddress, withGatewayLocals<getDefaultServiceAddressOf>},
    {kNewsroomGatewaySetHttpServiceUrl, withGatewayLocals<setHttpServiceUrl>},
    {kNewsroomGatewaySetSocket, withGatewayLocals<setSocket>},
    {kNewsroomGatewayGetLastOperationErrorMessage, withGatewayLocals<getLastOperationErrorMessage>},
    {kNewsroomGatewayGetLastSoapFault, withGatewayLocals<getLastSoapFault>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    0,
    4,
    sizeof(ZUVNewsroomGatewayLocals),
    // The factory UUID DCD79DDE-4041-4370-9950-D12A1BC64A74.
    {0xDC, 0xD7, 0x9D, 0xDE, 0x40, 0x41, 0x43, 0x70, 0x99, 0x50, 0xD1, 0x2A, 0x1B, 0xC6, 0x4A, 0x74},
    "NewsroomGateway",
    "SOAP plugin exposing the service 'NewsroomGatewayService': no documentation.",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUV_NEWSROOM_GATEWAY_OPERATION_ROWS,
    ZUVPLUGIN_ROW(kNewsroomGatewayGetDefaultServiceAddress, "getDefaultServiceAddress",
                  ZUVNewsroomGatewayGetDefaultServiceAddressParamDesc, NewsroomGatewayAddressParams,
                  "Returns the address of the endpoint that was" GAP
                  "originally given by the service's WSDL for this" GAP
                  "service. This include hostname, port and path."),
    ZUVPLUGIN_ROW(kNewsroomGatewaySetHttpServiceUrl, "setHttpServiceUrl",
                  ZUVNewsroomGatewaySetHttpServiceUrlParamDesc, NewsroomGatewayTextParams,
                  "Sets the destination URL for HTTP requests. By default" GAP
                  "the HTTP Url consists of 'http://defaultHost/defaultPath'" GAP
                  "as retrieved by 'getDefaultServiceAddress'. You can set" GAP
                  "this to any other URL desired. It would be legal for" GAP
                  "the HTTP-request URL to contain a hostname" GAP
                  "other than the host to which the socket of this" GAP "plugin is actually connected to."),
    ZUVPLUGIN_ROW(kNewsroomGatewaySetSocket, "setSocket", ZUVNewsroomGatewaySetSocketParamDesc,
                  NewsroomGatewaySocketParams,
                  "Sets the socket plugin instance that will be used to" GAP
                  "send/receive HTTP messages. You can either use the" GAP
                  "default host/port configuration defined by this plugin" GAP
                  "or choose to connect to a different location. Note that" GAP
                  "using a different host/port as specified by the" GAP
                  "does not strictly conform to the service's WSDL" GAP
                  "anymore and might conflict with 'SOAPAction' fields" GAP
                  "if they are dependent on the hostname (e.g. expressed" GAP
                  "as an absolute URI beginning with a particular" GAP "hostname)."),
    ZUVPLUGIN_ROW(kNewsroomGatewayGetLastOperationErrorMessage, "getLastOperationErrorMessage",
                  ZUVNewsroomGatewayCopyLastOperationErrorMessageParamDesc, NewsroomGatewayTextParams,
                  "Returns a human-readable error message describing the" GAP
                  "last operation error that occurred. If no error" GAP
                  "occurred, the returned string is empty."),
    ZUVPLUGIN_ROW(kNewsroomGatewayGetLastSoapFault, "getLastSoapFault",
                  ZUVNewsroomGatewayCopyLastSoapFaultParamDesc, NewsroomGatewayFaultParams,
                  "Returns a the last report SOAP-fault that might be" GAP
                  "returned by an operation. If the operation error code" GAP
                  "contained 'ZUVSoapPlugInErrorCodes.SoapFault' then this" GAP
                  "method returns the details of the encountered SOAP" GAP "fault message."),
    ZUVPLUGIN_SELECTORS_END,
};
#undef GAP

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    try {
        return zuv::plugin::dispatch(kRoutes, answerOperation, entry, selector, params);
    } catch (const std::bad_alloc &) {
        return ZUVPLUGIN_MEMALLOC_ERR;
    } catch (...) {
        return ZUVPLUGIN_GENERIC_ERR;
    }
}

} // extern "C"
