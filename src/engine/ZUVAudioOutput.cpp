/*
 * Mixes the audio sources of the engine into the buffers of an output device and keeps the sound
 * in step with the video frames. Events are queued by addAudioEvent; scheduleFrame carries out due
 * starts and stops at a given sample, and outputFrame carries out what else is due and lets
 * stopped sources go. The device's thread enters through render, which maps device time to a
 * continuous time line and mixes slice by slice. outputLock_ guards the sources and levels,
 * eventsLock_ the queue, timeLock_ the time line's last stamp. Where two are held, eventsLock_ is
 * taken before outputLock_.
 */
#include "engine/ZUVAudioOutput.h"

#include "engine/ZUVAudioPlayThrough.h"
#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set-up failures of the output unit.
enum : int32_t { kNoOutputDevice = -10851, kFormatNotSupported = -10868 };

constexpr uint32_t kFrameNotSent = 2; // frame flag: skipped, not shown

} // namespace

ZUVAudioOutput::ZUVAudioOutput(ZUVAudioDevice::Ptr device, ZUVAudioFormat::Ptr format)
    : device_(std::move(device)), format_(std::move(format)) {
    const ZUVAudioStreamDescription &description = *format_->streamDescriptionRef();
    const uint32_t channels = format_->channels();
    silentBufferFrameBytes_ = description.bytesPerFrame;
    silentBuffer_ = zuv::media::makeAudioBufferList(channels, kSilentBufferFrames * silentBufferFrameBytes_);
    outputLevels_.assign(channels, 0.0f);
    sources_.reserve(kMaxSources);
    const uint32_t sliceBytes = kSliceFrames * description.bytesPerFrame;
    // Work memory for the mix is laid out once, so that the render callback need not allocate it.
    // The slice lists point into this vector, which therefore must not be resized afterwards.
    sliceMemory_.assign(size_t(kMaxSources) * channels * sliceBytes, 0);
    for (uint32_t s = 0; s < kMaxSources; ++s) {
        sliceLists_.push_back(zuv::media::makeAudioBufferList(channels));
        // With two channels, source 1 and channel 1 get block 1 * 2 + 1 = 3.
        for (uint32_t c = 0; c < channels; ++c)
            sliceLists_.back()->buffers[c].data = sliceMemory_.data() + (size_t(s) * channels + c) * sliceBytes;
    }
    sliceChannel_.assign(kMaxSources, nullptr);
    setUpUnit();
    setVolume(1.0f);
}

ZUVAudioOutput::~ZUVAudioOutput() { close(); }

// A failure leaves unit_ null and the reason in setupError_. The object stays usable: starting,
// stopping and closing all check for the unit.
void ZUVAudioOutput::setUpUnit() {
    unit_ = device_ ? zuv::AudioOutputUnit::open(device_->deviceID()) : nullptr;
    if (!unit_) {
        setupError_ = kNoOutputDevice;
    } else if (!unit_->setStreamFormat(*format_->streamDescriptionRef())) {
        setupError_ = kFormatNotSupported;
        unit_.reset();
    } else {
        // The callback holds a bare this, so the unit has to be stopped before the object goes;
        // the destructor does that through close().
        unit_->setRenderCallback([this](const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
            render(stamp, frames, data);
        });
        setOutgoingFormat(*format_->streamDescriptionRef());
        return;
    }
    ZUVCSLogLevel(kZUVLogError, "Audio output set-up failed with error %i", setupError_);
}

void ZUVAudioOutput::startWithEngine(ZUVVantor *engine) {
    engine_.store(engine);
    // The engine is noted even when there is no unit or it already runs.
    if (!unit_ || unit_->isRunning()) return;
    // Set before the unit starts, because render reads it on the device's thread to tell a new
    // start from a jump in time.
    firstCallback_ = true;
    audioBufferSeconds_ = engine ? engine->preferences().audioBufferSeconds()
                                 : float(zuv::UserDefaults::standard().real("audioBufferSeconds"));
    // The device asks for its next buffer on time only when its thread keeps up on a busy machine.
    unit_->setRaisesThreadPriority(engine && engine->preferences().engineThreadPriority());
    std::string error;
    if (!unit_->start(&error)) ZUVCSLogLevel(kZUVLogError, "Audio output did not start: %s", error.c_str());
}

void ZUVAudioOutput::stop() {
    if (unit_) unit_->stop();
}

bool ZUVAudioOutput::isRunning() const { return unit_ && unit_->isRunning(); }

