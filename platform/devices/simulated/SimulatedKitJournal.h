// The journal of a simulated device kit: what it was asked, in order, one
// line each; read by tests through the module's exported journal function.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace zuv::devices::simulated {

class Journal {
  public:
    void add(const std::string &line) {
        std::lock_guard lock(mutex_);
        text_ += line;
        text_ += '\n';
    }
    // Answers the full length; copies what fits, zero-terminated.
    size_t copy(char *buffer, size_t size) {
        std::lock_guard lock(mutex_);
        if (buffer && size) {
            const size_t n = std::min(size - 1, text_.size());
            std::memcpy(buffer, text_.data(), n);
            buffer[n] = 0;
        }
        return text_.size();
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

} // namespace zuv::devices::simulated
