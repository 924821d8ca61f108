// The host set-up on the process-wide engine: the host callback, the log
// levels of the engine and of plug-in entries, the idle timer and the
// program bundle's PlugIns folder.
#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVSystemLog.h"
#include "core/tests/PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using zuv::RunLoop;

// g_plugin_engine set up by zuvCS_initHost over a temporary plug-in folder
// (no log outputs of its own), a file receiving the system log, and
// everything undone afterwards.
class HostFixture : public ::testing::Test {
  protected:
    // The engine is process-wide, so it has to be freed after each test or the next one would
    // start with these plug-ins. It goes first, while the capture file is still open, so that a
    // message logged during the freeing still has a valid descriptor to go to.
    void TearDown() override {
        ZUVPlugInEngine_free(&g_plugin_engine);
        zuvCS_setHostConsoleLogLevel(kZUVLogDebug);
        if (logFd_ >= 0) {
            // The output is taken away before its descriptor is closed: the system can give a
            // closed number to the next file opened, and log lines would then land there.
            zuv::systemlog::removeOutput(logFd_);
            ::close(logFd_);
        }
    }
    // Bundles and capture file come first, because zuvCS_initHost looks for plug-ins itself and
    // may log while doing so. The default maximum of 4 lets a warning through and drops level 6.
    ZUVErr initHost(const std::vector<std::string> &bundles, int32_t maxLogLevel = 4) {
        for (const auto &b : bundles) zuv::test::installBundle(plugIns_.path(), b);
        logFd_ = ::open(plugIns_.file("captured.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        zuv::systemlog::addOutput(logFd_, false);
        return zuvCS_initHost("host test", plugIns_.path().c_str(), maxLogLevel, kZUVLogDebug, 0);
    }
    std::string logged() const { return zuv::test::readFile(plugIns_.file("captured.log")); }
    // A GoogleTest ASSERT cannot be used in a function that returns a value, so a failure is only
    // recorded here and null comes back. Callers assert on the pointer before using it.
    ZUVPlugInEntry *clockInstance() {
        ZUVPlugInEntry *instance = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&g_plugin_engine, "ClockTimecodePlugIn", &instance),
                  ZUVPLUGIN_NOERR);
        return instance;
    }

    // GoogleTest destroys the fixture object after TearDown, so the plug-ins are freed and the
    // capture file is closed before these helpers end.
    zuv::test::TempRoots roots_;
    zuv::test::TempFolder plugIns_;
    // Stays -1 in tests that call zuvCS_initHost themselves, which tells TearDown that there is no
    // output to remove.
    int logFd_ = -1;
};

