// ZUVAutomatorChannelScheduleSaves: the stored schedule's saves and the answers that wait for them.
#include "server/ZUVAutomatorChannelScheduleSaves.h"

#include "server/ZUVAutomatorChannel.h"

#include <algorithm>

// The requests queued on the channel thread when one needs saving share one
// save, made right after them: never skipped, always before the thread idles.
void ZUVAutomatorChannelScheduleSaves::queueSave(int32_t saving) {
    if (saving == ZUVAutomatorRequest::SaveNothing) return;
    pendingSave_ = std::max(pendingSave_, saving);
    if (saveQueued_) return;
    saveQueued_ = true;
    // Untagged, so that stopping the channel does not drop it.
    zuv::RunLoop::current()->performAsync([this] { flushSave(); }, zuv::RunLoop::DefaultMode);
}

void ZUVAutomatorChannelScheduleSaves::flushSave() {
    const int32_t saving = pendingSave_;
    pendingSave_ = ZUVAutomatorRequest::SaveNothing;
    saveQueued_ = false;
    const bool stored = saving == ZUVAutomatorRequest::SaveNothing ||
                        channel_.project()->saveDirty(saving == ZUVAutomatorRequest::SaveChangedDays);
    std::vector<std::function<void(bool)>> answers;
    answers.swap(heldAnswers_);
    for (const std::function<void(bool)> &answer : answers)
        answer(stored);
}

// An answer waits for the save its request needs, so that an edit's answer
// can say whether it was stored; while a save is pending every answer waits
// for it, so the clients hear them in order.
void ZUVAutomatorChannelScheduleSaves::answerAfterSave(int32_t saving, std::function<void(bool)> answer) {
    queueSave(saving);
    if (!answer) return;
    if (saveQueued_)
        heldAnswers_.push_back(std::move(answer));
    else
        answer(true);
}

void ZUVAutomatorChannelScheduleSaves::retrySaveIfUnsaved() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSaveRetry_ < std::chrono::duration<double>(kSaveRetrySeconds)) return;
    lastSaveRetry_ = now;
    channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRetrySave, [this] {
        const ZUVProjectServer::Ptr &project = channel_.project();
        if (project && project->unsavedReason()) project->saveDirty(true);
    });
}
