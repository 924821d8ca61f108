// ZUVAutomatorChannelHistory: recording a channel's inputs and replaying them.
#include "server/ZUVAutomatorChannelHistory.h"

#include "server/ZUVAutomatorChannel.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVStringHelpers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A threshold, not an exact size: when a write fails the items stay queued, so a later file can
// hold more than this.
constexpr size_t kItemsPerFile = 100;
// In practice no limit: replay() passes it as the count, and the loop ends earlier, at the first
// numbered file that cannot be read.
constexpr size_t kTimedReplayItems = 100000000;

// An entry whose type cannot be read counts as no schedule file, so it is skipped instead of
// stopping the copy.
bool isScheduleFile(const fs::directory_entry &entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    return zuv::lowercased(entry.path().extension().string()) == ".xml";
}

// Copies the stored days (regular "xml" files, any case) of one folder into another.
void copyScheduleFiles(const std::string &from, const std::string &to, const char *failure) {
    std::error_code error;
    // The iterator does not descend, so the "History_<n>" folders inside the schedule folder are
    // not copied along. If the folder cannot be opened, the loop has nothing to walk and no file
    // is copied.
    for (const fs::directory_entry &entry : fs::directory_iterator(from, error)) {
        if (!isScheduleFile(entry)) continue;
        std::error_code copyError;
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                      fs::copy_options::overwrite_existing, copyError);
        // The failure format must take three strings in this order: error, source file, target
        // folder. One failed file does not stop the others.
        if (copyError) ZUVCSLog(failure, copyError.message().c_str(), entry.path().c_str(), to.c_str());
    }
}

std::string historyFolder(const std::string &schedules, int64_t number) {
    return schedules + "/History_" + std::to_string(number);
}

// Text of a recorded item: bytes are taken over one to one, anything else goes through toString
// with an empty string as fallback.
std::string itemText(const zuv::Value &item) {
    if (const zuv::Value::Data *bytes = item.data()) return std::string(bytes->begin(), bytes->end());
    return item.toString("");
}

} // namespace

// Takes no lock, and must not: flushLocked calls it while holding mutex_, which is not recursive.
std::optional<std::string> ZUVAutomatorChannelHistory::path() const {
    const ZUVProjectServer::Ptr &project = channel_.project();
    return project ? project->historyPath() : std::nullopt;
}

// Whether items_ has a value is the recording switch; an empty array still means recording.
bool ZUVAutomatorChannelHistory::isRecording() const {
    std::lock_guard guard(mutex_);
    return items_.has_value();
}

// The number of the next "<n>.plist", to be written while recording or read while replaying; both
// share the one counter.
int32_t ZUVAutomatorChannelHistory::index() const {
    std::lock_guard guard(mutex_);
    return index_;
}

void ZUVAutomatorChannelHistory::enable() {
    const ZUVProjectServer::Ptr &project = channel_.project();
    if (!project) return;
    const std::string schedules = project->schedulesPath();
    int64_t number = 1;
    std::error_code error;
    // Takes the first free number: with "History_1" and "History_2" present it stops at 3.
    // symlink_status does not follow links, so a dangling link also counts as taken.
    while (fs::exists(fs::symlink_status(historyFolder(schedules, number), error)))
        number++;
    const std::string folder = historyFolder(schedules, number);
    // create_directories also returns false for a folder that exists already. On failure neither
    // the history path nor items_ is touched, so recording does not start.
    if (!fs::create_directories(folder, error)) {
        ZUVCSLogLevel(kZUVLogError, "Could not create history folder %s with error %s", folder.c_str(),
                      error.message().c_str());
        return;
    }
    project->setHistoryPath(folder);
    ZUVCSLog("History log enabled at %s", folder.c_str());
    {
        std::lock_guard guard(mutex_);
        // Timestamps count from here. The history path is set before items_ gets its value, so a
        // flush caused by the first items already finds its folder.
        timebase_ = ZUVAbsoluteTimeGetCurrent();
        items_.emplace();
    }
    copyScheduleFiles(schedules, folder, "Error %s copying schedule file %s to history at %s");
}