TEST_F(HostFixture, PlugInEntryLevelLetsItsMessagePassWhereTheProgramsIsFiltered) {
    ASSERT_EQ(initHost({"TestClock"}), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *clock = clockInstance();
    ASSERT_NE(clock, nullptr);
    // Raises this entry alone to 7 while the engine stays at 4. A message at level 6 therefore
    // passes for the plug-in (6 <= 7) and would be dropped for the program (6 > 4).
    ASSERT_EQ(ZUVPlugInEngine_setPlugInLogLevel(clock, 7), ZUVPLUGIN_NOERR);
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    // the plug-in logs "host services answered" at level 6 through the host
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&g_plugin_engine, clock, ZUV_FOURCC('h', 'o', 's', 't'), &params),
              ZUVPLUGIN_NOERR);
    ZUVCSLog("program info");
    ZUVCSLogLevel(kZUVLogWarning, "program warning");
    const std::string text = logged();
    // Every expected line starts with the program name given to zuvCS_initHost and the process id
    // in brackets, as in "host test[123] ".
    const std::string sender = "host test[" + std::to_string(getpid()) + "] ";
    EXPECT_NE(text.find(sender + "<Info>: ClockTimecodePlugIn (instance 1): host services answered\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("program info"), std::string::npos) << text;
    EXPECT_NE(text.find(sender + "<Warning>: program warning\n"), std::string::npos) << text;
}

TEST_F(HostFixture, OutOfRangeLevelsOfAPlugInAreAlertsOrDropped) {
    ASSERT_EQ(initHost({"TestClock"}), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *clock = clockInstance();
    ASSERT_NE(clock, nullptr);
    // Only the two calls below run under the capture, and both return ZUVPLUGIN_NOERR. A caller
    // learns from the output, not from the code, that -1 became an alert and that 8 was dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZUVPlugInEngine_logPlugInMessage(clock, -1, "below the scale"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_logPlugInMessage(clock, 8, "above the scale"), ZUVPLUGIN_NOERR);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("invalid log level given (-1), defaulting to alert log level\n"), std::string::npos)
        << warning;
    const std::string text = logged();
    EXPECT_NE(text.find("<Alert>: ClockTimecodePlugIn (instance 1): below the scale\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("above the scale"), std::string::npos) << text;
}

TEST_F(HostFixture, BadLevelsFailBeforeAnyPlugInIsLoaded) {
    // A loadable bundle has to be in the folder, or the count of 0 checked after the failures
    // would hold for any order of work and prove nothing.
    zuv::test::installBundle(plugIns_.path(), "TestClock");
    // The scale runs from 0 to 7 for both levels: here the fourth argument is one too high, then
    // the third is, and last the third is one too low.
    EXPECT_EQ(zuvCS_initHost("host test", plugIns_.path().c_str(), 4, 8, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(g_plugin_engine.m_plugIns.m_count, 0u);
    EXPECT_EQ(zuvCS_initHost("host test", plugIns_.path().c_str(), 8, 3, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(g_plugin_engine.m_plugIns.m_count, 0u);
    EXPECT_EQ(zuvCS_initHost("host test", plugIns_.path().c_str(), -1, 3, 0), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(HostFixture, EmptyFolderIsASuccessfulSetUpWithThePerformCallback) {
    EXPECT_EQ(initHost({}), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(g_app_name, "host test");
    EXPECT_EQ(g_log_flags, 0u);
    EXPECT_EQ(g_plugin_engine.m_performSelector, zuqCS_performSelector);
    // This is the default maximum of initHost, carried through to the engine.
    EXPECT_EQ(g_plugin_engine.m_maxLogLevel, 4);
    ZUVPlugInHostCallback callback = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getHostCallback(&g_plugin_engine, &callback), ZUVPLUGIN_NOERR);
    EXPECT_EQ(callback, zuvCS_hostCallback);
}

// A program without plug-ins (an empty folder name) is a host all the same,
// and looks for none: nothing is reported.
TEST_F(HostFixture, AHostWithoutPlugInsLooksForNoneAndReportsNothing) {
    // The capture starts before the set-up, so that a report made anywhere inside zuvCS_initHost
    // would break the comparison with empty text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zuvCS_initHost("host test", "", 4, kZUVLogDebug, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_plugin_engine.m_plugIns.m_count, 0u);
    EXPECT_EQ(g_plugin_engine.m_performSelector, zuqCS_performSelector);
    ZUVPlugInHostCallback callback = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getHostCallback(&g_plugin_engine, &callback), ZUVPLUGIN_NOERR);
    EXPECT_EQ(callback, zuvCS_hostCallback);
    // An empty folder is still looked into, and says it held nothing.
    ZUVPlugInEngine_free(&g_plugin_engine);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zuvCS_initHost("host test", plugIns_.path().c_str(), 4, kZUVLogDebug, 0), ZUVPLUGIN_NOERR);
    // The missing plug-ins are only reported: the set-up above still returned ZUVPLUGIN_NOERR, so
    // a host cannot tell this case from the return code.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ZUVPLUGIN_NO_PLUGINS_ERR"), std::string::npos);
}

// A second thread keeps the engine lock while the main run loop fires the idle timer, and each
// round must give up instead of waiting. Once the lock is free, the same timer has to idle the
// instance without being set again.
TEST_F(HostFixture, IdleTimerSkipsRoundsWhileTheEngineIsLockedElsewhere) {
    ASSERT_EQ(initHost({"TestClock"}), ZUVPLUGIN_NOERR);
    ASSERT_NE(clockInstance(), nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written under the mutex. They carry the handshake: locked tells the
    // test that the engine is held, release tells the holder to let go.
    bool locked = false, release = false;
    std::thread holder([&] {
        ZUVPlugInEngine_lock(&g_plugin_engine);
        std::unique_lock lock(mutex);
        locked = true;
        changed.notify_all();
        // Waiting gives up the mutex but not the engine lock, so the test can go on while the
        // engine stays locked.
        changed.wait(lock, [&] { return release; });
        ZUVPlugInEngine_unlock(&g_plugin_engine);
    });
    {
        // The timer must not start before the engine is surely held, or an early round could idle
        // the instance and m_idleCount would not stay 0.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return locked; });
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(zuvCS_setHostPlugInIdleInterval(0.02), ZUVPLUGIN_NOERR);
    // Five passes of 0.05 make 0.25, enough for about twelve intervals of 0.02, so several rounds
    // meet the lock.
    for (int n = 0; n < 5; ++n) RunLoop::main()->run(RunLoop::DefaultMode, 0.05);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Read while the holder still has the engine, so no later round can have raised it.
    EXPECT_EQ(g_plugin_engine.m_idleCount, 0u);
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_NE(printed.find("Not idling because engine is locked\n"), std::string::npos) << printed;

    // free again, the next rounds idle the instance
    for (int n = 0; n < 100 && g_plugin_engine.m_idleCount < 2; ++n)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.05, true);
    // The loop above stops as soon as two rounds have counted. The check is for at least two, as
    // one pass of 0.05 can hold more than one interval.
    EXPECT_GE(g_plugin_engine.m_idleCount, 2u);
}

// ---- the host callback on its own ----------------------------------------------------

TEST(HostCallback, MemoryRequestsGoToThePortableLayer) {
    ZUVPlugInEngine *engine = &g_plugin_engine;
    // The parameter blocks carry the inputs first and the result last; the callback writes
    // m_result in place.
    xplMallocParam alloc = {32, nullptr};
    ASSERT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMalloc, &alloc), ZUVPLUGIN_NOERR);
    ASSERT_NE(zuv::test::copyOf(alloc.m_result), nullptr);
    xplMemsetParam fill = {alloc.m_result, 0x5A, 32, 0, -1};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMemset, &fill), ZUVPLUGIN_NOERR);
    // Index 31 is the last of the 32 bytes, so the fill is shown to reach the full length.
    EXPECT_EQ(static_cast<uint8_t *>(alloc.m_result)[31], 0x5A);
    // resizing nothing allocates the size
    xplReallocParam fresh = {nullptr, 48, nullptr};
    ASSERT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostRealloc, &fresh), ZUVPLUGIN_NOERR);
    ASSERT_NE(zuv::test::copyOf(fresh.m_result), nullptr);
    xplMemcpyParam copy = {fresh.m_result, alloc.m_result, 32, -1};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMemcpy, &copy), ZUVPLUGIN_NOERR);
    // The result starts at 99, so that the 0 expected for equal blocks must have been written by
    // the call.
    xplMemcmpParam compare = {fresh.m_result, alloc.m_result, 32, 99};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMemcmp, &compare), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuv::test::copyOf(compare.m_result), 0);
    xplCallocParam zeroed = {4, 8, nullptr};
    ASSERT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostCalloc, &zeroed), ZUVPLUGIN_NOERR);
    EXPECT_EQ(static_cast<uint8_t *>(zeroed.m_result)[31], 0);
    for (void *p : {alloc.m_result, fresh.m_result, zeroed.m_result}) {
        xplFreeParam release = {p};
        EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostFree, &release), ZUVPLUGIN_NOERR);
    }
}

