/*
 * Keeps a composition's clock and its trigger, status and message flags in atomics; rendering here
 * only advances the clock by the time step.
 */
#include "engine/ZUVVantorQuartzComposition.h"

ZUVQuartzComposition::ZUVQuartzComposition(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext)
    : file_(std::move(file)), renderContext_(std::move(renderContext)) {}

void ZUVQuartzComposition::renderForFramerate(double timeStep, ZUVFrame *, int32_t) {
    currentTime_.store(currentTime_.load() + timeStep);
}

// Stops at zero: going back 2 seconds from 5 gives 3, from 1 gives 0.
void ZUVQuartzComposition::rewindTime(double seconds, uint32_t) {
    const double now = currentTime_.load();
    currentTime_.store(seconds > now ? 0.0 : now - seconds);
}

// A return to exactly zero also marks the composition active.
void ZUVQuartzComposition::setTime(double seconds) {
    currentTime_.store(seconds);
    if (seconds == 0.0) keysStatus_.store(kStatusActive);
}

// Ends the wait at once and drops pending messages, including the stop-frame one that
// observeValueForKeyPath raises when waiting begins.
void ZUVQuartzComposition::sendTrigger() {
    trigger_.store(kTriggerPulseRenders);
    keysStatus_.fetch_and(~uint32_t(kStatusWaitingForTrigger));
    messageStatus_.store(0);
}

void ZUVQuartzComposition::setStatusBit(uint32_t bit, bool value) {
    if (value) keysStatus_.fetch_or(bit);
    else keysStatus_.fetch_and(~bit);
}

void ZUVQuartzComposition::observeValueForKeyPath(const std::string &keyPath, bool value) {
    if (keyPath == "patch.waitingForTrigger.value") {
        setStatusBit(kStatusWaitingForTrigger, value);
        if (value) messageStatus_.fetch_or(kMessageStopFrame);
    } else if (keyPath == "patch.active.value") {
        setStatusBit(kStatusActive, value);
    }
}
