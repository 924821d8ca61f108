/*
 * Captures picture, sound, RP 188 time code and captions from a DeckLink card and controls a tape
 * deck through the same card. A host picks a card with setChannel, then a mode, then starts the
 * streams; the card's callback hands each arrival to videoInputFrameArrived, which copies it,
 * joins halves that came apart and passes one frame to the delegate. Deck control is opened
 * separately on the chosen card: status arrives through a second callback and through a polling
 * thread. commandLock_ keeps raw deck commands apart, and lockObject_ guards the last deck time
 * code. Both callbacks point back to the device, so its destructor detaches them first.
 */
#include "inputkit/ZUVBlackmagicVideoDevice.h"

#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/ZUVAJAModes.h"
#include "inputkit/ZUVAJAVideoDevice.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSPThread.h"
#include "platform/base/ZUVUserDefaults.h"
#include "inputkit/drivers/ZUVDeckLinkDriver.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

using zuv::decklink::code4;
namespace dl = zuv::decklink;

namespace {

// The numbers follow the syslog severities, where a smaller one is more severe.
constexpr int32_t kLogEmergency = 0;
constexpr int32_t kLogError = 3;
constexpr int32_t kLogInfo = 6;
constexpr int kMaxIterations = 16;

// Calls `visit` with each DeckLink device and its position (at most 16);
// false when there is no DeckLink software. `visit` returns false to stop.
template <class Visit> bool forEachDeckLink(Visit visit)
{
    auto driver = dl::deckLinkDriver();
    if (!driver)
        return false;
    auto iterator = driver->CreateIterator();
    if (!iterator)
        return false;
    // A null device marks the end of the list. Stopping early through `visit` still answers true,
    // so the result tells whether the driver was there, not whether something was found.
    for (int position = 0; position < kMaxIterations; ++position) {
        auto device = iterator->Next();
        if (!device || !visit(device, position))
            break;
    }
    return true;
}

// The captions of a frame's ancillary rows, read as the AJA device reads
// its picture rows: line 21 of an NTSC frame as a CEA-608 pair (flag 0x4),
// else an SMPTE 334 packet on VANC line 9 of 'v210' ancillary data as a
// 'ccdp' atom (flag 0x8). Rows are read only within their row bytes.
void readAncillaryCaptions(const dl::VideoFrameAncillary &ancillary, long width, std::vector<uint8_t> &captions,
                           uint32_t &flag)
{
    const long rowBytes = ancillary.GetRowBytes();
    if (rowBytes <= 0 || width <= 0)
        return;
    const bool tenBit = ancillary.GetPixelFormat() == dl::kPixelFormat10BitYUV;
    const bool ntsc = ancillary.GetDisplayMode() == code4("ntsc");
    const void *row = nullptr;
    // The format is checked before the row is requested: NTSC rows can be read in 8 or 10 bits,
    // other modes only as 10-bit data. The last test covers a call that succeeds but leaves no
    // row.
    if ((!ntsc && !tenBit) || !dl::succeeded(ancillary.GetBufferForVerticalBlankingLine(ntsc ? 2 : 9, &row)) || !row)
        return;
    const auto *bytes = static_cast<const uint8_t *>(row);
    // The buffer is this one row, so its row bytes serve as both buffer size and stride, and the
    // row offset is 0. The flag is written only when a caption was found; the caller's 0 otherwise
    // stands for none.
    if (ntsc) {
        uint8_t pair[2];
        if (ajaLine21Pair(bytes, size_t(rowBytes), 0, uint32_t(rowBytes), tenBit, pair)) {
            captions.assign(pair, pair + 2);
            flag = kVRQFrameFlagCEA608;
        }
    } else if (ajaCaptionPacketFromLine(bytes, size_t(rowBytes), uint32_t(rowBytes), uint32_t(width), true,
                                        zuv::aja::FrameGeometry1920x1080, 1, captions)) {
        flag = kVRQFrameFlagCEA708;
    }
}

// The Blackmagic device joins discovery when the kit is loaded.
const bool registered = [] {
    // The call runs as the initializer of a namespace constant, which is why the lambda returns a
    // value at all; nothing reads `registered` afterwards.
    VRQDeviceDiscovery::registerFamily(
        VRQDeviceTypeBlackmagic,
        {[](uint64_t) -> VRQDevice::Ptr { return std::make_shared<ZUVBlackmagicVideoDevice>(); }, nullptr});
    return true;
}();

} // namespace

