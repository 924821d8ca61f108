/*
 * Four stage threads carry each frame through decoding, rendering, converting and output, taking
 * it from the pipeline and handing it back after their step. Decoding gives the frame its time and
 * feeds the video and audio tracks, rendering steps and draws the graphics, converting prepares
 * the sinks' pictures, and output waits for the frame's slot, sends it and then performs its
 * events and reports. Queued track events can rewind the pipeline, so that frames are done again.
 * Moves of the schedule are decided in decoding and kept per frame in a locked map, which
 * rendering reads and output empties.
 */
#include "engine/ZUVVantorStages.h"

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

// The order is that of the switch in stageLoop. The names also become thread names, which Linux
// limits to 15 characters.
const char *const kStageNames[ZUVFramePipeline::kStages] = {"quicktime", "render", "convert", "out"};
// The convert stage takes a frame only when this many wait for it.
constexpr uint32_t kConvertLowWatermark = 3;

// The first letter of the identifier decides which stage steps a track: "v0" gives 'v', and so
// does the live track "vl". An empty identifier gives '\0', which belongs to no stage.
char kindOf(const ZUVVantorTrack &track) {
    const std::string identifier = track.identifier();
    return identifier.empty() ? '\0' : identifier[0];
}
bool isDecodeStageTrack(const ZUVVantorTrack &track) { return kindOf(track) == 'v' || kindOf(track) == 'a'; }
bool isRenderStageTrack(const ZUVVantorTrack &track) { return kindOf(track) == 'g' || kindOf(track) == 'e'; }

} // namespace

void ZUVVantorStages::startStageThreads() {
    stagesStarted_ = true;
    for (uint32_t stage = 0; stage < ZUVFramePipeline::kStages; ++stage) {
        engine_.threads_->onThreadActive(true); // counted from the start, so that tear-down waits for it
        // The stage number is captured by value, as the loop variable changes while the thread
        // runs. The priority setting is read here, on the starting thread.
        stageThreads_[stage] = std::thread([this, stage,
                                            raise = engine_.preferences_->engineThreadPriority()] {
            pthread_setname_np(pthread_self(), kStageNames[stage]);
            // Each frame must pass every stage within its period however busy the
            // machine is. Threads started from a raised stage (the GL driver's
            // for a context the render stage makes) inherit its policy and nice value.
            zuv::threadpriority::raiseCurrentThread(raise, "turned off by the setting engineThreadPriority");
            stageLoop(stage);
        });
    }
}

// Detaching is required for a stage that did not exit: destroying a std::thread that is still
// joinable terminates the process.
void ZUVVantorStages::joinStageThreads(bool exited) {
    for (std::thread &thread : stageThreads_) {
        if (!thread.joinable()) continue;
        // A stage that never left its loop keeps running until the process ends.
        if (exited) thread.join();
        else thread.detach();
    }
}

void ZUVVantorStages::stageLoop(uint32_t stage) {
    const uint32_t lowWatermark = stage == 2 ? kConvertLowWatermark : 0;
    while (engine_.stagesRunning()) {
        ZUVFrame *frame = engine_.pipeline_->beginFrameForStage(stage, lowWatermark);
        // A null frame means that the pipeline has no more to give, and it ends the thread even
        // while stagesRunning() still holds.
        if (!frame) break;
        // The frame is captured by reference because decodeFrame may exchange it for an earlier
        // one after a rewind. endFrame must be given the frame the stage finished with, not the
        // one it began.
        guarded(std::string("Thread ") + kStageNames[stage], "a frame", [&] {
            switch (stage) {
            case 0: frame = decodeFrame(frame); break;
            case 1: renderStageFrame(frame); break;
            case 2: convertFrame(frame); break;
            default: outputFrame(frame); break;
            }
        });
        engine_.pipeline_->endFrame(frame, stage);
    }
    // Balances the count made in startStageThreads, on which tear-down waits.
    engine_.threads_->onThreadActive(false);
    ZUVCSLog("Thread %s task exiting", kStageNames[stage]);
}

// ---- decode stage -----------------------------------------------------------------------------

