// The frame that the routers on a serial line share: the caller hands over an
// instance of an I/O plug-in (normally "Serial Port", opened and configured
// by the caller) with "iopl", and every byte then goes through that
// instance's "writ", "read" and "flus". The router never opens, closes or
// frees the I/O instance. "swvi" switches a video input to an output in the
// bundle's own protocol.
#pragma once

#include "core/plugin/interfaces/SerialPort.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

enum : uint32_t {
    kRouterSetIOPlugIn = ZUV_FOURCC('i', 'o', 'p', 'l'),
    kRouterSwitchVideo = ZUV_FOURCC('s', 'w', 'v', 'i'),
};

#pragma pack(push, 1)
struct RouterSetIOPlugInParams {
    ZUVPlugInEntry *m_io_plugin;
};
struct RouterSwitchVideoParams {
    int32_t m_input;
    int32_t m_output;
};
#pragma pack(pop)

static_assert(sizeof(RouterSetIOPlugInParams) == 8 && sizeof(RouterSwitchVideoParams) == 8);

// The first fields of each serial router's instance locals.
struct SerialRouterLink {
    uint32_t m_ready;     // 1 while an I/O instance is set
    ZUVPlugInEntry *m_io; // the I/O instance, not owned
};
static_assert(sizeof(SerialRouterLink) == 16 && offsetof(SerialRouterLink, m_io) == 8);

inline ZUVPlugInParamDesc kRouterSetIOPlugInParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'l', 'u', 'g'), "m_io_plugin", kZUVPlugInVarPlugIn, 8, 0,
                    "the io plugin instance"),
    ZUVPLUGIN_PARAMS_END,
};
inline ZUVPlugInParamDesc kRouterSwitchVideoParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'n', 'p', 'u'), "m_input", kZUVPlugInVarInt32, 4, 0,
                    "video input to be switched"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'u', 't', 'p'), "m_output", kZUVPlugInVarInt32, 4, 0,
                    "video output to be switched"),
    ZUVPLUGIN_PARAMS_END,
};

#define ZUV_SERIAL_ROUTER_SET_IO_ROW                                                                         \
    ZUVPLUGIN_ROW(kRouterSetIOPlugIn, "setIOPlugin", kRouterSetIOPlugInParams, RouterSetIOPlugInParams,      \
                  "set an i/o plugin for communication with the router - call this before "                  \
                  "calling open()")
#define ZUV_SERIAL_ROUTER_SWITCH_ROW                                                                         \
    ZUVPLUGIN_ROW(kRouterSwitchVideo, "switchVideo", kRouterSwitchVideoParams, RouterSwitchVideoParams,      \
                  "switch video input and output")

namespace zuv::serial {

// The I/O calls of one router instance on its I/O instance.
struct RouterPort {
    ZUVPlugInEntry *self;
    ZUVPlugInEntry *io;
    ZUVErr write(const void *data, uint32_t count) const { return serial::write(self, io, data, count); }
    ZUVErr read(void *buffer, uint32_t size, uint32_t *outCount) const {
        return serial::read(self, io, buffer, size, outCount);
    }
    ZUVErr flush() const { return serial::flush(self, io, kSerialFlushBoth); }
};

// A router's switch sequence: the port and the numbers of the call.
using RouterSwitch = ZUVErr (*)(ZUVPlugInEntry *self, const RouterPort &port, uint32_t input,
                                uint32_t output);

// The handlers of "iopl" and "swvi" for a router whose locals begin with a
// SerialRouterLink, for its route table:
//   {kRouterSetIOPlugIn, answerSetIOPlugIn}, {kRouterSwitchVideo, answerSwitchVideo<its switch sequence>}
inline ZUVErr answerSetIOPlugIn(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto *link = plugin::localsOf<SerialRouterLink>(entry);
    if (!link) return ZUVPLUGIN_FAILED_ERR;
    link->m_io = plugin::readParam<RouterSetIOPlugInParams>(params, 0).m_io_plugin;
    link->m_ready = link->m_io ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}
template <RouterSwitch doSwitch> ZUVErr answerSwitchVideo(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto *link = plugin::localsOf<SerialRouterLink>(entry);
    if (!link || !link->m_ready) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = plugin::readParam<RouterSwitchVideoParams>(params, 0);
    return doSwitch(entry, RouterPort{entry, link->m_io}, uint32_t(p.m_input), uint32_t(p.m_output));
}

// The port of a ready router instance, or null io when none is set.
inline RouterPort routerPortOf(ZUVPlugInEntry *entry) {
    auto *link = plugin::localsOf<SerialRouterLink>(entry);
    return RouterPort{entry, link && link->m_ready ? link->m_io : nullptr};
}

} // namespace zuv::serial
