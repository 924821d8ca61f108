// The "AJA KUMO" bundle (RouterFivePlugIn): crosspoints on AJA KUMO routers
// through their web interface, one KUMOControl per instance. Everything runs
// on the caller's thread; a crosspoint waits for the router's whole answer.
#include "core/plugin/interfaces/RouterFivePlugIn.h"

#include "plugins/RouterFivePlugIn/KUMOControl.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// A plain pointer, so the control's lifetime is managed by hand: initInstance creates it and
// freeInstance deletes it.
struct RouterFiveLocals {
    KUMOControl *m_control;
};
static_assert(sizeof(RouterFiveLocals) == 8);

// A repeated init replaces the control, closing its connection through the destructor. m_control
// must be null or point to a live control on entry, because it is deleted first.
ZUVErr initInstance(ZUVPlugInEntry *entry) {
    auto *l = localsOf<RouterFiveLocals>(entry);
    if (!l) return ZUVPLUGIN_FAILED_ERR;
    delete l->m_control;
    // With nothrow, running out of memory becomes an error code instead of an exception passing
    // through the C entry point.
    l->m_control = new (std::nothrow) KUMOControl;
    if (!l->m_control) return ZUVPLUGIN_MEMALLOC_ERR;
    // The sink keeps a copy of the entry pointer, so the entry must outlive the control.
    l->m_control->SetMessageSink(
        [entry](const std::string &message) { ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogError, message.c_str()); });
    return ZUVPLUGIN_NOERR;
}

// Clearing the pointer lets a second free, or a later init, delete null without effect. Missing
// locals count as already freed.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    auto *l = localsOf<RouterFiveLocals>(entry);
    if (!l) return ZUVPLUGIN_NOERR;
    delete l->m_control;
    l->m_control = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr setAddress(KUMOControl &control, ZUVPlugInParams *params) {
    const char *address = readParam<KUMOAddressParams>(params, 0).m_ip_address;
    // Checked here because SetAddress takes a std::string, which must not be built from a null
    // pointer.
    if (!address) return ZUVPLUGIN_PARAM_ERR;
    control.SetAddress(address);
    return ZUVPLUGIN_NOERR;
}

// Writes the outcome as a 32-bit 1 or 0, offset bytes into the caller's parameter block.
void answerSuccess(ZUVPlugInParams *params, uint32_t offset, bool succeeded) {
    writeParam(params, offset, int32_t(succeeded ? 1 : 0));
}

// The inputs are copied out before the flag is written back into the same block. A crosspoint that
// was refused or could not be sent is still ZUVPLUGIN_NOERR; callers have to look at m_success.
ZUVErr setCrosspoint(KUMOControl &control, ZUVPlugInParams *params) {
    const auto p = readParam<KUMOCrosspointParams>(params, 0);
    answerSuccess(params, offsetof(KUMOCrosspointParams, m_success),
                  control.SetCrosspoint(p.m_destinaton, p.m_source));
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc addressParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'd', 'd', 'r'), "m_ip_address", kZUVPlugInVarString, 8, 0, "ip address"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by connect and disconnect, whose blocks hold just the flag; that is why both write it at
// offset 0.
ZUVPlugInParamDesc successParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'u', 'c', 'c'), "m_success", kZUVPlugInVarInt32, 4, 1, "succeeded flag"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc crosspointParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'e', 's', 't'), "m_destinaton", kZUVPlugInVarInt32, 4, 0, "destination"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'o', 'u', 'r'), "m_source", kZUVPlugInVarInt32, 4, 0, "source"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'u', 'c', 'c'), "m_success", kZUVPlugInVarInt32, 4, 1, "succeeded flag"),
    ZUVPLUGIN_PARAMS_END,
};

// A selector of the instance's connection to the device.
template <auto answer>
constexpr Handler onControl = withObject<&RouterFiveLocals::m_control, answer, ZUVPLUGIN_FAILED_ERR>;

// A failed connection shows only in the flag, while its reason goes to the message sink.
ZUVErr connect(KUMOControl &control, ZUVPlugInParams *params) {
    answerSuccess(params, 0, control.Connect());
    return ZUVPLUGIN_NOERR;
}

// Succeeds even with no connection open, since Disconnect has no way to fail.
ZUVErr disconnect(KUMOControl &control, ZUVPlugInParams *params) {
    control.Disconnect();
    answerSuccess(params, 0, true);
    return ZUVPLUGIN_NOERR;
}

// Init and free take the entry because they create and destroy the control; the other handlers
// work on the control itself.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kKUMOSetIPAddress, onControl<setAddress>},
    {kKUMOConnect, onControl<connect>},
    {kKUMODisconnect, onControl<disconnect>},
    {kKUMOSetCrosspoint, onControl<setCrosspoint>},
};

} // namespace

extern "C" {

// The UUID is filled in from the factory UUID at "tpin".
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    0,
    4,
    sizeof(RouterFiveLocals),
    {},
    "AJA KUMO",
    "AJA KUMO Router Control PlugIn",
    nullptr,
};

// The four rows written out here name the same selectors as kRoutes, so a new one belongs in both
// tables.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kKUMOSetIPAddress, "setIPAddress", addressParams, KUMOAddressParams,
                  "specify the IP address of the router"),
    ZUVPLUGIN_ROW(kKUMOConnect, "connect", successParams, KUMOSuccessParams, "connect to the router"),
    ZUVPLUGIN_ROW(kKUMODisconnect, "disconnect", successParams, KUMOSuccessParams,
                  "disconnect from the router"),
    ZUVPLUGIN_ROW(kKUMOSetCrosspoint, "setCrosspoint", crosspointParams, KUMOCrosspointParams,
                  "set crosspoint (d, s)"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