// A callback interface of the card with an atomic reference count starting
// at 1; it answers only its own interface and deletes itself at the last release.
template <class Interface, dl::InterfaceID kInterface> class CountedCallback : public Interface {
  public:
    dl::Result QueryInterface(dl::InterfaceID iid, void **out) override
    {
        if (iid != kInterface) {
            if (out)
                *out = nullptr;
            return dl::kNoInterface;
        }
        if (out)
            *out = static_cast<Interface *>(this);
        // A successful query hands out a further reference, which the receiver gives back with
        // Release().
        AddRef();
        return dl::kOK;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        // The count is kept in a local because references_ no longer exists once the object has
        // deleted itself.
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    // With a protected destructor these objects cannot live on the stack or be deleted from
    // outside; Release() is the way to end them.
    ~CountedCallback() override = default;

  private:
    std::atomic<uint32_t> references_{1};
};

// The card's input callback, with a back pointer to the device.
class BlackmagicVideoCallback final : public CountedCallback<dl::InputCallback, dl::InterfaceID::InputCallback> {
  public:
    explicit BlackmagicVideoCallback(ZUVBlackmagicVideoDevice *device) : device_(device) {}

    dl::Result VideoInputFormatChanged(uint32_t, uint32_t, uint32_t) override { return dl::kOK; }
    dl::Result VideoInputFrameArrived(const dl::VideoInputFrame *video, const dl::AudioInputPacket *audio) override
    {
        device_->videoInputFrameArrived(video, audio);
        return dl::kOK;
    }

  private:
    ~BlackmagicVideoCallback() override = default;
    // Not owned. The card may hold a reference to this callback longer than the device lives, so
    // the device has to detach it from the card before it goes.
    ZUVBlackmagicVideoDevice *device_;
};

// Builds the table once, on first use, by joining each display mode with the common mode of that
// index. One display mode can serve several entries: indexes 0 and 1 are both 'ntsc' and differ in
// the common mode they name, whose pixel format is copied here. Indexes 42 to 47 have no entry.
const std::vector<ZUVBlackmagicMode> &supportedBlackmagicModes()
{
    // Common mode index and the card's display mode; the pixel format follows
    // the mode's bit depth.
    static const std::array<std::pair<uint64_t, uint32_t>, 52> entries{{
        {0, code4("ntsc")},  {1, code4("ntsc")},  {2, code4("pal ")},  {3, code4("pal ")},
        {4, code4("hp50")},  {5, code4("hp50")},  {6, code4("hp59")},  {7, code4("hp59")},
        {8, code4("hp60")},  {9, code4("hp60")},  {10, code4("23ps")}, {11, code4("23ps")},
        {12, code4("24ps")}, {13, code4("24ps")}, {14, code4("Hi50")}, {15, code4("Hi50")},
        {16, code4("Hi59")}, {17, code4("Hi59")}, {18, code4("Hi60")}, {19, code4("Hi60")},
        {20, code4("Hp50")}, {21, code4("Hp50")}, {22, code4("Hp59")}, {23, code4("Hp59")},
        {24, code4("Hp60")}, {25, code4("Hp60")}, {26, code4("Hp25")}, {27, code4("Hp25")},
        {28, code4("Hp29")}, {29, code4("Hp29")}, {30, code4("Hp30")}, {31, code4("Hp30")},
        {32, code4("4k23")}, {33, code4("4k24")}, {34, code4("4k25")}, {35, code4("4k29")},
        {36, code4("4k30")}, {37, code4("4k23")}, {38, code4("4k24")}, {39, code4("4k25")},
        {40, code4("4k29")}, {41, code4("4k30")}, {48, code4("4k50")}, {49, code4("4k50")},
        {50, code4("4k59")}, {51, code4("4k59")}, {52, code4("4k60")}, {53, code4("4k60")},
        {54, code4("ntsp")}, {55, code4("ntsp")}, {56, code4("palp")}, {57, code4("palp")},
    }};
    static const std::vector<ZUVBlackmagicMode> table = [] {
        std::vector<ZUVBlackmagicMode> modes;
        const auto &common = VRQVideoMode::commonModes();
        for (const auto &[index, displayMode] : entries) {
            // at() throws if the common table has no such index, so the two tables must be changed
            // together.
            const VRQVideoMode &mode = common.at(index);
            modes.push_back({mode, displayMode, uint32_t(mode.pixelFormat)});
        }
        return modes;
    }();
    return table;
}

// Builds a 7-byte cue command: two command bytes, then frames, seconds, minutes and hours in BCD,
// then a checksum. For 01:02:03:04 the BCD word is 0x01020304, the bytes are 24 31 04 03 02 01 and
// their sum gives 5F.
std::array<uint8_t, 7> sonyCueUpWithData(const ZUVCSTimecodeValue &timecode, bool dropFrame)
{
    uint32_t bcd = 0; // hours in the high byte, frames in the low one
    zuvCSTimecode_getBCDFromTimecode(&timecode, &bcd);
    std::array<uint8_t, 7> command{0x24, 0x31, uint8_t(bcd & 0xFF), uint8_t(bcd >> 8), uint8_t(bcd >> 16),
                                   uint8_t(bcd >> 24), 0};
    // The drop-frame mark is added to the frames byte before summing, so the checksum covers it:
    // 04 becomes 44 and the sum in the example above becomes 9F.
    if (dropFrame)
        command[2] = uint8_t(command[2] + 0x40);
    // The cast back to uint8_t keeps the sum modulo 256.
    for (size_t i = 0; i < 6; ++i)
        command[6] = uint8_t(command[6] + command[i]);
    return command;
}

// Every depth but 16 counts 4 bytes a sample, matching the 32-bit sample type startStreaming
// requests for it. 1920 sample frames of 8 channels take 30720 bytes at 16 bits and 61440 at 24.
size_t blackmagicAudioByteCount(uint64_t depth, size_t sampleFrames, size_t channels)
{
    return (depth == 16 ? 2 : 4) * sampleFrames * channels;
}

// The deck control's status callback, with a back pointer to the device.
class DeckControlCallback final
    : public CountedCallback<dl::DeckControlStatusCallback, dl::InterfaceID::DeckControlStatusCallback> {
  public:
    explicit DeckControlCallback(ZUVBlackmagicVideoDevice *device) : device_(device) {}

    dl::Result TimecodeUpdate(uint32_t bcd) override
    {
        device_->deckTimecodeUpdate(bcd);
        return dl::kOK;
    }
    dl::Result VTRControlStateChanged(uint32_t state, uint32_t error) override
    {
        device_->deckStateChanged(state, error);
        return dl::kOK;
    }
    dl::Result DeckControlEventReceived(uint32_t, uint32_t) override
    {
        ZUVCSLogLevel(kLogInfo, "Deck Control Event!");
        return dl::kOK;
    }
    dl::Result DeckControlStatusChanged(uint32_t flags, uint32_t mask) override
    {
        device_->deckStatusChanged(flags, mask);
        return dl::kOK;
    }

  private:
    ~DeckControlCallback() override = default;
    ZUVBlackmagicVideoDevice *device_;
};

// Half a frame's data, copied out of the card's buffers.
struct ZUVBlackmagicVideoDevice::HeldFrame {
    struct Video {
        std::vector<uint8_t> bytes;
        long width = 0, height = 0, rowBytes = 0;
        uint32_t pixelFormat = 0, flags = 0;
        std::optional<dl::TimecodeFields> timecode;
        std::optional<std::pair<int64_t, int64_t>> hardwareTime;
        std::vector<uint8_t> captions; // closedCaptionData, with its flag
        uint32_t captionFlag = 0;
    };
    // Whether a half is present is told by the optional, not by its bytes: a packet whose bytes
    // could not be fetched is still present, with an empty vector.
    std::optional<Video> video;
    std::optional<std::vector<uint8_t>> audio;
};

ZUVBlackmagicVideoDevice::ZUVBlackmagicVideoDevice()
{
    // With the default of 0, the first picture without an input source is already reported to the
    // delegate as null.
    maxInvalidFrames_ = zuv::UserDefaults::standard().integer("maxInvalidFrames", 0);
    if (maxInvalidFrames_ != 0)
        ZUVCSLogLevel(kLogInfo, "Blackmagic card will not report less than %i invalid frames", int(maxInvalidFrames_));
}

ZUVBlackmagicVideoDevice::~ZUVBlackmagicVideoDevice()
{
    // The polling thread sends commands through deckControl_, so it has to end before the deck
    // control is taken apart.
    stopPolling();
    if (deckControl_)
        deckControl_->SetCallback(nullptr);
    if (deckCallback_)
        deckCallback_->Release();
    // Streams are stopped and the callback detached before the device gives up its reference, so
    // that the card does not call into a destroyed device.
    if (inputCard_) {
        inputCard_->StopStreams();
        inputCard_->SetCallback(nullptr);
    }
    if (inputCallback_)
        inputCallback_->Release();
}

std::vector<VRQChannel::Ptr> ZUVBlackmagicVideoDevice::channels()
{
    std::vector<VRQChannel::Ptr> result;
    forEachDeckLink([&](const std::shared_ptr<dl::Device> &device, int position) {
        std::string name;
        device->GetModelName(name);
        std::string serial;
        // A card without a readable serial number is still listed, with "-" in its place. The
        // position stored in the channel is what setChannel looks for later.
        if (!dl::succeeded(device->GetString(dl::kAttributeSerialNumber, serial)))
            ZUVCSLogLevel(kLogError, "Failed to fetch serial number from BMD Device!");
        result.push_back(VRQChannel::create(name, serial.empty() ? "-" : serial, position, VRQDeviceTypeBlackmagic));
        return true;
    });
    return result;
}

bool ZUVBlackmagicVideoDevice::setChannel(const VRQChannel::Ptr &channel)
{
    if (!channel || channel->iterator() < 0)
        return false;
    std::shared_ptr<dl::Device> found;
    forEachDeckLink([&](const std::shared_ptr<dl::Device> &device, int position) {
        // Both position and name must match. If the cards have changed places since channels() was
        // called, the name at that position may differ and the channel is refused. The walk ends
        // at that position either way.
        if (position != channel->iterator())
            return true;
        std::string name;
        device->GetModelName(name);
        if (name == channel->name())
            found = device;
        return false;
    });
    if (!found)
        return false;

    dl::Result result = dl::kOK;
    auto input = found->QueryInput(result);
    if (!input) {
        ZUVCSLogLevel(kLogError, "Couldn`t acquire inputCard!");
        return false;
    }
    // The old card would otherwise go on delivering to this device after the switch. Up to here
    // nothing has been changed, so a failed lookup or input query leaves the earlier card
    // selected.
    if (inputCard_ && inputCallback_)
        inputCard_->SetCallback(nullptr);
    deckLink_ = found;
    inputCard_ = input;

    int64_t channels = 0;
    // The default stands unless the card reports exactly 8 or 16; a reported 2, for example, is
    // logged and gives 8. The count sets both the audio input's layout and the expected packet
    // size.
    audioDeviceChannelCount_ = 8;
    if (!dl::succeeded(found->GetInt(dl::kAttributeMaximumAudioChannels, channels)))
        ZUVCSLogLevel(kLogError, "Failed to fetch maximum audio channels on this device, defaulting to 8!");
    else if (channels != 8 && channels != 16)
        ZUVCSLogLevel(kLogError, "Got a weird value for blackmagic max audio channels: %i. Defaulting to 8",
                      int(channels));
    else
        audioDeviceChannelCount_ = uint32_t(channels);

    // One callback object serves all cards chosen in turn; the device keeps its own reference to
    // it until the destructor.
    if (!inputCallback_)
        inputCallback_ = new BlackmagicVideoCallback(this);
    if (!dl::succeeded(inputCard_->SetCallback(inputCallback_)))
        ZUVCSLogLevel(kLogError, "Couldn't set BMD callback!");
    return true;
}

std::vector<std::string> ZUVBlackmagicVideoDevice::supportedVideoModes()
{
    std::vector<std::string> names;
    if (!inputCard_)
        return names;
    for (const auto &entry : supportedBlackmagicModes()) {
        int32_t supported = 0;
        // Success of the call is not enough: the answer must be exactly 1, so other non-zero
        // answers leave the mode out. setVideoModeWithName applies the same test.
        if (dl::succeeded(inputCard_->DoesSupportVideoMode(entry.displayMode, entry.pixelFormat, supported)) &&
            supported == 1)
            names.push_back(entry.mode.name);
    }
    return names;
}

bool ZUVBlackmagicVideoDevice::setVideoModeWithName(const std::string &name)
{
    const auto &modes = supportedBlackmagicModes();
    auto entry = std::find_if(modes.begin(), modes.end(), [&](const auto &m) { return m.mode.name == name; });
    if (entry == modes.end() || !inputCard_)
        return false;
    int32_t supported = 0;
    if (!dl::succeeded(inputCard_->DoesSupportVideoMode(entry->displayMode, entry->pixelFormat, supported)) ||
        supported != 1)
        return false;
    // All checks come before the first assignment, so a refused name leaves the earlier mode in
    // force. The card itself learns of the mode in startStreaming.
    cardVideoMode_ = entry->displayMode;
    bits_ = entry->pixelFormat;
    framerate_ = entry->mode.framerate;
    videoMode_ = entry->mode;
    return true;
}

uint32_t ZUVBlackmagicVideoDevice::frameSizeForVideoMode(const VRQVideoMode &mode)
{
    // Modes 2160 lines high give 0; for the others the size comes from the AJA calculation.
    return mode.height == 2160 ? 0 : ajaFrameSizeForVideoMode(mode);
}

VRQVideoMode ZUVBlackmagicVideoDevice::videoMode() const { return videoMode_; }

void ZUVBlackmagicVideoDevice::setAudioBitrate(uint64_t bitrate) { audioBitrate_ = bitrate; }

ZUVAudioProperties::Ptr ZUVBlackmagicVideoDevice::audioProperties() const
{
    return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeBlackmagic, audioBitrate_, audioDeviceChannelCount_);
}

