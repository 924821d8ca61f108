/*
 * Reads a clip frame by frame: a decode thread fills a small ring of frames with picture, audio
 * and captions, and the consumer takes them in the same order. Preparing at a frame builds a
 * reader with its outputs, starts it and then creates the pool, whose thread begins decoding at
 * once. When the consumer reaches a slot that got no picture, the clip is reopened after the last
 * counted frame and tried once more. Everything the decode thread touches is torn down after that
 * thread has been joined, so stopping the pool comes first in each teardown.
 */
#include "preview/ZUVAVFoundationAsset.h"

#include "preview/ZUVCSClosedCaptionMedia.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/ZUVThreadPriority.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kCodecProRes4444 = 0x61703468u; // 'ap4h'
constexpr int kPoolFrames = 5;
constexpr float kRingSeconds = 5;

void logLine(const char *text) {
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}
} // namespace

// ---- ZUVDecodeAheadRing ----

ZUVDecodeAheadRing::ZUVDecodeAheadRing(size_t slots, std::function<void(size_t)> decode, const char *threadName,
                                       bool raised)
    : slots_(slots), decode_(std::move(decode)) {
    // Without slots no thread is started; output() then answers false and stop() returns at once,
    // since both test joinable().
    if (slots_ == 0) return;
    // The thread starts in the body because cancelled_ and the slot indices are declared after
    // decodeThread_ and would not be initialised yet in the initializer list. It gets its own copy
    // of the name, so threadName need not outlive the call.
    decodeThread_ = std::thread(&ZUVDecodeAheadRing::decodeThread, this, std::string(threadName), raised);
    // One permit per free slot: with 5 slots the thread can decode 5 frames, then sleeps until the
    // consumer gives one back.
    for (size_t i = 0; i < slots_; ++i)
        decodeSemaphore_.release();
}

ZUVDecodeAheadRing::~ZUVDecodeAheadRing() {
    stop();
}

void ZUVDecodeAheadRing::decodeThread(std::string threadName, bool raised) {
    pthread_setname_np(pthread_self(), threadName.c_str());
    if (raised) zuv::threadpriority::raiseCurrentThread();
    while (!cancelled_.load(std::memory_order_acquire)) {
        decodeSemaphore_.acquire();
        // stop() wakes the thread with a permit that stands for no free slot. Without this second
        // test the thread would decode into a slot the consumer may still own.
        if (cancelled_.load(std::memory_order_acquire)) break;
        decode_(decodeSlot_);
        // The index is advanced before the release and belongs to the decode thread alone, so it
        // needs no lock. With 5 slots it runs 0, 1, 2, 3, 4 and back to 0, as decodedSlot_ does on
        // the consumer's side.
        decodeSlot_ = (decodeSlot_ + 1) % slots_;
        decodedSemaphore_.release();
    }
}

bool ZUVDecodeAheadRing::output(const std::function<bool(size_t)> &take) {
    if (!decodeThread_.joinable()) return false;
    decodedSemaphore_.acquire();
    // A refused slot has used up its decoded permit while decodedSlot_ stays put, so count and
    // index no longer agree. The ring has to be stopped after that, as refreshAssets does through
    // cleanUp.
    if (!take(decodedSlot_)) return false;
    decodedSlot_ = (decodedSlot_ + 1) % slots_;
    // Released after take has returned, so the decode thread cannot overwrite the slot while the
    // consumer still reads it.
    decodeSemaphore_.release();
    return true;
}

void ZUVDecodeAheadRing::stop() {
    // Makes a second stop harmless: cleanUp stops the pool, and the destructors of the pool and
    // the ring call this again.
    if (!decodeThread_.joinable()) return;
    // The flag is set before the permit is released, so a thread woken from acquire() sees it and
    // leaves. A decode already running is finished first, and join() waits for it. Call this from
    // the consumer's side, with no output() waiting: the decoded semaphore gets no permit here.
    cancelled_.store(true, std::memory_order_release);
    decodeSemaphore_.release();
    decodeThread_.join();
    while (decodeSemaphore_.try_acquire()) {
    }
    while (decodedSemaphore_.try_acquire()) {
    }
}

