// The frames of a simulated card read back as they arrive through a named
// pipe: every picture's frame index (the bars of the tests' movies), and
// nothing else kept.
#pragma once

#include "ZUVMovieMaker.h"
#include "ZUVOutputDevice.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cendrotest {

// The card's frames arrive through a named pipe: every frame's picture is
// read back to the frame index its bars show, nothing else is kept.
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
            std::lock_guard<std::mutex> lock(mutex_);
            indices_.push_back(index);
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> indices_;
};

} // namespace cendrotest
