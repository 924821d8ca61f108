#include "core/cs/ZUVCSAudioFormat.h"

#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCSVideoFormat.h"

#include <cmath>

namespace {
// A cycle is found when n frames carry a whole number of samples to within this.
constexpr double kWholeTolerance = 0.001;
// No sample rate in use needs a longer cycle; an odd rate that would is refused.
constexpr unsigned long kMaxCycle = 10000;
} // namespace

ZUVErr zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(int32_t frameRate, double sampleRate,
                                                          unsigned long *cycleLength, uint32_t *counts,
                                                          unsigned long *largestCount) {
    ZUVCS_REQUIRE(cycleLength);
    uint32_t numerator = 0, denominator = 1;
    const ZUVErr err = zuvCSVideoFormatPrv_getFrameRateFraction(frameRate, &numerator, &denominator);
    if (ZUV_FAILED(err)) return err;
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return ZUVPLUGIN_PARAM_ERR;

    const double perFrame = sampleRate * denominator / numerator;
    unsigned long frames = 0;
    double total = 0;
    do {
        if (++frames > kMaxCycle) return ZUVPLUGIN_PARAM_ERR;
        total += perFrame;
    } while (std::fabs(total - std::round(total)) >= kWholeTolerance);

    // The cycle's whole samples spread as evenly as they go: the first frames
    // carry one sample more than the rest.
    const auto samples = static_cast<unsigned long>(std::llround(total));
    const unsigned long smaller = samples / frames;
    const unsigned long larger = samples % frames;
    if (counts) {
        if (*cycleLength < frames) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        for (unsigned long i = 0; i < frames; ++i) counts[i] = static_cast<uint32_t>(i < larger ? smaller + 1 : smaller);
    }
    *cycleLength = frames;
    if (largestCount) *largestCount = larger ? smaller + 1 : smaller;
    return ZUVPLUGIN_NOERR;
}