ZUVFrame *ZUVVantorStages::decodeFrame(ZUVFrame *frame) {
    frame->resetWithAlpha(engine_.backgroundAlpha_);
    frame->setFullRangeRGB(engine_.renderContext_->fullRangeRGB());
    // The render line advances here, once per decoded frame. The seconds since the reference are
    // read afterwards, so they belong to the new time.
    frame->timecode()->takeValues(engine_.masterClock_->advanceFrame());
    frame->setSecondsSinceReference(engine_.masterClock_->secondsSinceReference());
    // The MIDI timecode mode of this frame: one set meanwhile counts from the next.
    const int32_t broadcastMode = engine_.broadcastTimecode_.load();
    // Mode 3 takes the frame's own timecode. Modes 1 and 2 are filled in further down from a video
    // track's remaining or elapsed time.
    if (broadcastMode == 3) frame->setBroadcastTimecode(*frame->timecode());
    frame->renderAttributes()["referenceTime"] = frame->secondsSinceReference();

    // Moves are keyed by the frame's address and frames are used again, so an entry left from an
    // earlier pass would otherwise be taken for this frame's.
    timeMoveOf(frame, true); // a frame decoded afresh moves nothing yet

    std::vector<ZUVVantorTrack::Ptr> all = engine_.tracks();
    const bool prerolling = engine_.pipeline_->isPrerollingForStage(0);
    // Comes first because a rewind may replace the frame. All that follows, the wall-clock step
    // included, must work on the frame the stage really goes on with.
    if (!prerolling) frame = applyQueuedTrackEvents(frame, all);
    followWallClockStep(frame, all, prerolling);
    // After a rewind, on the frame the stage goes on with: a frame moved back is decoded afresh.
    stopStartedEvents(frame);
    if (!prerolling && engine_.switchToLiveMode_.load()) {
        switchToLiveModeAtFrame(frame);
        // Read again, since live mode may just have added the track "vl", which has to be stepped
        // and fed with this very frame.
        all = engine_.tracks();
    }
    // The exchange clears the request as it is read, so one request resets the guard once and a
    // request made afterwards waits for the next frame.
    if (engine_.disableRenderGuard_.exchange(false)) {
        std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
        engine_.renderGuard_ = ZUVVantor::RenderGuard{};
    }
    if (!prerolling) {
        bool latestTaken = false;
        ZUVPerformanceTimer timer;
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!isDecodeStageTrack(*track)) continue;
            guardedStep(*track, "its frame step", [&] { track->updateAtFrame(frame); });
            const bool video = kindOf(*track) == 'v';
            // Once a second, on frame 0, the first video track supplies the latest scheduled item.
            // Later video tracks do not overwrite it.
            if (video && !latestTaken && frame->timecode()->frames() == 0) {
                latestTaken = true;
                // The track's monitor is taken before the schedule lock elsewhere (its
                // end events), never inside it.
                ZUVProjectTimecode::Ptr latest = track->latestScheduledItem();
                std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
                engine_.latestScheduledItem_ = std::move(latest);
            }
            // The first video track decides. When it has no time to give, a default timecode is
            // set all the same, so that a later track does not step in.
            if (video && (broadcastMode == 1 || broadcastMode == 2) && !frame->hasBroadcastTimecode()) {
                const ZUVProjectTimecode::Ptr source = broadcastMode == 2 ? track->elapsed() : track->remaining();
                frame->setBroadcastTimecode(source ? *source : ZUVProjectTimecode());
            }
            guardedStep(*track, "feeding its frame", [&] { track->taskVideoMediaForFrame(frame, &timer); });
        }
        frame->setTimeQuicktime(timer.elsapsedTimeInMilliseconds());
    }
    const ZUVProjectTimecode &time = *frame->timecode();
    // The resync check runs only on the first frame of a minute, and only while no track plays an
    // item, so frames are not skipped or repeated for it in the middle of one.
    if (time.frames() == 0 && time.seconds() == 0) {
        bool playing = false;
        for (const ZUVVantorTrack::Ptr &track : all) playing = playing || track->itemPlaying();
        if (!playing) checkResyncForFrame(frame);
    }
    // Runs after the resync check, because it gives way to a count that is already set. The skips
    // are marked last, when the frame's count is final.
    followWallClockDrift(frame);
    markResyncSkips(frame);
    return frame;
}

