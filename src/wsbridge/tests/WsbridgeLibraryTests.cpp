// libwsbridge as a Java host uses it: its exported native methods, and a
// Java program (compiled at build time) that drives them in a JVM started
// as a child process and reports each check on a line of its own.
#include "platform/base/ZUVProcess.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "wsbridge/tests/ZWSTestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

// The C caller of the router, built beside the library (its path is this program's alone).
extern "C" const char WSBRIDGE_C_PROGRAM_PATH[];

namespace {

const std::set<std::string> &nativeMethods() {
    static const std::set<std::string> methods = {
        "ctxNew", "ctxDestroy", "zwssockNewRouter", "zwssockBind", "zwssockUnbind", "zwssockRecv",
        "zwssockGetDataScoket", "zwssockSignal", "zwssockSend", "zwssockDestroy", "isInterrupted",
        "zsockNew", "zsockDestroy", "zsockNewPub", "zsockNewReq", "zsockNewRep", "zsockNewDealer",
        "zsockNewRouter", "zsockNewPush", "zsockNewPull", "zsockNewXPub", "zsockNewXSub", "zsockNewPair",
        "zsockNewStream", "zsockNewSub", "zsockBind", "zsockUnbind", "zsockConnect", "zsockDisconnect",
        "zmsgNew", "zmsgDestroy", "zmsgRecv", "zmsgSend", "zmsgPop", "zmsgSize", "zmsgPrepend", "zmsgAppend",
        "zmsgPushmem", "zmsgAddmem", "zmsgPushStr", "zmsgAddStr", "zmsgIs", "zframeNew", "zframeNewEmpty",
        "zframeDestroy", "zframeSend", "zframeSize", "zframeData", "zframeMore", "zframeSetMore", "zframeIs",
        "zpollerNewEmpty", "zpollerNew", "zpollerDestroy", "zpollerAdd", "zpollerRemove", "zpollerWait",
        "zpollerExpired", "zpollerTerminated",
    };
    return methods;
}

const std::string kJNIPrefix = "Java_com_quorvane_zwssock_WsbridgeLibrary_";

// The defined text symbols that nm finds among the library's dynamic symbols.
std::set<std::string> exportedFunctions() {
    const std::string command = std::string(WSBRIDGE_NM_PATH) + " -D --defined-only '" + WSBRIDGE_LIBRARY_PATH + "'";
    std::set<std::string> exported;
    FILE *nm = popen(command.c_str(), "r");
    EXPECT_NE(nm, nullptr) << command;
    if (!nm) return exported;
    char line[1024];
    while (fgets(line, sizeof line, nm)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && type == "T") exported.insert(name);
    }
    EXPECT_EQ(pclose(nm), 0) << command;
    return exported;
}

TEST(WsbridgeLibrary, NmListsEveryNativeMethodUnderItsJNIName) {
    std::set<std::string> exported;
    for (const std::string &name : exportedFunctions())
        if (name.starts_with(kJNIPrefix)) exported.insert(name.substr(kJNIPrefix.size()));
    EXPECT_EQ(exported, nativeMethods());
}

TEST(WsbridgeLibrary, NmListsTheRoutersCInterface) {
    const std::set<std::string> exported = exportedFunctions();
    for (const char *function : {"zwssock_new_router", "zwssock_bind", "zwssock_unbind", "zwssock_recv", "zwssock_send",
                                 "zwssock_handle", "zwssock_signal", "zwssock_destroy", "zctx_new", "zctx_destroy"})
        EXPECT_TRUE(exported.count(function)) << function;
}

// A C program that links libwsbridge for the router alone serves a websocket
// client through the exported interface: signal, bind, poll on the handle,
// receive, send, unbind and destroy.
TEST(WsbridgeLibrary, ACCallerServesAWebsocketClientThroughTheExportedRouter) {
    zuv::test::TempFolder folder;
    const std::string output = folder.file("c-program.out");
    std::string error;
    const pid_t pid = zuv::spawnDetached(WSBRIDGE_C_PROGRAM_PATH, {"ZWSRouterCProgram"}, &error, output);
    ASSERT_GT(pid, 0) << error;
    struct Ended {
        pid_t pid;
        int status = -1;
        bool reaped = false;
        ~Ended() {
            if (reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    } ended{pid};
    int port = 0;
    ASSERT_TRUE(zuv::test::waitUntil(
        [&] {
            const std::string said = zuv::test::readFile(output);
            const size_t at = said.find("port ");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) port = std::atoi(said.c_str() + at + 5);
            return port > 0 || said.find("fail ") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << zuv::test::readFile(output);
    ASSERT_GT(port, 0) << zuv::test::readFile(output);

    ZWSTestClient client;
    ASSERT_TRUE(client.connect(port));
    EXPECT_EQ(client.protocol(), "ZWS1.0");
    ASSERT_TRUE(client.sendZWS(0, "hello"));
    std::string reply;
    ASSERT_EQ(client.receive(reply, std::chrono::seconds(30)), ZWSTestClient::Event::Message) << zuv::test::readFile(output);
    EXPECT_EQ(reply, std::string(1, '\0') + "echo hello");
    ASSERT_TRUE(client.sendZWS(0, "bye"));
    // the unbind disconnects the client
    EXPECT_EQ(client.receive(reply, std::chrono::seconds(30)), ZWSTestClient::Event::Closed);

    ASSERT_TRUE(zuv::test::waitUntil([&] { return waitpid(pid, &ended.status, WNOHANG) == pid; }, std::chrono::seconds(60)));
    ended.reaped = true;
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << zuv::test::readFile(output);
    EXPECT_NE(zuv::test::readFile(output).find("done\n"), std::string::npos) << zuv::test::readFile(output);
}

TEST(WsbridgeLibrary, TheJavaClassDeclaresTheSameNativeMethods) {
    const std::string source =
        zuv::test::readFile(std::string(ZUV_TEST_SOURCE_DIR) + "/tests/java/com/quorvane/zwssock/WsbridgeLibrary.java");
    ASSERT_FALSE(source.empty());
    const std::regex declaration(R"(static native [\w\[\]]+ (\w+)\()");
    std::set<std::string> declared;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration); it != std::sregex_iterator(); ++it)
        declared.insert((*it)[1]);
    EXPECT_EQ(declared, nativeMethods());
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtimes this program runs with, which must come first in a
// JVM that loads the library built with them.
std::string sanitizerRuntimes() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> runtimes;
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos && std::regex_search(line, std::regex(R"(/lib(a|ub)san\.so[.0-9]*$)")))
            runtimes.insert(line.substr(path));
    }
    std::string list;
    for (const std::string &runtime : runtimes) list += (list.empty() ? "" : " ") + runtime;
    return list;
}
#endif

