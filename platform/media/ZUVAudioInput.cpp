#include "platform/media/ZUVAudioInput.h"

#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioInputPrv.h"
#include "platform/base/ZUVDispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <time.h>

namespace zuv {

uint64_t audioHostTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

double audioHostClockFrequency() { return 1.0e9; }

// ---- registry -------------------------------------------------------------------------------
namespace {
std::mutex registryMutex;
std::map<AudioDeviceID, std::shared_ptr<AudioDeviceBackend>> &registry() {
    static std::map<AudioDeviceID, std::shared_ptr<AudioDeviceBackend>> backends;
    return backends;
}
} // namespace

void registerAudioBackend(AudioDeviceID id, std::shared_ptr<AudioDeviceBackend> backend) {
    std::lock_guard lock(registryMutex);
    registry()[id] = std::move(backend);
}

void unregisterAudioBackend(AudioDeviceID id) {
    std::shared_ptr<AudioDeviceBackend> gone;
    std::lock_guard lock(registryMutex);
    auto found = registry().find(id);
    if (found == registry().end()) return;
    gone = std::move(found->second);
    registry().erase(found);
}

std::shared_ptr<AudioDeviceBackend> registeredAudioBackend(AudioDeviceID id) {
    std::lock_guard lock(registryMutex);
    auto found = registry().find(id);
    return found != registry().end() ? found->second : nullptr;
}

std::shared_ptr<AudioDeviceBackend> audioBackend(AudioDeviceID id) {
    if (auto known = registeredAudioBackend(id)) return known;
    if (id >= kFirstTestAudioDeviceID) return nullptr;
    if (id >= kFirstVirtualAudioDeviceID) return virtualAudioBackend(id);
    auto backend = alsaBackend(id);
    if (backend) registerAudioBackend(id, backend);
    return backend;
}

std::vector<std::shared_ptr<AudioDeviceBackend>> testAudioBackends() {
    std::vector<std::shared_ptr<AudioDeviceBackend>> out;
    std::lock_guard lock(registryMutex);
    for (const auto &[id, backend] : registry())
        if (id >= kFirstTestAudioDeviceID) out.push_back(backend);
    return out;
}

// ---- devices and listeners --------------------------------------------------------------------
std::vector<AudioDeviceInfo> AudioInput::devices(std::string *error) {
    std::vector<AudioDeviceInfo> out;
    for (auto &device : AudioDevices::all(error))
        if (device.inputChannels > 0) out.push_back(std::move(device));
    for (const auto &backend : testAudioBackends()) out.push_back(backend->info());
    return out;
}

std::optional<AudioDeviceInfo> AudioInput::device(AudioDeviceID id) {
    auto backend = audioBackend(id);
    if (!backend) return std::nullopt;
    return backend->info();
}

namespace {
struct Listener {
    AudioDeviceID id;
    std::shared_ptr<AudioInput::PropertyListener> call;
};
std::mutex listenerMutex;
std::map<uint64_t, Listener> &listeners() {
    static std::map<uint64_t, Listener> all;
    return all;
}
uint64_t nextListenerToken = 1;

// The one notification thread; it lives as long as the process.
ZUVDispatchQueueRef notificationQueue() {
    static ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("zuv.audio.notifications");
    return queue;
}

struct Notification {
    AudioDeviceID id;
    AudioDeviceProperty property;
};

void deliverNotification(void *context) {
    std::unique_ptr<Notification> note(static_cast<Notification *>(context));
    std::vector<std::pair<uint64_t, std::shared_ptr<AudioInput::PropertyListener>>> calls;
    {
        std::lock_guard lock(listenerMutex);
        for (const auto &[token, listener] : listeners())
            if (listener.id == note->id) calls.emplace_back(token, listener.call);
    }
    for (const auto &[token, call] : calls) {
        {
            // a listener removed by an earlier one of this round is not called
            std::lock_guard lock(listenerMutex);
            if (!listeners().count(token)) continue;
        }
        (*call)(note->id, note->property);
    }
}
} // namespace

uint64_t AudioInput::addPropertyListener(AudioDeviceID id, PropertyListener listener) {
    notificationQueue();
    std::lock_guard lock(listenerMutex);
    uint64_t token = nextListenerToken++;
    listeners()[token] = {id, std::make_shared<PropertyListener>(std::move(listener))};
    return token;
}

void AudioInput::removePropertyListener(uint64_t token) {
    {
        std::lock_guard lock(listenerMutex);
        listeners().erase(token);
    }
    ZUVDispatchQueueRef queue = notificationQueue();
    if (queue && !ZUVDispatchQueueIsCurrent(queue)) ZUVDispatchSync(queue, nullptr, [](void *) {});
}

void AudioInput::notify(AudioDeviceID id, AudioDeviceProperty property) {
    if (ZUVDispatchQueueRef queue = notificationQueue())
        ZUVDispatchAsync(queue, new Notification{id, property}, deliverNotification);
}

// ---- the input unit ---------------------------------------------------------------------------
AudioInputUnit::AudioInputUnit(AudioDeviceID id, std::shared_ptr<AudioDeviceBackend> backend)
    : id_(id), backend_(std::move(backend)) {}

std::unique_ptr<AudioInputUnit> AudioInputUnit::open(AudioDeviceID id, std::string *error) {
    auto backend = audioBackend(id);
    if (!backend) {
        if (error) *error = "no audio input device " + std::to_string(id);
        return nullptr;
    }
    return std::unique_ptr<AudioInputUnit>(new AudioInputUnit(id, std::move(backend)));
}

AudioInputUnit::~AudioInputUnit() { stop(); }

ZUVAudioStreamDescription deviceSideFormat(double sampleRate, uint32_t channels) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = sampleRate;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked | ZUVAudioFormatFlag_IsNonInterleaved;
    d.bytesPerPacket = d.bytesPerFrame = 4;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 32;
    return d;
}

