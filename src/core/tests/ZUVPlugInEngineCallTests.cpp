// Host callbacks, error reporting, instances, idle and self test, and every
// call path, against real plug-in bundles.
#include "core/tests/PlugInTestSupport.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace zuv;
using namespace zuv::test;

namespace {

// The test plug-in passes the parameter bytes of this call on to the host as 'traw', which is how
// a test gets to see them in g_raw.
constexpr uint32_t kRaw = ZUV_FOURCC('r', 'a', 'w', ' ');

// A host that answers only 'thlm' (and the tests' own 'traw'); everything else goes to the default.
std::vector<std::string> g_logLines;
// Grows by one with each line in g_logLines, but Loaded clears only the lines. A test that counts
// these flags has to clear them itself.
std::vector<bool> g_logOnMain;
uint8_t g_raw[32];
ZUVErr logOnlyHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector == kZUVHostLogMessage) {
        ZUVHostLogParams p;
        // Copied into a local, so nothing is assumed about the alignment of the block.
        std::memcpy(&p, block, sizeof p);
        // The text is copied into a string because the plug-in's pointer need not outlive the
        // call.
        g_logLines.emplace_back(copyOf(p.m_text));
        g_logOnMain.push_back(RunLoop::isMainThread());
        return ZUVPLUGIN_NOERR;
    }
    if (selector == ZUV_FOURCC('t', 'r', 'a', 'w')) {
        // Takes 32 bytes however few were packed, so the block behind 'traw' must be at least that
        // long.
        std::memcpy(g_raw, block, sizeof g_raw);
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

// An engine with the good plug-in loaded and the log-only host.
struct Loaded : EngineFixture {
    // The order matters: the bundles must be in the folder before it is enumerated, the host must
    // be in place before a plug-in is loaded, and loading works on what the enumeration found. The
    // results are not checked here; a plug-in that did not load shows up as a failure in
    // instance().
    explicit Loaded(std::vector<std::string> bundles = {"TestGood"}) {
        g_logLines.clear();
        for (const auto &b : bundles) installBundle(folder.path(), b);
        init(logOnlyHost);
        ZUVPlugInEngine_enumPlugIns(&engine, folder.path().c_str());
        ZUVPlugInEngine_loadAllPlugIns(&engine, 1);
    }
    // The name picks the plug-in, and where two bundles share a name the one found first is used.
    // On failure the test is marked failed and null is returned, so tests that go on to use the
    // result assert on it first.
    ZUVPlugInEntry *instance(const char *name = "Test PlugIn") {
        ZUVPlugInEntry *out = nullptr;
        ZUVErr err = ZUVPlugInEngine_createPlugInInstanceByName(&engine, name, &out);
        EXPECT_EQ(err, ZUVPLUGIN_NOERR);
        return out;
    }
};

// A block for a selector of the test plug-in: header and 64 parameter bytes.
struct Block {
    // Packed, so that no padding follows the stamp. With 8-byte pointers the caller lies at offset
    // 4 and the parameters start at 12, where the plug-in expects them.
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    // As large as the biggest parameter block of the test plug-in, whose m_maxParamsSize is 64, so
    // any of its selectors can be called with a Block.
    uint8_t m_params[64];
} __attribute__((packed));

} // namespace

// ---- host callbacks and reporting --------------------------------------------------------------

TEST(PlugInHost, APartialHostStillGetsFileAndMemorySelectorsAnswered) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    ASSERT_NE(i, nullptr);
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, ZUV_FOURCC('h', 'o', 's', 't'), &params),
              ZUVPLUGIN_NOERR);
    // The single line is proof of the whole chain: logOnlyHost declines the file and memory
    // requests, the engine answers them, and the plug-in then logs once.
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_EQ(g_logLines[0], "host services answered\n");
}

TEST(PlugInHost, UnknownHostSelectorsAndShouldHandle) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    uint32_t block[8] = {0};
    // Neither the test host nor the engine knows 'thzz'. The code goes back to the caller and is
    // also reported, which the next checks look for.
    EXPECT_EQ(ZUVPlugInEngine_callHostCallback(&f.engine, i, ZUV_FOURCC('t', 'h', 'z', 'z'), block),
              ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR);
    ASSERT_FALSE(reportedErrors().empty());
    EXPECT_EQ(reportedErrors().back().code, ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR);
    EXPECT_EQ(reportedErrors().back().function, 14);

    // The start value tells the two questions apart. When the host does not decide, the handle
    // question leaves the 7 alone, while the idle question sets 1, so an undecided instance still
    // idles.
    uint32_t answer = 7;
    int value = 0;
    EXPECT_EQ(ZUVPlugInEngine_shouldPlugInHandleSelector(i, kEcho, &value, 1, &answer), ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR);
    EXPECT_EQ(answer, 7u);
    EXPECT_EQ(ZUVPlugInEngine_shouldPlugInInstanceIdle(i, &value, 1, &answer), ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR);
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(ZUVPlugInEngine_callHostCallback(nullptr, nullptr, kZUVHostMalloc, block), ZUVPLUGIN_PARAM_ERR);
}

