// The "RouterFourPlugIn" bundle: crosspoints on Evertz routers over a TCP
// connection of the core services, with one receive thread per instance that
// looks at each answer's second byte ("U" good, "E" error).
#include "core/plugin/interfaces/RouterFourPlugIn.h"

#include "plugins/common/ZUVNetDeviceLink.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// The link is shared: the receive thread reads its socket while selector calls send on it.
struct RouterFourLocals {
    ZUVNetDeviceLink m_link;
};
static_assert(sizeof(RouterFourLocals) == 32);

RouterFourLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<RouterFourLocals>(entry);
}

constexpr int32_t kLogError = 3;
// 255 - 48 = 207, the largest number whose character still fits in one byte.
constexpr int32_t kHighestNumber = 0xFF - '0'; // one character after "0"

// Runs on the link's receive thread until a receive fails. It uses the entry and its locals
// throughout, so both must stay valid until it has returned. Answers are only logged and never
// matched to the command that caused them.
void *receiveAnswers(void *argument) {
    auto *entry = static_cast<ZUVPlugInEntry *>(argument);
    ZUVNetDeviceLink &link = localsOf(entry)->m_link;
    zuvCSThread_setCurrentThreadName("RouterFour recv");
    link.m_readerRunning = 1;
    for (;;) {
        char answer[32];
        int32_t count = 0;
        if (zuvCSSocket_receive(link.m_socket, answer, sizeof answer, 1, &count) != ZUVPLUGIN_NOERR) break;
        // A receive that succeeds without data is not the end of the connection here; the loop
        // waits again.
        if (count <= 0) continue;
        // A good answer is passed over in silence; both other outcomes are logged as errors, with
        // "E" told apart by its text.
        if (answer[1] == 'U') continue;
        ZUVPlugInEngine_logPlugInMessage(
            entry, kLogError, answer[1] == 'E' ? "Device responded: Error!" : "Device not responding!");
    }
    link.m_readerRunning = 0;
    std::printf("Exiting thread\n");
    return nullptr;
}

// The entry goes along with the thread function because receiveAnswers needs it to find the link
// and to log.
ZUVErr openDevice(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto p = readParam<RouterFourOpenParams>(params, 0);
    if (!p.m_IPAddress) return ZUVPLUGIN_PARAM_ERR;
    return openNetDeviceLink(localsOf(entry)->m_link, p.m_IPAddress, p.m_port, entry, receiveAnswers);
}

// Success means that the command was handed to the link without an error, not that the router has
// switched: its answer arrives later on the receive thread and reaches only the log.
ZUVErr setCrosspoint(RouterFourLocals *l, ZUVPlugInParams *params) {
    if (!l->m_link.m_socket) return ZUVPLUGIN_NOT_CONNETED_ERR;
    const auto p = readParam<RouterFourCrosspointParams>(params, 0);
    // a number that does not fit one character after "0" would switch another crosspoint
    if (p.m_destinaton <= 0 || p.m_source <= 0 || p.m_destinaton > kHighestNumber ||
        p.m_source > kHighestNumber)
        return ZUVPLUGIN_PARAM_ERR;
    // Each number becomes the character that many places after "0": destination 3 and source 12
    // give ".SV3,<" and a carriage return, since 48 + 12 is 60, the code of "<". The array has no
    // terminating zero, so sizeof is exactly the 7 bytes to send.
    const char command[7] = {'.', 'S', 'V', char('0' + p.m_destinaton), ',', char('0' + p.m_source), '\r'};
    return sendOnNetDeviceLink(l->m_link, command, sizeof command, ZUVPLUGIN_WRITE_ERR);
}

ZUVPlugInParamDesc openParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'p', 'a', 'd'), "m_IPAddress", kZUVPlugInVarString, 8, 0,
                    "the IP address of the RouterFourPlugIn"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'r', 't'), "m_port", kZUVPlugInVarInt16, 4, 0,
                    "the port of the RouterFourPlugIn"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc crosspointParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'e', 's', 't'), "m_destinaton", kZUVPlugInVarInt32, 4, 0,
                    "destination (output) port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'o', 'u', 'r'), "m_source", kZUVPlugInVarInt32, 4, 0,
                    "source (input) port"),
    ZUVPLUGIN_PARAMS_END,
};

// The struct is constructed in place, in storage that belongs to the entry, so there is no
// matching delete. It has to run before the link is used, as it gives the link its starting
// values.
ZUVErr initInstance(RouterFourLocals *l) {
    if (l) new (l) RouterFourLocals{};
    return ZUVPLUGIN_NOERR;
}

// Serves both the closeDevice selector and the freeing of the instance, so it can run twice for
// one link; closeNetDeviceLink has to accept a link that is already closed.
ZUVErr closeDevice(RouterFourLocals *l) {
    if (l) closeNetDeviceLink(l->m_link);
    return ZUVPLUGIN_NOERR;
}

// openDevice is the one handler here that takes the entry, which it passes on to the receive
// thread; the others need just the locals.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<RouterFourLocals, initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<RouterFourLocals, closeDevice>},
    {kRouterFourCloseDevice, onLocals<RouterFourLocals, closeDevice>},
    {kRouterFourOpenDevice, withLocals<RouterFourLocals, openDevice, ZUVPLUGIN_FAILED_ERR>},
    {kRouterFourSetCrosspoint, withLocals<RouterFourLocals, setCrosspoint, ZUVPLUGIN_NOT_CONNETED_ERR>},
};

} // namespace

extern "C" {

// The UUID is filled in from the factory UUID at "tpin".
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('E', 'V', 'E', 'R'),
    0,
    4,
    sizeof(RouterFourLocals),
    {},
    "RouterFourPlugIn",
    "RouterFourPlugIn via ethernet",
    nullptr,
};

// closeDevice takes no parameters, so its row uses the shared empty list and the pad size in place
// of a parameter struct.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kRouterFourOpenDevice, "openDevice", openParams, RouterFourOpenParams,
                  "open a connection to the router with the specified IP address and port"),
    ZUVPLUGIN_SELECTOR_ROW(kRouterFourCloseDevice, "closeDevice", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "close the connection the router"),
    ZUVPLUGIN_ROW(kRouterFourSetCrosspoint, "setCrosspoint", crosspointParams, RouterFourCrosspointParams,
                  "set crosspoint (d, s)"),
    ZUVPLUGIN_SELECTORS_END,
};

// C linkage keeps the exported name unmangled, so it can be looked up by its plain name.
ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
