/*
 * Turns the process into a plug-in host and answers what the engine passes on from plug-ins.
 * zuvCS_initHost fills the shared globals step by step and hands the engine two callbacks:
 * zuvCS_hostCallback for memory, log and print requests, and zuqCS_performSelector for calls that
 * must run on the main thread. The idle timer works on the same g_plugin_engine under its lock, so
 * it is started after the set-up.
 */
#include "core/cs/ZUVCoreServicesHost.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// One memory request of a plug-in: the block's record travels through the
// portable layer's request record and back, so the callback sees exactly
// what the plug-in asked for.
template <typename Param> ZUVErr passToMemoryCallback(uint32_t op, void *block) {
    // Param has to fit inside xplMemRequest and start at its first byte, as the same sizeof(Param)
    // bytes are copied in and out. The callback's outcome comes back inside the record, not in the
    // return value, which is why allocations are checked separately with allocated().
    xplMemRequest request{};
    std::memcpy(&request, block, sizeof(Param));
    g_xpl_globals.mem_cb(op, &request);
    std::memcpy(block, &request, sizeof(Param));
    return ZUVPLUGIN_NOERR;
}

// Copies the bytes instead of casting the pointer, because the fields of a plug-in's block need
// not be aligned.
template <typename T> T fieldOf(const void *block, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(block) + offset, sizeof value);
    return value;
}
#define FIELD(Type, member) fieldOf<decltype(Type::member)>(block, offsetof(Type, member))

