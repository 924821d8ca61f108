// The engine's modes and its four stage threads over the frame pipeline:
// decode (stage 0) stamps frames, applies queued track commands by rewinding
// the pipeline and steps the video and audio tracks; render (stage 1) steps
// the graphics and event tracks and draws; convert (stage 2) prepares the
// pictures the sinks want; output (stage 3) waits for each frame's slot on the
// output clock, skips late frames, repeats frames to resynchronise, feeds the
// sinks and sends the frame's reports.
#include "engine/ZUVVantor.h"
#include "engine/ZUVFrameCompressor.h"
#include "engine/ZUVTrackStepGuard.h"
#include "preview/ZUVVideoController.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTimecode.h"
#include "preview/ZUVPerformanceTimer.h"
#include "platform/base/ZUVThreadPriority.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <pthread.h>

namespace {

const char *const kStageNames[ZUVFramePipeline::kStages] = {"quicktime", "render", "convert", "out"};
// The convert stage takes a frame only when this many wait for it.
constexpr uint32_t kConvertLowWatermark = 3;

char kindOf(const ZUVVantorTrack &track) {
    const std::string identifier = track.identifier();
    return identifier.empty() ? '\0' : identifier[0];
}
bool isDecodeStageTrack(const ZUVVantorTrack &track) { return kindOf(track) == 'v' || kindOf(track) == 'a'; }
bool isRenderStageTrack(const ZUVVantorTrack &track) { return kindOf(track) == 'g' || kindOf(track) == 'e'; }

} // namespace

// ---- modes ------------------------------------------------------------------------------------

void ZUVVantor::setRenderMode(uint32_t mode) {
    switch (mode) {
    case kModePlay:
        if (mode_.load() == kModeBuilt && pipeline_) {
            if (const auto live = liveInputBuffer()) live->start();
            pipeline_->preRollWithFrames(uint32_t(std::max(preferences_->preRollFrames(), 0)));
            if (scheduleThread_)
                scheduleThread_->runLoop->performAsync([this] { scheduleLoadResources(); }, zuv::RunLoop::CommonModes,
                                                       this);
            if (!stagesStarted_) startStageThreads();
        }
        mode_.store(kModePlay);
        if (delegate_) delegate_->onRenderModeChanged("Play");
        break;
    case kModePause:
        mode_.store(kModePause);
        if (delegate_) delegate_->onRenderModeChanged("Pause");
        break;
    case kModeStop:
        mode_.store(kModeStop);
        if (delegate_) delegate_->onRenderModeChanged("Stop");
        break;
    default: mode_.store(mode); break;
    }
}

bool ZUVVantor::stagesRunning() const { return mode_.load() != kModeShuttingDown && mode_.load() != kModeFinished; }

void ZUVVantor::startStageThreads() {
    stagesStarted_ = true;
    for (uint32_t stage = 0; stage < ZUVFramePipeline::kStages; ++stage) {
        onThreadActive(true); // counted from the start, so that tear-down waits for it
        stageThreads_[stage] = std::thread([this, stage, raise = preferences_->engineThreadPriority()] {
            pthread_setname_np(pthread_self(), kStageNames[stage]);
            // Each frame must pass every stage within its period however busy the
            // machine is. Threads started from a raised stage (the GL driver's
            // for a context the render stage makes) inherit its policy and nice value.
            zuv::threadpriority::raiseCurrentThread(raise, "turned off by the setting engineThreadPriority");
            stageLoop(stage);
        });
    }
}

void ZUVVantor::joinStageThreads(bool exited) {
    for (std::thread &thread : stageThreads_) {
        if (!thread.joinable()) continue;
        // A stage that never left its loop keeps running until the process ends.
        if (exited) thread.join();
        else thread.detach();
    }
}

void ZUVVantor::setLastStartedTrack(const std::string &identifier) {
    std::lock_guard<std::mutex> lock(scheduleMutex_);
    lastStartedTrack_ = identifier;
}

ZUVProjectTimecode::Ptr ZUVVantor::latestScheduledItem() const {
    std::lock_guard<std::mutex> lock(scheduleMutex_);
    return latestScheduledItem_;
}