void ZUVAudioOutput::enablePlayThruWithDelay(double seconds) {
    if (!device_) return;
    playThrough_ = std::make_unique<ZUVAudioPlayThrough>(device_, seconds);
    // Play-through begins muted; outputFrame brings it to the live volume.
    playThrough_->setVolume(0.0f);
    playThrough_->start();
}

void ZUVAudioOutput::setPlayThroughVolume(float volume) {
    if (playThrough_) playThrough_->setVolume(volume);
}

void ZUVAudioOutput::close() {
    if (playThrough_) playThrough_->stop();
    if (unit_) unit_->stop();
    playThrough_.reset();
    unit_.reset();
    // Taken only after the unit has stopped: render needs this lock too, and a stop that waits for
    // a running callback would hang if it were held here.
    std::lock_guard lock(outputLock_);
    sources_.clear();
    liveInputController_.reset();
}

std::vector<std::shared_ptr<ZUVAudioController>> ZUVAudioOutput::controllers() const {
    std::lock_guard lock(outputLock_);
    // Returns a copy that shares ownership, so the caller can walk it without the lock.
    std::vector<std::shared_ptr<ZUVAudioController>> all;
    for (const Source &source : sources_)
        all.push_back(source.controller);
    return all;
}

size_t ZUVAudioOutput::pendingAudioEvents() const {
    std::lock_guard lock(eventsLock_);
    return audioEvents_.size();
}

// ---- events -------------------------------------------------------------------------------

ZUVAudioOutput::Source *ZUVAudioOutput::sourceFor(const std::shared_ptr<ZUVAudioController> &controller) {
    for (Source &source : sources_)
        if (source.controller == controller) return &source;
    return nullptr;
}

void ZUVAudioOutput::addAudioEvent(ZUVAudioEvent::Ptr event) {
    if (!event) return;
    if (event->type() == ZUVAudioEvent::kClipStart && event->controller()) {
        // The source is listed as soon as its start is queued, so it is asked for volumes before
        // it sounds. This lock ends with the block, before eventsLock_ is taken, which keeps the
        // lock order.
        std::lock_guard lock(outputLock_);
        if (!sourceFor(event->controller())) sources_.push_back(Source{event->controller()});
    }
    std::lock_guard lock(eventsLock_);
    audioEvents_.push_back(std::move(event));
}

// True when the event is done. With a sample time a start or stop takes
// effect at that sample, else at once.
bool ZUVAudioOutput::executeEvent(const ZUVAudioEvent::Ptr &event, ZUVFrame *frame,
                                  std::optional<int64_t> sampleTime) {
    const std::shared_ptr<ZUVAudioController> &source = event->controller();
    if (!source) return true;
    const ZUVProjectTimecode &frameTimecode = *frame->timecode();
    switch (event->type()) {
    case ZUVAudioEvent::kSilence: {
        {
            std::lock_guard lock(outputLock_);
            Source *playing = sourceFor(source);
            // A source that has started is only marked here. The callback plays it up to stopsAt,
            // and letStoppedSourcesGo does the rest; one that has not started is removed at once.
            if (sampleTime && playing && playing->startsAt != kNotStarted) {
                // let go once the callback has played it up to the frame
                playing->stopsAt = *sampleTime;
                playing->stopEvent = event;
                playing->stopFrame = frameTimecode.ticks();
                return true;
            }
            sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                          [&](const Source &s) { return s.controller == source; }),
                           sources_.end());
            if (liveInputController_ == source) liveInputController_.reset();
        }
        // Called without outputLock_, so that the mix does not wait for the controller.
        source->executeAudioEvent(*event, frameTimecode.ticks());
        source->stopAudio();
        return true;
    }
    case ZUVAudioEvent::kClipStart: {
        source->executeAudioEvent(*event, frameTimecode.ticks());
        if (event->liveInput()) {
            std::lock_guard lock(outputLock_);
            liveInputController_ = source;
        }
        // A skipped frame leaves the start in the queue for a later frame. executeAudioEvent and
        // the live input above have then been dealt with already and are repeated on the next try.
        if (frame->flags() & kFrameNotSent) return false;
        if (event->resyncFrames() < 0) {
            // A resync of -3 fills 3 frames of audio.
            const int32_t fill = -event->resyncFrames();
            source->fillAudioFrames(uint32_t(fill));
            ZUVCSLog("Filling %i audio frames due to resync duplicate frames", fill);
        }
        if (event->timecode() && event->timecode()->ticks() < frameTimecode.ticks()) {
            // A start meant for frame 100 but carried out at frame 103 skips 3 frames, so that the
            // sound meets the picture.
            const int32_t late = frameTimecode.framesSinceTimecode(*event->timecode());
            if (late > 0) {
                source->skipAudioFrames(uint32_t(late));
                ZUVCSLog("Skipping %i audio frames due to late start", late);
            }
        }
        const uint32_t tracks = source->startAudio();
        {
            std::lock_guard lock(outputLock_);
            // The entry may be gone since the event was queued, so it is added again if need be.
            // Replacing it whole also clears the play position and stop marks of an earlier run.
            Source *started = sourceFor(source);
            if (!started) {
                sources_.push_back(Source{source});
                started = &sources_.back();
            }
            *started = Source{source, sampleTime ? *sampleTime : kAtOnce};
        }
        if (auto element = event->eventXML())
            element->addChild(zuv::XMLNode::element("audioTracks", std::to_string(tracks)));
        return true;
    }
    default:
        source->executeAudioEvent(*event, frameTimecode.ticks());
        return true;
    }
}

