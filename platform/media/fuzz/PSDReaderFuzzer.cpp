// The Photoshop document reader over any bytes, with small limits: every
// layer it gives lies within the bounds it is allowed and holds exactly its
// pixels.
#include "platform/media/ZUVPSDDocument.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zuv::media::ZUVPSDDocument::Limits limits;
    limits.maximumPixels = 1 << 20;
    limits.maximumLayerPixels = 1 << 22;
    std::string error;
    const auto document = zuv::media::ZUVPSDDocument::read(data, size, limits, &error);
    if (!document) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (uint64_t(document->width()) * uint64_t(document->height()) > limits.maximumPixels) std::abort();
    uint64_t total = 0;
    for (const auto &layer : document->layers()) {
        if (layer.width < 0 || layer.height < 0 || layer.left < -30000 || layer.left > 30000 ||
            layer.top < -30000 || layer.top > 30000)
            std::abort();
        const uint64_t pixels = uint64_t(layer.width) * uint64_t(layer.height);
        if (layer.bgra.size() != pixels * 4 && !(pixels == 0 && layer.bgra.empty())) std::abort();
        total += pixels;
        for (size_t i = 0; i < layer.bgra.size(); i += 4)
            if (layer.bgra[i] > layer.bgra[i + 3] || layer.bgra[i + 1] > layer.bgra[i + 3] ||
                layer.bgra[i + 2] > layer.bgra[i + 3])
                std::abort(); // premultiplied
    }
    if (total > limits.maximumLayerPixels + limits.maximumPixels) std::abort();
    return 0;
}
