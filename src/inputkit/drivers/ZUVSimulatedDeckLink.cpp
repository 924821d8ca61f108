/*
 * Plays movies as the input signal of simulated DeckLink cards and answers deck commands from
 * remembered state. A driver built from the declared cards hands out an iterator over its devices,
 * and each device gives its input and, when it has a serial port, its deck control. The video mode
 * and audio format have to be enabled before the streams start, because the feeding thread looks
 * the mode up once and then turns one movie frame per interval into a card frame for the callback.
 * The objects a callback receives are thin views of data owned by the caller, valid only during
 * the call. Callbacks run while the input's or deck's lock is held.
 */
#include "inputkit/drivers/ZUVSimulatedDeckLink.h"

#include "inputkit/VRQFrame.h"
#include "inputkit/ZUVBlackmagicVideoDevice.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVLine21Captioner.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "inputkit/drivers/ZUVSimulatedSignal.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <algorithm>
#include <bit>

namespace zuv::decklink {

namespace {

// Holds a reference to `next` in `held`, giving up the one held before.
template <class Callback> void holdCallback(Callback *&held, Callback *next)
{
    // The new reference is taken before the old one is given up, so setting the callback already
    // held cannot drop its count to zero in between.
    if (next)
        next->AddRef();
    if (held)
        held->Release();
    held = next;
}

// Refers to the frame's ancillary rows without copying them, so it must not outlive the frame,
// even though callers get it through a shared_ptr.
class SimulatedAncillaryData final : public VideoFrameAncillary {
  public:
    explicit SimulatedAncillaryData(const SimulatedAncillary &a) : a_(a) {}
    uint32_t GetPixelFormat() const override { return a_.pixelFormat; }
    uint32_t GetDisplayMode() const override { return a_.displayMode; }
    long GetRowBytes() const override { return a_.rowBytes; }
    Result GetBufferForVerticalBlankingLine(uint32_t line, const void **buffer) const override
    {
        // Only lines that were filled in exist in the map. A row shorter than rowBytes is refused
        // too, so a caller may read rowBytes bytes from any buffer it gets.
        auto found = a_.rows.find(line);
        if (found == a_.rows.end() || a_.rowBytes <= 0 || found->second.size() < size_t(a_.rowBytes))
            return kInvalidArgument;
        *buffer = found->second.data();
        return kOK;
    }

  private:
    const SimulatedAncillary &a_;
};

// A view of a SimulatedFrame that the caller keeps alive. The pointers it gives lead into that
// frame's own vectors, so a callback that needs the picture later has to copy it.
class SimulatedVideoFrame final : public VideoInputFrame {
  public:
    explicit SimulatedVideoFrame(const SimulatedFrame &f) : f_(f) {}
    long GetWidth() const override { return f_.width; }
    long GetHeight() const override { return f_.height; }
    long GetRowBytes() const override { return f_.rowBytes; }
    uint32_t GetPixelFormat() const override { return f_.pixelFormat; }
    uint32_t GetFlags() const override { return f_.flags; }
    Result GetBytes(const void **buffer) const override
    {
        // The picture must hold rowBytes × height bytes.
        if (f_.video.size() < size_t(f_.rowBytes) * size_t(f_.height))
            return kFail;
        *buffer = f_.video.data();
        return kOK;
    }
    Result GetRP188Timecode(TimecodeFields &timecode) const override
    {
        // A frame without time code answers kFalse, not kFail, and leaves the caller's fields
        // untouched.
        if (!f_.timecode)
            return kFalse;
        timecode = *f_.timecode;
        return kOK;
    }
    Result GetHardwareReferenceTimestamp(int64_t timeScale, int64_t &time, int64_t &duration) const override
    {
        // Times are held in nanoseconds and not converted, so a scale other than 1000000000 ticks
        // per second fails rather than giving a wrong time.
        if (!f_.hardwareTime || timeScale != 1000000000)
            return kFail;
        time = f_.hardwareTime->first;
        duration = f_.hardwareTime->second;
        return kOK;
    }
    std::shared_ptr<VideoFrameAncillary> GetAncillaryData() const override
    {
        return f_.ancillary ? std::make_shared<SimulatedAncillaryData>(*f_.ancillary) : nullptr;
    }

  private:
    const SimulatedFrame &f_;
};

class SimulatedAudioPacket final : public AudioInputPacket {
  public:
    explicit SimulatedAudioPacket(const SimulatedAudio &a) : a_(a) {}
    long GetSampleFrameCount() const override { return a_.sampleFrameCount; }
    long GetByteCount() const override { return long(a_.bytes.size()); }
    Result GetBytes(const void **buffer) const override
    {
        *buffer = a_.bytes.data();
        return kOK;
    }

