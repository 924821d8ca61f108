// The "RouterThreePlugIn" bundle: Nevion routers on a serial line, switched by
// a three-byte binary command (0xA0, output, input) that is not answered.
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "plugins/SerialPort/ZUVSerialRouter.h"

using namespace zuv::plugin;
using namespace zuv::serial;

namespace {

// Turns each video switch into one serial write and keeps no state but the link in its locals.
// ZUVPlugIn_dispatch uses kRoutes to reach the shared serial router handlers, and
// answerSwitchVideo calls switchVideo with the port and the two numbers.
struct RouterThreeLocals {
    SerialRouterLink m_link;
};
static_assert(sizeof(RouterThreeLocals) == 16);

// The input comes first in the arguments but last in the message: input 3 to output 5 is sent as
// A0 05 03. Each number is reduced to its low byte. The result tells how the write went, not
// whether the router switched.
ZUVErr switchVideo(ZUVPlugInEntry *, const RouterPort &port, uint32_t input, uint32_t output) {
    const uint8_t command[3] = {0xA0, uint8_t(output), uint8_t(input)};
    return port.write(command, sizeof command);
}

const Route kRoutes[] = {
    {kRouterSetIOPlugIn, answerSetIOPlugIn},
    {kRouterSwitchVideo, answerSwitchVideo<switchVideo>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    0,
    4,
    sizeof(RouterThreeLocals),
    {0x22, 0xE3, 0x7F, 0x47, 0x4A, 0x8A, 0x47, 0xE9, 0xA1, 0x16, 0x4D, 0xC2, 0xB5, 0x67, 0x86, 0xD7},
    "RouterThreePlugIn",
    "RouterThreePlugIn router plugin",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUV_SERIAL_ROUTER_SET_IO_ROW,
    ZUV_SERIAL_ROUTER_SWITCH_ROW,
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
