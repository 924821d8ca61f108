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
    controllers_.reserve(kMaxSources);
    const uint32_t sliceBytes = kSliceFrames * description.bytesPerFrame;
    sliceMemory_.assign(size_t(kMaxSources) * channels * sliceBytes, 0);
    for (uint32_t s = 0; s < kMaxSources; ++s) {
        sliceLists_.push_back(zuv::media::makeAudioBufferList(channels));
        for (uint32_t c = 0; c < channels; ++c)
            sliceLists_.back()->buffers[c].data = sliceMemory_.data() + (size_t(s) * channels + c) * sliceBytes;
    }
    sliceChannel_.assign(kMaxSources, nullptr);
    setUpUnit();
    setVolume(1.0f);
}

ZUVAudioOutput::~ZUVAudioOutput() { close(); }

void ZUVAudioOutput::setUpUnit() {
    unit_ = device_ ? zuv::AudioOutputUnit::open(device_->deviceID()) : nullptr;
    if (!unit_) {
        setupError_ = kNoOutputDevice;
    } else if (!unit_->setStreamFormat(*format_->streamDescriptionRef())) {
        setupError_ = kFormatNotSupported;
        unit_.reset();
    } else {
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
    if (!unit_ || unit_->isRunning()) return;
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
    std::lock_guard lock(outputLock_);
    controllers_.clear();
    liveInputController_.reset();
}

std::vector<std::shared_ptr<ZUVAudioController>> ZUVAudioOutput::controllers() const {
    std::lock_guard lock(outputLock_);
    return controllers_;
}

size_t ZUVAudioOutput::pendingAudioEvents() const {
    std::lock_guard lock(eventsLock_);
    return audioEvents_.size();
}

// ---- events -------------------------------------------------------------------------------

void ZUVAudioOutput::addAudioEvent(ZUVAudioEvent::Ptr event) {
    if (!event) return;
    if (event->type() == ZUVAudioEvent::kClipStart && event->controller()) {
        std::lock_guard lock(outputLock_);
        if (std::find(controllers_.begin(), controllers_.end(), event->controller()) == controllers_.end())
            controllers_.push_back(event->controller());
    }
    std::lock_guard lock(eventsLock_);
    audioEvents_.push_back(std::move(event));
}

// True when the event is done.
bool ZUVAudioOutput::executeEvent(const ZUVAudioEvent::Ptr &event, ZUVFrame *frame) {
    const std::shared_ptr<ZUVAudioController> &source = event->controller();
    if (!source) return true;
    const ZUVProjectTimecode &frameTimecode = *frame->timecode();
    source->executeAudioEvent(*event, frameTimecode.ticks());
    switch (event->type()) {
    case ZUVAudioEvent::kSilence: {
        source->stopAudio();
        std::lock_guard lock(outputLock_);
        controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), source), controllers_.end());
        if (liveInputController_ == source) liveInputController_.reset();
        return true;
    }
    case ZUVAudioEvent::kClipStart: {
        if (event->liveInput()) {
            std::lock_guard lock(outputLock_);
            liveInputController_ = source;
        }
        if (frame->flags() & kFrameNotSent) return false;
        if (event->resyncFrames() < 0) {
            const int32_t fill = -event->resyncFrames();
            source->fillAudioFrames(uint32_t(fill));
            ZUVCSLog("Filling %i audio frames due to resync duplicate frames", fill);
        }
        if (event->timecode() && event->timecode()->ticks() < frameTimecode.ticks()) {
            const int32_t late = frameTimecode.framesSinceTimecode(*event->timecode());
            if (late > 0) {
                source->skipAudioFrames(uint32_t(late));
                ZUVCSLog("Skipping %i audio frames due to late start", late);
            }
        }
        const uint32_t tracks = source->startAudio();
        if (auto element = event->eventXML())
            element->addChild(zuv::XMLNode::element("audioTracks", std::to_string(tracks)));
        return true;
    }
    default:
        return true;
    }
}

void ZUVAudioOutput::outputFrame(ZUVFrame *frame, float liveVolume) {
    if (!frame || !frame->timecode()) return;
    {
        std::lock_guard lock(eventsLock_);
        std::vector<ZUVAudioEvent::Ptr> pending;
        for (const ZUVAudioEvent::Ptr &event : audioEvents_) {
            const bool due = !event->timecode() || event->timecode()->ticks() <= frame->timecode()->ticks();
            if (!due || !executeEvent(event, frame)) pending.push_back(event);
        }
        audioEvents_.swap(pending);
    }
    {
        // Only the sources up to the first that changes the live volume may change it.
        std::lock_guard lock(outputLock_);
        float privateCopy = 0;
        float *target = &liveVolume;
        for (const auto &source : controllers_) {
            if (!source->isAudioMediaActive()) continue;
            if (source->taskAudioOutput(frame, target) && target == &liveVolume) {
                privateCopy = liveVolume;
                target = &privateCopy;
            }
        }
    }
    liveVolume_.store(liveVolume);
    setPlayThroughVolume(liveVolume);
    getAudioLevels(frame->audioLevels(), 16, true);
}