void ZUVVantor::stageLoop(uint32_t stage) {
    const uint32_t lowWatermark = stage == 2 ? kConvertLowWatermark : 0;
    while (stagesRunning()) {
        ZUVFrame *frame = pipeline_->beginFrameForStage(stage, lowWatermark);
        if (!frame) break;
        guarded(std::string("Thread ") + kStageNames[stage], "a frame", [&] {
            switch (stage) {
            case 0: frame = decodeFrame(frame); break;
            case 1: renderStageFrame(frame); break;
            case 2: convertFrame(frame); break;
            default: outputFrame(frame); break;
            }
        });
        pipeline_->endFrame(frame, stage);
    }
    onThreadActive(false);
    ZUVCSLog("Thread %s task exiting", kStageNames[stage]);
}

// ---- decode stage -----------------------------------------------------------------------------

ZUVFrame *ZUVVantor::decodeFrame(ZUVFrame *frame) {
    frame->resetWithAlpha(backgroundAlpha_);
    frame->setFullRangeRGB(renderContext_->fullRangeRGB());
    frame->timecode()->takeValues(masterClock_->advanceFrame());
    frame->setSecondsSinceReference(masterClock_->secondsSinceReference());
    // The MIDI timecode mode of this frame: one set meanwhile counts from the next.
    const int32_t broadcastMode = broadcastTimecode_.load();
    if (broadcastMode == 3) frame->setBroadcastTimecode(*frame->timecode());
    frame->renderAttributes()["referenceTime"] = frame->secondsSinceReference();

    timeMoveOf(frame, true); // a frame decoded afresh moves nothing yet

    std::vector<ZUVVantorTrack::Ptr> all = tracks();
    const bool prerolling = pipeline_->isPrerollingForStage(0);
    if (!prerolling) frame = applyQueuedTrackEvents(frame, all);
    followWallClockStep(frame, all, prerolling);
    // After a rewind, on the frame the stage goes on with: a frame moved back is decoded afresh.
    stopStartedEvents(frame);
    if (!prerolling && switchToLiveMode_.load()) {
        switchToLiveModeAtFrame(frame);
        all = tracks();
    }
    if (disableRenderGuard_.exchange(false)) {
        std::lock_guard<std::mutex> lock(scheduleMutex_);
        renderGuard_ = RenderGuard{};
    }
    if (!prerolling) {
        bool latestTaken = false;
        ZUVPerformanceTimer timer;
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!isDecodeStageTrack(*track)) continue;
            guardedStep(*track, "its frame step", [&] { track->updateAtFrame(frame); });
            const bool video = kindOf(*track) == 'v';
            if (video && !latestTaken && frame->timecode()->frames() == 0) {
                latestTaken = true;
                // The track's monitor is taken before the schedule lock elsewhere (its
                // end events), never inside it.
                ZUVProjectTimecode::Ptr latest = track->latestScheduledItem();
                std::lock_guard<std::mutex> lock(scheduleMutex_);
                latestScheduledItem_ = std::move(latest);
            }
            if (video && (broadcastMode == 1 || broadcastMode == 2) && !frame->hasBroadcastTimecode()) {
                const ZUVProjectTimecode::Ptr source = broadcastMode == 2 ? track->elapsed() : track->remaining();
                frame->setBroadcastTimecode(source ? *source : ZUVProjectTimecode());
            }
            guardedStep(*track, "feeding its frame", [&] { track->taskVideoMediaForFrame(frame, &timer); });
        }
        frame->setTimeQuicktime(timer.elsapsedTimeInMilliseconds());
    }
    const ZUVProjectTimecode &time = *frame->timecode();
    if (time.frames() == 0 && time.seconds() == 0) {
        bool playing = false;
        for (const ZUVVantorTrack::Ptr &track : all) playing = playing || track->itemPlaying();
        if (!playing) checkResyncForFrame(frame);
    }
    followWallClockDrift(frame);
    markResyncSkips(frame);
    return frame;
}

