#include "ZUVNKOmdalDaemonSpawner.h"
#include "ZUVNKDURNIXDaemonClient.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<ZUVNKDURNIXDaemonClient> gSharedClient;
} // namespace

std::shared_ptr<ZUVNKDURNIXDaemonClient> ZUVNKOmdalDaemonSpawner::sharedClient() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSharedClient;
}

void ZUVNKOmdalDaemonSpawner::setSharedClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSharedClient = std::move(client);
}