// ---- ZUVAVFoundationAudioBuffer ----

// The pipes and the rings carry one channel per buffer.
ZUVAudioStreamDescription ZUVAVFoundationAudioBuffer::perChannelDescription(ZUVAudioStreamDescription description,
                                                                            uint32_t channels) {
    description.channelsPerFrame = channels;
    description.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
    // One buffer per channel means that a frame's size leaves out the channel count: 32-bit
    // samples give 4 bytes per frame for 2 channels and for 16 alike.
    description.bytesPerFrame = description.bitsPerChannel / 8;
    description.bytesPerPacket = description.framesPerPacket * description.bytesPerFrame;
    return description;
}

bool ZUVAVFoundationAudioBuffer::addBuffersForSoundTracks(const ZUVAsset &asset, ZUVAssetReader &reader,
                                                          const ZUVAudioStreamDescription &description,
                                                          AudioHelper *audioHelper, std::vector<Ptr> *buffers,
                                                          int32_t *channels,
                                                          ZUVAudioStreamDescription *frameDescription) {
    const auto tracks = asset.tracksWithMediaType(ZUVMediaType_Audio);
    if (tracks.empty()) return false;
    *channels = 0;
    for (const auto &track : tracks) {
        Ptr buffer = initWithDescription(description, audioHelper, track);
        // A track that cannot be converted is left out and the others go on. If all fail, the
        // result is still true with a channel count of 0, and audioStreamDescription then answers
        // null.
        if (!buffer) continue;
        *channels += int32_t(buffer->channels());
        // The mix output goes to the reader here, so this has to run before the reader starts
        // reading.
        reader.addOutput(buffer->mixOutput());
        buffers->push_back(buffer);
    }
    *frameDescription = perChannelDescription(description, uint32_t(*channels));
    return true;
}

void ZUVAVFoundationAudioBuffer::taskForAudioFramesOfTracks(const std::vector<Ptr> &tracks, uint32_t n,
                                                            ZUVAudioBufferList *list) {
    if (!list) return;
    uint32_t index = 0;
    for (const auto &track : tracks) {
        // Each track is advanced even when the list is already full, so the tracks stay in step
        // with each other.
        track->taskForAudioFrames(n);
        const ZUVAudioBufferList *outgoing = track->outgoingBuffer();
        // The index runs on across tracks: a stereo track followed by a mono one fills buffers 0
        // and 1, then 2. Channels beyond the list's buffers are dropped, and surplus buffers in
        // the list are left as they were. Each target must have room for the outgoing size, as
        // memcpy does not check it.
        for (uint32_t b = 0; b < outgoing->numberBuffers && index < list->numberBuffers; ++b, ++index) {
            const uint32_t size = outgoing->buffers[b].dataByteSize;
            std::memcpy(list->buffers[index].data, outgoing->buffers[b].data, size);
            list->buffers[index].dataByteSize = size;
        }
    }
}

ZUVAVFoundationAudioBuffer::Ptr ZUVAVFoundationAudioBuffer::initWithDescription(
    const ZUVAudioStreamDescription &description, AudioHelper *audioHelper, const ZUVAssetTrack::Ptr &track) {
    if (!track || !audioHelper) return nullptr;
    uint32_t channels = 0;
    for (ZUVFormatDescriptionRef format : track->formatDescriptions())
        if (const ZUVAudioStreamDescription *own = ZUVAudioFormatDescriptionGetStreamBasicDescription(format))
            channels += own->channelsPerFrame;
    if (channels == 0) return nullptr;
    const ZUVAudioStreamDescription wanted = perChannelDescription(description, channels);
    ZUVAudioChannelLayout layout{};
    layout.channelLayoutTag = kZUVAudioChannelLayoutTag_Unknown + channels;

    // The constructor is private, so make_shared cannot be used. From here on a return of null
    // destroys the half-built object, and its destructor gives back what was made.
    Ptr buffer(new ZUVAVFoundationAudioBuffer);
    buffer->channels_ = channels;
    buffer->mixOutput_ = ZUVAssetReaderAudioMixOutput::create(track, wanted, &layout);
    if (!buffer->mixOutput_) return nullptr;
    buffer->mixOutput_->setAlwaysCopiesSampleData(false);
    buffer->format_ = ZUVAudioFormat::initWithStreamDescription(wanted);
    buffer->ringBuffer_ = std::make_unique<ZUVAudioBuffer>(buffer->format_, kRingSeconds, kRingSeconds, channels);
    buffer->outgoingBuffer_ = createAudioBufferList(audioHelper, &wanted);
    buffer->incomingBuffer_ = zuv::media::makeAudioBufferList(channels);
    if (!buffer->outgoingBuffer_ || !buffer->incomingBuffer_) return nullptr;
    return buffer;
}

