/*
 * Carries a SOAP 1.1 exchange over an HTTP plug-in instance, checks the answer, and converts
 * between XML text and values. Setup creates the HTTP instance and the schema contexts; the
 * exchange then hands out the answer as text, and once that is parsed into a ZUVPlugInXPathData
 * the validation and the fault check work on it. The fault check borrows that structure's m_result
 * and context node, so each query's result is freed before the next one and the node is put back
 * at the end. The escaping code measures and rewrites text from one entity table whose order
 * matters. Functions report through a ZUVErr and write their results through out pointers.
 */
#include "plugins/soap/ZUVPlugInSOAPUtilities.h"

#include "platform/base/ZUVBundle.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "platform/base/ZUVStringHelpers.h"

#include <libxml/xpathInternals.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

// "&" has to stay first: escaping runs through the table in order, and a later "&" would turn the
// "&lt;" made from "<" into "&amp;lt;". Unescaping relies on the same position, as it takes
// entries 1 to 4 and then entry 0. The characters are single bytes, which writeEscapedXMLString
// needs because it compares just the first one.
extern "C" const ZUVPlugInSOAPUtilitiesEntity kZUVPlugInSOAPUtilities_EntityTable[5] = {
    {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"}};

namespace {

// Selectors understood by the HTTP plug-in, listed in the order an exchange sends them; the header
// selector goes out once for each field.
constexpr uint32_t kSelectorCreateRequest = ZUV_FOURCC('c', 'r', 'e', 'q');
constexpr uint32_t kSelectorSetHeaderField = ZUV_FOURCC('s', 'h', 'f', 'v');
constexpr uint32_t kSelectorSend = ZUV_FOURCC('s', 'e', 'n', 'd');
// The fourth character is a space, which pads the code to four bytes.
constexpr uint32_t kSelectorReceive = ZUV_FOURCC('r', 'c', 'v', ' ');
constexpr uint32_t kSelectorCopyBodyString = ZUV_FOURCC('c', 'c', 'o', 's');

// Goes into the fault query twice, once for the Fault element and once for its Body parent.
constexpr const char kSOAPEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Tests the top bit alone. A nonzero code without that bit is no error here, yet it still fails a
// comparison with ZUVPLUGIN_NOERR, so the two tests cannot be swapped freely.
bool isError(ZUVErr code) { return (code & 0x80000000u) != 0; }

// The "!" uses up the result of write, which a plain cast to void does not do for compilers that
// warn about ignored results. A failed write is dropped, since this is already the last resort of
// the logging.
void writeStandardError(const char *text, size_t length) { (void)!write(2, text, length); }

// The slots of the exchange's parameter block.
void setSlot(ZUVPlugInParams &block, int slot, const void *value) {
    // Slots count from 1 and take 8 bytes each, so slot 3 starts at byte 16. The pointer itself is
    // stored, not the text behind it, so that text must stay alive while the block is in use.
    std::memcpy(block.m_params + 8 * (slot - 1), &value, sizeof value);
}
void *slot(const ZUVPlugInParams &block, int slot) {
    void *value = nullptr;
    // Copying the bytes avoids reading a pointer through a differently typed or misaligned
    // address.
    std::memcpy(&value, block.m_params + 8 * (slot - 1), sizeof value);
    return value;
}

ZUVErr callHTTP(ZUVPlugInEntry *self, ZUVPlugInEntry *http, uint32_t selector, ZUVPlugInParams &block,
                const char *context) {
    ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, http, selector, &block);
    // Logs here so that the steps of the exchange need no logging of their own. The code is
    // returned unchanged, including nonzero codes without the error bit.
    if (isError(err)) ZUVPlugInSOAPUtilities_logEncounteredError(self, err, context);
    return err;
}

// ---- strings ----

const std::string *stringOf(ZUVValueRef ref) {
    // Null tells the callers that there is no text to work on, and they answer it with
    // ZUVPLUGIN_PARAM_ERR. The result is a pointer and no copy, so the reference has to be held
    // while it is used.
    const zuv::Value *value = zuv::valueOf(ref);
    return value ? value->string() : nullptr;
}

// UTF-16 units of a UTF-8 text: one per character, two beyond the basic plane.
uint64_t utf16Units(const std::string &text) {
    uint64_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes (10xxxxxx) are skipped, so each character counts at its lead byte; a
        // lead byte from 0xF0 up starts a four-byte character and counts twice. A text of "a", a
        // three-byte character and a four-byte one gives 1 + 1 + 2 = 4 units.
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

// The maximum UTF-8 size of n UTF-16 units.
uint64_t maxUTF8(uint64_t units) { return 3 * units; }

// Counts without overlap, as the search goes on behind each match. The searched text must not be
// empty: the position would then not advance and the loop would not end.
uint64_t occurrences(const std::string &text, const char *what) {
    uint64_t count = 0;
    const size_t length = strlen(what);
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + length)) ++count;
    return count;
}

// Logged when a reference is not longer than its character. The present table cannot cause that (1
// byte against 4 to 6), so it guards changes to the table.
constexpr const char kSanityMessage[] =
    "Sanity check failed. Size of XML escaped string is less than the size of the escapee.";

// Gives an upper bound in bytes, without the terminating zero. For "a<b" the 3 units give 9, and
// the one "<" adds 12 - 3 = 9, so the result is 18 while "a&lt;b" needs 6. Counting is done on the
// original text, so an "&" brought in by a reference is not counted again.
ZUVErr escapedSize(ZUVPlugInEntry *self, const std::string &text, uint64_t &size) {
    size = maxUTF8(utf16Units(text));
    for (const auto &entity : kZUVPlugInSOAPUtilities_EntityTable) {
        const uint64_t count = occurrences(text, entity.m_character);
        if (!count) continue;
        const uint64_t from = maxUTF8(strlen(entity.m_character)), to = maxUTF8(strlen(entity.m_reference));
        // Keeps the unsigned subtraction below from wrapping, and guarantees that each entity
        // found makes the size grow.
        if (from >= to) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR, kSanityMessage);
            return ZUVPLUGIN_GENERIC_ERR;
        }
        size += count * (to - from);
    }
    return ZUVPLUGIN_NOERR;
}

