// The SOAP exchange through "HTTP" (here the recording bundle), the instance
// resources, validation of answers and the SOAP 1.1 fault check.
#include "plugins/soap/tests/SOAPTestSupport.h"

namespace zuv::test {
namespace {

// The soapenv prefix is declared here, on the root, which lets the bodies in the tests write
// soapenv:Fault without declaring it.
constexpr const char kEnvelopeHead[] =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>";
constexpr const char kEnvelopeTail[] = "</soapenv:Body></soapenv:Envelope>";

std::string envelope(const std::string &body) { return kEnvelopeHead + body + kEnvelopeTail; }

// Adds an instance of the recording "HTTP" bundle to the base fixture. A test sets the behaviour
// with control(), runs send(), then compares the text from calls() with the calls it expects.
class Exchange : public SOAPTest {
  protected:
    void SetUp() override {
        // The base comes first because it prepares the engine that the instance is created in;
        // TearDown goes the other way round and frees the instance before the base ends.
        SOAPTest::SetUp();
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "HTTP", &http), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // http stays null when SetUp stopped early, and there is nothing to free then.
        if (http) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, http), ZUVPLUGIN_NOERR);
        }
        SOAPTest::TearDown();
    }
    // Makes the failCall-th call of failSelector return code, counted from 1; zeros let every call
    // succeed. answer is the text a successful receive delivers. The ASSERT leaves only this
    // function, not the test that called it.
    void control(uint32_t failSelector, uint32_t failCall, ZUVErr code, const char *answer) {
        SelectorBlock<RecordingHTTPControl> block;
        block.p = {failSelector, failCall, code, answer, 0};
        ASSERT_EQ(callSelector(&engine.engine, http, kRecordingHTTPControl, block), ZUVPLUGIN_NOERR);
    }
    std::string calls() {
        SelectorBlock<const char *> block;
        EXPECT_EQ(callSelector(&engine.engine, http, kRecordingHTTPReadLog, block), ZUVPLUGIN_NOERR);
        // A null log is turned into an empty string, as building a std::string from null is
        // undefined.
        return block.p ? block.p : "";
    }
    // The quotes inside the action are part of its value and must show up unchanged in the
    // recorded SOAPAction field.
    ZUVErr send(const char *body, char **response) {
        return ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(client, http, "gw.example:8080", "\"urn:svc/op\"",
                                                             "/service", body, response);
    }
    ZUVPlugInEntry *http = nullptr;
};

// The log fixes the order: create the request with its body, set four fields, send, receive,
// close. content-length counts the body's bytes, so 11 for "<x>body</x>" and 0 for the empty body,
// which is still sent.
TEST_F(Exchange, RequestFieldsAndBodyReachHTTPInOrder) {
    for (const std::string &body : {std::string("<x>body</x>"), std::string(), std::string(100000, 'b')}) {
        control(0, 0, 0, "<answer/>");
        char *response = nullptr;
        ASSERT_EQ(send(body.c_str(), &response), ZUVPLUGIN_NOERR);
        ASSERT_NE(response, nullptr);
        EXPECT_STREQ(response, "<answer/>");
        // The answer is released through the HTTP instance, unlike the fault texts further down,
        // which are released through client.
        EXPECT_EQ(ZUVPlugInEngine_memFree(http, response), ZUVPLUGIN_NOERR);
        EXPECT_EQ(calls(), "creq POST HTTP/1.1 /service " + body +
                               "\n"
                               "shfv host=gw.example:8080\n"
                               "shfv SOAPAction=\"urn:svc/op\"\n"
                               "shfv content-type=text/xml;charset=UTF-8\n"
                               "shfv content-length=" +
                               std::to_string(body.size()) + "\nsend\nrcv \nccos\n");
    }
    EXPECT_TRUE(loggedMessages().empty());
}