ZUVAVFoundationAudioBuffer::~ZUVAVFoundationAudioBuffer() {
    releaseIncoming();
    freeAudioBufferList(outgoingBuffer_);
}

// The entries of incomingBuffer_ point into the retained block, so they are dead once it is
// released. Clearing both counters leaves nothing to read, and fillBuffersIncoming then copies 0
// bytes instead of following those pointers.
void ZUVAVFoundationAudioBuffer::releaseIncoming() {
    ZUVBlockBufferRelease(incomingBlock_);
    incomingBlock_ = nullptr;
    bytesIn_ = bytesOut_ = 0;
}

void ZUVAVFoundationAudioBuffer::taskForAudioFrames(uint32_t n) {
    const uint32_t bytes = format_->bytesForFrames(n);
    // A new sample is fetched when the ring holds less than this request; otherwise the request is
    // served from what earlier samples left there.
    if (ringBuffer_->availableBytes() < bytes) {
        if (ZUVSampleBufferRef sample = mixOutput_->copyNextSampleBuffer()) {
            const size_t room = sizeof(ZUVAudioBufferList) + channels_ * sizeof(ZUVAudioBufferListEntry);
            releaseIncoming();
            // A sample whose buffer list cannot be had is skipped; the ring answers silence.
            if (ZUVSampleBufferGetAudioBufferListWithRetainedBlockBuffer(sample, nullptr, incomingBuffer_.get(), room,
                                                                         &incomingBlock_) == ZUVSampleBufferSuccess) {
                bytesIn_ = incomingBuffer_->buffers[0].dataByteSize;
                // The ring takes the data through fillBuffersIncoming, which reads from the
                // retained block. This must therefore happen before releaseIncoming and the
                // release of the sample.
                ringBuffer_->taskWithProvider(*this);
            }
            releaseIncoming();
            ZUVSampleBufferRelease(sample);
        }
    }
    // n may differ from one video frame to the next, so the sizes of the last call cannot be kept.
    for (uint32_t i = 0; i < outgoingBuffer_->numberBuffers; ++i)
        outgoingBuffer_->buffers[i].dataByteSize = bytes;
    ringBuffer_->fillBuffers(outgoingBuffer_, nullptr);
}

uint32_t ZUVAVFoundationAudioBuffer::fillBuffersIncoming(ZUVAudioBufferList *list) {
    if (!list || list->numberBuffers == 0) return 0;
    // The first buffer's size sets the length for all channels. With 4096 bytes in and requests of
    // 3000, the calls yield 3000, then 1096, then 0.
    const uint32_t length = std::min(list->buffers[0].dataByteSize, bytesIn_ - bytesOut_);
    for (uint32_t i = 0; i < list->numberBuffers; ++i) {
        auto *target = static_cast<uint8_t *>(list->buffers[i].data);
        // Channels that the sample does not carry are zeroed, so stale data in the target is not
        // heard.
        if (i < incomingBuffer_->numberBuffers && incomingBuffer_->buffers[i].data)
            std::memcpy(target, static_cast<const uint8_t *>(incomingBuffer_->buffers[i].data) + bytesOut_, length);
        else
            std::memset(target, 0, length);
        list->buffers[i].dataByteSize = length;
    }
    // One offset serves all channels, so it moves once, after the loop; moving it inside would
    // shift each channel against the one before.
    bytesOut_ += length;
    return length;
}

void ZUVAVFoundationAudioBuffer::reset() {
    ringBuffer_->reset();
}

