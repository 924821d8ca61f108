/*
 * Guards the three buffers of a frame with one mutex, which every getter and setter reaches
 * through load() and store(). Each access locks on its own, so reading video and then audio is not
 * one snapshot.
 */
#include "inputkit/VRQFrame.h"

VRQFrame::Ptr VRQFrame::create() { return Ptr(new VRQFrame()); }

VRQFrame::Data VRQFrame::makeData(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

VRQFrame::Data VRQFrame::load(const Data &field) const {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    // Copying the shared pointer gives the reader its own reference, so the bytes outlive a later
    // store().
    return field;
}

void VRQFrame::store(Data &field, Data data) {
    std::lock_guard<std::mutex> lock(buffersMutex_);
    field.swap(data); // the old buffer is released after the lock, with the argument
}

VRQFrame::Data VRQFrame::videoData() const { return load(videoData_); }
void VRQFrame::setVideoData(Data data) { store(videoData_, std::move(data)); }
VRQFrame::Data VRQFrame::audioData() const { return load(audioData_); }
void VRQFrame::setAudioData(Data data) { store(audioData_, std::move(data)); }
VRQFrame::Data VRQFrame::closedCaptionData() const { return load(closedCaptionData_); }
void VRQFrame::setClosedCaptionData(Data data) { store(closedCaptionData_, std::move(data)); }
