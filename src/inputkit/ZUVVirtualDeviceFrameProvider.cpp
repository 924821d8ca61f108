/*
 * Produces one captured-style frame per call from a looping list of movies. nextFrame reads from
 * the open movie and moves on to the next when no picture comes. fillFrame copies the picture and
 * time code, and passes audio and captions to their own helpers. The frame counter and caption
 * sequence belong to the provider, not to a movie, so both run on across movie changes. The open
 * movie uses the provider's audio helper and must be closed before that is freed.
 */
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/media/ZUVMediaClock.h"

#include <cstring>

namespace {

constexpr double kSampleRate = 48000;
constexpr size_t kCaptionBufferSize = 263;

// Frames per second of a mode's framerate (× 100 or whole); 0 for any other.
double timescaleForFramerate(uint64_t framerate) {
    switch (framerate) {
    case 24: case 2400: return 24;
    case 25: case 2500: return 25;
    case 30: case 3000: return 30;
    case 50: case 5000: return 50;
    case 2398: return 24000.0 / 1001.0;
    case 2997: return 30000.0 / 1001.0;
    case 5994: return 60000.0 / 1001.0;
    default: return 0;
    }
}

int64_t hostTimeNanoseconds() {
    return int64_t(ZUVMediaTimeGetSeconds(ZUVClockGetTime(ZUVClockGetHostTimeClock())) * 1e9);
}

} // namespace

// The audio description must be filled before the weave is made from it. A frame rate without a
// known timescale leaves the interval at 0 and makes no weave, and startStreaming refuses such a
// provider.
ZUVVirtualDeviceFrameProvider::ZUVVirtualDeviceFrameProvider(std::vector<std::string> movieAssets,
                                                             const VRQVideoMode &videoMode, uint32_t audioChannels)
    : movieAssets_(std::move(movieAssets)), videoMode_(videoMode), audioChannels_(audioChannels) {
    duration_ = int32_t(videoMode.framerateDenominator);
    ZUVVDAudioFormat::initWithChannels(audioChannels)->getStreamDescription(&audioDescription_, audioChannels);
    timescale_ = timescaleForFramerate(videoMode.framerate);
    // Truncated to whole nanoseconds: 30000/1001 frames per second gives 33366666.
    interval_ = timescale_ > 0 ? uint64_t(1e9 / timescale_) : 0;
    if (timescale_ > 0) ZUVVDHelpers::makeAudioWeave(&audioHelper_, &audioDescription_, timescale_);
}

ZUVVirtualDeviceFrameProvider::~ZUVVirtualDeviceFrameProvider() {
    currentAsset_.reset(); // its decode thread reads the audio helper
    ZUVVDHelpers::freeAudioWeave(&audioHelper_);
}

// Steps the index and wraps at the end: with three movies it goes -1, 0, 1, 2, 0. The movie gets
// pointers to this object's audio members, so it must not outlive the provider. If opening fails,
// currentAsset_ is null and nextFrame tries the next one.
void ZUVVirtualDeviceFrameProvider::openNextMovie() {
    currentMovieIndex_ = currentMovieIndex_ + 1 >= int64_t(movieAssets_.size()) ? 0 : currentMovieIndex_ + 1;
    currentAsset_ = ZUVVDAVFoundationAsset::initWithURL(movieAssets_[size_t(currentMovieIndex_)], true,
                                                        &audioDescription_, &audioHelper_, timescale_,
                                                        uint32_t(videoMode_.pixelFormat));
    if (currentAsset_) currentAsset_->prepareToReadFromFrame(0);
}

VRQFrame::Ptr ZUVVirtualDeviceFrameProvider::nextFrame() {
    if (currentMovieIndex_ == -1) ZUVCSLog("VRQVirtualDevice: Have %i assets.", int(movieAssets_.size()));
    if (movieAssets_.empty()) return nullptr;
    // One pass over the list without a picture ends the search until the next call.
    for (size_t opened = 0;;) {
        if (!currentAsset_) {
            if (opened == movieAssets_.size()) {
                if (!loggedNoPicture_)
                    ZUVCSLog("VRQVirtualDevice: none of the %i movies gives a picture", int(movieAssets_.size()));
                loggedNoPicture_ = true;
                return nullptr;
            }
            openNextMovie();
            ++opened;
        }
        // Each try gets a fresh frame, so nothing from a failed one is carried over.
        VRQFrame::Ptr frame = VRQFrame::create();
        frame->setHardwareReferenceClockTimestamp(hostTimeNanoseconds());
        frame->setHardwareReferenceClockDuration(int64_t(interval_));
        frame->setDuration(duration_);
        // counter_ grows only with a delivered picture, so timestamps have no gaps when a movie
        // changes. With a duration of 1001 they run 0, 1001, 2002.
        frame->setTimestamp(int64_t(counter_) * duration_);
        bool picture = false;
        if (currentAsset_)
            currentAsset_->outputFrame(
                [&](ZUVVDAVFoundationFrame &decoded) { picture = fillFrame(*frame, decoded); });
        if (picture) {
            ++counter_;
            loggedNoPicture_ = false;
            return frame;
        }
        if (currentAsset_) currentAsset_->cleanUp();
        currentAsset_.reset();
    }
}