// ---- ZUVAVFoundationFrame ----

ZUVAVFoundationFrame::ZUVAVFoundationFrame(ZUVAVFoundationAsset *asset) : asset_(asset) {
    // The description exists once the asset has added its sound tracks, so frames must be made
    // after that. Without audio audioBuffer_ stays null, and taskForAudioFramesOfTracks returns at
    // once on a null list.
    if (const ZUVAudioStreamDescription *description = asset->audioStreamDescription())
        audioBuffer_ = createAudioBufferList(asset->audioHelper(), description);
}

ZUVAVFoundationFrame::~ZUVAVFoundationFrame() {
    releaseSample();
    freeAudioBufferList(audioBuffer_);
}

void ZUVAVFoundationFrame::releaseSample() {
    // The frame owns the sample, while the pixel buffer is borrowed from it and is not released
    // itself. Both pointers are cleared together so that neither outlives the sample.
    ZUVSampleBufferRelease(samplebuffer_);
    samplebuffer_ = nullptr;
    pixelbuffer_ = nullptr;
}

void ZUVAVFoundationFrame::didOutput() {
    releaseSample();
}

CCParams ZUVAVFoundationFrame::ccParams() const {
    std::lock_guard<std::mutex> lock(ccLock_);
    return ccParams_;
}

void ZUVAVFoundationFrame::taskWithCaptionsBuffer(ZUVSampleBufferRef *ccbuffer) {
    releaseSample();
    // Slots are reused, so a flag left from an earlier round has to be cleared before decoding.
    needsRefresh_ = false;
    if (asset_->vOutput()) samplebuffer_ = asset_->vOutput()->copyNextSampleBuffer();
    pixelbuffer_ = samplebuffer_ ? ZUVSampleBufferGetImageBuffer(samplebuffer_) : nullptr;
    if (pixelbuffer_) {
        asset_->didDecodeFrame();
    } else if (asset_->wantsVideo()) {
        // A finished file is reopened one frame past its end, which ends it;
        // a growing one at the same frame, which may have arrived by then.
        if (!asset_->isGrowing()) asset_->didDecodeFrame();
        // The flag makes the pool refuse this slot. Audio and captions are not advanced for it,
        // because the reader is going to be rebuilt.
        needsRefresh_ = true;
        return;
    }

    const uint32_t samples = audioFramesForNextVideoFrame(asset_->audioHelper());
    ZUVAVFoundationAudioBuffer::taskForAudioFramesOfTracks(asset_->audioBuffers(), samples, audioBuffer_);

    if (!asset_->hasClosedCaptions()) return;
    CCParams record{};
    asset_->captionsForPicture(samplebuffer_, ccbuffer, &record);
    // The record is built in a local variable and the lock covers just the copy, so a reader of
    // ccParams() never waits for caption decoding and never sees a half-written record.
    std::lock_guard<std::mutex> lock(ccLock_);
    ccParams_ = record;
}

ZUVAssetReaderOutput::Ptr addCaptionTrackOutputs(const ZUVAsset &asset, ZUVAssetReader &reader) {
    ZUVAssetReaderOutput::Ptr last;
    for (const auto &track : asset.tracksWithMediaType(ZUVMediaType_ClosedCaption)) {
        last = ZUVAssetReaderTrackOutput::create(track, 0);
        reader.addOutput(last);
    }
    return last;
}

