// Streams of the streaming sink in tests: a small output (64 × 36, stereo at
// 48 kHz), the channel server's streaming configuration for it, frames sent
// in real time, and a loopback port that refuses every datagram.
#pragma once

#include "engine/ZUVFrameCompressorBeam.h"
#include "preview/ZUVFrame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace enginetest {

inline zuv::XMLNodePtr streamingConfig(const std::string &container, const std::string &destination,
                                       const std::string &user = "", const std::string &password = "",
                                       const std::string &more = "") {
    std::string text = "<streaming><container>" + container + "</container><destination>" + destination +
                       "</destination><videoResolution>0</videoResolution><videoBitRate>300</videoBitRate>"
                       "<audioChannels>0</audioChannels><audioBitRate>2</audioBitRate>" + more;
    if (!user.empty()) text += "<user>" + user + "</user>";
    if (!password.empty()) text += "<password>" + password + "</password>";
    std::string error;
    auto root = zuv::parseXML(text + "</streaming>", &error);
    EXPECT_TRUE(root) << error;
    return root;
}

inline ZUVFrameCompressorBeam::Setup smallSetup() {
    ZUVFrameCompressorBeam::Setup setup;
    setup.frameRate = 25;
    setup.interlaceMode = 2;
    setup.renderWidth = 64;
    setup.renderHeight = 36;
    setup.audioFormat = ZUVAudioFormat::initWithChannels(2);
    setup.audioDeviceChannels = 2;
    return setup;
}

// A UDP port on loopback that nothing listens on now.
inline uint16_t closedUDPPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Streams the frames in real time (40: about one and a half seconds), each
// with its 1920 samples of sound handed over in parts of the size, then ends
// the stream.
inline void streamFrames(ZUVFrameCompressorBeam &sink, int frames = 40, uint32_t samplesPerPart = 1920) {
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(64, 36, ZUVPixelFormat_2vuy, &picture), 0);
    auto frame = ZUVFrame::create(64, 36, zuv::Value(), nullptr);
    auto audio = zuv::media::makeAudioBufferList(2, samplesPerPart * 2);
    sink.start();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        frame->timecode()->takeValues(*ZUVProjectTimecode::timecodeWithFrames(uint32_t(250 + i)));
        sink.compressFrame(picture, i, 1);
        sink.sendFrame(frame.get());
        for (uint32_t sent = 0; sent < 1920; sent += samplesPerPart)
            sink.outputFrames(samplesPerPart, audio.get(), int64_t(i) * 1920 + sent);
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(40 * (i + 1)));
    }
    sink.stop();
    ZUVPixelBufferRelease(picture);
}

} // namespace enginetest
