// The "TCPSocket" bundle: a TCP client over zuvCSSocket. 'sopn' keeps the
// peer and the time-outs and connects; a write after the peer closed the
// connection connects again first. Everything runs on the caller's thread.
//
// An instance also answers the serial port's "writ", "read" and "flus", so a
// router on a serial line can be handed one whose peer is a serial device
// server or the router's own network port: "read" waits as a serial port
// does, "flus" discards what arrived and not yet read, and "writ" and "flus"
// connect again to a peer that closed the connection.
#include "core/plugin/interfaces/TCPSocketPlugIn.h"

#include "core/cs/ZUVCSSocket.h"
#include "plugins/SerialPort/ZUVSerialIOSelectors.h"
#include "platform/devices/ZUVSerialPort.h"

#include <sys/socket.h>

#include <chrono>
#include <new>
#include <string>

using namespace zuv::plugin;

namespace {

struct Connection {
    std::string m_host;
    int32_t m_port = 0;
    int32_t m_connectMs = -1;
    int32_t m_receiveMs = kTCPSocketDefaultReceiveMs;
    std::string m_hostPort;
    ZUVCSSocket *m_socket = nullptr;
    bool m_peerClosed = false;

    void close() {
        if (m_socket) zuvCSSocket_free(m_socket);
        m_socket = nullptr;
        m_peerClosed = false;
    }
    ZUVErr connect() {
        close();
        if (m_host.empty()) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
        return zuvCSSocket_createClientWithTimeouts(&m_socket, m_host.c_str(), m_port, 0, m_connectMs, m_receiveMs);
    }
    ZUVErr setReceiveTimeout(int32_t ms) { return zuvCSSocket_setRecvTimeout(m_socket, ms / 1000, (ms % 1000) * 1000); }
    // A connection the peer has closed, or none, is opened again.
    ZUVErr ensure() {
        if (m_socket && !m_peerClosed && zuvCSSocket_testAlive(m_socket) == ZUVPLUGIN_NOERR) return ZUVPLUGIN_NOERR;
        return connect();
    }
};

struct TCPSocketLocals {
    Connection *m_connection;
};
static_assert(sizeof(TCPSocketLocals) == 8);

ZUVErr open(Connection &c, ZUVPlugInParams *params) {
    const auto p = readParam<TCPSocketOpenParams>(params, 0);
    if (!p.m_host || !*p.m_host || p.m_port <= 0 || p.m_port > 65535 || p.m_connectMs < 0 || p.m_receiveMs < 0)
        return ZUVPLUGIN_PARAM_ERR;
    c.close();
    c.m_host = p.m_host;
    c.m_port = p.m_port;
    c.m_connectMs = p.m_connectMs > 0 ? p.m_connectMs : -1;
    c.m_receiveMs = p.m_receiveMs > 0 ? p.m_receiveMs : kTCPSocketDefaultReceiveMs;
    c.m_hostPort = c.m_host + ":" + std::to_string(c.m_port);
    return c.connect();
}

ZUVErr info(Connection &c, ZUVPlugInParams *params) {
    if (c.m_host.empty()) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    writeParam(params, offsetof(TCPSocketInfoParams, m_hostPort), c.m_hostPort.c_str());
    writeParam(params, offsetof(TCPSocketInfoParams, m_port), c.m_port);
    writeParam(params, offsetof(TCPSocketInfoParams, m_receiveMs), c.m_receiveMs);
    return ZUVPLUGIN_NOERR;
}

// Writes all bytes within waitMs (0: the receive time-out). A write that
// ends early leaves part of the bytes on the connection, so it is closed:
// the next write opens a new one.
ZUVErr writeAll(Connection &c, const void *data, uint32_t length, int32_t waitMs = 0) {
    if (!data && length) return ZUVPLUGIN_PARAM_ERR;
    if (ZUVErr err = c.ensure(); err != ZUVPLUGIN_NOERR) return err;
    const int32_t limitMs = waitMs > 0 ? waitMs : c.m_receiveMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (uint32_t written = 0; written < length;) {
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
        ZUVErr err = left > 0 ? zuvCSSocket_setSendTimeout(c.m_socket, int32_t(left / 1000000), int32_t(left % 1000000))
                              : ZUVPLUGIN_TIMEOUT_ERR;
        int32_t n = 0;
        if (err == ZUVPLUGIN_NOERR) err = zuvCSSocket_send(c.m_socket, bytes + written, length - written, &n);
        if (err != ZUVPLUGIN_NOERR) {
            c.close();
            return err;
        }
        if (n <= 0) return ZUVPLUGIN_SOCKET_ERR;
        written += uint32_t(n);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr write(Connection &c, ZUVPlugInParams *params) {
    const auto p = readParam<TCPSocketWriteParams>(params, 0);
    if (p.m_waitMs < 0) return ZUVPLUGIN_PARAM_ERR;
    return writeAll(c, p.m_bytes, p.m_length, p.m_waitMs);
}

ZUVErr receive(Connection &c, ZUVPlugInParams *params, const TCPSocketReadParams &p) {
    for (;;) {
        int32_t n = 0;
        ZUVErr err = zuvCSSocket_receive(c.m_socket, p.m_buffer, p.m_size, 0, &n);
        if (err == ZUVPLUGIN_CONNECTION_TERMINATED_ERR && n == 0) {
            c.m_peerClosed = true;
            return ZUVPLUGIN_NOERR;
        }
        if (err != ZUVPLUGIN_NOERR) return err;
        if (n == 0) continue; // interrupted before any byte
        writeParam(params, offsetof(TCPSocketReadParams, m_count), n);
        return ZUVPLUGIN_NOERR;
    }
}

ZUVErr read(Connection &c, ZUVPlugInParams *params) {
    const auto p = readParam<TCPSocketReadParams>(params, 0);
    if (!p.m_buffer || p.m_size == 0 || p.m_waitMs < 0) return ZUVPLUGIN_PARAM_ERR;
    writeParam(params, offsetof(TCPSocketReadParams, m_count), int32_t(0));
    if (!c.m_socket || c.m_peerClosed) return ZUVPLUGIN_NOERR; // nothing more comes on this connection
    // a shorter wait holds for this read only
    const bool shorter = p.m_waitMs > 0 && p.m_waitMs < c.m_receiveMs;
    if (shorter) {
        if (const ZUVErr err = c.setReceiveTimeout(p.m_waitMs); err != ZUVPLUGIN_NOERR) return err;
    }
    const ZUVErr err = receive(c, params, p);
    if (shorter) c.setReceiveTimeout(c.m_receiveMs);
    return err;
}

// ---- the serial port's selectors -------------------------------------------

ZUVErr serialWrite(Connection &c, ZUVPlugInParams *params) {
    if (c.m_host.empty()) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<SerialWriteParams>(params, 0);
    return writeAll(c, p.m_data, p.m_count);
}

// What arrives within the first byte's wait and the gaps after it; a
// connection the peer closed is a read error, as a line that hung up.
ZUVErr serialRead(Connection &c, ZUVPlugInParams *params) {
    auto p = readParam<SerialReadParams>(params, 0);
    p.m_count = 0;
    writeParam(params, 0, p);
    if (c.m_host.empty()) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    if (!p.m_buffer && p.m_size) return ZUVPLUGIN_PARAM_ERR;
    if (!c.m_socket || c.m_peerClosed) return ZUVPLUGIN_DEVICE_FAILED_ERR;
    const long n = zuv::readLineBytes(c.m_socket->m_descriptor, p.m_buffer, p.m_size,
                                      serialFirstByteWait(p.m_wait_ms), kSerialNextByteGapMs);
    if (n < 0) {
        c.m_peerClosed = true;
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    }
    p.m_count = uint32_t(n);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Input that arrived and was not read is dropped; what was written is on its
// way already, so there is no output to discard.
ZUVErr serialFlush(Connection &c, ZUVPlugInParams *params) {
    if (c.m_host.empty()) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const uint32_t mode = readParam<SerialFlushParams>(params, 0).m_mode;
    if (mode != kSerialFlushInput && mode != kSerialFlushOutput && mode != kSerialFlushBoth)
        return ZUVPLUGIN_PARAM_ERR;
    if (ZUVErr err = c.ensure(); err != ZUVPLUGIN_NOERR) return err;
    if (!(mode & kSerialFlushInput)) return ZUVPLUGIN_NOERR;
    uint8_t discarded[4096];
    while (::recv(c.m_socket->m_descriptor, discarded, sizeof discarded, MSG_DONTWAIT) > 0) {
    }
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc openParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'o', 's', 't'), "m_host", kZUVPlugInVarString, 8, 0, "host"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'r', 't'), "m_port", kZUVPlugInVarInt32, 4, 0, "port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'm', 's'), "m_connectMs", kZUVPlugInVarInt32, 4, 0, "connect time-out ms"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'm', 's'), "m_receiveMs", kZUVPlugInVarInt32, 4, 0, "receive time-out ms"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc infoParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'o', 'p', 't'), "m_hostPort", kZUVPlugInVarString, 8, 1, "host:port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'r', 't'), "m_port", kZUVPlugInVarInt32, 4, 1, "port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'm', 's'), "m_receiveMs", kZUVPlugInVarInt32, 4, 1, "receive time-out ms"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc writeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'y', 't', 's'), "m_bytes", kZUVPlugInVarPointer, 8, 0, "bytes"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'e', 'n', 'g'), "m_length", kZUVPlugInVarInt32, 4, 0, "length"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('w', 'a', 'i', 't'), "m_waitMs", kZUVPlugInVarInt32, 4, 0,
                    "longest wait for the whole write in ms, 0 for the receive time-out"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc readParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_buffer", kZUVPlugInVarPointer, 8, 0, "buffer"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, 0, "buffer size"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'n', 't'), "m_count", kZUVPlugInVarInt32, 4, 1, "bytes read"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('w', 'a', 'i', 't'), "m_waitMs", kZUVPlugInVarInt32, 4, 0,
                    "longest wait in ms, 0 for the receive time-out"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc noParams[] = {
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initInstance(TCPSocketLocals *l) {
    if (!l) return ZUVPLUGIN_FAILED_ERR;
    delete l->m_connection;
    l->m_connection = new (std::nothrow) Connection;
    return l->m_connection ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

ZUVErr freeInstance(TCPSocketLocals *l) {
    if (l && l->m_connection) {
        l->m_connection->close();
        delete l->m_connection;
        l->m_connection = nullptr;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr close(Connection &c) {
    c.close();
    return ZUVPLUGIN_NOERR;
}

// A selector of the instance's connection.
template <auto answer>
constexpr Handler onConnection = withObject<&TCPSocketLocals::m_connection, answer, ZUVPLUGIN_FAILED_ERR>;

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<TCPSocketLocals, initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<TCPSocketLocals, freeInstance>},
    {kTCPSocketOpen, onConnection<open>},
    {kTCPSocketGetInfo, onConnection<info>},
    {kTCPSocketWrite, onConnection<write>},
    {kTCPSocketRead, onConnection<read>},
    {kTCPSocketClose, onConnection<close>},
    {kSerialPortWrite, onConnection<serialWrite>},
    {kSerialPortRead, onConnection<serialRead>},
    {kSerialPortFlush, onConnection<serialFlush>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('N', 'E', 'T', ' '),
    ZUV_FOURCC('t', 'c', 'p', 's'),
    0,
    1,
    sizeof(TCPSocketLocals),
    {},
    "TCPSocket",
    "TCP client connection",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kTCPSocketOpen, "open", openParams, TCPSocketOpenParams, "connect to host:port"),
    ZUVPLUGIN_ROW(kTCPSocketGetInfo, "getInfo", infoParams, TCPSocketInfoParams, "peer address"),
    ZUVPLUGIN_ROW(kTCPSocketWrite, "write", writeParams, TCPSocketWriteParams, "write all bytes"),
    ZUVPLUGIN_ROW(kTCPSocketRead, "read", readParams, TCPSocketReadParams, "read what arrived"),
    ZUVPLUGIN_SELECTOR_ROW(kTCPSocketClose, "close", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           "close the connection"),
    ZUV_SERIAL_IO_ROWS("serialWrite", "serialRead", "serialFlush"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
