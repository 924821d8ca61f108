#include "plugins/NewsroomGateway/NewsroomGatewayResponse.h"
#include "plugins/NewsroomGateway/NewsroomGatewayReport.h"

#include <libxml/xpathInternals.h>

#include <memory>
#include <new>

namespace {

using zuv::Value;
using zuv::newsroom::isError;
using zuv::newsroom::report;
using Element = ZUVNewsroomGatewayResponseElement;

constexpr const char kChildMessage[] =
    "Handling response digest for element '%s' failed. Parent Scope: '%s'.";
constexpr const char kKeyMessage[] = "Key '%s' already exists in current out_dict.";
constexpr const char kNilMessage[] = "Internal error: could not check if element '%s is nil.";

struct ObjectFree {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
using ObjectCopy = std::unique_ptr<xmlXPathObject, ObjectFree>;

// A converted value handed over by the runtime, given up when done.
struct Converted {
    ZUVValueRef ref = nullptr;
    ~Converted() {
        if (ref) ZUVValueRelease(ref);
    }
};

// Reads elements of one response through its XPath record; each level stores
// into the dictionary it is given only once its element is read whole.
class Digest {
  public:
    Digest(ZUVPlugInEntry *self, ZUVPlugInXPathData *data) : self_(self), data_(data) {}

