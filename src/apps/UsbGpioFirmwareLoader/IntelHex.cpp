#include "apps/UsbGpioFirmwareLoader/IntelHex.h"

#include <cstddef>

namespace {

// Digits of the longest record: count, address, type, 16 data bytes, checksum.
constexpr size_t kMaxDigits = 2 + 4 + 2 + 2 * kHexMaxDataBytes + 2;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

int32_t ReadHexRecord(std::FILE *file, HexRecord &record) {
    record = HexRecord{};
    int c;
    do {
        c = std::getc(file);
    } while (c == '\n' || c == '\r' || c == ' ' || c == '\t');
    if (c != ':') return kHexBadRecord;

    // The line, up to its end; a line longer than the longest record (with
    // room for a CR before the LF) is refused without reading further.
    char line[kMaxDigits + 1];
    size_t length = 0;
    for (;;) {
        c = std::getc(file);
        if (c == EOF || c == '\n') break;
        if (length == sizeof line) return kHexBadRecord;
        line[length++] = char(c);
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length < 10 || length % 2 != 0) return kHexBadRecord;

    uint8_t bytes[kMaxDigits / 2];
    const size_t count = length / 2;
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const int high = hexDigit(line[2 * i]), low = hexDigit(line[2 * i + 1]);
        if (high < 0 || low < 0) return kHexBadRecord;
        bytes[i] = uint8_t(high << 4 | low);
        sum += bytes[i];
    }
    if (bytes[0] > kHexMaxDataBytes || count != size_t(5 + bytes[0])) return kHexBadRecord;
    if ((sum & 0xFF) != 0) return kHexBadRecord;

    record.byteCount = bytes[0];
    record.address = uint16_t(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    for (unsigned i = 0; i < record.byteCount; ++i)
        record.data[i] = bytes[4 + i];
    return 0;
}
