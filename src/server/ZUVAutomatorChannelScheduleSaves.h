// ZUVAutomatorChannelScheduleSaves: when a channel's stored schedule is
// written and when an edit is answered. The requests queued on the channel
// thread that need saving share one save, made right after them; an answer
// waits for the save its request needs, so that it can say whether the edit
// was stored. While the schedule is not saved (a full disk), the heartbeat
// tries again every kSaveRetrySeconds, so the kept changes reach the disk
// once it has room even when nothing else saves.
//
// Threads: answers and saves on the channel thread; the retry's clock on the
// main thread (the heartbeat's).
#pragma once

#include "platform/base/zuv_export.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelScheduleSaves {
  public:
    explicit ZUVAutomatorChannelScheduleSaves(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelScheduleSaves(const ZUVAutomatorChannelScheduleSaves &) = delete;
    ZUVAutomatorChannelScheduleSaves &operator=(const ZUVAutomatorChannelScheduleSaves &) = delete;

    // Queues the save the request needs (ZUVAutomatorRequest::Saving) and
    // answers once it is done; at once when no save is pending.
    void answerAfterSave(int32_t saving, std::function<void(bool stored)> answer);
    // Main thread: an unsaved schedule is saved again, at most every kSaveRetrySeconds.
    void retrySaveIfUnsaved();
    static constexpr double kSaveRetrySeconds = 10.0;

  private:
    void queueSave(int32_t saving);
    void flushSave();

    ZUVAutomatorChannel &channel_;
    int32_t pendingSave_ = 0; // what the queued save writes (ZUVAutomatorRequest::Saving)
    bool saveQueued_ = false;
    std::vector<std::function<void(bool stored)>> heldAnswers_; // until the queued save is done
    std::chrono::steady_clock::time_point lastSaveRetry_{};
};
