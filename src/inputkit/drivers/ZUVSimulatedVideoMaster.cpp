/*
 * Plays a VideoMaster capture board in memory: boards, streams and slots are entries in handle
 * tables guarded by mutex_. A caller opens a board, opens a stream on one of its receive channels,
 * sets the stream's properties, starts it, then repeatedly locks a slot, extracts from it and
 * unlocks it. LockSlotHandle does the real work: it waits one frame period and builds a slot with
 * its own picture, and the GetSlot and SlotExtract methods only read that slot and the channel's
 * signal. A channel with a movie folder and a matching mode takes its content from movies;
 * otherwise the slots carry a countable pattern and whatever setSignal gave. Waiting and opening
 * movies happen with mutex_ released, so the stream is looked up again afterwards.
 */
#include "inputkit/drivers/ZUVSimulatedVideoMaster.h"

#include "inputkit/VRQFrame.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "inputkit/ZUVDeltacastVideoDevice.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "inputkit/drivers/ZUVSimulatedSignal.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zuv::videomaster {

namespace {

constexpr Result kErrorOperationFailed = 2;
constexpr Result kErrorBadArgument = 6;

// Only what the size and sample calculations need; standards that differ in other ways can share
// one shape.
struct StandardShape {
    uint32_t width, height, rate; // rate: frames per second before the clock divisor
};

StandardShape shapeOf(uint32_t standard)
{
    switch (standard) {
    case 7: return {720, 487, 30};
    case 6: return {720, 576, 25};
    case 4: return {1280, 720, 50};
    case 5: return {1280, 720, 60};
    case 8: return {1920, 1080, 24};
    case 2: case 0: return {1920, 1080, 25};
    case 3: case 1: return {1920, 1080, 30};
    case 10: return {1920, 1080, 50};
    case 9: return {1920, 1080, 60};
    case 26: return {3840, 2160, 24};
    case 27: return {3840, 2160, 25};
    case 28: return {3840, 2160, 30};
    // An unknown standard has no picture, so pictureBytes gives 0 and GetSlotBuffer refuses the
    // slot. The rate must still not be 0, because GetNbSamples divides by it.
    default: return {0, 0, 25};
    }
}

} // namespace

// The movies of one stream, one frame per frame period.
class ZUVSimulatedMovieSlots {
  public:
    // The first deadline is the moment of construction, so the first frame comes without a wait.
    // When the provider reports no interval, 40,000,000 ns (40 ms) is used; with 0 the deadline
    // would never advance and frames would come unpaced.
    ZUVSimulatedMovieSlots(const std::string &folder, const VRQVideoMode &mode)
        : provider_(simulatedSignalMovies(folder, mode), mode, kAudioGroups * kAudioChannelsPerGroup),
          interval_(provider_.interval() ? provider_.interval() : 40000000), next_(std::chrono::steady_clock::now())
    {
    }
    // Waits for the next frame period; called by one thread at a time.
    VRQFrame::Ptr nextFrame()
    {
        // Deadlines advance from the previous deadline, not from the current time, so time spent
        // reading a frame does not add up as drift. A late caller catches up: with a 40 ms
        // interval, a call 100 ms after its deadline returns at once, and so do the next two if
        // made right away.
        std::this_thread::sleep_until(next_);
        next_ += interval_;
        return provider_.nextFrame();
    }

  private:
    // Must stay declared before interval_, whose initializer asks the provider for its interval;
    // members are initialized in declaration order.
    ZUVVirtualDeviceFrameProvider provider_;
    const std::chrono::nanoseconds interval_;
    std::chrono::steady_clock::time_point next_;
};

ZUVSimulatedVideoMaster::ZUVSimulatedVideoMaster(std::vector<SimulatedBoardSpec> boards) : boards_(std::move(boards))
{
}

void ZUVSimulatedVideoMaster::setApiInfoFails(bool fails)
{
    std::lock_guard guard(mutex_);
    apiInfoFails_ = fails;
}

