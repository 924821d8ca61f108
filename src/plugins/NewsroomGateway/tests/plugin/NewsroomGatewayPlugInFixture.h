// The "NewsroomGateway" bundle driven as a host drives it: the engine loads
// the built NewsroomGateway, HTTP and TCPSocket bundles, and a TCPSocket
// instance is opened on NewsroomGatewayFakeService (127.0.0.1), which answers
// each operation from its answer file and records every request.
#pragma once

#include "plugins/NewsroomGateway/NewsroomGatewayPlugIn.h"
#include "plugins/NewsroomGateway/tests/NewsroomGatewayResponseFixtures.h"
#include "core/plugin/interfaces/TCPSocketPlugIn.h"
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zuv::test {

constexpr int kParam = 3, kGeneric = 0x7d5;
constexpr char kPrefix[] = "The response from the server could not be validated. Server reponse: ";
constexpr char kSeparator[] = " XML internal error message : ";

// Reads in binary mode so that the CR LF pairs of a recorded request survive for the header split.
// A file that cannot be opened gives an empty string and no error.
inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers are wrapped in head A for every operation, also for those whose requests use head B.
inline std::string envelope(const std::string &body) {
    return std::string(kZUVNewsroomGateway_EnvelopeHeadA) + body + kZUVNewsroomGateway_EnvelopeTail;
}

// The service's answer of the worked example and its dictionary.
const std::string kAnswer = envelope(kExample);
inline Value answerValue() {
    return example(ackValue());
}

const std::string kFault =
    envelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>no rundown R</faultstring>"
             "<faultactor>urn:gateway</faultactor><detail><why>closed</why></detail></soapenv:Fault>");

// Keeps apart the two ways a call can fail: status is what the engine returned, operationErr the
// error word from the parameter block. hasResult tells an absent result from one that holds a
// default Value.
struct Called {
    ZUVErr status = 0;
    int32_t operationErr = 0;
    bool hasResult = false;
    Value result;
};

class NewsroomGatewayPlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        // The message log lives outside the fixture, so it is emptied here to keep an earlier
        // test's reports out of the leak check in TearDown().
        loggedMessages().clear();
        installBundles();
        ASSERT_EQ(engine.init(loggingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        for (auto [name, slot] : {std::pair{"NewsroomGateway", &gateway}, {"TCPSocket", &socket}})
            ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, name, slot), ZUVPLUGIN_NOERR)
                << name;
        // Has to run before the socket is opened below, since it starts the service and fills in
        // port, which is 0 until then.
        startService();
        SelectorBlock<TCPSocketOpenParams> o;
        o.p = {"127.0.0.1", port, 2000, 0};
        ASSERT_EQ(callSelector(&engine.engine, socket, kTCPSocketOpen, o), ZUVPLUGIN_NOERR);
    }
    // Derived fixtures can override this to install other bundles. It is called from SetUp() and
    // not from a constructor, so the override takes effect.
    virtual void installBundles() {
        for (const char *b : {"NewsroomGateway", "HTTP", "TCPSocket"})
            installBundle(engine.folder.path(), b, "", builtPlugInsFolder());
    }
    void TearDown() override {
        // The gateway goes first because it may have been given the socket instance through
        // setSocket(). Either pointer is still null if SetUp() stopped early, hence the check.
        for (ZUVPlugInEntry *e : {gateway, socket})
            if (e) {
                EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, e), ZUVPLUGIN_NOERR);
            }
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
        // The guard matters because pid is -1 until the service is started, and kill() with -1
        // would signal every process the user may reach. Waiting afterwards reaps the child so
        // that no zombie is left behind.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    void startService() {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the service. The copy that dup2 makes on
        // descriptor 1 does not inherit the flag, so the service's standard output stays
        // connected.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Named strings keep the character data alive until posix_spawn has used argv; temporaries
        // would be gone by then.
        const std::string answerPath = answers.path(), recordPath = records.path();
        char *argv[] = {const_cast<char *>(NEWSROOM_GATEWAY_FAKE_SERVICE),
                        const_cast<char *>(answerPath.c_str()), const_cast<char *>(recordPath.c_str()),
                        nullptr};
        const int rc = posix_spawn(&pid, NEWSROOM_GATEWAY_FAKE_SERVICE, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(rc, 0);
        std::string line;
        char c;
        // Blocks until the service prints its first line, such as "port 40123", which gives port =
        // 40123. The write end was closed in this process above, so a service that exits without
        // printing ends the loop instead of blocking it.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        port = std::atoi(line.c_str() + 5);
    }

    // The service's answer to the operation's requests: "key: value" settings lines and the envelope.
    void answer(const std::string &settings, const std::string &text,
                const std::string &operation = "roMetadataReplace") {
        // Replaces any earlier answer to the same operation. The newline after the settings makes
        // the blank line that ends them, and the temporary stream is closed at the end of the
        // statement, so the file is complete before the next call.
        std::ofstream(answers.file(operation + ".answer"), std::ios::binary) << settings << "\n" << text;
    }
    std::string request(int n) { return readFile(records.file("request-" + std::to_string(n) + ".http")); }
    bool requested(int n) {
        return std::filesystem::exists(records.file("request-" + std::to_string(n) + ".http"));
    }

    ZUVErr setSocket(ZUVPlugInEntry *s) {
        SelectorBlock<NewsroomGatewaySocketParams> b;
        b.p.m_socket = s;
        return callSelector(&engine.engine, gateway, kNewsroomGatewaySetSocket, b);
    }

    // One operation call, by code or by name; the result is read and released.
    Called call(const Value *input, const char *byName = nullptr,
                uint32_t selector = kNewsroomGateway_roMetadataReplace) {
        ValueHolder in;
        // Without an input the reference in the block stays as ValueHolder initialises it, which
        // lets a test call an operation with no input at all.
        if (input) in.ref = createValueRef(*input);
        SelectorBlock<NewsroomGatewayOperationParams> b;
        b.p.m_input = in.ref;
        Called c;
        c.status = byName ? ZUVPlugInEngine_callPlugInNamedSelector(&engine.engine, gateway, byName,
                                                                    reinterpret_cast<ZUVPlugInParams *>(&b))
                          : callSelector(&engine.engine, gateway, selector, b);
        c.operationErr = b.p.m_operationErr;
        if (b.p.m_result) {
            c.hasResult = true;
            // The value is copied before the release, as the reference must not be used after it;
            // the caller of an operation owns the result.
            c.result = *valueOf(b.p.m_result);
            ZUVValueRelease(b.p.m_result);
        }
        return c;
    }

    // A text the gateway hands out, released on the gateway.
    std::string take(char *text) {
        // A null text becomes "(null)", so a test can tell it from an empty one. The copy is made
        // before the memory goes back to the gateway instance that handed it out.
        std::string copy = text ? text : "(null)";
        if (text) {
            EXPECT_EQ(ZUVPlugInEngine_memFree(gateway, text), ZUVPLUGIN_NOERR);
        }
        return copy;
    }
    std::string lastError() {
        SelectorBlock<NewsroomGatewayTextParams> b;
        EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewayGetLastOperationErrorMessage, b),
                  ZUVPLUGIN_NOERR);
        return take(const_cast<char *>(b.p.m_text));
    }
    std::vector<std::string> lastFault() {
        SelectorBlock<NewsroomGatewayFaultParams> b;
        EXPECT_EQ(callSelector(&engine.engine, gateway, kNewsroomGatewayGetLastSoapFault, b),
                  ZUVPLUGIN_NOERR);
        // A braced list is evaluated from left to right, so the order is code, string, actor,
        // detail, and each text is released as it is copied.
        return {take(b.p.m_faultCode), take(b.p.m_faultString), take(b.p.m_faultActor), take(b.p.m_detail)};
    }

    // Declared first and therefore destroyed last, after the answer and record folders.
    EngineFixture engine;
    TempFolder answers, records;
    pid_t pid = -1;
    int32_t port = 0;
    ZUVPlugInEntry *gateway = nullptr, *socket = nullptr;
};

} // namespace zuv::test
