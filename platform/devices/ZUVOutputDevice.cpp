#include "platform/devices/ZUVOutputDevice.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/media/ZUVAtomContainer.h"
#include "platform/media/ZUVSimulatedCards.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv::devices {

namespace {

const SimulatedDisplayMode *modeWithID(const SimulatedCard &card, int32_t id) {
    for (const auto &mode : card.displayModes)
        if (mode.id == id) return &mode;
    return nullptr;
}

bool matches(const ComponentDescription &d, const ComponentDescription &m) {
    return (m.componentType == 0 || m.componentType == d.componentType) &&
           (m.componentSubType == 0 || m.componentSubType == d.componentSubType) &&
           (m.componentManufacturer == 0 || m.componentManufacturer == d.componentManufacturer) &&
           (d.componentFlags & m.componentFlagsMask) == (m.componentFlags & m.componentFlagsMask);
}

uint64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Writes all bytes; a reader that went away gives EPIPE, never SIGPIPE.
bool writeAll(int fd, const void *bytes, size_t length) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const char *p = static_cast<const char *>(bytes);
    bool ok = true;
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        length -= size_t(n);
    }
    if (!ok && errno == EPIPE) {
        // take the pending signal away before it is unblocked
        timespec zero{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

} // namespace

// ---- devices ------------------------------------------------------------------------------

OutputDevice::OutputDevice(const SimulatedCard &card) : card_(std::make_shared<SimulatedCard>(card)) {
    description_.componentType = kOutputDeviceType;
    description_.componentSubType = card.subtype;
    description_.componentManufacturer = card.manufacturer;
}

OutputDevice::~OutputDevice() = default;

std::vector<std::shared_ptr<OutputDevice>> OutputDevice::find(const ComponentDescription &match) {
    std::vector<std::shared_ptr<OutputDevice>> out;
    for (const SimulatedCard &card : simulatedCards()) {
        auto device = std::make_shared<OutputDevice>(card);
        if (matches(device->description(), match)) out.push_back(std::move(device));
    }
    return out;
}

std::unique_ptr<OutputDeviceInstance> OutputDevice::openDefault(uint32_t type, uint32_t subtype) {
    ComponentDescription match;
    match.componentType = type;
    match.componentSubType = subtype;
    auto devices = find(match);
    return devices.empty() ? nullptr : devices.front()->open();
}

const std::string &OutputDevice::name() const { return card_->name; }

std::vector<uint8_t> OutputDevice::nameRecord() const {
    const std::string &text = card_->name;
    const size_t length = std::min<size_t>(text.size(), 255);
    std::vector<uint8_t> record(length + 1);
    record[0] = uint8_t(length);
    std::memcpy(record.data() + 1, text.data(), length);
    return record;
}

std::vector<uint8_t> OutputDevice::displayModeList() const {
    if (card_->displayModes.empty()) return {};
    media::AtomContainerWriter writer;
    for (const SimulatedDisplayMode &mode : card_->displayModes) {
        writer.beginAtom(kDisplayModeAtom, mode.id);
        writer.addInt32Leaf(kDimensionsAtom, 1, {mode.width, mode.height});
        writer.addInt32Leaf(kResolutionAtom, 1, {mode.horizontalResolution << 16, mode.verticalResolution << 16});
        writer.addInt32Leaf(kRefreshRateAtom, 1, {int32_t(mode.refreshRate * 65536.0)});
        writer.addLeaf(kNameAtom, 1, mode.name);
        int32_t index = 1;
        for (uint32_t codec : mode.codecs) {
            writer.beginAtom(kDecompressorAtom, index++);
            writer.addInt32Leaf(kCodecTypeAtom, 1, {int32_t(codec)});
            writer.endAtom();
        }
        writer.endAtom();
    }
    return writer.bytes();
}

std::unique_ptr<OutputDeviceInstance> OutputDevice::open() const {
    return std::make_unique<OutputDeviceInstance>(card_);
}

// ---- instances ----------------------------------------------------------------------------

OutputDeviceInstance::OutputDeviceInstance(std::shared_ptr<const SimulatedCard> card)
    : card_(std::move(card)), manualTicks_(card_->clockStart) {}

OutputDeviceInstance::~OutputDeviceInstance() { end(); }

int32_t OutputDeviceInstance::setClientName(const std::string &name) {
    clientName_ = name;
    return kOutputDeviceNoErr;
}

int32_t OutputDeviceInstance::setDisplayMode(int32_t modeID) {
    if (running_) return kOutputDeviceParamErr;
    if (!modeWithID(*card_, modeID)) return kOutputDeviceModeErr;
    modeID_ = modeID;
    modeSet_ = true;
    return kOutputDeviceNoErr;
}

int32_t OutputDeviceInstance::begin() {
    if (!modeSet_) return kOutputDeviceModeErr;
    if (running_) return kOutputDeviceNoErr;
    framesSent_ = 0;
    running_ = true;
    openDestination();
    if (!card_->frameTimes.empty())
        frameTimesFd_ = ::open(card_->frameTimes.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return kOutputDeviceNoErr;
}

int32_t OutputDeviceInstance::end() {
    running_ = false;
    closeDestination();
    if (frameTimesFd_ >= 0) ::close(frameTimesFd_);
    frameTimesFd_ = -1;
    return kOutputDeviceNoErr;
}

bool OutputDeviceInstance::hasClock() const { return card_->clockKind != SimulatedClockKind::None; }

int32_t OutputDeviceInstance::clockTimeScale() const { return hasClock() ? int32_t(card_->ticksPerSecond) : 0; }

uint64_t OutputDeviceInstance::clockTime() const {
    return clockTimeAt(monotonicNanoseconds());
}

uint64_t OutputDeviceInstance::clockTimeAt(uint64_t hostTime) const {
    if (!hasClock()) return 0;
    if (card_->clockKind == SimulatedClockKind::Manual) {
        // Counted once the value is taken: a test that moves the clock as soon
        // as the count grows must not move it under a read still going on.
        const uint64_t ticks = manualTicks_.load();
        manualReads_.fetch_add(1);
        return ticks;
    }
    const unsigned __int128 ticks = (unsigned __int128)hostTime * card_->ticksPerSecond / 1000000000u;
    const uint64_t value = uint64_t(ticks) + card_->clockStart;
    return card_->clockKind == SimulatedClockKind::Counter32 ? (value & 0xFFFFFFFFu) : value;
}

// A frame goes on air with the frame period it arrives in, as a card shows
// the frame it holds from its next vertical interval: the period's start on
// the clock's grid from 0 (a clock that counts by itself), else the arrival.
OutputFrameTime OutputDeviceInstance::onAirTime(uint32_t index, const SimulatedDisplayMode &mode) const {
    const uint64_t now = monotonicNanoseconds();
    const uint64_t ticks = clockTimeAt(now);
    OutputFrameTime time{index, 0, ticks, now};
    const bool counts = card_->clockKind == SimulatedClockKind::Monotonic64 ||
                        card_->clockKind == SimulatedClockKind::Counter32;
    const double period =
        mode.refreshRate > 0 ? std::round(double(card_->ticksPerSecond) / mode.refreshRate) : 0;
    if (!counts || period < 1) return time;
    const uint64_t into = ticks % uint64_t(period);
    time.clockTicks = ticks - into;
    time.hostTime = now - uint64_t((unsigned __int128)into * 1000000000u / card_->ticksPerSecond);
    return time;
}

int32_t OutputDeviceInstance::setManualClockTime(uint64_t ticks) {
    if (card_->clockKind != SimulatedClockKind::Manual) return kOutputDeviceParamErr;
    manualTicks_ = ticks;
    return kOutputDeviceNoErr;
}

int32_t OutputDeviceInstance::setCaptionCallback(CaptionCallback callback, void *context) {
    std::lock_guard lock(captionMutex_);
    captionCallback_ = callback;
    captionContext_ = context;
    return kOutputDeviceNoErr;
}

size_t OutputDeviceInstance::frameBytes(uint32_t codec) const {
    const SimulatedDisplayMode *mode = modeSet_ ? modeWithID(*card_, modeID_) : nullptr;
    if (!mode || mode->width <= 0 || mode->height <= 0) return 0;
    const size_t w = size_t(mode->width), h = size_t(mode->height);
    switch (codec) {
    case 0x32767579: // '2vuy'
    case 0x79757673: // 'yuvs'
        return w * 2 * h;
    case 0x76323130: // 'v210': 48 pixels in 128 bytes
        return (w + 47) / 48 * 128 * h;
    case 0x72617720: // 'raw '
    case 0x52474241: // 'RGBA'
    case 0x42475241: // 'BGRA'
    case 0x00000020: // 32-bit ARGB
        return w * 4 * h;
    default:
        return 0;
    }
}

int32_t OutputDeviceInstance::sendFrame(const void *bytes, size_t length, uint32_t codec) {
    if (!running_) return kOutputDeviceNotRunningErr;
    const SimulatedDisplayMode *mode = modeWithID(*card_, modeID_);
    if (!bytes || length == 0 || length > UINT32_MAX) return kOutputDeviceParamErr;
    if (std::find(mode->codecs.begin(), mode->codecs.end(), codec) == mode->codecs.end())
        return kOutputDeviceCodecErr;
    const size_t expected = frameBytes(codec);
    if (expected != 0 && expected != length) return kOutputDeviceCodecErr;

    CaptionRecord captions{};
    {
        std::lock_guard lock(captionMutex_);
        if (captionCallback_) captionCallback_(&captions, captionContext_);
    }
    OutputFrameHeader header{kOutputFrameMagic, codec, mode->width, mode->height, uint32_t(length),
                             uint32_t(framesSent_)};
    const OutputFrameTime onAir = onAirTime(header.index, *mode);
    int32_t result = writeFrame(header, captions, bytes);
    if (result == kOutputDeviceNoErr) {
        ++framesSent_;
        // what a reader of the frames pipe missed is not timed either
        if (frameTimesFd_ >= 0 && fd_ >= 0) writeAll(frameTimesFd_, &onAir, sizeof onAir);
    }
    return result;
}

int32_t OutputDeviceInstance::writeFrame(const OutputFrameHeader &header, const CaptionRecord &captions,
                                         const void *bytes) {
    if (card_->frameDestination.empty()) return kOutputDeviceNoErr; // the card shows it nowhere
    if (fd_ < 0 && !openDestination()) return kOutputDeviceWriteErr;
    const uint64_t size = sizeof header + sizeof captions + header.length;
    const uint64_t limit = card_->frameDestinationLimit;
    // past the limit the card goes on showing frames; the file only stops growing
    if (!pipe_ && limit > 0 && destinationBytes_ + size > limit) return kOutputDeviceNoErr;
    if (writeAll(fd_, &header, sizeof header) && writeAll(fd_, &captions, sizeof captions) &&
        writeAll(fd_, bytes, header.length)) {
        destinationBytes_ += size;
        return kOutputDeviceNoErr;
    }
    // a pipe whose reader left is opened again for the next reader
    if (pipe_) closeDestination();
    return kOutputDeviceWriteErr;
}

bool OutputDeviceInstance::openDestination() {
    const std::string &path = card_->frameDestination;
    if (path.empty() || fd_ >= 0) return fd_ >= 0;
    struct stat st;
    pipe_ = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (pipe_) {
        // without a reader the open fails at once (ENXIO) and the frame is dropped
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    return fd_ >= 0;
}

void OutputDeviceInstance::closeDestination() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    destinationBytes_ = 0;
}

// ---- reading a frame destination ---------------------------------------------------------

bool readOutputFrames(const std::string &path, OutputFrames &frames) {
    frames = OutputFrames{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (;;) {
        OutputFrameHeader header;
        const ssize_t got = ::read(fd, &header, sizeof header);
        if (got == 0) break;
        CaptionRecord captions;
        if (got != ssize_t(sizeof header) || header.magic != kOutputFrameMagic || header.length > (256u << 20) ||
            ::read(fd, &captions, sizeof captions) != ssize_t(sizeof captions)) {
            ok = false;
            break;
        }
        std::vector<uint8_t> pixels(header.length);
        if (header.length && ::read(fd, pixels.data(), header.length) != ssize_t(header.length)) {
            ok = false;
            break;
        }
        ++frames.count;
        frames.lastHeader = header;
        frames.lastPixels = std::move(pixels);
    }
    ::close(fd);
    return ok;
}

bool readOutputFrameTimes(const std::string &path, std::vector<OutputFrameTime> &times) {
    times.clear();
    const std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) return false;
    // (a record the card is writing now is not there yet)
    times.resize(bytes->size() / sizeof(OutputFrameTime));
    if (!times.empty()) std::memcpy(times.data(), bytes->data(), times.size() * sizeof(OutputFrameTime));
    return true;
}

} // namespace zuv::devices