// The reverse bound: "a&lt;b" has 6 units and starts at 18, and its one reference takes off 12 - 3
// = 9, which leaves 9 for "a<b". The terminating zero is not included.
ZUVErr unescapedSize(ZUVPlugInEntry *self, const std::string &text, uint64_t &size) {
    size = maxUTF8(utf16Units(text));
    for (const auto &entity : kZUVPlugInSOAPUtilities_EntityTable) {
        const uint64_t count = occurrences(text, entity.m_reference);
        if (!count) continue;
        const uint64_t from = maxUTF8(strlen(entity.m_character)), to = maxUTF8(strlen(entity.m_reference));
        if (from >= to) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR, kSanityMessage);
            return ZUVPLUGIN_GENERIC_ERR;
        }
        const uint64_t reduction = count * (to - from);
        // Guards the unsigned subtraction. A reference adds more to the size than it takes off
        // ("&lt;" adds 12 and removes 9), so a consistent count stays above zero.
        if (reduction >= size) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR,
                                                       "Size of string is too small for unescaping.");
            return ZUVPLUGIN_GENERIC_ERR;
        }
        size -= reduction;
    }
    return ZUVPLUGIN_NOERR;
}

// Sizes are computed in 64 bits because of the factor of 3: a text of 1.5 billion ASCII characters
// gives 4.5 billion, which no longer fits 32 bits. On failure *outSize is left as it was.
ZUVErr sizeOut(ZUVPlugInEntry *self, uint64_t size, uint32_t *outSize) {
    if (size > UINT32_MAX) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR,
                                                   "String too long for a 32-bit size.");
        return ZUVPLUGIN_GENERIC_ERR;
    }
    *outSize = uint32_t(size);
    return ZUVPLUGIN_NOERR;
}

// Takes the text by value so that callers can move a finished string in. On success the caller
// owns the new reference; on failure *outString is not written.
ZUVErr createString(ZUVPlugInEntry *self, std::string text, ZUVValueRef *outString) {
    ZUVValueRef ref = zuv::createValueRef(zuv::Value(std::move(text)));
    if (!ref) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR,
                                                   "Could not alloate mutable copy from string.");
        return ZUVPLUGIN_GENERIC_ERR;
    }
    *outString = ref;
    return ZUVPLUGIN_NOERR;
}

std::string unescaped(std::string text) {
    // Starts at 1 to leave "&amp;" for last. "&amp;lt;" must become "&lt;"; with "&amp;" replaced
    // first, the next pass would turn it into "<".
    for (int i = 1; i < 5; ++i)
        zuv::replaceAll(text, kZUVPlugInSOAPUtilities_EntityTable[i].m_reference,
                        kZUVPlugInSOAPUtilities_EntityTable[i].m_character);
    zuv::replaceAll(text, kZUVPlugInSOAPUtilities_EntityTable[0].m_reference,
                    kZUVPlugInSOAPUtilities_EntityTable[0].m_character);
    return text;
}

// ---- numbers ----

// A double that truncates to a signed 64-bit integer (NaN, infinities and
// values beyond the range do not).
bool truncatesToInt64(double d) { return std::isfinite(d) && d > -9223372036854777856.0 && d < 9223372036854775808.0; }