// A null result counts as failure whatever size was asked for, so a zero-byte request answered
// with null is an error too.
ZUVErr allocated(const void *block, size_t resultOffset) {
    return fieldOf<void *>(block, resultOffset) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

ZUVErr answerMemory(uint32_t selector, void *block) {
    // Until zuvCS_initXPL has installed the callback there is nobody to ask, and the request is
    // left to the engine's default.
    if (!g_xpl_globals.mem_cb) return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
    switch (selector) {
    case kZUVHostMalloc:
        passToMemoryCallback<xplMallocParam>(XPL_MEM_MALLOC, block);
        return allocated(block, offsetof(xplMallocParam, m_result));
    case kZUVHostCalloc:
        passToMemoryCallback<xplCallocParam>(XPL_MEM_CALLOC, block);
        return allocated(block, offsetof(xplCallocParam, m_result));
    case kZUVHostRealloc:
        if (!FIELD(xplReallocParam, m_ptr)) {
            // nothing to resize: a fresh block of the size
            xplMallocParam fresh = {FIELD(xplReallocParam, m_size), nullptr};
            passToMemoryCallback<xplMallocParam>(XPL_MEM_MALLOC, &fresh);
            // Only the result goes back into the plug-in's record; its null m_ptr and its m_size
            // stay as they were.
            std::memcpy(static_cast<uint8_t *>(block) + offsetof(xplReallocParam, m_result), &fresh.m_result,
                        sizeof fresh.m_result);
        } else {
            passToMemoryCallback<xplReallocParam>(XPL_MEM_REALLOC, block);
        }
        return allocated(block, offsetof(xplReallocParam, m_result));
    case kZUVHostFree:
        // From here on null pointers are refused before the callback sees them, even when the
        // length is 0.
        if (!FIELD(xplFreeParam, m_ptr)) return ZUVPLUGIN_PARAM_ERR;
        return passToMemoryCallback<xplFreeParam>(XPL_MEM_FREE, block);
    case kZUVHostMemcmp:
        if (!FIELD(xplMemcmpParam, m_ptr1) || !FIELD(xplMemcmpParam, m_ptr2)) return ZUVPLUGIN_PARAM_ERR;
        return passToMemoryCallback<xplMemcmpParam>(XPL_MEM_MEMCMP, block);
    case kZUVHostMemcpy:
        if (!FIELD(xplMemcpyParam, m_dst) || !FIELD(xplMemcpyParam, m_src)) return ZUVPLUGIN_PARAM_ERR;
        return passToMemoryCallback<xplMemcpyParam>(XPL_MEM_MEMCPY, block);
    case kZUVHostMemset:
        if (!FIELD(xplMemsetParam, m_ptr)) return ZUVPLUGIN_PARAM_ERR;
        return passToMemoryCallback<xplMemsetParam>(XPL_MEM_MEMSET, block);
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}
#undef FIELD

} // namespace

ZUVErr zuvCS_hostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector, void *block) {
    switch (selector) {
    case kZUVHostLogMessage: return zuvCSPrv_answerLogMessage(engine, entry, block);
    case kZUVHostPrintMessage:
        // The plug-in's text is an argument and not the format, so percent signs in it print
        // unchanged.
        std::printf("host message: %s\n", block ? static_cast<const char *>(block) : "");
        std::fflush(stdout);
        return ZUVPLUGIN_NOERR;
    case kZUVHostMalloc:
    case kZUVHostCalloc:
    case kZUVHostRealloc:
    case kZUVHostFree:
    case kZUVHostMemcmp:
    case kZUVHostMemcpy:
    case kZUVHostMemset:
        if (!block) return ZUVPLUGIN_PARAM_ERR;
        return answerMemory(selector, block);
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

ZUVErr zuvCS_initHost(const char *hostName, const char *plugInFolder, int32_t maxLogLevel,
                      int32_t maxConsoleLogLevel, uint32_t flags) {
    ZUVErr err = zuvCS_initXPL();
    if (err != ZUVPLUGIN_NOERR) return err;
    // Must come before the log outputs are set up, since the log folder, the log files and the
    // system-log sender take their name from g_app_name.
    zuvCSPrv_setAppName(hostName);
    g_log_flags = flags;

    if ((err = ZUVPlugInEngine_setLogLevel(&g_plugin_engine, maxLogLevel)) != ZUVPLUGIN_NOERR) return err;
    if ((err = zuvCS_setHostConsoleLogLevel(maxConsoleLogLevel)) != ZUVPLUGIN_NOERR) return err;

    // Stays negative when no log file is opened, and the plug-in list below is then skipped.
    int logFd = -1;
    if ((err = zuvCSPrv_setupLogOutputs(flags, &logFd)) != ZUVPLUGIN_NOERR) return err;

    // Null and "" differ: null gives false and loads from the default folder, "" gives true and
    // only initializes the engine.
    const bool withoutPlugIns = plugInFolder && !*plugInFolder;
    err = withoutPlugIns ? ZUVPlugInEngine_init(&g_plugin_engine, plugInFolder, zuvCS_hostCallback, maxLogLevel)
                         : ZUVPlugInEngine_initAndLoad(&g_plugin_engine, plugInFolder, zuvCS_hostCallback, maxLogLevel, 0);
    // Unlike the steps above, any code that ZUV_FAILED does not count as a failure lets the set-up
    // go on.
    if (ZUV_FAILED(err)) return err;

    if ((flags & kZUVHostFlagLogPlugInList) && logFd >= 0 &&
        (err = zuvCSPrv_writeLogPlugInInfo(logFd)) != ZUVPLUGIN_NOERR)
        return err;

    return ZUVPlugInEngine_setHostPerformSelectorCallback(&g_plugin_engine, zuqCS_performSelector);
}

void zuqCS_plugInIdleTimer(void *, void *) {
    // Only tries the lock, because waiting could hang the process: a thread that holds the engine
    // lock while zuqCS_performSelector waits for the main run loop would never get its turn if
    // this callout blocked that loop.
    if (ZUVPlugInEngine_tryLock(&g_plugin_engine) != ZUVPLUGIN_NOERR) {
        std::printf("Not idling because engine is locked\n");
        std::fflush(stdout);
        return;
    }
    ZUVPlugInEngine_idle(&g_plugin_engine);
    ZUVPlugInEngine_unlock(&g_plugin_engine);
}

ZUVErr zuvCS_setHostPlugInIdleInterval(double seconds) {
    auto timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow(), seconds,
                                           [](zuv::RunLoopTimer &fired) { zuqCS_plugInIdleTimer(&fired, nullptr); });
    if (!timer) return ZUVPLUGIN_NOERR;
    auto loop = zuv::RunLoop::main();
    loop->addTimer(timer, zuv::RunLoop::DefaultMode);
    loop->addTimer(timer, zuv::RunLoop::CommonModes);
    // The same timer object goes into each mode, so there is one schedule whichever of them the
    // loop is running in.
    for (const std::string &mode : loop->modes()) loop->addTimer(timer, mode);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuqCS_performSelector(ZUVPlugInDispatchFunction dispatch, ZUVPlugInEngine *, ZUVPlugInEntry *entry,
                             uint32_t selector, ZUVPlugInParams *params, uint32_t) {
    if (!dispatch) return ZUVPLUGIN_NOERR;
    if (zuv::RunLoop::isMainThread()) return dispatch(entry, selector, params);
    // The lambda writes here by reference, which works because performSync returns only when the
    // call is over. The preset value is what the caller gets if the call never runs.
    ZUVErr result = ZUVPLUGIN_NOERR;
    zuv::RunLoop::main()->performSync([&] { result = dispatch(entry, selector, params); }, zuv::RunLoop::DefaultMode);
    return result;
}

ZUVErr zuvCS_getAppBundlePlugInsPath(char *buffer, uint32_t size) {
    if (!buffer) return ZUVPLUGIN_PARAM_ERR;
    auto bundle = zuv::Bundle::main();
    if (!bundle) return ZUVPLUGIN_BAD_BUNDLE_ERR;
    const std::string path = bundle->plugInsPath();
    // Has to precede the next test, as front() is undefined on an empty string.
    if (path.empty()) return ZUVPLUGIN_NOT_FOUND_ERR;
    if (path.front() != '/') return ZUVPLUGIN_INVALID_FILENAME_ERR;
    // The ending zero needs its own byte: a path of 20 characters fits a size of 21 but not 20. On
    // every error the buffer is left untouched.
    if (path.size() + 1 > size) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCS_initParams(ZUVPlugInParams *params) { return params ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR; }