ZUVFrame *ZUVVantorStages::applyQueuedTrackEvents(ZUVFrame *frame,
                                                  const std::vector<ZUVVantorTrack::Ptr> &all) {
    const std::vector<std::string> events = engine_.takeTrackEvents();
    if (events.empty()) return frame;
    bool rewind = false, affectsVideo = false;
    for (const ZUVVantorTrack::Ptr &track : all) {
        // A track other than video with a new playing element forces a rewind whatever the events
        // say, but on its own this sends only the render stage back.
        if (track->updatedPlayingElement() && kindOf(*track) != 'v') {
            rewind = true;
            continue;
        }
        for (const std::string &event : events) {
            // An event names its track at its end: "skiptrack g1" concerns the track "g1".
            // "unblockTime" names none and is offered to each track. Matching is not enough, as
            // the track must also react to the event.
            if (event != "unblockTime" && !event.ends_with(track->identifier())) continue;
            if (!track->reactsToEvent(event)) continue;
            rewind = true;
            if (isDecodeStageTrack(*track)) affectsVideo = true;
        }
    }
    if (!rewind) return frame;
    const float framesPerSecond = engine_.outputComponent_->displayMode()->frameRate();
    // A latency of 0.5 at 25 frames per second gives 12.5, cut to 12. A negative setting becomes
    // 0, since converting a negative float to an unsigned number is undefined.
    const auto minFrames =
        uint32_t(std::max(0.0f, engine_.preferences_->clearBufferLatency() * framesPerSecond));
    // The reports of the frames done again travel with the first of them.
    // The commands go with the first frame done again, before the stage that
    // does it again can begin it.
    ZUVFrame *redo = engine_.pipeline_->rewindFrame(
        frame, affectsVideo ? 0 : 1, minFrames,
        [this](ZUVFrame *first, ZUVFrame *moved) {
            // A wall-clock step that a frame done again had taken is taken again later.
            if (const int64_t step = timeMoveOf(moved, true).step)
                engine_.masterClock_->scheduleClock().stepTaken(-step);
            first->events().addAll(moved->events().items());
            moved->events().removeAll();
            // Started events stop once, whatever is done again.
            first->eventStops().addAll(moved->eventStops().items());
            moved->eventStops().removeAll();
        },
        [&events](ZUVFrame *first) { first->addTrackEvents(events); });
    // When only rendering is done again, the decode stage goes on with the frame it holds.
    // Otherwise the render time is set back to that of the frame done again, so that the following
    // frames count on from there.
    if (!affectsVideo) return frame;
    if (engine_.masterClock_->renderTime()) engine_.masterClock_->renderTime()->takeValues(*redo->timecode());
    return redo;
}

// Keeps a started event until stopStartedEvents hands it to the next frame the decode stage works
// on. A null event is ignored.
void ZUVVantorStages::addStartStopEvent(std::shared_ptr<ZUVFrameEventObject> event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(startStopMutex_);
    startStopEvents_.push_back(std::move(event));
}

// The event objects started earlier stop with this frame.
void ZUVVantorStages::stopStartedEvents(ZUVFrame *frame) {
    std::vector<std::shared_ptr<ZUVFrameEventObject>> stopping;
    {
        std::lock_guard<std::mutex> lock(startStopMutex_);
        // The swap empties the shared list under the lock, so an event is handed to one frame
        // only, and one added meanwhile waits for the next.
        stopping.swap(startStopEvents_);
    }
    if (!stopping.empty()) frame->eventStops().addAll(stopping);
}

