// The test media makers' way with FFmpeg's results: a negative one throws
// a Failure naming the step and FFmpeg's reason.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <stdexcept>
#include <string>

namespace zuv::media::test {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void check(int result, const char *what) {
    if (result < 0) {
        char text[256];
        av_strerror(result, text, sizeof text);
        throw Failure(std::string(what) + ": " + text);
    }
}

} // namespace zuv::media::test
