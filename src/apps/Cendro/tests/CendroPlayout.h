// What the playout tests share: a simulated AJA card for PAL whose frames
// are read back as they arrive through a named pipe (every picture's frame
// index, the bars of the tests' movies, and nothing else kept), and the
// channel server's format command for it.
#pragma once

#include "platform/base/ZUVFolders.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cendrotest {

// One frame of the simulated PAL card, in seconds.
constexpr double kFramePeriod = 1.0 / 25;
// What a frame's arrival may be late by: a frame (a sanitized engine on a busy
// machine adds its margin).
constexpr double kArrivalMargin = kFramePeriod + zuv::test::kSanitizerMargin.count() / 1000.0;

// The card's frames arrive through a named pipe: every frame's picture is
// read back to the frame index its bars show; that and its caption record
// are kept.
class CardFrameReader {
  public:
    explicit CardFrameReader(const std::string &path) {
        mkfifo(path.c_str(), 0600);
        // Opened for writing too, so that the pipe never ends while Cendro reopens it.
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~CardFrameReader() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    std::vector<int> indices() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return indices_;
    }
    // Each frame's caption record.
    std::vector<zuv::devices::CaptionRecord> captions() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return captions_;
    }
    // When each frame arrived, in seconds of the steady clock.
    std::vector<double> arrivals() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }
    bool opened() const { return fd_ >= 0; }

  private:
    bool readExactly(void *buffer, size_t length) {
        auto *bytes = static_cast<uint8_t *>(buffer);
        while (length > 0) {
            pollfd entry{fd_, POLLIN, 0};
            if (stop_) return false;
            if (poll(&entry, 1, 100) <= 0) continue;
            const ssize_t got = read(fd_, bytes, length);
            if (got <= 0) return false;
            bytes += got;
            length -= size_t(got);
        }
        return true;
    }
    void run() {
        zuv::devices::OutputFrameHeader header;
        zuv::devices::CaptionRecord captions;
        std::vector<uint8_t> pixels;
        while (readExactly(&header, sizeof header) && header.magic == zuv::devices::kOutputFrameMagic &&
               header.height > 0 && header.length <= (64u << 20) && readExactly(&captions, sizeof captions)) {
            pixels.resize(header.length);
            if (!readExactly(pixels.data(), pixels.size())) break;
            const int index = zuv::media::test::frameIndexOf2vuy(pixels.data(), header.length / size_t(header.height),
                                                                 header.width, header.height);
            const double arrived =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::lock_guard<std::mutex> lock(mutex_);
            indices_.push_back(index);
            captions_.push_back(captions);
            arrivals_.push_back(arrived);
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> indices_;
    std::vector<zuv::devices::CaptionRecord> captions_;
    std::vector<double> arrivals_;
};

// Declares the one simulated card: an AJA card with a 720 x 576 mode of that
// name at 25 frames a second and stereo audio, whose frames go to the path.
inline void declarePALCard(const std::string &framesPath, const std::string &modeName) {
    using zuv::Value;
    const Value card = Value::Dictionary{
        {"Name", "AJA"},
        {"Manufacturer", "AjaV"},
        {"FrameDestination", framesPath},
        {"DisplayModes", Value::Array{Value::Dictionary{{"Name", modeName}, {"ID", 1}, {"Width", 720},
                                                        {"Height", 576}, {"RefreshRate", 25}}}},
        {"AudioDevices", Value::Array{Value::Dictionary{{"Name", "AJA Audio"}, {"OutputChannels", 2}}}}};
    const std::string cards = zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCards.plist");
    zuv::folders::makeFolders(cards.substr(0, cards.rfind('/')));
    std::string error;
    ASSERT_TRUE(zuv::writePropertyListFile(cards, Value::Dictionary{{"Cards", Value::Array{card}}}, &error)) << error;
}

// "retRequestFormat": SD PAL, 25 fps, 4:3, in the interlace mode (2
// progressive), the AJA card, half a second of video buffer, stereo, and the
// live input mode.
inline std::string palFormatCommand(int interlaceMode, int liveInput = 0) {
    std::vector<std::string> items(27, "0");
    items[0] = "SD PAL";
    items[1] = "2";
    items[2] = std::to_string(interlaceMode);
    items[10] = std::to_string(liveInput);
    items[19] = "1";
    items[20] = "0.5";
    items[21] = "2";
    items[24] = "0.5";
    std::string list;
    for (const std::string &item : items) list += (list.empty() ? "" : ",") + item;
    return "retRequestFormat " + list;
}

} // namespace cendrotest