void ZUVAutomatorChannelHistory::enableReplayWithIndex(int64_t index) {
    const ZUVProjectServer::Ptr &project = channel_.project();
    if (!project) return;
    const std::string schedules = project->schedulesPath();
    const std::string folder = historyFolder(schedules, index);
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        ZUVCSLogLevel(kZUVLogError, "Could not create history folder %s with error %s", folder.c_str(),
                      "(none)");
        return;
    }
    project->setHistoryPath(folder);
    ZUVCSLog("History replay enabled at %s", folder.c_str());
    channel_.setSynchronousSchedule(true);
    // A replay neither clears nor writes the backup folder: it keeps the days the replay replaced.
    project->setBackupPath(std::nullopt);
    // Must come before the copy below, or the restored days would be removed with the former ones.
    project->deleteSchedules();
    {
        std::lock_guard guard(mutex_);
        // Items left over from an earlier replay are dropped, and reading starts at "0.plist".
        replayItems_.clear();
        index_ = 0;
    }
    copyScheduleFiles(folder, schedules, "Error %s copying history schedule file %s to %s");
}

// ---- recording ----

void ZUVAutomatorChannelHistory::recordItem(const zuv::Value &item, const std::string &type,
                                            const std::string &tag) {
    // Held from the check to the flush, so that items keep their order and two threads cannot
    // write the same file number.
    std::lock_guard guard(mutex_);
    if (!items_) return;
    // The timestamp is in seconds since timebase_: an item that comes 12.5 s after enable() is
    // stored with 12.5.
    items_->push_back(zuv::Value(zuv::Value::Dictionary{
        {"type", zuv::Value(type)},
        {"tag", zuv::Value(tag)},
        {"timestamp", zuv::Value(ZUVAbsoluteTimeGetCurrent() - timebase_)},
        {"item", item},
    }));
    // Tested with >= because a failed flush leaves the items: after a failure at 100, the next
    // item makes 101 and tries again.
    if (items_->size() >= kItemsPerFile) flushLocked();
}

void ZUVAutomatorChannelHistory::flush() {
    std::lock_guard guard(mutex_);
    flushLocked();
}

// The caller must hold mutex_. With nothing to write, no file is made and index_ stays, which
// keeps the file numbers without gaps; replayItems stops at the first missing one.
void ZUVAutomatorChannelHistory::flushLocked() {
    const std::optional<std::string> folder = path();
    if (!items_ || items_->empty() || !folder) return;
    std::string error;
    const std::optional<std::string> bytes = zuv::writeBinaryPropertyList(zuv::Value(*items_), &error);
    if (!bytes) {
        ZUVCSLogLevel(kZUVLogError, "Could not convert history items to data with error %s", error.c_str());
        return;
    }
    const std::string name = std::to_string(index_) + ".plist";
    if (!zuv::replaceFileContents(*folder + "/" + name, *bytes, &error)) {
        ZUVCSLogLevel(kZUVLogError, "Could not write history file %s with error %s", name.c_str(),
                      error.c_str());
        return;
    }
    // Only reached once the file is written; the error returns above keep both the items and the
    // number for the next attempt.
    items_->clear();
    index_++;
}

// ---- replay ----

void ZUVAutomatorChannelHistory::replay() {
    // A timed replay passes through here twice: the main thread sets the timebase and starts a
    // thread, which calls replay() again and lands in this branch.
    if (!zuv::RunLoop::isMainThread()) {
        replayItems(kTimedReplayItems);
        return;
    }
    {
        std::lock_guard guard(mutex_);
        timebase_ = ZUVAbsoluteTimeGetCurrent();
    }
    // The thread is detached, so the captured shared pointer is what keeps the channel alive until
    // the replay ends.
    std::thread([channel = channel_.shared_from_this()] {
        pthread_setname_np(pthread_self(), "zuv.history");
        channel->history().replay();
    }).detach();
}

