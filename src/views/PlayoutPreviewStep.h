// One frame tick of a preview movie's time: at rate 1 one frame on, at any
// other rate that many frames (rounded; negative backwards). A step past the
// end or before the start stops at the last or the first frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct PlayoutPreviewStep {
    int64_t time = 0;
    bool stopped = false; // the step left the movie: the rate becomes 0
    bool ended = false;   // it left it past the end

    static PlayoutPreviewStep fromTime(int64_t time, double rate, int64_t durationFrames) {
        const int64_t next = time + (rate == 1 ? 1 : std::llround(rate));
        PlayoutPreviewStep step;
        step.stopped = next >= durationFrames || next < 0;
        step.ended = next >= durationFrames;
        step.time = std::clamp<int64_t>(next, 0, std::max<int64_t>(0, durationFrames - 1));
        return step;
    }
};