bool ZUVBlackmagicVideoDevice::startStreaming()
{
    if (!inputCard_)
        return false;
    // Both inputs are enabled before the streams start, and the first failure ends the attempt.
    // Card, mode and audio depth must have been chosen by now, since their stored values are
    // passed on here.
    dl::Result result = inputCard_->EnableVideoInput(cardVideoMode_, bits_, 0);
    if (!dl::succeeded(result)) {
        std::printf("EnableVideoInput failed with result %08x\n", unsigned(result));
        return false;
    }
    ZUVCSLogLevel(kLogInfo, "Device Native Audio Channels: %i", int(audioDeviceChannelCount_));
    // 24-bit audio is requested as 32-bit samples, which agrees with the 4 bytes a sample that
    // audioProperties() reports for this device.
    result = inputCard_->EnableAudioInput(dl::kAudioSampleRate48kHz,
                                          audioBitrate_ == 16 ? dl::kAudioSampleType16bit : dl::kAudioSampleType32bit,
                                          audioDeviceChannelCount_);
    if (!dl::succeeded(result)) {
        ZUVCSLogLevel(kLogInfo, "EnableAudioInput failed with result %08x\n", unsigned(result));
        return false;
    }
    result = inputCard_->StartStreams();
    if (!dl::succeeded(result)) {
        std::printf("Input StartStreams failed with result %08x\n", unsigned(result));
        return false;
    }
    ZUVCSLogLevel(kLogInfo, "Did start streams!");
    return true;
}

