#include "ZUVJavaScriptRuntime.h"

#include <jsapi.h>
#include <js/BuildId.h>
#include <js/Initialization.h>

#include <atomic>
#include <cstdlib>

namespace zuv::javascript {

namespace {

std::atomic<int> liveContexts{0};

bool buildIdOp(JS::BuildIdCharVector *buildId) {
    const std::string &identity = buildIdentity();
    return buildId->append(identity.data(), identity.size());
}

} // namespace

const std::string &buildIdentity() {
    static const std::string identity =
        std::string("Quorvane JavaScript PlugIn on ") + JS_GetImplementationVersion();
    return identity;
}

bool startRuntime() {
    static const bool ready = [] {
        JS::SetProcessBuildIdOp(buildIdOp);
        if (!JS_Init()) return false;
        // Shutting down ends SpiderMonkey's helper threads before its own locks are destroyed.
        std::atexit([] {
            if (liveContexts.load() == 0) JS_ShutDown();
        });
        return true;
    }();
    return ready;
}

void contextMade() {
    ++liveContexts;
}
void contextDestroyed() {
    --liveContexts;
}

} // namespace zuv::javascript