TEST(PlugInHost, DefaultAnswersOfTheMemoryAndFileSelectors) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    // Goes straight to the engine's own host callback, so every answer below is the engine's
    // default.
    auto host = [&](uint32_t selector, void *block) { return ZUVPlugInEngine_callEngineHostCallback(&f.engine, selector, block); };
    xplReallocParam grow = {nullptr, 16, nullptr};
    ASSERT_EQ(host(kZUVHostRealloc, &grow), ZUVPLUGIN_NOERR); // a null block allocates
    ASSERT_NE(copyOf(grow.m_result), nullptr);
    xplMemsetParam fill = {grow.m_result, 0x1FF, 16, 0, 0};
    ASSERT_EQ(host(kZUVHostMemset, &fill), ZUVPLUGIN_NOERR); // low byte used
    xplCallocParam zeroes = {4, 4, nullptr};
    ASSERT_EQ(host(kZUVHostCalloc, &zeroes), ZUVPLUGIN_NOERR);
    // The first block holds 0xFF and the other zeroes. memcmp compares bytes as unsigned, so the
    // result is positive.
    xplMemcmpParam cmp = {grow.m_result, zeroes.m_result, 16, 0};
    ASSERT_EQ(host(kZUVHostMemcmp, &cmp), ZUVPLUGIN_NOERR);
    EXPECT_GT(copyOf(cmp.m_result), 0);
    xplMemcpyParam copy = {zeroes.m_result, grow.m_result, 16, 0};
    ASSERT_EQ(host(kZUVHostMemcpy, &copy), ZUVPLUGIN_NOERR);
    EXPECT_EQ(static_cast<uint8_t *>(zeroes.m_result)[15], 0xFF);
    for (void *p : {grow.m_result, zeroes.m_result}) {
        xplFreeParam release = {p};
        EXPECT_EQ(host(kZUVHostFree, &release), ZUVPLUGIN_NOERR);
    }
    xplFreeParam none = {nullptr};
    EXPECT_EQ(host(kZUVHostFree, &none), ZUVPLUGIN_PARAM_ERR);
    xplMemcpyParam badCopy = {nullptr, &none, 4, 0};
    EXPECT_EQ(host(kZUVHostMemcpy, &badCopy), ZUVPLUGIN_PARAM_ERR);

    std::string path = f.folder.file("data.bin"), moved = f.folder.file("moved.bin");
    // Mode "w+" creates the file and allows both writing and reading, so one handle serves all the
    // steps down to the close.
    ZUVHostFileOpenParams open = {path.c_str(), "w+", nullptr};
    ASSERT_EQ(host(kZUVHostFileOpen, &open), ZUVPLUGIN_NOERR);
    const char text[] = "abcdef";
    // Writing uses the same block as reading, whose buffer is not const; the cast is needed
    // although the text is only read. The count of 6 leaves out the terminating null.
    ZUVHostFileReadParams write = {const_cast<char *>(text), 1, 6, open.m_file, 0};
    ASSERT_EQ(host(kZUVHostFileWrite, &write), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(write.m_result), 6u);
    // C requires a positioning call between writing and reading on one stream. Offset 2 makes 'c'
    // the next character.
    ZUVHostFileSeekParams seek = {open.m_file, 2, SEEK_SET, -1};
    ASSERT_EQ(host(kZUVHostFileSeek, &seek), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(seek.m_result), 0);
    ZUVHostFileResultParams getc = {open.m_file, 0};
    ASSERT_EQ(host(kZUVHostGetc, &getc), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(getc.m_result), 'c');
    // Reading 'c' moved the position to 3. Pushing a character back takes it to 2 again, and 'X'
    // is what the next read finds in place of 'c'.
    ZUVHostUngetcParams unget = {open.m_file, 'X', 0};
    ASSERT_EQ(host(kZUVHostUngetc, &unget), ZUVPLUGIN_NOERR);
    ZUVHostFileTellParams tell = {open.m_file, -1};
    ASSERT_EQ(host(kZUVHostFileTell, &tell), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(tell.m_position), 2);
    char buffer[8] = {0};
    // Eight bytes are asked for and four are left: the pushed back 'X' and then "def". The buffer
    // starts zeroed, so it can be compared as a string afterwards.
    ZUVHostFileReadParams read = {buffer, 1, 8, open.m_file, 0};
    ASSERT_EQ(host(kZUVHostFileRead, &read), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(read.m_result), 4u);
    EXPECT_STREQ(buffer, "Xdef");
    // Only a read that runs into the end sets the end mark, and the short read above did so.
    ZUVHostFileResultParams eof = {open.m_file, 0};
    ASSERT_EQ(host(kZUVHostFileEOF, &eof), ZUVPLUGIN_NOERR);
    EXPECT_NE(copyOf(eof.m_result), 0);
    ZUVHostFileResultParams close = {open.m_file, -1};
    ASSERT_EQ(host(kZUVHostFileClose, &close), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(close.m_result), 0);
    ZUVHostRenameParams rename = {path.c_str(), moved.c_str(), -1};
    ASSERT_EQ(host(kZUVHostRename, &rename), ZUVPLUGIN_NOERR);
    // The same block is used again after the removal, so its result has to be rewritten from 1 to
    // 0.
    ZUVHostFileExistsParams exists = {moved.c_str(), 0};
    ASSERT_EQ(host(kZUVHostFileExists, &exists), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(exists.m_result), 1);
    ZUVHostPathParams remove = {moved.c_str(), -1};
    ASSERT_EQ(host(kZUVHostRemove, &remove), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(remove.m_result), 0);
    ASSERT_EQ(host(kZUVHostFileExists, &exists), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(exists.m_result), 0);
    // The file was just removed and mode "r" does not create one, so the open fails with the file
    // error.
    ZUVHostFileOpenParams missing = {moved.c_str(), "r", nullptr};
    EXPECT_EQ(host(kZUVHostFileOpen, &missing), ZUVPLUGIN_FMGR_ERR);
    ZUVHostTmpFileParams tmp = {nullptr};
    ASSERT_EQ(host(kZUVHostTmpFile, &tmp), ZUVPLUGIN_NOERR);
    ZUVHostFileResultParams closeTmp = {tmp.m_file, -1};
    EXPECT_EQ(host(kZUVHostFileClose, &closeTmp), ZUVPLUGIN_NOERR);
    // null files and paths are refused
    ZUVHostFileResultParams nullFile = {nullptr, 0};
    EXPECT_EQ(host(kZUVHostGetc, &nullFile), ZUVPLUGIN_PARAM_ERR);
    ZUVHostFileOpenParams noMode = {path.c_str(), nullptr, nullptr};
    EXPECT_EQ(host(kZUVHostFileOpen, &noMode), ZUVPLUGIN_PARAM_ERR);
}

