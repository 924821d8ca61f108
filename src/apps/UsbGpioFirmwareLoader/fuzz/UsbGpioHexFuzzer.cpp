// Any bytes as a firmware file: no record read holds more than 16 data
// bytes, and reading ends at the first bad line or the end of the bytes.
#include "apps/UsbGpioFirmwareLoader/IntelHex.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE *file = fmemopen(bytes.data(), bytes.size(), "r");
    if (!file) return 0;
    for (size_t records = 0; records <= size; ++records) {
        HexRecord record;
        if (ReadHexRecord(file, record) != 0) break;
        if (record.byteCount > kHexMaxDataBytes) std::abort();
    }
    std::fclose(file);
    return 0;
}
