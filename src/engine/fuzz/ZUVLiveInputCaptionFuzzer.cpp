// Feeds a capture device's caption data to the live input's caption record:
// the first byte holds the captured frame's flags (bit 0: CEA-608, bit 1:
// CEA-708, bit 2: the input is known to carry captions), the rest is the
// caption record exactly as the device handed it over, so that a read past it
// is seen. The record must stay within its 256 bytes, hold the bytes after
// the 8-byte header unchanged, and carry the empty CEA-608 packet or nothing
// when the data holds no caption.
#include "engine/ZUVLiveInputController.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    uint32_t flags = 0;
    if (data[0] & 1) flags |= kVRQFrameFlagCEA608;
    if (data[0] & 2) flags |= kVRQFrameFlagCEA708;
    const bool known = data[0] & 4;
    const std::vector<uint8_t> captured(data + 1, data + size);
    CCParams record{};
    ZUVLiveInputController::captionRecordForFrame(flags, captured.empty() ? nullptr : captured.data(), captured.size(),
                                                  known, &record);
    require(record.dataSize >= 0 && size_t(record.dataSize) <= sizeof record.data);
    if (flags && captured.size() >= 8) {
        require(record.bUseCC);
        require(record.type == ((flags & kVRQFrameFlagCEA708) ? kCCParamsType708 : kCCParamsType608));
        require(size_t(record.dataSize) == std::min(captured.size() - 8, sizeof record.data));
        require(std::memcmp(record.data, captured.data() + 8, size_t(record.dataSize)) == 0);
    } else if (known) {
        require(record.bUseCC && record.type == kCCParamsType608 && record.dataSize == 4);
    } else {
        require(!record.bUseCC && record.dataSize == 0);
    }
    return 0;
}
