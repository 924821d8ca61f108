// The "Blackmagic Videohub" bundle: sets routes on a Videohub router through
// the maker's Videohub API. An instance holds the API's discovery object and
// the connected router's device object; every call runs on the caller's thread.
#include "core/plugin/interfaces/RouterSixPlugIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"
#include "platform/devices/ZUVVideohubAPI.h"

#include <string>

using namespace zuv::plugin;
using zuv::devices::VideohubDevice;
using zuv::devices::VideohubDiscovery;

namespace {

// Turns selector calls into calls on two API objects kept in the instance's Locals. Control enters
// at ZUVPlugIn_dispatch, which uses kRoutes to pick the handler and gives it those locals.
// initInstance fills discovery, connectTo needs it and fills device, setRoute needs both, and
// freeInstance gives both back. A connect or route call that comes before its step is done answers
// ZUVPLUGIN_DEVICE_NOT_READY_ERR and asks the API nothing.
struct Locals {
    VideohubDiscovery *discovery;
    VideohubDevice *device;
};
static_assert(sizeof(Locals) == 8 * 2);

// Clearing the pointer makes a second call do nothing, so callers need not know whether a device
// is held.
void releaseDevice(Locals *l) {
    if (l->device) l->device->Release();
    l->device = nullptr;
}

// A value without a case of its own, negative ones included, becomes the serial type instead of an
// error: 5 and -1 both end up as serial routes. Refusing an unsuitable type is left to the device.
uint32_t portTypeOf(int32_t outputPortType) {
    switch (outputPortType) {
    case kRouterSixPortVideoInput: return zuv::devices::kVideohubPortVideoInput;
    case kRouterSixPortVideoOutput: return zuv::devices::kVideohubPortVideoOutput;
    case kRouterSixPortMonitoringOutput: return zuv::devices::kVideohubPortMonitoringOutput;
    default: return zuv::devices::kVideohubPortSerial;
    }
}

ZUVErr connectTo(Locals *l, ZUVPlugInParams *params) {
    if (!l->discovery) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<RouterSixConnectToParams>(params, 0);
    if (!p.m_address) return ZUVPLUGIN_MEMALLOC_ERR; // no text to make the address from
    const std::string address(p.m_address);
    // The old device goes before the new attempt, so a failed connection leaves none and later
    // routes answer not ready. The two checks above return earlier and keep the current device.
    releaseDevice(l);
    VideohubDevice *device = nullptr;
    const int32_t status = l->discovery->ConnectTo(address.c_str(), uint32_t(p.m_timeout), &device);
    // Success without a device counts as failure too. A device handed out along with an error
    // status is released here, as nothing else holds it.
    if (status < 0 || !device) {
        if (device) device->Release();
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    }
    l->device = device;
    return ZUVPLUGIN_NOERR;
}

ZUVErr setRoute(Locals *l, ZUVPlugInParams *params) {
    if (!l->discovery || !l->device) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<RouterSixSetRouteParams>(params, 0);
    // The indexes are passed on without a range check; a negative one turns into a large unsigned
    // number, so -1 arrives as 4294967295.
    const int32_t status = l->device->SetRoute(portTypeOf(p.m_output_port_type), uint32_t(p.m_output_port_index),
                                               uint32_t(p.m_input_port_index));
    return status < 0 ? ZUVPLUGIN_DEVICE_FAILED_ERR : ZUVPLUGIN_NOERR;
}

#define ROUTER_PARAM(code, name, type, size, description) \
    ZUVPLUGIN_PARAM(code, name, type, size, 0, description)

ZUVPlugInParamDesc connectToParams[] = {
    ROUTER_PARAM(ZUV_FOURCC('a', 'd', 'd', 'r'), "m_address", kZUVPlugInVarString, 8, "device address"),
    ROUTER_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timeout", kZUVPlugInVarInt32, 4, "timeout in milliseconds"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setRouteParams[] = {
    ROUTER_PARAM(ZUV_FOURCC('o', 'p', 'p', 't'), "m_output_port_type", kZUVPlugInVarInt32, 4, "output port type"),
    ROUTER_PARAM(ZUV_FOURCC('o', 'p', 'p', 'i'), "m_output_port_index", kZUVPlugInVarInt32, 4, "output port index"),
    ROUTER_PARAM(ZUV_FOURCC('i', 'p', 'p', 'i'), "m_input_port_index", kZUVPlugInVarInt32, 4, "input port index"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initInstance(Locals *l) {
    // This may be null when the API is absent. The instance is still made, and the handlers test
    // the pointer.
    l->discovery = zuv::devices::GetVideohubDiscoveryInstance();
    l->device = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(Locals *l) {
    // The device is released before the discovery object it was obtained from.
    releaseDevice(l);
    if (l->discovery) l->discovery->Release();
    l->discovery = nullptr;
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<Locals, initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<Locals, freeInstance>},
    {kRouterSixConnectTo, onLocals<Locals, connectTo>},
    {kRouterSixSetRoute, onLocals<Locals, setRoute>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('B', 'M', 'V', 'H'),
    0,
    4,
    sizeof(Locals),
    {0},
    "Blackmagic Videohub",
    "Blackmagic Videohub PlugIn",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kRouterSixConnectTo, "connectTo", connectToParams, RouterSixConnectToParams,
                  "connect to a Videohub device given its device address"),
    ZUVPLUGIN_ROW(kRouterSixSetRoute, "setRoute", setRouteParams, RouterSixSetRouteParams,
                  "set up a new route between a video input port and either a video output or "
                  "monitoring output"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
