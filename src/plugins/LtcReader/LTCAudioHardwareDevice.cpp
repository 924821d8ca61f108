/*
 * Opens one audio input and passes each buffer it delivers to the attached LTC readers. The front
 * object creates the inner device, which configures the input, watches the device for changes and
 * reopens the input when one comes. Control calls and reopening are serialised by stateMutex_,
 * while the audio callback takes only readersMutex_. Locks are taken in the order stateMutex_,
 * readersMutex_, then the reader's own.
 */
#include "plugins/LtcReader/LTCAudioHardwareDevice.h"

#include "plugins/LtcReader/LTCReader.h"
#include "core/cs/ZUVCSLog.h"

#include <algorithm>

namespace {
// Errors of the input configuration.
constexpr int32_t kNoDevice = 1;
// Also the answer of addTCReader when the reader refuses the device's rate.
constexpr int32_t kUnsupportedRate = 2;
} // namespace

std::unique_ptr<LTCAudioHardwareDevicePriv> LTCAudioHardwareDevicePriv::create(zuv::AudioDeviceID id,
                                                                               int32_t *error) {
    std::unique_ptr<LTCAudioHardwareDevicePriv> device(new LTCAudioHardwareDevicePriv(id));
    // Listening starts before the input is opened, so a change in between isn't missed: restart()
    // waits for stateMutex_ and then opens the input again.
    device->registerListeners();
    int32_t result;
    {
        std::lock_guard lock(device->stateMutex_);
        result = device->configure();
    }
    if (result != 0) {
        if (error) *error = result;
        return nullptr; // the destructor removes the listeners
    }
    return device;
}

// Listeners go first, before stateMutex_ is taken, because restart() needs that lock. The unit is
// stopped before readersMutex_ is taken, since a callback in progress may need it to finish.
// Readers are not owned; they are only told that their device is gone.
LTCAudioHardwareDevicePriv::~LTCAudioHardwareDevicePriv() {
    removeListeners();
    std::lock_guard state(stateMutex_);
    stopUnit();
    unit_.reset();
    std::lock_guard lock(readersMutex_);
    for (LTCReaderPriv *reader : readers_) reader->setAudioHardwareDevice(nullptr);
    readers_.clear();
}

// Opens the input of the current device, 32-bit float with one buffer per channel.
int32_t LTCAudioHardwareDevicePriv::configure() {
    std::string error;
    unit_ = zuv::AudioInputUnit::open(deviceID_, &error);
    if (!unit_) return kNoDevice;
    deviceFormat_ = unit_->deviceFormat();
    if (!LTCReaderTimeConstants::supportsSampleRate(deviceFormat_.sampleRate)) {
        ZUVCSLog("LtcReader: audio device %u runs at %g Hz, too low to decode LTC; its input is not used",
                 deviceID_, deviceFormat_.sampleRate);
        unit_.reset();
        return kUnsupportedRate;
    }
    clientFormat_ = deviceFormat_;
    clientFormat_.formatFlags = deviceFormat_.channelsPerFrame == 1 ? 9u : 41u;
    bufferFrames_ = unit_->bufferFrameSize();
    unit_->setInputCallback([this](const zuv::AudioTimeStamp &stamp, const float *const *channels, uint32_t count,
                                   uint32_t frames) { inputCallback(stamp, channels, count, frames); });
    return 0;
}

void LTCAudioHardwareDevicePriv::registerListeners() {
    listener_ = zuv::AudioInput::addPropertyListener(deviceID_, [this](zuv::AudioDeviceID id, zuv::AudioDeviceProperty) {
        restart(id);
    });
}

void LTCAudioHardwareDevicePriv::removeListeners() {
    if (listener_) zuv::AudioInput::removePropertyListener(listener_);
    listener_ = 0;
}