ZUVFrame *ZUVVantor::applyQueuedTrackEvents(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all) {
    const std::vector<std::string> events = takeTrackEvents();
    if (events.empty()) return frame;
    bool rewind = false, affectsVideo = false;
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (track->updatedPlayingElement() && kindOf(*track) != 'v') {
            rewind = true;
            continue;
        }
        for (const std::string &event : events) {
            if (event != "unblockTime" && !event.ends_with(track->identifier())) continue;
            if (!track->reactsToEvent(event)) continue;
            rewind = true;
            if (isDecodeStageTrack(*track)) affectsVideo = true;
        }
    }
    if (!rewind) return frame;
    const float framesPerSecond = outputComponent_->displayMode()->frameRate();
    const auto minFrames = uint32_t(std::max(0.0f, preferences_->clearBufferLatency() * framesPerSecond));
    // The reports of the frames done again travel with the first of them.
    // The commands go with the first frame done again, before the stage that
    // does it again can begin it.
    ZUVFrame *redo = pipeline_->rewindFrame(
        frame, affectsVideo ? 0 : 1, minFrames,
        [this](ZUVFrame *first, ZUVFrame *moved) {
            // A wall-clock step that a frame done again had taken is taken again later.
            if (const int64_t step = timeMoveOf(moved, true).step) masterClock_->scheduleClock().stepTaken(-step);
            first->events().addAll(moved->events().items());
            moved->events().removeAll();
            // Started events stop once, whatever is done again.
            first->eventStops().addAll(moved->eventStops().items());
            moved->eventStops().removeAll();
        },
        [&events](ZUVFrame *first) { first->addTrackEvents(events); });
    if (!affectsVideo) return frame;
    if (masterClock_->renderTime()) masterClock_->renderTime()->takeValues(*redo->timecode());
    return redo;
}

void ZUVVantor::addStartStopEvent(std::shared_ptr<ZUVFrameEventObject> event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(startStopMutex_);
    startStopEvents_.push_back(std::move(event));
}

// The event objects started earlier stop with this frame.
void ZUVVantor::stopStartedEvents(ZUVFrame *frame) {
    std::vector<std::shared_ptr<ZUVFrameEventObject>> stopping;
    {
        std::lock_guard<std::mutex> lock(startStopMutex_);
        stopping.swap(startStopEvents_);
    }
    if (!stopping.empty()) frame->eventStops().addAll(stopping);
}

void ZUVVantor::setLiveInputBuffer(std::shared_ptr<ZUVLiveInputBuffer> buffer) {
    std::lock_guard<std::mutex> lock(liveInputMutex_);
    liveInputBuffer_ = std::move(buffer);
}

std::shared_ptr<ZUVLiveInputBuffer> ZUVVantor::liveInputBuffer() const {
    std::lock_guard<std::mutex> lock(liveInputMutex_);
    return liveInputBuffer_;
}

// Live mode: the engine's picture becomes transparent over the live input and
// the live sound plays. With captured input (live input 4) the captured
// picture goes on air on its own track "vl", drawn under every other track,
// once the buffer has pre-rolled.
void ZUVVantor::switchToLiveModeAtFrame(ZUVFrame *frame) {
    const bool captured = preferences_->liveInput() == 4;
    const std::shared_ptr<ZUVLiveInputBuffer> live = liveInputBuffer();
    if (captured && live && live->preRoll()) return;
    backgroundAlpha_.store(0.0f);
    liveVolume_.store(1.0f);
    switchToLiveMode_.store(false);
    if (!captured || !live) return;
    ZUVVantorTrack::Ptr track;
    {
        std::lock_guard<std::mutex> lock(tracksMutex_);
        const bool hasMainVideo = std::any_of(tracks_.begin(), tracks_.end(),
                                              [](const ZUVVantorTrack::Ptr &t) { return t->identifier() == "v0"; });
        if (!hasMainVideo) return;
        track = ZUVVantorTrack::engineTrackWithIdentifier("vl", this);
        tracks_.insert(tracks_.begin(), track);
    }
    track->setComposition(renderVideoStandard_);
    track->setVisible(true);
    track->setEnabled(true);
    const std::shared_ptr<ZUVVideoController> controller = live->createController();
    if (controller) controller->commonSetupWithTrack(track, renderContext_.get());
    track->setVideoController(controller);
    if (controller) engineTrackStartAudioWithVideoController(*track, controller, frame);
}

