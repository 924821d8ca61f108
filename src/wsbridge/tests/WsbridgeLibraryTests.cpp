// libwsbridge as a Java host uses it: its exported native methods, and a
// Java program (compiled at build time) that drives them in a JVM started
// as a child process and reports each check on a line of its own.
#include "ZUVProcess.h"
#include "ZUVTestSupport.h"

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

TEST(WsbridgeLibrary, NmListsEveryNativeMethodUnderItsJNIName) {
    const std::string command = std::string(WSBRIDGE_NM_PATH) + " -D --defined-only '" + WSBRIDGE_LIBRARY_PATH + "'";
    FILE *nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[1024];
    while (fgets(line, sizeof line, nm)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name && type == "T" && name.rfind(kJNIPrefix, 0) == 0)
            exported.insert(name.substr(kJNIPrefix.size()));
    }
    ASSERT_EQ(pclose(nm), 0) << command;
    EXPECT_EQ(exported, nativeMethods());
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

// Runs the Java host to its end (killing it by its process id when it
// hangs) and answers its report: check name → "ok" or the failure.
std::map<std::string, std::string> runJavaHost(std::string &report, std::string &failure) {
    zuv::test::TempFolder folder;
    const std::string output = folder.file("host.out");
    std::string error;
    const pid_t pid = zuv::spawnDetached(WSBRIDGE_JAVA_PATH,
                                         {"java", "-Xmx256m", "-XX:-UsePerfData", "-Djava.io.tmpdir=" + folder.path(), "-cp",
                                          WSBRIDGE_JAVA_CLASSES_PATH, "com.quorvane.zwssock.WsbridgeHost", WSBRIDGE_LIBRARY_PATH},
                                         &error, output);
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
        if (line.rfind("ok ", 0) == 0) results[line.substr(3)] = "ok";
        const size_t colon = line.find(": ");
        if (line.rfind("fail ", 0) == 0 && colon != std::string::npos) results[line.substr(5, colon - 5)] = line.substr(colon + 2);
        done = done || line == "done";
    }
    if (!done && failure.empty()) failure = "the Java host did not finish its checks";
    return results;
}

TEST(WsbridgeJavaHost, EveryCheckOfTheJavaHostPasses) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the JVM does not load a library built with a sanitizer runtime; the router's own tests cover it";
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
