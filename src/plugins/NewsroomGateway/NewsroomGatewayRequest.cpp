#include "plugins/NewsroomGateway/NewsroomGatewayRequest.h"
#include "plugins/NewsroomGateway/NewsroomGatewayReport.h"

#include "platform/base/ZUVString.h"

#include <cstring>
#include <string>

namespace {

using zuv::Value;
using zuv::newsroom::isError;
using zuv::newsroom::report;
using Element = ZUVNewsroomGatewayRequestElement;

constexpr const char kNilAttributes[] =
    " xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
constexpr const char *kKindNames[] = {"CFDictionary", "CFString", "CFNumber", "CFBoolean", ""};
constexpr const char kStringMessage[] =
    "Could not print CFString to C str during SOAP request build process.";

uint64_t openLength(const Element *e) {
    return 2 + std::strlen(e->m_prefix) + std::strlen(e->m_name);
}
uint64_t nilLength(const Element *e) {
    return 1 + std::strlen(e->m_prefix) + std::strlen(e->m_name) + sizeof kNilAttributes - 1;
}

bool kindMatches(const Element *e, const Value &value) {
    switch (e->m_kind) {
    case kZUVNewsroomGatewayKindComplex:
        return value.isDictionary();
    case kZUVNewsroomGatewayKindString:
        return value.isString();
    case kZUVNewsroomGatewayKindInt:
        return value.isNumber();
    case kZUVNewsroomGatewayKindBoolean:
        return value.isBool();
    }
    return false;
}

// Well-formed UTF-8 of characters an XML 1.0 document may carry.
bool xmlCarries(const std::string &text) {
    if (!ZUVStringIsValidUTF8(text.data(), text.size())) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false; // U+FFFE, U+FFFF
    }
    return true;
}

// A handle on a copy of a value of the tree, for the runtime's conversions.
struct ValueHandle {
    ZUVValueRef ref;
    explicit ValueHandle(const Value &value) : ref(zuv::createValueRef(value)) {}
    ~ValueHandle() {
        if (ref) ZUVValueRelease(ref);
    }
    ValueHandle(const ValueHandle &) = delete;
    ValueHandle &operator=(const ValueHandle &) = delete;
};

// Adds the bound of each piece to the caller's accumulator.
class Preflight {
  public:
    static constexpr const char kChildMessage[] =
        "Handling request preflight for element '%s' failed. Parent Scope: '%s'.";

    Preflight(ZUVPlugInEntry *self, uint32_t *length) : self_(self), length_(length) {}

    ZUVErr nil(const Element *e) { return add(e, nilLength(e) + 4); }
    ZUVErr open(const Element *e) { return add(e, openLength(e)); }
    ZUVErr close(const Element *e) { return add(e, openLength(e) + 1); }

    ZUVErr string(const Element *e, const Value &value, bool item) {
        ZUVErr err = open(e);
        if (isError(err)) return err;
        // The text is read where it stands in the tree.
        uint32_t size = 0;
        err = zuv::soap::maximumStrLengthForUTF8EscapedXMLString(self_, *value.string(), &size);
        if (isError(err)) {
            report(self_, err,
                   item ? "Could not determine escaped string size for element element_arrValRef"
                        : "Could not determine escaped string size for element element_valRef");
            return err;
        }
        return add(e, uint64_t(size) + openLength(e) + 1);
    }

    ZUVErr number(const Element *e, const Value &value) {
        ZUVErr err = open(e);
        if (isError(err)) return err;
        ValueHandle handle(value);
        uint32_t printed = 0;
        err = handle.ref ? ZUVPlugInSOAPUtilities_strLengthForCFNumber(
                               self_, handle.ref, kZUVPlugInSOAPNumberHintInteger, &printed)
                         : ZUVPLUGIN_GENERIC_ERR;
        if (isError(err)) {
            report(self_, err, "While checking CFNumber input conversion.");
            return err;
        }
        return add(e, uint64_t(printed) + openLength(e) + 1);
    }

