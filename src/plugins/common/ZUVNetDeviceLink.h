// The TCP link of a plug-in instance that talks to one device on the network:
// a client connection of the core services and one receive thread that reads
// it. Opening an open link closes the earlier connection first; closing shuts
// the connection down (which ends the thread's blocked receive), joins the
// thread, then frees the socket, so the thread never sees a freed socket.
#pragma once

#include "core/cs/ZUVCSPThread.h"
#include "core/cs/ZUVCSSocket.h"

#include <atomic>
#include <cstdio>

struct ZUVNetDeviceLink {
    ZUVCSSocket *m_socket = nullptr;
    ZUVCSThread m_thread{};
    std::atomic<uint8_t> m_readerRunning{0};
};
static_assert(sizeof(ZUVNetDeviceLink) == 32 && offsetof(ZUVNetDeviceLink, m_thread) == 8 &&
              offsetof(ZUVNetDeviceLink, m_readerRunning) == 24);

namespace zuv::plugin {

// Closes the connection and ends its thread; nothing to do on a closed link.
inline ZUVErr closeNetDeviceLink(ZUVNetDeviceLink &link) {
    if (!link.m_socket) return ZUVPLUGIN_NOERR;
    std::printf("Closing socket\n");
    zuvCSSocket_close(link.m_socket);
    std::printf("Waiting for thread\n");
    zuvCSThread_join(&link.m_thread);
    std::printf("Freeing socket\n");
    zuvCSSocket_free(link.m_socket);
    link.m_socket = nullptr;
    link.m_thread = ZUVCSThread{};
    link.m_readerRunning = 0;
    return ZUVPLUGIN_NOERR;
}

// Connects to host:port over IPv4 and starts receive(argument) on a thread of its own.
inline ZUVErr openNetDeviceLink(ZUVNetDeviceLink &link, const char *host, int32_t port, void *argument,
                                ZUVCSThreadRoutine receive) {
    if (!host) return ZUVPLUGIN_PARAM_ERR;
    closeNetDeviceLink(link);
    ZUVCSSocket *socket = nullptr;
    if (const ZUVErr err = zuvCSSocket_createClient(&socket, host, port, 0)) return err;
    link.m_socket = socket;
    if (zuvCSThread_init(&link.m_thread, argument, receive) != ZUVPLUGIN_NOERR) {
        zuvCSSocket_free(socket);
        link.m_socket = nullptr;
        return ZUVPLUGIN_THREAD_FAILED_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

// Sends the whole message: the send's error, or shortError when fewer bytes went out.
inline ZUVErr sendOnNetDeviceLink(ZUVNetDeviceLink &link, const void *bytes, uint32_t length,
                                  ZUVErr shortError) {
    if (!link.m_socket) return ZUVPLUGIN_NOT_CONNETED_ERR;
    int32_t sent = 0;
    if (const ZUVErr err = zuvCSSocket_send(link.m_socket, bytes, length, &sent)) return err;
    return sent < int32_t(length) ? shortError : ZUVPLUGIN_NOERR;
}

} // namespace zuv::plugin
