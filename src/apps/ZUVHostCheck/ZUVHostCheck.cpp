// ZUVHostCheck: the smallest plug-in host of the suite. It starts as every
// program does (zuvCS_initHost with its bundle's PlugIns folder, the log
// levels of its defaults and the flags 0x302), so that its log file gets the
// creation header, the system information and the plug-in list; then each
// plug-in gets one instance that logs through the host, the idle timer runs
// a few rounds on the main run loop, and the program says where its log file
// is and exits.
//
// Usage: ZUVHostCheck [-maxLogLevel n] [-maxConsoleLogLevel n] [-idleRounds n]
// The log file lies under "<user root>/Logs/Quorvane/host check/"
// (ZUV_USER_ROOT, see ZUVFolders.h).
#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVUserDefaults.h"

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kHostName = "host check";
constexpr uint32_t kHostFlags = kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo | kZUVHostFlagLogPlugInList;
constexpr double kIdleInterval = 0.2;
constexpr double kIdleTimeLimit = 10.0;

std::string latestLogFile() {
    const std::string link = zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/" + g_app_name + "/" +
                             g_app_name + " - latest.log";
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : link;
}

// One instance of every loaded plug-in; each asks the host for its services
// and logs that it was answered.
std::vector<ZUVPlugInEntry *> greetPlugIns() {
    std::vector<ZUVPlugInEntry *> instances;
    uint32_t count = 0;
    ZUVPlugInEngine_getNumPlugIns(&g_plugin_engine, &count);
    for (uint32_t i = 0; i < count; ++i) {
        ZUVPlugInEntry *plugIn = nullptr, *instance = nullptr;
        if (ZUVPlugInEngine_getIndPlugIn(&g_plugin_engine, i, &plugIn) != ZUVPLUGIN_NOERR) continue;
        ZUVErr err = ZUVPlugInEngine_createPlugInInstance(&g_plugin_engine, plugIn, &instance);
        if (err != ZUVPLUGIN_NOERR) {
            ZUVCSLogLevel(kZUVLogError, "No instance of %s: 0x%08X", plugIn->m_desc.m_name, unsigned(err));
            continue;
        }
        instances.push_back(instance);
        ZUVPlugInParams params;
        ZUVPlugInParams_reset(&params);
        err = ZUVPlugInEngine_callPlugInSelector(&g_plugin_engine, instance, ZUV_FOURCC('h', 'o', 's', 't'), &params);
        if (err != ZUVPLUGIN_NOERR)
            ZUVCSLogLevel(kZUVLogError, "%s (%s) did not reach the host: 0x%08X", plugIn->m_desc.m_name,
                          instance->m_id, unsigned(err));
    }
    return instances;
}

} // namespace

int main(int, char **) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(defaults);
    const int64_t idleRounds = defaults.integer("idleRounds", 3);

    char plugIns[PATH_MAX];
    ZUVErr err = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns);
    if (err != ZUVPLUGIN_NOERR) {
        std::fprintf(stderr, "ZUVHostCheck: no PlugIns folder in the program's bundle (0x%08X)\n", unsigned(err));
        return 1;
    }
    err = zuvCS_initHost(kHostName, plugIns, levels.maxLogLevel, levels.maxConsoleLogLevel, kHostFlags);
    if (ZUV_FAILED(err)) {
        std::fprintf(stderr, "ZUVHostCheck: host set-up failed (0x%08X)\n", unsigned(err));
        return 1;
    }
    uint32_t count = 0;
    ZUVPlugInEngine_getNumPlugIns(&g_plugin_engine, &count);
    ZUVCSLogLevel(kZUVLogNotice, "%s started with %u plug-ins from %s", kHostName, unsigned(count), plugIns);

    const std::vector<ZUVPlugInEntry *> instances = greetPlugIns();
    zuvCS_setHostPlugInIdleInterval(kIdleInterval);
    const double until = zuv::absoluteTimeNow() + kIdleTimeLimit;
    auto loop = zuv::RunLoop::main();
    while (int64_t(g_plugin_engine.m_idleCount) < idleRounds && zuv::absoluteTimeNow() < until)
        loop->run(zuv::RunLoop::DefaultMode, 0.5, true);
    ZUVCSLogLevel(kZUVLogNotice, "%s idled %u instances %u times; stopping", kHostName, unsigned(instances.size()),
                  unsigned(g_plugin_engine.m_idleCount));

    std::printf("host check: %u plug-ins loaded from %s\n", unsigned(count), plugIns);
    std::printf("host check: %u instances idled %u times\n", unsigned(instances.size()),
                unsigned(g_plugin_engine.m_idleCount));
    std::printf("host check: log file %s\n", latestLogFile().c_str());
    ZUVPlugInEngine_free(&g_plugin_engine);
    return 0;
}