// The printed form of a number; an error code when it cannot be printed.
ZUVErr printNumber(ZUVPlugInEntry *self, ZUVValueRef number, int32_t hint, std::string &out) {
    // The output string is assigned at the very end, so a failure leaves it as the caller passed
    // it. Measuring and printing both come through here, which keeps the length and the text in
    // step.
    const zuv::Value *value = zuv::valueOf(number);
    if (!value) return ZUVPLUGIN_PARAM_ERR;
    // Large enough for the longest "%f" output of a finite double: a sign, 309 digits, the point
    // and 6 decimals make 317 characters.
    char text[400];
    if (hint == kZUVPlugInSOAPNumberHintInteger) {
        int64_t integer = 0;
        bool ok = value->isInteger();
        if (ok) {
            integer = value->toInteger();
        } else if (value->isReal() && truncatesToInt64(value->toReal())) {
            // A lost fraction is logged and accepted: 2.9 prints as "2" and -2.9 as "-2". NaN,
            // infinities and reals out of range do not get here and end in the error below.
            ZUVPlugInEngine_logPlugInMessageF(self, 4,
                                              "Input was given as float-like value '%f', but had to truncate it to int.",
                                              value->toReal());
            integer = int64_t(std::trunc(value->toReal()));
            ok = true;
        }
        if (!ok) {
            ZUVPlugInSOAPUtilities_logEncounteredError(
                self, ZUVPLUGIN_GENERIC_ERR,
                "Could not losslessly convert CFNumber to SInt64, even though it is not a float-like.");
            return ZUVPLUGIN_GENERIC_ERR;
        }
        snprintf(text, sizeof text, "%" PRId64, integer);
    } else if (hint == kZUVPlugInSOAPNumberHintFloat) {
        double real = 0;
        bool ok = value->isReal();
        if (ok) {
            real = value->toReal();
        } else if (value->isInteger()) {
            const int64_t integer = value->toInteger();
            real = double(integer);
            // Accepts an integer only if it survives the way to double and back: 9007199254740993
            // becomes 9007199254740992 and is refused. The range test must come first, because
            // INT64_MAX rounds up to 2^63 and converting that back to int64_t is undefined.
            ok = real < 9223372036854775808.0 && int64_t(real) == integer;
        }
        if (!ok) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR,
                                                       "Could not losslessly convert CFNumber to Float64.");
            return ZUVPLUGIN_GENERIC_ERR;
        }
        // Prints six decimals, so the integer 42 comes out as "42.000000".
        snprintf(text, sizeof text, "%f", real);
    } else {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_PARAM_ERR, "Unexpected CFNumber hint.");
        return ZUVPLUGIN_PARAM_ERR;
    }
    out = text;
    return ZUVPLUGIN_NOERR;
}

// The text is allocated by libxml2, so it is copied and given back through xmlFree. A null result
// reads as an empty text.
std::string nodeText(xmlNodePtr node) {
    xmlChar *text = xmlXPathCastNodeToString(node);
    std::string out = text ? reinterpret_cast<const char *>(text) : "";
    if (text) xmlFree(text);
    return out;
}

// The two booleans handed out, each retained for its taker. Their own
// references go when the image holding them is unloaded (a bundle's runtime
// goes with the bundle); a taker's reference keeps its boolean alive past that.
struct SharedBooleans {
    ZUVValueRef yes = zuv::createValueRef(zuv::Value(true));
    ZUVValueRef no = zuv::createValueRef(zuv::Value(false));
    ~SharedBooleans() {
        ZUVValueRelease(yes);
        ZUVValueRelease(no);
    }
};

ZUVValueRef sharedBoolean(bool value) {
    // Created on the first call and shared by later ones, so equal booleans are the same object.
    // The retain gives each taker a reference of its own to release.
    static const SharedBooleans shared;
    return ZUVValueRetain(value ? shared.yes : shared.no);
}

// ---- the fault check ----

// Evaluates expression; on success the caller owns data->m_result.
ZUVErr query(ZUVPlugInEntry *self, ZUVPlugInXPathData *data, const char *expression) {
    data->m_expression = expression;
    ZUVErr err = xml_xpath_evaluate(self, data);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, "Could not issue XPath query.");
        // A failed evaluation may still have left a result. Dropping it here means callers free
        // m_result after a success and at no other time.
        if (data->m_result) xml_xpath_free_object(self, data);
    }
    return err;
}

// The one node of the last result, or null.
xmlNodePtr singleNode(const ZUVPlugInXPathData *data) {
    // Two or more matches count as none, so a doubled element is treated like an absent one.
    const xmlXPathObjectPtr r = data->m_result;
    if (!r || r->type != XPATH_NODESET || !r->nodesetval || r->nodesetval->nodeNr != 1) return nullptr;
    return r->nodesetval->nodeTab[0];
}

