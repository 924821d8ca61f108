// The "NewsroomGateway" bundle's service selectors and the call sequence of
// one operation, roMetadataReplace, end to end through the plug-in engine.
#include "plugins/NewsroomGateway/tests/plugin/NewsroomGatewayPlugInFixture.h"
#include "core/testsupport/FakeTcpPeer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <chrono>
#include <thread>

namespace zuv::test {
namespace {

TEST_F(NewsroomGatewayPlugIn, AFreshInstanceAnswersItsServiceSelectors) {
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(lastFault(), std::vector<std::string>(4, ""));
    for (const char *url : {(const char *)nullptr, "http://example.org/elsewhere"}) {
        if (url) {
            SelectorBlock<NewsroomGatewayTextParams> u;
            u.p.m_text = url;
            EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewaySetHttpServiceUrl, u),
                      ZUVPLUGIN_NOERR);
        }
        SelectorBlock<NewsroomGatewayAddressParams> a;
        EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewayGetDefaultServiceAddress, a),
                  ZUVPLUGIN_NOERR);
        EXPECT_STREQ(a.p.m_hostname, "localhost");
        EXPECT_EQ(a.p.m_port, 8096);
        EXPECT_STREQ(a.p.m_path, "/MosService");
    }
    SelectorBlock<NewsroomGatewayTextParams> unknown;
    EXPECT_EQ(callSelector(&engine.engine, gateway, ZUV_FOURCC('z', 'z', 'z', 'z'), unknown),
              ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, gateway), ZUVPLUGIN_NOERR);
    gateway = nullptr;
    EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
}

TEST_F(NewsroomGatewayPlugIn, CallErrorsAreReportedAndSendNothing) {
    const Value input = fullRequest();
    Called c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{
                                  {kParam, "Socket plugin instance is not valid. Did you forget to set it?"},
                                  {kParam, "SOAP Operation 'roMetadataReplace' failed."}}));
    EXPECT_FALSE(c.hasResult);

    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    loggedMessages().clear();
    c = call(nullptr);
    EXPECT_EQ(c.status, ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{{kParam, "Input dictionary was null."},
                                        {kParam, "SOAP Operation 'roMetadataReplace' failed."}}));
    EXPECT_FALSE(requested(1));

    // A freed socket instance is refused with the engine's code; the earlier one stays in use.
    ZUVPlugInEntry *gone = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "TCPSocket", &gone),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, gone), ZUVPLUGIN_NOERR);
    EXPECT_EQ(setSocket(gone), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    answer("", kAnswer);
    c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    EXPECT_TRUE(requested(1));
}

TEST_F(NewsroomGatewayPlugIn, RoMetadataReplaceRunsEndToEndByCodeAndByName) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    answer("", kAnswer);
    const Value input = fullRequest();
    const std::string body = envelope(kFullRequestText);
    int n = 0;
    for (const char *byName : {(const char *)nullptr, "roMetadataReplace"}) {
        SCOPED_TRACE(byName ? byName : "by code");
        const Called c = call(&input, byName);
        EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
        EXPECT_EQ(c.operationErr, 0);
        ASSERT_TRUE(c.hasResult);
        EXPECT_EQ(c.result, answerValue());
        const std::string sent = request(++n);
        const std::string head = "host: 127.0.0.1:" + std::to_string(port) +
                                 "\r\nSOAPAction: \"\"\r\n"
                                 "content-type: text/xml;charset=UTF-8\r\ncontent-length: " +
                                 std::to_string(body.size()) + "\r\n\r\n";
        EXPECT_NE(sent.find(head), std::string::npos) << sent.substr(0, 300);
        ASSERT_GE(sent.size(), body.size());
        EXPECT_EQ(sent.substr(sent.size() - body.size()), body);
    }
    EXPECT_EQ(lastError(), "");
}

