// The SOAP exchange through the real "HTTP" and "TCPSocket" bundles against
// NewsroomGatewayFakeService on 127.0.0.1: whole bodies both ways in every
// framing, a fault with status 500, and answers that must end in an error.
#include "plugins/HTTP/HTTPPlugIn.h"
#include "plugins/soap/tests/SOAPTestSupport.h"
#include "core/plugin/interfaces/TCPSocketPlugIn.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the service runs with the environment of the test.
extern char **environ;

using namespace zuv::test;

namespace {

// Only codes with the top bit set are errors. A nonzero code without it is not a failure, so
// successful exchanges are tested with this and not by comparing with ZUVPLUGIN_NOERR.
bool isError(ZUVErr code) { return (code & 0x80000000u) != 0; }

// An exchange ends at its deadline; what it may take beyond it to return.
constexpr double kDeadlineSlack = 0.5;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which the
// comparisons in the tests then report.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The operation names the element in the Body. Tests use the same name for the answer file, as in
// "echoOp" and "echoOp.answer".
std::string envelope(const std::string &operation, const std::string &content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns1:" +
           operation + " xmlns:ns1=\"urn:newsroom\">" + content + "</ns1:" + operation +
           "></soap:Body></soap:Envelope>";
}

#pragma pack(push, 1)
// Parameter blocks are packed to one byte, so the fields follow each other without padding, in the
// layout passed to the selectors.
struct SocketSlot {
    ZUVPlugInEntry *m_socket;
};
// Serves two selectors: method, version, URL and body for creating a request, or name and value
// with two unused slots for setting a field.
struct TextSlots {
    const char *m_1, *m_2, *m_3, *m_4;
};
#pragma pack(pop)

// Starts the service as a child process, opens the TCP socket instance to its port and gives that
// socket to the HTTP instance. answers holds what the service is to reply, records what it
// received.
class SOAPLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        loggedMessages().clear();
        // The bundles must lie in the folder before it is enumerated, and be loaded before
        // instances are created by name.
        installBundle(engine.folder.path(), "SOAPTestClient");
        for (const char *b : {"HTTP", "TCPSocket"}) installBundle(engine.folder.path(), b, "", builtPlugInsFolder());
        ASSERT_EQ(engine.init(loggingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        for (auto [name, slot] : {std::pair{"SOAPTestClient", &client}, {"TCPSocket", &socket}, {"HTTP", &http}})
            ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, name, slot), ZUVPLUGIN_NOERR) << name;
        startService();
        // A failed ASSERT inside startService returns only from there. port is still 0 in that
        // case, and this check ends SetUp.
        ASSERT_GT(port, 0);
        host = "127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(open(2000, 0), ZUVPLUGIN_NOERR); // answers may take long on a busy machine
        SelectorBlock<SocketSlot> s;
        // From here on the HTTP instance talks through this socket instance, so reopening the
        // socket later changes the connection it uses.
        s.p.m_socket = socket;
        ASSERT_EQ(callSelector(&engine.engine, http, kHTTPSetSocket, s), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // http goes first because it was given the socket; entries left null by a SetUp that
        // stopped early are skipped.
        for (ZUVPlugInEntry *e : {http, socket, client})
            if (e) {
                EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, e), ZUVPLUGIN_NOERR);
            }
        // The test matters: pid starts at -1, and kill with -1 would signal every process the user
        // may signal. waitpid then collects the child so that no zombie is left.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    void startService() {
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made onto
        // descriptor 1 does not carry the flag and becomes its standard output.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Kept in named strings, as argv holds bare pointers into them until the spawn has
        // returned.
        const std::string answerPath = answers.path(), recordPath = records.path();
        char *argv[] = {const_cast<char *>(NEWSROOM_GATEWAY_FAKE_SERVICE), const_cast<char *>(answerPath.c_str()),
                        const_cast<char *>(recordPath.c_str()), nullptr};
        const int rc = posix_spawn(&pid, NEWSROOM_GATEWAY_FAKE_SERVICE, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's copy of the write end is closed by now. Otherwise the read below would wait
        // forever if the child ended without printing a line.
        ASSERT_EQ(rc, 0);
        std::string line;
        char c;
        // Waits for the first line, which also shows that the service has chosen its port. Reading
        // byte by byte stops exactly at the line end.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        // Skips the five characters of "port ", so "port 40123" gives 40123.
        port = std::atoi(line.c_str() + 5);
    }

    // Opens the socket with new time-outs in milliseconds. Tests call it again to shorten the
    // receive time-out or after the service has changed its port.
    ZUVErr open(int32_t connectMs, int32_t receiveMs) {
        SelectorBlock<TCPSocketOpenParams> o;
        o.p = {"127.0.0.1", port, connectMs, receiveMs};
        return callSelector(&engine.engine, socket, kTCPSocketOpen, o);
    }

    void writeAnswer(const std::string &operation, const std::string &settings, const std::string &text) {
        // The file has setting lines, an empty line, then the answer text; with no settings it
        // begins with the empty line. The temporary stream is closed at the end of the statement,
        // so the file is complete before any exchange starts.
        std::ofstream(answers.file(operation + ".answer"), std::ios::binary) << settings << "\n" << text;
    }

    // One exchange; the answer text, freed here, in *answer.
    ZUVErr exchange(const std::string &body, std::string *answer = nullptr) {
        char *response = nullptr;
        const ZUVErr err = ZUVPlugInSOAPUtilities_HTTPSoapSendAndReceive(client, http, host.c_str(), "urn:act",
                                                                          "/NewsroomGatewayService", body.c_str(),
                                                                          &response);
        if (response) {
            // Copied before the memory is given back, as the text belongs to the HTTP instance
            // until then.
            if (answer) *answer = response;
            EXPECT_EQ(ZUVPlugInEngine_memFree(http, response), ZUVPLUGIN_NOERR);
        }
        // An exchange that ends in an error must not hand out a response, or a caller that returns
        // early would leak it.
        if (isError(err)) {
            EXPECT_EQ(response, nullptr);
        }
        return err;
    }

    // Requests are numbered from 1 in the order they are received.
    std::string request(int n) { return readFile(records.file("request-" + std::to_string(n) + ".http")); }

    EngineFixture engine;
    TempFolder answers, records;
    pid_t pid = -1;
    int32_t port = 0;
    std::string host;
    ZUVPlugInEntry *client = nullptr, *socket = nullptr, *http = nullptr;
};