// ---- levels and the mix -------------------------------------------------------------------

void ZUVAudioOutput::getAudioLevels(float *levels, uint32_t n, bool reset) {
    if (!levels) return;
    std::lock_guard lock(outputLock_);
    for (uint32_t i = 0; i < n; ++i) {
        if (i >= outputLevels_.size()) {
            levels[i] = 0;
            continue;
        }
        float peak = outputLevels_[i];
        if (volumeFormat() == kVolumeFormatInt16) peak /= 32767.0f;
        levels[i] = peak > 0 ? float(std::pow(10.0, std::log10(double(peak)) * 20.0 * 0.035)) : 0.0f;
        if (reset) outputLevels_[i] = 0;
    }
}

void ZUVAudioOutput::mixBuffer(const void *const *slices, uint32_t n, void *output, uint32_t bytes,
                               float *outputLevel) const {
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
            sum = std::clamp(sum, -32768, 32767);
            out[i] = int16_t(sum);
            peak = std::max(peak, float(std::abs(sum)));
        }
    }
    if (outputLevel) *outputLevel = peak;
}

// ---- the render callback ------------------------------------------------------------------

void ZUVAudioOutput::handOnGap(uint32_t gap) {
    ZUVAudioOutputDelegate *target = delegate_.load();
    while (gap > 0) {
        const uint32_t chunk = gap <= kSilentBufferFrames ? gap : kGapChunkFrames;
        if (target) {
            for (uint32_t c = 0; c < silentBuffer_->numberBuffers; ++c)
                silentBuffer_->buffers[c].dataByteSize = chunk * silentBufferFrameBytes_;
            target->skipFrames(chunk, silentBuffer_.get());
        }
        gap -= chunk;
    }
}

void ZUVAudioOutput::render(const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
    MakeBufferSilent(data);
    uint32_t gap = 0;
    if (!firstCallback_ && stamp.sampleTime != expectedTimeStamp_) {
        const double difference = stamp.sampleTime - expectedTimeStamp_;
        ZUVCSLog("Unexpected Core Audio timestamp %f [expected %f, difference = %f]", stamp.sampleTime,
                 expectedTimeStamp_, difference);
        // A time line that went back starts anew: nothing is skipped.
        if (difference >= 1) {
            gap = uint32_t(std::min(difference, 4294967295.0));
            handOnGap(gap);
        } else if (difference < 0) {
            ZUVCSLog("Audio device time went back by %f frames, taken as a new start", -difference);
        }
    }
    expectedTimeStamp_ = stamp.sampleTime + frames;
    firstCallback_ = false;
    for (uint32_t offset = 0; offset < frames; offset += kSliceFrames)
        mixSources(data, offset, std::min(kSliceFrames, frames - offset), offset == 0 ? gap : 0);
    if (ZUVAudioOutputDelegate *target = delegate_.load()) target->outputFrames(frames, data);
}

void ZUVAudioOutput::mixSources(ZUVAudioBufferList *data, uint32_t offset, uint32_t frames, uint32_t gap) {
    if (!data) return;
    std::lock_guard lock(outputLock_);
    if (controllers_.empty()) return;
    float master = 1.0f;
    const ZUVAudioController *masterSource = nullptr;
    for (const auto &source : controllers_) {
        float volume = 0;
        if (source->getMasterVolume(&volume)) {
            master = volume;
            masterSource = source.get();
            break;
        }
    }
    const uint32_t sampleBytes = silentBufferFrameBytes_;
    const uint32_t bytes = frames * sampleBytes;
    uint32_t used = 0;
    for (const auto &source : controllers_) {
        if (!source->isAudioMediaActive()) continue;
        if (used == kMaxSources) break;
        if (gap > 0) source->skipAudioSamples(gap);
        ZUVAudioBufferList *slice = sliceLists_[used].get();
        for (uint32_t c = 0; c < slice->numberBuffers; ++c) slice->buffers[c].dataByteSize = bytes;
        MakeBufferSilent(slice);
        source->fillBuffersOutgoing(slice);
        for (uint32_t c = 0; c < slice->numberBuffers; ++c) slice->buffers[c].dataByteSize = bytes;
        float volume = source == liveInputController_ ? liveVolume_.load() : source->currentVolume();
        if (source.get() != masterSource) volume *= master;
        adjustBuffers(slice, volume);
        ++used;
    }
    if (used == 0) return;
    const uint32_t channels = std::min<uint32_t>(data->numberBuffers, uint32_t(outputLevels_.size()));
    for (uint32_t c = 0; c < channels; ++c) {
        if (!data->buffers[c].data) continue;
        for (uint32_t s = 0; s < used; ++s) sliceChannel_[s] = sliceLists_[s]->buffers[c].data;
        mixBuffer(sliceChannel_.data(), used, static_cast<uint8_t *>(data->buffers[c].data) + size_t(offset) * sampleBytes,
                  bytes, &outputLevels_[c]);
    }
}
