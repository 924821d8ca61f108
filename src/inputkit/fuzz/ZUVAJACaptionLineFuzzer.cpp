// Feeds card data as a picture row to the line-21 decoder: it must read
// only the row, answer pairs of odd parity only, and read back whatever the
// encoder draws (the first two bytes, made odd, drawn over a 720-pixel row).
#include "ZUVLine21Captioner.h"

#include <bit>
#include <cstdlib>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

uint8_t odd(uint8_t byte) { return std::popcount(uint8_t(byte & 0x7F)) % 2 ? uint8_t(byte & 0x7F) : uint8_t(byte | 0x80); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> row(data, data + size); // exactly the card's bytes, so overreads are seen
    uint8_t pair[2];
    if (decodeLine21(row.data(), row.size(), pair)) {
        require(std::popcount(pair[0]) % 2 == 1);
        require(std::popcount(pair[1]) % 2 == 1);
    }
    if (size >= 2) {
        std::vector<uint8_t> drawn(1440, 0);
        const uint8_t first = odd(data[0]), second = odd(data[1]);
        encodeLine21(drawn.data(), drawn.size(), first, second);
        require(decodeLine21(drawn.data(), drawn.size(), pair));
        require(pair[0] == first && pair[1] == second);
    }
    return 0;
}
