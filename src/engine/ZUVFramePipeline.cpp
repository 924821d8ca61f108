/*
 * Passes frames from stage to stage by counting: a hand-over changes two frame counts and signals
 * the next stage's semaphore, while the frames stay at their places in buffer_. A stage calls
 * beginFrameForStage, works, then calls endFrame; which frame it gets is worked out from the head
 * and the counts. Head and counts belong together, so hand-overs and rewinds change them under
 * mutex_. A rewind parks the other stages first, then moves counts and permits back. Shutdown goes
 * in order: preCleanUp, the stage threads end, cleanUpWithEngine.
 */
#include "engine/ZUVFramePipeline.h"

#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"

namespace {
constexpr uint32_t kOtherStages = ZUVFramePipeline::kStages - 1;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// One frame at 25 fps, for a rate that is not set.
constexpr int64_t kDefaultWaitTime = kNanosecondsPerSecond / 25;
} // namespace

std::unique_ptr<ZUVFramePipeline> ZUVFramePipeline::initWithFrames(uint32_t frames, float width, float height,
                                                                   const zuv::Value &pixelBufferAttributes,
                                                                   ZUVCendroRenderProtocol *renderContext) {
    const auto logLevel = int32_t(zuv::UserDefaults::standard().integer("pipelineLogLevel", 0));
    return std::make_unique<ZUVFramePipeline>(frames, width, height, pixelBufferAttributes, renderContext, logLevel,
                                              ZUVProjectTimecode::realFramesPerSecond());
}

ZUVFramePipeline::ZUVFramePipeline(uint32_t frames, float width, float height,
                                   const zuv::Value &pixelBufferAttributes, ZUVCendroRenderProtocol *renderContext,
                                   int32_t logLevel, double framesPerSecond)
    : logLevel_(logLevel) {
    buffer_.reserve(frames);
    for (uint32_t i = 0; i < frames; ++i)
        buffer_.push_back(ZUVFrame::create(width, height, pixelBufferAttributes, renderContext));
    stages_[0].frames = frames;
    // Zero permits, although stage 0 already owns all the frames: a stage thread may start early
    // and simply waits until preRollWithFrames.
    for (Stage &stage : stages_) stage.semaphore = ZUVDispatchSemaphoreCreate(0);
    suspendSemaphore_ = ZUVDispatchSemaphoreCreate(0);
    restartSemaphore_ = ZUVDispatchSemaphoreCreate(0);
    // At 50 fps this is 20,000,000 ns. The test also keeps a rate of 0 out of the division.
    waitTime_ = framesPerSecond > 0 ? int64_t(double(kNanosecondsPerSecond) / framesPerSecond) : kDefaultWaitTime;
    if (logLevel_ > 0)
        ZUVCSLog("Created frame pipeline with %i frames and wait time %llu", int(frames),
                 (unsigned long long)waitTime_);
}

ZUVFramePipeline::~ZUVFramePipeline() { releaseSemaphores(); }

void ZUVFramePipeline::preRollWithFrames(uint32_t count) {
    // The argument only sets the target for isPrerollingForStage; the permits cover the whole
    // ring, so a count of 4 with 8 frames still signals 8 times. A second call would add permits
    // that have no frames behind them.
    preRollFrames_.store(count);
    resignalForStage(0, this->count());
}

bool ZUVFramePipeline::waitOneFramePeriod(ZUVDispatchSemaphoreRef semaphore) const {
    return ZUVDispatchSemaphoreWait(semaphore, ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_NOW, waitTime_)) == 0;
}

bool ZUVFramePipeline::waitUnlessCleaningUp(ZUVDispatchSemaphoreRef semaphore) const {
    while (!waitOneFramePeriod(semaphore))
        if (cleanUp_.load()) return false;
    return true;
}

ZUVFrame *ZUVFramePipeline::beginFrameForStage(uint32_t stage, uint32_t lowWatermark) {
    Stage &own = stages_[stage];
    // With a watermark of 3, the permits for the first and second frame are held; the third meets
    // the watermark, the two held ones go back, and the stage keeps one permit for the frame it
    // works on.
    uint32_t held = 0; // permits kept while the stage holds fewer frames than the watermark
    for (;;) {
        if (cleanUp_.load()) {
            resignalForStage(stage, held);
            return nullptr;
        }
        if (suspended_.load()) {
            // The permits must be back before the stage reports itself parked, because the rewind
            // takes one permit for each frame it moves and would otherwise wait for permits this
            // thread still holds.
            resignalForStage(stage, held);
            held = 0;
            ZUVDispatchSemaphoreSignal(suspendSemaphore_);
            if (logLevel_ > 0) ZUVCSLog("Pipeline stage %i suspended, waiting for restart...", int(stage));
            // Timed, so that a clean-up during a rewind ends this thread too.
            if (!waitUnlessCleaningUp(restartSemaphore_)) return nullptr;
            if (logLevel_ > 0) ZUVCSLog("Pipeline stage %i restarted", int(stage));
        }
        // A timeout is no error: the loop goes round to look at the clean-up and suspend flags
        // again.
        if (!waitOneFramePeriod(own.semaphore)) continue;
        if (cleanUp_.load()) { // woken by preCleanUp
            resignalForStage(stage, held);
            return nullptr;
        }
        if (own.frames.load() < lowWatermark) {
            ++held;
            continue;
        }
        resignalForStage(stage, held);
        std::lock_guard lock(mutex_);
        const int32_t index = indexForStage(stage);
        // Recorded for currentFrameForStage; it stays on this frame after endFrame, until the
        // stage's next begin or a rewind.
        own.frameIndex.store(index);
        if (index < 0) return nullptr;
        ZUVFrame *frame = buffer_[size_t(index)].get();
        if (logLevel_ >= 2)
            ZUVCSLog("Begin frame %i (%s) for stage %i", int(index), frame->timecode()->debugDescription().c_str(),
                     int(stage));
        return frame;
    }
}