TEST(HostCallback, MissingBlocksAndPointersAndOtherSelectors) {
    ZUVPlugInEngine *engine = &g_plugin_engine;
    for (uint32_t selector : {kZUVHostMalloc, kZUVHostCalloc, kZUVHostRealloc, kZUVHostFree, kZUVHostMemcmp,
                              kZUVHostMemcpy, kZUVHostMemset, kZUVHostLogMessage})
        EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, selector, nullptr), ZUVPLUGIN_PARAM_ERR) << selector;
    // Unlike free in C, which accepts a null pointer, this selector treats one as a parameter
    // error.
    xplFreeParam noPointer = {nullptr};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostFree, &noPointer), ZUVPLUGIN_PARAM_ERR);
    char byte = 0;
    xplMemcpyParam halfCopy = {&byte, nullptr, 1, 0};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMemcpy, &halfCopy), ZUVPLUGIN_PARAM_ERR);

    // a memory callback that finds no memory leaves the results null
    const xplMemCallback standard = g_xpl_globals.mem_cb;
    // A callback that does nothing leaves m_result null in all three blocks, and the host turns
    // that into ZUVPLUGIN_MEMALLOC_ERR.
    g_xpl_globals.mem_cb = [](uint32_t, void *) {};
    xplMallocParam none = {16, nullptr};
    xplCallocParam noneZeroed = {2, 8, nullptr};
    xplReallocParam noneResized = {nullptr, 16, nullptr};
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostMalloc, &none), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostCalloc, &noneZeroed), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostRealloc, &noneResized), ZUVPLUGIN_MEMALLOC_ERR);
    // The globals serve the whole process, so the callback has to be put back. The checks above
    // are EXPECTs, which carry on after a failure and so still reach this line.
    g_xpl_globals.mem_cb = standard;

    testing::internal::CaptureStdout();
    char text[] = "hello";
    // For this selector the block is the text itself, not a parameter struct.
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostPrintMessage, text), ZUVPLUGIN_NOERR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "host message: hello\n");
    // Strings and files are declined, not failed: this code leaves the answer to the engine, which
    // has its own for the file selectors.
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostGetString, text), ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR);
    EXPECT_EQ(zuvCS_hostCallback(engine, nullptr, kZUVHostFileExists, text), ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR);
}

TEST(HostBundle, PlugInsPathOfTheProgram) {
    char path[4096];
    ASSERT_EQ(zuvCS_getAppBundlePlugInsPath(path, sizeof path), ZUVPLUGIN_NOERR);
    const std::string found = path;
    EXPECT_EQ(found.front(), '/');
    EXPECT_EQ(found.substr(found.size() - 8), "/PlugIns");
    // The size must count the terminating null. A path of 10 characters fails with a size of 10
    // and fits with 11.
    EXPECT_EQ(zuvCS_getAppBundlePlugInsPath(path, uint32_t(found.size())), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(zuvCS_getAppBundlePlugInsPath(path, uint32_t(found.size() + 1)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCS_initParams(nullptr), ZUVPLUGIN_PARAM_ERR);
    ZUVPlugInParams params;
    EXPECT_EQ(zuvCS_initParams(&params), ZUVPLUGIN_NOERR);
}

} // namespace
