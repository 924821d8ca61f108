// The "NewsroomGateway" bundle: instance set-up and tear-down, the service
// selectors, the two stores of error text, and the call sequence every
// web-service operation runs.
#include "NewsroomGatewayPlugIn.h"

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
constexpr char kSOAPEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kXmlErrorSeparator[] = " XML internal error message : ";

bool isError(ZUVErr code) {
    return (code & 0x80000000u) != 0;
}

ZUVErr report(ZUVPlugInEntry *self, ZUVErr code, const char *context) {
    ZUVPlugInSOAPUtilities_logEncounteredError(self, code, context);
    return code;
}

ZUVNewsroomGatewayLocals *localsOf(ZUVPlugInEntry *self) {
    return self ? static_cast<ZUVNewsroomGatewayLocals *>(self->m_locals) : nullptr;
}

// A managed, zero-filled copy of text (length bytes and a terminating zero).
ZUVErr copyText(ZUVPlugInEntry *self, const char *text, size_t length, char **out, const char *file, int line) {
    if (length >= UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    void *block = nullptr;
    const ZUVErr err = ZUVPlugInEnginePrv_memAlloc(self, uint32_t(length + 1), &block, file, uint32_t(line));
    if (isError(err) || !block) return isError(err) ? err : ZUVPLUGIN_MEMALLOC_ERR;
    std::memset(block, 0, length + 1);
    if (length) std::memcpy(block, text, length);
    *out = static_cast<char *>(block);
    return ZUVPLUGIN_NOERR;
}
#define COPY_TEXT(self, text, length, out) copyText(self, text, length, out, __FILE__, __LINE__)

void releaseText(ZUVPlugInEntry *self, char **field) {
    if (*field) ZUVPlugInEngine_memFree(self, *field);
    *field = nullptr;
}

void saveXmlErrorToLocals(void *instance, const char *text);

} // namespace

extern "C" {

void save_xml_error_to_locals(ZUVPlugInEntry *self, const char *text) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) {
        std::fputs("Cannot handle libxml2 error. Plugin instance is null.", stderr);
        return;
    }
    if (!text) {
        std::fputs("Cannot handle libxml2 error. Error message is null.", stderr);
        return;
    }
    releaseText(self, &l->m_lastXmlErrorMessage);
    if (isError(COPY_TEXT(self, text, std::strlen(text), &l->m_lastXmlErrorMessage)))
        std::fputs("Could not allocate buffer for internal libxml2 message buffer.", stderr);
}

void ZUVSoapPlugInSetLastOperationErrorMessage_priv(ZUVPlugInEntry *self, const char *text, uint8_t appendXmlError) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) {
        std::fputs("Error, this pointer is NULL.", stderr);
        return;
    }
    if (!text) {
        std::fputs("error, str to update error message is NULL.", stderr);
        return;
    }
    if (l->m_lastOperationErrorMessage &&
        isError(ZUVPlugInEngine_memFree(self, l->m_lastOperationErrorMessage)))
        std::fputs("Error, engine could not free memory of last operation message buffer.", stderr);
    l->m_lastOperationErrorMessage = nullptr;
    const bool append = appendXmlError && l->m_lastXmlErrorMessage;
    const size_t textLength = std::strlen(text);
    const size_t xmlLength = append ? std::strlen(l->m_lastXmlErrorMessage) : 0;
    const size_t size = append ? textLength + xmlLength + sizeof kXmlErrorSeparator : textLength + 1;
    void *block = nullptr;
    const ZUVErr err =
        size < UINT32_MAX ? ZUVPlugInEnginePrv_memAlloc(self, uint32_t(size), &block, __FILE__, __LINE__)
                          : ZUVPLUGIN_MEMALLOC_ERR;
    if (isError(err) || !block) {
        std::fputs("Could not allocate buffer for internal last operation error message.", stderr);
        return;
    }
    char *message = static_cast<char *>(block);
    std::memset(message, 0, size);
    std::memcpy(message, text, textLength);
    if (append) {
        std::memcpy(message + textLength, kXmlErrorSeparator, sizeof kXmlErrorSeparator - 1);
        std::memcpy(message + textLength + sizeof kXmlErrorSeparator - 1, l->m_lastXmlErrorMessage, xmlLength);
    }
    l->m_lastOperationErrorMessage = message;
}