void ZUVVantor::checkResyncForFrame(ZUVFrame *frame) {
    const int32_t offset = offsetTimecodeFrames_.load();
    if (std::abs(offset) <= 1 || !preferences_->synchronizeTimecode()) return;
    const int32_t limit = std::abs(preferences_->maximumResyncFrames());
    frame->setResyncFrames(std::clamp(offset, -limit, limit));
}

void ZUVVantor::markResyncSkips(ZUVFrame *frame) {
    const int32_t count = frame->resyncFrames();
    for (int32_t back = 0; back < count; ++back) {
        ZUVFrame *skipped = back == 0 ? frame : pipeline_->previousFrameForStage(0, uint32_t(back));
        if (skipped) skipped->addFlags(kFrameFlagResyncSkip);
    }
}

// ---- render stage -----------------------------------------------------------------------------

void ZUVVantor::renderStageFrame(ZUVFrame *frame) {
    std::lock_guard<std::mutex> render(renderMutex_);
    checkRemoveResource();
    const std::vector<ZUVVantorTrack::Ptr> &all = currentRenderTracks();
    if (!pipeline_->isPrerollingForStage(1)) {
        if (const int64_t step = timeMoveOf(frame, false).step) followTimeStepForTracks(frame, all, step, false);
        checkRenderGuard(frame, all);
        if (const uint32_t rewound = pipeline_->rewoundFrames()) {
            const bool interlaced = outputComponent_->interlaceMode() != 2;
            const double time = rewound * compositionRate() * (interlaced ? 2.0 : 1.0);
            for (const ZUVVantorTrack::Ptr &track : all)
                guardedStep(*track, "rewinding", [&] { track->rewindTime(time, rewound); });
        }
        for (const ZUVVantorTrack::Ptr &track : all)
            if (isRenderStageTrack(*track)) guardedStep(*track, "its frame step", [&] { track->updateAtFrame(frame); });
    }
    ZUVPerformanceTimer timer;
    for (const ZUVVantorTrack::Ptr &track : all)
        if (isRenderStageTrack(*track))
            guardedStep(*track, "feeding its frame", [&] { track->taskVideoMediaForFrame(frame, &timer); });
    renderFrame(frame, all);
    frame->setTimeRender(timer.elsapsedTimeInMilliseconds());
}

void ZUVVantor::checkRenderGuard(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all) {
    RenderGuard guard;
    {
        std::lock_guard<std::mutex> lock(scheduleMutex_);
        guard = renderGuard_;
    }
    const int32_t check = guard.graphicEjectPipelineCheck;
    if (check == 0) return;
    const auto level = int32_t(pipeline_->pipelineStatusForStage(1));
    if (!graphicEjectArmed_) {
        graphicEjectArmed_ = level >= check;
        return;
    }
    if (level >= check) {
        graphicEjectCount_ = 0;
        return;
    }
    ++graphicEjectCount_;
    if (graphicEjectCount_ > guard.graphicEjectAllThreshold) {
        ZUVCSLog("Critical buffer status, ejecting all graphics!");
        for (const ZUVVantorTrack::Ptr &track : all)
            if (kindOf(*track) == 'g' && !track->infinite()) frame->addTrackEvent("skiptrack " + track->identifier());
    } else if (graphicEjectCount_ > guard.graphicEjectThreshold) {
        std::string last;
        {
            std::lock_guard<std::mutex> lock(scheduleMutex_);
            last = lastStartedTrack_;
        }
        if (!last.empty()) {
            ZUVCSLog("Critical buffer status, ejecting last graphic!");
            frame->addTrackEvent("skiptrack " + last);
        }
    }
}

double ZUVVantor::compositionRate() const { return compositionRate_; }

// ---- convert stage ----------------------------------------------------------------------------

void ZUVVantor::convertFrame(ZUVFrame *frame) {
    for (const auto &sink : frameSinks()) pixelBufferForCompressor(*sink, frame);
}

ZUVPixelBufferRef ZUVVantor::pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame *frame) const {
    return ZUVFrameCompressor::pixelBufferForCompressor(sink, *frame);
}

void ZUVVantor::addFrameSink(std::shared_ptr<ZUVFrameSink> sink) {
    std::lock_guard<std::mutex> lock(sinksMutex_);
    if (sink) frameSinks_.push_back(std::move(sink));
}

