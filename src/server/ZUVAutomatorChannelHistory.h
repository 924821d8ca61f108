// ZUVAutomatorChannelHistory: a channel's history. While recording, every
// input from outside (client and engine strings, master timecodes, imported
// playlists, watch-folder files) is kept with the time it came, 100 items to
// a binary property list "<n>.plist" in a "History_<n>" folder of the
// schedule folder, which also holds the stored days as they were when
// recording began. A replay restores those days and feeds the items back into
// the channel, timed or stepped.
//
// Threads: items are recorded from any thread; the fields are guarded by one
// mutex. A timed replay runs on a thread of its own.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class ZUVAutomatorChannel;
class ZUVAutomatorWatchFolderBatch;

class ZUV_EXPORT ZUVAutomatorChannelHistory {
  public:
    explicit ZUVAutomatorChannelHistory(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelHistory(const ZUVAutomatorChannelHistory &) = delete;
    ZUVAutomatorChannelHistory &operator=(const ZUVAutomatorChannelHistory &) = delete;

    // Records from now on into a new "History_<n>" folder of the schedule
    // folder, which starts with copies of the stored days.
    void enable();
    // Makes the stored days those of "History_<index>" (the former ones are
    // put away) and sets the channel synchronous for the replay.
    void enableReplayWithIndex(int64_t index);
    std::optional<std::string> path() const;
    bool isRecording() const;
    // Any thread. item is a string or bytes; every 100 items go to the next "<n>.plist".
    void recordItem(const zuv::Value &item, const std::string &type, const std::string &tag);
    void flush();
    int32_t index() const;
    // On the main thread: a timed replay on a thread of its own; elsewhere: replays everything.
    void replay();
    // Replays up to count recorded items in one watch-folder batch; how many were replayed.
    size_t replayItems(size_t count);

  private:
    void replayItem(const zuv::Value &item, ZUVAutomatorWatchFolderBatch &batch);
    void flushLocked();

    ZUVAutomatorChannel &channel_;
    mutable std::mutex mutex_; // the fields below
    std::optional<zuv::Value::Array> items_;
    zuv::Value::Array replayItems_;
    int32_t index_ = 0;
    double timebase_ = 0;
};