  private:
    const SimulatedAudio &a_;
};

// Walks its own copy of the device list, so devices added to the driver later do not appear in an
// enumeration already begun. Past the end, Next keeps returning null.
class SimulatedIterator final : public Iterator {
  public:
    explicit SimulatedIterator(std::vector<std::shared_ptr<SimulatedDeckLinkDevice>> devices)
        : devices_(std::move(devices))
    {
    }
    std::shared_ptr<Device> Next() override
    {
        return next_ < devices_.size() ? devices_[next_++] : nullptr;
    }

  private:
    std::vector<std::shared_ptr<SimulatedDeckLinkDevice>> devices_;
    size_t next_ = 0;
};

// A 10-bit ancillary word: eight data bits, b8 their even parity, b9 its inverse.
uint16_t parityWord(uint8_t value)
{
    // 0x61 has three bits set, so b8 is 1 and b9 is 0, giving 0x161. 0x03 has two, so b8 is 0 and
    // b9 is 1, giving 0x203.
    const uint16_t b8 = uint16_t(std::popcount(value) & 1);
    return uint16_t(value | b8 << 8 | (b8 ^ 1) << 9);
}

// A movie frame as the card hands it over, its captions moved into the
// ancillary rows where the card carries them.
SimulatedFrame simulatedFrameFromMovie(const VRQFrame &movie, const ZUVBlackmagicMode &mode, bool plugged)
{
    SimulatedFrame frame;
    frame.width = long(movie.width());
    frame.height = long(movie.height());
    frame.rowBytes = long(movie.bytesPerRow());
    frame.pixelFormat = movie.pixelFormat();
    // The picture is dereferenced unchecked: the caller must have made sure videoData() is there,
    // as feed() does.
    frame.video = *movie.videoData();
    // An unplugged input still delivers pictures at the usual pace; only this flag tells the
    // receiver that there is no signal.
    frame.flags = plugged ? 0 : kFrameHasNoInputSource;
    if (movie.validRP188LTCTimecode()) {
        const auto fields = simulatedTimecodeFields(movie.RP188LTCTimecode());
        frame.timecode = TimecodeFields{fields[0], fields[1], fields[2], fields[3]};
    }
    frame.hardwareTime = std::make_pair(movie.hardwareReferenceClockTimestamp(),
                                        movie.hardwareReferenceClockDuration());
    const auto captions = movie.closedCaptionData();
    if (!captions)
        return frame;
    // Line-21 captions use the first two bytes as they stand, while the other branch skips an atom
    // header first. The row is 1440 bytes because 720 pixels of 8-bit 4:2:2 take two bytes each.
    if (mode.displayMode == code4("ntsc") && (movie.flags() & kVRQFrameFlagCEA608) && captions->size() >= 2) {
        std::vector<uint8_t> row(1440, 0);
        encodeLine21(row.data(), row.size(), (*captions)[0], (*captions)[1]);
        frame.ancillary = SimulatedAncillary{kPixelFormat8BitYUV, mode.displayMode, 1440, {{2, row}}};
    } else if ((movie.flags() & kVRQFrameFlagCEA708) && captions->size() > ZUVCS_CAPTION_ATOM_HEADER_SIZE) {
        // v210 packs 48 pixels into 128 bytes and a row is padded to whole blocks: a width of 1920
        // gives 40 blocks, 5120 bytes, and 1280 gives 27 blocks, 3456 bytes.
        const long rowBytes = (frame.width + 47) / 48 * 128;
        std::vector<uint8_t> row(size_t(rowBytes), 0);
        if (writeCaptionPacketToV210Row(row, captions->data() + ZUVCS_CAPTION_ATOM_HEADER_SIZE,
                                        captions->size() - ZUVCS_CAPTION_ATOM_HEADER_SIZE))
            frame.ancillary = SimulatedAncillary{kPixelFormat10BitYUV, mode.displayMode, rowBytes, {{9, row}}};
    }
    return frame;
}

} // namespace

// Builds a complete ancillary packet (three-word start flag, two identifier words, count, data,
// checksum) and writes it into the luma samples from the left edge of the row. It returns false
// with the row unchanged when the data or the row does not fit.
bool writeCaptionPacketToV210Row(std::vector<uint8_t> &row, const uint8_t *data, size_t length)
{
    // The count travels in a single eight-bit word, so 255 bytes is the most a packet can
    // announce.
    if (length > 255)
        return false;
    std::vector<uint16_t> words{0x000, 0x3FF, 0x3FF};
    uint32_t sum = 0;
    auto add = [&](uint8_t value) {
        const uint16_t word = parityWord(value);
        // The checksum covers the low nine bits of each word from the first identifier to the last
        // data byte. The start flag is pushed directly, not through add, to stay out of the sum.
        sum += word & 0x1FF;
        words.push_back(word);
    };
    add(0x61);
    add(0x01);
    add(uint8_t(length));
    for (size_t i = 0; i < length; ++i)
        add(data[i]);
    // Bit 9 is the inverse of bit 8 here as well. With no data the words 0x161, 0x101 and 0x200
    // add up to 0x262 in their low nine bits; cut to nine bits that is 0x062, bit 8 is 0, and the
    // word becomes 0x262.
    const uint16_t low9 = uint16_t(sum & 0x1FF);
    words.push_back(uint16_t(low9 | ((~low9 >> 8) & 1) << 9));

    // Luma of the six pixels of a group: word and sample index of each.
    static constexpr int lumaWord[6] = {0, 1, 1, 2, 3, 3}, lumaSample[6] = {1, 0, 2, 1, 0, 2};
    // Six luma samples fit in a 16-byte group. Ten data bytes make 17 words, so three groups, and
    // the row needs at least 48 bytes.
    const size_t groups = (words.size() + 5) / 6;
    if (row.size() / 16 < groups)
        return false;
    // Word 7 falls in group 1 as its second luma sample: byte 20, shift 0. Only those ten bits are
    // replaced, so the chroma sharing the 32-bit word survives. Going byte by byte keeps the
    // little-endian layout on any host.
    for (size_t i = 0; i < words.size(); ++i) {
        uint8_t *at = row.data() + (i / 6) * 16 + size_t(lumaWord[i % 6]) * 4;
        uint32_t word = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        const int shift = 10 * lumaSample[i % 6];
        word = (word & ~(0x3FFu << shift)) | uint32_t(words[i]) << shift;
        for (int b = 0; b < 4; ++b)
            at[b] = uint8_t(word >> (8 * b));
    }
    return true;
}

Result SimulatedDeckLinkInput::DoesSupportVideoMode(uint32_t displayMode, uint32_t pixelFormat, int32_t &supported)
{
    // An unsupported mode is not an error: the call still returns kOK and the answer is in
    // `supported`.
    supported = supportedModes.count({displayMode, pixelFormat}) ? 1 : 0;
    return kOK;
}

SimulatedDeckLinkInput::SimulatedDeckLinkInput(std::string movies, bool plugged)
    : movies_(std::move(movies)), plugged_(plugged)
{
}

Result SimulatedDeckLinkInput::EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t)
{
    if (!supportedModes.count({displayMode, pixelFormat}))
        return kFail;
    // feed() reads these from its own thread without a lock, so they must be set before
    // StartStreams. A refused mode leaves the earlier choice in place.
    enabledDisplayMode = displayMode;
    enabledPixelFormat = pixelFormat;
    return kOK;
}