bool ZUVBlackmagicVideoDevice::stopStreaming()
{
    return inputCard_ && dl::succeeded(inputCard_->StopStreams());
}

void ZUVBlackmagicVideoDevice::videoInputFrameArrived(const dl::VideoInputFrame *video,
                                                      const dl::AudioInputPacket *audio)
{
    if (!video && !audio) {
        ZUVCSLogLevel(kLogEmergency, "Blackmagic delivered nothing!!!");
        return;
    }

    // Copy what the card hands over: its buffers live only for this call.
    HeldFrame parts;
    if (video) {
        HeldFrame::Video v;
        v.width = video->GetWidth();
        v.height = video->GetHeight();
        v.rowBytes = video->GetRowBytes();
        v.pixelFormat = video->GetPixelFormat();
        v.flags = video->GetFlags();
        const void *bytes = nullptr;
        // Row bytes and height must be positive before they are multiplied into a size: 5120 ×
        // 1080 copies 5529600 bytes. If the test fails the picture stays empty, but its size and
        // flags still travel on.
        if (dl::succeeded(video->GetBytes(&bytes)) && bytes && v.rowBytes > 0 && v.height > 0) {
            const auto *begin = static_cast<const uint8_t *>(bytes);
            v.bytes.assign(begin, begin + size_t(v.rowBytes) * size_t(v.height));
        }
        dl::TimecodeFields timecode;
        // Compared with kOK itself, unlike the neighbouring calls: a success code with another
        // value counts as no time code.
        if (video->GetRP188Timecode(timecode) == dl::kOK)
            v.timecode = timecode;
        // The time scale of 1000000000 units a second makes both values nanoseconds.
        int64_t time = 0, duration = 0;
        if (dl::succeeded(video->GetHardwareReferenceTimestamp(1000000000, time, duration)))
            v.hardwareTime = std::make_pair(time, duration);
        if (auto ancillary = video->GetAncillaryData())
            readAncillaryCaptions(*ancillary, v.width, v.captions, v.captionFlag);
        parts.video = std::move(v);
    }
    if (audio) {
        const void *bytes = nullptr;
        std::vector<uint8_t> copy;
        if (dl::succeeded(audio->GetBytes(&bytes)) && bytes) {
            // The card's own count limits what is read.
            const size_t wanted =
                blackmagicAudioByteCount(audioBitrate_, size_t(std::max<long>(0, audio->GetSampleFrameCount())),
                                         audioDeviceChannelCount_);
            // The smaller count wins: if 61440 bytes are expected and the packet has 30720, 30720
            // are copied. Negative counts are raised to 0 first, because as size_t they would turn
            // into huge sizes.
            const size_t count = std::min(wanted, size_t(std::max<long>(0, audio->GetByteCount())));
            const auto *begin = static_cast<const uint8_t *>(bytes);
            copy.assign(begin, begin + count);
        }
        parts.audio = std::move(copy);
    }

    bool usedBackup = false;
    // A half that comes alone waits in backup_ for its counterpart. Audio alone is stored and the
    // call ends; when video alone follows, it takes that audio and goes on as a whole frame. A
    // second audio-only arrival in a row replaces the first, and the same holds for video.
    if (!video || !audio) {
        ZUVCSLogLevel(kLogInfo, "Blackmagic delivered partial frame!");
        if (!video) {
            ZUVCSLogLevel(kLogInfo, "Blackmagic delivered audio only!");
            if (!backup_ || !backup_->video) {
                backup_ = std::make_unique<HeldFrame>(std::move(parts));
                return;
            }
            parts.video = std::move(backup_->video);
        } else {
            ZUVCSLogLevel(kLogInfo, "Blackmagic delivered video only!");
            if (!backup_ || !backup_->audio) {
                backup_ = std::make_unique<HeldFrame>(std::move(parts));
                return;
            }
            parts.audio = std::move(backup_->audio);
        }
        // Moving the half out leaves its optional engaged but emptied, so backup_ must be cleared
        // before the next partial arrival looks at it. This flag makes both ways out below do so.
        usedBackup = true;
    }

    // The flag is static, so the message appears once per process, not once per device or start.
    static std::once_flag firstFrame;
    std::call_once(firstFrame, [] { ZUVCSLogLevel(kLogInfo, "First Frame!"); });

    const HeldFrame::Video &v = *parts.video;
    auto frame = VRQFrame::create();
    frame->setVideoData(VRQFrame::makeData(v.bytes));
    frame->setAudioData(VRQFrame::makeData(std::move(*parts.audio)));
    frame->setWidth(uint32_t(v.width));
    frame->setHeight(uint32_t(v.height));
    frame->setPixelFormat(v.pixelFormat);
    frame->setBytesPerRow(uint32_t(v.rowBytes));

    if (v.flags & dl::kFrameHasNoInputSource) {
        ZUVCSLogLevel(kLogInfo, "***** Blackmagic Input has no input source!");
        ++invalidFramesUsed_;
        // With a limit of 3, the first two such pictures in a row pass as ordinary frames, and
        // from the third on the delegate receives null. A picture with a source starts the count
        // again.
        if (invalidFramesUsed_ >= maxInvalidFrames_) {
            if (usedBackup)
                backup_.reset();
            sendFrameToDelegate(nullptr);
            return;
        }
    } else {
        invalidFramesUsed_ = 0;
    }

    // Timestamps advance by the mode's frame rate denominator: with 1001 they run 0, 1001, 2002.
    // Arrivals that ended above, as a stored half or as null, take no step.
    frame->setTimestamp(frameTimestamp_);
    frame->setDuration(int64_t(videoMode_.framerateDenominator));
    frameTimestamp_ += int64_t(videoMode_.framerateDenominator);

    if (v.timecode) {
        // The card gives only a time of day, so it is joined with today's date. The helpers answer
        // 0 on success; if either step fails, the frame goes out without a valid RP 188 time code.
        ZUVCSTimecodeValue now = 0, time = 0, stamped = 0;
        zuvCSTimecode_initWithNow(&now);
        if (zuvCSTimecode_initWithTimecodeFields(&time, v.timecode->hours, v.timecode->minutes, v.timecode->seconds,
                                                 v.timecode->frames) == 0 &&
            zuvCSTimecode_initWithDateAndTimecode(&stamped, &now, &time) == 0) {
            frame->setRP188LTCTimecode(stamped);
            frame->setValidRP188LTCTimecode(true);
        }
    }

    if (v.captionFlag) {
        frame->setClosedCaptionData(VRQFrame::makeData(v.captions));
        frame->setFlags(frame->flags() | v.captionFlag);
    }

    ++allocatedFrames_;
    if (v.hardwareTime) {
        frame->setHardwareReferenceClockTimestamp(v.hardwareTime->first);
        frame->setHardwareReferenceClockDuration(v.hardwareTime->second);
    }
    frame->setFlags(frame->flags() | 0x1);
    sendFrameToDelegate(frame);
    if (usedBackup)
        backup_.reset();
}

