/*
 * Queues captured frames and matches them to the engine's frames by timecode. The capture thread
 * adds frames through device; nextFrameForFrame looks one up without removing it, and flushFrame
 * drops one as the output moves on. The first queued frame belongs to the timecode outputFrame_,
 * and every lookup rests on that. While preRoll_ is set, lookups give nothing until enough frames
 * are waiting; trouble such as an empty or overfull queue leads back there through restart. The
 * device, the queue and the media information have a mutex each.
 */
#include "engine/ZUVLiveInputBuffer.h"

#include "inputkit/VRQDeviceDiscovery.h"
#include "core/cs/ZUVCSAudioFormat.h"
#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVLiveInputController.h"
#include "engine/ZUVVantor.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char *kFrameRateNames[] = {"23.98", "24", "25", "29.97", "30", "50", "59.94", "60"};
constexpr double kAudioSampleRate = 48000;

} // namespace

// The name uses total lines for standard definition: height 576, interlace mode 1 and rate index 2
// give "625i25 8 Bit", while 1080, 2 and 6 give "1080p59.94 8 Bit". A rate index past the table
// counts as 25.
std::string ZUVLiveInputBuffer::videoModeName(int32_t frameHeight, int32_t interlaceMode, uint32_t frameRateIndex) {
    const int32_t lines = frameHeight == 486 ? 525 : frameHeight == 576 ? 625 : frameHeight;
    const char *rate = frameRateIndex < 8 ? kFrameRateNames[frameRateIndex] : kFrameRateNames[2];
    char name[64];
    std::snprintf(name, sizeof name, "%i%c%s 8 Bit", lines, interlaceMode == 2 ? 'p' : 'i', rate);
    return name;
}

std::shared_ptr<ZUVLiveInputBuffer> ZUVLiveInputBuffer::initWithEngine(ZUVVantor &engine, uint32_t input) {
    Configuration configuration;
    configuration.pipelineFrames = engine.pipeline() ? engine.pipeline()->count() : 0;
    // Clamped before the cast, as a negative setting would become a huge unsigned count. Engine
    // parts that do not exist count as 0.
    configuration.extraFrames = uint32_t(std::max(engine.preferences().liveInputExtraFrames(), 0));
    configuration.frameHeight = engine.renderContext() ? engine.renderContext()->frameHeight() : 0;
    configuration.interlaceMode = engine.outputComponent() ? engine.outputComponent()->interlaceMode() : 0;
    configuration.frameRateIndex = ZUVProjectTimecode::currentFrameRate();
    configuration.audioFormat = engine.audioFormat();
    configuration.audioChannels = engine.audioDevice() ? engine.audioDevice()->channels() : 0;
    return initWithConfiguration(configuration, input);
}

std::shared_ptr<ZUVLiveInputBuffer> ZUVLiveInputBuffer::initWithConfiguration(const Configuration &configuration,
                                                                              uint32_t input) {
    std::shared_ptr<ZUVLiveInputBuffer> buffer(new ZUVLiveInputBuffer(configuration));
    if (!buffer->openChannel(input)) return nullptr;
    return buffer;
}

ZUVLiveInputBuffer::ZUVLiveInputBuffer(const Configuration &configuration) : configuration_(configuration) {
    extraFrames_ = configuration.extraFrames;
    // With 8 pipeline frames and 2 extra ones, pre-roll lasts until 10 frames are queued, and more
    // than 30 start it over.
    preRollFrames_ = configuration.pipelineFrames + extraFrames_;
    highWaterMark_ = 3 * preRollFrames_;
}

ZUVLiveInputBuffer::~ZUVLiveInputBuffer() {
    // The capture thread must be done with this object before it goes.
    VRQDevice::Ptr device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Already null after stop, and then nothing is left to do here.
        device = std::move(inputDevice_);
    }
    if (device) {
        device->setDelegate(nullptr);
        device->stopStreaming();
    }
}