Result SimulatedDeckLinkInput::EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount)
{
    // Only the rate is checked; sample type and channel count are taken as given and decide how
    // feed() lays out the audio.
    if (sampleRate != kAudioSampleRate48kHz)
        return kFail;
    enabledSampleType = sampleType;
    enabledChannels = channelCount;
    return kOK;
}

Result SimulatedDeckLinkInput::StartStreams()
{
    // An input without movies starts no thread and merely counts as streaming; its callback hears
    // only from direct calls to deliver(). The joinable test keeps a repeated start from replacing
    // a running thread.
    if (!movies_.empty() && !feeder_.joinable()) {
        {
            // Cleared before the thread exists; a flag left over from an earlier stop would end
            // the new feeder at its first wait.
            std::lock_guard guard(feedLock_);
            feedStop_ = false;
        }
        feeder_ = std::thread([this] { feed(); });
    }
    streaming = true;
    return kOK;
}

Result SimulatedDeckLinkInput::StopStreams()
{
    // Joins the feeder first, so once a stop from another thread returns, no further movie frame
    // reaches the callback.
    stopFeeding();
    streaming = false;
    return kOK;
}

void SimulatedDeckLinkInput::stopFeeding()
{
    {
        // The flag changes under the lock the feeder waits with, so the wake-up cannot slip in
        // between its test of the flag and its sleep.
        std::lock_guard guard(feedLock_);
        feedStop_ = true;
    }
    feedWake_.notify_all();
    // A callback that stops the streams does not wait for itself.
    if (feeder_.joinable() && feeder_.get_id() != std::this_thread::get_id())
        feeder_.join();
}