// Live mode: the engine's picture becomes transparent over the live input and
// the live sound plays. With captured input (live input 4) the captured
// picture goes on air on its own track "vl", drawn under every other track,
// once the buffer has pre-rolled.
void ZUVVantorStages::switchToLiveModeAtFrame(ZUVFrame *frame) {
    const bool captured = engine_.preferences_->liveInput() == 4;
    const std::shared_ptr<ZUVLiveInputBuffer> live = engine_.liveInputBuffer();
    // While the buffer still pre-rolls, switchToLiveMode_ stays set, so the switch is tried again
    // with the next frame and neither picture nor sound changes before then.
    if (captured && live && live->preRoll()) return;
    engine_.backgroundAlpha_.store(0.0f);
    engine_.liveVolume_.store(1.0f);
    engine_.switchToLiveMode_.store(false);
    if (!captured || !live) return;
    ZUVVantorTrack::Ptr track;
    {
        // One lock covers both the search for "v0" and the insertion, so the track list cannot
        // change between them. Without "v0" the picture becomes transparent but no live track is
        // made.
        std::lock_guard<std::mutex> lock(engine_.tracksMutex_);
        const bool hasMainVideo =
            std::any_of(engine_.tracks_.begin(), engine_.tracks_.end(),
                        [](const ZUVVantorTrack::Ptr &t) { return t->identifier() == "v0"; });
        if (!hasMainVideo) return;
        track = ZUVVantorTrack::engineTrackWithIdentifier("vl", &engine_);
        engine_.tracks_.insert(engine_.tracks_.begin(), track);
    }
    track->setComposition(engine_.renderVideoStandard_);
    track->setVisible(true);
    track->setEnabled(true);
    const std::shared_ptr<ZUVVideoController> controller = live->createController();
    // The controller is set up for the track and the render context before the track receives it.
    // A null controller is passed on as it is, and no audio is started for it.
    if (controller) controller->commonSetupWithTrack(track, engine_.renderContext_.get());
    track->setVideoController(controller);
    if (controller) engine_.engineTrackStartAudioWithVideoController(*track, controller, frame);
}

// An offset of one frame either way is tolerated. With a maximum of 5, an offset of 12 becomes 5
// (frames to skip) and one of -12 becomes -5 (frames to repeat). The maximum is taken without its
// sign, as clamp needs its lower bound below the upper.
void ZUVVantorStages::checkResyncForFrame(ZUVFrame *frame) {
    const int32_t offset = engine_.offsetTimecodeFrames_.load();
    if (std::abs(offset) <= 1 || !engine_.preferences_->synchronizeTimecode()) return;
    const int32_t limit = std::abs(engine_.preferences_->maximumResyncFrames());
    frame->setResyncFrames(std::clamp(offset, -limit, limit));
}

// A count of 3 marks this frame and the two before it, as far as the pipeline still has them.
// Negative counts do not enter the loop; repeatForResync acts on them at the output.
void ZUVVantorStages::markResyncSkips(ZUVFrame *frame) {
    const int32_t count = frame->resyncFrames();
    for (int32_t back = 0; back < count; ++back) {
        ZUVFrame *skipped = back == 0 ? frame : engine_.pipeline_->previousFrameForStage(0, uint32_t(back));
        if (skipped) skipped->addFlags(ZUVVantor::kFrameFlagResyncSkip);
    }
}

// ---- render stage -----------------------------------------------------------------------------

void ZUVVantorStages::renderStageFrame(ZUVFrame *frame) {
    std::lock_guard<std::mutex> render(engine_.renderMutex_);
    engine_.schedule_->checkRemoveResource();
    const std::vector<ZUVVantorTrack::Ptr> &all = engine_.render_->currentRenderTracks();
    // During pre-roll the tracks are fed and drawn, but they are not stepped, rewound or checked
    // by the guard.
    if (!engine_.pipeline_->isPrerollingForStage(1)) {
        // The move is read without being taken, because the output stage still needs it for the
        // same frame.
        if (const int64_t step = timeMoveOf(frame, false).step)
            followTimeStepForTracks(frame, all, step, false);
        checkRenderGuard(frame, all);
        if (const uint32_t rewound = engine_.pipeline_->rewoundFrames()) {
            const bool interlaced = engine_.outputComponent_->interlaceMode() != 2;
            // Interlaced output counts two fields for each frame. 10 rewound frames at a
            // composition rate of 0.02 give 0.2, or 0.4 when interlaced. The time goes to all
            // tracks, also to those the decode stage steps.
            const double time = rewound * engine_.compositionRate() * (interlaced ? 2.0 : 1.0);
            for (const ZUVVantorTrack::Ptr &track : all)
                guardedStep(*track, "rewinding", [&] { track->rewindTime(time, rewound); });
        }
        // All graphics are stepped before the first one is fed, so feeding starts from a state in
        // which each track has reached this frame.
        for (const ZUVVantorTrack::Ptr &track : all)
            if (isRenderStageTrack(*track)) guardedStep(*track, "its frame step", [&] { track->updateAtFrame(frame); });
    }
    ZUVPerformanceTimer timer;
    for (const ZUVVantorTrack::Ptr &track : all)
        if (isRenderStageTrack(*track))
            guardedStep(*track, "feeding its frame", [&] { track->taskVideoMediaForFrame(frame, &timer); });
    engine_.render_->renderFrame(frame, all);
    frame->setTimeRender(timer.elsapsedTimeInMilliseconds());
}

