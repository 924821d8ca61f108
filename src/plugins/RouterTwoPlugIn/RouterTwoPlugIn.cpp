// The "RouterTwoPlugIn" bundle: routers that speak Kramer Protocol 2000 on a
// serial line: four-byte binary messages (instruction, two 7-bit numbers with
// the top bit set, machine number 1 with the top bit set), each answered by
// the router with a reply of the same form whose first byte has bit 6 set.
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "plugins/SerialPort/ZUVSerialRouter.h"

using namespace zuv::plugin;
using namespace zuv::serial;

namespace {

enum : uint32_t {
    kP2000RequestVideoOutputStatus = 5, // a plain number, not a four-character code
};
enum : uint8_t {
    kP2000SwitchVideo = 0x01,
    kP2000RequestStatus = 0x05,
    kP2000Reply = 0x40,
    kP2000Machine1 = 0x81,
};

struct RouterTwoLocals {
    SerialRouterLink m_link;
    uint8_t m_message[4]; // the request, overwritten by the reply
};
static_assert(sizeof(RouterTwoLocals) == 24 && offsetof(RouterTwoLocals, m_message) == 16);

RouterTwoLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<RouterTwoLocals>(entry);
}

// Sends the message in the locals and reads the reply over it; the reply must
// be four bytes that answer the instruction for machine 1.
ZUVErr exchange(ZUVPlugInEntry *self, const RouterPort &port, uint8_t instruction, uint8_t second,
                uint8_t third) {
    uint8_t *message = localsOf(self)->m_message;
    message[0] = instruction;
    message[1] = second;
    message[2] = third;
    message[3] = kP2000Machine1;
    if (const ZUVErr err = port.write(message, 4)) return err;
    uint32_t count = 0;
    if (const ZUVErr err = port.read(message, 4, &count)) return err;
    if (count < 4 || message[0] != (kP2000Reply | instruction) || message[3] != kP2000Machine1)
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    return ZUVPLUGIN_NOERR;
}

ZUVErr switchVideo(ZUVPlugInEntry *self, const RouterPort &port, uint32_t input, uint32_t output) {
    return exchange(self, port, kP2000SwitchVideo, uint8_t(0x80 | input), uint8_t(0x80 | output));
}

// Asks which input feeds the output and answers it in the same parameter.
ZUVErr requestOutputStatus(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const RouterPort port = routerPortOf(entry);
    if (!port.io) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const uint32_t output = uint32_t(readParam<int32_t>(params, 0));
    if (const ZUVErr err = exchange(entry, port, kP2000RequestStatus, 0x00, uint8_t(0x80 | output)))
        return err;
    writeParam(params, 0, int32_t(localsOf(entry)->m_message[1] & 0x7F));
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc outputStatusParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'u', 't', 'p'), "m_output", kZUVPlugInVarInt32, 4, 2,
                    "video output number; answered: the input switched to it"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    if (RouterTwoLocals *l = localsOf(entry)) l->m_link.m_ready = 0;
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kRouterSetIOPlugIn, answerSetIOPlugIn},
    {kRouterSwitchVideo, answerSwitchVideo<switchVideo>},
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kP2000RequestVideoOutputStatus,
     withLocals<RouterTwoLocals, requestOutputStatus, ZUVPLUGIN_DEVICE_NOT_READY_ERR>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('K', 'R', '2', 'K'),
    0,
    4,
    sizeof(RouterTwoLocals),
    {0xF5, 0xE4, 0x27, 0xA3, 0xD0, 0xEC, 0x47, 0x63, 0xB6, 0x39, 0x93, 0xC4, 0x55, 0x26, 0x14, 0x49},
    "RouterTwoPlugIn",
    "RouterTwoPlugIn protocol implementation (serial port)",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUV_SERIAL_ROUTER_SET_IO_ROW,
    ZUV_SERIAL_ROUTER_SWITCH_ROW,
    ZUVPLUGIN_ROW(kP2000RequestVideoOutputStatus, "requestVideoOutputStatus", outputStatusParams, int32_t,
                  "request video output status"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
