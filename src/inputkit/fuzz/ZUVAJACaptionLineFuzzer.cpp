// Feeds card data as picture rows to the AJA device's caption readers: the
// line-21 decoder must read only the row, answer pairs of odd parity only,
// and read back whatever the encoder draws (the first two bytes, made odd,
// drawn over a 720-pixel row); the VANC search must read only the buffer in
// both depths, at any line, and answer only a 'ccdp' atom that fits its 263
// bytes. The first byte picks the line, the second the row length.
#include "inputkit/ZUVAJAVideoDevice.h"
#include "core/cs/ZUVCoreServices.h"
#include "inputkit/ZUVLine21Captioner.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

uint8_t odd(uint8_t byte) { return std::popcount(uint8_t(byte & 0x7F)) % 2 ? uint8_t(byte & 0x7F) : uint8_t(byte | 0x80); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL(); // the memory streams of the VANC search
    return 0;
}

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

        const long line = long(data[0] % 24);
        const uint32_t bytesPerRow = 16u * (1u + data[1] % 16);
        for (bool tenBit : {false, true}) {
            std::vector<uint8_t> atom;
            const uint32_t width = bytesPerRow / 16 * 6;
            for (uint32_t geometry : {0u, 9u})
                if (ajaCaptionPacketFromLine(row.data(), row.size(), bytesPerRow, width, tenBit, geometry, line, atom)) {
                    require(atom.size() > 8 && atom.size() <= 263);
                    require(std::memcmp(atom.data() + 4, "ccdp", 4) == 0);
                }
            ajaLine21Pair(row.data(), row.size(), size_t(data[0]), bytesPerRow, tenBit, pair);
        }
    }
    return 0;
}