// Silence is set per engine and per entry, and either stops both the recorded code and the
// callback. The reporting function still returns the code it was given, so callers can return its
// result directly.
TEST(PlugInReporting, SilenceSuppressesRecordingAndCallbacks) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    ZUVPlugInEngine_beSilent(&f.engine, 1, nullptr);
    EXPECT_EQ(ZUVPlugInEnginePrv_reportError(&f.engine, nullptr, ZUVPLUGIN_PARAM_ERR, 1, "f", 2), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(f.engine.m_lastError, 0u);
    EXPECT_TRUE(reportedErrors().empty());
    ZUVPlugInEngine_beSilent(&f.engine, 0, nullptr);
    // A bare entry on the stack is enough for reporting, which gets from it to the engine through
    // m_engine.
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    ZUVPlugInEngine_plugInBeSilent(&entry, 1, nullptr);
    ZUVPlugInEnginePrv_reportError(nullptr, &entry, ZUVPLUGIN_NOT_FOUND_ERR, 1, "f", 2);
    EXPECT_TRUE(reportedErrors().empty());
    ZUVPlugInEngine_plugInBeSilent(&entry, 0, nullptr);
    // without an engine argument the entry keeps the code and its engine hears of it
    ZUVPlugInEnginePrv_reportError(nullptr, &entry, ZUVPLUGIN_NOT_FOUND_ERR, 1, "f", 2);
    EXPECT_EQ(entry.m_lastError, ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(f.engine.m_lastError, ZUVPLUGIN_NOT_FOUND_ERR);
    ASSERT_EQ(reportedErrors().size(), 1u);
    // an entry's own callback takes precedence and the engine records nothing
    static int ownCalls;
    // The counter is static because the callback is a plain function pointer and its lambda can
    // capture nothing. It is set to 0 at run time in case the test is repeated in one process.
    ownCalls = 0;
    ZUVPlugInEngine_setPlugInErrorCallback(&entry, [](ZUVPlugInEngine *, ZUVPlugInEntry *, ZUVErr, int32_t,
                                                      const char *, long) { ++ownCalls; });
    // The previous report left its code here. Without clearing it, the 0 checked below could not
    // show that the engine recorded nothing.
    f.engine.m_lastError = 0;
    ZUVPlugInEnginePrv_reportError(&f.engine, &entry, ZUVPLUGIN_UUID_ERR, 1, "f", 2);
    EXPECT_EQ(ownCalls, 1);
    EXPECT_EQ(f.engine.m_lastError, 0u);
}

// Two threads report 2000 times each to the engine and to an entry, with a different code per
// thread. Which one is last is open, so either code is accepted, but nothing else.
TEST(PlugInReporting, ErrorsReportedFromSeveralThreadsKeepOneOfTheirCodes) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    // The callback runs on both threads at once, so it touches no shared state.
    ZUVPlugInEngine_setErrorCallback(&f.engine, [](ZUVPlugInEngine *, ZUVPlugInEntry *, ZUVErr, int32_t,
                                                   const char *, long) {});
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    const auto report = [&](ZUVErr code) {
        for (int i = 0; i < 2000; ++i) {
            ZUVPlugInEnginePrv_reportError(&f.engine, nullptr, code, 1, "f", 2);
            ZUVPlugInEnginePrv_reportError(nullptr, &entry, code, 1, "f", 2);
        }
    };
    std::thread first(report, ZUVPLUGIN_PARAM_ERR), second(report, ZUVPLUGIN_NOT_FOUND_ERR);
    first.join();
    second.join();
    for (ZUVErr kept : {f.engine.m_lastError, entry.m_lastError})
        EXPECT_TRUE(kept == ZUVPLUGIN_PARAM_ERR || kept == ZUVPLUGIN_NOT_FOUND_ERR) << kept;
}

TEST(PlugInReporting, TheDefaultErrorCallbackPrintsOneLine) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    entry.m_desc.m_name = "Some PlugIn";
    // Each case gives the exact line expected. An entry adds its name in brackets, and a function
    // number of 0 leaves out the "func:" part.
    struct Case {
        ZUVPlugInEntry *entry;
        ZUVErr code;
        int32_t function;
        std::string line;
    } cases[] = {
        {&entry, ZUVPLUGIN_PARAM_ERR, 5,
         "ZUVPLUGIN_PARAM_ERR (Some PlugIn): ZUVPLUGIN_PARAM_ERR (func: 5, file: x.cpp, line: 9)\n"},
        {nullptr, ZUVPLUGIN_PARAM_ERR, 5, "ZUVPLUGIN_PARAM_ERR: ZUVPLUGIN_PARAM_ERR (func: 5, file: x.cpp, line: 9)\n"},
        {&entry, ZUVPLUGIN_UUID_ERR, 0, "ZUVPLUGIN_UUID_ERR (Some PlugIn): ZUVPLUGIN_UUID_ERR (file: x.cpp, line: 9)\n"},
        {nullptr, 0x8000002Fu, 0, ""}, // no name, no text: nothing printed
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        // The file and line are fixed, so that the text does not depend on where the call stands.
        ZUVPlugInEngine_defaultErrorCallback(&f.engine, c.entry, c.code, c.function, "x.cpp", 9);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(PlugInHash, TheNameHashIsTheCrc32WithBit31Cleared) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    uint32_t hash = 0;
    ASSERT_EQ(ZUVPlugInEngine_callHashCallback(&f.engine, nullptr, "init", 4, &hash), ZUVPLUGIN_NOERR);
    EXPECT_EQ(hash, 0x4674E474u);
    // A length of 0 is refused instead of hashing nothing.
    EXPECT_EQ(ZUVPlugInEngine_callHashCallback(&f.engine, nullptr, "init", 0, &hash), ZUVPLUGIN_PARAM_ERR);
    // Taking the callback away does not bring back the built-in hash: the next call fails with
    // ZUVPLUGIN_BAD_CALLBACK_ERR.
    ZUVPlugInEngine_setHashCallback(&f.engine, nullptr);
    EXPECT_EQ(ZUVPlugInEngine_callHashCallback(&f.engine, nullptr, "init", 4, &hash), ZUVPLUGIN_BAD_CALLBACK_ERR);
}

// ---- instances ------------------------------------------------------------------------------------

// Two threads freeing one instance at once: the first frees it, the second
// is told it is no instance, and nothing is freed twice.
TEST(PlugInInstances, ConcurrentFreesOfOneInstanceFreeItOnce) {
    Loaded f;
    for (int round = 0; round < 200; ++round) {
        ZUVPlugInEntry *instance = f.instance();
        ASSERT_NE(instance, nullptr);
        // Both threads count up and spin until the other has arrived, so that the two frees really
        // overlap instead of following one another.
        std::atomic<int> ready{0};
        ZUVErr results[2] = {1, 1};
        auto freeIt = [&](int i) {
            ready++;
            while (ready < 2) std::this_thread::yield();
            // Each thread writes its own element, so the results need no lock, and they are read
            // only after both joins.
            results[i] = ZUVPlugInEngine_freePlugInInstance(&f.engine, instance);
        };
        std::thread first(freeIt, 0), second(freeIt, 1);
        first.join();
        second.join();
        // Either thread may win. Sorting puts ZUVPLUGIN_NOERR first, so the pair can be checked
        // without knowing which one did.
        std::sort(std::begin(results), std::end(results));
        ASSERT_EQ(results[0], ZUVPLUGIN_NOERR) << round;
        ASSERT_EQ(results[1], ZUVPLUGIN_NOT_AN_INSTANCE_ERR) << round;
    }
    EXPECT_EQ(f.plugIn(0)->m_instanceCount, 0);
}

