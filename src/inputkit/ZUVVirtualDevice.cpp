/*
 * Simulates a capture device by playing movies on a timer. Settings are stored under one mutex and
 * read when startStreaming scans the movie folder, so a new mode or folder takes effect at the
 * next start. A successful start builds a Streaming object, which owns the queue, timebase, timer
 * source and frame provider. From then on timerFired pulls a frame, hands it to the delegate and
 * arms the next firing, until stopStreaming destroys that object.
 */
#include "inputkit/ZUVVirtualDevice.h"

#include "inputkit/VRQDeviceDiscovery.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/media/ZUVTimebase.h"
#include "platform/base/ZUVUserDefaults.h"
#include "inputkit/ZUVVirtualDeviceFileManager.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char *kMovieDirectoryKey = "VRQVirtualDeviceMovieDirectory";

// Both the list of supported modes and the check in setVideoModeWithName read this table. A name
// added here must also be known to VRQVideoMode, or selecting it fails.
constexpr std::array<const char *, 8> kModeNames = {
    "525i29.97 8 Bit", "525i29.97 10 Bit", "625i25 8 Bit",     "625i25 10 Bit",
    "1080i25 8 Bit",   "1080i25 10 Bit",   "1080i29.97 8 Bit", "1080i29.97 10 Bit",
};

// The simulated device joins discovery when the kit is loaded.
const bool registered = [] {
    // Runs during static initialisation; the lambda returns a value only so that a constant can
    // hold its result.
    VRQDeviceDiscovery::registerFamily(
        VRQDeviceTypeVirtual,
        {[](uint64_t numberOfChannels) -> VRQDevice::Ptr { return std::make_shared<ZUVVirtualDevice>(numberOfChannels); },
         nullptr});
    return true;
}();

} // namespace

// One run of the timer: its queue, timebase and source, and the movies it plays.
struct ZUVVirtualDevice::Streaming {
    // Back pointer, not owned. The device outlives the run because its destructor calls
    // stopStreaming.
    ZUVVirtualDevice *device = nullptr;
    std::unique_ptr<ZUVVirtualDeviceFrameProvider> provider;
    ZUVDispatchQueueRef queue = nullptr;
    ZUVTimebaseRef timebase = nullptr;
    ZUVTimerSourceRef source = nullptr;
    ZUVMediaTime interval = kZUVMediaTimeInvalid;
    ZUVMediaTime nextFireTime = kZUVMediaTimeInvalid; // read and written on the queue
    // Cleared first on teardown, so that a firing which has already begun sees it and does not arm
    // the timer again.
    std::atomic<bool> running{false};

    // The order matters: the timer handler holds a raw pointer to this object. Cancelling stops
    // new firings, the empty synchronous block then waits behind any firing already on the serial
    // queue, and only after that are the source, timebase and queue given up. The provider is a
    // member, so it is destroyed after this body. Run from within a firing, the synchronous wait
    // would wait for itself.
    ~Streaming() {
        running.store(false, std::memory_order_release);
        // The source is null when startStreaming gave up before creating it.
        if (source) {
            ZUVTimerSourceCancel(source);
            // A firing in progress ends before the movies go.
            ZUVDispatchSync(queue, nullptr, [](void *) {});
            if (timebase) ZUVTimebaseRemoveTimerSource(timebase, source);
            ZUVTimerSourceSetContext(source, nullptr);
            ZUVTimerSourceRelease(source);
        }
        ZUVTimebaseRelease(timebase);
        ZUVDispatchQueueRelease(queue);
    }
};

ZUVVirtualDevice::ZUVVirtualDevice(uint64_t numberOfChannels)
    : channelCount_(numberOfChannels == 0 ? 1 : numberOfChannels) {
    (void)registered;
    // The default is read once here; later changes of the key do not reach this device.
    movieDirectoryPath_ = zuv::UserDefaults::standard().string(kMovieDirectoryKey);
}

ZUVVirtualDevice::~ZUVVirtualDevice() { stopStreaming(); }

// Makes new channel objects at each call. The index is appended to the serial without padding, so
// channel 3 is ZUV00003 and channel 12 is ZUV000012.
std::vector<VRQChannel::Ptr> ZUVVirtualDevice::channels() {
    std::vector<VRQChannel::Ptr> list;
    for (uint64_t i = 0; i < channelCount_; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "ZUV0000%i", int(i));
        list.push_back(VRQChannel::create("Virtual Device", std::string(serial), int32_t(i), VRQDeviceTypeVirtual));
    }
    return list;
}

bool ZUVVirtualDevice::setChannel(const VRQChannel::Ptr &channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    channel_ = channel;
    return true;
}

VRQChannel::Ptr ZUVVirtualDevice::channel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_;
}

std::vector<std::string> ZUVVirtualDevice::supportedVideoModes() {
    return std::vector<std::string>(kModeNames.begin(), kModeNames.end());
}

// The name must match the table exactly. On failure the earlier mode stays in force. A running
// stream keeps its own copy of the mode, so the change shows at the next start.
bool ZUVVirtualDevice::setVideoModeWithName(const std::string &name) {
    for (const char *supported : kModeNames) {
        if (name != supported) continue;
        const std::optional<VRQVideoMode> mode = VRQVideoMode::modeWithName(name);
        if (!mode) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        videoMode_ = *mode;
        return true;
    }
    return false;
}

VRQVideoMode ZUVVirtualDevice::videoMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return videoMode_;
}