TEST_F(NewsroomGatewayPlugIn, AFaultSetsWordTwoAndIsKeptOverALaterSuccess) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    const Value input = fullRequest();
    answer("status: 500\n", kFault);
    Called c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.operationErr, 2);
    EXPECT_FALSE(c.hasResult);
    const std::string message = "Operation 'roMetadataReplace' returned a SOAP fault: 'no rundown R'. Call "
                                "'getLastSoapFault()' for more details.";
    // An XML error text of the schema set-up, if any, is appended.
    const std::string got = lastError();
    EXPECT_EQ(got.substr(0, message.size()), message);
    const std::vector<std::string> fault = lastFault();
    ASSERT_EQ(fault.size(), 4u);
    EXPECT_EQ(fault[0], "soapenv:Server");
    EXPECT_EQ(fault[1], "no rundown R");
    EXPECT_EQ(fault[2], "urn:gateway");
    EXPECT_NE(fault[3].find("<why>closed</why>"), std::string::npos) << fault[3];

    answer("", kAnswer);
    c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.operationErr, 0);
    EXPECT_EQ(lastError(), got);
    EXPECT_EQ(lastFault(), fault);
}

TEST_F(NewsroomGatewayPlugIn, MalformedResponsesSetWordOne) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    const Value input = fullRequest();
    const std::string invalid =
        envelope("<ns7:roMetadataReplaceResponse><bogus/></ns7:roMetadataReplaceResponse>");
    answer("", invalid);
    Called c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.operationErr, 1);
    EXPECT_FALSE(c.hasResult);
    const std::string message = lastError();
    const std::string start = kPrefix + invalid + kSeparator;
    ASSERT_GT(message.size(), start.size()) << message;
    EXPECT_EQ(message.substr(0, start.size()), start);
    EXPECT_NE(message.find("bogus", start.size()), std::string::npos) << message; // the validator's text

    // Valid against the schema, but the answer of another operation: word 1, the message kept.
    answer("", envelope("<ns7:roDeleteResponse/>"));
    c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.operationErr, 1);
    EXPECT_FALSE(c.hasResult);
    EXPECT_EQ(lastError(), message);

    // Status 200 with an empty body fails at the parse.
    answer("", "");
    loggedMessages().clear();
    c = call(&input);
    EXPECT_TRUE((c.status & 0x80000000u) != 0);
    EXPECT_EQ(c.operationErr, 0);
    const auto errors = loggedErrors();
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].context, "While parsing SOAP response into XML (from memory).");
    EXPECT_EQ(errors[1].context, "SOAP Operation 'roMetadataReplace' failed.");
}

// xsi:nil="1" makes the result nil for the schema, but the digest takes only
// "true" as nil and misses roID: the answer passes the checks and its digest fails.
TEST_F(NewsroomGatewayPlugIn, AFailedDigestHandsOverAnEmptyDictionary) {
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    answer("", envelope("<ns7:roMetadataReplaceResponse><return><ns1:roMetadataReplaceResult xsi:nil=\"1\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/></return>"
                        "</ns7:roMetadataReplaceResponse>"));
    const Value input = fullRequest();
    loggedMessages().clear();
    const Called c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(c.operationErr, 0);
    ASSERT_TRUE(c.hasResult);
    EXPECT_EQ(c.result, dict({}));
    const std::vector<LoggedError> errors = loggedErrors();
    ASSERT_EQ(errors.size(), 6u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0],
              (LoggedError{kGeneric, "Response-element 'roID' could not be reached. Internal logic error."}));
    EXPECT_EQ(
        errors[3].context,
        "Handling response digest for element 'return' failed. Parent Scope: 'roMetadataReplaceResponse'.");
    EXPECT_EQ(
        errors[4],
        (LoggedError{kGeneric, "Could not handle response digest for element 'roMetadataReplaceResponse'."}));
    EXPECT_EQ(errors[5], (LoggedError{kGeneric, "SOAP Operation 'roMetadataReplace' failed."}));
    EXPECT_EQ(lastError(), "");
}