// Carries out the queued events that are due at the frame, in queue order, and keeps the others in
// that same order. startsAndStops limits it to clip starts and silences.
void ZUVAudioOutput::executeDueEvents(ZUVFrame *frame, std::optional<int64_t> sampleTime,
                                      bool startsAndStops) {
    // Held for the whole pass: an event added meanwhile waits, and the swap at the end cannot lose
    // it.
    std::lock_guard lock(eventsLock_);
    std::vector<ZUVAudioEvent::Ptr> pending;
    for (const ZUVAudioEvent::Ptr &event : audioEvents_) {
        // An event without a timecode is due at once.
        const bool due = !event->timecode() || event->timecode()->ticks() <= frame->timecode()->ticks();
        const bool kind = !startsAndStops || event->type() == ZUVAudioEvent::kClipStart ||
                          event->type() == ZUVAudioEvent::kSilence;
        if (!due || !kind || !executeEvent(event, frame, sampleTime)) pending.push_back(event);
    }
    audioEvents_.swap(pending);
}

void ZUVAudioOutput::scheduleFrame(ZUVFrame *frame) {
    if (!frame || !frame->timecode()) return;
    // When the frame has no output sample time, starts and stops take effect at once.
    executeDueEvents(frame, frame->outputSampleTime(), true);
}

// A source whose stop the callback has reached is let go here, off the
// device's thread; without a running device at once.
void ZUVAudioOutput::letStoppedSourcesGo() {
    // Stopped sources are moved out under the lock and their controllers called after it, so that
    // the mix is held up only briefly.
    std::vector<Source> stopped;
    {
        std::lock_guard lock(outputLock_);
        const bool playing = isRunning();
        for (auto it = sources_.begin(); it != sources_.end();) {
            // Without a running device no callback would ever set finished, so the stop event
            // alone is enough then.
            if (!it->stopEvent || (playing && !it->finished)) {
                ++it;
                continue;
            }
            if (liveInputController_ == it->controller) liveInputController_.reset();
            stopped.push_back(std::move(*it));
            it = sources_.erase(it);
        }
    }
    for (const Source &source : stopped) {
        source.controller->executeAudioEvent(*source.stopEvent, source.stopFrame);
        source.controller->stopAudio();
    }
}

void ZUVAudioOutput::outputFrame(ZUVFrame *frame, float liveVolume) {
    if (!frame || !frame->timecode()) return;
    // Runs without a sample time and for all kinds, so starts and stops that scheduleFrame has not
    // carried out happen here at once.
    executeDueEvents(frame, std::nullopt, false);
    letStoppedSourcesGo();
    {
        // Only the sources up to the first that changes the live volume may change it.
        std::lock_guard lock(outputLock_);
        float privateCopy = 0;
        float *target = &liveVolume;
        for (const Source &source : sources_) {
            if (!source.controller->isAudioMediaActive()) continue;
            // After the first source that reports a change, later ones work on privateCopy. If the
            // first sets 0.5 and the next 0.2, the live volume stays 0.5.
            if (source.controller->taskAudioOutput(frame, target) && target == &liveVolume) {
                privateCopy = liveVolume;
                target = &privateCopy;
            }
        }
    }
    // The mix reads this for the live input source. The lock above has ended by now, as
    // getAudioLevels takes it again.
    liveVolume_.store(liveVolume);
    setPlayThroughVolume(liveVolume);
    getAudioLevels(frame->audioLevels(), 16, true);
}

