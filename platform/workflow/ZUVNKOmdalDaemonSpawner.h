// The workflow daemon spawner of the outside networking framework: one per
// process. It starts a workflow daemon program (ZUVOmdalDaemon) per project,
// hands back a client that connects to it once the daemon listens, and ends
// every daemon it started by process id when the channel server shuts down.
// It also keeps the shared daemon client that the schedule model's workflow
// plays use, installed by whoever provides one.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ZUVNKDURNIXDaemonClient;

// The property keys of a spawned daemon (numbers).
inline constexpr const char *ZUVNKOmdalDaemonWebSocketPort = "webSocketPort";
inline constexpr const char *ZUVNKOmdalDaemonMaxHeapSize = "maxHeapSize";

class ZUV_EXPORT ZUVNKOmdalDaemonSpawner {
  public:
    using ClientPtr = std::shared_ptr<ZUVNKDURNIXDaemonClient>;
    using OnConnected = std::function<void(const ClientPtr &client)>;
    using Failed = std::function<void(const std::string &reason)>;
    // The daemon program's name; found beside the running program unless
    // ZUV_OMDAL_DAEMON or setDaemonPath names it.
    static constexpr const char *kDaemonProgram = "ZUVOmdalDaemon";
    // How long a spawned daemon may take to listen.
    static constexpr double kStartTimeout = 20.0;

    virtual ~ZUVNKOmdalDaemonSpawner() = default;
    static ZUVNKOmdalDaemonSpawner &sharedSpawner() {
        static ZUVNKOmdalDaemonSpawner spawner;
        return spawner;
    }
    static std::shared_ptr<ZUVNKDURNIXDaemonClient> sharedClient();
    static void setSharedClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client);

    std::string daemonPath() const;
    void setDaemonPath(std::string path);

    // Starts a daemon for the project file with the properties (none or a
    // dictionary) and returns its client at once; onConnected runs once the
    // client is connected (on the client's thread). A daemon that cannot be
    // started, never listens or answers no project gives onFailed with the
    // reason instead.
    ClientPtr spawnConnectedDaemonWithProject(const std::string &project, const zuv::Value &properties,
                                              OnConnected onConnected, Failed onFailed);
    // The same for callers that need not hear of a failure.
    virtual ClientPtr spawnConnectedDaemonWithProject(const std::string &project, const zuv::Value &properties,
                                                      OnConnected onConnected) {
        return spawnConnectedDaemonWithProject(project, properties, std::move(onConnected), Failed());
    }
    // Ends every daemon process this spawner started (SIGTERM, then SIGKILL
    // for one that has not ended within a few seconds) and waits for them.
    virtual void stopAllDaemons();
    // How often stopAllDaemons was asked (the shutdown's record).
    int stopRequests() const { return stopRequests_; }
    // The daemons started and not yet ended by stopAllDaemons.
    std::vector<pid_t> daemonProcessIds() const;

  private:
    std::atomic<int> stopRequests_{0};
    mutable std::mutex mutex_;
    std::string daemonPath_;
    std::vector<pid_t> daemons_;
};
