// TCP clients and servers, UDP senders and receivers and IPv4 multicast over
// BSD sockets, with result codes instead of system errors.
//
// Socket addresses are 16-byte IPv4 records laid out as Linux's
// struct sockaddr_in (16-bit family in host order, port and address in network
// order, 8 zero bytes), so a ZUVCSSockAddr goes to the system unchanged.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"
#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSSockAddr {
    uint16_t sin_family;  // AF_INET (2), host byte order
    uint16_t sin_port;    // network byte order
    uint32_t sin_addr;    // network byte order
    uint8_t sin_zero[8];  // always zero
} ZUVCSSockAddr;

// Socket kinds.
enum {
    ZUVCS_SOCKET_STREAM = 0,
    ZUVCS_SOCKET_DATAGRAM = 1,
    ZUVCS_SOCKET_MULTICAST = 2,
};

// Option bits given at creation.
enum {
    ZUVCS_SOCKET_OPT_REUSE_ADDRESS = 0x01, // address reuse for servers and datagram receivers
    ZUVCS_SOCKET_OPT_BIND_NOW = 0x02,      // server: bind and listen at creation
    ZUVCS_SOCKET_OPT_EOT_ENDS = 0x04,      // receive: a buffer starting with 0x04 ends the connection
    ZUVCS_SOCKET_OPT_IPV6 = 0x08,          // IPv6 socket (dual stack, IPv4 peers as mapped addresses)
    ZUVCS_SOCKET_OPT_DRAIN_ON_CLOSE = 0x10, // close drains the connection (bounded in time)
};

typedef struct ZUVCSSocket {
    int32_t m_descriptor;            // the system socket, 0 when none
    int32_t m_lastError;             // errno of the last failing call, 0 after success
    int32_t m_kind;                  // ZUVCS_SOCKET_STREAM / _DATAGRAM / _MULTICAST
    uint32_t m_options;              // ZUVCS_SOCKET_OPT_* as given at creation
    int32_t m_bound;                 // 1 once zuvCSSocket_bind succeeded
    int32_t m_maxPendingConnections; // listen backlog
    ZUVCSSockAddr m_address;         // peer (clients) or local address (servers)
    char *m_host;                    // host name given, or the peer's dotted address
    int32_t m_port;                  // host byte order
    uint32_t m_multicastGroup;       // joined group, network byte order
} ZUVCSSocket;
#pragma pack(pop)

// ---- addresses -------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCS_createSockAddr(ZUVCSSockAddr **outAddress, const char *host, int32_t port);
ZUV_EXPORT ZUVErr zuvCS_freeSockAddr(ZUVCSSockAddr *address);
ZUV_EXPORT ZUVErr zuvCS_sockAddrToString(const ZUVCSSockAddr *address, char *buffer, uint32_t bufferSize);

// ---- creation --------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_createClient(ZUVCSSocket **outSocket, const char *host, int32_t port, uint32_t options);
ZUV_EXPORT ZUVErr zuvCSSocket_createServer(ZUVCSSocket **outSocket, int32_t port, int32_t maxPendingConnections,
                                           uint32_t options);
ZUV_EXPORT ZUVErr zuvCSSocket_createDatagramSender(ZUVCSSocket **outSocket, uint32_t options);
ZUV_EXPORT ZUVErr zuvCSSocket_createDatagramReceiver(ZUVCSSocket **outSocket, uint32_t options,
                                                     const ZUVCSSockAddr *address);
ZUV_EXPORT ZUVErr zuvCSSocket_createMulticastDatagramSender(ZUVCSSocket **outSocket, uint8_t timeToLive,
                                                            uint32_t options);
ZUV_EXPORT ZUVErr zuvCSSocket_createMulticastDatagramReceiver(ZUVCSSocket **outSocket, uint32_t options,
                                                              const ZUVCSSockAddr *groupAddress);

// ---- connection set-up -----------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_bind(ZUVCSSocket *socket);
ZUV_EXPORT ZUVErr zuvCSSocket_bindToAddress(ZUVCSSocket *socket, const ZUVCSSockAddr *address);
ZUV_EXPORT ZUVErr zuvCSSocket_connect(ZUVCSSocket *socket);
// Connects within timeoutMs (a negative time waits as long as the system does);
// ZUVPLUGIN_TIMEOUT_ERR when the peer did not answer in time.
ZUV_EXPORT ZUVErr zuvCSSocket_connectWithTimeout(ZUVCSSocket *socket, int32_t timeoutMs);
// A client connected within connectMs, whose receives fail with
// ZUVPLUGIN_TIMEOUT_ERR after receiveMs without data (0: they wait for ever).
ZUV_EXPORT ZUVErr zuvCSSocket_createClientWithTimeouts(ZUVCSSocket **outSocket, const char *host, int32_t port,
                                                       uint32_t options, int32_t connectMs, int32_t receiveMs);
ZUV_EXPORT ZUVErr zuvCSSocket_setMaxPendingConnections(ZUVCSSocket *socket, int32_t maxPendingConnections);
// timeout in milliseconds; negative waits without limit.
ZUV_EXPORT ZUVErr zuvCSSocket_accept(ZUVCSSocket *server, int32_t timeout, ZUVCSSocket **outClient);
ZUV_EXPORT ZUVErr zuvCSSocket_addIPMembership(ZUVCSSocket *socket, uint32_t groupAddress);
ZUV_EXPORT ZUVErr zuvCSSocket_dropIPMembership(ZUVCSSocket *socket, uint32_t groupAddress);