namespace {
// The next caption sample of the output that carries data, or null.
ZUVSampleBufferRef nextCaptionSample(const ZUVAssetReaderOutput::Ptr &ccOutput) {
    // The caller owns the sample returned. Empty ones are released here, so whoever receives a
    // sample can rely on it having a data buffer with at least one byte.
    while (ZUVSampleBufferRef sample = ccOutput ? ccOutput->copyNextSampleBuffer() : nullptr) {
        ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(sample);
        if (data && ZUVBlockBufferGetDataLength(data) > 0) return sample;
        ZUVSampleBufferRelease(sample);
    }
    return nullptr;
}

// A time in the time scale.
int64_t valueIn(ZUVMediaTime time, int32_t timescale) {
    // For example, 1001/30000 in a time scale of 60000 becomes 2002.
    return ZUVMediaTimeConvertScale(time, timescale, ZUVMediaTimeRound_HalfAwayFromZero).value;
}

// The frames since midnight at which the clip's time-code track starts (its
// first sample's big-endian frame number); 0 without one.
uint32_t startTimecodeFrames(const ZUVAsset::Ptr &asset) {
    const auto tracks = asset->tracksWithMediaType(ZUVMediaType_TimeCode);
    if (tracks.empty()) return 0;
    // A reader of its own is used, so the position of the clip's main reader is not disturbed. No
    // time range is set, so the first sample is the one at the start of the clip, wherever
    // playback begins.
    const ZUVAssetReader::Ptr reader = ZUVAssetReader::create(asset);
    const ZUVAssetReaderOutput::Ptr output = ZUVAssetReaderTrackOutput::create(tracks.front(), 0);
    if (!reader || !output) return 0;
    reader->addOutput(output);
    uint32_t frames = 0;
    if (reader->startReading())
        if (ZUVSampleBufferRef sample = output->copyNextSampleBuffer()) {
            ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(sample);
            uint8_t bytes[4];
            // Fewer than four bytes leave the result at 0. The bytes 00 01 5F 90 give 90000, which
            // is one hour at 25 frames per second.
            if (data && ZUVBlockBufferGetDataLength(data) >= sizeof bytes &&
                ZUVBlockBufferCopyDataBytes(data, 0, sizeof bytes, bytes) == ZUVBlockBufferSuccess)
                frames = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
            ZUVSampleBufferRelease(sample);
        }
    reader->cancelReading();
    return frames;
}
} // namespace

bool takeDueCaptionSample(const ZUVAssetReaderOutput::Ptr &ccOutput, ZUVSampleBufferRef *ccbuffer,
                          ZUVSampleBufferRef picture, std::vector<uint8_t> *bytes, uint32_t *pair) {
    if (!picture) return false;
    const ZUVMediaTime at = ZUVSampleBufferGetPresentationTimeStamp(picture);
    if (!ZUVMediaTimeIsNumeric(at)) return false;
    const ZUVMediaTime frame = ZUVSampleBufferGetDuration(picture);
    // All times are brought to the picture's time scale, so they can be compared as plain
    // integers.
    const int32_t timescale = at.timescale;
    const int64_t frameLength = ZUVMediaTimeIsNumeric(frame) ? valueIn(frame, timescale) : 0;
    for (;;) {
        // A sample kept from an earlier picture is used first; a new one is fetched when none is
        // pending. False here means that the captions have run out.
        if (!*ccbuffer && !(*ccbuffer = nextCaptionSample(ccOutput))) return false;
        const ZUVMediaTime start = ZUVSampleBufferGetPresentationTimeStamp(*ccbuffer);
        const ZUVMediaTime length = ZUVSampleBufferGetDuration(*ccbuffer);
        // A sample without a duration holds the one pair of its frame.
        const int64_t sampleLength = ZUVMediaTimeIsNumeric(length) && length.value > 0
                                         ? valueIn(length, timescale)
                                         : std::max<int64_t>(frameLength, 1);
        const int64_t startValue = valueIn(start, timescale);
        // The sample belongs to a later picture and stays in *ccbuffer; releasing it would lose
        // its captions.
        if (at.value < startValue) return false;
        const int64_t index = captionPairIndex(at.value, frameLength, startValue, sampleLength);
        // No usable pair for this picture: the sample is dropped, and the loop goes on to the next
        // until one fits, lies ahead or the output ends. The upper bound keeps the index within
        // the 32 bits of *pair.
        if (index < 0 || index > UINT32_MAX) {
            ZUVSampleBufferRelease(*ccbuffer);
            *ccbuffer = nullptr;
            continue;
        }
        ZUVBlockBufferRef data = ZUVSampleBufferGetDataBuffer(*ccbuffer);
        // The whole sample is copied, and the pair index tells the caller which part is due. The
        // sample itself is kept, since the next picture may need another pair of it.
        bytes->resize(ZUVBlockBufferGetDataLength(data));
        *pair = uint32_t(index);
        return ZUVBlockBufferCopyDataBytes(data, 0, bytes->size(), bytes->data()) == ZUVBlockBufferSuccess;
    }
}