// With a threshold of 3 and an all-threshold of 10, the 4th low frame in a row ejects the last
// started graphic and the 11th ejects all of them. The commands are repeated on each further low
// frame until the level recovers.
void ZUVVantorStages::checkRenderGuard(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all) {
    ZUVVantor::RenderGuard guard;
    {
        std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
        guard = engine_.renderGuard_;
    }
    const int32_t check = guard.graphicEjectPipelineCheck;
    if (check == 0) return;
    const auto level = int32_t(engine_.pipeline_->pipelineStatusForStage(1));
    // The guard arms itself only once the buffer has reached the checked level, so the low levels
    // while it first fills do not eject anything.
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
        // Infinite graphics stay, as they are not tied to an item that could be skipped.
        for (const ZUVVantorTrack::Ptr &track : all)
            if (kindOf(*track) == 'g' && !track->infinite()) frame->addTrackEvent("skiptrack " + track->identifier());
    } else if (graphicEjectCount_ > guard.graphicEjectThreshold) {
        std::string last;
        {
            std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
            last = engine_.lastStartedTrack_;
        }
        if (!last.empty()) {
            ZUVCSLog("Critical buffer status, ejecting last graphic!");
            frame->addTrackEvent("skiptrack " + last);
        }
    }
}

// ---- convert stage ----------------------------------------------------------------------------

void ZUVVantorStages::convertFrame(ZUVFrame *frame) {
    // The returned buffers are not kept here. compressForSinks asks for the same sink and frame
    // again in the output stage.
    for (const auto &sink : engine_.frameSinks())
        pixelBufferForCompressor(*sink, frame);
}

ZUVPixelBufferRef ZUVVantorStages::pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame *frame) const {
    return ZUVFrameCompressor::pixelBufferForCompressor(sink, *frame);
}

// ---- output stage -----------------------------------------------------------------------------

void ZUVVantorStages::compressForSinks(ZUVFrame *frame,
                                       const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks,
                                       bool plainPicture) {
    // Read once, so that all sinks get the same time stamp for this picture.
    const int64_t timeStamp = engine_.masterClock_->currentTimeInScale();
    const int64_t duration = engine_.masterClock_->duration();
    for (const auto &sink : sinks)
        sink->compressFrame(plainPicture ? frame->pixelBufferOut() : pixelBufferForCompressor(*sink, frame), timeStamp,
                            duration);
}