// Instances made and freed on two threads at once keep the plug-in's count.
TEST(PlugInInstances, InstancesMadeAndFreedOnTwoThreadsAtOnceKeepTheCount) {
    Loaded f;
    // One instance stays alive throughout, so the plug-in never drops to none while the threads
    // work and the final count must come back to 1, not 0.
    ZUVPlugInEntry *kept = f.instance();
    ASSERT_NE(kept, nullptr);
    std::atomic<int> failures{0};
    auto churn = [&] {
        for (int round = 0; round < 200; ++round) {
            ZUVPlugInEntry *instance = nullptr;
            // The free is skipped when the creation failed, as there is then no instance to pass.
            if (ZUVPlugInEngine_createPlugInInstance(&f.engine, f.plugIn(0), &instance) != ZUVPLUGIN_NOERR ||
                ZUVPlugInEngine_freePlugInInstance(&f.engine, instance) != ZUVPLUGIN_NOERR)
                failures++;
        }
    };
    std::thread first(churn), second(churn);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // Two threads with 200 rounds each make and free 400 instances, which leaves only the kept
    // one. A lost update in either direction would show here.
    EXPECT_EQ(f.plugIn(0)->m_instanceCount, 1);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, kept), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.plugIn(0)->m_instanceCount, 0);
}

TEST(PlugInInstances, OnlyTheFirstInstanceInitialisesThePlugIn) {
    Loaded f;
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    // The listener receives the address of the log as its user value, so the log must outlive the
    // registration.
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    ZUVPlugInEntry *plugIn = f.plugIn(0);
    ZUVPlugInEntry *first = f.instance();
    ASSERT_NE(first, nullptr);
    // Only these three calls, in this order: the plug-in is initialised, then asked who it is, and
    // only then is the instance set up.
    std::vector<uint32_t> expected = {kZUVPlugInSelectorInit, kZUVPlugInSelectorIdentify, kZUVPlugInSelectorInitInstance};
    EXPECT_EQ(log.calls(), expected);
    EXPECT_EQ(log.entries[0], first);  // 'tpin' on the new instance
    EXPECT_EQ(log.entries[1], plugIn); // 'tpid' on the plug-in
    EXPECT_EQ(log.events.back().first, kZUVPlugInEventNewInstance);
    EXPECT_STREQ(first->m_id, "instance 1");
    ZUVPlugInEntry *master = first->m_master;
    EXPECT_EQ(master, plugIn);
    EXPECT_TRUE(first->m_flags & kZUVPlugInFlagInstance);
    EXPECT_TRUE(plugIn->m_flags & kZUVPlugInFlagInitialized);
    EXPECT_EQ(first->m_maxParamsSize, 64u);
    void *locals = first->m_locals, *globals = first->m_globals, *masterGlobals = plugIn->m_globals;
    EXPECT_NE(locals, nullptr);
    // The globals belong to the plug-in and each instance points to the same block, while the
    // locals are kept per instance.
    EXPECT_EQ(globals, masterGlobals);

    // Events and entries are parallel lists, so both are emptied to keep their indexes in step.
    log.events.clear();
    log.entries.clear();
    ZUVPlugInEntry *second = f.instance();
    EXPECT_EQ(log.calls(), std::vector<uint32_t>{kZUVPlugInSelectorInitInstance});
    EXPECT_STREQ(second->m_id, "instance 2");
    EXPECT_EQ(plugIn->m_instanceCount, 2);

    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, first), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *third = f.instance();
    // The label is the count plus one at the time of creation. Freeing the first of two leaves a
    // count of 1, so the new instance is called "instance 2" like the one still alive; a label is
    // no key.
    EXPECT_STREQ(third->m_id, "instance 2"); // labels only
    ZUVPlugInEngine_freePlugInInstance(&f.engine, second);
    ZUVPlugInEngine_freePlugInInstance(&f.engine, third);
    EXPECT_EQ(plugIn->m_instanceCount, 0);
    log.events.clear();
    ZUVPlugInEntry *fourth = f.instance();
    // Even after the count fell to 0, the plug-in counts as initialised and gets neither of the
    // first two selectors again.
    EXPECT_EQ(log.calls(), std::vector<uint32_t>{kZUVPlugInSelectorInitInstance});
    EXPECT_EQ(fourth->m_desc.m_version, 0x00010012u);
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}

TEST(PlugInInstances, AZeroUUIDNeverGetsAnInstanceAndNothingIsLeftBehind) {
    Loaded f({"TestZeroUUID"});
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Starts as a pointer that is not null, so the null checked afterwards shows that a failed
        // creation resets the output.
        ZUVPlugInEntry *out = reinterpret_cast<ZUVPlugInEntry *>(&log);
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&f.engine, "Test PlugIn", &out), ZUVPLUGIN_UUID_ERR);
        EXPECT_EQ(out, nullptr);
    }
    std::vector<uint32_t> once = {kZUVPlugInSelectorInit, kZUVPlugInSelectorIdentify};
    // Three attempts with two selectors each make six calls. The identity is refused before the
    // instance selector is reached, and the plug-in never counts as initialised.
    std::vector<uint32_t> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(log.calls(), expected); // 'tpin' again on every attempt
    EXPECT_EQ(f.engine.m_instances.m_count, 0u);
    EXPECT_EQ(f.plugIn(0)->m_instanceCount, 0);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_UUID_ERR));
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}

TEST(PlugInInstances, ArgumentAndIdentityErrors) {
    // both bundles name their plug-in "Test PlugIn"; "TestFailInit" is found first
    Loaded f({"TestGood", "TestFailInit"});
    // Finding by name stops at the failing plug-in, so the good one can be reached only by its
    // entry.
    ZUVPlugInEntry *failing = f.plugIn(0), *good = f.plugIn(1);
    ZUVPlugInEntry *out = nullptr;
    EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&f.engine, "Nobody", &out), ZUVPLUGIN_NOT_FOUND_ERR);
    // a failing 'tpin' gives its code and lists nothing
    EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&f.engine, "Test PlugIn", &out), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f.engine.m_instances.m_count, 0u);
    EXPECT_EQ(failing->m_instanceCount, 0);

    ZUVPlugInEntry *i = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstance(&f.engine, good, &i), ZUVPLUGIN_NOERR);
    // The failures above were reported too. They are cleared so that the next check sees only what
    // the free call adds.
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, good), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_TRUE(reportedErrors().empty()); // asking about a master entry stays quiet
    // This call wants the plug-in's own entry. An instance is refused, and the line below shows
    // that it was not freed on the way.
    EXPECT_EQ(ZUVPlugInEngine_freeInstancesOfPlugIn(&f.engine, i), ZUVPLUGIN_INSTANCE_PASSED_ERR);
    EXPECT_EQ(ZUVPlugInEngine_isPlugInInstance(&f.engine, i), ZUVPLUGIN_NOERR);
    // an unloaded plug-in has a zero description
    ZUVPlugInEntry unloaded{};
    unloaded.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_createPlugInInstance(&f.engine, &unloaded, &out), ZUVPLUGIN_VERSION_ERR);
    EXPECT_EQ(ZUVPlugInEngine_freeInstancesOfPlugIn(&f.engine, good), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.engine.m_instances.m_count, 0u);
}

