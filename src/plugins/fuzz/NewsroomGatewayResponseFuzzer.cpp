// A response of the newsroom gateway as the service's answer would bring it:
// the first byte picks the response, the second whether the answer is
// validated against the generated master.xsd first (without it, the digest
// meets what validation refuses); the rest is the envelope, parsed with the
// limits of every answer. The response's top-level handler runs with the SOAP
// Body as context node; a failed digest leaves the operation's dictionary
// empty, a good one holds exactly the response element's key.
#include "NewsroomGatewayFuzzEntries.h"
#include "NewsroomGatewayResponse.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char kBodyQuery[] =
    "/*[local-name() = 'Envelope' and namespace-uri() = 'http://schemas.xmlsoap.org/soap/envelope/']"
    "/*[local-name() = 'Body' and namespace-uri() = 'http://schemas.xmlsoap.org/soap/envelope/']";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 256 * 1024) return 0;
    zuv::fuzz::NewsroomGatewayEntries &e = zuv::fuzz::NewsroomGatewayEntries::shared();
    ZUVPlugInEntry *self = &e.instance;
    const ZUVNewsroomGatewayResponseOperation &op =
        kZUVNewsroomGateway_ResponseOperations[data[0] % kZUVNewsroomGateway_ResponseOperationCount];
    const bool validate = data[1] & 1;
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    ZUVPlugInXPathData response;
    if (ZUVPlugInXPathData_init(self, &response) != ZUVPLUGIN_NOERR) abort();
    if (xml_parse_memory(self, text.c_str(), uint32_t(text.size()), &response.m_doc) != ZUVPLUGIN_NOERR)
        return 0;
    uint32_t valid = 1;
    if (validate && xml_schema_validate_doc(self, &e.schema, response.m_doc, &valid) != ZUVPLUGIN_NOERR)
        valid = 0;
    if (valid && xml_xpath_create_context(self, &response) == ZUVPLUGIN_NOERR) {
        response.m_expression = kBodyQuery;
        if (xml_xpath_evaluate(self, &response) == ZUVPLUGIN_NOERR && response.m_result->nodesetval &&
            response.m_result->nodesetval->nodeNr > 0) {
            xmlNodePtr body = response.m_result->nodesetval->nodeTab[0];
            ZUVValueRef out = zuv::createValueRef(zuv::Value(zuv::Value::Dictionary{}));
            if (!out) abort();
            const ZUVErr err = op.m_handler(self, &response, body, 0, out);
            const zuv::Value &dictionary = *zuv::valueOf(out);
            if (err != ZUVPLUGIN_NOERR ? dictionary.size() != 0
                                       : dictionary.size() != 1 || !dictionary.find(op.m_name))
                abort();
            ZUVValueRelease(out);
        }
    }
    ZUVPlugInXPathData_free(self, &response);
    return 0;
}
