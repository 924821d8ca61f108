// Captures what the system log writes while it lives.
#pragma once

#include "platform/base/ZUVSystemLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zuv::test {

class LogCapture {
  public:
    LogCapture() {
        EXPECT_EQ(pipe(fds_), 0);
        // Reading must not block: text() drains the pipe until read() returns nothing more, and
        // the write end stays open in this object.
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        systemlog::addOutput(fds_[1], false);
    }
    ~LogCapture() {
        // Taken off the log's outputs before closing, so the log does not keep a closed descriptor
        // number.
        systemlog::removeOutput(fds_[1]);
        close(fds_[0]);
        close(fds_[1]);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text() {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fds_[0], buffer, sizeof buffer)) > 0) text_.append(buffer, size_t(got));
        return text_;
    }
    size_t count(const std::string &needle) {
        const std::string all = text();
        size_t n = 0;
        // Steps one character on, so overlapping matches count: "aa" is found twice in "aaa".
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
        return n;
    }

  private:
    int fds_[2] = {-1, -1};
    std::string text_;
};

} // namespace zuv::test
