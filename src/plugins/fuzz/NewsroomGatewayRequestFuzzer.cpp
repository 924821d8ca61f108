// Builds a request's input tree from the bytes, as a script might hand it in,
// for one of the service's top elements: each element of the model is absent,
// the null value, of its kind, of another kind, or (plurals) an array of items.
// Runs the preflight, then the assembly into a buffer of exactly the total plus
// the terminator; the text may not pass the total, and a written request
// validates against the generated master.xsd inside the envelope.
#include "plugins/fuzz/NewsroomGatewayFuzzEntries.h"
#include "plugins/NewsroomGateway/NewsroomGatewayRequest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuv::Value;
using Element = ZUVNewsroomGatewayRequestElement;

class Bytes {
  public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    int64_t int32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | next();
        return int32_t(bits);
    }
    std::string text() {
        const size_t length = std::min<size_t>(next() % 24, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char *>(data_ + at_), length);
        at_ += length;
        return out;
    }

  private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

// A value of the element's kind (numbers within xs:int, as a service's would be).
Value ofKind(const Element *e, Bytes &in, int depth);

Value anyValue(const Element *e, Bytes &in, int depth) {
    switch (in.next() % 8) {
    case 0:
        return Value();
    case 1:
        return Value(in.int32());
    case 2:
        return Value(bool(in.next() & 1));
    case 3:
        return Value(in.text());
    case 4:
        return Value(Value::Array{});
    case 5:
        return Value(double(int8_t(in.next())) / 7);
    default:
        return ofKind(e, in, depth);
    }
}

Value ofKind(const Element *e, Bytes &in, int depth) {
    switch (e->m_kind) {
    case kZUVNewsroomGatewayKindString:
        return Value(in.text());
    case kZUVNewsroomGatewayKindInt:
        return in.next() & 1 ? Value(in.int32()) : Value(double(int16_t(in.int32())) / 3);
    case kZUVNewsroomGatewayKindBoolean:
        return Value(bool(in.next() & 1));
    case kZUVNewsroomGatewayKindEmpty: // a request without input takes any value
        return in.next() & 1 ? Value(in.text()) : Value();
    default:
        break;
    }
    Value::Dictionary children;
    if (depth > 12) return Value(std::move(children));
    for (uint32_t i = 0; i < e->m_childCount; ++i) {
        const Element *child = e->m_children[i].m_element;
        const uint8_t pick = in.next() % 16;
        if (pick == 0) continue; // absent
        if (pick == 1) {         // under the item's name, not the plural's key
            children[child->m_name] = anyValue(child, in, depth + 1);
            continue;
        }
        if (child->m_plural && pick > 3) {
            Value::Array items;
            for (int n = in.next() % 5; n > 0; --n)
                items.push_back(in.next() % 6 == 0 ? anyValue(child, in, depth + 1)
                                                   : ofKind(child, in, depth + 1));
            children[child->m_key] = Value(std::move(items));
        } else {
            children[child->m_key] = pick < 4 ? anyValue(child, in, depth + 1) : ofKind(child, in, depth + 1);
        }
    }
    return Value(std::move(children));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024) return 0;
    zuv::fuzz::NewsroomGatewayEntries &e = zuv::fuzz::NewsroomGatewayEntries::shared();
    ZUVPlugInEntry *self = &e.instance;
    Bytes in(data, size);
    const ZUVNewsroomGatewayRequestOperation &op =
        kZUVNewsroomGateway_RequestOperations[in.next() % kZUVNewsroomGateway_RequestOperationCount];
    Value::Dictionary top;
    top[op.m_name] = in.next() % 8 == 0 ? anyValue(op.m_element, in, 0) : ofKind(op.m_element, in, 0);
    ZUVValueRef input = zuv::createValueRef(Value(std::move(top)));
    if (!input) abort();

    uint32_t total = 0;
    if (ZUVNewsroomGateway_requestPreflight(self, op.m_element, input, 0, &total) == ZUVPLUGIN_NOERR) {
        std::vector<char> body(size_t(total) + 1, '\0');
        if (ZUVNewsroomGateway_requestAssembly(self, op.m_element, input, 0, body.data()) ==
            ZUVPLUGIN_NOERR) {
            const size_t written = std::strlen(body.data());
            if (written > total) abort();
            const std::string text = std::string(kZUVNewsroomGateway_EnvelopeHeadA) + body.data() +
                                     kZUVNewsroomGateway_EnvelopeTail;
            xmlDocPtr doc = nullptr;
            uint32_t valid = 0;
            if (xml_parse_memory(self, text.c_str(), uint32_t(text.size()), &doc) != ZUVPLUGIN_NOERR ||
                !doc || xml_schema_validate_doc(self, &e.schema, doc, &valid) != ZUVPLUGIN_NOERR ||
                valid != 1) {
                fprintf(stderr, "not valid: %s\n", text.c_str());
                abort();
            }
            xmlFreeDoc(doc);
        }
    }
    ZUVValueRelease(input);
    return 0;
}