std::vector<std::shared_ptr<ZUVFrameSink>> ZUVVantor::frameSinks() const {
    std::lock_guard<std::mutex> lock(sinksMutex_);
    return frameSinks_;
}

// ---- output stage -----------------------------------------------------------------------------

void ZUVVantor::compressForSinks(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks,
                                 bool plainPicture) {
    const int64_t timeStamp = masterClock_->currentTimeInScale();
    const int64_t duration = masterClock_->duration();
    for (const auto &sink : sinks)
        sink->compressFrame(plainPicture ? frame->pixelBufferOut() : pixelBufferForCompressor(*sink, frame), timeStamp,
                            duration);
}

void ZUVVantor::outputFrame(ZUVFrame *frame) {
    const uint32_t mode = mode_.load();
    const std::vector<std::shared_ptr<ZUVFrameSink>> sinks = frameSinks();
    // In Pause the output keeps its last picture: one frame is deinterlaced and
    // sent, later frames keep the output line in step without being sent.
    const bool paused = mode == kModePause;
    const bool holdPicture = paused && pausedPictureSent_;
    if (!paused) pausedPictureSent_ = false;
    if (paused && !holdPicture) {
        const int32_t interlace = outputComponent_->interlaceMode();
        if (interlace == 0 || interlace == 1) frame->deinterlace(interlace == 0);
    }
    advanceStreamingStart(frame);
    // A frame that moved the render line: the output line goes on from its
    // timecode, and the drift is measured against the moved mapping.
    if (const TimeMove move = timeMoveOf(frame, true); move.step || move.slip) {
        if (move.step) masterClock_->alignOutputTime(*frame);
        masterClock_->scheduleClock().movedOnAir(move.step, move.slip);
    }

    if (frame->flags() & kFrameFlagResyncSkip) {
        frame->addFlags(kFrameFlagSkipped);
        masterClock_->skipOutputFrame();
        ZUVCSLog("Skipping frame due to resync");
    } else if (masterClock_->isOutputFrameLate(*frame)) {
        frame->addFlags(kFrameFlagSkipped);
        ZUVCSLog("Skipping frame due to lateness");
    } else if (holdPicture) {
        scheduleAudioOfFrame(frame);
        masterClock_->waitForOutputFrame(*frame);
    } else {
        scheduleAudioOfFrame(frame);
        if (delegate_) delegate_->onOutputFrame(frame, true);
        ZUVPerformanceTimer compressTimer;
        compressForSinks(frame, sinks, false);
        frame->setTimeCompressed(compressTimer.elsapsedTimeInMilliseconds());
        masterClock_->waitForOutputFrame(*frame);
        measureDrift(frame);
        ZUVPerformanceTimer outputTimer;
        for (const auto &sink : sinks) sink->sendFrame(frame);
        frame->setTimeOut(outputTimer.elsapsedTimeInMilliseconds());
        if (paused) pausedPictureSent_ = true;
    }
    if (frame->flags() & kFrameFlagSkipped) {
        std::vector<std::shared_ptr<ZUVFrameSink>> takers;
        for (const auto &sink : sinks)
            if (sink->sendFlags() & ZUVFrameSink::kSendSkippedFrames) takers.push_back(sink);
        compressForSinks(frame, takers, false);
        for (const auto &sink : takers) sink->sendFrame(frame);
    }
    if (audioOutput_) audioOutput_->outputFrame(frame, liveVolume_.load());
    sendMIDITimecode(frame);
    if (delegate_) delegate_->onOutputFrame(frame, false);
    sendFrameMarks(frame);
    performFrameEvents(frame);
    sendFrameReports(frame);
    repeatForResync(frame, sinks);
    releaseFrameResources(frame);
    if (const auto live = liveInputBuffer()) live->flushFrame(frame);
    recordFrameDiagnostics(*frame, pipeline_->isPrerollingForStage(3));
}