// Read at the start of each LockSlotHandle call, so a wait already under way keeps the old
// interval. Streams that play movies are paced by the movie's frame period instead.
void ZUVSimulatedVideoMaster::setSlotInterval(std::chrono::microseconds interval)
{
    std::lock_guard guard(mutex_);
    slotInterval_ = interval;
}

// Replaces the channel's whole signal. Signals are keyed by channel number alone, so the same
// channel on two boards shares one.
void ZUVSimulatedVideoMaster::setSignal(uint32_t channel, SimulatedSignal signal)
{
    std::lock_guard guard(mutex_);
    signals_[channel] = std::move(signal);
}

uint32_t ZUVSimulatedVideoMaster::pictureBytes(uint32_t standard, uint32_t packing)
{
    const StandardShape shape = shapeOf(standard);
    // Packing 2 stores 48 pixels in 128 bytes and rounds a row up to whole groups: 1920 pixels
    // give 40 groups or 5120 bytes, and 1280 pixels give 27 groups or 3456 bytes. Any other
    // packing counts two bytes per pixel, so 1920 pixels take 3840 bytes.
    const uint32_t rowBytes = packing == 2 ? (shape.width + 47) / 48 * 128 : shape.width * 2;
    return rowBytes * shape.height;
}

std::map<uint32_t, uint32_t> ZUVSimulatedVideoMaster::boardProperties() const
{
    std::lock_guard guard(mutex_);
    return boardProperties_;
}

// The properties of whichever stream was set last, as a copy that outlives the stream. Opening
// another stream empties it.
std::map<uint32_t, uint32_t> ZUVSimulatedVideoMaster::streamProperties() const
{
    std::lock_guard guard(mutex_);
    return lastStreamProperties_;
}

std::vector<uint32_t> ZUVSimulatedVideoMaster::openedStreamTypes() const
{
    std::lock_guard guard(mutex_);
    return openedStreamTypes_;
}

std::optional<CaptureLines> ZUVSimulatedVideoMaster::captureLines() const
{
    std::lock_guard guard(mutex_);
    return captureLines_;
}

// Boards and streams only; slots still held are counted by lockedSlots.
size_t ZUVSimulatedVideoMaster::openHandles() const
{
    std::lock_guard guard(mutex_);
    return openBoards_.size() + streams_.size();
}

size_t ZUVSimulatedVideoMaster::lockedSlots() const
{
    std::lock_guard guard(mutex_);
    return slots_.size();
}

// Counts successful StartStream calls. StopStream does not lower it, and restarting a stream
// counts again.
size_t ZUVSimulatedVideoMaster::startedStreams() const
{
    std::lock_guard guard(mutex_);
    return startedStreams_;
}

Result ZUVSimulatedVideoMaster::GetApiInfo(uint32_t &apiVersion, uint32_t &numberOfBoards)
{
    std::lock_guard guard(mutex_);
    if (apiInfoFails_)
        return kErrorOperationFailed;
    apiVersion = 0x06000000;
    numberOfBoards = uint32_t(boards_.size());
    return kNoError;
}

Result ZUVSimulatedVideoMaster::OpenBoardHandle(uint32_t boardIndex, Handle &board)
{
    std::lock_guard guard(mutex_);
    if (boardIndex >= boards_.size())
        return kErrorBadArgument;
    // Boards, streams and slots draw from the same counter, so a handle of one kind is not found
    // in the table of another. Opening the same board twice gives two independent handles.
    board = nextHandle_++;
    openBoards_[board] = boardIndex;
    return kNoError;
}

// Streams keep the board's index rather than this handle, so those already open go on working
// after the board handle is closed.
Result ZUVSimulatedVideoMaster::CloseBoardHandle(Handle board)
{
    std::lock_guard guard(mutex_);
    return openBoards_.erase(board) ? kNoError : kErrorInvalidHandle;
}