// Only a missing pixel buffer counts as failure and ends the movie. Missing audio, time code or
// captions leave those fields unset and the frame is still returned.
bool ZUVVirtualDeviceFrameProvider::fillFrame(VRQFrame &frame, ZUVVDAVFoundationFrame &decoded) {
    ZUVPixelBufferRef picture = decoded.pixelbuffer();
    if (!picture) return false;
    {
        zuv::media::PixelBufferLock lock(picture);
        const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(picture);
        // Whole rows are copied, including any padding: 3840 bytes per row and 1080 rows make
        // 4147200 bytes. The copy is made within the lock's scope and lets the frame live on
        // without the pixel buffer.
        const size_t size = bytesPerRow * size_t(ZUVPixelBufferGetHeight(picture));
        if (lock.bytes()) frame.setVideoData(VRQFrame::makeData(std::vector<uint8_t>(lock.bytes(), lock.bytes() + size)));
        frame.setWidth(uint32_t(ZUVPixelBufferGetWidth(picture)));
        frame.setHeight(uint32_t(ZUVPixelBufferGetHeight(picture)));
        frame.setPixelFormat(ZUVPixelBufferGetPixelFormatType(picture));
        frame.setBytesPerRow(uint32_t(bytesPerRow));
    }
    if (const ZUVAudioBufferList *buffers = decoded.audioBuffer(); buffers && buffers->numberBuffers > 0)
        fillAudio(frame, *buffers);
    ZUVCSTimecodeValue timecode = decoded.timecode();
    if (zuvCSTimecode_checkValidTimecode(&timecode) == ZUVPLUGIN_NOERR) {
        frame.setRP188LTCTimecode(timecode);
        frame.setValidRP188LTCTimecode(true);
    }
    if (decoded.ccParams().bUseCC) fillCaptions(frame, decoded.ccParams());
    return true;
}

// Expects one channel of 16-bit samples per buffer and at least one buffer, which the caller
// checks. The first buffer sets the length: with 16 channels, 3840 bytes (1920 samples) become
// 61440 bytes.
void ZUVVirtualDeviceFrameProvider::fillAudio(VRQFrame &frame, const ZUVAudioBufferList &buffers) const {
    const uint32_t bytes = buffers.buffers[0].dataByteSize;
    const size_t samples = bytes / sizeof(int16_t);
    // Starts as silence, so channels the movie lacks, null buffers and the tail of a shorter
    // channel stay silent.
    std::vector<uint8_t> interleaved(size_t(audioChannels_) * bytes, 0);
    auto *out = reinterpret_cast<int16_t *>(interleaved.data());
    // Sample k of channel c goes to k * channels + c: sample 2 of channel 3 among 16 lands at 35.
    // Extra channels and samples beyond the first buffer's length are dropped.
    for (uint32_t c = 0; c < buffers.numberBuffers && c < audioChannels_; ++c) {
        const auto *in = static_cast<const int16_t *>(buffers.buffers[c].data);
        const size_t count = std::min<size_t>(samples, buffers.buffers[c].dataByteSize / sizeof(int16_t));
        for (size_t k = 0; in && k < count; ++k)
            out[k * audioChannels_ + c] = in[k];
    }
    frame.setAudioData(VRQFrame::makeData(std::move(interleaved)));
}

// The record is taken by value, so repacking it here leaves the decoded frame's captions alone.
void ZUVVirtualDeviceFrameProvider::fillCaptions(VRQFrame &frame, CCParams record) {
    if (record.type == kCCParamsType608 && currentAsset_ && currentAsset_->captionFormatValid() &&
        currentAsset_->captionFormat() == kCCParamsType708 && (record.dataSize == 2 || record.dataSize == 4)) {
        // The movie's captions are packets: its CEA-608 pairs become one.
        uint8_t packet[kCaptionBufferSize] = {};
        // Goes in as the room left after the atom header and comes back as the packet's length.
        // The packet is written behind that gap, and the header is put in front once the length is
        // known. If packing fails or the result does not fit the record, the CEA-608 data goes out
        // unchanged.
        uint32_t size = kCaptionBufferSize - ZUVCS_CAPTION_ATOM_HEADER_SIZE;
        if (zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(
                record.data, uint32_t(record.dataSize), packet + ZUVCS_CAPTION_ATOM_HEADER_SIZE, &size,
                captionSequence_, 1) == ZUVPLUGIN_NOERR &&
            size + ZUVCS_CAPTION_ATOM_HEADER_SIZE <= sizeof record.data) {
            uint8_t *cursor = packet;
            zuvCSClosedCaptions_writeQuickTimeAtom(&cursor, size + ZUVCS_CAPTION_ATOM_HEADER_SIZE);
            record.type = kCCParamsType708;
            record.dataSize = int32_t(size + ZUVCS_CAPTION_ATOM_HEADER_SIZE);
            std::memcpy(record.data, packet, size_t(record.dataSize));
        }
    }
    if (record.type == kCCParamsType708) {
        frame.setFlags(frame.flags() | kVRQFrameFlagCEA708);
        // Movies' own packets are renumbered too, so the sequence continues when a movie loops or
        // changes. The 16-bit counter wraps from 65535 to 0.
        zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(1, record.data, uint32_t(record.dataSize),
                                                                  captionSequence_);
        ++captionSequence_;
    } else if (record.type == kCCParamsType608) {
        frame.setFlags(frame.flags() | kVRQFrameFlagCEA608);
    }
    // Limits the size to the record's array; a negative size gives empty caption data.
    const size_t size = std::min<size_t>(size_t(std::max(record.dataSize, 0)), sizeof record.data);
    frame.setClosedCaptionData(VRQFrame::makeData(std::vector<uint8_t>(record.data, record.data + size)));
}