// The lock is held for the whole pass, so once removeReader() returns, no callback is still using
// that reader.
void LTCAudioHardwareDevicePriv::inputCallback(const zuv::AudioTimeStamp &stamp, const float *const *channels,
                                               uint32_t count, uint32_t frames) {
    std::lock_guard lock(readersMutex_);
    for (LTCReaderPriv *reader : readers_) reader->inputProc(stamp, channels, count, frames);
}

// Needs stateMutex_ held. A failed start is logged and answers 0 as well; running_ stays false, so
// a later start tries again.
int32_t LTCAudioHardwareDevicePriv::startUnit() {
    if (running_ || !unit_) return 0;
    std::string error;
    if (!unit_->start(&error)) {
        ZUVCSLog("\nException while starting Input AU");
        return 0;
    }
    running_ = true;
    return 0;
}

int32_t LTCAudioHardwareDevicePriv::stopUnit() {
    if (!running_) return 0;
    unit_->stop();
    running_ = false;
    return 0;
}

int32_t LTCAudioHardwareDevicePriv::start() {
    std::lock_guard lock(stateMutex_);
    return startUnit();
}

int32_t LTCAudioHardwareDevicePriv::stop() {
    std::lock_guard lock(stateMutex_);
    return stopUnit();
}

// stateMutex_ keeps restart() from changing the format while the reader takes the rate from it. A
// refused reader is not added to the list and gets no samples.
bool LTCAudioHardwareDevicePriv::addReader(LTCReaderPriv *reader) {
    std::lock_guard state(stateMutex_);
    std::lock_guard lock(readersMutex_);
    if (!reader->setAudioHardwareDevice(this)) return false;
    readers_.push_back(reader);
    return true;
}

void LTCAudioHardwareDevicePriv::removeReader(LTCReaderPriv *reader) {
    std::lock_guard lock(readersMutex_);
    auto found = std::find(readers_.begin(), readers_.end(), reader);
    if (found == readers_.end()) return;
    readers_.erase(found);
    reader->setAudioHardwareDevice(nullptr);
}

// The device changed its rate or streams: the input is opened anew and the
// readers take the new rate. A rate too low to decode leaves the input stopped.
void LTCAudioHardwareDevicePriv::restart(zuv::AudioDeviceID id) {
    std::lock_guard state(stateMutex_);
    // Read before stopUnit() clears the flag, so that a running input resumes and a stopped one
    // stays stopped.
    const bool wasRunning = running_;
    stopUnit();
    unit_.reset();
    deviceID_ = id;
    if (configure() != 0) return;
    {
        std::lock_guard lock(readersMutex_);
        for (LTCReaderPriv *reader : readers_) reader->setAudioHardwareDevice(this);
    }
    // Starts only after every reader has the new rate, and with readersMutex_ released again for
    // the callbacks.
    if (wasRunning) startUnit();
}

// ---- the front -------------------------------------------------------------------------------------
LTCAudioHardwareDevice::~LTCAudioHardwareDevice() = default;

// The new device is complete before it replaces an earlier one, so a failure leaves the earlier
// one in place. A replacement detaches the old device's readers; they must be added again.
int32_t LTCAudioHardwareDevice::Initialize(zuv::AudioDeviceID id) {
    int32_t error = 0;
    auto device = LTCAudioHardwareDevicePriv::create(id, &error);
    if (!device) return error;
    priv_ = std::move(device);
    return 0;
}

int32_t LTCAudioHardwareDevice::Start() { return priv_ ? priv_->start() : kLTCNotInitialized; }
int32_t LTCAudioHardwareDevice::Stop() { return priv_ ? priv_->stop() : kLTCNotInitialized; }

int32_t LTCAudioHardwareDevice::addTCReader(LTCReader *reader) {
    if (!priv_) return kLTCNotInitialized;
    return priv_->addReader(reader->priv()) ? 0 : kUnsupportedRate;
}

// Answers 0 even when the reader was not attached.
int32_t LTCAudioHardwareDevice::removeTCReader(LTCReader *reader) {
    if (!priv_) return kLTCNotInitialized;
    priv_->removeReader(reader->priv());
    return 0;
}