ZUVAudioStreamDescription AudioInputUnit::deviceFormat() const {
    const AudioDeviceInfo info = backend_->info();
    return deviceSideFormat(info.nominalSampleRate, info.inputChannels);
}

uint32_t AudioInputUnit::bufferFrameSize() const { return backend_->bufferFrames(); }

void AudioInputUnit::setInputCallback(InputCallback callback) {
    callback_ = std::make_shared<InputCallback>(std::move(callback));
}

bool AudioInputUnit::start(std::string *error) {
    if (running_) return true;
    if (!callback_) {
        if (error) *error = "no input callback";
        return false;
    }
    if (!backend_->attach(callback_, error)) return false;
    running_ = true;
    return true;
}

void AudioInputUnit::stop() {
    if (!running_) return;
    backend_->detach(callback_);
    running_ = false;
}

// ---- test devices -----------------------------------------------------------------------------
namespace {

std::atomic<AudioDeviceID> nextTestDeviceID{kFirstTestAudioDeviceID};

class TestBackend : public AudioDeviceBackend {
  public:
    TestBackend(AudioDeviceID id, std::string name, uint32_t channels, double rate, uint32_t bufferFrames)
        : info_{id, std::move(name), channels, 0, rate, {}, false}, bufferFrames_(bufferFrames) {
        feeder_ = std::thread([this] { feed(); });
    }
    // A device that records silence in real time, paced by the monotonic clock,
    // whenever a unit runs on it.
    TestBackend(AudioDeviceInfo info, uint32_t bufferFrames)
        : info_(std::move(info)), bufferFrames_(bufferFrames), realTime_(true), endlessSilence_(true) {
        feeder_ = std::thread([this] { feed(); });
    }
    ~TestBackend() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        feeder_.join();
    }

    AudioDeviceInfo info() const override {
        std::lock_guard lock(mutex_);
        return info_;
    }
    uint32_t bufferFrames() const override { return bufferFrames_; }

    bool attach(const Callback &callback, std::string *) override {
        {
            std::lock_guard lock(mutex_);
            if (callbacks_.empty()) {
                sampleTime_ = 0;
                hostBase_ = audioHostTime();
            }
            callbacks_.push_back(callback);
        }
        changed_.notify_all();
        return true;
    }

    void detach(const Callback &callback) override {
        std::unique_lock deliver(deliverMutex_, std::defer_lock);
        if (std::this_thread::get_id() != feeder_.get_id()) deliver.lock();
        {
            std::lock_guard lock(mutex_);
            callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
        }
        changed_.notify_all();
    }