// A service that takes the request but never completes its answer (it
// trickles it a byte every half second, or sends "100 Continue" again and
// again: each read comes within the socket's receive time-out), or one that
// takes the connection but reads no more than a byte of a long request: the
// operation ends at the exchange's one deadline (three receive time-outs
// after the request went out) with the error of the step under way, reported
// by each step it passed through, and the instance's next operation gets its
// answer.
TEST_F(NewsroomGatewayPlugIn, AnExchangeThatNeverCompletesEndsTheOperationAtItsDeadline) {
    constexpr int32_t kReceiveMs = 1000;
    constexpr auto kDeadline = std::chrono::milliseconds(3 * kReceiveMs);
    // What a return may take past the deadline; a sanitized build on a busy machine may add its margin.
    constexpr auto kSlack = std::chrono::milliseconds(500);
    const auto openOn = [&](int32_t peerPort) {
        SelectorBlock<TCPSocketOpenParams> o;
        o.p = {"127.0.0.1", peerPort, 2000, kReceiveMs};
        return callSelector(&engine.engine, socket, kTCPSocketOpen, o);
    };
    // Longer than what the system's buffers take of a peer that reads nothing.
    const Value longRequest = fullRequest(std::string(15 << 20, 's'));
    const Value input = fullRequest();
    FakeTcpPeer deaf;
    struct Case {
        const char *name;
        const char *settings; // of the fake service; none: the peer that reads nothing
        const Value &input;
        const char *step;
    } cases[] = {
        {"trickled answer", "framing: trickle\npause: 500\n", input,
         "While receiving response synchronously from internal HTTP plugin."},
        {"endless interim answers", "framing: continue\n", input,
         "While receiving response synchronously from internal HTTP plugin."},
        {"request never read", nullptr, longRequest, "While sending request via internal HTTP plugin."},
    };
    ASSERT_EQ(setSocket(socket), ZUVPLUGIN_NOERR);
    const int timeout = int(ZUVPLUGIN_TIMEOUT_ERR & 0xFFFF);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(openOn(k.settings ? port : deaf.port()), ZUVPLUGIN_NOERR);
        if (k.settings) {
            answer(k.settings, kAnswer);
        } else {
            ASSERT_TRUE(deaf.accept());
        }
        loggedMessages().clear();
        // The exchange starts when the request goes out: after the long request's
        // assembly and validation, when its first byte reaches the peer.
        const auto started = std::chrono::steady_clock::now();
        auto sent = started; // the thread's until it is joined
        std::thread firstByte;
        if (!k.settings) {
            firstByte = std::thread([&] {
                if (!deaf.receive(1, std::chrono::seconds(60)).empty()) sent = std::chrono::steady_clock::now();
            });
        }
        Called c = call(&k.input);
        const auto ended = std::chrono::steady_clock::now();
        if (firstByte.joinable()) firstByte.join();
        EXPECT_EQ(c.status, ZUVPLUGIN_TIMEOUT_ERR);
        EXPECT_EQ(c.operationErr, 0);
        EXPECT_FALSE(c.hasResult);
        EXPECT_GE(ended - started, kDeadline) << "ended before its deadline";
        EXPECT_LE(ended - sent, kDeadline + kSlack + zuv::test::kSanitizerMargin) << "held past its deadline";
        EXPECT_EQ(loggedErrors(), (std::vector<LoggedError>{{timeout, k.step},
                                                            {timeout, "Could not send/receive HTTP SOAP messages."},
                                                            {timeout, "SOAP Operation 'roMetadataReplace' failed."}}));
        EXPECT_EQ(lastError(), "") << "a failed exchange is no answer of the service";

        ASSERT_EQ(openOn(port), ZUVPLUGIN_NOERR);
        answer("", kAnswer);
        c = call(&input);
        EXPECT_EQ(c.status, ZUVPLUGIN_NOERR);
        ASSERT_TRUE(c.hasResult);
        EXPECT_EQ(c.result, answerValue());
    }
}

