// A response of the newsroom gateway as the service's answer would bring it:
// the first byte picks the operation, the second how the answer is read; the
// rest is the answer's text.
// - Even: the text is the exchange's answer, run through the operation's steps
//   from the parse on (schema check, SOAP fault, the response element, the
//   digest). A call that fails hands over no result or an empty one; an
//   answer read whole holds exactly the response element's key; a malformed
//   answer or a fault hands over none and sets the operation error word.
// - Odd: the response's top-level handler runs on the parsed text without the
//   schema check (the digest meets what validation refuses), with the SOAP
//   Body as context node; a failed digest leaves the dictionary empty.
#include "plugins/fuzz/NewsroomGatewayFuzzEntries.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char kBodyQuery[] =
    "/*[local-name() = 'Envelope' and namespace-uri() = 'http://schemas.xmlsoap.org/soap/envelope/']"
    "/*[local-name() = 'Body' and namespace-uri() = 'http://schemas.xmlsoap.org/soap/envelope/']";

bool isError(ZUVErr code) {
    return (code & 0x80000000u) != 0;
}

// The dictionary holds exactly the response element's key.
bool holdsOnly(const zuv::Value &dictionary, const char *key) {
    return dictionary.isDictionary() && dictionary.size() == 1 && dictionary.find(key);
}

void throughTheOperation(zuv::fuzz::NewsroomGatewayEntries &e, const ZUVNewsroomGatewayResponseOperation &response,
                         const std::string &text) {
    ZUVPlugInEntry *self = &e.instance;
    const std::string responseName = response.m_name;
    const std::string name = responseName.substr(0, responseName.size() - std::strlen("Response"));
    const std::string digestName = responseName + "_ns1_" + responseName;
    const ZUVNewsroomGatewayOperation operation = {name.c_str(), response.m_name, digestName.c_str(), nullptr,
                                                   nullptr,      nullptr,         response.m_handler};
    char *answer = nullptr;
    if (ZUVNewsroomGateway_copyText(self, text.data(), text.size(), &answer) != ZUVPLUGIN_NOERR) abort();

    ZUVPlugInParams params{};
    uint8_t *block = reinterpret_cast<uint8_t *>(&params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
    const zuv::Value input{zuv::Value::Dictionary{}};
    const ZUVValueRef inputRef = zuv::createValueRef(input);
    std::memcpy(block + offsetof(NewsroomGatewayOperationParams, m_input), &inputRef, sizeof inputRef);
    const ZUVErr err = ZUVNewsroomGateway_answerOperation(self, &params, &operation, answer);
    ZUVValueRef result = nullptr;
    int32_t word = 0;
    std::memcpy(&result, block + offsetof(NewsroomGatewayOperationParams, m_result), sizeof result);
    std::memcpy(&word, block + offsetof(NewsroomGatewayOperationParams, m_operationErr), sizeof word);

    bool sound;
    if (isError(err))
        sound = word == 0 && (!result || zuv::valueOf(result)->size() == 0);
    else if (word == 0)
        sound = result && holdsOnly(*zuv::valueOf(result), response.m_name);
    else
        sound = !result && (word == kNewsroomGatewayMalformedResponse || word == kNewsroomGatewaySoapFault);
    if (!sound) abort();
    if (result) ZUVValueRelease(result);
    ZUVValueRelease(inputRef);
    ZUVNewsroomGateway_releaseErrorTexts(self);
}

void withoutTheSchema(zuv::fuzz::NewsroomGatewayEntries &e, const ZUVNewsroomGatewayResponseOperation &op,
                      const std::string &text) {
    ZUVPlugInEntry *self = &e.instance;
    ZUVPlugInXPathData response;
    if (ZUVPlugInXPathData_init(self, &response) != ZUVPLUGIN_NOERR) abort();
    if (xml_parse_memory(self, text.c_str(), uint32_t(text.size()), &response.m_doc) == ZUVPLUGIN_NOERR &&
        xml_xpath_create_context(self, &response) == ZUVPLUGIN_NOERR) {
        response.m_expression = kBodyQuery;
        if (xml_xpath_evaluate(self, &response) == ZUVPLUGIN_NOERR && response.m_result->nodesetval &&
            response.m_result->nodesetval->nodeNr > 0) {
            xmlNodePtr body = response.m_result->nodesetval->nodeTab[0];
            ZUVValueRef out = zuv::createValueRef(zuv::Value(zuv::Value::Dictionary{}));
            if (!out) abort();
            const ZUVErr err = op.m_handler(self, &response, body, 0, out);
            const zuv::Value &dictionary = *zuv::valueOf(out);
            if (err != ZUVPLUGIN_NOERR ? dictionary.size() != 0 : !holdsOnly(dictionary, op.m_name)) abort();
            ZUVValueRelease(out);
        }
    }
    ZUVPlugInXPathData_free(self, &response);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 256 * 1024) return 0;
    zuv::fuzz::NewsroomGatewayEntries &e = zuv::fuzz::NewsroomGatewayEntries::shared();
    const ZUVNewsroomGatewayResponseOperation &op =
        kZUVNewsroomGateway_ResponseOperations[data[0] % kZUVNewsroomGateway_ResponseOperationCount];
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    if (data[1] & 1)
        withoutTheSchema(e, op, text);
    else
        throughTheOperation(e, op, text);
    return 0;
}
