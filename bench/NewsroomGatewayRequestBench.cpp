// A running order of 200 stories with 5 items each, both ways:
// - as a roCreate request: counted and written by the request handlers, side
//   by side with the same body built as a libxml2 tree and written by
//   xmlSaveToBuffer; the time of each per request and their ratio (ours over
//   libxml2's; ours is to be no slower);
// - as a roReqResponse answer: parsed and digested into its dictionary tree,
//   side by side with a plain libxml2 parse of the same text; the time of each
//   per answer and their ratio (the digest's cost over the parse it needs).
#include "plugins/fuzz/NewsroomGatewayFuzzEntries.h"
#include "NewsroomGatewayRequestHandlers.h"
#include "NewsroomGatewayResponseHandlers.h"

#include <libxml/xmlsave.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zuv::Value;
using Element = ZUVNewsroomGatewayRequestElement;

// Nested calls write a whole dictionary tree as one expression.
Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value(Value::Dictionary(entries.begin(), entries.end()));
}

Value runningOrder() {
    // The payload holds markup characters, as the item slugs below hold an ampersand, so escaping
    // is part of the work measured.
    const Value metadata = dict({{"mosExternalMetadata_typeArray",
                                  Value(Value::Array{dict({{"mosScope", "PLAYLIST"},
                                                           {"mosSchema", "http://example.com/schema"},
                                                           {"mosPayload", "<cue in=\"0\"/>"}})})}});
    // objProxyPath is present but empty, which is different from a missing key: build() makes an
    // element without children for it, and none at all for a missing one.
    const Value paths = dict(
        {{"objPath",
          dict({{"objPath_typeArray",
                 Value(Value::Array{dict({{"techDescription", "HD"}, {"objPath", "media/clip.mxf"}})})}})},
         {"objProxyPath", dict({})}});
    Value::Array stories;
    // s * 5 + i numbers the 1,000 items without repeats, from OBJ0 to OBJ999; story 3, item 2 is
    // OBJ17.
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
    // The outer keys matter to the benchmark, which looks up "roCreate" and then "arg0" to find
    // where the libxml2 side starts.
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

using Clock = std::chrono::steady_clock;

// The time of each side per iteration, and their ratio (ours over the peer's).
void reportSideBySide(benchmark::State &state, Clock::duration ours, const char *oursName,
                      Clock::duration peer, const char *peerName) {
    // Call this after the timing loop, when iterations() is the number of rounds that were added
    // up. A ratio below 1 means ours is faster: 300 us against 400 us gives 0.75.
    const double n = double(state.iterations());
    const double oursUs = std::chrono::duration<double, std::micro>(ours).count() / n;
    const double peerUs = std::chrono::duration<double, std::micro>(peer).count() / n;
    state.counters[oursName] = oursUs;
    state.counters[peerName] = peerUs;
    state.counters["ratio"] = oursUs / peerUs;
}

// The peer: the same elements as libxml2 nodes, the namespaces declared on the top element.
void build(xmlNodePtr parent, const Element *e, const Value &value, xmlNsPtr service, xmlNsPtr mos) {
    // Given nullptr, libxml2 lets the new node take over its parent's namespace.
    xmlNsPtr ns = e->m_prefix[0] == '\0' ? nullptr : mos;
    const auto *name = reinterpret_cast<const xmlChar *>(e->m_name);
    switch (e->m_kind) {
    // xmlNewTextChild escapes the text itself. xmlNewChild expects entities to be escaped already
    // and would trip over the ampersand in "Item 0 & more".
    case kZUVNewsroomGatewayKindString:
        xmlNewTextChild(parent, ns, name, reinterpret_cast<const xmlChar *>(value.string()->c_str()));
        return;
    case kZUVNewsroomGatewayKindInt:
        // The temporary string lives until the call returns, which is enough because libxml2
        // copies the content.
        xmlNewTextChild(parent, ns, name,
                        reinterpret_cast<const xmlChar *>(std::to_string(value.toInteger()).c_str()));
        return;
    default:
        break;
    }
    xmlNodePtr node = xmlNewChild(parent, ns, name, nullptr);
    // Children follow the order of the element table, not that of the dictionary, so the table
    // alone decides the sequence in the output.
    for (uint32_t i = 0; i < e->m_childCount; ++i) {
        const Element *child = e->m_children[i].m_element;
        const Value *v = value.find(child->m_key);
        // A key that is absent from the value leaves its element out.
        if (!v) continue;
        // A plural child finds an array under its key and yields one element of the same name per
        // entry, with no wrapper around them; an empty array yields nothing.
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
    // Made once, so wrapping the input counts for neither side; it is released after the loop.
    ZUVValueRef ref = zuv::createValueRef(input);
    // Finds the element description of roCreate that build() follows below.
    const ZUVNewsroomGatewayRequestElement *top = nullptr;
    for (uint32_t i = 0; i < kZUVNewsroomGateway_RequestOperationCount; ++i)
        if (std::string(kZUVNewsroomGateway_RequestOperations[i].m_name) == "roCreate")
            top = kZUVNewsroomGateway_RequestOperations[i].m_element;
    Clock::duration ours{}, peer{};
    size_t oursBytes = 0, peerBytes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Two passes: preflight works out the length, then assembly writes into a buffer of that
        // size. The allocation between them is part of our time. The extra zero byte ends the text
        // for strlen below.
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

        // The libxml2 side is timed from the empty document to the finished buffer, tree building
        // included.
        xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("roCreate"), nullptr);
        xmlDocSetRootElement(doc, root);
        // Both namespaces are declared once on the root, and the nodes below only point to them.
        // The root has to exist before it can carry a declaration, hence the separate xmlSetNs.
        xmlNsPtr service =
            xmlNewNs(root, reinterpret_cast<const xmlChar *>(kZUVNewsroomGateway_ServiceNamespace),
                     reinterpret_cast<const xmlChar *>("ns7"));
        xmlNsPtr mos = xmlNewNs(root, reinterpret_cast<const xmlChar *>(kZUVNewsroomGateway_MOSNamespace),
                                reinterpret_cast<const xmlChar *>("ns1"));
        xmlSetNs(root, service);
        const Value &arg0 = *input.find("roCreate")->find("arg0");
        // The roCreate element was made by hand above, so the walk starts at its first child, with
        // the value stored under arg0.
        build(root, top->m_children[0].m_element, arg0, service, mos);
        xmlBufferPtr buffer = xmlBufferCreate();
        // XML_SAVE_NO_DECL leaves out the XML declaration, so the buffer holds just the element
        // tree.
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
        xmlSaveTree(save, root);
        // Closing flushes what the save context still holds; the buffer is complete only after
        // this.
        xmlSaveClose(save);
        benchmark::DoNotOptimize(xmlBufferContent(buffer));
        const Clock::time_point end = Clock::now();
        // Measuring the lengths and freeing the libxml2 objects come after the last clock reading,
        // so neither side pays for them. The buffer and the document are separate objects;
        // xmlFreeDoc takes the root and its namespaces along.
        oursBytes = std::strlen(body.data());
        peerBytes = size_t(xmlBufferLength(buffer));
        xmlBufferFree(buffer);
        xmlFreeDoc(doc);
        ours += middle - start;
        peer += end - middle;
    }
    ZUVValueRelease(ref);
    reportSideBySide(state, ours, "handlers_us", peer, "libxml2_us");
    state.counters["handlers_bytes"] = double(oursBytes);
    state.counters["libxml2_bytes"] = double(peerBytes);
}
BENCHMARK(BM_RoCreateRequest)->Unit(benchmark::kMillisecond);

