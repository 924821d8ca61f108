// Feeds any bytes as a PNG file to the memory decoder: it answers null or a
// buffer of the size it reports, within the bounds, every byte readable.
#include "plugins/ScriptedGL/ZUVScriptedGLPNG.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    FILE *file = fmemopen(bytes.data(), size, "rb");
    if (!file) return 0;
    ZUVPNGRawInfo info{};
    auto *pixels = static_cast<uint8_t *>(pngLoadToMemoryPrv(file, &info));
    std::fclose(file);
    if (!pixels) return 0;
    if (info.bytes == 0 || info.bytes > kZUVPNGMaxBytes || info.width > kZUVPNGMaxSide ||
        info.height > kZUVPNGMaxSide)
        abort();
    unsigned sum = 0;
    for (uint64_t i = 0; i < info.bytes; ++i) sum += pixels[i];
    std::free(pixels);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