TEST_F(SOAPLoopback, BodiesArriveWholeAndAnswersReturnByteForByteInEveryFraming) {
    // About 100 KB one way and 70 KB the other, too much to count on a single read or write. The
    // accented letter in the answer takes two bytes, so a length counted in characters would cut
    // the text.
    const std::string body = envelope("echoOp", "<text>" + std::string(100 * 1000, 'b') + "</text>");
    int requests = 0;
    // "length" comes a second time to show that an exchange works after one whose answer ended
    // with the closing of the connection.
    for (const char *framing : {"length", "chunked", "close", "length"}) {
        SCOPED_TRACE(framing);
        const std::string answer = envelope("echoOpResponse", "<text>" + std::string(70 * 1000, 'a') + "é</text>");
        writeAnswer("echoOp", std::string("framing: ") + framing + "\n", answer);
        std::string got;
        EXPECT_FALSE(isError(exchange(body, &got)));
        EXPECT_EQ(got, answer);
        const std::string sent = request(++requests);
        EXPECT_EQ(sent.rfind("POST /NewsroomGatewayService HTTP/1.1\r\nhost: " + host +
                                 "\r\nSOAPAction: urn:act\r\ncontent-type: text/xml;charset=UTF-8\r\n"
                                 "content-length: " +
                                 std::to_string(body.size()) + "\r\n\r\n",
                             0),
                  0u)
            << sent.substr(0, 200);
        // Guards the subtraction below, which would wrap around for a request shorter than its
        // body.
        ASSERT_GE(sent.size(), body.size());
        EXPECT_EQ(sent.substr(sent.size() - body.size()), body);
    }
}