// Copies the text value of the node into managed memory of the instance.
ZUVErr copyText(ZUVPlugInEntry *self, xmlNodePtr node, char **slotOut, const char *allocationMessage) {
    // Callers release the text with ZUVPlugInEngine_memFree, so libxml2's own block cannot be
    // handed out and is copied into managed memory. An empty element gives an empty string, which
    // stays distinct from the null of an absent one.
    xmlChar *text = xmlNodeGetContent(node);
    const char *chars = text ? reinterpret_cast<const char *>(text) : "";
    const size_t length = strlen(chars);
    void *copy = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memAlloc(self, uint32_t(length + 1), &copy, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, allocationMessage);
    } else {
        // The extra byte copies the terminating zero along.
        std::memcpy(copy, chars, length + 1);
        *slotOut = static_cast<char *>(copy);
    }
    // Reached with and without a copy, so libxml2's block is released either way.
    if (text) xmlFree(text);
    return err;
}

} // namespace

extern "C" {

// Returns nothing, so an error path can call it and still return its own code. If the engine
// yields a text for the code, the message includes it; otherwise, or with a null self, the number
// and the context are logged alone. When the logging itself fails, a fixed text goes to standard
// error.
void ZUVPlugInSOAPUtilities_logEncounteredError(ZUVPlugInEntry *self, ZUVErr code, const char *context) {
    char *buffer = static_cast<char *>(malloc(128));
    if (!buffer) {
        static const char kMessage[] = "Loggin an error failed. malloc error. Bailing Out!\n";
        writeStandardError(kMessage, sizeof kMessage - 1);
        return;
    }
    if (!context) context = "";
    // Drops the error bit and the rest of the upper half: 0x80000005 is logged as 5.
    const unsigned number = code & 0xFFFFu;
    ZUVErr logged;
    ZUVErr text = self ? ZUVPlugInEngine_getErrorCString(self->m_engine, code, buffer, 128) : ZUVPLUGIN_PARAM_ERR;
    if (!isError(text)) {
        logged = ZUVPlugInEngine_logPlugInMessageF(self, 3, "Encountered error (code %i): '%s'. %s\n", int(number),
                                                   buffer, context);
    } else {
        logged = ZUVPlugInEngine_logPlugInMessageF(self, 3, "Encountered error (code %i). %s\n", int(number),
                                                   context);
    }
    free(buffer);
    if (isError(logged)) {
        static const char kMessage[] = "Logging an error failed! Bailing Out!\n";
        writeStandardError(kMessage, sizeof kMessage - 1);
    }
}

// Creates the HTTP instance first and compiles the schema last. The schema data is passed on as it
// comes, so it has to be prepared with ZUVPlugInXMLSchemaData_init beforehand. If a step after the
// first fails, *outHTTP stays set and the caller has to release it, for which
// ZUVPlugInSOAPUtilities_CleanupCommon can be used.
ZUVErr ZUVPlugInSOAPUtilities_InitCommon(ZUVPlugInEntry *self, const char *schemaResource,
                                         ZUVPlugInXMLNotifier *notifier, ZUVPlugInEntry **outHTTP,
                                         ZUVPlugInXMLSchemaData *schema) {
    if (!self || !schemaResource || !notifier || !outHTTP || !schema) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = ZUVPlugInEngine_createPlugInInstanceByName(self->m_engine, "HTTP", outHTTP);
    if (isError(err)) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "While initializing a 'HTTP' plugin instance.");
        return err;
    }
    // Catches nonzero codes without the error bit, which passed the test above; they end the setup
    // as well.
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, "Could not initialize HTTP plugin instance.");
        return err;
    }
    ZUVBundleRef bundle = nullptr;
    err = ZUVPlugInEngine_getPlugInBundle(self, &bundle);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "While retrieving plugin's bundle");
        return err;
    }
    const std::string path = reinterpret_cast<zuv::Bundle *>(bundle)->pathForResource(schemaResource, "");
    // An empty path means that the bundle has no such resource.
    if (path.empty()) return ZUVPLUGIN_GENERIC_ERR;
    // Accepts up to 1023 bytes, which makes 1024 with the terminating zero.
    if (path.size() >= 1024) {
        ZUVPlugInEngine_logPlugInMessage(self, 3, "CFURL to UInt8 conversion failed.");
        return ZUVPLUGIN_GENERIC_ERR;
    }
    return xml_schema_create_contexts(self, schema, path.c_str(), notifier);
}

