#include "VRQDevice.h"

VRQDeviceDelegate::~VRQDeviceDelegate() = default;

VRQDevice::~VRQDevice() = default;

std::string VRQDevice::videoInput() const {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    return videoInput_;
}

void VRQDevice::setVideoInput(std::string input) {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    videoInput_ = std::move(input);
}

std::string VRQDevice::audioInput() const {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    return audioInput_;
}

void VRQDevice::setAudioInput(std::string input) {
    std::lock_guard<std::mutex> lock(inputsMutex_);
    audioInput_ = std::move(input);
}

void VRQDevice::setRP188Source(int32_t) {}

void VRQDevice::releaseVideoBuffer(void *) {}

void VRQDevice::releaseAudioBuffer(void *) {}

void VRQDevice::sendFrameToDelegate(const VRQFrame::Ptr &frame) {
    if (VRQDeviceDelegate *receiver = delegate()) receiver->device(*this, frame);
}
