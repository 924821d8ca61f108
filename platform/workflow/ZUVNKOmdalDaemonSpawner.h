// The workflow daemon spawner of the outside networking framework: one per
// process; it hands out the shared daemon client, starts the workflow daemons
// a channel's workflows run in and stops them all when the channel server
// shuts down. The provider of a workflow platform installs its client at
// start; without one there is no client, no daemon was started, and stopping
// them has nothing to end.
#pragma once

#include "zuv_export.h"

#include "ZUVValue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ZUVNKDURNIXDaemonClient;

class ZUV_EXPORT ZUVNKOmdalDaemonSpawner {
  public:
    virtual ~ZUVNKOmdalDaemonSpawner() = default;
    static ZUVNKOmdalDaemonSpawner &sharedSpawner() {
        static ZUVNKOmdalDaemonSpawner spawner;
        return spawner;
    }
    static std::shared_ptr<ZUVNKDURNIXDaemonClient> sharedClient();
    static void setSharedClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client);
    // Ends every daemon process this spawner started.
    virtual void stopAllDaemons() { stopRequests_++; }
    // How often stopAllDaemons was asked (the shutdown's record).
    int stopRequests() const { return stopRequests_; }

    // ---- a daemon per project (compositions with a workflow) ----
    using OnConnected = std::function<void(const std::shared_ptr<ZUVNKDURNIXDaemonClient> &)>;
    // Starts a daemon for the project (properties: none or a dictionary) and
    // answers its client at once; onConnected runs with the client once it
    // is connected. Without a workflow platform there is no daemon: none.
    virtual std::shared_ptr<ZUVNKDURNIXDaemonClient> spawnConnectedDaemonWithProject(const std::string &project,
                                                                                    const zuv::Value &properties,
                                                                                    OnConnected onConnected) {
        (void)project, (void)properties, (void)onConnected;
        return nullptr;
    }

  private:
    std::atomic<int> stopRequests_{0};
};