void SimulatedDeckLinkInput::feed()
{
    zuvCSThread_setCurrentThreadName("DeckLink movies");
    const auto &modes = supportedBlackmagicModes();
    auto entry = std::find_if(modes.begin(), modes.end(), [&](const ZUVBlackmagicMode &m) {
        return m.displayMode == enabledDisplayMode && m.pixelFormat == enabledPixelFormat;
    });
    // Without an enabled mode that matches the table, the thread ends at once and no frame is ever
    // delivered.
    if (entry == modes.end())
        return;
    const uint32_t channels = enabledChannels ? enabledChannels : 8;
    ZUVVirtualDeviceFrameProvider provider(simulatedSignalMovies(movies_, entry->mode), entry->mode, channels);
    // A provider that reports no interval is paced at 40 ms, 25 frames a second.
    const auto interval = std::chrono::nanoseconds(provider.interval() ? provider.interval() : 40000000);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock guard(feedLock_);
            // The flag is tested before the deadline, so a stop is noticed even when delivery has
            // fallen behind and `next` is already past.
            if (feedWake_.wait_until(guard, next, [this] { return feedStop_; }))
                return;
        }
        // The deadline advances by a fixed step from the previous one, not from the present time,
        // so time spent in the callback does not add up to drift. Advancing before the checks
        // below also keeps a missing picture from turning the loop into a busy one.
        next += interval;
        VRQFrame::Ptr movieFrame = provider.nextFrame();
        if (!movieFrame || !movieFrame->videoData())
            continue;
        SimulatedFrame frame = simulatedFrameFromMovie(*movieFrame, *entry, plugged_);
        // A movie frame without audio still goes out with a packet, one that holds no bytes.
        SimulatedAudio audio;
        if (auto data = movieFrame->audioData()) {
            // The movie reader's 16-bit samples, widened for a 32-bit input.
            audio.sampleFrameCount = long(data->size() / (2 * channels));
            if (enabledSampleType == kAudioSampleType32bit) {
                audio.bytes.reserve(data->size() * 2);
                // Each sample moves to the upper half of a little-endian 32-bit word: bytes 34 12
                // (0x1234) become 00 00 34 12 (0x12340000), which keeps the level relative to full
                // scale.
                for (size_t i = 0; i + 1 < data->size(); i += 2) {
                    const uint8_t widened[4] = {0, 0, (*data)[i], (*data)[i + 1]};
                    audio.bytes.insert(audio.bytes.end(), widened, widened + 4);
                }
            } else {
                audio.bytes = *data;
            }
        }
        deliver(&frame, &audio);
    }
}

Result SimulatedDeckLinkInput::SetCallback(InputCallback *callback)
{
    // Shares its lock with deliver(), so a change made from another thread waits for a delivery in
    // progress, and the old callback is not called after this returns.
    std::lock_guard guard(lock_);
    holdCallback(callback_, callback);
    return kOK;
}

SimulatedDeckLinkInput::~SimulatedDeckLinkInput()
{
    // The feeder uses callback_, so it has to be finished before the reference is released.
    stopFeeding();
    if (callback_)
        callback_->Release();
}

// Either argument may be null and reaches the callback as null. The views live on this stack frame
// and are gone when the callback returns. Without a callback the frame is dropped, not queued.
void SimulatedDeckLinkInput::deliver(const SimulatedFrame *video, const SimulatedAudio *audio)
{
    std::lock_guard guard(lock_);
    if (!callback_)
        return;
    std::optional<SimulatedVideoFrame> v;
    std::optional<SimulatedAudioPacket> a;
    if (video)
        v.emplace(*video);
    if (audio)
        a.emplace(*audio);
    callback_->VideoInputFrameArrived(v ? &*v : nullptr, a ? &*a : nullptr);
}

// Input and deck read `spec` before it is moved into spec_. Members are initialised in the order
// of their declaration in the class, so spec_ has to stay declared after both.
SimulatedDeckLinkDevice::SimulatedDeckLinkDevice(SimulatedDeckLinkDeviceSpec spec)
    : input(std::make_shared<SimulatedDeckLinkInput>(spec.movies, spec.plugged)),
      deck(spec.hasSerialPort ? std::make_shared<SimulatedDeckControl>() : nullptr), spec_(std::move(spec))
{
}