// The content goes in as it stands, which lets calls nest but means that plain text must arrive
// already escaped.
std::string mos(const std::string &local, const std::string &content) {
    return "<ns1:" + local + ">" + content + "</ns1:" + local + ">";
}

// The answer of roReq for the running order above, in the service's envelope.
std::string runningOrderAnswer() {
    // Once parsed, the payload reads the same as the one in runningOrder(). Each list entry here
    // is an element of its own ending in _type, where the dictionary has one array under a
    // _typeArray key.
    const std::string metadata =
        mos("mosExternalMetadata",
            mos("mosExternalMetadata_type", mos("mosScope", "PLAYLIST") +
                                                mos("mosSchema", "http://example.com/schema") +
                                                mos("mosPayload", "&lt;cue in=\"0\"/&gt;")));
    const std::string paths = mos(
        "objPaths",
        mos("objPath", mos("objPath_type", mos("techDescription", "HD") + mos("objPath", "media/clip.mxf"))) +
            mos("objProxyPath", ""));
    std::string stories;
    // Keep the counts and texts in step with runningOrder(), so that both benchmarks deal with the
    // same running order.
    for (int s = 0; s < 200; ++s) {
        std::string items;
        for (int i = 0; i < 5; ++i)
            items += mos("item_type", mos("itemID", std::to_string(i)) +
                                          mos("itemSlug", "Item " + std::to_string(i) + " &amp; more") +
                                          mos("objID", "OBJ" + std::to_string(s * 5 + i)) +
                                          mos("mosID", "zuv.mos") + paths + mos("itemEdStart", "0") +
                                          mos("itemEdDur", std::to_string(250 + i)) +
                                          mos("itemUserTimingDur", "250") + metadata);
        stories += mos("story_type", mos("storyID", "S" + std::to_string(s)) +
                                         mos("storySlug", "Story " + std::to_string(s)) + metadata +
                                         mos("Item", items));
    }
    // The three empty elements give the digest fields that are present but have no text.
    const std::string ack = mos("roID", "RO1") + mos("roStatus", "OK") + mos("storyID", "") +
                            mos("itemID", "") + mos("objID", "");
    // The prefixes ns1 and ns7 are not declared in the text put together here; it relies on the
    // envelope head for that.
    return std::string(kZUVNewsroomGateway_EnvelopeHeadA) + "<ns7:roReqResponse><return>" +
           mos("roReqResult",
               mos("roID", "RO1") + mos("roSlug", "Evening news") + metadata + mos("story", stories)) +
           mos("roAckResult", ack) + "</return></ns7:roReqResponse>" + kZUVNewsroomGateway_EnvelopeTail;
}