    ZUVErr boolean(const Element *e, const Value &) { return add(e, 2 * openLength(e) + 2); }
    ZUVErr empty(const Element *e) { return add(e, openLength(e) + 1); }

  private:
    // The total stays within the limit, so the 32-bit accumulator never wraps.
    ZUVErr add(const Element *e, uint64_t bytes) {
        if (uint64_t(*length_) + bytes > kZUVNewsroomGatewayRequestLimit) {
            report(self_, ZUVPLUGIN_PARAM_ERR, "Request for element '%s' exceeds 64 MiB.", e->m_name);
            return ZUVPLUGIN_PARAM_ERR;
        }
        *length_ += uint32_t(bytes);
        return ZUVPLUGIN_NOERR;
    }

    ZUVPlugInEntry *self_;
    uint32_t *length_;
};

// Appends each piece at one cursor, keeping the text zero-terminated.
class Assembly {
  public:
    static constexpr const char kChildMessage[] =
        "Handling request assembly for element '%s' failed. Parent Scope: '%s'.";

    Assembly(ZUVPlugInEntry *self, char *buffer) : self_(self), end_(buffer + std::strlen(buffer)) {}

    ZUVErr nil(const Element *e) {
        append("<");
        append(e->m_prefix);
        append(e->m_name);
        append(kNilAttributes);
        return ZUVPLUGIN_NOERR;
    }
    ZUVErr empty(const Element *e) {
        append("<");
        append(e->m_prefix);
        append(e->m_name);
        append("/>");
        return ZUVPLUGIN_NOERR;
    }
    ZUVErr open(const Element *e) {
        append("<");
        append(e->m_prefix);
        append(e->m_name);
        append(">");
        return ZUVPLUGIN_NOERR;
    }
    ZUVErr close(const Element *e) {
        append("</");
        append(e->m_prefix);
        append(e->m_name);
        append(">");
        return ZUVPLUGIN_NOERR;
    }

    ZUVErr string(const Element *e, const Value &value, bool) {
        open(e);
        if (!xmlCarries(*value.string())) {
            report(self_, ZUVPLUGIN_GENERIC_ERR, kStringMessage);
            return ZUVPLUGIN_GENERIC_ERR;
        }
        // Escaped straight from the tree into the text, within the preflight's bound.
        end_ = zuv::soap::writeEscapedXMLString(*value.string(), end_);
        return close(e);
    }

    ZUVErr number(const Element *e, const Value &value) {
        open(e);
        ValueHandle handle(value);
        ZUVErr err = handle.ref ? ZUVPlugInSOAPUtilities_printCFNumberToStr(
                                      self_, handle.ref, kZUVPlugInSOAPNumberHintInteger, end_)
                                : ZUVPLUGIN_GENERIC_ERR;
        if (isError(err)) {
            report(self_, err, "While printing CFNumber into SOAP message.");
            return err;
        }
        end_ += std::strlen(end_);
        return close(e);
    }

    ZUVErr boolean(const Element *e, const Value &value) {
        open(e);
        append(value.toBool() ? "1" : "0");
        return close(e);
    }

  private:
    void append(const char *text) { append(text, std::strlen(text)); }
    void append(const char *text, size_t length) {
        std::memcpy(end_, text, length);
        end_ += length;
        *end_ = '\0';
    }

    ZUVPlugInEntry *self_;
    char *end_;
};