void ZUVVantorStages::outputFrame(ZUVFrame *frame) {
    const uint32_t mode = engine_.mode_.load();
    const std::vector<std::shared_ptr<ZUVFrameSink>> sinks = engine_.frameSinks();
    // In Pause the output keeps its last picture: one frame is deinterlaced and
    // sent, later frames keep the output line in step without being sent.
    const bool paused = mode == ZUVVantor::kModePause;
    // pausedPictureSent_ is set only after a picture has really gone out. A first paused frame
    // that is late or skipped therefore leaves it unset, and the next frame tries again. Leaving
    // Pause clears it for the next time.
    const bool holdPicture = paused && pausedPictureSent_;
    if (!paused) pausedPictureSent_ = false;
    if (paused && !holdPicture) {
        const int32_t interlace = engine_.outputComponent_->interlaceMode();
        if (interlace == 0 || interlace == 1) frame->deinterlace(interlace == 0);
    }
    engine_.advanceStreamingStart(frame);
    // A frame that moved the render line: the output line goes on from its
    // timecode, and the drift is measured against the moved mapping.
    if (const TimeMove move = timeMoveOf(frame, true); move.step || move.slip) {
        // Done before the lateness test and the wait, which both ask the master clock about this
        // frame. A slip alone needs no new alignment, as its frames are skipped or repeated
        // through the resync count.
        if (move.step) engine_.masterClock_->alignOutputTime(*frame);
        engine_.masterClock_->scheduleClock().movedOnAir(move.step, move.slip);
    }

    // The order of the tests matters. A resync skip must advance the clock through skipOutputFrame
    // even if the frame is late as well, while a merely late frame leaves the clock alone.
    if (frame->flags() & ZUVVantor::kFrameFlagResyncSkip) {
        frame->addFlags(ZUVVantor::kFrameFlagSkipped);
        engine_.masterClock_->skipOutputFrame();
        ZUVCSLog("Skipping frame due to resync");
    } else if (engine_.masterClock_->isOutputFrameLate(*frame)) {
        frame->addFlags(ZUVVantor::kFrameFlagSkipped);
        ZUVCSLog("Skipping frame due to lateness");
    } else if (holdPicture) {
        scheduleAudioOfFrame(frame);
        engine_.masterClock_->waitForOutputFrame(*frame);
    } else {
        scheduleAudioOfFrame(frame);
        if (engine_.delegate_) engine_.delegate_->onOutputFrame(frame, true);
        ZUVPerformanceTimer compressTimer;
        compressForSinks(frame, sinks, false);
        frame->setTimeCompressed(compressTimer.elsapsedTimeInMilliseconds());
        engine_.masterClock_->waitForOutputFrame(*frame);
        measureDrift(frame);
        ZUVPerformanceTimer outputTimer;
        for (const auto &sink : sinks) sink->sendFrame(frame);
        frame->setTimeOut(outputTimer.elsapsedTimeInMilliseconds());
        if (paused) pausedPictureSent_ = true;
    }
    // Sinks that ask for skipped frames still get them, at once and without waiting for a slot.
    if (frame->flags() & ZUVVantor::kFrameFlagSkipped) {
        std::vector<std::shared_ptr<ZUVFrameSink>> takers;
        for (const auto &sink : sinks)
            if (sink->sendFlags() & ZUVFrameSink::kSendSkippedFrames) takers.push_back(sink);
        compressForSinks(frame, takers, false);
        for (const auto &sink : takers) sink->sendFrame(frame);
    }
    // From here on skipped frames take the same path as sent ones, so their events, reports and
    // resources are not lost. The repeats come before the release, because they send this frame's
    // picture again.
    if (engine_.audioOutput_) engine_.audioOutput_->outputFrame(frame, engine_.liveVolume_.load());
    sendMIDITimecode(frame);
    if (engine_.delegate_) engine_.delegate_->onOutputFrame(frame, false);
    sendFrameMarks(frame);
    performFrameEvents(frame);
    sendFrameReports(frame);
    repeatForResync(frame, sinks);
    releaseFrameResources(frame);
    if (const auto live = engine_.liveInputBuffer()) live->flushFrame(frame);
    engine_.status_->recordFrameDiagnostics(*frame, engine_.pipeline_->isPrerollingForStage(3));
}

void ZUVVantorStages::scheduleAudioOfFrame(ZUVFrame *frame) {
    if (!engine_.audioOutput_) return;
    // The output clock and the monotonic clock read together: of a few
    // readings the one the monotonic clock brackets most tightly, so that a
    // thread put aside between the two does not move the sound.
    constexpr int kReadings = 4;
    constexpr uint64_t kTightNanoseconds = 20000;
    ZUVVideoOutputClockTime now;
    uint64_t host = 0, bracket = UINT64_MAX;
    // The reading with the narrowest bracket wins. A first bracket of 60000 ns is kept but tried
    // again; a second from 100000 to 115000 is 15000 wide, ends the loop and sets the host time to
    // its middle, 107500.
    for (int reading = 0; reading < kReadings && bracket > kTightNanoseconds; ++reading) {
        ZUVVideoOutputClockTime clock;
        const uint64_t before = zuv::audioHostTime();
        engine_.masterClock_->outputClock().getCurrentClockTime(&clock);
        const uint64_t after = zuv::audioHostTime();
        if (after - before >= bracket) continue;
        bracket = after - before;
        now = clock;
        host = before + bracket / 2;
    }
    frame->setOutputSampleTime(engine_.audioOutput_->sampleTimeOfSlot(
        engine_.masterClock_->outputSlotOfFrame(*frame), now.value, now.scale, host));
    engine_.audioOutput_->scheduleFrame(frame);
}

