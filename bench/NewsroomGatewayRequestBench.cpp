// A running order of 200 stories with 5 items each, as a roCreate request:
// counted and written by the request handlers, side by side with the same body
// built as a libxml2 tree and written by xmlSaveToBuffer. Reports the time of
// each per request and their ratio (ours over libxml2's; ours is to be no slower).
#include "NewsroomGatewayFuzzEntries.h"
#include "NewsroomGatewayRequestHandlers.h"

#include <libxml/xmlsave.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuv::Value;
using Element = ZUVNewsroomGatewayRequestElement;

Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value(Value::Dictionary(entries.begin(), entries.end()));
}

Value runningOrder() {
    const Value metadata = dict({{"mosExternalMetadata_typeArray",
                                  Value(Value::Array{dict({{"mosScope", "PLAYLIST"},
                                                           {"mosSchema", "http://example.com/schema"},
                                                           {"mosPayload", "<cue in=\"0\"/>"}})})}});
    const Value paths = dict(
        {{"objPath",
          dict({{"objPath_typeArray",
                 Value(Value::Array{dict({{"techDescription", "HD"}, {"objPath", "media/clip.mxf"}})})}})},
         {"objProxyPath", dict({})}});
    Value::Array stories;
    for (int s = 0; s < 200; ++s) {
        Value::Array items;
        for (int i = 0; i < 5; ++i)
            items.push_back(dict({{"itemID", std::to_string(i)},
                                  {"itemSlug", "Item " + std::to_string(i) + " & more"},
                                  {"objID", "OBJ" + std::to_string(s * 5 + i)},
                                  {"mosID", "zuv.mos"},
                                  {"objPaths", paths},
                                  {"itemEdStart", 0},
                                  {"itemEdDur", 250 + i},
                                  {"itemUserTimingDur", 250},
                                  {"mosExternalMetadata", metadata}}));
        stories.push_back(dict({{"storyID", "S" + std::to_string(s)},
                                {"storySlug", "Story " + std::to_string(s)},
                                {"mosExternalMetadata", metadata},
                                {"Item", dict({{"item_typeArray", Value(std::move(items))}})}}));
    }
    return dict(
        {{"roCreate",
          dict({{"arg0",
                 dict({{"mosHeader_input", dict({{"mosID", "zuv.mos"}, {"ncsID", "ncs"}, {"messageID", 1}})},
                       {"roCreate_input",
                        dict({{"roID", "RO1"},
                              {"roSlug", "Evening news"},
                              {"mosExternalMetadata", metadata},
                              {"story", dict({{"story_typeArray", Value(std::move(stories))}})}})}})}})}});
}

// The peer: the same elements as libxml2 nodes, the namespaces declared on the top element.
void build(xmlNodePtr parent, const Element *e, const Value &value, xmlNsPtr service, xmlNsPtr mos) {
    xmlNsPtr ns = e->m_prefix[0] == '\0' ? nullptr : mos;
    const auto *name = reinterpret_cast<const xmlChar *>(e->m_name);
    switch (e->m_kind) {
    case kZUVNewsroomGatewayKindString:
        xmlNewTextChild(parent, ns, name, reinterpret_cast<const xmlChar *>(value.string()->c_str()));
        return;
    case kZUVNewsroomGatewayKindInt:
        xmlNewTextChild(parent, ns, name,
                        reinterpret_cast<const xmlChar *>(std::to_string(value.toInteger()).c_str()));
        return;
    default:
        break;
    }
    xmlNodePtr node = xmlNewChild(parent, ns, name, nullptr);
    for (uint32_t i = 0; i < e->m_childCount; ++i) {
        const Element *child = e->m_children[i].m_element;
        const Value *v = value.find(child->m_key);
        if (!v) continue;
        if (child->m_plural) {
            for (const Value &item : *v->array())
                build(node, child, item, service, mos);
        } else {
            build(node, child, *v, service, mos);
        }
    }
}

void BM_RoCreateRequest(benchmark::State &state) {
    zuv::fuzz::NewsroomGatewayEntries &entries = zuv::fuzz::NewsroomGatewayEntries::shared();
    const Value input = runningOrder();
    ZUVValueRef ref = zuv::createValueRef(input);
    const ZUVNewsroomGatewayRequestElement *top = nullptr;
    for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i)
        if (std::string(kZUVNewsroomGateway_RequestOperations[i].m_name) == "roCreate")
            top = kZUVNewsroomGateway_RequestOperations[i].m_element;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, peer{};
    size_t oursBytes = 0, peerBytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        uint32_t total = 0;
        if (ZUVNewsroomGateway_priv_request_preflight_handle_roCreate_ns1_roCreate(&entries.instance, ref, 0,
                                                                                   &total) != ZUVPLUGIN_NOERR)
            state.SkipWithError("preflight failed");
        std::vector<char> body(size_t(total) + 1, '\0');
        if (ZUVNewsroomGateway_priv_request_assembly_handle_roCreate_ns1_roCreate(
                &entries.instance, ref, 0, body.data()) != ZUVPLUGIN_NOERR)
            state.SkipWithError("assembly failed");
        benchmark::DoNotOptimize(body.data());
        const Clock::time_point middle = Clock::now();

        xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("roCreate"), nullptr);
        xmlDocSetRootElement(doc, root);
        xmlNsPtr service =
            xmlNewNs(root, reinterpret_cast<const xmlChar *>(kZUVNewsroomGateway_ServiceNamespace),
                     reinterpret_cast<const xmlChar *>("ns7"));
        xmlNsPtr mos = xmlNewNs(root, reinterpret_cast<const xmlChar *>(kZUVNewsroomGateway_MOSNamespace),
                                reinterpret_cast<const xmlChar *>("ns1"));
        xmlSetNs(root, service);
        const Value &arg0 = *input.find("roCreate")->find("arg0");
        build(root, top->m_children[0].m_element, arg0, service, mos);
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
        xmlSaveTree(save, root);
        xmlSaveClose(save);
        benchmark::DoNotOptimize(xmlBufferContent(buffer));
        const Clock::time_point end = Clock::now();
        oursBytes = std::strlen(body.data());
        peerBytes = size_t(xmlBufferLength(buffer));
        xmlBufferFree(buffer);
        xmlFreeDoc(doc);
        ours += middle - start;
        peer += end - middle;
    }
    ZUVValueRelease(ref);
    const double n = double(state.iterations());
    const double oursUs = std::chrono::duration<double, std::micro>(ours).count() / n;
    const double peerUs = std::chrono::duration<double, std::micro>(peer).count() / n;
    state.counters["handlers_us"] = oursUs;
    state.counters["libxml2_us"] = peerUs;
    state.counters["ratio"] = oursUs / peerUs;
    state.counters["handlers_bytes"] = double(oursBytes);
    state.counters["libxml2_bytes"] = double(peerBytes);
}
BENCHMARK(BM_RoCreateRequest)->Unit(benchmark::kMillisecond);

} // namespace