// Runs the Java host to its end (killing it by its process id when it
// hangs) and answers its report: check name → "ok" or the failure.
std::map<std::string, std::string> runJavaHost(std::string &report, std::string &failure) {
    zuv::test::TempFolder folder;
    const std::string output = folder.file("host.out");
    std::string error;
#if defined(__SANITIZE_ADDRESS__)
    // The JVM's own allocations are not this test's leaks, and it handles
    // segmentation faults of its own.
    const char *options = getenv("ASAN_OPTIONS");
    const bool hadOptions = options != nullptr;
    const std::string ownOptions = hadOptions ? options : "";
    setenv("LD_PRELOAD", sanitizerRuntimes().c_str(), 1);
    setenv("ASAN_OPTIONS", (ownOptions + ":detect_leaks=0:handle_segv=0:allow_user_segv_handler=1").c_str(), 1);
#endif
    const pid_t pid = zuv::spawnDetached(WSBRIDGE_JAVA_PATH,
                                         {"java", "-Xmx256m", "-XX:-UsePerfData", "-Djava.io.tmpdir=" + folder.path(), "-cp",
                                          WSBRIDGE_JAVA_CLASSES_PATH, "com.quorvane.zwssock.WsbridgeHost", WSBRIDGE_LIBRARY_PATH},
                                         &error, output);
#if defined(__SANITIZE_ADDRESS__)
    unsetenv("LD_PRELOAD");
    if (hadOptions)
        setenv("ASAN_OPTIONS", ownOptions.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
#endif
    std::map<std::string, std::string> results;
    if (pid < 0) {
        failure = "java did not start: " + error;
        return results;
    }
    int status = 0;
    if (!zuv::test::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(180))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        failure = "the Java host did not end";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "the Java host failed";
    }
    report = zuv::test::readFile(output);
    std::istringstream lines(report);
    bool done = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("ok ")) results[line.substr(3)] = "ok";
        const size_t colon = line.find(": ");
        if (line.starts_with("fail ") && colon != std::string::npos)
            results[line.substr(5, colon - 5)] = line.substr(colon + 2);
        done = done || line == "done";
    }
    if (!done && failure.empty()) failure = "the Java host did not finish its checks";
    return results;
}

TEST(WsbridgeJavaHost, EveryCheckOfTheJavaHostPasses) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a JVM does not run under ThreadSanitizer; the router's own tests cover its threads";
#endif
    std::string report, failure;
    const std::map<std::string, std::string> results = runJavaHost(report, failure);
    EXPECT_TRUE(failure.empty()) << failure << "\n" << report;
    const char *checks[] = {
        "frameData",          // zframeData: an empty array, a new 5-byte copy
        "inprocMessage",      // two strings through a pair on inproc
        "pollerExpires",      // zpollerWait(100): no reader, expired
        "pollerReaders",      // add, wait for the ready reader, remove
        "messageBuilding",    // push/add of strings, bytes and frames; more flags
        "socketConstructors", // every constructor; a subscriber gets its topic only
        "percentEndpoint",    // endpoints with "%" bind or fail cleanly and reach ZeroMQ as written
        "routerEcho",         // the Java websocket client echoed through the router
        "routerClosesViolators",
        "routerSignalAndUnbind",
        "zeroHandles",
    };
    for (const char *check : checks) {
        const auto found = results.find(check);
        if (found == results.end())
            ADD_FAILURE() << check << " did not run\n" << report;
        else
            EXPECT_EQ(found->second, "ok") << check;
    }
    EXPECT_EQ(results.size(), std::size(checks)) << report;
}

} // namespace