// The MIDI output sends the broadcast timecode the frame was given as it was
// decoded (none with MIDI timecode off, or without a video track to time).
void ZUVVantorStages::sendMIDITimecode(ZUVFrame *frame) {
    if (!engine_.midiOutputPlugin_ || !frame->hasBroadcastTimecode()) return;
    ZUVVantor::MIDITimecodeBlock block;
    ZUVCSTimecodeValue value = 0;
    zuvCSTimecode_setFramesSinceMidnight(&value, frame->broadcastTimecode()->framesSinceMidnight());
    block.timecode = value;
    // The block is a local variable, so the pointer handed to the plug-in is valid only during
    // this call.
    ZUVPlugInEngine_callPlugInSelector(engine_.plugIns_, engine_.midiOutputPlugin_,
                                       ZUV_FOURCC('s', 't', 'i', 'm'),
                                       reinterpret_cast<ZUVPlugInParams *>(&block));
}

// Scripts run in output order on the event thread; event objects act now,
// as their frame leaves.
void ZUVVantorStages::performFrameEvents(ZUVFrame *frame) {
    // The script is copied into the work, because the event thread may run it long after this
    // frame has been reset for another use.
    for (const std::string &script : frame->eventScripts().items())
        engine_.performScriptWork([this, script] { engine_.runScriptEvent(script); });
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
void ZUVVantorStages::measureDrift(ZUVFrame *frame) {
    // If the schedule reports a drift of 7 frames and the frame offset accounts for 5 of them, 2
    // are the output's own.
    ZUVScheduleClock &schedule = engine_.masterClock_->scheduleClock();
    schedule.observe();
    frame->setReferenceTimecode(engine_.masterClock_->currentTimecode().copy());
    // The frame offset ("timeOffset") moves the house clock the output is measured against.
    const int64_t drift = schedule.driftFrames(engine_.masterClock_->renderPosition(*frame->timecode())) -
                          engine_.masterClock_->frameOffsetSinceStart();
    // Clamped before it is narrowed, so that a huge drift cannot wrap round and change its sign.
    const auto offset = int32_t(std::clamp<int64_t>(drift, INT32_MIN, INT32_MAX));
    frame->setOffsetTimecodeFrames(offset);
    // The decode stage reads this value in checkResyncForFrame, which closes the loop from the
    // measured drift back to skipped or repeated frames.
    engine_.offsetTimecodeFrames_.store(offset);
    engine_.status_->checkMasterDrift(offset);
}

// Several stage threads use the map, hence the lock. A frame without an entry gives an empty move,
// which the callers read as no move.
ZUVVantorStages::TimeMove ZUVVantorStages::timeMoveOf(const ZUVFrame *frame, bool take) {
    std::lock_guard<std::mutex> lock(timeMovesMutex_);
    const auto found = timeMoves_.find(frame);
    if (found == timeMoves_.end()) return {};
    const TimeMove move = found->second;
    if (take) timeMoves_.erase(found);
    return move;
}

void ZUVVantorStages::followWallClockStep(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                          bool prerolling) {
    const ZUVScheduleClock::Step step = engine_.masterClock_->scheduleClock().pendingStep();
    if (step.frames == 0) return;
    const ZUVProjectTimecode before = *frame->timecode();
    // Without urgency the step waits for a seam: each playing item that is neither infinite nor
    // cued must end exactly at this frame. If one ends at 10:00:00:00, a step found at 09:59:58:00
    // stays pending until the frame at 10:00:00:00. Pre-roll and an urgent step do not wait.
    if (!step.atOnce && !prerolling) {
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!isDecodeStageTrack(*track) || track->infinite() || !track->itemPlaying() || track->cued()) continue;
            const ZUVProjectTimecode::Ptr end = track->currentEnd();
            if (!end || end->ticks() != before.ticks()) return; // its item goes on past this frame
        }
    }
    // The render line moves first and the frame is then stamped again from it, together with its
    // seconds and its reference time, so that the three agree before a track sees the frame.
    engine_.masterClock_->moveRenderTime(step.frames);
    frame->timecode()->takeValues(*engine_.masterClock_->renderTime());
    frame->setSecondsSinceReference(engine_.masterClock_->secondsSinceReference());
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

