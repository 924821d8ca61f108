/*
 * Holds what the device families share: locked access to the input selectors, do-nothing defaults
 * for the optional calls, and delivery of frames to the delegate.
 */
#include "inputkit/VRQDevice.h"

VRQDeviceDelegate::~VRQDeviceDelegate() = default;

VRQDevice::~VRQDevice() = default;

std::string VRQDevice::input(const std::string &field) const {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    // The copy is made before the lock is released, so a concurrent setInput() cannot change it
    // midway.
    return field;
}

void VRQDevice::setInput(std::string &field, std::string input) {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    field = std::move(input);
}

std::string VRQDevice::videoInput() const { return input(videoInput_); }
void VRQDevice::setVideoInput(std::string input) { setInput(videoInput_, std::move(input)); }
std::string VRQDevice::audioInput() const { return input(audioInput_); }
void VRQDevice::setAudioInput(std::string input) { setInput(audioInput_, std::move(input)); }

void VRQDevice::setRP188Source(int32_t) {}

void VRQDevice::releaseVideoBuffer(void *) {}

void VRQDevice::releaseAudioBuffer(void *) {}

void VRQDevice::sendFrameToDelegate(const VRQFrame::Ptr &frame) {
    // The pointer is loaded once, so a concurrent setDelegate(nullptr) cannot slip in between the
    // test and the call.
    if (VRQDeviceDelegate *receiver = delegate()) receiver->device(*this, frame);
}
