// The "Serial Port" bundle: one terminal device per instance, opened raw
// (no echo, no line editing, no flow control) through termios.
//
// "read" waits a short while for the first byte, then keeps reading while
// more follows within a small gap, so a reply that the line delivers in
// pieces arrives whole; with nothing on the line it answers 0 bytes.
#include "SerialPort.h"

#include "ZUVPlugInSide.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace zuv::plugin;

namespace {

constexpr int kFirstByteWaitMs = 250;
constexpr int kNextByteGapMs = 30;

struct SerialPortLocals {
    int32_t m_fd;
    uint32_t m_open;
};

SerialPortLocals *localsOf(ZUVPlugInEntry *entry) {
    return entry ? static_cast<SerialPortLocals *>(entry->m_locals) : nullptr;
}

void closePort(SerialPortLocals *l) {
    if (l->m_open) ::close(l->m_fd);
    l->m_open = 0;
    l->m_fd = -1;
}

bool speedOf(int32_t baud, speed_t *out) {
    static const struct {
        int32_t baud;
        speed_t speed;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
                  {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &s : speeds)
        if (s.baud == baud) {
            *out = s.speed;
            return true;
        }
    return false;
}

ZUVErr configure(int fd, const SerialPortOpenParams &p) {
    speed_t speed;
    if (!speedOf(p.m_baud, &speed) || p.m_data_bits < 5 || p.m_data_bits > 8 ||
        (p.m_stop_bits != 1 && p.m_stop_bits != 2))
        return ZUVPLUGIN_PARAM_ERR;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= sizes[p.m_data_bits - 5] | CLOCAL | CREAD;
    if (p.m_stop_bits == 2) t.c_cflag |= CSTOPB;
    if (p.m_parity_enabled) {
        t.c_cflag |= PARENB;
        if (p.m_parity_odd) t.c_cflag |= PARODD;
    }
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    return ZUVPLUGIN_NOERR;
}

// Opens and configures the port; an instance already open closes its port first.
ZUVErr openPort(SerialPortLocals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SerialPortOpenParams>(params, 0);
    closePort(l);
    if (!p.m_device_path || !*p.m_device_path) return ZUVPLUGIN_PARAM_ERR;
    int access;
    switch (p.m_access) {
    case kSerialAccessRead:
        access = O_RDONLY;
        break;
    case kSerialAccessWrite:
        access = O_WRONLY;
        break;
    case kSerialAccessReadWrite:
        access = O_RDWR;
        break;
    default:
        return ZUVPLUGIN_PARAM_ERR;
    }
    const int fd = ::open(p.m_device_path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    if (!::isatty(fd)) {
        ::close(fd);
        return ZUVPLUGIN_DEVICE_OPEN_ERR;
    }
    if (const ZUVErr err = configure(fd, p)) {
        ::close(fd);
        return err;
    }
    l->m_fd = fd;
    l->m_open = 1;
    return ZUVPLUGIN_NOERR;
}

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & events);
    }
}