Result SimulatedDeckLinkDevice::GetModelName(std::string &name) const
{
    name = spec_.modelName;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetFlag(uint32_t attribute, bool &value) const
{
    if (attribute != kAttributeHasSerialPort)
        return kInvalidArgument;
    value = spec_.hasSerialPort;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetInt(uint32_t attribute, int64_t &value) const
{
    // An absent channel count is reported like an unknown attribute, leaving the choice of a
    // default to the caller.
    if (attribute != kAttributeMaximumAudioChannels || !spec_.maximumAudioChannels)
        return kInvalidArgument;
    value = *spec_.maximumAudioChannels;
    return kOK;
}

Result SimulatedDeckLinkDevice::GetString(uint32_t attribute, std::string &value) const
{
    if (attribute == kAttributeSerialNumber && spec_.serialNumber) {
        value = *spec_.serialNumber;
        return kOK;
    }
    if (attribute == kAttributeSerialPortDeviceName && spec_.hasSerialPort) {
        value = spec_.serialPortName;
        return kOK;
    }
    return kInvalidArgument;
}

std::shared_ptr<Input> SimulatedDeckLinkDevice::QueryInput(Result &result)
{
    result = kOK;
    return input;
}

std::shared_ptr<DeckControl> SimulatedDeckLinkDevice::QueryDeckControl(Result &result)
{
    // A device without a serial port has no deck, so the caller gets null together with
    // kNoInterface.
    result = deck ? kOK : kNoInterface;
    return deck;
}

SimulatedDeckControl::~SimulatedDeckControl()
{
    if (callback_)
        callback_->Release();
}

Result SimulatedDeckControl::SetCallback(DeckControlStatusCallback *callback)
{
    std::lock_guard guard(lock_);
    holdCallback(callback_, callback);
    return kOK;
}

Result SimulatedDeckControl::Open(int64_t, int64_t, bool, uint32_t &error)
{
    std::lock_guard guard(lock_);
    open_ = true;
    error = kDeckErrorNone;
    if (callback_)
        callback_->DeckControlStatusChanged(kDeckStatusDeckConnected | kDeckStatusRemoteMode,
                                            kDeckStatusDeckConnected | kDeckStatusRemoteMode);
    return kOK;
}

Result SimulatedDeckControl::Close(bool)
{
    std::lock_guard guard(lock_);
    if (!open_)
        return kFail;
    open_ = false;
    // Closing gives up remote control only; the deck is still reported as connected, in line with
    // what GetCurrentState says afterwards.
    if (callback_)
        callback_->DeckControlStatusChanged(kDeckStatusDeckConnected, kDeckStatusRemoteMode);
    return kOK;
}

Result SimulatedDeckControl::GetCurrentState(uint32_t &mode, uint32_t &vtrState, uint32_t &flags)
{
    std::lock_guard guard(lock_);
    mode = 0;
    vtrState = state_;
    flags = open_ ? kDeckStatusDeckConnected | kDeckStatusRemoteMode : kDeckStatusDeckConnected;
    return kOK;
}

// Shared path of all transport commands; the new state takes effect at once. A closed deck fails
// with kDeckErrorNone, a timing-out one with kDeckErrorTimeout whether open or not, and in both
// cases state_ stays and no callback is made.
Result SimulatedDeckControl::transport(uint32_t state, uint32_t &error)
{
    std::lock_guard guard(lock_);
    if (!open_ || timingOut_) {
        error = timingOut_ ? kDeckErrorTimeout : kDeckErrorNone;
        return kFail;
    }
    error = kDeckErrorNone;
    state_ = state;
    if (callback_)
        callback_->VTRControlStateChanged(state, kDeckErrorNone);
    return kOK;
}

Result SimulatedDeckControl::Play(uint32_t &error) { return transport(kDeckStatePlaying, error); }
Result SimulatedDeckControl::Stop(uint32_t &error) { return transport(kDeckStateStopped, error); }
Result SimulatedDeckControl::Eject(uint32_t &error) { return transport(kDeckStateStopped, error); }
Result SimulatedDeckControl::FastForward(bool, uint32_t &error) { return transport(kDeckStateShuttleForward, error); }
Result SimulatedDeckControl::Rewind(bool, uint32_t &error) { return transport(kDeckStateShuttleReverse, error); }

Result SimulatedDeckControl::SendCommand(const uint8_t *out, uint32_t outLength, uint8_t *in, uint32_t &inLength,
                                         uint32_t inMax, uint32_t &error)
{
    std::lock_guard guard(lock_);
    inLength = 0;
    // Recorded before the time-out test, so commands() also lists those that got no answer. Unlike
    // transport(), this path does not need the deck to be open.
    commands_.emplace_back(out, out + outLength);
    if (timingOut_) {
        error = kDeckErrorTimeout;
        return kFail;
    }
    error = kDeckErrorNone;
    std::vector<uint8_t> reply;
    if (outLength == 3 && out[0] == 0x61 && out[1] == 0x20) {
        ++statusSenses_;
        reply = {0x79, 0x20, uint8_t(hardwareError_ ? 0x04 : 0x00), 0, 0, 0, 0, 0, 0, 0};
    } else if (outLength == 7 && out[0] == 0x24 && out[1] == 0x31) {
        // The time code arrives lowest byte first: 15 20 03 01 in out[2] to out[5] becomes
        // 0x01032015. The mask drops the top two bits of the first byte, so 0x55 there also reads
        // as 0x15.
        const uint32_t bcd = uint32_t(out[5]) << 24 | uint32_t(out[4]) << 16 | uint32_t(out[3]) << 8 |
                             uint32_t(out[2] & 0x3F);
        reply = {0x10, 0x01};
        if (callback_)
            callback_->TimecodeUpdate(bcd);
    } else {
        reply = {0x11, 0x12}; // not acknowledged
    }
    // A reply longer than the caller's buffer is cut to inMax, and inLength tells how many bytes
    // were really copied.
    inLength = uint32_t(std::min<size_t>(reply.size(), inMax));
    std::copy_n(reply.begin(), inLength, in);
    return kOK;
}

// Changes the state silently; unlike a transport command it does not notify the callback, so the
// change shows only through GetCurrentState.
void SimulatedDeckControl::setState(uint32_t state)
{
    std::lock_guard guard(lock_);
    state_ = state;
}

// Affects transport commands and SendCommand until switched off; Open, Close and GetCurrentState
// go on answering.
void SimulatedDeckControl::setTimingOut(bool timingOut)
{
    std::lock_guard guard(lock_);
    timingOut_ = timingOut;
}

void SimulatedDeckControl::setHardwareError(bool hardwareError)
{
    std::lock_guard guard(lock_);
    hardwareError_ = hardwareError;
}

std::vector<std::vector<uint8_t>> SimulatedDeckControl::commands() const
{
    std::lock_guard guard(lock_);
    return commands_;
}

// Counts the status requests that were answered; one that timed out appears in commands() but not
// here.
size_t SimulatedDeckControl::statusSenses() const
{
    std::lock_guard guard(lock_);
    return statusSenses_;
}

bool SimulatedDeckControl::isOpen() const
{
    std::lock_guard guard(lock_);
    return open_;
}

std::unique_ptr<Iterator> SimulatedDeckLinkDriver::CreateIterator()
{
    return std::make_unique<SimulatedIterator>(devices);
}

// Returns null, not an empty driver, when no declared card qualifies.
std::shared_ptr<SimulatedDeckLinkDriver> makeSimulatedCardsDeckLinkDriver()
{
    auto driver = std::make_shared<SimulatedDeckLinkDriver>();
    for (const SimulatedCard &card : simulatedCards()) {
        if (!card.captures || card.manufacturer != fourCharCode("BMAG"))
            continue;
        const SimulatedCaptureCard &capture = card.capture;
        // The port number is the count of devices accepted so far, so skipped cards leave no gap:
        // the first accepted card gets 0, the next 1.
        SimulatedDeckLinkDeviceSpec spec{card.name, capture.serialNumber, int64_t(capture.audioChannels), true,
                                         "Simulated DeckLink RS-422 " + std::to_string(driver->devices.size())};
        // Only the first declared input is played; a card that declares none keeps the spec's own
        // defaults.
        if (!capture.inputs.empty()) {
            spec.movies = capture.inputs[0].movies;
            spec.plugged = capture.inputs[0].plugged;
        }
        auto device = std::make_shared<SimulatedDeckLinkDevice>(std::move(spec));
        // The same table feed() searches, so each mode EnableVideoInput accepts on these devices
        // can also be played.
        for (const ZUVBlackmagicMode &mode : supportedBlackmagicModes())
            device->input->supportedModes.insert({mode.displayMode, mode.pixelFormat});
        driver->devices.push_back(std::move(device));
    }
    return driver->devices.empty() ? nullptr : driver;
}

} // namespace zuv::decklink