ZUVErr ZUVNewsroomGatewayPlugin_cleanupInstance(ZUVPlugInEntry *self) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    for (char **field : {&l->m_requestUrl, &l->m_lastXmlErrorMessage, &l->m_lastOperationErrorMessage,
                         &l->m_faultCode, &l->m_faultString, &l->m_faultActor, &l->m_faultDetail})
        releaseText(self, field);
    const ZUVErr err = ZUVPlugInSOAPUtilities_CleanupCommon(self, l->m_http, &l->m_schema);
    l->m_http = nullptr;
    return err;
}

ZUVErr ZUVNewsroomGatewayPlugin_initInstance(ZUVPlugInEntry *self) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    l->m_xmlErrorSink.m_callback = saveXmlErrorToLocals;
    l->m_xmlErrorSink.m_userData = self;
    ZUVErr err = ZUVPlugInSOAPUtilities_InitCommon(self, "master.xsd", &l->m_xmlErrorSink, &l->m_http, &l->m_schema);
    const char *failure = "While initializing common ZUV SOAP Plugin.";
    if (!isError(err)) {
        char url[sizeof "http://" + sizeof kDefaultHost + sizeof kDefaultPath];
        std::snprintf(url, sizeof url, "http://%s%s", kDefaultHost, kDefaultPath);
        err = COPY_TEXT(self, url, std::strlen(url), &l->m_requestUrl);
        failure = "Could not allocate memory for request-url.";
    }
    if (!isError(err)) {
        err = COPY_TEXT(self, "", 0, &l->m_lastOperationErrorMessage);
        failure = "Could not allocate initial buffer for last operation error message.";
    }
    if (isError(err)) {
        report(self, err, failure);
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
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_hostname), static_cast<const char *>(kDefaultHost));
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_port), kDefaultPort);
    writeParam(params, offsetof(NewsroomGatewayAddressParams, m_path), static_cast<const char *>(kDefaultPath));
    return ZUVPLUGIN_NOERR;
}

ZUVErr setHttpServiceUrl(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    const char *url = params ? readParam<const char *>(params, 0) : nullptr;
    if (!url) return ZUVPLUGIN_PARAM_ERR;
    // The new copy is made first, so that a failed allocation keeps the old URL.
    char *copy = nullptr;
    ZUVErr err = COPY_TEXT(self, url, std::strlen(url), &copy);
    if (isError(err)) return report(self, err, "Could not allocate memory for request-url.");
    if (l->m_requestUrl) {
        err = ZUVPlugInEngine_memFree(self, l->m_requestUrl);
        if (isError(err)) {
            ZUVPlugInEngine_memFree(self, copy);
            return report(self, err, "Could not free memory of old http request url.");
        }
    }
    l->m_requestUrl = copy;
    return ZUVPLUGIN_NOERR;
}

ZUVErr setSocket(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    ZUVPlugInEntry *socket = params ? readParam<ZUVPlugInEntry *>(params, 0) : nullptr;
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(self->m_engine, socket);
    if (isError(err)) return report(self, err, "Socket plugin instance is not valid.");
    l->m_socket = socket;
    ZUVPlugInParams block{};
    writeParam(&block, 0, socket);
    err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, l->m_http, ZUV_FOURCC('s', 's', 'o', 'k'),
                                                       &block);
    if (isError(err)) return report(self, err, "While setting socket for HTTP plugin.");
    return err;
}

