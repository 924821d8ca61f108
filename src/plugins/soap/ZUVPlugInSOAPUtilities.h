// The SOAP runtime of SOAP client plug-ins: the per-instance "HTTP" plug-in
// instance and schema record, one SOAP exchange over HTTP, validation of an
// answer, the SOAP 1.1 fault check, the common error report, and the
// conversions between values and XML text.
#pragma once

#include "plugins/soap/ZUVPlugInXMLUtilities.h"
#include "platform/base/ZUVValueRef.h"

ZUV_EXTERN_C_BEGIN

// The five characters XML escapes and their entity references, in escaping order.
typedef struct ZUVPlugInSOAPUtilitiesEntity {
    const char *m_character;
    const char *m_reference;
} ZUVPlugInSOAPUtilitiesEntity;
ZUV_EXPORT extern const ZUVPlugInSOAPUtilitiesEntity kZUVPlugInSOAPUtilities_EntityTable[5];

// Number hints: the integer form (signed 64-bit) or the floating-point form.
enum { kZUVPlugInSOAPNumberHintFloat = 0, kZUVPlugInSOAPNumberHintInteger = 1 };

ZUV_EXPORT void ZUVPlugInSOAPUtilities_logEncounteredError(ZUVPlugInEntry *self, ZUVErr code, const char *context);

ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_InitCommon(ZUVPlugInEntry *self, const char *schemaResource,
                                                    ZUVPlugInXMLNotifier *notifier, ZUVPlugInEntry **outHTTP,
                                                    ZUVPlugInXMLSchemaData *schema);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_CleanupCommon(ZUVPlugInEntry *self, ZUVPlugInEntry *http,
                                                       ZUVPlugInXMLSchemaData *schema);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(ZUVPlugInEntry *self, ZUVPlugInEntry *http,
                                                                const char *host, const char *soapAction,
                                                                const char *url, const char *body,
                                                                char **outResponse);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_ValidateSOAPResponse(ZUVPlugInEntry *self, ZUVPlugInXPathData *response,
                                                              ZUVPlugInXMLSchemaData *schema, uint8_t *outValid);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_CheckResponseForSOAPFault_1_1(ZUVPlugInEntry *self,
                                                                       ZUVPlugInXPathData *response,
                                                                       uint8_t *outIsFault, char **faultCode,
                                                                       char **faultString, char **faultActor,
                                                                       char **faultDetail);

ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8EscapedXMLString(ZUVPlugInEntry *self,
                                                                                 ZUVValueRef string,
                                                                                 uint32_t *outSize);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_stringContainsEntitiesToEscape(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                        uint8_t *outFlag);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_createStringByEscapingEntities(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                        ZUVValueRef *outString);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8UnescapedXMLString(ZUVPlugInEntry *self,
                                                                                   ZUVValueRef string,
                                                                                   uint32_t *outSize);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_stringContainsEntitiesToUnescape(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                          uint8_t *outFlag);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_createStringByUnescapingEntities(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                          ZUVValueRef *outString);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_strLengthForCFNumber(ZUVPlugInEntry *self, ZUVValueRef number,
                                                              int32_t hint, uint32_t *outLength);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_printCFNumberToStr(ZUVPlugInEntry *self, ZUVValueRef number, int32_t hint,
                                                            char *buffer);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_CreateCFNumberFromXMLNode(ZUVPlugInEntry *self, int32_t hint,
                                                                   xmlNodePtr node, ZUVValueRef *outNumber);
// The boolean handed out is one of two shared values, retained for the caller.
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_CreateCFBooleanFromXMLNode(ZUVPlugInEntry *self, xmlNodePtr node,
                                                                    ZUVValueRef *outBoolean);
ZUV_EXPORT ZUVErr ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(ZUVPlugInEntry *self, xmlNodePtr node,
                                                                   uint8_t subtree, uint8_t unescape,
                                                                   ZUVValueRef *outString);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <string>

namespace zuv::soap {

// The escaping functions above on text the caller holds, without a value made around it.
ZUVErr maximumStrLengthForUTF8EscapedXMLString(ZUVPlugInEntry *self, const std::string &text, uint32_t *outSize);
// Writes text at out with the five characters escaped (out has room for the
// maximum length above and a terminating zero); answers the end of the text written.
char *writeEscapedXMLString(const std::string &text, char *out);

} // namespace zuv::soap
#endif