ZUVErr writeAll(SerialPortLocals *l, ZUVPlugInParams *params) {
    if (!l->m_open) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<SerialWriteParams>(params, 0);
    if (!p.m_data && p.m_count) return ZUVPLUGIN_PARAM_ERR;
    const auto *bytes = static_cast<const uint8_t *>(p.m_data);
    uint32_t done = 0;
    while (done < p.m_count) {
        const ssize_t n = ::write(l->m_fd, bytes + done, p.m_count - done);
        if (n > 0) {
            done += uint32_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitFor(l->m_fd, POLLOUT, 2000)) return ZUVPLUGIN_WRITE_ERR;
        } else {
            return ZUVPLUGIN_WRITE_ERR;
        }
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr readSome(SerialPortLocals *l, ZUVPlugInParams *params) {
    auto p = readParam<SerialReadParams>(params, 0);
    p.m_count = 0;
    writeParam(params, 0, p);
    if (!l->m_open) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    if (!p.m_buffer && p.m_size) return ZUVPLUGIN_PARAM_ERR;
    auto *bytes = static_cast<uint8_t *>(p.m_buffer);
    int wait = kFirstByteWaitMs;
    while (p.m_count < p.m_size && waitFor(l->m_fd, POLLIN, wait)) {
        const ssize_t n = ::read(l->m_fd, bytes + p.m_count, p.m_size - p.m_count);
        if (n > 0) {
            p.m_count += uint32_t(n);
            wait = kNextByteGapMs;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            break; // the line hung up: what came is the answer
        }
    }
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr flushPort(SerialPortLocals *l, ZUVPlugInParams *params) {
    if (!l->m_open) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    int queue;
    switch (readParam<SerialFlushParams>(params, 0).m_mode) {
    case kSerialFlushInput:
        queue = TCIFLUSH;
        break;
    case kSerialFlushOutput:
        queue = TCOFLUSH;
        break;
    case kSerialFlushBoth:
        queue = TCIOFLUSH;
        break;
    default:
        return ZUVPLUGIN_PARAM_ERR;
    }
    return ::tcflush(l->m_fd, queue) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_FAILED_ERR;
}

ZUVPlugInParamDesc openParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 't', 'h'), "m_device_path", kZUVPlugInVarString, 8, 0,
                    "device path"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'c', 'c', 's'), "m_access", kZUVPlugInVarInt32, 4, 0,
                    "access: 0 read, 1 write, 2 read and write"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'a', 'u', 'd'), "m_baud", kZUVPlugInVarInt32, 4, 0, "baud rate"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'b', 'i', 't'), "m_data_bits", kZUVPlugInVarInt32, 4, 0, "data bits"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'b', 'i', 't'), "m_stop_bits", kZUVPlugInVarInt32, 4, 0, "stop bits"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 'r', 'e'), "m_parity_enabled", kZUVPlugInVarInt32, 4, 0,
                    "parity on"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'd', 'd'), "m_parity_odd", kZUVPlugInVarInt32, 4, 0, "odd parity"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc writeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, 0, "bytes to write"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, 0, "byte count"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc readParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_buffer", kZUVPlugInVarPointer, 8, 0, "buffer"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, 0, "buffer size"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, 1, "bytes read"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc flushParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'o', 'd', 'e'), "m_mode", kZUVPlugInVarInt32, 4, 0,
                    "1 input, 2 output, 3 both"),
    ZUVPLUGIN_PARAMS_END,
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('S', 'E', 'R', 'I'),
    0,
    0,
    sizeof(SerialPortLocals),
    {0x3C, 0x5E, 0x2B, 0x71, 0x94, 0x0D, 0x4E, 0x6A, 0xB1, 0x27, 0x58, 0xC3, 0x0E, 0x9F, 0x41, 0xD2},
    "Serial Port",
    "serial port i/o through termios",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kSerialPortOpen, "open", openParams, sizeof(SerialPortOpenParams),
                           "open and configure the port"),
    ZUVPLUGIN_SELECTOR_ROW(kSerialPortWrite, "write", writeParams, sizeof(SerialWriteParams), "write bytes"),
    ZUVPLUGIN_SELECTOR_ROW(kSerialPortRead, "read", readParams, sizeof(SerialReadParams),
                           "read what arrived"),
    ZUVPLUGIN_SELECTOR_ROW(kSerialPortFlush, "flush", flushParams, sizeof(SerialFlushParams),
                           "discard pending data"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    SerialPortLocals *l = localsOf(entry);
    switch (selector) {
    case kZUVPlugInSelectorInitInstance:
        ZUVPlugIn_stamp(params);
        if (l) closePort(l);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorFreeInstance:
        ZUVPlugIn_stamp(params);
        if (l) closePort(l);
        return ZUVPLUGIN_NOERR;
    case kSerialPortOpen:
        ZUVPlugIn_stamp(params);
        return l ? openPort(l, params) : ZUVPLUGIN_FAILED_ERR;
    case kSerialPortWrite:
        ZUVPlugIn_stamp(params);
        return l ? writeAll(l, params) : ZUVPLUGIN_FAILED_ERR;
    case kSerialPortRead:
        ZUVPlugIn_stamp(params);
        return l ? readSome(l, params) : ZUVPLUGIN_FAILED_ERR;
    case kSerialPortFlush:
        ZUVPlugIn_stamp(params);
        return l ? flushPort(l, params) : ZUVPLUGIN_FAILED_ERR;
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
