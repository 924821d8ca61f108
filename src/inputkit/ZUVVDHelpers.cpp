/*
 * Wraps the clip reader's allocation and audio weave functions for the simulated device.
 * makeAudioWeave has to run before createAudioBufferList, because the buffers are sized by the
 * largest weave entry.
 */
#include "inputkit/ZUVVDHelpers.h"

#include <cstring>

// The leading :: matters: without it the method would call itself.
void *ZUVVDHelpers::zalloc(size_t size) { return ::zalloc(size); }

void ZUVVDHelpers::safefree(void *pointer) { ::safefree(pointer); }

ZUVAudioBufferList *ZUVVDHelpers::createAudioBufferList(ZUVVDAudioHelper *audioHelper,
                                                        const ZUVAudioStreamDescription *description) {
    return ::createAudioBufferList(audioHelper, description);
}

void ZUVVDHelpers::freeAudioBufferList(ZUVAudioBufferList *list) { ::freeAudioBufferList(list); }

bool ZUVVDHelpers::audioPacketWeaveForVideoFrames(ZUVVDAudioHelper *audioHelper,
                                                  const ZUVAudioStreamDescription *description, double timescale) {
    return description && ::audioPacketWeaveForVideoFrames(audioHelper, description->sampleRate, timescale) != 0;
}

bool ZUVVDHelpers::makeAudioWeave(ZUVVDAudioHelper *audioHelper, const ZUVAudioStreamDescription *description,
                                  double timescale) {
    if (!audioHelper) return false;
    // Frees any earlier array, so the record has to be zeroed or filled by this class beforehand.
    freeAudioWeave(audioHelper);
    // With the array pointer now null, this first pass only learns the cycle length; the second
    // fills the array.
    if (!audioPacketWeaveForVideoFrames(audioHelper, description, timescale)) return false;
    audioHelper->audioWeave =
        static_cast<uint32_t *>(zalloc(sizeof(uint32_t) * size_t(audioHelper->audioWeaveCount)));
    if (audioHelper->audioWeave && audioPacketWeaveForVideoFrames(audioHelper, description, timescale)) return true;
    freeAudioWeave(audioHelper);
    return false;
}

void ZUVVDHelpers::freeAudioWeave(ZUVVDAudioHelper *audioHelper) {
    if (!audioHelper) return;
    safefree(audioHelper->audioWeave);
    // Clears the counts along with the pointer, so a second call frees nothing twice.
    std::memset(audioHelper, 0, sizeof *audioHelper);
}