// ---- ZUVAVFoundationFramePool ----

bool ZUVAVFoundationFramePool::outputFrame(const Callback &callback) {
    return ring_->output([&](size_t slot) {
        ZUVAVFoundationFrame &frame = *frames_[slot];
        // Refusing keeps the callback from seeing a slot without a picture, and tells the asset to
        // refresh.
        if (frame.needsRefresh()) return false;
        callback(frame);
        // This runs before the slot returns to the decode thread. The video sample is released
        // here, so a callback that wants the picture for longer must hold its own reference.
        frame.didOutput();
        return true;
    });
}

// ---- ZUVAVFoundationAsset ----

void ZUVAVFoundationAsset::enterAVFoundation() {
    static std::once_flag entered;
    std::call_once(entered, [] {});
}

ZUVAsset::Ptr ZUVAVFoundationAsset::assetWithURL(const std::string &path) {
    return ZUVAsset::assetWithPath(path);
}

std::unique_ptr<ZUVClosedCaptionMediaProtocol> ZUVAVFoundationAsset::captionSideCar(const std::string &path) {
    if (const std::string mcc = closedCaptionSideCar(path, "mcc"); !mcc.empty())
        return std::make_unique<ZUVMCCClosedCaptionMedia>(mcc);
    if (const std::string scc = closedCaptionSideCar(path, "scc"); !scc.empty())
        return std::make_unique<ZUVSCCClosedCaptionMedia>(scc);
    return nullptr;
}

ZUVAVFoundationAsset::Ptr ZUVAVFoundationAsset::initWithURL(const std::string &path, bool wantsVideo,
                                                            const ZUVAudioStreamDescription *audioDescription,
                                                            AudioHelper *audioHelper, double frameRate,
                                                            bool isGrowing) {
    ZUVAsset::Ptr opened = assetWithURL(path);
    std::unique_ptr<ZUVClosedCaptionMediaProtocol> sideCar = opened ? captionSideCar(path) : nullptr;
    return initWithOpenedAsset(std::move(opened), std::move(sideCar), path, wantsVideo, audioDescription, audioHelper,
                               frameRate, isGrowing);
}

ZUVAVFoundationAsset::Ptr
ZUVAVFoundationAsset::initWithOpenedAsset(ZUVAsset::Ptr opened, std::unique_ptr<ZUVClosedCaptionMediaProtocol> sideCar,
                                          const std::string &path, bool wantsVideo,
                                          const ZUVAudioStreamDescription *audioDescription, AudioHelper *audioHelper,
                                          double frameRate, bool isGrowing) {
    if (!opened) return nullptr;
    Ptr asset(new ZUVAVFoundationAsset);
    asset->assetURL_ = path;
    asset->asset_ = std::move(opened);
    asset->sideCar_ = std::move(sideCar);
    asset->audioHelper_ = audioHelper;
    asset->setTimeBase(frameRate);
    // Audio needs both the description and the helper. The description is copied, but the helper
    // is kept as a plain pointer and must outlive the asset.
    asset->wantsAudio_ = audioDescription != nullptr && audioHelper != nullptr;
    if (asset->wantsAudio_) asset->audioDescription_ = *audioDescription;
    asset->wantsVideo_ = wantsVideo;
    asset->isGrowing_ = isGrowing;
    return asset;
}

ZUVAVFoundationAsset::~ZUVAVFoundationAsset() {
    cleanUp();
}

void ZUVAVFoundationAsset::setTimeBase(double frameRate) {
    struct Base {
        int rate;
        int32_t timescale;
        int64_t sampleDuration;
    };
    static const Base bases[] = {{23, 24000, 1001}, {24, 2400, 100}, {25, 2500, 100}, {29, 30000, 1001},
                                 {30, 3000, 100},   {50, 5000, 100}, {59, 60000, 1001}, {60, 6000, 100}};
    timescale_ = 0;
    sampleDuration_ = 0;
    // The rate is cut to a whole number, so 29.97 finds the entry 29 and frame 100 starts at
    // 100100/30000 s. A rate without an entry, such as 48, leaves both values at 0; users must
    // test timescale_ before dividing by sampleDuration_.
    for (const Base &base : bases)
        if (base.rate == int(frameRate)) {
            timescale_ = base.timescale;
            sampleDuration_ = base.sampleDuration;
        }
}

