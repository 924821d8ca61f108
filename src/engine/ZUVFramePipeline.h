// ZUVFramePipeline: the ring of pre-allocated frames that the engine's four
// stage threads hand on to each other: stage 0 decodes, 1 renders, 2 converts,
// 3 outputs, and a frame that leaves stage 3 is free for stage 0 again. No
// frame is allocated while playing.
//
// Ring geometry: the four stages' frame counts add up to N. Counting back from
// the head, the newest frames(1) frames belong to stage 1, the ones before
// them to stage 2, then stage 3; stage 0 holds the head and the free frames
// after it. A stage works on the oldest frame it holds.
//
// Each stage has a counting semaphore with one permit per frame handed to it;
// waits for a permit last at most one frame period, so that a waiting stage
// notices a rewind (when it parks until the rewind is done) and the clean-up
// of the engine (when it gets no frame and ends).
#pragma once

#include "platform/base/ZUVDispatchSemaphore.h"
#include "preview/ZUVFrame.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ZUVCendroRenderProtocol;

class ZUV_EXPORT ZUVFramePipeline {
  public:
    static constexpr uint32_t kStages = 4;
    // Called by a rewind with the first frame to redo and each later frame moved back.
    using RewindBlock = std::function<void(ZUVFrame *first, ZUVFrame *frame)>;

    // N frames of the size, made with the pixel-buffer attributes for the
    // render context; stage 0 holds them all, no stage has a permit yet. The
    // log level is the setting pipelineLogLevel; the wait time one frame
    // period at the process-wide frame rate.
    static std::unique_ptr<ZUVFramePipeline> initWithFrames(uint32_t frames, float width, float height,
                                                            const zuv::Value &pixelBufferAttributes,
                                                            ZUVCendroRenderProtocol *renderContext);
    ZUVFramePipeline(uint32_t frames, float width, float height, const zuv::Value &pixelBufferAttributes,
                     ZUVCendroRenderProtocol *renderContext, int32_t logLevel, double framesPerSecond);
    ~ZUVFramePipeline(); // releases the semaphores if cleanUpWithEngine has not
    ZUVFramePipeline(const ZUVFramePipeline &) = delete;
    ZUVFramePipeline &operator=(const ZUVFramePipeline &) = delete;

    // Lets stage 0 start filling the ring.
    void preRollWithFrames(uint32_t count);
    // Blocks until the stage holds at least lowWatermark frames (and at least
    // one) and returns its current frame; null once the pipeline is cleaned up.
    ZUVFrame *beginFrameForStage(uint32_t stage, uint32_t lowWatermark);
    // Hands the stage's current frame to the next stage (stage 3's to stage 0).
    void endFrame(ZUVFrame *frame, uint32_t stage);
    // The frame the stage got from its last begin or from the last rewind.
    ZUVFrame *currentFrameForStage(uint32_t stage) const;
    // The frame offset positions before the stage's current frame (wrapping).
    ZUVFrame *previousFrameForStage(uint32_t stage, uint32_t offset) const;
    // The oldest frame the stage holds, or null.
    ZUVFrame *frameForStage(uint32_t stage) const;
    ZUVFrame *frameAtIndex(uint32_t index) const { return buffer_[index % count()].get(); }
    uint32_t count() const { return uint32_t(buffer_.size()); }
    // Frames at or beyond the stage (0 past stage 3); may be one hand-over old.
    uint32_t pipelineStatusForStage(uint32_t stage) const;
    bool isPrerollingForStage(uint32_t stage) const;

    // Called by a stage thread that holds its current frame: parks the other
    // three stages, moves every frame beyond stage (except the minFrames
    // oldest output frames) back to it, and restarts them. Returns the
    // stage's new current frame (the first to redo), or frame when nothing
    // moved. A clean-up while it waits ends the rewind without moving frames.
    // prepare is called with the frame returned before the other stages go on:
    // what the first frame to redo must carry is in it before a later stage
    // can begin it.
    ZUVFrame *rewindFrame(ZUVFrame *frame, uint32_t stage, uint32_t minFrames, const RewindBlock &rewindBlock,
                          const std::function<void(ZUVFrame *)> &prepare = {});
    // Frames moved back by the last rewind; read and cleared.
    uint32_t rewoundFrames() { return rewoundFrames_.exchange(0); }
    // Signals the stage's semaphore n times; 0.
    int32_t resignalForStage(uint32_t stage, uint32_t n);
    void logStages() const;

    // Wakes every stage thread so that it gets no frame and ends.
    void preCleanUp();
    // After the stage threads ended: drains and releases the semaphores.
    void cleanUpWithEngine();

    // ---- state, for the engine's diagnostics and for tests ----
    uint32_t currentHead() const { return currentHead_.load(); }
    uint32_t framesForStage(uint32_t stage) const { return stages_[stage].frames.load(); }
    uint64_t totalFramesForStage(uint32_t stage) const { return stages_[stage].totalFrames.load(); }
    // Permits the stage's semaphore holds now.
    long permitsForStage(uint32_t stage) const { return ZUVDispatchSemaphoreGetValue(stages_[stage].semaphore); }
    bool suspended() const { return suspended_.load(); }
    int64_t waitTime() const { return waitTime_; }

  private:
    struct Stage {
        std::atomic<uint32_t> frames{0};
        ZUVDispatchSemaphoreRef semaphore = nullptr;
        std::atomic<int32_t> frameIndex{-1}; // ring index of the current frame, -1 for none
        std::atomic<uint64_t> totalFrames{0};
    };

    // The ring index of the stage's oldest frame, or -1.
    int32_t indexForStage(uint32_t stage) const;
    // Waits one frame period at most; true with a permit.
    bool waitOneFramePeriod(ZUVDispatchSemaphoreRef semaphore) const;
    // Waits, a frame period at a time, until a permit comes (true) or clean-up begins (false).
    bool waitUnlessCleaningUp(ZUVDispatchSemaphoreRef semaphore) const;
    void releaseSemaphores();

    std::vector<ZUVFrame::Ptr> buffer_;
    std::atomic<uint32_t> currentHead_{0};
    std::atomic<uint32_t> preRollFrames_{0};
    std::atomic<uint32_t> rewoundFrames_{0};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> cleanUp_{false};
    Stage stages_[kStages];
    ZUVDispatchSemaphoreRef suspendSemaphore_ = nullptr;
    ZUVDispatchSemaphoreRef restartSemaphore_ = nullptr;
    int32_t logLevel_ = 0;
    int64_t waitTime_ = 0;
    mutable std::mutex mutex_;
};