// ---- the time line ------------------------------------------------------------------------

std::optional<int64_t> ZUVAudioOutput::sampleTimeOfSlot(uint64_t slot, int64_t clockNow, int32_t scale,
                                                        uint64_t hostNow) {
    // Finds the sample at which a slot of the output clock is due. It counts from an anchor as
    // long as the count agrees with the device's last stamp, else it sets a new anchor. Before the
    // first callback there is no stamp and so no answer.
    if (scale <= 0) return std::nullopt;
    const double rate = format_->streamDescriptionRef()->sampleRate;
    const int64_t samplesPerSecond = std::llround(rate);
    std::lock_guard lock(timeLock_);
    if (!haveStamp_ || samplesPerSecond <= 0) return std::nullopt;
    // What the last callback says: the slot's host time, and the sample the device plays then.
    const double slotHost = double(hostNow) + double(int64_t(slot - uint64_t(clockNow))) * 1e9 / scale;
    const double estimate = double(stampSample_) + (slotHost - double(stampHost_)) * rate / 1e9;
    if (anchorScale_ == scale) {
        // Counting from the anchor keeps rounding errors from adding up: at scale 30000 and 48000
        // Hz, 1001 ticks are 1601.6 samples, giving 1601, and 2002 ticks give 3203, not 3202. The
        // product is taken in 128 bits because it can outgrow 64.
        const __int128 product = (__int128)int64_t(slot - uint64_t(anchorSlot_)) * samplesPerSecond;
        __int128 samples = product / scale;
        // Division cuts towards zero, so one tick before the anchor, -1.6 samples, would become
        // -1; this makes it -2.
        if (product % scale < 0) --samples; // rounded down on either side of the anchor
        const int64_t counted = anchorSample_ + int64_t(samples);
        // A device that hands its buffers over in bursts (ALSA's periods) stamps them unevenly.
        const double bufferFrames = unit_ ? unit_->bufferFrameSize() : kSilentBufferFrames;
        // With 512-frame buffers at 48000 Hz the limit is 1024 + 2400 = 3424 samples, about 71 ms.
        const double limit = 2 * bufferFrames + rate / 20;
        if (std::fabs(double(counted) - estimate) <= limit) return counted;
        ZUVCSLog("The audio device's time moved by %.1f ms against the output clock: the sound is timed anew",
                 (estimate - double(counted)) * 1000 / rate);
    }
    // The new anchor is the estimate itself, and later slots of the same scale are counted from
    // it.
    anchorScale_ = scale;
    anchorSlot_ = int64_t(slot);
    anchorSample_ = std::llround(estimate);
    return anchorSample_;
}

// ---- levels and the mix -------------------------------------------------------------------

void ZUVAudioOutput::getAudioLevels(float *levels, uint32_t n, bool reset) {
    if (!levels) return;
    std::lock_guard lock(outputLock_);
    for (uint32_t i = 0; i < n; ++i) {
        // Asking for more channels than the output has gives 0 for the rest.
        if (i >= outputLevels_.size()) {
            levels[i] = 0;
            continue;
        }
        float peak = outputLevels_[i];
        if (volumeFormat() == kVolumeFormatInt16) peak /= 32767.0f;
        // The decibel value times 0.035 becomes a power of ten, which equals peak to the power
        // 0.7: a peak of 0.1 (-20 dB) shows as about 0.2 and full level as 1. Zero is kept out, as
        // it has no logarithm.
        levels[i] = peak > 0 ? float(std::pow(10.0, std::log10(double(peak)) * 20.0 * 0.035)) : 0.0f;
        if (reset) outputLevels_[i] = 0;
    }
}