// Null for the HTTP instance or the schema skips that part, so a setup that got only halfway can
// be cleaned up too. The first failing step ends the cleanup and its code is returned.
ZUVErr ZUVPlugInSOAPUtilities_CleanupCommon(ZUVPlugInEntry *self, ZUVPlugInEntry *http,
                                            ZUVPlugInXMLSchemaData *schema) {
    if (!self) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = ZUVPLUGIN_NOERR;
    if (http) {
        err = ZUVPlugInEngine_freePlugInInstance(self->m_engine, http);
        if (err != ZUVPLUGIN_NOERR) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "Freeing 'HTTP' plugin instance.");
            return err;
        }
    }
    if (schema) {
        err = ZUVPlugInXMLSchemaData_free(self, schema);
        if (err != ZUVPLUGIN_NOERR) {
            ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "While releasing XML schema resources.");
            return err;
        }
    }
    return err;
}

// Sends creation, header fields, send, receive and body copy through one parameter block, in that
// order. The response pointer is passed on as the HTTP plug-in left it in slot 1, without a copy.
// The call returns once the answer has been received.
ZUVErr ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(ZUVPlugInEntry *self, ZUVPlugInEntry *http, const char *host,
                                                     const char *soapAction, const char *url, const char *body,
                                                     char **outResponse) {
    if (!self || !http || !body || !outResponse) return ZUVPLUGIN_PARAM_ERR;
    // Has the engine confirm the handle before anything is sent through it.
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(self->m_engine, http);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "Validating 'HTTP' plugin during operation.");
        return err;
    }
    char contentLength[64];
    // The header wants bytes and not characters, which is what strlen counts: an "é" in UTF-8 adds
    // 2.
    const int printed = snprintf(contentLength, sizeof contentLength, "%zu", strlen(body));
    if (printed < 0 || printed >= int(sizeof contentLength)) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_INVALID_CHARS_ERR,
                                                   "String buffer for body-length was too small.");
        return ZUVPLUGIN_INVALID_CHARS_ERR;
    }
    ZUVPlugInParams block;
    // Slots that are not set below read as null.
    std::memset(&block, 0, sizeof block);
    setSlot(block, 1, "POST");
    setSlot(block, 2, "HTTP/1.1");
    setSlot(block, 3, url);
    setSlot(block, 4, body);
    err = callHTTP(self, http, kSelectorCreateRequest, block, "While creating request to internal HTTP plugin.");
    if (isError(err)) return err;
    // contentLength is referred to and not copied, so it has to live until its field has been
    // sent.
    const char *const fields[4][2] = {{"host", host},
                                      {"SOAPAction", soapAction},
                                      {"content-type", "text/xml;charset=UTF-8"},
                                      {"content-length", contentLength}};
    for (const auto &field : fields) {
        // Just slots 1 and 2 change from field to field; the URL and the body set for the request
        // remain in slots 3 and 4.
        setSlot(block, 1, field[0]);
        setSlot(block, 2, field[1]);
        err = callHTTP(self, http, kSelectorSetHeaderField, block, "While setting header field in HTTP request.");
        if (isError(err)) return err;
    }
    err = callHTTP(self, http, kSelectorSend, block, "While sending request via internal HTTP plugin.");
    if (isError(err)) return err;
    err = callHTTP(self, http, kSelectorReceive, block,
                   "While receiving response synchronously from internal HTTP plugin.");
    if (isError(err)) return err;
    // Without the reset, a call that leaves slot 1 alone would have "content-length" handed out as
    // the response.
    setSlot(block, 1, nullptr); // the block still holds the last header field's name
    err = callHTTP(self, http, kSelectorCopyBodyString, block,
                   "While receiving response as string from internal HTTP plugin.");
    if (isError(err)) return err;
    *outResponse = static_cast<char *>(slot(block, 1));
    // May be a nonzero code without the error bit, with *outResponse set all the same.
    return err;
}

// Two answers are kept apart: the return code tells whether the check could run, and *outValid
// holds its verdict as 0 or 1. If the check fails to run, *outValid is not written.
ZUVErr ZUVPlugInSOAPUtilities_ValidateSOAPResponse(ZUVPlugInEntry *self, ZUVPlugInXPathData *response,
                                                   ZUVPlugInXMLSchemaData *schema, uint8_t *outValid) {
    if (!self || !response || !schema || !outValid) return ZUVPLUGIN_PARAM_ERR;
    uint32_t valid = 0;
    ZUVErr err = xml_schema_validate_doc(self, schema, response->m_doc, &valid);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "Could not validate SOAP response XML.");
        return err;
    }
    *outValid = valid ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// Looks for the fault first and fetches its texts only if there is one. *outIsFault is written