    // Allocation failures end the level where they happen, as any failure does.
    ZUVErr element(const Element *e, xmlNodePtr context, bool optional, Value &out) {
        try {
            return find(e, context, optional, out);
        } catch (const std::bad_alloc &) {
            report(self_, ZUVPLUGIN_MEMALLOC_ERR, "Out of memory while digesting element '%s'.", e->m_name);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
    }

  private:
    ZUVErr find(const Element *e, xmlNodePtr context, bool optional, Value &out) {
        ZUVErr err = xml_xpath_free_object(self_, data_);
        if (isError(err)) {
            report(self_, err, "Cleaning XPath result object data.");
            return err;
        }
        err = xml_xpath_set_root_node(self_, data_, context);
        if (!isError(err)) {
            data_->m_expression = e->m_query;
            err = xml_xpath_evaluate(self_, data_);
        }
        if (isError(err)) {
            report(self_, err, "While evaluation XPath query during processing SOAP response.");
            return err;
        }
        const xmlNodeSetPtr found = data_->m_result->nodesetval;
        if (!found || found->nodeNr <= 0 || !found->nodeTab) {
            if (optional) return ZUVPLUGIN_NOERR;
            report(self_, ZUVPLUGIN_GENERIC_ERR,
                   "Response-element '%s' could not be reached. Internal logic error.", e->m_name);
            return ZUVPLUGIN_GENERIC_ERR;
        }
        if (e->m_plural) return plural(e, out);
        return single(e, found->nodeTab[0], out);
    }

    ZUVErr isNil(const Element *e, xmlNodePtr node, bool &nil) {
        uint32_t flag = 0;
        const ZUVErr err = xml_node_is_nil(self_, node, &flag);
        if (isError(err)) {
            report(self_, err, kNilMessage, e->m_name);
            return err;
        }
        nil = flag != 0;
        return ZUVPLUGIN_NOERR;
    }

    ZUVErr keyTaken(const char *key) {
        report(self_, ZUVPLUGIN_GENERIC_ERR, kKeyMessage, key);
        return ZUVPLUGIN_GENERIC_ERR;
    }

    ZUVErr single(const Element *e, xmlNodePtr node, Value &out) {
        if (e->m_nilTest) {
            bool nil = false;
            if (const ZUVErr err = isNil(e, node, nil); isError(err)) return err;
            if (nil) {
                if (out.find(e->m_key)) return keyTaken(e->m_key);
                out[e->m_key] = Value();
                return ZUVPLUGIN_NOERR;
            }
        }
        if (e->m_kind == kZUVNewsroomGatewayKindEmpty) {
            // A marker response stands for true, whatever the element holds.
            if (out.find(e->m_key)) return keyTaken(e->m_key);
            out[e->m_key] = Value(true);
            return ZUVPLUGIN_NOERR;
        }
        if (e->m_kind != kZUVNewsroomGatewayKindComplex) return simple(e, node, out);
        Value dictionary{Value::Dictionary()};
        if (const ZUVErr err = members(e, node, dictionary); isError(err)) return err;
        if (out.find(e->m_key)) return keyTaken(e->m_key);
        out[e->m_key] = std::move(dictionary);
        return ZUVPLUGIN_NOERR;
    }

    ZUVErr simple(const Element *e, xmlNodePtr node, Value &out) {
        Converted value;
        ZUVErr err;
        switch (e->m_kind) {
        case kZUVNewsroomGatewayKindInt:
            err = ZUVPlugInSOAPUtilities_CreateCFNumberFromXMLNode(self_, kZUVPlugInSOAPNumberHintInteger,
                                                                   node, &value.ref);
            break;
        case kZUVNewsroomGatewayKindBoolean:
            err = ZUVPlugInSOAPUtilities_CreateCFBooleanFromXMLNode(self_, node, &value.ref);
            break;
        default:
            err = ZUVPlugInSOAPUtilities_CreateCFStringFromXMLNode(self_, node, 0, 1, &value.ref);
            break;
        }
        if (!isError(err) && !value.ref) err = ZUVPLUGIN_GENERIC_ERR;
        if (isError(err)) {
            report(self_, err, "While converting XML node '%s' result to CFType.", e->m_name);
            return err;
        }
        if (out.find(e->m_key)) return keyTaken(e->m_key);
        // A copy: the booleans handed out are shared.
        out[e->m_key] = *zuv::valueOf(value.ref);
        return ZUVPLUGIN_NOERR;
    }

    // The children of the element's type in table order, each under node; the
    // first that fails ends the reading. scope names the element to them.
    ZUVErr members(const Element *e, xmlNodePtr node, Value &dictionary) {
        for (uint32_t i = 0; i < e->m_childCount; ++i) {
            const ZUVNewsroomGatewayResponseChild &child = e->m_children[i];
            const ZUVErr err = element(child.m_element, node, child.m_optional != 0, dictionary);
            if (isError(err)) {
                report(self_, err, kChildMessage, child.m_element->m_key, e->m_key);
                return err;
            }
        }
        return ZUVPLUGIN_NOERR;
    }

    // The items outlive the result object the item children replace: they are
    // read from a copy. The array enters the parent's dictionary empty and is
    // filled in place; on a failure the parent gives that dictionary up.
    ZUVErr plural(const Element *e, Value &out) {
        ObjectCopy items(xmlXPathObjectCopy(data_->m_result));
        if (!items || !items->nodesetval) {
            report(self_, ZUVPLUGIN_MEMALLOC_ERR, "Could not copy XPath result object of element '%s'.",
                   e->m_name);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        if (out.find(e->m_key)) return keyTaken(e->m_key);
        Value &array = out[e->m_key] = Value(Value::Array());
        const xmlNodeSetPtr nodes = items->nodesetval;
        for (int i = 0; i < nodes->nodeNr; ++i) {
            bool nil = false;
            if (const ZUVErr err = isNil(e, nodes->nodeTab[i], nil); isError(err)) return err;
            if (nil) {
                array.append(Value());
                continue;
            }
            Value item{Value::Dictionary()};
            if (const ZUVErr err = members(e, nodes->nodeTab[i], item); isError(err)) return err;
            array.append(std::move(item));
        }
        return ZUVPLUGIN_NOERR;
    }

    ZUVPlugInEntry *self_;
    ZUVPlugInXPathData *data_;
};

} // namespace

extern "C" ZUVErr ZUVNewsroomGateway_responseDigest(ZUVPlugInEntry *self,
                                                    const ZUVNewsroomGatewayResponseElement *element,
                                                    ZUVPlugInXPathData *data, xmlNodePtr context,
                                                    uint8_t optional, ZUVValueRef dictionary) {
    Value *out = zuv::valueOf(dictionary);
    if (!self || !element || !data || !context || !out || !out->isDictionary()) return ZUVPLUGIN_PARAM_ERR;
    return Digest(self, data).element(element, context, optional != 0, *out);
}
