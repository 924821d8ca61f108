// Feeds arbitrary bytes to the reader of the companion's answers, as the
// message port would hand them over (in a block of exactly their size). The
// reader must never read past them, and whatever it takes must lie inside
// them: texts no longer than the answer, audio within its bytes.
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> answer(data, data + size); // an exact block, for the sanitizer to watch
    const SurfaceBridgeAnswer read = readSurfaceBridgeAnswer(answer.data(), answer.size());
    if (read.status == SurfaceBridgeAnswer::Status::Empty && size != 0) std::abort();
    if (read.status != SurfaceBridgeAnswer::Status::Taken) return 0;
    if (size < sizeof(SurfaceBridgeGenericPayload)) std::abort();
    if (read.head.size() >= kSurfaceBridgeHeadSize || read.text.size() > size) std::abort();
    if (read.audio) {
        const uint8_t *end = answer.data() + answer.size();
        if (read.audio < answer.data() || read.audio + read.audioLength > end) std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < read.audioLength; ++i) sum = uint8_t(sum + read.audio[i]);
    }
    return 0;
}