// before the texts, so an error while copying can return with it already 1 and some texts filled;
// the caller frees those that are not null. Without a fault the four text pointers are left
// untouched.
ZUVErr ZUVPlugInSOAPUtilities_CheckResponseForSOAPFault_1_1(ZUVPlugInEntry *self, ZUVPlugInXPathData *response,
                                                            uint8_t *outIsFault, char **faultCode,
                                                            char **faultString, char **faultActor,
                                                            char **faultDetail) {
    if (!self || !response || !outIsFault || !faultCode || !faultString || !faultActor || !faultDetail)
        return ZUVPLUGIN_PARAM_ERR;
    // The context has to exist already, made by xml_xpath_create_context on the parsed document.
    if (!response->m_context) return ZUVPLUGIN_PARAM_ERR;
    // Built once. Matching by local name and namespace makes the prefix irrelevant, so "s:Fault"
    // and "soap:Fault" are both found, while the parent test ignores a Fault element nested
    // elsewhere, such as inside a detail.
    static const std::string kFaultQuery = std::string("//*[local-name()='Fault' and namespace-uri()='") +
                                           kSOAPEnvelopeNamespace + "'][parent::*[local-name()='Body' and " +
                                           "namespace-uri()='" + kSOAPEnvelopeNamespace + "']]";
    ZUVErr err = query(self, response, kFaultQuery.c_str());
    if (err != ZUVPLUGIN_NOERR) return err;
    xmlNodePtr fault = singleNode(response);
    *outIsFault = fault ? 1 : 0;
    // The node belongs to the document and not to the result, so fault stays usable after this.
    xml_xpath_free_object(self, response);
    if (!fault) return ZUVPLUGIN_NOERR;

    // The old values are read and freed, so on entry each pointer must be null or a managed block
    // of this instance. Clearing them makes null mean "absent" for whatever is not found below.
    for (char **text : {faultCode, faultString, faultActor, faultDetail}) {
        if (*text) ZUVPlugInEngine_memFree(self, *text);
        *text = nullptr;
    }
    // The children are looked up from the Fault element; the context node is restored after.
    xmlNodePtr savedNode = response->m_context->node;
    // The expressions below start with "*", which selects children of the context node.
    response->m_context->node = fault;
    // One row for each text copied as plain content. The detail is not among them, because it is
    // serialised with its markup.
    struct Child {
        const char *expression;
        char **slot;
        const char *absence; // null: absence is no message
        const char *allocation;
    };
    const Child children[] = {
        {"*[local-name()='faultcode']", faultCode,
         "<faultcode> element does not exist. This should have been caught by the validator.",
         "Cannot allocate memory for fault-code internal buffer."},
        {"*[local-name()='faultstring']", faultString,
         "<faulstring> element does not exist. This should have been caught by the validator.",
         "Cannot allocate memory for fault-string internal buffer."},
        {"*[local-name()='faultactor']", faultActor, nullptr,
         "Cannot allocate memory for fault-actor internal buffer."},
    };
    for (const Child &child : children) {
        err = query(self, response, child.expression);
        if (err != ZUVPLUGIN_NOERR) break;
        xmlNodePtr node = singleNode(response);
        if (node) {
            err = copyText(self, node, child.slot, child.allocation);
        } else if (child.absence) {
            // A missing faultcode or faultstring ends the lookup with success, and the texts after
            // it stay null: without a faultstring, the faultcode is set but actor and detail are
            // not fetched. This path returns directly, so it has to free the result and restore
            // the node itself.
            ZUVPlugInEngine_logPlugInMessage(self, 3, child.absence);
            xml_xpath_free_object(self, response);
            response->m_context->node = savedNode;
            return ZUVPLUGIN_NOERR;
        }
        // The text has been copied by now. Freeing before the error test releases the result on
        // both outcomes.
        xml_xpath_free_object(self, response);
        if (err != ZUVPLUGIN_NOERR) break;
    }
    if (err == ZUVPLUGIN_NOERR) {
        // An absent detail is no error and leaves *faultDetail null.
        err = query(self, response, "*[local-name()='detail']");
        if (err == ZUVPLUGIN_NOERR) {
            if (xmlNodePtr node = singleNode(response)) {
                err = xml_create_string_from_nodetree(self, node, faultDetail);
                if (err != ZUVPLUGIN_NOERR)
                    ZUVPlugInEngine_logPlugInMessage(self, 3,
                                                     "Could not convert soap-fault detail into serialized xml string.");
            }
            xml_xpath_free_object(self, response);
        }
    }
    // Reached after a success and after a break, so later queries on this context start from the
    // caller's node again.
    response->m_context->node = savedNode;
    return err;
}

ZUVErr ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8EscapedXMLString(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                      uint32_t *outSize) {
    // self and outSize are checked by the function called below.
    const std::string *text = stringOf(string);
    if (!text) return ZUVPLUGIN_PARAM_ERR;
    return zuv::soap::maximumStrLengthForUTF8EscapedXMLString(self, *text, outSize);
}