// ---- deck control

bool ZUVBlackmagicVideoDevice::deckResult(int32_t result, uint32_t error)
{
    // A deck command has two outcomes, the call's result and the deck's own error, and both must
    // be good. The log shows the deck error when there is one, else the call's result.
    if (dl::succeeded(result) && error == dl::kDeckErrorNone)
        return true;
    ZUVCSLogLevel(kLogInfo, "Deck Control Error %i", int(error ? int32_t(error) : result));
    return false;
}

bool ZUVBlackmagicVideoDevice::openVTRControlWithPath(const std::string &)
{
    // The path is ignored: the deck hangs on the card chosen with setChannel, so a channel must be
    // set first.
    if (!deckLink_)
        return false;
    dl::Result result = dl::kOK;
    auto deck = deckLink_->QueryDeckControl(result);
    if (!deck)
        return false;
    auto *callback = new DeckControlCallback(this);
    if (!dl::succeeded(deck->SetCallback(callback))) {
        // The new object starts with one reference, the device's; giving it back on refusal lets
        // the object delete itself.
        callback->Release();
        return false;
    }
    if (deckCallback_)
        deckCallback_->Release();
    deckCallback_ = callback;
    deckControl_ = deck;

    uint32_t time = 0, scale = 0;
    uint8_t drop = 0;
    // The getter fills in duration, then scale, while Open below takes the scale first; swapping
    // them would invert the frame rate.
    zuvCSTimecode_getTimeAndScale(&time, &scale); // frame duration, time scale
    zuvCSTimecode_getDropFrame(&drop);
    uint32_t error = 0;
    if (!deckResult(deck->Open(scale, time, drop != 0, error), error))
        return false;
    // A joinable thread is already polling, so opening again does not start a second one. The
    // thread starts only after a successful open and runs until stopPolling().
    if (!pollThread_.joinable())
        pollThread_ = std::thread([this] {
            zuvCSThread_setCurrentThreadName("BMD deck poll");
            getVTRStatus();
        });
    return true;
}

