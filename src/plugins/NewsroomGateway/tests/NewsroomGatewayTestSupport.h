// An engine with the recording "HTTP" bundle and a client bundle carrying the
// generated schema; both passes of a handler pair run on a buffer of exactly
// the preflight total plus the terminator, and the errors the plug-in logs
// are read back as (code, context).
#pragma once

#include "NewsroomGatewayRequestHandlers.h"
#include "plugins/soap/tests/SOAPTestSupport.h"

#include <regex>

namespace zuv::test {

using PreflightHandler = ZUVErr (*)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, uint32_t *);
using AssemblyHandler = ZUVErr (*)(ZUVPlugInEntry *, ZUVValueRef, uint8_t, char *);
// The assembly gets a bare pointer and no size, so it relies on the total its preflight reported
// for the same value and the same optional flag.
struct HandlerPair {
    PreflightHandler preflight;
    AssemblyHandler assembly;
};
// One suffix is pasted into both names, so a preflight cannot be paired with another handler's
// assembly. The full qualification lets the macro be used from any namespace.
#define NGW_PAIR(suffix)                                                                                     \
    ::zuv::test::HandlerPair {                                                                               \
        ZUVNewsroomGateway_priv_request_preflight_handle_##suffix,                                           \
            ZUVNewsroomGateway_priv_request_assembly_handle_##suffix                                         \
    }

// The equality and the stream operator below let GoogleTest compare whole lists of errors and
// print the differences readably.
struct LoggedError {
    int code;
    std::string context;
    bool operator==(const LoggedError &) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const LoggedError &e) {
    return out << "(" << e.code << ", " << e.context << ")";
}

// The error reports logged so far, in order.
inline std::vector<LoggedError> loggedErrors() {
    // The first group is the code, the second the rest of the line; a quoted text between them is
    // skipped. "Encountered error (code 12): 'abc'. roID" plus a newline yields (12, roID). As
    // regex_match covers the whole message, one without the final newline is passed over.
    static const std::regex report(R"(Encountered error \(code (\d+)\)(?:: '[^']*')?\. ([^\n]*)\n)");
    std::vector<LoggedError> out;
    std::smatch m;
    for (const auto &message : loggedMessages())
        if (message.level == 3 && std::regex_match(message.text, m, report))
            out.push_back({std::stoi(m[1]), m[2]});
    return out;
}

// After a failed preflight the assembly is not run, so assembly and text keep their initial
// values.
struct Marshalled {
    ZUVErr preflight = 0;
    uint32_t total = 0;
    ZUVErr assembly = 0;
    std::string text;
};

class Marshalling : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log is reached through a function and outlives the fixture, so reports of an earlier
        // test would otherwise show up in loggedErrors().
        loggedMessages().clear();
        // The bundles have to be in the folder before enumPlugIns looks through it; loading and
        // then creating the instance by name build on what it found.
        for (const char *b : {"RecordingHTTP", "NewsroomGatewayTestClient"})
            installBundle(engine.folder.path(), b);
        ASSERT_EQ(engine.init(loggingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        ASSERT_EQ(
            ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "NewsroomGatewayTestClient", &client),
            ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPluginXMLUtilities_init(), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // TearDown runs even when an assertion stopped SetUp, and client is then still null.
        if (client) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, client), ZUVPLUGIN_NOERR);
        }
    }

    // Both passes over parent; the assembly runs (after a good preflight) on
    // a buffer of exactly the total plus the terminator.
    Marshalled marshal(HandlerPair pair, const Value &parent, uint8_t optional = 0) {
        Marshalled m;
        // The holder stays alive across both passes, so preflight and assembly see the same value.
        ValueHolder input{parent};
        m.preflight = pair.preflight(client, input.ref, optional, &m.total);
        if (m.preflight != ZUVPLUGIN_NOERR) return m;
        // A total of 10 gives 11 zeroed bytes. With no slack, a preflight that counts too little
        // shows up as an overrun instead of being hidden by spare room.
        std::vector<char> buffer(size_t(m.total) + 1, '\0');
        m.assembly = pair.assembly(client, input.ref, optional, buffer.data());
        // Copies up to the first zero byte, so text can be shorter than total when the preflight
        // reserved more than was written.
        m.text = buffer.data();
        EXPECT_LE(m.text.size(), m.total);
        // The last byte belongs to the terminator; anything else there means the text ran past the
        // total.
        EXPECT_EQ(buffer.back(), '\0');
        return m;
    }
    Marshalled request(const Value &input) {
        return marshal(NGW_PAIR(roMetadataReplace_ns1_roMetadataReplace), input);
    }

    EngineFixture engine;
    ZUVPlugInEntry *client = nullptr;
};

