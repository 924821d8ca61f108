// Feeds any byte stream, cut into pieces of any size, to the GPI box's report
// reader: the pieces give the same reports as the whole stream, one per seven
// bytes, each bitmap within 24 bits. The first byte chooses the cuts.
#include "core/plugin/interfaces/GpioNetPlugIn.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const unsigned cut = data[0] % 16 + 1;
    ++data;
    --size;
    zuv::gpionet::EBoxReportReader whole, pieces;
    std::vector<uint32_t> fromWhole, fromPieces;
    whole.feed(data, size, [&](uint32_t bitmap) { fromWhole.push_back(bitmap); });
    for (size_t at = 0; at < size; at += cut) {
        const size_t count = size - at < cut ? size - at : cut;
        pieces.feed(data + at, count, [&](uint32_t bitmap) { fromPieces.push_back(bitmap); });
    }
    if (fromWhole != fromPieces || fromWhole.size() != size / 7 || whole.pending() != size % 7) abort();
    for (size_t i = 0; i < fromWhole.size(); ++i) {
        const uint8_t *report = data + i * 7;
        if (fromWhole[i] != (uint32_t(report[4]) | uint32_t(report[5]) << 8 | uint32_t(report[6]) << 16))
            abort();
    }
    return 0;
}