void BM_RoReqResponseDigest(benchmark::State &state) {
    zuv::fuzz::NewsroomGatewayEntries &entries = zuv::fuzz::NewsroomGatewayEntries::shared();
    ZUVPlugInEntry *self = &entries.instance;
    const std::string text = runningOrderAnswer();
    Clock::duration ours{}, peer{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // The XPath data and the output dictionary are new in each round, so setting them up and
        // releasing them counts in the digest time.
        ZUVPlugInXPathData data;
        ZUVPlugInXPathData_init(self, &data);
        ZUVValueRef out = zuv::createValueRef(zuv::Value(zuv::Value::Dictionary{}));
        ZUVErr err = xml_parse_memory(self, text.c_str(), uint32_t(text.size()), &data.m_doc);
        // Each step runs only if the ones before it succeeded, so err keeps the first failure and
        // the digest never sees a half-prepared context.
        if (err == ZUVPLUGIN_NOERR) err = xml_xpath_create_context(self, &data);
        if (err == ZUVPLUGIN_NOERR) {
            // Matching on local-name() ignores prefixes, so no namespace has to be registered with
            // the context.
            data.m_expression = "/*[local-name() = 'Envelope']/*[local-name() = 'Body']";
            err = xml_xpath_evaluate(self, &data);
        }
        if (err == ZUVPLUGIN_NOERR)
            err = ZUVNewsroomGateway_priv_response_digest_handle_roReqResponse_ns1_roReqResponse(
                self, &data, data.m_result->nodesetval->nodeTab[0], 0, out);
        // SkipWithError does not leave the loop body, so the releases below still run after a
        // failure.
        if (err != ZUVPLUGIN_NOERR) state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(out);
        ZUVValueRelease(out);
        ZUVPlugInXPathData_free(self, &data);
        const Clock::time_point middle = Clock::now();

        // The peer's time includes freeing its document, as ours does above. XML_PARSE_NONET keeps
        // the parser off the network.
        xmlDocPtr doc = xmlReadMemory(text.c_str(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
        const Clock::time_point end = Clock::now();
        ours += middle - start;
        peer += end - middle;
    }
    // Our side contains a parse of its own, so the ratio shows what XPath and the digest add to
    // it: 1.5 would mean half a parse on top.
    reportSideBySide(state, ours, "digest_us", peer, "libxml2_parse_us");
    state.counters["answer_bytes"] = double(text.size());
}
BENCHMARK(BM_RoReqResponseDigest)->Unit(benchmark::kMillisecond);

} // namespace