// The client's schema record from the generated master.xsd.
class WithSchema : public Marshalling {
  protected:
    void SetUp() override {
        // The base comes first because InitCommon works on the client instance it creates.
        // TearDown goes the other way round and releases the HTTP instance and the schema while
        // the client still exists.
        Marshalling::SetUp();
        ASSERT_EQ(ZUVPlugInSOAPUtilities_InitCommon(client, "master.xsd", &notifier, &http, &schema),
                  ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        EXPECT_EQ(ZUVPlugInSOAPUtilities_CleanupCommon(client, http, &schema), ZUVPLUGIN_NOERR);
        Marshalling::TearDown();
    }

    // 1 when the text parses and validates, 0 when it does not validate.
    uint32_t validatesText(const std::string &text) {
        xmlDocPtr doc = nullptr;
        EXPECT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &doc), ZUVPLUGIN_NOERR)
            << text;
        // 9 is neither answer, so a text that failed to parse cannot pass for one that parsed and
        // was found invalid.
        uint32_t valid = 9;
        if (doc) {
            EXPECT_EQ(xml_schema_validate_doc(client, &schema, doc, &valid), ZUVPLUGIN_NOERR);
            // The parsed document belongs to this method and is freed whatever the verdict.
            xmlFreeDoc(doc);
        }
        return valid;
    }

    // The notifier needs a callback, but these tests judge by return codes and verdicts, so its
    // messages are dropped.
    static void ignored(void *, const char *) {}
    ZUVPlugInXMLNotifier notifier{ignored, nullptr};
    ZUVPlugInEntry *http = nullptr;
    ZUVPlugInXMLSchemaData schema{};
};

// Dictionaries written inline: dict({{"mosID", "M"}, ...}).
inline Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return Value(Value::Dictionary(entries.begin(), entries.end()));
}
inline Value array(std::initializer_list<Value> items) {
    return Value(Value::Array(items));
}

// The request of the service's example: one-letter strings, messageID 7.
inline Value fullRequest(const std::string &roSlug = "S") {
    // mosExternalMetadata is an empty dictionary rather than a nil, which stands for an element
    // that is present without children.
    return dict(
        {{"roMetadataReplace",
          dict({{"arg0",
                 dict({{"mosHeader_input", dict({{"mosID", "M"}, {"ncsID", "N"}, {"messageID", 7}})},
                       {"roMetadataReplace_input",
                        dict({{"roID", "R"}, {"roSlug", roSlug}, {"mosExternalMetadata", dict({})}})}})}})}});
}

// Carries the same values as fullRequest() with its default roSlug, so the two have to change
// together. The schema tests search it for fragments, which makes its exact spelling and child
// order matter.
constexpr const char kFullRequestText[] =
    "<ns7:roMetadataReplace><arg0><ns1:mosHeader_input><ns1:mosID>M</ns1:mosID><ns1:ncsID>N</ns1:ncsID>"
    "<ns1:messageID>7</ns1:messageID></ns1:mosHeader_input><ns1:roMetadataReplace_input><ns1:roID>R</"
    "ns1:roID>"
    "<ns1:roSlug>S</ns1:roSlug><ns1:mosExternalMetadata></ns1:mosExternalMetadata></"
    "ns1:roMetadataReplace_input>"
    "</arg0></ns7:roMetadataReplace>";

// The xsi prefix is declared on the element itself, so the form can be put anywhere; the prefix in
// the given name must already be declared around it.
inline std::string nilForm(const std::string &prefixedName) {
    return "<" + prefixedName + " xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
}

} // namespace zuv::test