void ZUVVantorStages::followTimeStepForTracks(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                              int64_t step, bool decodeStage) {
    // The frame carries only its moved time, so the earlier one is worked out again. At 25 frames
    // per second, a frame at 10:00:01:00 after a step of +25 was at 10:00:00:00. Both stages get
    // the same result this way.
    ZUVProjectTimecode before = *frame->timecode();
    ZUVMasterClock::addSignedFrames(before, -step);
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (!(decodeStage ? isDecodeStageTrack(*track) : isRenderStageTrack(*track))) continue;
        guardedStep(*track, "following the wall clock", [&] { track->followTimeStepAtFrame(frame, before); });
    }
}

void ZUVVantorStages::followWallClockDrift(ZUVFrame *frame) {
    // A count that is already set has precedence. takeSlip() is then not called, so the slip is
    // not consumed and can be taken with a later frame.
    if (frame->resyncFrames() != 0) return;
    const int32_t slip = engine_.masterClock_->scheduleClock().takeSlip();
    if (slip == 0) return;
    frame->setResyncFrames(slip);
    std::lock_guard<std::mutex> lock(timeMovesMutex_);
    // Adds to the frame's entry if a wall-clock step has already made one, and creates it
    // otherwise.
    timeMoves_[frame].slip = slip;
}

void ZUVVantorStages::sendFrameMarks(ZUVFrame *frame) {
    const std::string time = ZUVVantorNodeMedia::reportText(*frame->videoTimecode());
    // If a frame carries both flags, only the unblocked time is reported.
    if (frame->flags() & ZUVVantor::kFrameFlagUnblockedTime)
        engine_.sendToServer("unblockedTime " + time);
    else if (frame->flags() & ZUVVantor::kFrameFlagSkippedTime)
        engine_.sendToServer("skippedTime " + time);
}

void ZUVVantorStages::sendFrameReports(ZUVFrame *frame) {
    const std::vector<zuv::XMLNodePtr> reports = frame->events().items();
    if (reports.empty()) return;
    zuv::XMLNodePtr frameEvents = zuv::XMLNode::element("frameEvents");
    const std::vector<ZUVVantorTrack::Ptr> all = engine_.tracks();
    for (const zuv::XMLNodePtr &report : reports) {
        if (!report) continue;
        if (report->name() == "playingNode") {
            // A locked node that is reported playing is no longer held.
            const std::string *uid = report->attribute("nodeUID");
            for (const ZUVVantorTrack::Ptr &track : all) {
                // Only the first video track that holds this node is unlocked, and a report
                // without a nodeUID unlocks none.
                if (kindOf(*track) != 'v' || !uid || track->lockedUID() != *uid) continue;
                track->setLockedUID(std::nullopt);
                break;
            }
        }
        // A copy joins the message, so the report nodes themselves stay with the frame's own list.
        frameEvents->addChild(report->copy());
    }
    engine_.sendToServer(frameEvents->XMLString());
}

void ZUVVantorStages::repeatForResync(ZUVFrame *frame,
                                      const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks) {
    const int32_t count = frame->resyncFrames();
    if (count >= 0) return;
    std::vector<std::shared_ptr<ZUVFrameSink>> takers;
    for (const auto &sink : sinks)
        if (sink->sendFlags() & ZUVFrameSink::kSendRepeatedFrames) takers.push_back(sink);
    // A count of -2 gives two repeats.
    for (int32_t i = 0; i < -count; ++i) {
        ZUVCSLog("Duplicating frame due to resync");
        // The clock moves on before the lateness test, so the test and the wait concern the
        // repeat's own slot. A repeat that is too late is not sent, but it still counts on the
        // output line.
        engine_.masterClock_->repeatOutputFrame();
        if (engine_.masterClock_->isOutputFrameLate(*frame)) continue;
        compressForSinks(frame, takers, true);
        engine_.masterClock_->waitForOutputFrame(*frame);
        for (const auto &sink : takers)
            sink->sendFrame(frame);
    }
}

// Decoders and compositions the tracks let go of are torn down on the main thread.
void ZUVVantorStages::releaseFrameResources(ZUVFrame *frame) {
    std::vector<std::shared_ptr<void>> released = frame->releaseResources().items();
    // The frame must let go of its references here, and the local ones are moved into the task.
    // Otherwise the last reference could be dropped on this thread, and the tear-down would happen
    // in the output stage.
    frame->releaseResources().removeAll();
    if (released.empty()) return;
    zuv::RunLoop::main()->performAsync([released = std::move(released)]() mutable { released.clear(); },
                                       zuv::RunLoop::CommonModes, &engine_);
}