ZUVErr getLastOperationErrorMessage(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    const char *message = l->m_lastOperationErrorMessage ? l->m_lastOperationErrorMessage : "";
    char *copy = nullptr;
    const ZUVErr err = COPY_TEXT(self, message, std::strlen(message), &copy);
    if (isError(err)) return report(self, err, "While allocating buffer for last operation error message return value.");
    writeParam(params, 0, copy);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getLastSoapFault(ZUVPlugInEntry *self, ZUVNewsroomGatewayLocals *l, ZUVPlugInParams *params) {
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    const char *fields[] = {l->m_faultCode, l->m_faultString, l->m_faultActor, l->m_faultDetail};
    for (int i = 0; i < 4; ++i) {
        char *copy = nullptr;
        const ZUVErr err = COPY_TEXT(self, fields[i] ? fields[i] : "", fields[i] ? std::strlen(fields[i]) : 0, &copy);
        if (isError(err))
            return report(self, err, i < 3 ? "While allocating copy buffer for soap element return."
                                           : "While allocating copz buffer for soap element return.");
        writeParam(params, uint32_t(i * sizeof(char *)), copy);
    }
    return ZUVPLUGIN_NOERR;
}

// ---- the operation call sequence ----

using PreflightFunction = ZUVErr (*)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, uint32_t *);
using AssemblyFunction = ZUVErr (*)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, char *);

// What one operation changes in the sequence.
struct Operation {
    const char *m_name;
    const char *m_responseName;
    const char *m_digestName; // the response element's handler, as its messages name it
    const char *m_head;
    PreflightFunction m_preflight;
    AssemblyFunction m_assembly;
    ZUVNewsroomGatewayDigestHandler m_digest;
};

// The request text, the response text and the XPath work record an operation holds.
struct Held {
    ZUVPlugInEntry *m_self;
    ZUVPlugInEntry *m_http;
    char *m_request = nullptr;
    char *m_response = nullptr;
    ZUVPlugInXPathData m_xpath{};

    ~Held() {
        if (m_request) ZUVPlugInEngine_memFree(m_self, m_request);
        if (m_response) ZUVPlugInEngine_memFree(m_http, m_response);
        ZUVPlugInXPathData_free(m_self, &m_xpath);
    }
    ZUVErr fail(ZUVErr code, const char *context) { return report(m_self, code, context); }
};