bool ZUVLiveInputBuffer::openChannel(uint32_t input) {
    const std::vector<VRQChannel::Ptr> channels = VRQDeviceDiscovery::availableChannels();
    // Inputs count from 0, so with two channels input 2 is refused.
    if (input >= channels.size()) {
        ZUVCSLog("Unable to initialise live input because input %u was not available (only %u inputs)", input,
                 unsigned(channels.size()));
        return false;
    }
    VRQChannel::Ptr channel = channels[input];
    VRQDevice::Ptr device = VRQDeviceDiscovery::deviceForChannel(channel);
    if (!device) {
        ZUVCSLog("Unable to initialise live input because input %u was not available (only %u inputs)", input,
                 unsigned(channels.size()));
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(framesMutex_);
        outputFrame_ = ZUVProjectTimecode();
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    inputDevice_ = device;
    inputChannel_ = channel;
    const std::string mode =
        videoModeName(configuration_.frameHeight, configuration_.interlaceMode, configuration_.frameRateIndex);
    // A refused mode still returns true: the buffer keeps the device and channel, but it is not
    // made the delegate and gets no audio weave.
    if (!device->setVideoModeWithName(mode)) {
        ZUVCSLog("Unable to configure live input channel %s with mode %s", channel->name().c_str(), mode.c_str());
        return true;
    }
    ZUVCSLog("Configured live input channel %s with mode %s", channel->name().c_str(), mode.c_str());
    device->setAudioBitrate(16);
    device->setDelegate(this);
    delegateOfDevice_ = true;
    makeAudioWeave();
    return true;
}

// At 29.97 frames per second, 48000 samples per second make about 1601.6 samples a frame, so whole
// packets must vary in size over a repeating cycle. The first query gives the length of that
// cycle, the second its packet sizes.
void ZUVLiveInputBuffer::makeAudioWeave() {
    const auto rate = int32_t(configuration_.frameRateIndex);
    unsigned long size = 0, largest = 0;
    if (zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(rate, kAudioSampleRate, &size, nullptr, &largest) !=
        ZUVPLUGIN_NOERR) {
        ZUVCSLog("Unable to query audio weave");
        return;
    }
    std::vector<uint32_t> packets;
    try {
        packets.resize(size);
    } catch (const std::bad_alloc &) {
        ZUVCSLog("Unable to allocate audio weave with size %u", unsigned(size));
        return;
    }
    if (size == 0 ||
        zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(rate, kAudioSampleRate, &size, packets.data(), &largest) !=
            ZUVPLUGIN_NOERR) {
        ZUVCSLog("Unable to get audio weave with size %u", unsigned(size));
        return;
    }
    // Stored only once both queries have worked; after a failure the table stays as it was, and an
    // empty one makes nextAudioPacketSize return 0.
    audioWeavePackets_ = std::move(packets);
    audioWeaveMaximumPacketSize_ = uint32_t(largest);
}

void ZUVLiveInputBuffer::start() {
    VRQDevice::Ptr device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        device = inputDevice_;
    }
    // Streaming starts without framesMutex_, which the capture callback needs as well. Frames that
    // arrive before the lock is taken are dropped by the restart.
    if (device && device->startStreaming()) {
        std::lock_guard<std::mutex> lock(framesMutex_);
        restart("initial startup");
    } else {
        ZUVCSLog("Unable to start streaming live input");
    }
}

void ZUVLiveInputBuffer::stop() {
    VRQDevice::Ptr device;
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Taking the pointer out means that a later start finds no device and only logs.
        device = std::move(inputDevice_);
        inputChannel_.reset();
        delegateOfDevice_ = false;
    }
    // Outside the buffer's lock: a capture in progress finishes first.
    if (device) {
        device->stopStreaming();
        device->setDelegate(nullptr);
        // Let go before cleanUpDevices runs, so that this buffer no longer holds the device by
        // then.
        device.reset();
    }
    {
        std::lock_guard<std::mutex> lock(framesMutex_);
        frames_.clear();
    }
    VRQDeviceDiscovery::cleanUpDevices();
}

bool ZUVLiveInputBuffer::preRoll() const {
    std::lock_guard<std::mutex> lock(framesMutex_);
    return preRoll_;
}

size_t ZUVLiveInputBuffer::bufferedFrames() const {
    std::lock_guard<std::mutex> lock(framesMutex_);
    return frames_.size();
}

ZUVProjectTimecode ZUVLiveInputBuffer::outputFrame() const {
    std::lock_guard<std::mutex> lock(framesMutex_);
    return outputFrame_;
}

uint32_t ZUVLiveInputBuffer::missedFrames() const {
    std::lock_guard<std::mutex> lock(framesMutex_);
    return missedFrames_;
}

RemoteDecoderMediaHeader ZUVLiveInputBuffer::mediaInfo() const {
    std::lock_guard<std::mutex> lock(mediaInfoMutex_);
    return mediaInfo_;
}

uint32_t ZUVLiveInputBuffer::audioChannels() const { return uint32_t(std::max(mediaInfo().audioChannels, 0)); }

// The caller holds framesMutex_. outputFrame_ keeps its old value, which does no harm: lookups
// return early during pre-roll, and flushFrame sets it anew when pre-roll ends.
void ZUVLiveInputBuffer::restart(const std::string &reason) {
    frames_.clear();
    preRoll_ = true;
    missedFrames_ = 0;
    ZUVCSLog("Pre-rolling live input: %s", reason.c_str());
}

void ZUVLiveInputBuffer::device(VRQDevice &device, const VRQFrame::Ptr &frame) {
    // A missing picture breaks the one-to-one match of queue places and timecodes, so the whole
    // queue goes.
    if (!frame) {
        std::lock_guard<std::mutex> lock(framesMutex_);
        restart("no live input frame");
        return;
    }
    // Size, channels and captions are read from the first frame; the release store below publishes
    // the filled record to a thread that sees the flag set.
    if (!readMediaInfo_.load(std::memory_order_acquire)) {
        RemoteDecoderMediaHeader info{};
        info.frameWidth = int32_t(frame->width());
        info.frameHeight = int32_t(frame->height());
        const ZUVAudioProperties::Ptr audio = device.audioProperties();
        info.audioChannels = audio ? int32_t(audio->nativeChannelCount()) : 0;
        const VRQFrame::Data captions = frame->closedCaptionData();
        info.hasClosedCaptions = captions && !captions->empty() ? 1 : 0;
        {
            std::lock_guard<std::mutex> lock(mediaInfoMutex_);
            mediaInfo_ = info;
        }
        readMediaInfo_.store(true, std::memory_order_release);
    }
    {
        std::lock_guard<std::mutex> lock(framesMutex_);
        frames_.push_back(frame);
        // Limits the queue when the output takes no frames. With marks of 10 and 30, frames 11 to
        // 30 are logged, and the 31st empties the queue, itself included.
        if (frames_.size() > highWaterMark_) restart("high water mark reached");
        else if (frames_.size() > preRollFrames_) ZUVCSLog("Live input buffered frames %i", int(frames_.size()));
    }
    countCaptions(*frame);
}