// Selectors of the bundle are stamped before their block is looked at.
TEST_F(NewsroomGatewayPlugIn, ServiceSelectorsWithoutTheirBlockOrArgument) {
    const ZUVPlugInDispatchFunction dispatch = ZUVPlugInEnginePrv_dispatchFunction(gateway);
    for (uint32_t selector : std::initializer_list<uint32_t>{
             kNewsroomGatewayGetDefaultServiceAddress, kNewsroomGatewaySetHttpServiceUrl,
             kNewsroomGatewaySetSocket, kNewsroomGatewayGetLastOperationErrorMessage,
             kNewsroomGatewayGetLastSoapFault, uint32_t(kNewsroomGateway_roMetadataReplace)}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(dispatch(gateway, selector, nullptr), ZUVPLUGIN_PARAM_ERR);
    }
    SelectorBlock<NewsroomGatewayTextParams> url;
    EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewaySetHttpServiceUrl, url),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(url.stamp, ZUVPLUGIN_STAMP);
    SelectorBlock<NewsroomGatewaySocketParams> noSocket;
    EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewaySetSocket, noSocket),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(noSocket.stamp, ZUVPLUGIN_STAMP);
    // Nothing was set: the operation still has no socket.
    const Value input = fullRequest();
    EXPECT_EQ(call(&input).status, ZUVPLUGIN_PARAM_ERR);
    EXPECT_FALSE(requested(1));
}

// A set-up that fails after its "HTTP" instance was made (the bundle lacks
// master.xsd) leaves no instance behind, and the engine sees no leak.
TEST(NewsroomGatewaySetUp, AFailedSetUpUndoesWhatItMade) {
    loggedMessages().clear();
    {
        EngineFixture engine;
        installBundle(engine.folder.path(), "NewsroomGateway", "", builtPlugInsFolder());
        installBundle(engine.folder.path(), "HTTP", "", builtPlugInsFolder());
        ASSERT_TRUE(std::filesystem::remove(
            engine.folder.file("NewsroomGateway.bundle/Contents/Resources/master.xsd")));
        ASSERT_EQ(engine.init(loggingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        ZUVPlugInEntry *gateway = nullptr, *http = nullptr, *left = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "NewsroomGateway", &gateway),
                  ZUVPLUGIN_GENERIC_ERR);
        const std::vector<LoggedError> errors = loggedErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(),
                  (LoggedError{kGeneric, "While initializing instance of plugin 'NewsroomGateway'."}));
        ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "HTTP", &http), ZUVPLUGIN_NOERR);
        ZUVPlugInEngine_getFirstPlugInInstance(&engine.engine, http, &left);
        EXPECT_EQ(left, nullptr);
    }
    EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
}

// A test "HTTP" whose 'ccos' succeeds without a text.
class NewsroomGatewayWithoutAnswer : public NewsroomGatewayPlugIn {
  protected:
    void installBundles() override {
        installBundle(engine.folder.path(), "RecordingHTTP");
        for (const char *b : {"NewsroomGateway", "TCPSocket"})
            installBundle(engine.folder.path(), b, "", builtPlugInsFolder());
    }
};

TEST_F(NewsroomGatewayWithoutAnswer, AnExchangeWithoutATextIsAFailure) {
    ZUVPlugInEntry *http = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "HTTP", &http), ZUVPLUGIN_NOERR);
    setSocket(socket); // the recording "HTTP" has no 'ssok'; the socket is kept all the same
    // The gateway's own "HTTP" instance is the only one: reach it through its locals.
    auto *locals = static_cast<ZUVNewsroomGatewayLocals *>(gateway->m_locals);
    SelectorBlock<RecordingHTTPControl> control;
    control.p.m_noText = 1;
    ASSERT_EQ(callSelector(&engine.engine, locals->m_http, kRecordingHTTPControl, control), ZUVPLUGIN_NOERR);
    loggedMessages().clear();
    const Value input = fullRequest();
    const Called c = call(&input);
    EXPECT_EQ(c.status, ZUVPLUGIN_GENERIC_ERR);
    EXPECT_FALSE(c.hasResult);
    EXPECT_EQ(loggedErrors(),
              (std::vector<LoggedError>{{kGeneric, "Could not send/receive HTTP SOAP messages."},
                                        {kGeneric, "SOAP Operation 'roMetadataReplace' failed."}}));
}

} // namespace
} // namespace zuv::test