ZUVErr runOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params, const Operation &op) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l || !params) return ZUVPLUGIN_PARAM_ERR;
    char message[512];
    Held held{self, l->m_http};

    if (!l->m_socket || isError(ZUVPlugInEngine_isPlugInInstance(self->m_engine, l->m_socket)))
        return held.fail(ZUVPLUGIN_PARAM_ERR, "Socket plugin instance is not valid. Did you forget to set it?");
    ZUVPlugInParams info{};
    ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, l->m_socket,
                                                              ZUV_FOURCC('g', 'i', 'n', 'f'), &info);
    if (isError(err)) return held.fail(err, "While retrieving info from socket plugin instance.");
    const char *host = readParam<const char *>(&info, 0);

    const ZUVValueRef input = readParam<ZUVValueRef>(params, offsetof(NewsroomGatewayOperationParams, m_input));
    if (!input) return held.fail(ZUVPLUGIN_PARAM_ERR, "Input dictionary was null.");

    uint32_t length = 0;
    err = op.m_preflight(self, input, 0, &length);
    if (isError(err)) {
        std::snprintf(message, sizeof message, "Could not handle request preflight for element '%s'.", op.m_name);
        return held.fail(err, message);
    }
    const size_t headLength = std::strlen(op.m_head), tailLength = std::strlen(kZUVNewsroomGateway_EnvelopeTail);
    const uint64_t size = uint64_t(length) + headLength + tailLength + 1;
    void *block = nullptr;
    err = size < UINT32_MAX ? ZUVPlugInEnginePrv_memAlloc(self, uint32_t(size), &block, __FILE__, __LINE__)
                            : ZUVPLUGIN_MEMALLOC_ERR;
    if (isError(err) || !block) {
        std::snprintf(message, sizeof message,
                      "Could not allocate memory for SOAP msg in current_operation '%s'.", op.m_name);
        return held.fail(isError(err) ? err : ZUVPLUGIN_MEMALLOC_ERR, message);
    }
    held.m_request = static_cast<char *>(block);
    std::memset(held.m_request, 0, size);
    std::memcpy(held.m_request, op.m_head, headLength);
    err = op.m_assembly(self, input, 0, held.m_request);
    if (isError(err)) {
        std::snprintf(message, sizeof message, "Could not handle request assembly for element '%s'.", op.m_name);
        return held.fail(err, message);
    }
    std::strcat(held.m_request, kZUVNewsroomGateway_EnvelopeTail);
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug, "User input is valid and SOAP string length would be: %lu",
                                      static_cast<unsigned long>(size - 1));
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug, "Generated SOAP message: %s", held.m_request);

    err = ZUVPlugInXPathData_init(self, &held.m_xpath);
    if (isError(err)) return held.fail(err, "While initializing xml xpath_data.");
    err = xml_parse_memory(self, held.m_request, uint32_t(size - 1), &held.m_xpath.m_doc);
    if (isError(err)) return held.fail(err, "While parsing memory into XML tree.");
    uint32_t valid = 0;
    err = xml_schema_validate_doc(self, &l->m_schema, held.m_xpath.m_doc, &valid);
    if (isError(err)) return held.fail(err, "While trying to validate generated SOAP request.");
    if (!valid) {
        ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogError,
                                          "SOAP request '%s' did not validate internally. This is a serious "
                                          "consistency error.",
                                          held.m_request);
        return ZUVPLUGIN_GENERIC_ERR;
    }
    ZUVPlugInEngine_logPlugInMessage(self, kZUVLogDebug, "Generated SOAP did validate successfully.");
    err = ZUVPlugInXPathData_free(self, &held.m_xpath);
    if (isError(err)) return held.fail(err, "While cleaning up xpath data.");

    err = ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(self, l->m_http, host, "\"\"", l->m_requestUrl,
                                                         held.m_request, &held.m_response);
    // An exchange that ends without a response text has not brought an answer.
    if (!isError(err) && !held.m_response) err = ZUVPLUGIN_GENERIC_ERR;
    if (isError(err)) return held.fail(err, "Could not send/receive HTTP SOAP messages.");
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug, "SOAP response from server: '%s'.", held.m_response);

    err = ZUVPlugInEngine_memFree(self, held.m_request);
    held.m_request = nullptr;
    if (isError(err)) return held.fail(err, "While cleaning up soap_request_buffer.");

    err = ZUVPlugInXPathData_init(self, &held.m_xpath);
    if (isError(err)) return held.fail(err, "While initializing XPath data before SOAP response validation.");
    const size_t responseLength = std::strlen(held.m_response);
    err = responseLength < UINT32_MAX
              ? xml_parse_memory(self, held.m_response, uint32_t(responseLength), &held.m_xpath.m_doc)
              : ZUVPLUGIN_GENERIC_ERR;
    if (isError(err)) return held.fail(err, "While parsing SOAP response into XML (from memory).");

    uint8_t responseValid = 0;
    err = ZUVPlugInSOAPUtilities_ValidateSOAPResponse(self, &held.m_xpath, &l->m_schema, &responseValid);
    if (isError(err)) return held.fail(err, "SOAP response validation could not be executed properly.");
    const auto setOperationErr = [&](int32_t word) {
        writeParam(params, offsetof(NewsroomGatewayOperationParams, m_operationErr), word);
    };
    if (!responseValid) {
        setOperationErr(kNewsroomGatewayMalformedResponse);
        ZUVPlugInEngine_logPlugInMessage(self, kZUVLogDebug,
                                         "Server response was malformed (XML Schema validation). Issuing user error.");
        static const char kPrefix[] = "The response from the server could not be validated. Server reponse: ";
        char *text = static_cast<char *>(std::malloc(sizeof kPrefix + responseLength));
        if (text) {
            std::memcpy(text, kPrefix, sizeof kPrefix - 1);
            std::memcpy(text + sizeof kPrefix - 1, held.m_response, responseLength + 1);
            ZUVSoapPlugInSetLastOperationErrorMessage_priv(self, text, 1);
            std::free(text);
        }
        return ZUVPLUGIN_NOERR;
    }

    err = xml_xpath_create_context(self, &held.m_xpath);
    if (!isError(err)) err = xml_xpath_set_root_node(self, &held.m_xpath, xmlDocGetRootElement(held.m_xpath.m_doc));
    if (isError(err)) return held.fail(err, "While creating XPath context during SOAP response processing.");

    uint8_t isFault = 0;
    err = ZUVPlugInSOAPUtilities_CheckResponseForSOAPFault_1_1(self, &held.m_xpath, &isFault, &l->m_faultCode,
                                                               &l->m_faultString, &l->m_faultActor,
                                                               &l->m_faultDetail);
    if (isError(err)) return held.fail(err, "Checking for SOAP 1.1. fault failed.");
    if (isFault) {
        setOperationErr(kNewsroomGatewaySoapFault);
        static const char kFormat[] =
            "Operation '%s' returned a SOAP fault: '%s'. Call 'getLastSoapFault()' for more details.";
        const char *faultString = l->m_faultString ? l->m_faultString : "";
        const size_t textSize = sizeof kFormat + std::strlen(op.m_name) + std::strlen(faultString);
        char *text = static_cast<char *>(std::malloc(textSize));
        if (text) {
            std::snprintf(text, textSize, kFormat, op.m_name, faultString);
            ZUVSoapPlugInSetLastOperationErrorMessage_priv(self, text, 1);
            std::free(text);
        }
        return err;
    }

    char expression[1024];
    std::snprintf(expression, sizeof expression,
                  "//*[local-name() = 'Body' and namespace-uri() = '%s']/*[local-name() = '%s' and "
                  "namespace-uri() = '%s']",
                  kSOAPEnvelopeNamespace, op.m_responseName, kZUVNewsroomGateway_ServiceNamespace);
    held.m_xpath.m_expression = expression;
    err = xml_xpath_evaluate(self, &held.m_xpath);
    if (isError(err)) {
        std::snprintf(message, sizeof message,
                      "While evaluation XPath query for '%s' during validating SOAP response.", op.m_digestName);
        return held.fail(err, message);
    }
    const xmlNodeSetPtr nodes = held.m_xpath.m_result ? held.m_xpath.m_result->nodesetval : nullptr;
    if (!nodes || nodes->nodeNr != 1) {
        setOperationErr(kNewsroomGatewayMalformedResponse);
        ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug,
                                          "Server response was malformed (root-elements check for '%s'). Issuing "
                                          "user error.",
                                          op.m_responseName);
        return ZUVPLUGIN_NOERR;
    }
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug, "SOAP response is a valid response for operaiton '%s'.",
                                      op.m_name);
    xmlNodePtr body = nodes->nodeTab[0]->parent;

    const ZUVValueRef result = zuv::createValueRef(zuv::Value(zuv::Value::Dictionary{}));
    if (!result) return held.fail(ZUVPLUGIN_MEMALLOC_ERR, "Could not allocate the result dictionary.");
    writeParam(params, offsetof(NewsroomGatewayOperationParams, m_result), result);
    const ZUVErr digestErr = op.m_digest(self, &held.m_xpath, body, 0, result);
    const ZUVErr releaseErr = ZUVPlugInEngine_memFree(l->m_http, held.m_response);
    held.m_response = nullptr;
    if (isError(digestErr)) {
        std::snprintf(message, sizeof message, "Could not handle response digest for element '%s'.",
                      op.m_responseName);
        return held.fail(digestErr, message);
    }
    if (isError(releaseErr))
        return held.fail(ZUVPLUGIN_GENERIC_ERR, "Internal errorr: Could not cleanup SOAP response buffer.");
    err = ZUVPlugInXPathData_free(self, &held.m_xpath);
    if (isError(err)) return held.fail(err, "While cleaning up xpath data.");
    return ZUVPLUGIN_NOERR;
}

} // namespace