// Status 500 is no error of the exchange: the body is returned like any other, and finding the
// fault in it is left to the caller.
TEST_F(SOAPLoopback, AFaultArrivesWithStatus500) {
    const std::string fault = "<?xml version=\"1.0\"?><soap:Envelope "
                              "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                              "<faultcode>soap:Server</faultcode><faultstring>no rundown</faultstring>"
                              "</soap:Fault></soap:Body></soap:Envelope>";
    writeAnswer("faultOp", "status: 500\n", fault);
    std::string got;
    EXPECT_FALSE(isError(exchange(envelope("faultOp", ""), &got)));
    EXPECT_EQ(got, fault);
}

TEST_F(SOAPLoopback, OverLongMissingOrLateAnswersEndInAnErrorAndTheNextExchangeWorks) {
    // Asked for after each bad answer, to show that the failure left nothing behind.
    writeAnswer("goodOp", "", envelope("goodOpResponse", "<ok/>"));
    struct Case {
        const char *name, *settings;
        ZUVErr expected;
    };
    // The pads lie just over the limits: 16 MiB is 16777216 and the pad is 84 bytes more, 64 KiB
    // is 65536 against 66000. The three framings reach the body limit by different ways: an
    // announced length, a sum of chunks and an open end.
    const Case cases[] = {
        {"body over 16 MiB", "pad: 16777300\n", ZUVPLUGIN_GENERIC_ERR},
        {"body over 16 MiB in chunks", "pad: 16777300\nframing: chunked\n", ZUVPLUGIN_GENERIC_ERR},
        {"body over 16 MiB until close", "pad: 16777300\nframing: close\n", ZUVPLUGIN_GENERIC_ERR},
        {"fields over 64 KiB", "field-pad: 66000\n", ZUVPLUGIN_GENERIC_ERR},
        {"no answer, the service hangs up", "framing: none\n", ZUVPLUGIN_CONNECTION_TERMINATED_ERR},
        {"no answer in time", "framing: silent\n", ZUVPLUGIN_TIMEOUT_ERR},
    };
    for (const auto &[name, settings, expected] : cases) {
        SCOPED_TRACE(name);
        writeAnswer("badOp", settings, envelope("badOpResponse", "<x/>"));
        const bool silent = expected == ZUVPLUGIN_TIMEOUT_ERR;
        if (silent) {
            ASSERT_EQ(open(2000, 500), ZUVPLUGIN_NOERR); // a silent service is given up on after half a second
        }
        std::string got;
        EXPECT_EQ(exchange(envelope("badOp", ""), &got), expected);
        EXPECT_TRUE(got.empty());
        if (silent) {
            // the fake service still waits on the old connection: give it a new one
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            ::waitpid(pid, nullptr, 0);
            // Reset before the restart, so that TearDown does not signal a process that is already
            // gone if the new one fails to start.
            pid = -1;
            startService();
            // The new service may listen on another port, and both the host text and the
            // connection have to follow it.
            host = "127.0.0.1:" + std::to_string(port);
            ASSERT_EQ(open(2000, 0), ZUVPLUGIN_NOERR);
        }
        // the HTTP instance stays usable
        EXPECT_FALSE(isError(exchange(envelope("goodOp", ""), &got)));
        EXPECT_EQ(got, envelope("goodOpResponse", "<ok/>"));
    }
}