void ZUVVantor::scheduleAudioOfFrame(ZUVFrame *frame) {
    if (!audioOutput_) return;
    // The output clock and the monotonic clock read together: of a few
    // readings the one the monotonic clock brackets most tightly, so that a
    // thread put aside between the two does not move the sound.
    constexpr int kReadings = 4;
    constexpr uint64_t kTightNanoseconds = 20000;
    ZUVVideoOutputClockTime now;
    uint64_t host = 0, bracket = UINT64_MAX;
    for (int reading = 0; reading < kReadings && bracket > kTightNanoseconds; ++reading) {
        ZUVVideoOutputClockTime clock;
        const uint64_t before = zuv::audioHostTime();
        masterClock_->outputClock().getCurrentClockTime(&clock);
        const uint64_t after = zuv::audioHostTime();
        if (after - before >= bracket) continue;
        bracket = after - before;
        now = clock;
        host = before + bracket / 2;
    }
    frame->setOutputSampleTime(
        audioOutput_->sampleTimeOfSlot(masterClock_->outputSlotOfFrame(*frame), now.value, now.scale, host));
    audioOutput_->scheduleFrame(frame);
}

// The MIDI output sends the broadcast timecode the frame was given as it was
// decoded (none with MIDI timecode off, or without a video track to time).
void ZUVVantor::sendMIDITimecode(ZUVFrame *frame) {
    if (!midiOutputPlugin_ || !frame->hasBroadcastTimecode()) return;
    MIDITimecodeBlock block;
    ZUVCSTimecodeValue value = 0;
    zuvCSTimecode_setFramesSinceMidnight(&value, frame->broadcastTimecode()->framesSinceMidnight());
    block.timecode = value;
    ZUVPlugInEngine_callPlugInSelector(plugIns_, midiOutputPlugin_, ZUV_FOURCC('s', 't', 'i', 'm'),
                                       reinterpret_cast<ZUVPlugInParams *>(&block));
}

// Scripts run in output order on the event thread; event objects act now,
// as their frame leaves.
void ZUVVantor::performFrameEvents(ZUVFrame *frame) {
    for (const std::string &script : frame->eventScripts().items())
        performScriptWork([this, script] { runScriptEvent(script); });
    for (const auto &event : frame->eventStarts().items())
        if (event) guarded("An event", "its start", [&] { event->trigger(true); });
    for (const auto &event : frame->eventStops().items()) {
        if (!event) continue;
        guarded("An event", "its stop", [&] {
            event->trigger(false);
            event->cleanUp();
        });
    }
}

// The drift is the output's own, against the schedule's mapping onto the
// monotonic clock: a step of the wall clock is followed, not drift.
void ZUVVantor::measureDrift(ZUVFrame *frame) {
    ZUVScheduleClock &schedule = masterClock_->scheduleClock();
    schedule.observe();
    frame->setReferenceTimecode(masterClock_->currentTimecode().copy());
    // The frame offset ("timeOffset") moves the house clock the output is measured against.
    const int64_t drift =
        schedule.driftFrames(masterClock_->renderPosition(*frame->timecode())) - masterClock_->frameOffsetSinceStart();
    const auto offset = int32_t(std::clamp<int64_t>(drift, INT32_MIN, INT32_MAX));
    frame->setOffsetTimecodeFrames(offset);
    offsetTimecodeFrames_.store(offset);
    checkMasterDrift(offset);
}

ZUVVantor::TimeMove ZUVVantor::timeMoveOf(const ZUVFrame *frame, bool take) {
    std::lock_guard<std::mutex> lock(timeMovesMutex_);
    const auto found = timeMoves_.find(frame);
    if (found == timeMoves_.end()) return {};
    const TimeMove move = found->second;
    if (take) timeMoves_.erase(found);
    return move;
}