// The checks and the order of the text, the same for both passes.
template <typename Pass> class Walker {
  public:
    Walker(ZUVPlugInEntry *self, Pass &pass) : self_(self), pass_(pass) {}

    ZUVErr element(const Element *e, const Value &dictionary, bool optional) {
        const Value *value = dictionary.find(e->m_key);
        if (!value) {
            if (optional) return ZUVPLUGIN_NOERR;
            report(self_, ZUVPLUGIN_PARAM_ERR, "Missing input '%s' (non-optional element).", e->m_name);
            return ZUVPLUGIN_PARAM_ERR;
        }
        if (e->m_kind == kZUVNewsroomGatewayKindEmpty) return pass_.empty(e);
        if (e->m_plural) return plural(e, *value);
        if (value->isNull()) {
            if (e->m_nillable) return pass_.nil(e);
            report(self_, ZUVPLUGIN_PARAM_ERR, "Parameter '%s' is of type CFNull unexpectedly.", e->m_name);
            return ZUVPLUGIN_PARAM_ERR;
        }
        if (!kindMatches(e, *value)) return wrongKind(e);
        return single(e, *value, e->m_name, false);
    }

  private:
    ZUVErr wrongKind(const Element *e) {
        report(self_, ZUVPLUGIN_PARAM_ERR, "Parameter '%s' is of invalid type, expected '%s'", e->m_name,
               kKindNames[e->m_kind]);
        return ZUVPLUGIN_PARAM_ERR;
    }

    // One element whose value is of its kind; scope names it to its children.
    ZUVErr single(const Element *e, const Value &value, const char *scope, bool item) {
        switch (e->m_kind) {
        case kZUVNewsroomGatewayKindString:
            return pass_.string(e, value, item);
        case kZUVNewsroomGatewayKindInt:
            return pass_.number(e, value);
        case kZUVNewsroomGatewayKindBoolean:
            return pass_.boolean(e, value);
        default:
            break;
        }
        ZUVErr err = pass_.open(e);
        if (isError(err)) return err;
        for (uint32_t i = 0; i < e->m_childCount; ++i) {
            const ZUVNewsroomGatewayRequestChild &child = e->m_children[i];
            err = element(child.m_element, value, child.m_optional != 0);
            if (isError(err)) {
                report(self_, err, Pass::kChildMessage, child.m_element->m_name, scope);
                return err;
            }
        }
        return pass_.close(e);
    }

    ZUVErr plural(const Element *e, const Value &value) {
        const Value::Array *items = value.array();
        if (!items) {
            report(self_, ZUVPLUGIN_PARAM_ERR,
                   "Parameter '%s' was expected to be of type CFArray since it's a plural type.", e->m_name);
            return ZUVPLUGIN_PARAM_ERR;
        }
        for (const Value &item : *items) {
            ZUVErr err;
            if (item.isNull())
                err = pass_.nil(e);
            else if (!kindMatches(e, item))
                err = wrongKind(e);
            else
                err = single(e, item, e->m_key, true);
            if (isError(err)) return err;
        }
        return ZUVPLUGIN_NOERR;
    }

    ZUVPlugInEntry *self_;
    Pass &pass_;
};

} // namespace

extern "C" {

ZUVErr ZUVNewsroomGateway_requestPreflight(ZUVPlugInEntry *self,
                                           const ZUVNewsroomGatewayRequestElement *element,
                                           ZUVValueRef dictionary, uint8_t optional, uint32_t *length) {
    const Value *parent = zuv::valueOf(dictionary);
    if (!self || !element || !parent || !parent->isDictionary() || !length) return ZUVPLUGIN_PARAM_ERR;
    Preflight pass(self, length);
    return Walker<Preflight>(self, pass).element(element, *parent, optional != 0);
}

ZUVErr ZUVNewsroomGateway_requestAssembly(ZUVPlugInEntry *self,
                                          const ZUVNewsroomGatewayRequestElement *element,
                                          ZUVValueRef dictionary, uint8_t optional, char *buffer) {
    const Value *parent = zuv::valueOf(dictionary);
    if (!self || !element || !parent || !parent->isDictionary() || !buffer) return ZUVPLUGIN_PARAM_ERR;
    Assembly pass(self, buffer);
    return Walker<Assembly>(self, pass).element(element, *parent, optional != 0);
}

} // extern "C"