// Each read of the answer comes within the receive time-out, but the answer
// never completes: a service that trickles it a byte every half second, one
// that pauses for nearly the receive time-out (a read is under way at the
// deadline), and one that sends "100 Continue" again and again. The exchange
// ends at its one deadline (three receive time-outs) with the receive error,
// and the next one works on a new connection.
TEST_F(SOAPLoopback, ATricklingOrEndlesslyContinuingServiceEndsTheExchangeAtItsDeadline) {
    writeAnswer("goodOp", "", envelope("goodOpResponse", "<ok/>"));
    constexpr int32_t kReceiveMs = 1000;
    // 3 * 1000 / 1000.0 gives 3.0 seconds, the limit for the exchange as a whole, however many
    // reads it takes.
    constexpr double kDeadline = 3 * kReceiveMs / 1000.0;
    ASSERT_EQ(open(2000, kReceiveMs), ZUVPLUGIN_NOERR);
    for (const char *settings : {"framing: trickle\n", "framing: trickle\npause: 900\n", "framing: continue\n"}) {
        SCOPED_TRACE(settings);
        writeAnswer("slowOp", settings, envelope("slowOpResponse", "<x/>"));
        std::string got;
        // A steady clock is not moved by changes of the system time, which could falsify the
        // measured span.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(exchange(envelope("slowOp", ""), &got), ZUVPLUGIN_TIMEOUT_ERR);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(got.empty());
        // The lower bound tells the deadline apart from a single receive time-out, which would end
        // the exchange after about one second with the same code.
        EXPECT_GE(seconds, kDeadline) << "ended before its deadline";
        EXPECT_LE(seconds, kDeadline + kDeadlineSlack + zuv::test::kSanitizerMargin.count() / 1000.0)
            << "held past its deadline";
        EXPECT_FALSE(isError(exchange(envelope("goodOp", ""), &got)));
        EXPECT_EQ(got, envelope("goodOpResponse", "<ok/>"));
    }
}

TEST_F(SOAPLoopback, RequestPartsThatCouldSplitTheRequestAreRefused) {
    // The value alone fills the 64 KiB, so its name and separators take it over the limit. It is
    // declared before the cases, which keep a pointer to it.
    const std::string longValue(64 * 1024, 'v');
    struct Case {
        const char *name;
        uint32_t selector;
        TextSlots slots;
    };
    // Blanks and line ends separate the parts of a request line, and a colon ends a field name.
    // Inside a part they would change how the request is read, so each is a parameter error before
    // anything is sent.
    const Case cases[] = {
        {"line end in the URL", kHTTPCreateRequest, {"POST", "HTTP/1.1", "/a\r\nX: y", ""}},
        {"blank in the URL", kHTTPCreateRequest, {"POST", "HTTP/1.1", "/a b", ""}},
        {"blank in the method", kHTTPCreateRequest, {"PO ST", "HTTP/1.1", "/a", ""}},
        {"no HTTP version", kHTTPCreateRequest, {"POST", "HTTP/2\r\n", "/a", ""}},
        {"line end in a value", kHTTPSetHeaderField, {"SOAPAction", "a\r\nX-Evil: 1", nullptr, nullptr}},
        {"colon in a name", kHTTPSetHeaderField, {"X:Y", "1", nullptr, nullptr}},
        {"fields over 64 KiB", kHTTPSetHeaderField, {"X-Long", longValue.c_str(), nullptr, nullptr}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectorBlock<TextSlots> good;
        // Each case begins with a fresh valid request, so a field is set on an existing request
        // and the refusal can only come from the part under test.
        good.p = {"POST", "HTTP/1.1", "/a", ""};
        ASSERT_EQ(callSelector(&engine.engine, http, kHTTPCreateRequest, good), ZUVPLUGIN_NOERR);
        SelectorBlock<TextSlots> b;
        b.p = c.slots;
        EXPECT_EQ(callSelector(&engine.engine, http, c.selector, b), ZUVPLUGIN_PARAM_ERR);
    }
    // 'ginf' gives the peer the "host" field names
    SelectorBlock<TCPSocketInfoParams> info;
    ASSERT_EQ(callSelector(&engine.engine, socket, kTCPSocketGetInfo, info), ZUVPLUGIN_NOERR);
    // The socket's description of its peer must equal the host value the tests send, address and
    // port joined by a colon.
    EXPECT_STREQ(info.p.m_hostPort, host.c_str());
    EXPECT_EQ(info.p.m_port, port);
}

} // namespace