// The frame argument is not used: what moves on is the oldest frame the stage holds. Call it only
// after a begin that returned a frame, since a count of 0 would wrap round.
void ZUVFramePipeline::endFrame(ZUVFrame *, uint32_t stage) {
    std::lock_guard lock(mutex_);
    Stage &own = stages_[stage];
    const uint32_t remaining = own.frames.fetch_sub(1) - 1;
    own.totalFrames.fetch_add(1);
    if (logLevel_ >= 2) ZUVCSLog("End frame for stage %i, frames remaining %i", int(stage), int(remaining));
    // Stage 0 works at the head, so moving the head on by one makes its finished frame the newest
    // one of stage 1.
    if (stage == 0) {
        const uint32_t head = currentHead_.load() + 1;
        currentHead_.store(head == count() ? 0 : head);
        if (logLevel_ >= 2) ZUVCSLog("Pipeline head at %i", int(currentHead_.load()));
    }
    Stage &next = stages_[(stage + 1) % kStages];
    // The count goes up before the signal, so that the woken stage finds the new frame when it
    // compares its count with the watermark.
    next.frames.fetch_add(1);
    ZUVDispatchSemaphoreSignal(next.semaphore);
}

// The caller holds mutex_. With 8 frames, the head at 5 and counts of 2, 1 and 2 for stages 1 to
// 3, stage 1 starts at 3, stage 2 at 2 and stage 3 at 0.
int32_t ZUVFramePipeline::indexForStage(uint32_t stage) const {
    if (stage >= kStages || stages_[stage].frames.load() == 0 || buffer_.empty()) return -1;
    const uint32_t n = count();
    uint32_t behindHead = 0;
    for (uint32_t s = 1; s <= stage; ++s) behindHead += stages_[s].frames.load();
    // Adding n before subtracting keeps the unsigned sum from going below zero: with the head at 1
    // and 5 frames behind it, (1 + 8 - 5) % 8 gives 4.
    return int32_t((currentHead_.load() + n - behindHead % n) % n);
}

ZUVFrame *ZUVFramePipeline::frameForStage(uint32_t stage) const {
    std::lock_guard lock(mutex_);
    const int32_t index = indexForStage(stage);
    return index < 0 ? nullptr : buffer_[size_t(index)].get();
}

ZUVFrame *ZUVFramePipeline::currentFrameForStage(uint32_t stage) const {
    // No lock is needed: the index is atomic and buffer_ keeps its size after construction.
    const int32_t index = stages_[stage].frameIndex.load();
    return index < 0 ? nullptr : buffer_[size_t(index)].get();
}

ZUVFrame *ZUVFramePipeline::previousFrameForStage(uint32_t stage, uint32_t offset) const {
    const int32_t index = stages_[stage].frameIndex.load();
    if (index < 0) return nullptr;
    const uint32_t n = count();
    // Offsets longer than the ring wrap: from index 1 of 8, an offset of 10 counts as 2 and gives
    // 7.
    return buffer_[(uint32_t(index) + n - offset % n) % n].get();
}

uint32_t ZUVFramePipeline::pipelineStatusForStage(uint32_t stage) const {
    uint32_t frames = 0;
    for (uint32_t s = stage; s < kStages; ++s) frames += stages_[s].frames.load();
    return frames;
}

bool ZUVFramePipeline::isPrerollingForStage(uint32_t stage) const {
    return stages_[stage].totalFrames.load() < preRollFrames_.load();
}

int32_t ZUVFramePipeline::resignalForStage(uint32_t stage, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ZUVDispatchSemaphoreSignal(stages_[stage].semaphore);
    return 0;
}

void ZUVFramePipeline::logStages() const {
    ZUVCSLog("Current pipeline head %i, stages: [%u, %u, %u, %u]", int(currentHead_.load()), stages_[0].frames.load(),
             stages_[1].frames.load(), stages_[2].frames.load(), stages_[3].frames.load());
}