bool ZUVBlackmagicVideoDevice::closeVTRControl()
{
    return deckControl_ && dl::succeeded(deckControl_->Close(true));
}

bool ZUVBlackmagicVideoDevice::play()
{
    uint32_t error = 0;
    // Without deck control the short circuit answers false before any command is sent. The other
    // transport commands below work the same way.
    return deckControl_ && deckResult(deckControl_->Play(error), error);
}

bool ZUVBlackmagicVideoDevice::stop()
{
    uint32_t error = 0;
    return deckControl_ && deckResult(deckControl_->Stop(error), error);
}

bool ZUVBlackmagicVideoDevice::eject()
{
    uint32_t error = 0;
    return deckControl_ && deckResult(deckControl_->Eject(error), error);
}

bool ZUVBlackmagicVideoDevice::fastForward()
{
    uint32_t error = 0;
    return deckControl_ && deckResult(deckControl_->FastForward(false, error), error);
}

bool ZUVBlackmagicVideoDevice::rewind()
{
    uint32_t error = 0;
    return deckControl_ && deckResult(deckControl_->Rewind(false, error), error);
}

bool ZUVBlackmagicVideoDevice::cueing()
{
    if (!deckControl_)
        return false;
    uint32_t mode = 0, state = 0, flags = 0;
    const dl::Result result = deckControl_->GetCurrentState(mode, state, flags);
    if (!dl::succeeded(result)) {
        ZUVCSLogLevel(kLogInfo, "Deck Control Error %i", int(result));
        return false;
    }
    // Still is tested first and wins over the movement bits. Otherwise shuttle or jog in either
    // direction means the deck is on its way; plain playing does not count as cueing.
    if (dl::stateHas(state, dl::kDeckStateStill))
        return false;
    for (uint32_t moving : {dl::kDeckStateShuttleReverse, dl::kDeckStateShuttleForward, dl::kDeckStateJogReverse,
                            dl::kDeckStateJogForward})
        if (dl::stateHas(state, moving))
            return true;
    return false;
}