ZUVErr ZUVPlugInSOAPUtilities_stringContainsEntitiesToEscape(ZUVPlugInEntry *self, ZUVValueRef string,
                                                             uint8_t *outFlag) {
    const std::string *text = stringOf(string);
    if (!self || !text || !outFlag) return ZUVPLUGIN_PARAM_ERR;
    uint64_t size = 0;
    ZUVErr err = escapedSize(self, *text, size);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "While getting UTF8 encoded and escaped string size.");
        return err;
    }
    *outFlag = size != maxUTF8(utf16Units(*text)) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInSOAPUtilities_createStringByEscapingEntities(ZUVPlugInEntry *self, ZUVValueRef string,
                                                             ZUVValueRef *outString) {
    const std::string *text = stringOf(string);
    if (!self || !text || !outString) return ZUVPLUGIN_PARAM_ERR;
    std::string escaped = *text;
    // Table order matters: "<&" becomes "<&amp;" and then "&lt;&amp;".
    for (const auto &entity : kZUVPlugInSOAPUtilities_EntityTable)
        zuv::replaceAll(escaped, entity.m_character, entity.m_reference);
    return createString(self, std::move(escaped), outString);
}

// The size is an upper bound that leaves out the terminating zero, so a buffer needs one byte
// more.
ZUVErr ZUVPlugInSOAPUtilities_maximumStrLengthForUTF8UnescapedXMLString(ZUVPlugInEntry *self, ZUVValueRef string,
                                                                        uint32_t *outSize) {
    const std::string *text = stringOf(string);
    if (!self || !text || !outSize) return ZUVPLUGIN_PARAM_ERR;
    uint64_t size = 0;
    ZUVErr err = unescapedSize(self, *text, size);
    return err != ZUVPLUGIN_NOERR ? err : sizeOut(self, size, outSize);
}

// Tells by size as well: "&lt;" starts at 12 and shrinks to 3. References outside the table, such
// as "&#60;", change nothing and do not set the flag.
ZUVErr ZUVPlugInSOAPUtilities_stringContainsEntitiesToUnescape(ZUVPlugInEntry *self, ZUVValueRef string,
                                                               uint8_t *outFlag) {
    const std::string *text = stringOf(string);
    if (!self || !text || !outFlag) return ZUVPLUGIN_PARAM_ERR;
    uint64_t size = 0;
    ZUVErr err = unescapedSize(self, *text, size);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err,
                                                   "While getting UTF8 encoded and unescaped string size.");
        return err;
    }
    *outFlag = size != maxUTF8(utf16Units(*text)) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// Text that matches no reference of the table is kept as it is, so "&nbsp;" stays "&nbsp;".
ZUVErr ZUVPlugInSOAPUtilities_createStringByUnescapingEntities(ZUVPlugInEntry *self, ZUVValueRef string,
                                                               ZUVValueRef *outString) {
    const std::string *text = stringOf(string);
    if (!self || !text || !outString) return ZUVPLUGIN_PARAM_ERR;
    return createString(self, unescaped(*text), outString);
}

// Prints the number in full and returns the length without the terminating zero. 42 with the float
// hint gives 9 for "42.000000", so printing it takes a buffer of 10 bytes.
ZUVErr ZUVPlugInSOAPUtilities_strLengthForCFNumber(ZUVPlugInEntry *self, ZUVValueRef number, int32_t hint,
                                                   uint32_t *outLength) {
    if (!self || !number || !outLength) return ZUVPLUGIN_PARAM_ERR;
    std::string text;
    ZUVErr err = printNumber(self, number, hint, text);
    if (err == ZUVPLUGIN_NOERR) *outLength = uint32_t(text.size());
    return err;
}

// The buffer's size is not passed in: it must hold the length from
// ZUVPlugInSOAPUtilities_strLengthForCFNumber, taken with the same hint, plus one byte. On failure
// nothing is written to it.
ZUVErr ZUVPlugInSOAPUtilities_printCFNumberToStr(ZUVPlugInEntry *self, ZUVValueRef number, int32_t hint,
                                                 char *buffer) {
    if (!self || !number || !buffer) return ZUVPLUGIN_PARAM_ERR;
    std::string text;
    ZUVErr err = printNumber(self, number, hint, text);
    if (err == ZUVPLUGIN_NOERR) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return err;
}

