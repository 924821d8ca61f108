/*
 * Turns changes to a file or folder into a Boolean output that is True for the execution after a
 * change and False at the next, unless another change came. execute takes the path from the input
 * and starts the watch; notifications and a retry timer raise pathChanged_, which the next execute
 * turns into output. The mutex guards the stored path and the timer. Disabling keeps the path so
 * that enabling can resume the watch, while stopping forgets it.
 */
#include "composer-patches/ZUVPathWatcherPlugIn.h"

#include "platform/base/RunLoop.h"

#include <sys/stat.h>

using zuv::QCPortType;
using zuv::Value;

zuv::QCPlugInClass ZUVPathWatcherPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVPathWatcherPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Path Watcher",
        "This patch watches a path (a file or a folder) for changes.\n\nWhen watching a file, the Update "
        "Signal "
        "output is set to True when the file is created, deleted or modified.\n\nWhen watching a folder, the "
        "Update Signal output is set to True when the folder itself or an item in that folder is renamed, "
        "added "
        "or deleted. Watching a folder is not recursive.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    c.ports = {{"inputPath", QCPortType::String, zuvPortAttributes("Path", Value(""))},
               {"outputUpdateSignal", QCPortType::Boolean, zuvPortAttributes("Update Signal", Value(false))}};
    c.sortedPropertyPortKeys = {"inputPath", "outputUpdateSignal"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVPathWatcherPlugIn>(); };
    return c;
}

ZUVPathWatcherPlugIn::ZUVPathWatcherPlugIn() : kQueue_(zuv::ZUVFileWatcher::create(this)) {}

ZUVPathWatcherPlugIn::~ZUVPathWatcherPlugIn() {
    // The flag falls before the timer is cancelled: a startWatching that already passed the flag
    // holds the lock until its timer is stored, so cancelRetry finds it. The timer's callback uses
    // a bare this.
    shouldWatch_ = false;
    cancelRetry();
    // No notification runs once the watcher is closed.
    kQueue_->close();
}

std::optional<std::string> ZUVPathWatcherPlugIn::watchedPath() const {
    std::lock_guard lock(mutex_);
    return watchedPath_;
}

void ZUVPathWatcherPlugIn::setWatchedPath(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    watchedPath_ = std::move(path);
}

bool ZUVPathWatcherPlugIn::startExecution(zuv::QCPlugInContext &) {
    shouldWatch_ = true;
    return true;
}

void ZUVPathWatcherPlugIn::enableExecution(zuv::QCPlugInContext &) {
    shouldWatch_ = true;
    startWatching();
}

void ZUVPathWatcherPlugIn::disableExecution(zuv::QCPlugInContext &) {
    shouldWatch_ = false;
    cancelRetry();
    stopWatching();
}

void ZUVPathWatcherPlugIn::stopExecution(zuv::QCPlugInContext &) {
    shouldWatch_ = false;
    cancelRetry();
    stopWatching();
    setWatchedPath(std::nullopt);
}

void ZUVPathWatcherPlugIn::cancelRetry() {
    std::shared_ptr<zuv::RunLoopTimer> retry;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but invalidated after its release, because the timer's callback
        // takes the same lock in startWatching.
        retry = std::move(retry_);
    }
    if (retry) retry->invalidate();
}

// Returns true only if the watcher took the path in this call. A path that is missing or refused
// gets a one-shot timer that calls this again; an empty one gets none.
bool ZUVPathWatcherPlugIn::startWatching() {
    std::lock_guard lock(mutex_);
    if (!shouldWatch_ || !watchedPath_ || watchedPath_->empty()) return false;
    struct stat st {};
    if (::stat(watchedPath_->c_str(), &st) == 0 && kQueue_->addPath(*watchedPath_)) return true;
    if (retry_ && retry_->isValid()) return false; // one retry pending is enough
    retry_ =
        zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kRetryInterval, 0, [this](zuv::RunLoopTimer &) {
            // No watch existed to report the path's creation, so a successful retry counts as a
            // change.
            if (startWatching()) pathChanged_ = true;
        });
    zuv::RunLoop::main()->addTimer(retry_, zuv::RunLoop::CommonModes);
    return false;
}

void ZUVPathWatcherPlugIn::stopWatching() {
    std::lock_guard lock(mutex_);
    if (watchedPath_ && !watchedPath_->empty()) kQueue_->removePath(*watchedPath_);
}

void ZUVPathWatcherPlugIn::watcherReceivedNotification(zuv::ZUVFileWatcher &, unsigned event,
                                                       const std::string &) {
    using W = zuv::ZUVFileWatcher;
    if (!(event & (W::Rename | W::Write | W::Delete | W::SizeIncrease))) return;
    pathChanged_ = true;
    // The path may now name another file or none, so it is removed and added afresh, with the
    // timer as fallback.
    if (event & (W::Rename | W::Delete)) {
        stopWatching();
        startWatching();
    }
}

bool ZUVPathWatcherPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    if (didValueForInputKeyChange("inputPath")) {
        // Must precede setWatchedPath, as stopWatching removes whatever path is stored.
        stopWatching();
        setWatchedPath(zuvResolvePath(valueForInputKey("inputPath").toString(), context.compositionURL(),
                                      ZUVAbsolutePathRule::Slash, true));
        startWatching();
    }
    // Lowering comes first so that a change waiting in the same pass still leaves the output True.
    if (pathChangedNeedsReset_) {
        pathChangedNeedsReset_ = false;
        setValueForOutputKey(Value(false), "outputUpdateSignal");
    }
    if (pathChanged_.exchange(false)) {
        setValueForOutputKey(Value(true), "outputUpdateSignal");
        pathChangedNeedsReset_ = true;
    }
    return true;
}

// At time 5.0 this returns 5.0 while a change waits or the signal is still True, which brings the
// pass that lowers it.
double ZUVPathWatcherPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    return pathChanged_ || pathChangedNeedsReset_ ? time : zuv::kQCPlugInNoExecutionTime;
}