bool ZUVBlackmagicVideoDevice::gotoTimecode(ZUVCSTimecodeValue timecode)
{
    if (!deckControl_)
        return false;
    const auto command = sonyCueUpWithData(timecode, dropFrame_);
    uint8_t reply[255] = {};
    uint32_t replyLength = 0, error = 0;
    dl::Result result;
    {
        // The polling thread sends its status request through the same deck control, so the lock
        // keeps one command and its reply from mixing with the other.
        std::lock_guard guard(commandLock_);
        result = deckControl_->SendCommand(command.data(), uint32_t(command.size()), reply, replyLength,
                                           sizeof reply, error);
    }
    if (!dl::succeeded(result) || error != dl::kDeckErrorNone) {
        ZUVCSLogLevel(kLogError, "Command didn't fire");
        return false;
    }
    // True tells that the command went out without a reported error, not that the tape has
    // arrived; cueing() can be asked for that.
    return true;
}

ZUVCSTimecodeValue ZUVBlackmagicVideoDevice::timecode() const
{
    std::lock_guard guard(lockObject_);
    return rs422Timecode_;
}

bool ZUVBlackmagicVideoDevice::stepForward()
{
    // The step counts from the time code the deck reported last. timecode() has let go of its lock
    // before the command is sent, so incoming updates are not held up by it.
    ZUVCSTimecodeValue tc = timecode();
    zuvCSTimecode_addFrames(&tc, 1);
    return gotoTimecode(tc);
}

bool ZUVBlackmagicVideoDevice::stepBackward()
{
    ZUVCSTimecodeValue tc = timecode();
    zuvCSTimecode_subtractFrames(&tc, 1);
    return gotoTimecode(tc);
}

std::vector<std::string> ZUVBlackmagicVideoDevice::availableSerialPorts()
{
    std::vector<std::string> ports;
    forEachDeckLink([&](const std::shared_ptr<dl::Device> &device, int) {
        bool hasPort = false;
        std::string name;
        // The conditions run in order: the port name is requested only from a card that says it
        // has a serial port.
        if (dl::succeeded(device->GetFlag(dl::kAttributeHasSerialPort, hasPort)) && hasPort &&
            dl::succeeded(device->GetString(dl::kAttributeSerialPortDeviceName, name)))
            ports.push_back(name);
        return true;
    });
    return ports;
}

