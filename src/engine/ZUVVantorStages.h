// ZUVVantorStages: the engine's four stage threads over the frame pipeline.
// Decode (stage 0) stamps frames, follows the wall clock, applies queued
// track commands by rewinding the pipeline and steps the video and audio
// tracks; render (stage 1) steps the graphics and event tracks and draws;
// convert (stage 2) prepares the pictures the sinks want; output (stage 3)
// waits for each frame's slot on the output clock, skips late frames, repeats
// frames to resynchronise, feeds the sinks and sends the frame's reports.
// Each stage's own state is touched by its thread only; what two stages share
// has its lock.
#pragma once

#include "engine/ZUVFramePipeline.h"
#include "engine/ZUVFrameSink.h"
#include "engine/ZUVVantorTrack.h"
#include "platform/base/zuv_export.h"
#include "preview/ZUVFrame.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ZUVVantor;

class ZUV_EXPORT ZUVVantorStages {
  public:
    explicit ZUVVantorStages(ZUVVantor &engine) : engine_(engine) {}
    ZUVVantorStages(const ZUVVantorStages &) = delete;
    ZUVVantorStages &operator=(const ZUVVantorStages &) = delete;

    // The first Play starts the four threads (counted among the engine's).
    void startStageThreads();
    bool stagesStarted() const { return stagesStarted_; }
    // Tear-down: joined when they left their loops, else left to the process's end.
    void joinStageThreads(bool exited);

    // One frame of a stage, as its thread does it. decodeFrame answers the
    // frame the stage goes on with (another one after a rewind).
    ZUVFrame *decodeFrame(ZUVFrame *frame);
    void renderStageFrame(ZUVFrame *frame);
    void convertFrame(ZUVFrame *frame);
    void outputFrame(ZUVFrame *frame);
    // The frame's resync count from the measured drift, when resynchronising is on.
    void checkResyncForFrame(ZUVFrame *frame);
    // A positive resync count marks the frame and the ones decoded before it for skipping.
    void markResyncSkips(ZUVFrame *frame);
    // The picture the sink wants of the frame.
    ZUVPixelBufferRef pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame *frame) const;
    // Started event objects the next decoded frame stops (its eventStops).
    void addStartStopEvent(std::shared_ptr<ZUVFrameEventObject> event);

  private:
    // How a frame moved the render line to follow the wall clock: by a step
    // (frames), or by a slip of a frame for its drift (+1 skipped, -1 repeated).
    struct TimeMove {
        int64_t step = 0;
        int32_t slip = 0;
    };
    void stageLoop(uint32_t stage);
    ZUVFrame *applyQueuedTrackEvents(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    void checkRenderGuard(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    void compressForSinks(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks,
                          bool plainPicture);
    // Before the frame's slot: the audio output's sample time of the slot goes
    // with the frame, and its sound starts and stops there.
    void scheduleAudioOfFrame(ZUVFrame *frame);
    void measureDrift(ZUVFrame *frame);
    // Decode stage: a wall-clock step not followed yet is taken at this frame
    // when the frame is a cut (no video or audio item goes on past it), or at
    // once when it is as large as the setting: the frame's timecode moves and
    // the tracks take the playlist up at the new time.
    void followWallClockStep(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, bool prerolling);
    // Decode stage: a frame of the wall clock's drift is followed by a slip.
    void followWallClockDrift(ZUVFrame *frame);
    // The tracks of the stage follow the step the frame made.
    void followTimeStepForTracks(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, int64_t step,
                                 bool decodeStage);
    // The frame's move (none when it made none); taken, the record is gone.
    TimeMove timeMoveOf(const ZUVFrame *frame, bool take);
    void sendFrameReports(ZUVFrame *frame);
    void repeatForResync(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks);
    void releaseFrameResources(ZUVFrame *frame);
    void switchToLiveModeAtFrame(ZUVFrame *frame);
    void stopStartedEvents(ZUVFrame *frame);
    void sendMIDITimecode(ZUVFrame *frame);
    void sendFrameMarks(ZUVFrame *frame);
    void performFrameEvents(ZUVFrame *frame);

    ZUVVantor &engine_;
    std::thread stageThreads_[ZUVFramePipeline::kStages];
    bool stagesStarted_ = false;
    // The frames between the decode and the output stage that moved the render line.
    std::mutex timeMovesMutex_;
    std::map<const ZUVFrame *, TimeMove> timeMoves_;
    std::mutex startStopMutex_;
    std::vector<std::shared_ptr<ZUVFrameEventObject>> startStopEvents_;
    bool graphicEjectArmed_ = false; // render stage only
    int32_t graphicEjectCount_ = 0;
    bool pausedPictureSent_ = false; // output stage only
};