TEST(PlugInInstances, FreeingTheEngineFreesTheScriptInstancesFirstAndThenUnloads) {
    Loaded f({"TestGood", "TestScript"});
    ZUVPlugInEntry *a = f.instance();
    ZUVPlugInEntry *script = f.instance("JavaScript PlugIn");
    ZUVPlugInEntry *b = f.instance();
    ASSERT_TRUE(a && script && b);
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    // Freed here by hand, while the log still exists: it is declared after the fixture and so
    // destroyed before it, and could not hear a free left to the fixture.
    ZUVPlugInEngine_free(&f.engine);
    std::vector<ZUVPlugInEntry *> freed;
    // The number of events stands for "none seen". The last check on firstFree then fails if no
    // plug-in was ever told to free itself.
    size_t firstFree = log.events.size(), lastFreeInstance = 0;
    for (size_t n = 0; n < log.events.size(); ++n) {
        if (log.events[n].first == kZUVPlugInEventFreeInstance) {
            freed.push_back(log.entries[n]);
            lastFreeInstance = n;
        }
        if (log.events[n].first == kZUVPlugInEventCallSelector && log.events[n].second == kZUVPlugInSelectorFree)
            firstFree = std::min(firstFree, n);
    }
    // They were made in the order a, script, b. The script instance goes first, and the others
    // follow in the order of their creation.
    EXPECT_EQ(freed, (std::vector<ZUVPlugInEntry *>{script, a, b}));
    EXPECT_LT(lastFreeInstance, firstFree); // every instance is gone before any plug-in hears 'tpfr'
    EXPECT_LT(firstFree, log.events.size());
    EXPECT_EQ(f.engine.m_plugIns.m_count, 0u);
}

// ---- idle and self test --------------------------------------------------------------------------

TEST(PlugInIdle, EveryInstanceIdlesAndTheSelfTestRunsOnEvery25thRound) {
    Loaded f;
    ZUVPlugInEntry *a = f.instance(), *b = f.instance();
    // Must match the start of the test plug-in's own locals, as the bytes are copied straight out
    // of the instance.
    struct Locals {
        uint32_t idles, selfTests;
    };
    auto locals = [](ZUVPlugInEntry *i) {
        Locals l;
        void *p = i->m_locals;
        std::memcpy(&l, p, sizeof l);
        return l;
    };
    for (int round = 1; round <= 60; ++round) {
        ASSERT_EQ(ZUVPlugInEngine_idle(&f.engine), ZUVPLUGIN_NOERR);
        // Integer division gives the step: 0 up to round 24, 1 from round 25, 2 from round 50 and
        // still 2 at round 60.
        uint32_t expectedTests = uint32_t(round / 25);
        ASSERT_EQ(locals(a).selfTests, expectedTests) << round;
        ASSERT_EQ(locals(b).selfTests, expectedTests) << round;
    }
    EXPECT_EQ(locals(a).idles, 60u);
    EXPECT_EQ(f.engine.m_idleCount, 60u);
}

TEST(PlugInIdle, TheSelfTestFindsACorruptInstanceList) {
    Loaded f;
    ZUVPlugInEntry *a = f.instance();
    f.instance();
    // The list has to be found in order first, so that the error below can come only from the
    // change made to it.
    EXPECT_EQ(ZUVPlugInEngine_selfTest(&f.engine), ZUVPLUGIN_NOERR);
    xplLinkList *saved = a->m_link.m_list;
    a->m_link.m_list = nullptr; // an element that no longer names its list
    // With an interval of 1 the very next idle round runs the self test, instead of the 25th.
    ZUVPlugInEngine_setSelfTestInterval(&f.engine, 1);
    EXPECT_EQ(ZUVPlugInEngine_idle(&f.engine), ZUVPLUGIN_LINKLIST_CORRUPT_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_LINKLIST_CORRUPT_ERR));
    // The link has to be put back before the fixture ends, since freeing the instances works on
    // this list.
    a->m_link.m_list = saved;
    EXPECT_EQ(ZUVPlugInEngine_selfTest(&f.engine), ZUVPLUGIN_NOERR);
    // With this flag set the self test refuses the engine with a parameter error. The bit is taken
    // out again so that the engine can be freed normally.
    f.engine.m_flags |= 0x4;
    EXPECT_EQ(ZUVPlugInEngine_selfTest(&f.engine), ZUVPLUGIN_PARAM_ERR);
    f.engine.m_flags &= ~0x4u;
}

// ---- call paths ------------------------------------------------------------------------------------

TEST(PlugInCalls, StampRuleAndPlugInErrors) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    params.m_stamp = ZUVPLUGIN_STAMP; // cleared before the call
    // The plug-in answers by setting the stamp, and 'nost' leaves it out. If the stale stamp
    // survived, this call would pass as answered.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, ZUV_FOURCC('n', 'o', 's', 't'), &params),
              ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, ZUV_FOURCC('f', 'a', 'i', 'l'), &params),
              ZUVPLUGIN_DEVICE_FAILED_ERR);
    // a selector outside the table still reaches the plug-in (which does not answer it)
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, ZUV_FOURCC('z', 'z', 'z', 'z'), &params),
              ZUVPLUGIN_NO_ANSWER_ERR);
    // An entry that names an engine but has no code behind it is turned away before any call is
    // made.
    ZUVPlugInEntry unloaded{};
    unloaded.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, &unloaded, kEcho, &params), ZUVPLUGIN_NOT_LOADED_ERR);
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, 0, &params), ZUVPLUGIN_PARAM_ERR);
}

