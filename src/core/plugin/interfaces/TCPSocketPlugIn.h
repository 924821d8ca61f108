// The selectors and parameter blocks of the "TCPSocket" bundle: one TCP client
// connection per instance, opened with connect and receive time-outs and
// opened again when the peer has closed it. The receive time-out also bounds
// a write: a peer that takes nothing cannot hold the writer longer.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

enum : uint32_t {
    kTCPSocketOpen = ZUV_FOURCC('s', 'o', 'p', 'n'),
    kTCPSocketGetInfo = ZUV_FOURCC('g', 'i', 'n', 'f'),
    kTCPSocketWrite = ZUV_FOURCC('s', 'w', 'r', 'i'),
    kTCPSocketRead = ZUV_FOURCC('s', 'r', 'e', 'a'),
    kTCPSocketClose = ZUV_FOURCC('s', 'c', 'l', 's'),
};

constexpr int32_t kTCPSocketDefaultReceiveMs = 30000;

#pragma pack(push, 1)
struct TCPSocketOpenParams {
    const char *m_host;
    int32_t m_port;
    int32_t m_connectMs; // 0: as long as the system waits
    int32_t m_receiveMs; // 0: 30 s
};
struct TCPSocketInfoParams {
    const char *m_hostPort; // out: "host:port", valid until the next 'sopn'
    int32_t m_port;         // out
    int32_t m_receiveMs;    // out: the receive time-out of each read
};
struct TCPSocketWriteParams {
    const void *m_bytes;
    uint32_t m_length; // all of it is written
    int32_t m_waitMs;  // the longest wait for the whole write; 0: the receive time-out
};
struct TCPSocketReadParams {
    void *m_buffer;
    uint32_t m_size;
    int32_t m_count;  // out: bytes read; 0 when the peer closed the connection
    int32_t m_waitMs; // 0: the receive time-out; else the longest wait, when shorter than that
};
#pragma pack(pop)
