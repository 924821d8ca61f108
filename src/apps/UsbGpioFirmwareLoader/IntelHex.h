// Intel HEX records as the USB GPI box's firmware files hold them, one per
// line: ":", byte count (2 hexadecimal digits), load address (4), record
// type (2), the data bytes (2 each), checksum (2), then the line end (LF or
// CR LF). The checksum makes the sum of all bytes of the record 0 modulo 256.
#pragma once

#include <cstdint>
#include <cstdio>

// A line that is no well-formed record of at most 16 data bytes.
constexpr int32_t kHexBadRecord = int32_t(0xE00002D0);

constexpr unsigned kHexMaxDataBytes = 16;

enum : uint8_t { kHexDataRecord = 0x00, kHexEndOfFileRecord = 0x01 };

struct HexRecord {
    uint8_t byteCount = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    uint8_t data[kHexMaxDataBytes] = {};
};

// Reads the next record (line ends and blank lines before it are passed
// over): 0, or kHexBadRecord for a line that does not start with ":", is
// longer than a record of 16 data bytes, holds anything but hexadecimal
// digits, does not match its byte count or fails its checksum. Reads at most
// one line.
int32_t ReadHexRecord(std::FILE *file, HexRecord &record);
