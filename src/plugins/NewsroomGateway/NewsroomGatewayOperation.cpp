// The call sequence of the newsroom gateway's operations, and the stores of
// error text it writes into the instance's locals.
#include "plugins/NewsroomGateway/NewsroomGatewayOperation.h"

#include "plugins/NewsroomGateway/NewsroomGatewayReport.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using zuv::newsroom::isError;
using zuv::newsroom::localsOf;
using zuv::newsroom::releaseText;
using zuv::newsroom::reported;
using zuv::plugin::readParam;
using zuv::plugin::writeParam;

constexpr char kSOAPEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kXmlErrorSeparator[] = " XML internal error message : ";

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
    ZUVErr fail(ZUVErr code, const char *context) { return reported(m_self, code, context); }
};

ZUVErr answerOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params, const ZUVNewsroomGatewayOperation &op,
                       char *response) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    char message[512];
    Held held{self, l->m_http};
    held.m_response = response;
    ZUVErr err;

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
        ZUVPlugInEngine_logPlugInMessage(
            self, kZUVLogDebug, "Server response was malformed (XML Schema validation). Issuing user error.");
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
    if (!isError(err))
        err = xml_xpath_set_root_node(self, &held.m_xpath, xmlDocGetRootElement(held.m_xpath.m_doc));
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
                      "While evaluation XPath query for '%s' during validating SOAP response.",
                      op.m_digestName);
        return held.fail(err, message);
    }
    const xmlNodeSetPtr nodes = held.m_xpath.m_result ? held.m_xpath.m_result->nodesetval : nullptr;
    if (!nodes || nodes->nodeNr != 1) {
        setOperationErr(kNewsroomGatewayMalformedResponse);
        ZUVPlugInEngine_logPlugInMessageF(
            self, kZUVLogDebug,
            "Server response was malformed (root-elements check for '%s'). Issuing "
            "user error.",
            op.m_responseName);
        return ZUVPLUGIN_NOERR;
    }
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug,
                                      "SOAP response is a valid response for operaiton '%s'.", op.m_name);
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

ZUVErr runOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params, const ZUVNewsroomGatewayOperation &op) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l || !params) return ZUVPLUGIN_PARAM_ERR;
    char message[512];
    Held held{self, l->m_http};

    if (!l->m_socket || isError(ZUVPlugInEngine_isPlugInInstance(self->m_engine, l->m_socket)))
        return held.fail(ZUVPLUGIN_PARAM_ERR,
                         "Socket plugin instance is not valid. Did you forget to set it?");
    ZUVPlugInParams info{};
    ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, l->m_socket,
                                                              ZUV_FOURCC('g', 'i', 'n', 'f'), &info);
    if (isError(err)) return held.fail(err, "While retrieving info from socket plugin instance.");
    const char *host = readParam<const char *>(&info, 0);

    const ZUVValueRef input =
        readParam<ZUVValueRef>(params, offsetof(NewsroomGatewayOperationParams, m_input));
    if (!input) return held.fail(ZUVPLUGIN_PARAM_ERR, "Input dictionary was null.");

    uint32_t length = 0;
    err = op.m_preflight(self, input, 0, &length);
    if (isError(err)) {
        std::snprintf(message, sizeof message, "Could not handle request preflight for element '%s'.",
                      op.m_name);
        return held.fail(err, message);
    }
    const size_t headLength = std::strlen(op.m_head),
                 tailLength = std::strlen(kZUVNewsroomGateway_EnvelopeTail);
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
        std::snprintf(message, sizeof message, "Could not handle request assembly for element '%s'.",
                      op.m_name);
        return held.fail(err, message);
    }
    std::strcat(held.m_request, kZUVNewsroomGateway_EnvelopeTail);
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug,
                                      "User input is valid and SOAP string length would be: %lu",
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
    ZUVPlugInEngine_logPlugInMessageF(self, kZUVLogDebug, "SOAP response from server: '%s'.",
                                      held.m_response);

    err = ZUVPlugInEngine_memFree(self, held.m_request);
    held.m_request = nullptr;
    if (isError(err)) return held.fail(err, "While cleaning up soap_request_buffer.");

    // The answer is handed over with its text.
    char *response = held.m_response;
    held.m_response = nullptr;
    return answerOperation(self, params, op, response);
}

} // namespace

extern "C" {

ZUVErr ZUVNewsroomGateway_copyText(ZUVPlugInEntry *self, const char *text, size_t length, char **out) {
    if (!self || !out || (length && !text)) return ZUVPLUGIN_PARAM_ERR;
    if (length >= UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    void *block = nullptr;
    const ZUVErr err = ZUVPlugInEnginePrv_memAlloc(self, uint32_t(length + 1), &block, __FILE__, __LINE__);
    if (isError(err) || !block) return isError(err) ? err : ZUVPLUGIN_MEMALLOC_ERR;
    std::memset(block, 0, length + 1);
    if (length) std::memcpy(block, text, length);
    *out = static_cast<char *>(block);
    return ZUVPLUGIN_NOERR;
}

void ZUVNewsroomGateway_releaseErrorTexts(ZUVPlugInEntry *self) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l) return;
    for (char **field : {&l->m_lastXmlErrorMessage, &l->m_lastOperationErrorMessage, &l->m_faultCode,
                         &l->m_faultString, &l->m_faultActor, &l->m_faultDetail})
        releaseText(self, field);
}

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
    if (isError(ZUVNewsroomGateway_copyText(self, text, std::strlen(text), &l->m_lastXmlErrorMessage)))
        std::fputs("Could not allocate buffer for internal libxml2 message buffer.", stderr);
}

void ZUVSoapPlugInSetLastOperationErrorMessage_priv(ZUVPlugInEntry *self, const char *text,
                                                    uint8_t appendXmlError) {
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
    const ZUVErr err = size < UINT32_MAX
                           ? ZUVPlugInEnginePrv_memAlloc(self, uint32_t(size), &block, __FILE__, __LINE__)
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
        std::memcpy(message + textLength + sizeof kXmlErrorSeparator - 1, l->m_lastXmlErrorMessage,
                    xmlLength);
    }
    l->m_lastOperationErrorMessage = message;
}

ZUVErr ZUVNewsroomGateway_runOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params,
                                       const ZUVNewsroomGatewayOperation *operation) {
    if (!operation) return ZUVPLUGIN_PARAM_ERR;
    return runOperation(self, params, *operation);
}

ZUVErr ZUVNewsroomGateway_answerOperation(ZUVPlugInEntry *self, ZUVPlugInParams *params,
                                          const ZUVNewsroomGatewayOperation *operation, char *response) {
    ZUVNewsroomGatewayLocals *l = localsOf(self);
    if (!l || !params || !operation || !response) return ZUVPLUGIN_PARAM_ERR;
    return answerOperation(self, params, *operation, response);
}

} // extern "C"