void ZUVAudioOutput::mixBuffer(const void *const *slices, uint32_t n, void *output, uint32_t bytes,
                               float *outputLevel) const {
    // Starts from the level so far, so the peak grows over slices and callbacks until
    // getAudioLevels resets it.
    float peak = outputLevel ? *outputLevel : 0;
    if (volumeFormat() == kVolumeFormatFloat32) {
        auto *out = static_cast<float *>(output);
        for (uint32_t i = 0; i < bytes / 4; ++i) {
            float sum = 0;
            for (uint32_t s = 0; s < n; ++s) sum += static_cast<const float *>(slices[s])[i];
            sum = std::clamp(sum, -1.0f, 1.0f);
            out[i] = sum;
            peak = std::max(peak, std::fabs(sum));
        }
    } else {
        auto *out = static_cast<int16_t *>(output);
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            int32_t sum = 0;
            for (uint32_t s = 0; s < n; ++s) sum += static_cast<const int16_t *>(slices[s])[i];
            // The sum is built in 32 bits and limited afterwards: 30000 + 10000 gives 32767
            // instead of wrapping round. The peak is taken from the limited value.
            sum = std::clamp(sum, -32768, 32767);
            out[i] = int16_t(sum);
            peak = std::max(peak, float(std::abs(sum)));
        }
    }
    if (outputLevel) *outputLevel = peak;
}

// ---- the render callback ------------------------------------------------------------------

void ZUVAudioOutput::handOnGap(uint32_t gap, int64_t sampleTime) {
    ZUVAudioOutputDelegate *target = delegate_.load();
    while (gap > 0) {
        // A gap that fits the silent buffer goes out in one piece, a longer one in pieces of
        // kGapChunkFrames. That constant must not exceed kSilentBufferFrames, or the sizes below
        // would reach past the buffer.
        const uint32_t chunk = gap <= kSilentBufferFrames ? gap : kGapChunkFrames;
        if (target) {
            for (uint32_t c = 0; c < silentBuffer_->numberBuffers; ++c)
                silentBuffer_->buffers[c].dataByteSize = chunk * silentBufferFrameBytes_;
            target->skipFrames(chunk, silentBuffer_.get(), sampleTime);
        }
        gap -= chunk;
        sampleTime += chunk;
    }
}

void ZUVAudioOutput::render(const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
    // Silence comes first: when no source sounds, the mix leaves the buffers as they are.
    MakeBufferSilent(data);
    const auto device = int64_t(std::llround(stamp.sampleTime));
    uint32_t gap = 0;
    if (firstCallback_) {
        // A device started again goes on with the time line where it left off.
        if (timeLineBegun_) timeLineShift_ = timeLineEnd_ - device;
    } else if (stamp.sampleTime != expectedTimeStamp_) {
        const double difference = stamp.sampleTime - expectedTimeStamp_;
        ZUVCSLog("Unexpected Core Audio timestamp %f [expected %f, difference = %f]", stamp.sampleTime,
                 expectedTimeStamp_, difference);
        // A forward jump leaves timeLineShift_ alone, so the time line jumps too. With 10240
        // expected and 10752 stamped, 512 frames are handed on as silence, starting at the old
        // end.
        if (difference >= 1) {
            gap = uint32_t(std::min(difference, 4294967295.0));
            handOnGap(gap, timeLineEnd_);
        } else if (difference < 0) {
            // A time line that went back starts anew: nothing is skipped.
            ZUVCSLog("Audio device time went back by %f frames, taken as a new start", -difference);
            // The shift makes this buffer begin where the last one ended: with an end of 96000 and
            // a device time of 0 it is 96000.
            timeLineShift_ = timeLineEnd_ - device;
        }
    }
    expectedTimeStamp_ = stamp.sampleTime + frames;
    firstCallback_ = false;
    const int64_t start = device + timeLineShift_;
    timeLineEnd_ = start + frames;
    timeLineBegun_ = true;
    {
        // Sample and host time are written together, so sampleTimeOfSlot sees a matching pair.
        std::lock_guard lock(timeLock_);
        haveStamp_ = true;
        stampSample_ = start;
        stampHost_ = stamp.hostTime;
    }
    // The slice memory holds kSliceFrames per source and channel, so a longer buffer is mixed in
    // steps, the last one shorter. Each step takes outputLock_ anew.
    for (uint32_t offset = 0; offset < frames; offset += kSliceFrames)
        mixSources(data, start + offset, offset, std::min(kSliceFrames, frames - offset));
    if (ZUVAudioOutputDelegate *target = delegate_.load()) target->outputFrames(frames, data, start);
}