extern "C" {

ZUVErr ZUVNewsroomGatewayPlugin_priv_Operation_roMetadataReplace(ZUVPlugInEntry *self, ZUVPlugInParams *params) {
    static const Operation operation = {
        "roMetadataReplace",
        "roMetadataReplaceResponse",
        "roMetadataReplaceResponse_ns1_roMetadataReplaceResponse",
        kZUVNewsroomGateway_EnvelopeHeadA,
        ZUVNewsroomGateway_priv_request_preflight_handle_roMetadataReplace_ns1_roMetadataReplace,
        ZUVNewsroomGateway_priv_request_assembly_handle_roMetadataReplace_ns1_roMetadataReplace,
        ZUVNewsroomGateway_priv_response_digest_handle_roMetadataReplaceResponse_ns1_roMetadataReplaceResponse,
    };
    return runOperation(self, params, operation);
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
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 's', 'g', ' '), "message", kZUVPlugInVarString, 8, 1, "last error message"),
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
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'e', 'r', 'r'), "operation_err", kZUVPlugInVarInt32, 4, 1, "operation error"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kZUVPlugInSelectorInit: {
        ZUVPlugIn_init(params);
        const ZUVErr err = ZUVPluginXMLUtilities_init();
        return isError(err) ? report(entry, err, "Initializing libxml2 library.") : err;
    }
    case kZUVPlugInSelectorFree: {
        ZUVPlugIn_stamp(params);
        const ZUVErr err = ZUVPluginXMLUtilities_cleanup();
        return isError(err) ? report(entry, err, "Cleaning up libxml2 library.") : err;
    }
    case kZUVPlugInSelectorInitInstance: {
        ZUVPlugIn_stamp(params);
        const ZUVErr err = ZUVNewsroomGatewayPlugin_initInstance(entry);
        if (isError(err)) return report(entry, err, "While initializing instance of plugin 'NewsroomGateway'.");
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
    case kNewsroomGatewayGetDefaultServiceAddress: return getDefaultServiceAddress(params);
    case kNewsroomGatewaySetHttpServiceUrl: return setHttpServiceUrl(entry, l, params);
    case kNewsroomGatewaySetSocket: return setSocket(entry, l, params);
    case kNewsroomGatewayGetLastOperationErrorMessage: return getLastOperationErrorMessage(entry, l, params);
    case kNewsroomGatewayGetLastSoapFault: return getLastSoapFault(entry, l, params);
    }
    const ZUVErr err = ZUVNewsroomGatewayPlugin_priv_Operation_roMetadataReplace(entry, params);
    return isError(err) ? report(entry, err, "SOAP Operation 'roMetadataReplace' failed.") : err;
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
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewayGetDefaultServiceAddress, "getDefaultServiceAddress", addressParams,
                           sizeof(NewsroomGatewayAddressParams), "the default address of the service"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewaySetHttpServiceUrl, "setHttpServiceUrl", urlParams,
                           sizeof(NewsroomGatewayTextParams), "the URL requests are posted to"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewaySetSocket, "setSocket", socketParams, sizeof(NewsroomGatewaySocketParams),
                           "the socket instance to talk through"),
    ZUVPLUGIN_SELECTOR_ROW(kNewsroomGatewayGetLastOperationErrorMessage, "getLastOperationErrorMessage",
                           messageParams, sizeof(NewsroomGatewayTextParams), "the last operation error message"),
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