// ---- readiness tests (no waiting) --------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_testRead(ZUVCSSocket *socket);
ZUV_EXPORT ZUVErr zuvCSSocket_testWrite(ZUVCSSocket *socket);
ZUV_EXPORT ZUVErr zuvCSSocket_testAlive(ZUVCSSocket *socket);

// ---- data transfer ---------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_send(ZUVCSSocket *socket, const void *bytes, uint32_t length, int32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSSocket_sendTo(ZUVCSSocket *socket, const ZUVCSSockAddr *destination, const void *bytes,
                                     uint32_t length, int32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSSocket_receive(ZUVCSSocket *socket, void *buffer, uint32_t size, int32_t clear,
                                      int32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSSocket_receiveFrom(ZUVCSSocket *socket, void *buffer, uint32_t size, int32_t clear,
                                          int32_t *outCount, ZUVCSSockAddr *outSender, uint32_t *outSenderLength);

// ---- close and free --------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_close(ZUVCSSocket *socket);
ZUV_EXPORT ZUVErr zuvCSSocket_free(ZUVCSSocket *socket);

// ---- options ---------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSSocket_getOption(ZUVCSSocket *socket, int32_t level, int32_t option, void *value,
                                        uint32_t *length);
ZUV_EXPORT ZUVErr zuvCSSocket_setOption(ZUVCSSocket *socket, int32_t level, int32_t option, const void *value,
                                        uint32_t length);

// Linux has no per-socket no-SIGPIPE option: every send of this library asks
// the system not to raise SIGPIPE, so the flag reads as set on any open socket.
ZUV_EXPORT ZUVErr zuvCSSocket_getNoSigpipe(ZUVCSSocket *socket, uint8_t *outFlag);
ZUV_EXPORT ZUVErr zuvCSSocket_setNoSigpipe(ZUVCSSocket *socket, int32_t flag);
ZUV_EXPORT ZUVErr zuvCSSocket_getReuseAddress(ZUVCSSocket *socket, uint8_t *outFlag);
ZUV_EXPORT ZUVErr zuvCSSocket_setReuseAddress(ZUVCSSocket *socket, int32_t flag);
ZUV_EXPORT ZUVErr zuvCSSocket_getTCPNodelay(ZUVCSSocket *socket, uint8_t *outFlag);
ZUV_EXPORT ZUVErr zuvCSSocket_setTCPNodelay(ZUVCSSocket *socket, int32_t flag);
ZUV_EXPORT ZUVErr zuvCSSocket_getMinRecvByteCount(ZUVCSSocket *socket, int32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSSocket_setMinRecvByteCount(ZUVCSSocket *socket, int32_t count);
ZUV_EXPORT ZUVErr zuvCSSocket_getRecvBufSize(ZUVCSSocket *socket, int32_t *outSize);
ZUV_EXPORT ZUVErr zuvCSSocket_setRecvBufSize(ZUVCSSocket *socket, int32_t size);
ZUV_EXPORT ZUVErr zuvCSSocket_getSendBufSize(ZUVCSSocket *socket, int32_t *outSize);
ZUV_EXPORT ZUVErr zuvCSSocket_setSendBufSize(ZUVCSSocket *socket, int32_t size);
ZUV_EXPORT ZUVErr zuvCSSocket_getRecvTimeout(ZUVCSSocket *socket, int32_t *outSeconds, int32_t *outMicroseconds);
ZUV_EXPORT ZUVErr zuvCSSocket_setRecvTimeout(ZUVCSSocket *socket, int32_t seconds, int32_t microseconds);
ZUV_EXPORT ZUVErr zuvCSSocket_getSendTimeout(ZUVCSSocket *socket, int32_t *outSeconds, int32_t *outMicroseconds);
ZUV_EXPORT ZUVErr zuvCSSocket_setSendTimeout(ZUVCSSocket *socket, int32_t seconds, int32_t microseconds);
ZUV_EXPORT ZUVErr zuvCSSocket_getLinger(ZUVCSSocket *socket, int32_t *outOn, int32_t *outSeconds);
ZUV_EXPORT ZUVErr zuvCSSocket_setLinger(ZUVCSSocket *socket, int32_t on, int32_t seconds);
ZUV_EXPORT ZUVErr zuvCSSocket_getMulticastTTL(ZUVCSSocket *socket, uint8_t *outTTL);
ZUV_EXPORT ZUVErr zuvCSSocket_setMulticastTTL(ZUVCSSocket *socket, uint8_t ttl);
ZUV_EXPORT ZUVErr zuvCSSocket_getBlocking(ZUVCSSocket *socket, int32_t *outBlocking);
ZUV_EXPORT ZUVErr zuvCSSocket_setBlocking(ZUVCSSocket *socket, int32_t blocking);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSSockAddr) == 16);
static_assert(offsetof(ZUVCSSockAddr, sin_port) == 2 && offsetof(ZUVCSSockAddr, sin_addr) == 4 &&
              offsetof(ZUVCSSockAddr, sin_zero) == 8);
static_assert(offsetof(ZUVCSSocket, m_address) == 24 && offsetof(ZUVCSSocket, m_host) == 40 &&
              offsetof(ZUVCSSocket, m_port) == 48 && offsetof(ZUVCSSocket, m_multicastGroup) == 52);
static_assert(sizeof(ZUVCSSocket) == 56);
#endif