// Fills the part of the slice that belongs to the source and returns false when that is nothing.
// source.next is the next sample it owes; it moves forward with the time line.
bool ZUVAudioOutput::fillSlice(Source &source, ZUVAudioBufferList *slice, int64_t start, uint32_t frames) {
    const int64_t end = start + frames;
    if (source.next == kNotStarted) source.next = source.startsAt == kAtOnce ? start : source.startsAt;
    if (source.stopsAt <= source.next) {
        source.finished = true; // stopped before its sound came
        return false;
    }
    if (source.next >= end) return false; // not yet
    // For a slice from 1000 to 1512, a start at 1200 gives offset 200 and count 312. A start at
    // 800 skips 200 samples and fills from 1000.
    const int64_t from = std::max(start, source.next);
    // Late (a start the callback had passed, a gap in the device's time): what
    // belonged before goes unheard, and the sound stays with the picture.
    if (from > source.next)
        source.controller->skipAudioSamples(uint32_t(std::min<int64_t>(from - source.next, UINT32_MAX)));
    source.next = from;
    const int64_t to = std::min(end, source.stopsAt);
    if (source.stopsAt <= end) source.finished = true;
    // The stop can lie before this slice when the device's time has jumped past it.
    if (to <= from) return false;
    const uint32_t sampleBytes = silentBufferFrameBytes_;
    const auto offset = uint32_t(from - start), count = uint32_t(to - from);
    // The buffers are narrowed to the source's part while the controller fills them; the frames
    // around it keep the silence that mixSources put there.
    for (uint32_t c = 0; c < slice->numberBuffers; ++c) {
        slice->buffers[c].data =
            static_cast<uint8_t *>(slice->buffers[c].data) + size_t(offset) * sampleBytes;
        slice->buffers[c].dataByteSize = count * sampleBytes;
    }
    source.controller->fillBuffersOutgoing(slice);
    // Pointers and sizes are put back, because the list serves other sources and the mixer reads
    // the slice in full.
    for (uint32_t c = 0; c < slice->numberBuffers; ++c) {
        slice->buffers[c].data =
            static_cast<uint8_t *>(slice->buffers[c].data) - size_t(offset) * sampleBytes;
        slice->buffers[c].dataByteSize = frames * sampleBytes;
    }
    // Moves on by the time asked for, whatever amount the controller reports, so that a short fill
    // does not delay later sound.
    source.next = to;
    return true;
}

void ZUVAudioOutput::mixSources(ZUVAudioBufferList *data, int64_t start, uint32_t offset, uint32_t frames) {
    if (!data) return;
    std::lock_guard lock(outputLock_);
    if (sources_.empty()) return;
    float master = 1.0f;
    const ZUVAudioController *masterSource = nullptr;
    // The first source that reports a master volume sets it for the others, even if it is not
    // playing itself.
    for (const Source &source : sources_) {
        float volume = 0;
        if (source.controller->getMasterVolume(&volume)) {
            master = volume;
            masterSource = source.controller.get();
            break;
        }
    }
    const uint32_t sampleBytes = silentBufferFrameBytes_;
    const uint32_t bytes = frames * sampleBytes;
    uint32_t used = 0;
    for (Source &source : sources_) {
        if (source.finished || source.startsAt == kNotStarted || !source.controller->isAudioMediaActive())
            continue;
        // Sources beyond kMaxSources go unheard in this slice.
        if (used == kMaxSources) break;
        ZUVAudioBufferList *slice = sliceLists_[used].get();
        // A list is used again when the source before it gave nothing, so size and silence are set
        // for each source.
        for (uint32_t c = 0; c < slice->numberBuffers; ++c) slice->buffers[c].dataByteSize = bytes;
        MakeBufferSilent(slice);
        if (!fillSlice(source, slice, start, frames)) continue;
        float volume = source.controller == liveInputController_ ? liveVolume_.load()
                                                                 : source.controller->currentVolume();
        // The master source is not scaled by its own master volume: with a master of 0.5, another
        // source at 0.8 is mixed at 0.4.
        if (source.controller.get() != masterSource) volume *= master;
        adjustBuffers(slice, volume);
        ++used;
    }
    if (used == 0) return;
    // Output buffers beyond the format's channels have no slice and no level, and keep their
    // silence.
    const uint32_t channels = std::min<uint32_t>(data->numberBuffers, uint32_t(outputLevels_.size()));
    for (uint32_t c = 0; c < channels; ++c) {
        if (!data->buffers[c].data) continue;
        for (uint32_t s = 0; s < used; ++s) sliceChannel_[s] = sliceLists_[s]->buffers[c].data;
        mixBuffer(sliceChannel_.data(), used, static_cast<uint8_t *>(data->buffers[c].data) + size_t(offset) * sampleBytes,
                  bytes, &outputLevels_[c]);
    }
}
