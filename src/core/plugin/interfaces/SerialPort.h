// What callers of the "Serial Port" plug-in pass: open and configure a
// terminal device, write bytes, read what arrived within a short wait, and
// discard pending data. The routers on a serial line and the operator
// devices' VDCP line reach their port only through these selectors, so one
// instance of this plug-in can serve any of them.
//
// ZUVSerialIOBlock is the one parameter block of "writ", "read" and "flus"
// (the same size for all three, zeroed before each call); zuv::serial holds
// the calls a plug-in makes on an I/O instance it was handed.
#pragma once

#include "core/plugin/ZUVPlugIn.h"
#include "core/plugin/ZUVPlugInEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

enum : uint32_t {
    kSerialPortOpen = ZUV_FOURCC('s', 'p', 'o', 'n'),
    kSerialPortWrite = ZUV_FOURCC('w', 'r', 'i', 't'),
    kSerialPortRead = ZUV_FOURCC('r', 'e', 'a', 'd'),
    kSerialPortFlush = ZUV_FOURCC('f', 'l', 'u', 's'),
};

// Flush modes of "flus": pending input, pending output, or both.
enum : uint32_t {
    kSerialFlushInput = 1,
    kSerialFlushOutput = 2,
    kSerialFlushBoth = 3,
};

// The waits of a "read": the first byte's (unless the caller gives one, up to
// a minute) and the gap after which a reply counts as whole.
constexpr int kSerialFirstByteWaitMs = 250;
constexpr int kSerialNextByteGapMs = 30;
constexpr uint32_t kSerialLongestWaitMs = 60000;

inline int serialFirstByteWait(uint32_t callersWaitMs) {
    return callersWaitMs ? int(callersWaitMs < kSerialLongestWaitMs ? callersWaitMs : kSerialLongestWaitMs)
                         : kSerialFirstByteWaitMs;
}

// The access mode of "spon" (read-write is what every caller here uses).
enum : int32_t {
    kSerialAccessRead = 0,
    kSerialAccessWrite = 1,
    kSerialAccessReadWrite = 2,
};

#pragma pack(push, 1)
struct SerialPortOpenParams {
    const char *m_device_path; // the terminal device, e.g. "/dev/ttyUSB0"
    int32_t m_access;          // kSerialAccess*
    int32_t m_baud;            // bits per second: 1200 … 230400
    int32_t m_data_bits;       // 5 … 8
    int32_t m_stop_bits;       // 1 or 2
    int32_t m_parity_enabled;  // non-zero: parity on
    int32_t m_parity_odd;      // non-zero: odd parity, else even
};

struct SerialWriteParams {
    const void *m_data;
    uint32_t m_count;
};
struct SerialReadParams {
    void *m_buffer;
    uint32_t m_size;
    uint32_t m_count;   // filled by the port: bytes read
    uint32_t m_wait_ms; // the longest wait for the first byte; 0: the port's usual wait
};
struct SerialFlushParams {
    uint32_t m_mode; // kSerialFlush*
};

// The I/O block: the 12-byte header of every selector block, then 32 bytes
// of parameters (the largest of the three, padded).
struct ZUVSerialIOBlock {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    union {
        SerialWriteParams write;
        SerialReadParams read;
        SerialFlushParams flush;
        uint8_t bytes[32];
    } p;
};
#pragma pack(pop)

static_assert(sizeof(void *) == 8);
static_assert(sizeof(SerialPortOpenParams) == 32 && offsetof(SerialPortOpenParams, m_parity_odd) == 28);
static_assert(sizeof(SerialWriteParams) == 12 && sizeof(SerialReadParams) == 20);
static_assert(offsetof(ZUVSerialIOBlock, p) == ZUVPLUGIN_PARAMS_HEADER_SIZE &&
              sizeof(ZUVSerialIOBlock) == 44);

namespace zuv::serial {

// One I/O call of instance self on the I/O instance io, through the engine.
inline ZUVErr callIO(ZUVPlugInEntry *self, ZUVPlugInEntry *io, uint32_t selector, ZUVSerialIOBlock &block) {
    return ZUVPlugInEngine_callPlugInSelectorFromPlugIn(self->m_engine, self, io, selector,
                                                        reinterpret_cast<ZUVPlugInParams *>(&block));
}

// Writes every byte of data; 0 on success.
inline ZUVErr write(ZUVPlugInEntry *self, ZUVPlugInEntry *io, const void *data, uint32_t count) {
    ZUVSerialIOBlock block{};
    block.p.write.m_data = data;
    block.p.write.m_count = count;
    return callIO(self, io, kSerialPortWrite, block);
}

// Reads what arrives within the port's short wait (at most size bytes) into a
// cleared buffer; *outCount is 0 when nothing came.
inline ZUVErr read(ZUVPlugInEntry *self, ZUVPlugInEntry *io, void *buffer, uint32_t size,
                   uint32_t *outCount) {
    std::memset(buffer, 0, size);
    ZUVSerialIOBlock block{};
    block.p.read.m_buffer = buffer;
    block.p.read.m_size = size;
    block.p.read.m_wait_ms = 0;
    const ZUVErr err = callIO(self, io, kSerialPortRead, block);
    uint32_t count = 0;
    std::memcpy(&count, &block.p.read.m_count, sizeof count);
    *outCount = count > size ? size : count;
    return err;
}

inline ZUVErr flush(ZUVPlugInEntry *self, ZUVPlugInEntry *io, uint32_t mode = kSerialFlushBoth) {
    ZUVSerialIOBlock block{};
    block.p.flush.m_mode = mode;
    return callIO(self, io, kSerialPortFlush, block);
}

} // namespace zuv::serial
