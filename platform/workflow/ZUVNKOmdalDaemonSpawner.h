// The workflow daemon spawner of the outside networking framework: one per
// process; it starts the workflow daemons a channel's workflows run in and
// stops them all when the channel server shuts down. Without a workflow
// platform it has started no daemon, and stopping them has nothing to end.
#pragma once

#include <atomic>

class ZUVNKOmdalDaemonSpawner {
  public:
    virtual ~ZUVNKOmdalDaemonSpawner() = default;
    static ZUVNKOmdalDaemonSpawner &sharedSpawner() {
        static ZUVNKOmdalDaemonSpawner spawner;
        return spawner;
    }
    // Ends every daemon process this spawner started.
    virtual void stopAllDaemons() { stopRequests_++; }
    // How often stopAllDaemons was asked (the shutdown's record).
    int stopRequests() const { return stopRequests_; }

  private:
    std::atomic<int> stopRequests_{0};
};