ZUVFrame *ZUVFramePipeline::rewindFrame(ZUVFrame *frame, uint32_t stage, uint32_t minFrames,
                                        const RewindBlock &rewindBlock, const std::function<void(ZUVFrame *)> &prepare) {
    if (logLevel_ > 0) ZUVCSLog("Suspending pipeline for stage %i with minium frames %i", int(stage), int(minFrames));
    suspended_.store(true);
    // Each other stage parks at the top of its next begin, at the latest one
    // frame period later. A clean-up meanwhile ends the rewind: its stages
    // end instead of parking.
    for (uint32_t parked = 0; parked < kOtherStages; ++parked)
        if (!waitUnlessCleaningUp(suspendSemaphore_)) {
            if (prepare) prepare(frame);
            suspended_.store(false);
            return frame;
        }
    if (logLevel_ > 0) {
        ZUVCSLog("Suspended pipeline for stage %i", int(stage));
        logStages();
    }
    rewoundFrames_.store(0);

    ZUVFrame *result = frame;
    // If the output stage holds no more than minFrames, nothing moves at all, and the stages
    // between keep their frames too.
    if (stages_[3].frames.load() > minFrames) {
        int32_t first;
        uint32_t moved = 0;
        {
            std::lock_guard lock(mutex_);
            Stage &target = stages_[stage];
            const uint32_t n = count();
            // Frames are counted back from the head, so this keeps the oldest
            // output frames (the next to go out) and returns every newer one.
            for (uint32_t k = kStages - 1; k > stage; --k) {
                Stage &from = stages_[k];
                const uint32_t keep = k == kStages - 1 ? minFrames : 0;
                // Each pass moves one frame's count and one permit together. In the example at
                // indexForStage, a rewind to stage 0 with minFrames 1 moves 1, 1 and 2 frames; the
                // head goes from 5 to 1, and stage 3 keeps index 0.
                while (from.frames.load() > keep) {
                    from.frames.fetch_sub(1);
                    const uint64_t total = from.totalFrames.load();
                    from.totalFrames.store(total > 0 ? total - 1 : 0);
                    waitUnlessCleaningUp(from.semaphore); // the parked stage gave its permits back
                    target.frames.fetch_add(1);
                    ZUVDispatchSemaphoreSignal(target.semaphore);
                    // Only stage 0 lies at the head and beyond it. For a later stage the moved
                    // frames are still behind the head, so its larger count alone makes its oldest
                    // frame an earlier one.
                    if (stage == 0) {
                        const uint32_t head = currentHead_.load();
                        currentHead_.store(head == 0 ? n - 1 : head - 1);
                    }
                    ++moved;
                }
            }
            rewoundFrames_.store(moved);
            first = indexForStage(stage);
        }
        // Runs without mutex_, which is not recursive, so the block may call methods such as
        // frameForStage. The moved frames are the ones from first onwards.
        if (first >= 0) {
            ZUVFrame *redo = buffer_[size_t(first)].get();
            for (uint32_t i = 0; i < moved; ++i) {
                ZUVFrame *moving = buffer_[(uint32_t(first) + i) % count()].get();
                moving->rewind();
                if (moving != redo && rewindBlock) rewindBlock(redo, moving);
            }
            result = redo;
        }
        std::lock_guard lock(mutex_);
        // Indexes from before the move could name frames that now belong to another stage.
        for (uint32_t k = 0; k < kStages; ++k) stages_[k].frameIndex.store(indexForStage(k));
    }
    if (prepare) prepare(result);

    // Cleared before the restart signals: a stage let go while the flag is still up could park
    // again and use up the restart permit of another.
    suspended_.store(false);
    if (logLevel_ > 0) {
        ZUVCSLog("Restarting pipeline for stage %i", int(stage));
        logStages();
    }
    for (uint32_t i = 0; i < kOtherStages; ++i) ZUVDispatchSemaphoreSignal(restartSemaphore_);
    return result;
}

void ZUVFramePipeline::preCleanUp() {
    // The flag is set before the signals, so a woken stage sees it and ends. A parked stage waits
    // on another semaphore and notices the flag when its timed wait runs out.
    cleanUp_.store(true);
    for (uint32_t stage = 0; stage < kStages; ++stage) resignalForStage(stage, 1);
}

void ZUVFramePipeline::releaseSemaphores() {
    auto releaseDrained = [](ZUVDispatchSemaphoreRef &semaphore) {
        if (!semaphore) return;
        while (ZUVDispatchSemaphoreWait(semaphore, ZUV_DISPATCH_TIME_NOW) == 0) {
        }
        ZUVDispatchSemaphoreRelease(semaphore);
        // Null marks it as released, so the destructor can run this again after cleanUpWithEngine.
        semaphore = nullptr;
    };
    for (Stage &stage : stages_) releaseDrained(stage.semaphore);
    releaseDrained(suspendSemaphore_);
    releaseDrained(restartSemaphore_);
}

void ZUVFramePipeline::cleanUpWithEngine() { releaseSemaphores(); }