TEST(PlugInCalls, NamedCallsAndTheCaller) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance(), *caller = f.instance();
    Block block{};
    int32_t number = 1234;
    std::memcpy(block.m_params, &number, 4);
    auto *params = reinterpret_cast<ZUVPlugInParams *>(&block);
    // The number goes in at the start of the parameters and the plug-in writes its echo 12 bytes
    // further on, so input and answer do not overlap.
    ASSERT_EQ(ZUVPlugInEngine_callPlugInNamedSelectorFromPlugIn(&f.engine, caller, i, "echo", params), ZUVPLUGIN_NOERR);
    int32_t answer = 0;
    std::memcpy(&answer, block.m_params + 12, 4);
    EXPECT_EQ(answer, 1234);
    // The engine writes the calling instance into the header, which is how a plug-in can tell who
    // called it.
    ZUVPlugInEntry *recordedCaller = block.m_caller;
    EXPECT_EQ(recordedCaller, caller);
    EXPECT_EQ(ZUVPlugInEngine_callPlugInNamedSelector(&f.engine, i, "nothing", params),
              ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    ZUVPlugInEntry noTable{};
    noTable.m_engine = &f.engine;
    // A missing table and a name that is missing from a table give different codes, so a caller
    // can tell a broken plug-in from a wrong name.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInNamedSelector(&f.engine, &noTable, "echo", params),
              ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR);
    uint32_t row = 99;
    EXPECT_EQ(ZUVPlugInEngine_findSelectorByName(i, "identify", &row), ZUVPLUGIN_NOERR);
    EXPECT_EQ(row, 2u);
}

TEST(PlugInCalls, VariableArgumentsArePackedAfterTheHeader) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    // Filled with 0xEE beforehand, so that a zero found afterwards must have come from the call.
    std::memset(g_raw, 0xEE, sizeof g_raw);
    // Spaces in the format are skipped. The int takes bytes 0 to 3, the float 4 to 7 and the
    // double 8 to 15; 0.5 travels as a double, as C variable arguments do, and is narrowed when
    // stored.
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelectorVarArg(&f.engine, i, kRaw, "i f d", 1, 0.5, 2.0), ZUVPLUGIN_NOERR);
    int32_t first;
    float second;
    double third;
    std::memcpy(&first, g_raw, 4);
    std::memcpy(&second, g_raw + 4, 4);
    std::memcpy(&third, g_raw + 8, 8);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0.5f);
    EXPECT_EQ(third, 2.0);
    for (int n = 16; n < 32; ++n) EXPECT_EQ(g_raw[n], 0) << n; // 16 bytes written, the rest zeroed

    const char *text = "t";
    int64_t big = 0x1122334455667788;
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelectorVarArgFromPlugIn(&f.engine, i, i, kRaw, "bqs", 7, big, text),
              ZUVPLUGIN_NOERR);
    // The "b" takes 4 bytes, so the 64-bit value starts at 4 and the pointer at 12. Nothing is
    // padded, which is why the bytes are copied out and not read through a cast.
    int64_t q;
    const char *s;
    std::memcpy(&q, g_raw + 4, 8);
    std::memcpy(&s, g_raw + 12, 8);
    EXPECT_EQ(q, big);
    // An "s" stores the pointer, not the characters, so the text must live as long as the plug-in
    // uses it.
    EXPECT_EQ(s, text);

    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    // The unknown "x" rejects the whole call, although the "i" before it is valid.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelectorVarArg(&f.engine, i, kRaw, "i x", 1, 2), ZUVPLUGIN_PARAM_ERR);
    EXPECT_TRUE(log.calls().empty()); // the plug-in was not called
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}

TEST(PlugInCalls, CallAllPlugInsAndByIndex) {
    Loaded f({"TestGood", "TestOther"});
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    // With 0 as the last argument both plug-ins are called and their errors are swallowed. With 1,
    // further down, the first error ends the round after one call and is returned.
    EXPECT_EQ(ZUVPlugInEngine_callAllPlugIns(&f.engine, ZUV_FOURCC('f', 'a', 'i', 'l'), &params, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(log.calls().size(), 2u);
    EXPECT_EQ(log.entries[0], f.plugIn(0));
    EXPECT_EQ(log.entries[1], f.plugIn(1));
    log.events.clear();
    EXPECT_EQ(ZUVPlugInEngine_callAllPlugIns(&f.engine, ZUV_FOURCC('f', 'a', 'i', 'l'), &params, 1),
              ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(log.calls().size(), 1u);
    // With two plug-ins loaded the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(ZUVPlugInEngine_callIndPlugIn(&f.engine, 2, kEcho, &params), ZUVPLUGIN_BAD_INDEX_ERR);
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}

namespace {
// Collects what one asynchronous call reports, and lets the test wait for it. The members are
// written on the completion's thread under the mutex; the test reads them after wait() has seen
// done.
struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    ZUVErr result = 1;
    int32_t answer = 0;
    bool onCompletionQueue = false;
    ZUVDispatchQueueRef completionQueue = nullptr;
    static void run(void *context, ZUVPlugInEntry *, ZUVPlugInParams *params, ZUVErr result) {
        auto *c = static_cast<Completion *>(context);
        std::lock_guard lock(c->mutex);
        c->result = result;
        // The block passed in is the engine's copy, so the answer is saved before returning. It
        // lies 12 bytes past the header, where the echo selector puts it.
        std::memcpy(&c->answer, reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE + 12, 4);
        c->onCompletionQueue = ZUVDispatchQueueIsCurrent(c->completionQueue);
        c->done = true;
        // Notified with the mutex still held, so the waiting test cannot return and destroy the
        // object before notify_all is through.
        c->cv.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // The limit turns a lost completion into a failed test instead of a hang. The condition is
        // checked first, so a completion that ran earlier is not missed.
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
};
} // namespace

TEST(PlugInCalls, AsynchronousCallsRunOnTheQueueAndCompleteOnTheirQueue) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("plugin calls");
    ZUVDispatchQueueRef completionQueue = ZUVDispatchQueueCreate("completions");
    Completion c;
    c.completionQueue = completionQueue;
    Block block{};
    int32_t number = 77;
    std::memcpy(block.m_params, &number, 4);
    // The engine copies the block at this point and the call works on the copy, so the caller gets
    // its block back unchanged and finds the answer only in the completion.
    ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInNamedSelector(&f.engine, i, "echo", reinterpret_cast<ZUVPlugInParams *>(&block),
                                                          queue, completionQueue, Completion::run, &c),
              ZUVPLUGIN_NOERR);
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.answer, 77);
    EXPECT_TRUE(c.onCompletionQueue);
    int32_t untouched = 0;
    std::memcpy(&untouched, block.m_params + 12, 4);
    EXPECT_EQ(untouched, 0); // the caller's block is not written

    // without a completion the copy is still freed; errors come only through completions
    Completion failing;
    failing.completionQueue = completionQueue;
    // Success here means only that the call was queued. Its failure for lack of a stamp goes
    // nowhere, as no completion was given.
    ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, ZUV_FOURCC('n', 'o', 's', 't'),
                                                     reinterpret_cast<ZUVPlugInParams *>(&block), queue, nullptr,
                                                     nullptr, nullptr),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, ZUV_FOURCC('n', 'o', 's', 't'),
                                                     reinterpret_cast<ZUVPlugInParams *>(&block), queue,
                                                     completionQueue, Completion::run, &failing),
              ZUVPLUGIN_NOERR);
    ASSERT_TRUE(failing.wait());
    EXPECT_EQ(failing.result, ZUVPLUGIN_NO_ANSWER_ERR);
    // A completion may be left out, but the queue to run on may not.
    EXPECT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, kEcho, reinterpret_cast<ZUVPlugInParams *>(&block),
                                                     nullptr, nullptr, nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    ZUVDispatchQueueRelease(queue); // runs what is queued, then ends
    ZUVDispatchQueueRelease(completionQueue);
}

