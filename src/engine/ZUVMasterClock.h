// ZUVMasterClock: the engine's two time lines. The render line gives every
// new frame of the decode stage its timecode: it starts at the reference
// timecode when playback starts and then advances exactly one frame per frame.
// The output line follows the output device's clock: the output stage waits
// on it for each frame's slot, counts slots that have passed and repeats
// slots to hold the line back.
//
// The reference timecode (the house time of day) comes from a timecode
// plug-in chosen by the setting referenceTimecodeType: "LtcReader" (LTC on an
// audio input), "AJA Video Output" (LTC read by the card) or
// "ClockTimecodePlugIn" (the computer's time of day), else from the computer's
// clock directly.
//
// The output line is paced by the output clock, which counts on the monotonic
// clock; the render line's timecodes are the schedule's wall time mapped onto
// it (ZUVScheduleClock): a step of the wall clock moves the render line as a
// whole, at a cut or at once, and never the output line's pace.
//
// Threads: advanceFrame, renderTime and secondsSinceReference belong to the
// decode stage; the output waits, late checks, skips and repeats to the
// output stage. currentTimecode, outputTime, currentTimeInScale and the frame
// offset may be used from any thread.
#pragma once

#include "preview/ZUVFrame.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVScheduleClock.h"
#include "engine/ZUVVideoOutputClock.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ZUVVantorPreferences;

class ZUV_EXPORT ZUVMasterClock {
  public:
    // Where the reference timecode comes from (the setting referenceTimecodeType).
    enum : int32_t { kReferenceLTCAudio = 1, kReferenceLTCAJA = 2 };

    // What the engine hands over: its settings (output component, audio
    // device, reference type and LTC input) and pre-roll frames; the timecode
    // plug-ins are looked up in the plug-in engine.
    static std::unique_ptr<ZUVMasterClock> initWithEngine(const ZUVVantorPreferences &settings, int32_t preRollFrames,
                                                          ZUVPlugInEngine *plugIns = &g_plugin_engine);
    // Over a given output clock; opens the reference timecode source. The
    // schedule's time base reads the clocks given, and follows a wall-clock
    // step of stepAtOnceSeconds or more at once.
    ZUVMasterClock(std::unique_ptr<ZUVVideoOutputClock> outputClock, int32_t preRollFrames,
                   int32_t referenceTimecodeType, zuv::AudioDeviceID ltcAudioInputDevice,
                   ZUVPlugInEngine *plugIns = &g_plugin_engine, double stepAtOnceSeconds = 60,
                   ZUVScheduleClock::Clocks clocks = ZUVScheduleClock::systemClocks());
    // The timecode plug-in instance is not freed.
    ~ZUVMasterClock() = default;
    ZUVMasterClock(const ZUVMasterClock &) = delete;
    ZUVMasterClock &operator=(const ZUVMasterClock &) = delete;

    // False only when a timecode plug-in exists and its query fails.
    bool hasTimecode();
    // The reference timecode of now: the computer's date and time, its time of
    // day replaced by the plug-in's, moved by the frame offset.
    ZUVProjectTimecode currentTimecode();

    // ---- render line (decode stage) ----
    // The timecode of the next frame: the first is the reference timecode
    // plus the pre-roll frames, every later one the one before plus a frame.
    ZUVProjectTimecode advanceFrame();
    // The live render time (null before the first advanceFrame). The engine
    // moves it back after a pipeline rewind; advanceFrame goes on from there.
    const ZUVProjectTimecode::Ptr &renderTime() const { return renderTime_; }
    // The frame of the last advanceFrame in seconds since 1 January 2001.
    double secondsSinceReference() const { return secondsSinceReference_.load(); }
    // One frame duration per advanceFrame, in the output clock's time scale.
    int64_t currentTimeInScale() const { return currentTimeInScale_.load(); }
    // Moves the render line (and the frame of the last advanceFrame with it)
    // by whole frames, to follow a step of the wall clock.
    void moveRenderTime(int64_t frames);
    // Moves the timecode by frames, either way.
    static void addSignedFrames(ZUVProjectTimecode &timecode, int64_t frames);
    // Frames from the render line's first frame to the timecode.
    int64_t renderPosition(const ZUVProjectTimecode &timecode) const;
    // The schedule's time base: the wall time mapped onto the monotonic clock.
    ZUVScheduleClock &scheduleClock() { return scheduleClock_; }

    // ---- output line (output stage) ----
    // Blocks until the slot of the frame's timecode begins; the first call
    // aligns the output line to the frame after one device tick.
    void waitForOutputFrame(const ZUVFrame &frame);
    // True when the frame's slot has passed: before the first output when the
    // reference time has reached the frame's timecode, later when the output
    // clock's next slot has begun (the slot is then counted as passed).
    bool isOutputFrameLate(const ZUVFrame &frame);
    // The output clock's value of the slot in which waitForOutputFrame will
    // let the frame go: the next slot, or as many later as the output line
    // still has to go to reach the frame's timecode.
    uint64_t outputSlotOfFrame(const ZUVFrame &frame) const;
    // The output line moves one frame on without waiting.
    void skipOutputFrame();
    // The output line moves one frame back, so that the frame is sent again.
    void repeatOutputFrame();
    // The output line goes on at the frame, whose timecode the render line
    // moved: the next wait is for the frame's slot, one device tick on.
    void alignOutputTime(const ZUVFrame &frame);
    // A copy of the output time (null before the first output wait).
    ZUVProjectTimecode::Ptr outputTime() const;

    int32_t frameOffset() const { return frameOffset_.load(); }
    void setFrameOffset(int32_t frames) { frameOffset_.store(frames); }
    // How far the frame offset moved since the render line started.
    int64_t frameOffsetSinceStart() const { return int64_t(frameOffset_.load()) - startFrameOffset_.load(); }

    int32_t timeScale() const { return outputClock_->timeScale(); }
    int32_t duration() const { return outputClock_->duration(); }
    ZUVClockRef cmClock() const { return outputClock_->cmClock(); }
    void logCurrent(const std::string &label) const { outputClock_->logCurrent(label); }
    ZUVVideoOutputClock &outputClock() const { return *outputClock_; }
    // The reference timecode source, or null when none could be opened.
    ZUVPlugInEntry *timecodePlugin() const { return timecodePlugin_; }

  private:
    void openTimecodeSource(int32_t referenceTimecodeType, zuv::AudioDeviceID ltcAudioInputDevice);
    // An instance of the named plug-in, and its set-up selector when one is given; null on failure.
    ZUVPlugInEntry *openPlugIn(const char *name, uint32_t selector, void *block);
    // The plug-in's current reference time; false when its query fails.
    bool queryTimecode(ZUVCSTimecodeValue *value);
    void setOutputTime(uint64_t ticks);

    std::unique_ptr<ZUVVideoOutputClock> outputClock_;
    ZUVProjectTimecode::Ptr renderTime_;
    // The render line's first timecode (decode stage).
    ZUVProjectTimecode startTime_;
    ZUVScheduleClock scheduleClock_;
    // The output time: its ticks, valid once hasOutputTime_ is set.
    std::atomic<uint64_t> outputTicks_{0};
    std::atomic<bool> hasOutputTime_{false};
    std::atomic<int64_t> currentTimeInScale_{0};
    std::atomic<double> secondsSinceReference_{0};
    double secondsPerFrame_ = 0;
    std::atomic<int32_t> frameOffset_{0}, startFrameOffset_{0};
    int32_t preRollFrames_ = 0;
    ZUVPlugInEngine *plugIns_ = nullptr;
    ZUVPlugInEntry *timecodePlugin_ = nullptr;
};