// Stored without a check against availableAudioBitrates; it only shapes what audioProperties
// reports, not the audio that is streamed.
void ZUVVirtualDevice::setAudioBitrate(uint64_t bitrate) {
    std::lock_guard<std::mutex> lock(mutex_);
    audioBitrate_ = bitrate;
}

ZUVAudioProperties::Ptr ZUVVirtualDevice::audioProperties() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeVirtual, audioBitrate_, kAudioChannels);
}

void ZUVVirtualDevice::setMovieDirectoryPath(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    movieDirectoryPath_ = path;
}

// Returns a copy made while the lock is held, so another thread may set the path meanwhile.
std::string ZUVVirtualDevice::movieDirectoryPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return movieDirectoryPath_;
}

bool ZUVVirtualDevice::startStreaming() {
    // A start while streaming begins anew: the running timer goes first.
    stopStreaming();
    // Taken only after stopStreaming, which locks the same non-recursive mutex. It stays held
    // through the scan, so the folder and mode cannot change halfway.
    std::lock_guard<std::mutex> lock(mutex_);

    // Stays false when the scan never calls the block, as for an empty folder. Capturing locals by
    // reference works because the block runs before the scan returns.
    bool result = false;
    ZUVVirtualDeviceFileManager().scanMovieDirectory(
        movieDirectoryPath_, videoMode_, [&](const std::optional<std::vector<std::string>> &movies) {
            const int count = movies ? int(movies->size()) : 0;
            ZUVCSLog("Found %i assets", count);
            if (count == 0) return;
            // Until it is moved into streaming_, this pointer owns the half-built run, so each
            // early return below releases what was made so far.
            auto streaming = std::make_unique<Streaming>();
            streaming->device = this;
            streaming->provider = std::make_unique<ZUVVirtualDeviceFrameProvider>(*movies, videoMode_, kAudioChannels);
            // An interval of 0 means the mode's frame rate is unknown to the provider. It must not
            // go on: the loop in timerFired advances by this interval and would never pass the
            // current time.
            if (streaming->provider->interval() == 0) return;
            streaming->queue = ZUVDispatchQueueCreate("com.quorvane.ZUVInputKit.virtualDevice");
            if (!streaming->queue ||
                ZUVTimebaseCreateWithMasterClock(ZUVClockGetHostTimeClock(), &streaming->timebase) !=
                    ZUVTimebaseSuccess)
                return;
            streaming->source = ZUVTimerSourceCreate(streaming->queue);
            if (!streaming->source) return;
            ZUVTimebaseAddTimerSource(streaming->timebase, streaming->source);
            ZUVTimerSourceSetHandler(streaming->source, streaming.get(), &ZUVVirtualDevice::timerFired);
            ZUVTimerSourceResume(streaming->source);
            // The interval is in nanoseconds, hence the timescale of 1000000000. At 25 frames per
            // second it is 40000000.
            streaming->interval = ZUVMediaTimeMake(int64_t(streaming->provider->interval()), 1000000000);
            ZUVTimebaseSetRate(streaming->timebase, 1.0);
            // The first firing is now; the queue reads the fire time only after the source is armed.
            streaming->nextFireTime = ZUVTimebaseGetTime(streaming->timebase);
            streaming->running.store(true, std::memory_order_release);
            ZUVTimebaseSetTimerSourceNextFireTime(streaming->timebase, streaming->source, streaming->nextFireTime);
            // The first firing may already be running here. It uses only its context, and moving
            // the unique_ptr leaves the Streaming object at the same address.
            streaming_ = std::move(streaming);
            result = true;
        });
    return result;
}

// Takes the run out under the lock but destroys it outside. A firing being waited for may be in a
// delegate call that asks for videoMode or another locked setting, and holding the mutex here
// would then deadlock. Without a run it does nothing and still answers true.
bool ZUVVirtualDevice::stopStreaming() {
    std::unique_ptr<Streaming> streaming;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming.swap(streaming_);
    }
    streaming.reset(); // cancels the timer, waits for a firing in progress, lets the movies go
    return true;
}

void ZUVVirtualDevice::timerFired(void *context) {
    auto *streaming = static_cast<Streaming *>(context);
    if (!streaming || !streaming->running.load(std::memory_order_acquire)) return;
    ZUVVirtualDevice &device = *streaming->device;
    // The movie advances even when no signal is simulated, so playback resumes further on, not
    // where it left off.
    VRQFrame::Ptr frame = streaming->provider->nextFrame();
    const VRQFrame::Data video = frame ? frame->videoData() : nullptr;
    const VRQFrame::Data audio = frame ? frame->audioData() : nullptr;
    // A frame is sent only with both picture and audio. A frame lacking either is skipped, but the
    // timer is still armed again.
    if (video && !video->empty() && audio && !audio->empty())
        device.sendFrameToDelegate(device.shouldSendNoSignal_.load(std::memory_order_acquire) ? nullptr : frame);
    if (!streaming->running.load(std::memory_order_acquire)) return;
    // The next firing keeps the schedule; firings missed while this one ran are not made up.
    const ZUVMediaTime now = ZUVTimebaseGetTime(streaming->timebase);
    // Adds at least one interval, then as many as it takes to pass the current time. With 40 ms
    // frames, a firing due at 0 that ends at 95 tries 40 and 80 and settles on 120, so delays do
    // not shift the schedule.
    do
        streaming->nextFireTime = ZUVMediaTimeAdd(streaming->nextFireTime, streaming->interval);
    while (ZUVMediaTimeCompare(streaming->nextFireTime, now) <= 0);
    ZUVTimebaseSetTimerSourceNextFireTime(streaming->timebase, streaming->source, streaming->nextFireTime);
}