    bool waitForRunningUnits(size_t count, double seconds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return callbacks_.size() == count; });
    }

    void play(std::vector<std::vector<float>> channels, bool realTime) {
        {
            std::lock_guard lock(mutex_);
            realTime_ = realTime;
            size_t frames = channels.empty() ? 0 : channels.front().size();
            queued_ += frames;
            queue_.push_back({std::move(channels), 0});
        }
        changed_.notify_all();
    }

    bool waitUntilPlayed(double seconds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return queued_ == 0 && !delivering_; });
    }

    void setSampleRate(double rate) {
        {
            std::lock_guard lock(mutex_);
            // the host time of the next frame stays where it was
            uint64_t next = hostTimeOf(sampleTime_);
            info_.nominalSampleRate = rate;
            hostBase_ = next - uint64_t(sampleTime_ * 1.0e9 / rate);
        }
        AudioInput::notify(info_.id, AudioDeviceProperty::NominalSampleRate);
    }

    void setChannelCount(uint32_t channels) {
        {
            std::lock_guard lock(mutex_);
            info_.inputChannels = channels;
        }
        AudioInput::notify(info_.id, AudioDeviceProperty::StreamConfiguration);
    }

  private:
    struct Chunk {
        std::vector<std::vector<float>> channels;
        size_t offset;
    };

    uint64_t hostTimeOf(double sampleTime) const {
        return hostBase_ + uint64_t(sampleTime * 1.0e9 / info_.nominalSampleRate);
    }

    // Takes up to one buffer from the queue into buffers_ (zeros where a chunk has fewer channels).
    uint32_t takeBuffer() {
        const uint32_t channels = info_.inputChannels;
        buffers_.assign(channels, std::vector<float>(bufferFrames_, 0.0f));
        uint32_t filled = 0;
        while (filled < bufferFrames_ && !queue_.empty()) {
            Chunk &chunk = queue_.front();
            size_t length = chunk.channels.empty() ? 0 : chunk.channels.front().size();
            size_t take = std::min<size_t>(bufferFrames_ - filled, length - chunk.offset);
            for (uint32_t c = 0; c < channels && c < chunk.channels.size(); ++c)
                std::copy_n(chunk.channels[c].begin() + long(chunk.offset), take, buffers_[c].begin() + filled);
            chunk.offset += take;
            filled += uint32_t(take);
            if (chunk.offset >= length) queue_.pop_front();
        }
        return filled;
    }

    void feed() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock,
                          [&] { return ending_ || (!callbacks_.empty() && (endlessSilence_ || !queue_.empty())); });
            if (ending_) return;
            const uint32_t fromQueue = takeBuffer();
            const uint32_t frames = endlessSilence_ ? bufferFrames_ : fromQueue;
            AudioTimeStamp stamp{sampleTime_, hostTimeOf(sampleTime_)};
            if (realTime_) {
                auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(stamp.hostTime +
                                                                 uint64_t(frames * 1.0e9 / info_.nominalSampleRate)));
                changed_.wait_until(lock, due, [&] { return ending_; });
                if (ending_) return;
            }
            std::vector<const float *> pointers;
            for (const auto &buffer : buffers_) pointers.push_back(buffer.data());
            delivering_ = true;
            lock.unlock();
            {
                // The units are read under the delivery lock: a unit detached
                // before it is taken gets nothing more.
                std::lock_guard deliver(deliverMutex_);
                std::vector<Callback> calls;
                {
                    std::lock_guard again(mutex_);
                    calls = callbacks_;
                }
                for (const auto &call : calls) (*call)(stamp, pointers.data(), uint32_t(pointers.size()), frames);
            }
            lock.lock();
            delivering_ = false;
            sampleTime_ += frames;
            queued_ -= fromQueue;
            changed_.notify_all();
        }
    }

    mutable std::mutex mutex_; // guards everything below but the thread
    std::condition_variable changed_;
    std::mutex deliverMutex_; // held while callbacks run
    AudioDeviceInfo info_;
    const uint32_t bufferFrames_;
    std::vector<Callback> callbacks_;
    std::deque<Chunk> queue_;
    std::vector<std::vector<float>> buffers_;
    size_t queued_ = 0;
    double sampleTime_ = 0;
    uint64_t hostBase_ = 0;
    bool realTime_ = false;
    const bool endlessSilence_ = false;
    bool delivering_ = false;
    bool ending_ = false;
    std::thread feeder_;
};

} // namespace

std::shared_ptr<AudioDeviceBackend> clockedSilenceBackend(const AudioDeviceInfo &info, uint32_t bufferFrames) {
    return std::make_shared<TestBackend>(info, bufferFrames);
}

std::shared_ptr<AudioTestDevice> AudioTestDevice::create(const std::string &name, uint32_t channels,
                                                         double sampleRate, uint32_t bufferFrames) {
    std::shared_ptr<AudioTestDevice> device(new AudioTestDevice);
    AudioDeviceID id = nextTestDeviceID++;
    device->backend_ = std::make_shared<TestBackend>(id, name, channels, sampleRate, bufferFrames ? bufferFrames : 512);
    registerAudioBackend(id, device->backend_);
    return device;
}

AudioTestDevice::~AudioTestDevice() { unregisterAudioBackend(id()); }

AudioDeviceID AudioTestDevice::id() const { return backend_->info().id; }

void AudioTestDevice::play(std::vector<std::vector<float>> channels, bool realTime) {
    static_cast<TestBackend &>(*backend_).play(std::move(channels), realTime);
}

bool AudioTestDevice::waitUntilPlayed(double seconds) {
    return static_cast<TestBackend &>(*backend_).waitUntilPlayed(seconds);
}

void AudioTestDevice::setSampleRate(double rate) { static_cast<TestBackend &>(*backend_).setSampleRate(rate); }

bool AudioTestDevice::waitForRunningUnits(size_t count, double seconds) {
    return static_cast<TestBackend &>(*backend_).waitForRunningUnits(count, seconds);
}

void AudioTestDevice::setChannelCount(uint32_t channels) {
    static_cast<TestBackend &>(*backend_).setChannelCount(channels);
}

} // namespace zuv
