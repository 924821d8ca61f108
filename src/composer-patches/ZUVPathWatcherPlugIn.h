// The path watcher: raises Update Signal for one execution whenever the file
// or folder at its path is created, written, deleted or renamed (for a
// folder: an entry added, removed or renamed), waiting for a missing path.
#pragma once

#include "platform/base/ZUVFileWatcher.h"
#include "composer-patches/ZUVPlugIn.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zuv {
class RunLoopTimer;
}

class ZUVPathWatcherPlugIn : public ZUVPlugIn, public zuv::ZUVFileWatcherDelegate {
  public:
    // How long a missing path waits before it is looked for again.
    static constexpr double kRetryInterval = 0.2;

    static zuv::QCPlugInClass plugInClass();

    ZUVPathWatcherPlugIn();
    ~ZUVPathWatcherPlugIn() override;

    bool startExecution(zuv::QCPlugInContext &context) override;
    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void disableExecution(zuv::QCPlugInContext &context) override;
    void stopExecution(zuv::QCPlugInContext &context) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;

    // Whether the path is now watched; a missing path is looked for again
    // every kRetryInterval seconds on the main thread.
    bool startWatching();
    void stopWatching();
    void watcherReceivedNotification(zuv::ZUVFileWatcher &watcher, unsigned event,
                                     const std::string &path) override;

    std::optional<std::string> watchedPath() const;

  private:
    void setWatchedPath(std::optional<std::string> path);
    // Ends a pending retry; waits for one that is running (called without the lock).
    void cancelRetry();

    std::shared_ptr<zuv::ZUVFileWatcher> kQueue_;
    // The rendering thread replaces the path and the retry while the main
    // thread's notifications and retries read them.
    mutable std::mutex mutex_;
    std::optional<std::string> watchedPath_;
    std::shared_ptr<zuv::RunLoopTimer> retry_;
    std::atomic<bool> shouldWatch_{false};
    std::atomic<bool> pathChanged_{false};
    std::atomic<bool> pathChangedNeedsReset_{false};
};