void ZUVBlackmagicVideoDevice::deckTimecodeUpdate(uint32_t bcd)
{
    // The conversion happens before the lock is taken, so readers wait only for the assignment.
    ZUVCSTimecodeValue tc = 0;
    zuvCSTimecode_initWithBCD(&tc, bcd);
    std::lock_guard guard(lockObject_);
    rs422Timecode_ = tc;
}

void ZUVBlackmagicVideoDevice::deckStateChanged(uint32_t state, uint32_t error)
{
    ZUVCSLogLevel(kLogInfo, "VTRControlStateChanged: %i %i", int(state), int(error));
    const bool nowPlaying = dl::stateHas(state, dl::kDeckStatePlaying);
    // A state with neither bit, such as shuttling, leaves deckPlaying_ as it was, although the
    // delegate is told false for playing. If both bits are set, playing wins because it is applied
    // last.
    if (dl::stateHas(state, dl::kDeckStateStopped))
        deckPlaying_ = false;
    if (nowPlaying)
        deckPlaying_ = true;
    if (auto *delegate = vtrDelegate_.load())
        delegate->VTRControlDidChangeDeckState(*this, nowPlaying);
}

void ZUVBlackmagicVideoDevice::deckStatusChanged(uint32_t flags, uint32_t)
{
    const bool isConnected = flags & dl::kDeckStatusDeckConnected;
    const bool isRemote = flags & dl::kDeckStatusRemoteMode;
    deckConnected_ = isConnected;
    deckControllable_ = isRemote;
    // The status is rebuilt from scratch at each change. The card's flags do not carry the
    // hardware error, so it is brought in from deckInErrorState_, which the polling thread keeps;
    // otherwise it would be lost here.
    machineStatus_ = (isConnected ? ZUVVTRMachineStatusConnected : 0u) | (isRemote ? ZUVVTRMachineStatusRemote : 0u) |
                     (deckInErrorState_ ? ZUVVTRMachineStatusHardwareError : 0u);
    if (auto *delegate = vtrDelegate_.load())
        delegate->VTRControlDidChangeMachineStatus(*this, machineStatus_);
}

void ZUVBlackmagicVideoDevice::getVTRStatus()
{
    for (;;) {
        uint8_t reply[255] = {};
        uint32_t replyLength = 0, error = 0;
        dl::Result result;
        {
            // The lock covers the command alone and is released before the pause, so a cue request
            // does not have to wait a whole polling interval.
            std::lock_guard guard(commandLock_);
            result = deckControl_->SendCommand(kSonyStatusSense.data(), uint32_t(kSonyStatusSense.size()), reply,
                                               replyLength, sizeof reply, error);
        }
        // The pause is one second after a good reply, 15 ms after a deck timeout and none after
        // other failures.
        std::chrono::milliseconds pause{1000};
        if (!dl::succeeded(result) || error != dl::kDeckErrorNone) {
            ZUVCSLogLevel(kLogError, "Custom command failed with err %i!", int(error ? int32_t(error) : result));
            pause = std::chrono::milliseconds(0);
            if (error == dl::kDeckErrorTimeout) {
                ZUVCSLogLevel(kLogError, "Deck timed out!");
                pause = std::chrono::milliseconds(15);
            }
        } else {
            auto *delegate = vtrDelegate_.load();
            // The delegate gets the status as it stood before this reply; the bit changed below
            // reaches it with a later call.
            const uint32_t before = machineStatus_;
            // The length is checked first because the error bit sits in the third byte; a shorter
            // reply counts as showing no error.
            if (replyLength > 2 && (reply[2] & 0x04)) {
                if (delegate) {
                    delegate->VTRControlDidEncounterHardwareError(*this, -2);
                    delegate->VTRControlDidChangeMachineStatus(*this, before);
                }
                // A status that shows the error finds the deck no longer controllable.
                deckInErrorState_ = true;
                machineStatus_ |= ZUVVTRMachineStatusHardwareError;
            } else {
                if (delegate)
                    delegate->VTRControlDidChangeMachineStatus(*this, before);
                machineStatus_ &= ~uint32_t(ZUVVTRMachineStatusHardwareError);
                deckInErrorState_ = false;
            }
        }
        std::unique_lock wait(pollLock_);
        // A failed poll is retried at once, but still lets the device go.
        if (pollWake_.wait_for(wait, pause, [this] { return pollStop_; }))
            return;
    }
}

void ZUVBlackmagicVideoDevice::stopPolling()
{
    {
        // Setting the flag under the lock the poller waits with closes the gap between its test
        // and its sleep, where the notification could otherwise be missed.
        std::lock_guard guard(pollLock_);
        pollStop_ = true;
    }
    pollWake_.notify_all();
    // The join comes after the lock is released, since the thread needs that lock to see the flag.
    // It waits for a command already under way, and is skipped when no deck was opened.
    if (pollThread_.joinable())
        pollThread_.join();
}