TEST_F(Exchange, AFailingCallStopsTheExchangeWithItsReport) {
    // The second field is the one to fail. The log then holds the request and the host field
    // alone: no further field, no send and no receive follow the failure.
    control(kRecordingHTTPSetHeaderField, 2, ZUVPLUGIN_GENERIC_ERR, "<never/>");
    char *response = nullptr;
    EXPECT_EQ(send("<x/>", &response), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(response, nullptr);
    EXPECT_EQ(calls(), "creq POST HTTP/1.1 /service <x/>\nshfv host=gw.example:8080\n");
    char text[128];
    // The top bit of a code marks an error. The engine's own wording is fetched here so that the
    // expected message does not repeat it by hand.
    ASSERT_FALSE(ZUVPlugInEngine_getErrorCString(&engine.engine, ZUVPLUGIN_GENERIC_ERR, text, sizeof text) &
                 0x80000000u);
    EXPECT_TRUE(wasLogged(3, std::string("Encountered error (code 2005): '") + text +
                                 "'. While setting header field in HTTP request.\n"));

    // A code the engine has no text for: the short form with its low 16 bits.
    loggedMessages().clear();
    // The report shows 0xABCD, which is 43981, while the caller still gets the full 0x8123ABCD
    // back.
    control(kRecordingHTTPReceive, 1, 0x8123ABCDu, "<never/>");
    EXPECT_EQ(send("<x/>", &response), 0x8123ABCDu);
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(wasLogged(3, "Encountered error (code 43981). While receiving response synchronously from internal "
                             "HTTP plugin.\n"));
    // The instance serves the next exchange.
    control(0, 0, 0, "<ok/>");
    ASSERT_EQ(send("<x/>", &response), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(response, "<ok/>");
    EXPECT_EQ(ZUVPlugInEngine_memFree(http, response), ZUVPLUGIN_NOERR);

    // client is given in place of the HTTP instance. It does not answer the HTTP selectors, so the
    // exchange ends with the no-answer error, whatever the null host, action and path.
    EXPECT_EQ(ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(client, client, nullptr, nullptr, nullptr, "<x/>",
                                                            &response),
              ZUVPLUGIN_NO_ANSWER_ERR);
}

// InitCommon can return an error and still hand out an instance, so a caller has to run
// CleanupCommon after a failure as well.
TEST_F(Exchange, ResourcesOfAnInstance) {
    ZUVPlugInXMLNotifier notifier{nullptr, plain};
    ZUVPlugInXMLSchemaData schema{};
    ZUVPlugInEntry *own = nullptr;
    loggedMessages().clear();
    // A bundle without the schema: the HTTP instance is made all the same.
    EXPECT_EQ(ZUVPlugInSOAPUtilities_InitCommon(plain, "master.xsd", &notifier, &own, &schema), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_TRUE(loggedMessages().empty());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ZUVPlugInEngine_isPlugInInstance(&engine.engine, own), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CleanupCommon(plain, own, &schema), ZUVPLUGIN_NOERR);
    // own still holds the old address after the cleanup; it is only given to the engine to look
    // up, which no longer knows it as an instance.
    EXPECT_EQ(ZUVPlugInEngine_isPlugInInstance(&engine.engine, own), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(ZUVPlugInSOAPUtilities_InitCommon(plain, nullptr, &notifier, &own, &schema), ZUVPLUGIN_PARAM_ERR);
    // Cleaning up with neither an instance nor schema data is allowed and succeeds.
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CleanupCommon(plain, nullptr, nullptr), ZUVPLUGIN_NOERR);
}

// Collects the texts of the XML notifier. The callback is a plain function that ignores its first
// argument and writes to one static object, so texts last from test to test until somebody clears
// them.
struct Notifications {
    std::vector<std::string> texts;
    static void callback(void *, const char *text) { current().texts.emplace_back(text); }
    static Notifications &current() {
        static Notifications n;
        return n;
    }
};

TEST_F(Exchange, AnswersAreValidatedAgainstTheBundlesSchema) {
    Notifications::current().texts.clear();
    ZUVPlugInXMLNotifier notifier{Notifications::callback, client};
    ZUVPlugInXMLSchemaData schema{};
    ZUVPlugInEntry *own = nullptr;
    ASSERT_EQ(ZUVPlugInSOAPUtilities_InitCommon(client, "master.xsd", &notifier, &own, &schema), ZUVPLUGIN_NOERR);
    struct Case {
        std::string body;
        uint8_t valid;
    };
    // A well-formed fault is a valid answer; being valid does not mean the operation succeeded.
    // The invalid ones have a wrong child element or lack the faultcode.
    const Case cases[] = {
        {"<t:echoResponse xmlns:t=\"urn:quorvane:soap-test\"><return>x</return></t:echoResponse>", 1},
        {"<t:echoResponse xmlns:t=\"urn:quorvane:soap-test\"><other/></t:echoResponse>", 0},
        {"<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>s</faultstring></soapenv:Fault>", 1},
        {"<soapenv:Fault><faultstring>s</faultstring></soapenv:Fault>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        Notifications::current().texts.clear();
        uint8_t valid = 9;
        // An answer that breaks the schema is still a successful call: the return code stays
        // without error and the verdict is in valid alone.
        EXPECT_EQ(ZUVPlugInSOAPUtilities_ValidateSOAPResponse(client, &parse(envelope(c.body)), &schema, &valid),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(valid, c.valid);
        // An invalid answer gives at least one notification and a valid one gives none.
        EXPECT_EQ(Notifications::current().texts.empty(), c.valid == 1);
        for (const std::string &text : Notifications::current().texts) {
            EXPECT_EQ(text.rfind("Schema Valid Structured XML Error (xmlError): : (by libxml2) Domain: ", 0), 0u)
                << text;
            // Each notification is logged as a debug trace too.
            EXPECT_TRUE(wasLogged(7, "ZuvXML: (Schema Valid Structured XML Error (xmlError):): (" + text + ")"));
        }
    }
    // Data without a parsed document is a parameter error, not an invalid answer.
    ZUVPlugInXPathData empty{};
    uint8_t valid = 0;
    EXPECT_EQ(ZUVPlugInSOAPUtilities_ValidateSOAPResponse(client, &empty, &schema, &valid), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInSOAPUtilities_CleanupCommon(client, own, &schema), ZUVPLUGIN_NOERR);
    // The cleanup sets the pointers back to null, so the structure does not keep addresses of
    // freed schema objects.
    EXPECT_EQ(schema.m_schema, nullptr);
    EXPECT_EQ(schema.m_validContext, nullptr);
}

TEST_F(Exchange, TheFaultCheckKeepsTheLatestFaultsTexts) {
    // These four pointers are carried from check to check, because the function frees the texts of
    // an earlier fault through them. They have to start as null.
    char *code = nullptr, *string = nullptr, *actor = nullptr, *detail = nullptr;
    // Checks one answer and its flag. With wrap false the body is taken as the whole document, for
    // an envelope with another prefix.
    auto check = [&](const std::string &body, uint8_t expectedFlag, bool wrap = true) {
        uint8_t flag = 9;
        EXPECT_EQ(ZUVPlugInSOAPUtilities_CheckResponseForSOAPFault_1_1(client, &parse(wrap ? envelope(body) : body),
                                                                       &flag, &code,
                                                                       &string, &actor, &detail),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(flag, expectedFlag) << body;
    };
    // Code, string and actor come back as plain text with entities resolved, while detail comes
    // back as markup with its own tags and namespace declarations.
    check("<soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>bad &amp; wrong</faultstring>"
          "<faultactor>urn:a</faultactor><detail><ns1:why xmlns:ns1=\"urn:mos\">x</ns1:why></detail></soapenv:Fault>",
          1);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, "soapenv:Client");
    EXPECT_STREQ(string, "bad & wrong");
    EXPECT_STREQ(actor, "urn:a");
    ASSERT_NE(detail, nullptr);
    EXPECT_STREQ(detail, "<detail><ns1:why xmlns:ns1=\"urn:mos\">x</ns1:why></detail>");

    // A second fault frees the first's texts; no actor or detail leaves them none.
    check("<soapenv:Fault><faultcode>c2</faultcode><faultstring>s2</faultstring></soapenv:Fault>", 1);
    EXPECT_STREQ(code, "c2");
    EXPECT_STREQ(string, "s2");
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(detail, nullptr);

    // No fault, two faults, a Fault outside the Body: the texts stay.
    check("<t:echoResponse xmlns:t=\"urn:quorvane:soap-test\"/>", 0);
    // Two faults in one Body count as no fault, so the flag is 0 and the texts of the earlier
    // fault remain.
    check("<soapenv:Fault><faultcode>a</faultcode></soapenv:Fault><soapenv:Fault><faultcode>b</faultcode>"
          "</soapenv:Fault>",
          0);
    EXPECT_STREQ(code, "c2");

    // No faultcode: a fault, and none of the four texts.
    loggedMessages().clear();
    // The flag is 1 yet all four pointers are null, the faultstring included, so callers must test
    // the pointers before using them.
    check("<soapenv:Fault><faultstring>s3</faultstring></soapenv:Fault>", 1);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(detail, nullptr);
    EXPECT_TRUE(wasLogged(3, "<faultcode> element does not exist. This should have been caught by the validator."));

    // Any prefix for the envelope namespace serves.
    check("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault><faultcode>p</faultcode>"
          "<faultstring>q</faultstring></e:Fault></e:Body></e:Envelope>",
          1, false);
    EXPECT_STREQ(code, "p");
    EXPECT_STREQ(string, "q");
    // A Fault of another namespace is none.
    check("<soapenv:Fault xmlns:soapenv=\"urn:other\"><faultcode>o</faultcode></soapenv:Fault>", 0);
    // The last check found no fault, so the texts "p" and "q" are still held and are released
    // here; actor and detail may be null and are skipped.
    for (char *text : {code, string, actor, detail})
        if (text) {
            EXPECT_EQ(ZUVPlugInEngine_memFree(client, text), ZUVPLUGIN_NOERR);
        }
}

} // namespace
} // namespace zuv::test
