#include "VRQFrame.h"

VRQFrame::Ptr VRQFrame::create() { return Ptr(new VRQFrame()); }

VRQFrame::Data VRQFrame::makeData(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

VRQFrame::Data VRQFrame::videoData() const {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    return videoData_;
}

void VRQFrame::setVideoData(Data data) {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    videoData_.swap(data); // the old buffer is released after the lock
}

VRQFrame::Data VRQFrame::audioData() const {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    return audioData_;
}

void VRQFrame::setAudioData(Data data) {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    audioData_.swap(data);
}

VRQFrame::Data VRQFrame::closedCaptionData() const {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    return closedCaptionData_;
}

void VRQFrame::setClosedCaptionData(Data data) {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    closedCaptionData_.swap(data);
}