ZUVErr ZUVPlugInSOAPUtilities_CreateCFNumberFromXMLNode(ZUVPlugInEntry *self, int32_t hint, xmlNodePtr node,
                                                        ZUVValueRef *outNumber) {
    if (!self || !node || !outNumber) return ZUVPLUGIN_PARAM_ERR;
    if (hint != kZUVPlugInSOAPNumberHintInteger && hint != kZUVPlugInSOAPNumberHintFloat) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, ZUVPLUGIN_GENERIC_ERR, "Unexpected CF number hint.");
        return ZUVPLUGIN_GENERIC_ERR;
    }
    // Text that is no number gives NaN, which the float hint passes on as the value. Integers take
    // this way through a double too, so they are exact up to 2^53; "12.7" with the integer hint
    // gives 12.
    const double real = xmlXPathCastNodeToNumber(node);
    zuv::Value value;
    if (hint == kZUVPlugInSOAPNumberHintInteger) {
        // No number (or none that fits) reads as the smallest integer.
        value = truncatesToInt64(real) ? int64_t(std::trunc(real)) : INT64_MIN;
    } else {
        value = real;
    }
    ZUVValueRef ref = zuv::createValueRef(std::move(value));
    if (!ref) return ZUVPLUGIN_MEMALLOC_ERR;
    *outNumber = ref;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInSOAPUtilities_CreateCFBooleanFromXMLNode(ZUVPlugInEntry *self, xmlNodePtr node,
                                                         ZUVValueRef *outBoolean) {
    if (!self || !node || !outBoolean) return ZUVPLUGIN_PARAM_ERR;
    const std::string text = nodeText(node);
    // The words match in any case, so "TRUE" is accepted, but blanks are not trimmed and " true"
    // is refused. On success the caller gets a reference to release; on refusal *outBoolean is not
    // written.
    if (strcasecmp(text.c_str(), "true") == 0 || text == "1") {
        *outBoolean = sharedBoolean(true);
    } else if (strcasecmp(text.c_str(), "false") == 0 || text == "0") {
        *outBoolean = sharedBoolean(false);
    } else {
        ZUVPlugInEngine_logPlugInMessageF(self, 3, "Unexpected: Cannot convert content value '%s' to CFBoolean.",
                                          text.c_str());
        return ZUVPLUGIN_GENERIC_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

// For a node <a>x&lt;y</a>, no subtree gives the content "x<y", a subtree gives the markup
// "<a>x&lt;y</a>", and a subtree with unescape gives "<a>x<y</a>". Without a subtree the unescape
// flag has no effect, as the parser has already resolved the references.
ZUVErr ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(ZUVPlugInEntry *self, xmlNodePtr node, uint8_t subtree,
                                                        uint8_t unescape, ZUVValueRef *outString) {
    if (!self || !node || !outString) return ZUVPLUGIN_PARAM_ERR;
    if (!subtree) return createString(self, nodeText(node), outString);
    char *serialised = nullptr;
    ZUVErr err = xml_create_string_from_nodetree(self, node, &serialised);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "Cannot convert XML node to string with its subtree.");
        return err;
    }
    // Copied first, so that the managed block can be released before the string is created.
    std::string text = serialised;
    ZUVErr freed = ZUVPlugInEngine_memFree(self, serialised);
    if (!unescape) {
        err = createString(self, std::move(text), outString);
        return err != ZUVPLUGIN_NOERR ? err : freed;
    }
    err = createString(self, unescaped(std::move(text)), outString);
    if (err != ZUVPLUGIN_NOERR)
        ZUVPlugInSOAPUtilities_logEncounteredError(self, err, "Could not unescape string for XML to string conversion.");
    return err;
}

} // extern "C"

namespace zuv::soap {

// Gives the room that writeEscapedXMLString needs for the same text, less the one byte for its
// terminating zero.
ZUVErr maximumStrLengthForUTF8EscapedXMLString(ZUVPlugInEntry *self, const std::string &text, uint32_t *outSize) {
    if (!self || !outSize) return ZUVPLUGIN_PARAM_ERR;
    uint64_t size = 0;
    ZUVErr err = escapedSize(self, text, size);
    return err != ZUVPLUGIN_NOERR ? err : sizeOut(self, size, outSize);
}

// Each character on its own: the same text as replacing the table's entries
// in order, since "&" comes first and every entry is one character.
char *writeEscapedXMLString(const std::string &text, char *out) {
    // The bytes of a multi-byte UTF-8 character are 0x80 or above and match no entry, so they are
    // copied unchanged. No size is checked while writing: out must have room for the maximum
    // length plus one.
    for (const char c : text) {
        const char *reference = nullptr;
        for (const auto &entity : kZUVPlugInSOAPUtilities_EntityTable)
            if (entity.m_character[0] == c) reference = entity.m_reference;
        if (!reference) {
            *out++ = c;
            continue;
        }
        const size_t length = strlen(reference);
        memcpy(out, reference, length);
        out += length;
    }
    *out = '\0';
    // Points at the terminating zero, so a caller can go on writing there or subtract the start to
    // get the length: "a<" becomes "a&lt;" and returns out + 5.
    return out;
}

} // namespace zuv::soap
