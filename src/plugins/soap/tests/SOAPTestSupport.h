// An engine with the recording "HTTP" bundle, a SOAP client bundle that ships a
// schema and the plain test bundle (no schema), one instance of each client;
// the messages plug-ins log are kept.
#pragma once

#include "core/tests/PlugInTestSupport.h"
#include "plugins/soap/ZUVPlugInSOAPUtilities.h"
#include "plugins/soap/tests/bundle/RecordingHTTP.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <deque>
#include <vector>

namespace zuv::test {

// Gives each test a running engine with new client and plain instances, and keeps the messages
// sent to the host. SetUp empties the shared message list, installs the bundles, starts the engine
// with loggingHost and creates both instances; a test then parses text through the client and can
// ask wasLogged about messages. Parsed documents stay with the fixture until TearDown, so node
// pointers obtained from root can be used throughout the test.
struct LoggedMessage {
    int32_t level;
    std::string text;
};
inline std::vector<LoggedMessage> &loggedMessages() {
    static std::vector<LoggedMessage> messages;
    return messages;
}
// Answers the log selector alone; the text is copied into a std::string, so it outlives the
// caller's block.
inline ZUVErr loggingHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector != kZUVHostLogMessage) return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
    const auto *log = static_cast<const ZUVHostLogParams *>(block);
    loggedMessages().push_back({log->m_level, log->m_text});
    return ZUVPLUGIN_NOERR;
}
inline bool wasLogged(int32_t level, const std::string &text) {
    for (const auto &m : loggedMessages())
        if (m.level == level && m.text == text) return true;
    return false;
}

class SOAPTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loggedMessages().clear();
        // The bundles have to be in the folder before enumPlugIns scans it.
        for (const char *b : {"RecordingHTTP", "SOAPTestClient", "TestGood"}) installBundle(engine.folder.path(), b);
        ASSERT_EQ(engine.init(loggingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "SOAPTestClient", &client),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "Test PlugIn", &plain), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPluginXMLUtilities_init(), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // Documents go first, because freeing them takes the client instance. GoogleTest runs
        // TearDown even after a failed ASSERT in SetUp, so either instance may still be null
        // below.
        for (ZUVPlugInXPathData &d : documents) ZUVPlugInXPathData_free(client, &d);
        for (ZUVPlugInEntry *e : {client, plain})
            if (e) {
                EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, e), ZUVPLUGIN_NOERR);
            }
    }

    // A parsed document with its XPath context, freed by the fixture.
    ZUVPlugInXPathData &parse(const std::string &text) {
        documents.emplace_back();
        ZUVPlugInXPathData &d = documents.back();
        EXPECT_EQ(ZUVPlugInXPathData_init(client, &d), ZUVPLUGIN_NOERR);
        EXPECT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &d.m_doc), ZUVPLUGIN_NOERR) << text;
        // Without a document there is nothing to build a context on; the test is marked as failed
        // but still gets the record back.
        if (d.m_doc) {
            EXPECT_EQ(xml_xpath_create_context(client, &d), ZUVPLUGIN_NOERR);
        }
        return d;
    }
    xmlNodePtr root(const std::string &text) { return xmlDocGetRootElement(parse(text).m_doc); }

    EngineFixture engine;
    ZUVPlugInEntry *client = nullptr;
    ZUVPlugInEntry *plain = nullptr;
    // A deque, since emplace_back leaves references to earlier elements valid; a growing vector
    // would move records that parse has handed out.
    std::deque<ZUVPlugInXPathData> documents;
};

// A value handle released at the end of the scope.
struct ValueHolder {
    ZUVValueRef ref = nullptr;
    ValueHolder() = default;
    explicit ValueHolder(zuv::Value v) : ref(zuv::createValueRef(std::move(v))) {}
    ~ValueHolder() {
        if (ref) ZUVValueRelease(ref);
    }
    // A copy would release the same handle a second time.
    ValueHolder(const ValueHolder &) = delete;
    ValueHolder &operator=(const ValueHolder &) = delete;
    const zuv::Value &value() const { return *zuv::valueOf(ref); }
};

} // namespace zuv::test