namespace {
// Holds a queue's worker until opened, so that the calls queued behind it
// wait. The worker shares the state: it may still be waking when the gate goes.
struct Gate {
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // The queue passes on a plain pointer, so the worker gets a shared_ptr of its own on the heap,
    // which hold() takes over and deletes.
    explicit Gate(ZUVDispatchQueueRef queue) { ZUVDispatchAsync(queue, new std::shared_ptr<State>(state), hold); }
    // Opens the gate on any way out of the scope, a failed ASSERT included, so that the worker is
    // never left waiting.
    ~Gate() { release(); }
    static void hold(void *context) {
        std::unique_ptr<std::shared_ptr<State>> shared(static_cast<std::shared_ptr<State> *>(context));
        // The reference stays valid until hold() returns, because the shared pointer is declared
        // first and destroyed last, after the lock has let go of the mutex.
        State &s = **shared;
        std::unique_lock lock(s.mutex);
        s.cv.wait(lock, [&] { return s.open; });
    }
    // May be called more than once: the flag just stays set.
    void release() {
        std::lock_guard lock(state->mutex);
        state->open = true;
        state->cv.notify_all();
    }
};

// The managed blocks an entry took and gave back, as listeners hear of them (from any thread).
struct MemoryEvents {
    std::mutex mutex;
    // Set before the listener is added, as it decides from the first event on what is counted.
    ZUVPlugInEntry *entry = nullptr;
    std::vector<uint32_t> sizes; // of the blocks taken
    int released = 0;
    static void listener(ZUVPlugInEngine *, ZUVPlugInEntry *entry, uint32_t event, uintptr_t value, uintptr_t user) {
        auto *m = reinterpret_cast<MemoryEvents *>(user);
        std::lock_guard lock(m->mutex);
        // The listener hears of every entry of the engine, and blocks of others would spoil the
        // counts.
        if (entry != m->entry) return;
        if (event == kZUVPlugInEventAllocMemory)
            m->sizes.push_back(reinterpret_cast<ZUVPlugInMemBlock *>(value)->m_size);
        if (event == kZUVPlugInEventReleaseMemory) ++m->released;
    }
};

uint64_t usedMemory(ZUVPlugInEntry *instance) {
    uint64_t used = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceUsedMemory(instance, &used), ZUVPLUGIN_NOERR);
    return used;
}

// Waits, generously, until the condition holds.
template <typename Condition> bool eventually(Condition condition) {
    // The steady clock is not moved by changes to the system time, so the limit holds whatever
    // happens to the wall clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition comes before the time check, so one that already holds returns at once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST(PlugInCalls, AnAsynchronousCallsCopyIsManagedMemoryOfTheInstance) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    MemoryEvents events;
    events.entry = i;
    ZUVPlugInListener *listener = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_addListener(&f.engine, MemoryEvents::listener, uintptr_t(&events), &listener),
              ZUVPLUGIN_NOERR);
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("plugin calls");
    ZUVDispatchQueueRef completionQueue = ZUVDispatchQueueCreate("completions");
    Completion c;
    c.completionQueue = completionQueue;
    {
        // Without the gate the worker could run the call and free its copy before the memory is
        // measured.
        Gate gate(queue);
        Block block{};
        int32_t number = 31;
        std::memcpy(block.m_params, &number, 4);
        auto *params = reinterpret_cast<ZUVPlugInParams *>(&block);
        ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, kEcho, params, queue, completionQueue,
                                                         Completion::run, &c),
                  ZUVPLUGIN_NOERR);
        // While queued, the copy is one block of the instance, sized for its largest selector.
        const uint32_t expected = ZUVPLUGIN_PARAMS_HEADER_SIZE + i->m_maxParamsSize;
        // The size does not depend on the selector: with an m_maxParamsSize of 64 it is the header
        // plus 64 bytes, although echo needs less.
        EXPECT_EQ(usedMemory(i), expected);
        // Declared after the gate and so released before it opens, which lets the worker report
        // the release of the copy without waiting for the test.
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.sizes, std::vector<uint32_t>{expected});
    }
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.answer, 31);
    // given back through the managed free once the completion has returned
    EXPECT_TRUE(eventually([&] { return usedMemory(i) == 0; }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(events.mutex);
        return events.released == 1;
    }));
    // The queues end before the listener goes, so no queued work is left that could still report
    // to it.
    ZUVDispatchQueueRelease(queue);
    ZUVDispatchQueueRelease(completionQueue);
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}

TEST(PlugInCalls, AnAsynchronousCallCopiesOnlyWhatTheSelectorsDescriptionCovers) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("plugin calls");
    ZUVDispatchQueueRef completionQueue = ZUVDispatchQueueCreate("completions");
    // Blocks of exactly the size the caller means, on the heap so that reading past them shows.
    const size_t echoSize = ZUVPLUGIN_PARAMS_HEADER_SIZE + 28;
    // The echo block has 28 parameter bytes: 12 of input and 16 that the plug-in fills. The
    // brackets at the end zero them.
    std::unique_ptr<uint8_t[]> echo(new uint8_t[echoSize]());
    int32_t number = 12;
    std::memcpy(echo.get() + ZUVPLUGIN_PARAMS_HEADER_SIZE, &number, 4);
    std::memset(echo.get() + ZUVPLUGIN_PARAMS_HEADER_SIZE + 12, 0xEE, 16); // out bytes: copied as they are
    std::unique_ptr<uint8_t[]> headerOnly(new uint8_t[ZUVPLUGIN_PARAMS_HEADER_SIZE]());

    Completion answered, undescribed;
    answered.completionQueue = undescribed.completionQueue = completionQueue;
    // Reading even one byte past 28 would leave this heap block, which a memory checker can catch.
    // A Block with its 64 bytes would hide it.
    auto *echoParams = reinterpret_cast<ZUVPlugInParams *>(echo.get());
    ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, kEcho, echoParams, queue, completionQueue,
                                                     Completion::run, &answered),
              ZUVPLUGIN_NOERR);
    // a selector the table does not describe gets the header alone
    ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, ZUV_FOURCC('z', 'z', 'z', 'z'),
                                                     reinterpret_cast<ZUVPlugInParams *>(headerOnly.get()), queue,
                                                     completionQueue, Completion::run, &undescribed),
              ZUVPLUGIN_NOERR);
    ASSERT_TRUE(answered.wait());
    EXPECT_EQ(answered.result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(answered.answer, 12);
    // The completion reads at 12 bytes past the header for this call as well. The copy has room
    // for that, being sized for the largest selector, although the caller's block is the header
    // alone.
    ASSERT_TRUE(undescribed.wait());
    EXPECT_TRUE(ZUV_FAILED(undescribed.result));
    ZUVDispatchQueueRelease(queue);
    ZUVDispatchQueueRelease(completionQueue);
}