const ZUVAudioStreamDescription *ZUVAVFoundationAsset::audioStreamDescription() const {
    // The channel count is set while preparing, so the answer is null before the first prepare.
    // The pointer refers to a member and is valid as long as the asset is.
    return wantsAudio_ && audioChannels_ > 0 ? &frameAudioDescription_ : nullptr;
}

void ZUVAVFoundationAsset::queryMediaInfo(RemoteDecoderMediaHeader *header) const {
    if (!header) return;
    header->codec = codec_;
    header->hasClosedCaptions = hasClosedCaptions_ ? 1 : 0;
    header->audioChannels = audioChannels_;
    header->maximumAudioBytesPerChannel = audioHelper_ ? audioHelper_->maximumAudioBytesPerChannel : 0;
}

void ZUVAVFoundationAsset::cleanUp() {
    // The decode thread uses the outputs and audio buffers without a lock, so it must have ended
    // before any of them is dropped.
    if (framePool_) framePool_->stop();
    framePool_.reset();
    if (reader_) reader_->cancelReading();
    reader_.reset();
    vOutput_.reset();
    ccOutput_.reset();
    audioBuffers_.clear();
}

void ZUVAVFoundationAsset::prepareToReadFromFrame(int64_t n) {
    // A rate outside the table has no time base: reading starts at the beginning.
    const ZUVMediaTime start =
        timescale_ > 0 ? ZUVMediaTimeMake(n * sampleDuration_, timescale_) : kZUVMediaTimeZero;
    // inPoint_ holds the start of a reader from which nothing has been requested yet. Preparing at
    // frame 100 twice opens one reader; after an outputFrame the value is invalid, and the same
    // request opens a new one.
    if (ZUVMediaTimeIsNumeric(inPoint_) && ZUVMediaTimeCompare(start, inPoint_) == 0) return;
    // A start equal to the duration is refused too: 100 frames at 25 per second last 10000/2500 s,
    // exactly where frame 100 would start. An existing reader and pool are left alone here. After
    // a refresh there are none, which is how outputFrame comes to answer false at the end of a
    // clip.
    if (!asset_ || ZUVMediaTimeCompare(start, asset_->duration()) >= 0) {
        logLine("Request to start AVF asset reading beyond the asset's duration");
        return;
    }
    cleanUp();
    reader_ = ZUVAssetReader::create(asset_);
    ++readerOpenCount_;

    if (wantsVideo_) {
        const auto videoTracks = asset_->tracksWithMediaType(ZUVMediaType_Video);
        if (!videoTracks.empty()) {
            const auto &descriptions = videoTracks.front()->formatDescriptions();
            codec_ = descriptions.empty() ? 0 : ZUVFormatDescriptionGetMediaSubType(descriptions.front());
            // ProRes 4444 can carry an alpha channel, which the 4:2:2 format 2vuy has no place
            // for, so that codec is read as ARGB.
            pixelFormat_ = codec_ == kCodecProRes4444 ? uint32_t(ZUVPixelFormat_32ARGB) : uint32_t(ZUVPixelFormat_2vuy);
            vOutput_ = ZUVAssetReaderTrackOutput::create(videoTracks.front(), pixelFormat_);
            if (vOutput_) {
                vOutput_->setAlwaysCopiesSampleData(false);
                reader_->addOutput(vOutput_);
            }
            if (sideCar_) {
                // The side-car is read from its first caption again, at the clip's own timecodes.
                sideCar_->rewindFrames(0);
                // The optional remembers a start of 0 as well, so a clip without a time-code track
                // is not searched again at each reopening.
                if (!startTimecodeFrames_) startTimecodeFrames_ = startTimecodeFrames(asset_);
                hasClosedCaptions_ = true;
            } else {
                ccOutput_ = addCaptionTrackOutputs(*asset_, *reader_);
                if (ccOutput_) hasClosedCaptions_ = true;
            }
        }
    }
    if (wantsAudio_)
        ZUVAVFoundationAudioBuffer::addBuffersForSoundTracks(*asset_, *reader_, audioDescription_, audioHelper_,
                                                             &audioBuffers_, &audioChannels_, &frameAudioDescription_);

    // The outputs and the time range have to be in place before startReading; a reader that is
    // already reading accepts neither.
    reader_->setTimeRange(start, kZUVMediaTimePositiveInfinity);
    if (!reader_->startReading()) {
        logLine("AVF asset reader could not start reading");
        cleanUp();
        return;
    }
    inPoint_ = start;
    lastStartedFrame_ = n;
    frameCount_.store(0, std::memory_order_relaxed);
    // The pool comes last because its frames read the audio description and its thread uses the
    // outputs at once. The counter is reset before that, or the first decoded pictures could be
    // lost from it.
    framePool_ = std::make_unique<ZUVAVFoundationFramePool>(this, kPoolFrames, raisesDecodeThread_);
}