// The counters are plain integers changed without a lock, so this must stay on the capture thread.
// Captions first seen on a later frame still set the flag in mediaInfo_.
void ZUVLiveInputBuffer::countCaptions(const VRQFrame &frame) {
    const auto count = [](int32_t &counter, const char *format) {
        if (++counter % 4096 == 0) ZUVCSLog(format, counter);
    };
    const uint32_t flags = frame.flags();
    if (flags & (kVRQFrameFlagCEA708 | kVRQFrameFlagCEA608)) {
        std::lock_guard<std::mutex> lock(mediaInfoMutex_);
        mediaInfo_.hasClosedCaptions = 1;
    }
    // A frame with both kinds of captions counts as CEA-708 only.
    if (flags & kVRQFrameFlagCEA708) count(cea708Frames_, "Input frames with CEA708 captions: %i");
    else if (flags & kVRQFrameFlagCEA608) count(cea608Frames_, "Input frames with CEA608 captions: %i");
    else count(noccFrames_, "Input frames without captions: %i");
}

VRQFrame::Ptr ZUVLiveInputBuffer::nextFrameForFrame(const ZUVFrame *frame, bool *isRepeated) {
    if (!frame || !frame->timecode()) return nullptr;
    std::lock_guard<std::mutex> lock(framesMutex_);
    if (preRoll_) return nullptr;
    const ZUVProjectTimecode &timecode = *frame->timecode();
    // The distance from outputFrame_ is the place in the queue: three frames later means index 3,
    // the fourth frame. A timecode before outputFrame_ gives a negative index and counts as
    // missed.
    const int32_t index = timecode.framesSinceTimecode(outputFrame_);
    if (index >= 0 && size_t(index) < frames_.size()) {
        if (isRepeated) *isRepeated = false;
        return frames_[size_t(index)];
    }
    ZUVCSLog("Missed live input frame at %s (index %i, have %i frames)", timecode.description().c_str(), index,
             int(frames_.size()));
    // Misses add up from the last restart, as a hit does not reset the count; with a pre-roll of
    // 10 the tenth miss starts over.
    if (++missedFrames_ >= preRollFrames_) restart("missed too many frames at " + timecode.description());
    return nullptr;
}

void ZUVLiveInputBuffer::flushFrame(ZUVFrame *frame) {
    if (!frame || !frame->timecode()) return;
    std::lock_guard<std::mutex> lock(framesMutex_);
    if (preRoll_) {
        if (frames_.size() >= preRollFrames_) {
            preRoll_ = false;
            outputFrame_ = *frame->timecode();
            // The first queued frame is assigned to a later timecode, which keeps a reserve.
            // Flushing at T with 2 extra frames sets T+2, so a request for T+8 reads index 6
            // instead of 8.
            outputFrame_.addFrames(extraFrames_);
            ZUVCSLog("Pre-rolled live input at %s", frame->timecode()->description().c_str());
        }
        // The flush that ends pre-roll removes no frame either.
        return;
    }
    // A frame marked to be skipped takes no captured frame with it.
    if (!(frame->flags() & ZUVVantor::kFrameFlagResyncSkip) && !frames_.empty()) frames_.pop_front();
    // The timecode moves on even when a skipped frame left the queue alone, so the same captured
    // frame then belongs to the next timecode.
    if (!frames_.empty()) outputFrame_.addFrames(1);
    else restart("buffer empty at " + frame->timecode()->description());
}

uint32_t ZUVLiveInputBuffer::nextAudioPacketSize() {
    if (audioWeavePackets_.empty()) return 0;
    const size_t count = audioWeavePackets_.size();
    uint32_t current = audioWeaveCurrent_.load(std::memory_order_relaxed);
    // Claims one place in the cycle without a lock; a failed exchange reloads current and tries
    // again. With five entries, place 4 is followed by 0.
    while (!audioWeaveCurrent_.compare_exchange_weak(current, uint32_t((current + 1) % count),
                                                      std::memory_order_relaxed)) {
    }
    return audioWeavePackets_[current % count] * 2;
}

std::shared_ptr<ZUVVideoController> ZUVLiveInputBuffer::createController() {
    // Needs the buffer to be owned by a shared_ptr, as initWithConfiguration arranges.
    return ZUVLiveInputController::initWithBuffer(shared_from_this(), configuration_.audioFormat,
                                                  configuration_.audioChannels);
}