// Covers two ways of freeing an instance with a call outstanding: from outside while the call is
// still queued, and from inside the call's own completion. In both the call finishes normally and
// the last step of it frees the instance.
TEST(PlugInCalls, AnInstanceLivesUntilItsQueuedCallsHaveEnded) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    ZUVPlugInEntry *selfFreeing = f.instance();
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("plugin calls");
    ZUVDispatchQueueRef completionQueue = ZUVDispatchQueueCreate("completions");
    // Completion is the only base and starts at the same address, so the one context pointer
    // serves both run functions.
    struct FreeingCompletion : Completion {
        ZUVPlugInEngine *engine = nullptr;
        ZUVErr freed = 1;
        static void run(void *context, ZUVPlugInEntry *instance, ZUVPlugInParams *params, ZUVErr result) {
            auto *c = static_cast<FreeingCompletion *>(context);
            // Freeing comes before the shared part runs, so freed is written before done is
            // signalled and the test can read it after wait(). The parameters are still valid at
            // this point.
            c->freed = ZUVPlugInEngine_freePlugInInstance(c->engine, instance); // its own call is still running
            Completion::run(context, instance, params, result);
        }
    };
    Completion c;
    FreeingCompletion own;
    own.engine = &f.engine;
    c.completionQueue = own.completionQueue = completionQueue;
    Block block{};
    int32_t number = 55;
    std::memcpy(block.m_params, &number, 4);
    auto *params = reinterpret_cast<ZUVPlugInParams *>(&block);
    {
        Gate gate(queue);
        ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, kEcho, params, queue, completionQueue,
                                                         Completion::run, &c),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, selfFreeing, kEcho, params, queue, completionQueue,
                                                         FreeingCompletion::run, &own),
                  ZUVPLUGIN_NOERR);
        // Freed while its call waits: it stays an instance until the call has ended,
        // and takes no further calls.
        EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, i), ZUVPLUGIN_NOERR);
        // The free above returned success but was only noted, since a queued call still needs the
        // instance.
        EXPECT_EQ(ZUVPlugInEngine_isPlugInInstance(&f.engine, i), ZUVPLUGIN_NOERR);
        // A second free is accepted while the first is pending. Without a queued call it would get
        // ZUVPLUGIN_NOT_AN_INSTANCE_ERR, as in the test of concurrent frees.
        EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, i), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ZUVPlugInEngine_dispatchPlugInSelector(&f.engine, i, kEcho, params, queue, nullptr, nullptr, nullptr),
                  ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    }
    // The call was queued before the free, so it runs to its end and gives its answer.
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(c.answer, 55);
    ASSERT_TRUE(own.wait());
    EXPECT_EQ(own.result, ZUVPLUGIN_NOERR);
    EXPECT_EQ(own.answer, 55);
    EXPECT_EQ(own.freed, ZUVPLUGIN_NOERR);
    // Both are freed by the end of their calls, their copies given back first (no leak report).
    EXPECT_TRUE(eventually([&] {
        // The instances leave the list on another thread, so the count is read under the engine's
        // lock. Each poll takes it anew and lets the ending calls in between.
        ZUVPlugInEngineLockGuard lock(&f.engine);
        return f.engine.m_instances.m_count == 0;
    }));
    // An instance freed with its copy still allocated would be reported as a leak, so this checks
    // the order of the two.
    EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    ZUVDispatchQueueRelease(queue);
    ZUVDispatchQueueRelease(completionQueue);
}

TEST(PlugInCalls, PerformRunsOnTheMainRunLoop) {
    Loaded f;
    ZUVPlugInEntry *i = f.instance();
    Block block{};
    int32_t number = 5;
    std::memcpy(block.m_params, &number, 4);
    auto *params = reinterpret_cast<ZUVPlugInParams *>(&block);
    // Without a perform callback the engine has no way to reach the main thread, and it says so
    // instead of running the call on the current one.
    EXPECT_EQ(ZUVPlugInEngine_performPlugInSelector(&f.engine, i, kEcho, params, 0), ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR);
    ASSERT_EQ(ZUVPlugInEngine_setHostPerformSelectorCallback(&f.engine, zuqCS_performSelector), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(RunLoop::isMainThread());
    // on the main thread the call runs at once instead of waiting for itself
    EXPECT_EQ(ZUVPlugInEngine_performPlugInNamedSelector(&f.engine, i, "echo", params, 0), ZUVPLUGIN_NOERR);

    std::atomic<bool> done{false};
    // A plain variable is enough: the worker writes it before it ends, and it is read only after
    // the join.
    ZUVErr result = 1;
    // Both lists start empty here, so that the count below comes from the worker's call alone.
    g_logLines.clear();
    g_logOnMain.clear();
    std::thread worker([&] {
        // The worker waits in this call until the main run loop has run it, so the test has to
        // keep the loop turning in the meantime.
        result = ZUVPlugInEngine_performPlugInSelector(&f.engine, i, ZUV_FOURCC('h', 'o', 's', 't'), params, 0);
        done = true;
        // Wakes the main loop so that it sees done at once, instead of sitting out the rest of its
        // pass.
        RunLoop::main()->wakeUp();
    });
    // The plug-in's 'host' selector logs through the host, which notes the thread.
    for (int n = 0; n < 200 && !done; ++n) RunLoop::main()->run(RunLoop::DefaultMode, 0.1, true);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, ZUVPLUGIN_NOERR);
    // One line from one call, and its flag shows that the plug-in ran on the main thread although
    // the worker asked for it.
    ASSERT_EQ(g_logOnMain.size(), 1u);
    EXPECT_TRUE(g_logOnMain[0]);
}