void ZUVAVFoundationAsset::captionsForPicture(ZUVSampleBufferRef picture, ZUVSampleBufferRef *ccbuffer,
                                              CCParams *record) {
    // The default packet is written first, so each early return below leaves a valid record.
    ZUVClosedCaptionMedia::default608Packet(record);
    if (sideCar_) {
        if (!picture || timescale_ <= 0) return;
        const ZUVMediaTime at = ZUVSampleBufferGetPresentationTimeStamp(picture);
        if (!ZUVMediaTimeIsNumeric(at)) return;
        // Half a frame is added so that a coarsely rounded time stamp still finds its frame. At
        // 29.97, frame 1 stamped 20/600 becomes 1000/30000: (1000 + 500) / 1001 is 1, while 1000 /
        // 1001 would be 0.
        const int64_t frame = (valueIn(at, timescale_) + sampleDuration_ / 2) / sampleDuration_;
        // A negative frame would wrap to a huge number in the unsigned sum below.
        if (frame < 0) return;
        ZUVCSTimecodeValue timecode;
        if (ZUV_FAILED(zuvCSTimecode_initWithFrames(&timecode, startTimecodeFrames_.value_or(0) + uint32_t(frame))))
            return;
        sideCar_->getClosedCaption(record, &timecode);
        return;
    }
    std::vector<uint8_t> bytes;
    uint32_t pair = 0;
    if (takeDueCaptionSample(ccOutput_, ccbuffer, picture, &bytes, &pair))
        outputCCpacket(bytes.data(), uint32_t(bytes.size()), record, pair);
}

void ZUVAVFoundationAsset::refreshAssets() {
    cleanUp();
    // If the file cannot be opened again, the asset opened earlier stays in use.
    if (ZUVAsset::Ptr reopened = assetWithURL(assetURL_)) asset_ = std::move(reopened);
    // Without this, a refresh before any picture was counted would ask for the same start again
    // and be taken for already prepared.
    inPoint_ = kZUVMediaTimeInvalid;
    // cleanUp has joined the decode thread, so the count is final and a relaxed load is enough.
    // Started at frame 200 with 30 counted, reading goes on at frame 230.
    prepareToReadFromFrame(lastStartedFrame_ + frameCount_.load(std::memory_order_relaxed));
}

bool ZUVAVFoundationAsset::outputFrame(const FrameCallback &callback) {
    // Waits until the decode thread has finished the slot. False means that there is no pool or
    // that the slot has no picture; one refresh follows, not a loop, so a growing file with
    // nothing new returns to the caller.
    bool handed = framePool_ && framePool_->outputFrame(callback);
    if (!handed) {
        refreshAssets();
        handed = framePool_ && framePool_->outputFrame(callback);
        // Nothing decodes on while the caller books the empty slot; the next request refreshes again.
        if (!handed) cleanUp();
    }
    // The reader has moved past its start or is gone, so a later prepare at that same frame must
    // open a new one.
    inPoint_ = kZUVMediaTimeInvalid;
    return handed;
}
