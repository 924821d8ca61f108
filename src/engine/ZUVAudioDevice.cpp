/*
 * Builds the engine's device objects from the records of the system's device list. Each object
 * keeps its own copy of the record and derives the stream format from it once, in the constructor.
 */
#include "ZUVAudioDevice.h"

ZUVAudioDevice::ZUVAudioDevice(const zuv::AudioDeviceInfo &info) : info_(info), builtInOutput_(info.builtInOutput) {
    // the device side: interleaved 32-bit float over all output channels
    streamFormat_.sampleRate = info.nominalSampleRate;
    streamFormat_.formatID = ZUVAudioFormat_LinearPCM;
    streamFormat_.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked;
    streamFormat_.channelsPerFrame = info.outputChannels;
    streamFormat_.bitsPerChannel = 32;
    streamFormat_.framesPerPacket = 1;
    // One frame holds a 4-byte float for each output channel: 8 bytes for two channels, 32 for
    // eight.
    streamFormat_.bytesPerFrame = streamFormat_.bytesPerPacket = 4 * info.outputChannels;
    // The layout stays stereo whatever the number of output channels.
    channelLayout_.channelLayoutTag = (101u << 16) | 2u;
    channelLayout_.numberChannelDescriptions = 2;
    channelLayout_.channelDescriptions[0].channelLabel = 1;
    channelLayout_.channelDescriptions[1].channelLabel = 2;
}

std::vector<ZUVAudioDevice::Ptr> ZUVAudioDevice::audioDevices() {
    std::vector<Ptr> devices;
    for (const zuv::AudioDeviceInfo &info : zuv::AudioDevices::all()) devices.push_back(std::make_shared<ZUVAudioDevice>(info));
    return devices;
}

ZUVAudioDevice::Ptr ZUVAudioDevice::initWithDeviceID(zuv::AudioDeviceID deviceID) {
    auto info = zuv::AudioDevices::device(deviceID);
    return info ? std::make_shared<ZUVAudioDevice>(*info) : nullptr;
}