Result ZUVSimulatedVideoMaster::GetBoardProperty(Handle board, uint32_t property, uint32_t &value)
{
    std::lock_guard guard(mutex_);
    auto open = openBoards_.find(board);
    if (open == openBoards_.end())
        return kErrorInvalidHandle;
    const SimulatedBoardSpec &spec = boards_[open->second];
    // The board type, the channel count and the channel status come from the spec and the signals
    // before stored properties are looked at. A value written to one of these with
    // SetBoardProperty is kept but not read back here.
    if (property == kBoardPropertyBoardType) {
        value = spec.boardType;
        return kNoError;
    }
    if (property == kBoardPropertyNbRxChannels) {
        value = spec.receiveChannels;
        return kNoError;
    }
    // One status property per receive channel: with two channels, kBoardPropertyRx0Status and the
    // value after it are answered here, and the next one falls through to the stored properties.
    if (property >= kBoardPropertyRx0Status && property < kBoardPropertyRx0Status + spec.receiveChannels) {
        value = signals_[property - kBoardPropertyRx0Status].status;
        return kNoError;
    }
    auto found = boardProperties_.find(property);
    if (found == boardProperties_.end())
        return kErrorInvalidProperty;
    value = found->second;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::SetBoardProperty(Handle board, uint32_t property, uint32_t value)
{
    std::lock_guard guard(mutex_);
    if (!openBoards_.count(board))
        return kErrorInvalidHandle;
    if (property == kBoardPropertyClockSystem && value > 1)
        return kErrorBadArgument;
    // Stored by property number alone, so all boards share the value, including the clock system
    // that StartStream and LockSlotHandle read.
    boardProperties_[property] = value;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::OpenStreamHandle(Handle board, uint32_t streamType, uint32_t processingMode,
                                                 Handle &stream)
{
    std::lock_guard guard(mutex_);
    auto open = openBoards_.find(board);
    if (open == openBoards_.end())
        return kErrorInvalidHandle;
    // The subtraction is unsigned: a stream type below kStreamTypeRx0 wraps to a very large
    // channel and fails the range test that follows.
    const uint32_t channel = streamType - kStreamTypeRx0;
    if (channel >= boards_[open->second].receiveChannels || processingMode != kStreamProcessingSDIRaw)
        return kErrorBadArgument;
    stream = nextHandle_++;
    streams_[stream] = Stream{open->second, channel, false, {}, 0};
    openedStreamTypes_.push_back(streamType);
    // What streamProperties and captureLines report starts afresh with each opened stream, while
    // the list of opened types keeps growing.
    lastStreamProperties_.clear();
    captureLines_.reset();
    return kNoError;
}

// Slots locked from this stream stay in their own table with their own data, and still have to be
// released with UnlockSlotHandle.
Result ZUVSimulatedVideoMaster::CloseStreamHandle(Handle stream)
{
    std::lock_guard guard(mutex_);
    return streams_.erase(stream) ? kNoError : kErrorInvalidHandle;
}

Result ZUVSimulatedVideoMaster::GetStreamProperty(Handle stream, uint32_t property, uint32_t &value)
{
    std::lock_guard guard(mutex_);
    auto found = streams_.find(stream);
    if (found == streams_.end())
        return kErrorInvalidHandle;
    const Stream &s = found->second;
    if (property == kStreamPropertySlotsCount) {
        value = uint32_t(s.slots);
        return kNoError;
    }
    if (property == kStreamPropertySlotsDropped) {
        value = 0;
        return kNoError;
    }
    // A standard given by the signal wins over the one written to the stream. LockSlotHandle still
    // sizes pictures by the written one, so the two can differ when the incoming signal is not
    // what the stream was set up for.
    if (property == kStreamPropertyVideoStandard && signals_[s.channel].standard) {
        value = *signals_[s.channel].standard;
        return kNoError;
    }
    auto set = s.properties.find(property);
    if (set == s.properties.end())
        return kErrorInvalidProperty;
    value = set->second;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::SetStreamProperty(Handle stream, uint32_t property, uint32_t value)
{
    std::lock_guard guard(mutex_);
    auto found = streams_.find(stream);
    if (found == streams_.end())
        return kErrorInvalidHandle;
    found->second.properties[property] = value;
    lastStreamProperties_ = found->second.properties;
    return kNoError;
}

// Works in three steps: choose folder and mode under the lock, open the movies without it, then
// lock again to install them. The standard, packing and clock system must be set before the first
// start, because the mode is chosen here and the movies are kept across later stops and starts.
Result ZUVSimulatedVideoMaster::StartStream(Handle stream)
{
    std::string folder;
    std::optional<VRQVideoMode> mode;
    {
        std::lock_guard guard(mutex_);
        auto found = streams_.find(stream);
        if (found == streams_.end())
            return kErrorInvalidHandle;
        Stream &s = found->second;
        const SimulatedBoardSpec &board = boards_[s.board];
        if (!s.movies && s.channel < board.movies.size() && !board.movies[s.channel].empty()) {
            folder = board.movies[s.channel];
            // All three values must match, and the first matching entry wins. A property that was
            // not set reads as 0. With no match the stream still starts, but delivers the pattern
            // instead of movies.
            for (const ZUVDeltacastMode &entry : supportedDeltacastModes())
                if (entry.videoStandard == s.properties[kStreamPropertyVideoStandard] &&
                    entry.bufferPacking == s.properties[kStreamPropertyBufferPacking] &&
                    entry.clockDivisor == boardProperties_[kBoardPropertyClockSystem]) {
                    mode = entry.mode;
                    break;
                }
        }
    }
    // Opening the movies takes a while: not under the board's lock.
    auto movies = mode ? std::make_shared<ZUVSimulatedMovieSlots>(folder, *mode) : nullptr;
    std::lock_guard guard(mutex_);
    // The stream may have been closed while the lock was free, so the earlier iterator and
    // reference cannot be reused.
    auto found = streams_.find(stream);
    if (found == streams_.end())
        return kErrorInvalidHandle;
    // If another start installed movies in the meantime, those stay and the ones opened here are
    // dropped.
    if (movies && !found->second.movies)
        found->second.movies = std::move(movies);
    found->second.started = true;
    ++startedStreams_;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::StopStream(Handle stream)
{
    std::lock_guard guard(mutex_);
    auto found = streams_.find(stream);
    if (found == streams_.end())
        return kErrorInvalidHandle;
    found->second.started = false;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::VbiSetCaptureLines(Handle stream, const CaptureLines &lines)
{
    std::lock_guard guard(mutex_);
    if (!streams_.count(stream))
        return kErrorInvalidHandle;
    // Only remembered for captureLines(); the captions a slot returns do not depend on it.
    captureLines_ = lines;
    return kNoError;
}

// Blocks for about one frame period, then creates a slot that the caller must release with
// UnlockSlotHandle. The lock is released during the wait so that other calls, StopStream among
// them, can proceed.
Result ZUVSimulatedVideoMaster::LockSlotHandle(Handle stream, Handle &slot)
{
    std::chrono::microseconds interval;
    std::shared_ptr<ZUVSimulatedMovieSlots> movies;
    {
        std::lock_guard guard(mutex_);
        auto found = streams_.find(stream);
        if (found == streams_.end())
            return kErrorInvalidHandle;
        if (!found->second.started)
            return kErrorStreamNotRunning;
        interval = slotInterval_;
        // The shared pointer keeps the movies alive if the stream is closed during the wait.
        movies = found->second.movies;
    }
    // The next frame arrives one slot interval, or a movie's frame period, later.
    VRQFrame::Ptr movieFrame;
    if (movies)
        movieFrame = movies->nextFrame();
    else
        std::this_thread::sleep_for(interval);
    std::lock_guard guard(mutex_);
    // A stream stopped or closed during the wait yields no slot, and a movie frame already read is
    // lost.
    auto found = streams_.find(stream);
    if (found == streams_.end() || !found->second.started)
        return kErrorStreamNotRunning;
    Stream &s = found->second;
    Slot made;
    made.channel = s.channel;
    // The standard and clock divisor are copied into the slot, so later property changes do not
    // alter the sample count of a slot already locked.
    made.standard = s.properties[kStreamPropertyVideoStandard];
    made.clockDivisor = boardProperties_[kBoardPropertyClockSystem];
    // Numbering starts at 1 for each stream, and the same counter is what
    // kStreamPropertySlotsCount reports.
    made.number = ++s.slots;
    // Every byte holds the low eight bits of the slot number, so a reader can tell frames apart:
    // slot 3 is filled with 3, and slot 257 with 1.
    made.picture.assign(pictureBytes(made.standard, s.properties[kStreamPropertyBufferPacking]),
                        uint8_t(made.number));
    if (movieFrame)
        fillSlotFromMovie(made, *movieFrame);
    slot = nextHandle_++;
    slots_[slot] = std::move(made);
    return kNoError;
}

Result ZUVSimulatedVideoMaster::UnlockSlotHandle(Handle slot)
{
    std::lock_guard guard(mutex_);
    return slots_.erase(slot) ? kNoError : kErrorInvalidHandle;
}

Result ZUVSimulatedVideoMaster::GetSlotBuffer(Handle slot, uint32_t bufferType, const uint8_t *&buffer,
                                              uint32_t &size)
{
    std::lock_guard guard(mutex_);
    auto found = slots_.find(slot);
    if (found == slots_.end())
        return kErrorInvalidHandle;
    if (bufferType != kSlotBufferVideo || found->second.picture.empty())
        return kErrorBadArgument;
    // Points into the slot's own picture without copying; the pointer ends with UnlockSlotHandle.
    buffer = found->second.picture.data();
    size = uint32_t(found->second.picture.size());
    return kNoError;
}

Result ZUVSimulatedVideoMaster::GetSlotSystemTime(Handle slot, uint64_t &systemTime)
{
    std::lock_guard guard(mutex_);
    auto found = slots_.find(slot);
    if (found == slots_.end())
        return kErrorInvalidHandle;
    // Derived from the slot number, not from a clock, so the times are repeatable: slot 3 gives
    // 3000000.
    systemTime = found->second.number * 1000000;
    return kNoError;
}

// On entry each channel of every group must have a format, a mode, a buffer and its capacity in
// dataSize; on return dataSize is the number of bytes reported. A caller that reuses the structure
// has to restore the capacity first. One unusable channel fails the call, with the channels before
// it already written.
Result ZUVSimulatedVideoMaster::SlotExtractAudio(Handle slot, AudioInfo &audio)
{
    std::lock_guard guard(mutex_);
    auto found = slots_.find(slot);
    if (found == slots_.end())
        return kErrorInvalidHandle;
    const Slot &s = found->second;
    const SimulatedSignal &signal = signals_[s.channel];
    const uint32_t samples = GetNbSamples(s.standard, s.clockDivisor, 0, 0);
    for (int g = 0; g < kAudioGroups; ++g) {
        for (int c = 0; c < kAudioChannelsPerGroup; ++c) {
            AudioChannel &channel = audio.groups[g].channels[c];
            const uint32_t block = GetBlockSize(channel.bufferFormat, channel.mode);
            if (!block || !channel.data)
                return kErrorBadArgument;
            // Sample s of channel n: n × 1000 + s, little-endian in the block.
            const uint32_t n = uint32_t(g * kAudioChannelsPerGroup + c);
            // Whole blocks only, and no more than the buffer holds: 100 bytes with 3-byte blocks
            // take at most 33 samples. Movie slots use the number of samples the frame brought
            // rather than the computed one.
            const uint32_t count = std::min(channel.dataSize / block, s.fromMovie ? uint32_t(s.audio[n].size() / 2) : samples);
            for (uint32_t i = 0; i < count; ++i) {
                // A movie's 16-bit sample fills the top of a wider block.
                const uint32_t value = s.fromMovie ? uint32_t(s.audio[n][2 * i] | s.audio[n][2 * i + 1] << 8)
                                                         << (8 * (block - 2))
                                                   : n * 1000 + i;
                // Lowest byte first. Pattern sample 7 of channel 5 is 5007, or 0x138F, written as
                // 8F 13 in a 2-byte block. A movie sample 0x1234 in a 3-byte block was shifted to
                // 0x123400 and is written as 00 34 12.
                for (uint32_t b = 0; b < block; ++b)
                    channel.data[i * block + b] = uint8_t(value >> (8 * b));
            }
            // A count set in the signal replaces the reported size for every channel, whatever was
            // written, for movie slots too.
            channel.dataSize = signal.audioCount ? *signal.audioCount : count * block;
        }
    }
    return kNoError;
}

Result ZUVSimulatedVideoMaster::SlotExtractTimecode(Handle slot, Timecode &timecode)
{
    std::lock_guard guard(mutex_);
    auto found = slots_.find(slot);
    if (found == slots_.end())
        return kErrorInvalidHandle;
    // A movie slot answers only with its own time code: a frame without one makes the call fail
    // rather than fall back to the signal's.
    const auto &given = found->second.fromMovie ? found->second.timecode : signals_[found->second.channel].timecode;
    if (!given || timecode.source != 0)
        return kErrorOperationFailed;
    timecode.hours = given->hours;
    timecode.minutes = given->minutes;
    timecode.seconds = given->seconds;
    timecode.frames = given->frames;
    return kNoError;
}

Result ZUVSimulatedVideoMaster::SlotExtractClosedCaptions(Handle slot, CaptionSlot &captions)
{
    std::lock_guard guard(mutex_);
    auto found = slots_.find(slot);
    if (found == slots_.end())
        return kErrorInvalidHandle;
    const SimulatedSignal &signal = signals_[found->second.channel];
    const std::vector<uint8_t> &bytes = found->second.fromMovie ? found->second.captions : signal.captions;
    if (bytes.empty())
        return kErrorSlotCaptionsMissing;
    const size_t count = std::min(bytes.size(), kCaptionDataBytes);
    std::memcpy(captions.data, bytes.data(), count);
    // The signal's captionCount can report a size other than the number of bytes copied; it is
    // ignored for movie slots.
    captions.byteCount = !found->second.fromMovie && signal.captionCount ? *signal.captionCount : uint32_t(count);
    return kNoError;
}

// Samples per frame at 48 kHz, rounded up so that a buffer of this size holds the longest frame.
// At rate 30 a clock divisor of 0 gives 1600; a divisor of 1 gives 48048000 / 30000 = 1601.6, so
// 1602. It takes no lock, as SlotExtractAudio calls it while holding mutex_.
uint32_t ZUVSimulatedVideoMaster::GetNbSamples(uint32_t videoStandard, uint32_t clockDivisor, uint32_t, uint32_t)
{
    const uint64_t rate = uint64_t(shapeOf(videoStandard).rate) * 1000;
    const uint64_t scaled = 48000ull * (clockDivisor ? 1001 : 1000);
    return uint32_t((scaled + rate - 1) / rate);
}

// Bytes per sample of one mono channel. Zero marks a format or mode that is not supported, which
// SlotExtractAudio turns into an error.
uint32_t ZUVSimulatedVideoMaster::GetBlockSize(uint32_t bufferFormat, uint32_t channelMode)
{
    if (channelMode != kAudioChannelModeMono)
        return 0;
    return bufferFormat == kAudioBufferFormat16 ? 2 : bufferFormat == kAudioBufferFormat24 ? 3 : 0;
}

// Called by LockSlotHandle with mutex_ held, before the slot enters the table. Parts the frame
// lacks stay empty, which the extract methods report as missing time code or captions, or as zero
// audio samples.
void ZUVSimulatedVideoMaster::fillSlotFromMovie(Slot &slot, const VRQFrame &frame)
{
    slot.fromMovie = true;
    // The picture keeps the size the stream's properties ask for: a longer movie frame is cut, and
    // a shorter one leaves the fill bytes at the end.
    if (auto video = frame.videoData())
        std::copy_n(video->begin(), std::min(video->size(), slot.picture.size()), slot.picture.begin());
    // The movie reader's 16 interleaved 16-bit channels, one buffer each.
    constexpr size_t kChannels = kAudioGroups * kAudioChannelsPerGroup;
    // With 16 channels one sample frame is 32 bytes, and channel n sits at byte 2n within it:
    // channel 3 of the second sample frame is bytes 38 and 39. An incomplete sample frame at the
    // end is dropped.
    slot.audio.assign(kChannels, {});
    if (auto audio = frame.audioData())
        for (size_t i = 0; i + 2 * kChannels <= audio->size(); i += 2 * kChannels)
            for (size_t n = 0; n < kChannels; ++n)
                slot.audio[n].insert(slot.audio[n].end(), audio->begin() + long(i + 2 * n),
                                     audio->begin() + long(i + 2 * n + 2));
    if (frame.validRP188LTCTimecode()) {
        const auto fields = simulatedTimecodeFields(frame.RP188LTCTimecode());
        slot.timecode = Timecode{0, 0xFFFFFFFFu, fields[0], fields[1], fields[2], fields[3]};
    }
    const auto captions = frame.closedCaptionData();
    if (!captions)
        return;
    // The slot's standard, not the movie, decides the form. In the taller standards the pair 94 2C
    // becomes the triplet FC 94 2C, and an odd last byte is dropped.
    if (frame.flags() & kVRQFrameFlagCEA608) {
        // Line 21 carries the pairs; an HD signal carries them as field-1 cc_data triplets.
        if (shapeOf(slot.standard).height <= 576)
            slot.captions = *captions;
        else
            for (size_t i = 0; i + 1 < captions->size(); i += 2)
                slot.captions.insert(slot.captions.end(), {0xFC, (*captions)[i], (*captions)[i + 1]});
    } else if (frame.flags() & kVRQFrameFlagCEA708) {
        // The packet's cc_data block: 0xC0 | count, 0xFF, then the triplets.
        uint8_t block[2 + ZUVCS_CDP_MAX_CC_DATA];
        // Passed in as the capacity of the block and set by the conversion to the bytes written.
        // The two header bytes are then skipped, so these captions have the same bare triplet form
        // as the converted CEA-608 pairs.
        uint32_t size = sizeof block;
        if (zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(captions->data(), uint32_t(captions->size()),
                                                                          1, block, &size) == ZUVPLUGIN_NOERR &&
            size > 2)
            slot.captions.assign(block + 2, block + size);
    }
}

// Builds one board for each card that captures and has the manufacturer code DELT, in the order of
// the cards. Returns null when there is none, so the code below can rely on boards[0].
std::shared_ptr<ZUVSimulatedVideoMaster> makeSimulatedCardsVideoMaster()
{
    std::vector<SimulatedBoardSpec> boards;
    for (const SimulatedCard &card : simulatedCards()) {
        if (!card.captures || card.manufacturer != fourCharCode("DELT"))
            continue;
        SimulatedBoardSpec board;
        board.boardType = kBoardType3G;
        // The larger of the declared count and the inputs listed, so that every listed input has a
        // channel to be opened on.
        board.receiveChannels = std::max<uint32_t>(card.capture.videoInputs, uint32_t(card.capture.inputs.size()));
        for (const SimulatedCaptureInput &input : card.capture.inputs) {
            // The position in these lists is the channel number that StartStream uses to find the
            // folder, so every input adds an entry even when its folder is empty.
            board.movies.push_back(input.movies);
            board.plugged.push_back(input.plugged);
        }
        boards.push_back(std::move(board));
    }
    if (boards.empty())
        return nullptr;
    // Passed as a copy, not moved, because boards[0] is still read below.
    auto driver = std::make_shared<ZUVSimulatedVideoMaster>(boards);
    // Receive channels are numbered on their own board; an unplugged input of
    // the first board reports no signal.
    for (size_t i = 0; i < boards[0].plugged.size(); ++i)
        if (!boards[0].plugged[i])
            driver->setSignal(uint32_t(i), SimulatedSignal{kChannelStatusNoSignal});
    return driver;
}

} // namespace zuv::videomaster