void ZUVVantor::followWallClockStep(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, bool prerolling) {
    const ZUVScheduleClock::Step step = masterClock_->scheduleClock().pendingStep();
    if (step.frames == 0) return;
    const ZUVProjectTimecode before = *frame->timecode();
    if (!step.atOnce && !prerolling) {
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!isDecodeStageTrack(*track) || track->infinite() || !track->itemPlaying() || track->cued()) continue;
            const ZUVProjectTimecode::Ptr end = track->currentEnd();
            if (!end || end->ticks() != before.ticks()) return; // its item goes on past this frame
        }
    }
    masterClock_->moveRenderTime(step.frames);
    frame->timecode()->takeValues(*masterClock_->renderTime());
    frame->setSecondsSinceReference(masterClock_->secondsSinceReference());
    frame->renderAttributes()["referenceTime"] = frame->secondsSinceReference();
    // Before the tracks step, only the frame's own timecode can have been given.
    if (frame->hasBroadcastTimecode()) frame->setBroadcastTimecode(*frame->timecode());
    ZUVCSLog("The schedule moved by %+.3f s to follow the wall clock: %s is now %s",
             double(step.frames) / ZUVProjectTimecode::realFramesPerSecond(), before.description().c_str(),
             frame->timecode()->description().c_str());
    {
        std::lock_guard<std::mutex> lock(timeMovesMutex_);
        timeMoves_[frame].step = step.frames;
    }
    if (!prerolling) followTimeStepForTracks(frame, all, step.frames, true);
}

void ZUVVantor::followTimeStepForTracks(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, int64_t step,
                                        bool decodeStage) {
    ZUVProjectTimecode before = *frame->timecode();
    ZUVMasterClock::addSignedFrames(before, -step);
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (!(decodeStage ? isDecodeStageTrack(*track) : isRenderStageTrack(*track))) continue;
        guardedStep(*track, "following the wall clock", [&] { track->followTimeStepAtFrame(frame, before); });
    }
}

void ZUVVantor::followWallClockDrift(ZUVFrame *frame) {
    if (frame->resyncFrames() != 0) return;
    const int32_t slip = masterClock_->scheduleClock().takeSlip();
    if (slip == 0) return;
    frame->setResyncFrames(slip);
    std::lock_guard<std::mutex> lock(timeMovesMutex_);
    timeMoves_[frame].slip = slip;
}

void ZUVVantor::sendFrameMarks(ZUVFrame *frame) {
    const std::string time = reportText(*frame->videoTimecode());
    if (frame->flags() & kFrameFlagUnblockedTime) sendToServer("unblockedTime " + time);
    else if (frame->flags() & kFrameFlagSkippedTime) sendToServer("skippedTime " + time);
}

void ZUVVantor::sendFrameReports(ZUVFrame *frame) {
    const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
    if (reports.empty()) return;
    zuv::XMLNodePtr frameEvents = zuv::XMLNode::element("frameEvents");
    const std::vector<ZUVVantorTrack::Ptr> all = tracks();
    for (const zuv::XMLNodePtr &report : reports) {
        if (!report) continue;
        if (report->name() == "playingNode") {
            // A locked node that is reported playing is no longer held.
            const std::string *uid = report->attribute("nodeUID");
            for (const ZUVVantorTrack::Ptr &track : all) {
                if (kindOf(*track) != 'v' || !uid || track->lockedUID() != *uid) continue;
                track->setLockedUID(std::nullopt);
                break;
            }
        }
        frameEvents->addChild(report->copy());
    }
    sendToServer(frameEvents->XMLString());
}

void ZUVVantor::sendToServer(const std::string &text) {
    if (netService_) netService_->writeString(text);
}

void ZUVVantor::repeatForResync(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks) {
    const int32_t count = frame->resyncFrames();
    if (count >= 0) return;
    std::vector<std::shared_ptr<ZUVFrameSink>> takers;
    for (const auto &sink : sinks)
        if (sink->sendFlags() & ZUVFrameSink::kSendRepeatedFrames) takers.push_back(sink);
    for (int32_t i = 0; i < -count; ++i) {
        ZUVCSLog("Duplicating frame due to resync");
        masterClock_->repeatOutputFrame();
        if (masterClock_->isOutputFrameLate(*frame)) continue;
        compressForSinks(frame, takers, true);
        masterClock_->waitForOutputFrame(*frame);
        for (const auto &sink : takers) sink->sendFrame(frame);
    }
}

// Decoders and compositions the tracks let go of are torn down on the main thread.
void ZUVVantor::releaseFrameResources(ZUVFrame *frame) {
    std::vector<std::shared_ptr<void>> released = frame->releaseResources().items();
    frame->releaseResources().removeAll();
    if (released.empty()) return;
    zuv::RunLoop::main()->performAsync([released = std::move(released)]() mutable { released.clear(); },
                                       zuv::RunLoop::CommonModes, this);
}