size_t ZUVAutomatorChannelHistory::replayItems(size_t count) {
    // One batch spans the whole call; every way out of the loop below leads to
    // endWatchFolderBatch.
    ZUVAutomatorWatchFolderBatch::Ptr batch = channel_.beginWatchFolderBatch();
    size_t replayed = 0;
    const std::optional<std::string> folder = path();
    while (replayed < count && folder) {
        zuv::Value item;
        double timebase;
        {
            // Covers only taking the next item. Waiting and feeding happen unlocked, so an input
            // that leads back to recordItem or index() does not deadlock.
            std::lock_guard guard(mutex_);
            if (replayItems_.empty()) {
                const std::string path = *folder + "/" + std::to_string(index_) + ".plist";
                const std::optional<std::string> bytes = zuv::readFileBytes(path);
                if (!bytes) {
                    ZUVCSLog("No more history replay items at %s", path.c_str());
                    break;
                }
                // Advanced before parsing: an unreadable list ends this call, but the next call
                // goes on with the following file.
                index_++;
                std::string error;
                const std::optional<zuv::Value> items = zuv::parsePropertyList(*bytes, &error);
                if (!items || !items->isArray()) {
                    ZUVCSLogLevel(kZUVLogError, "Error %s deserialising history replay items from %s",
                                  items ? "no list of items" : error.c_str(), path.c_str());
                    break;
                }
                replayItems_ = *items->array();
                if (replayItems_.empty()) continue;
            }
            item = replayItems_.front();
            replayItems_.erase(replayItems_.begin());
            timebase = timebase_;
        }
        if (timebase > 0) {
            // With a timebase of 1000 and a timestamp of 12.5 the item is due at 1012.5. An item
            // already overdue is fed at once; a timebase of 0 skips the waiting altogether.
            const double wait = timebase + item["timestamp"].toReal() - ZUVAbsoluteTimeGetCurrent();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        replayItem(item, *batch);
        if (++replayed % 10000 == 0) ZUVCSLog("Replayed %i items", int(replayed));
    }
    channel_.endWatchFolderBatch(*batch);
    return replayed;
}

// Entries without a type or item, and those of an unknown type, are passed over silently, yet
// replayItems still counts them. A missing tag becomes an empty string.
void ZUVAutomatorChannelHistory::replayItem(const zuv::Value &entry, ZUVAutomatorWatchFolderBatch &batch) {
    const zuv::Value *typeValue = entry.find("type");
    const zuv::Value *tagValue = entry.find("tag");
    const zuv::Value *itemValue = entry.find("item");
    if (!typeValue || !itemValue) return;
    const std::string type = typeValue->toString(""), tag = tagValue ? tagValue->toString("") : "";
    const std::string text = itemText(*itemValue);
    if (type == "user") {
        channel_.replayClientString(tag, text);
    } else if (type == "engine") {
        channel_.replayEngineString(tag, text);
    } else if (type == "timecode") {
        // The recorded text carries its own date: "d.m.yyyy hh:mm:ss:ff".
        channel_.replayMasterHeartbeat(tag, ZUVProjectTimecode::withString(text));
    } else if (type == "playlist") {
        if (const zuv::XMLNodePtr document = zuv::parseXML(text)) channel_.replayPlaylist(document);
    } else if (type == "watch") {
        std::string error;
        if (const zuv::XMLNodePtr document = zuv::parseXML(text, &error))
            channel_.handleWatchFolder(*document, tag, batch);
        else
            ZUVCSLog("XML Error in file %s (%s)", tag.c_str(), error.c_str());
    }
}

// The recorded time becomes the channel's current time as it is; the tag plays no part.
void ZUVAutomatorChannel::replayMasterHeartbeat(const std::string &, const ZUVProjectTimecode &time) {
    setCurrentTime(time.copy());
}
