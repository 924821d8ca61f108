// The observer plug-in of the message-port plug-in's tests.
#include "plugins/MachPortPlugIn/MachPortPlugIn.h"
#include "plugins/MachPortPlugIn/tests/observer/MachPortTestObserver.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace zuv::plugin;

namespace {

MachPortTestObserverLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<MachPortTestObserverLocals>(entry);
}

// Handles all four notifications, which share one parameter record. The sender is stored first and
// the count raised last, so a test that waits for a count finds the other fields already written.
ZUVErr observe(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    MachPortTestObserverLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    auto p = readParam<MachPortNotificationParams>(params, 0);
    l->lastSender.store(p.m_msgPort);
    switch (selector) {
    case kMachPortObserveConnected: l->connected.fetch_add(1); break;
    case kMachPortObserveTimeout: l->timedOut.fetch_add(1); break;
    case kMachPortObserveInvalidate: l->invalidated.fetch_add(1); break;
    case kMachPortObserveMessage: {
        const zuv::Value *data = zuv::valueOf(p.m_recvData);
        // Missing data and a value that holds no bytes are both treated as an empty request.
        const std::string request = data && data->data() ? std::string(data->data()->begin(), data->data()->end()) : "";
        // Keeps at most 63 characters and the terminator, and stops at a zero byte. The reply
        // below is built from the full request instead.
        std::snprintf(l->lastRequest, sizeof l->lastRequest, "%s", request.c_str());
        l->lastMessageType = p.m_messageType;
        // A request "ping" of type 4 is answered with "observed 4:ping".
        const std::string reply = "observed " + std::to_string(p.m_messageType) + ":" + request;
        // The new reference is handed to the calling plug-in through the record; the observer
        // keeps no pointer to it.
        p.m_returnData = zuv::createValueRef(zuv::Value(zuv::Value::Data(reply.begin(), reply.end())));
        // p is a local copy, so the reply reaches the caller only through this write.
        writeParam(params, 0, p);
        l->messages.fetch_add(1);
        break;
    }
    }
    return ZUVPLUGIN_NOERR;
}

// One table serves the four selectors. m_returnData alone is marked with 1 as an output, matching
// the one field observe() fills in.
ZUVPlugInParamDesc notificationParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'p', 'r', 't'), "m_msgPort", kZUVPlugInVarPlugIn, 8, 0, "the message port"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 's', 'g', 't'), "m_messageType", kZUVPlugInVarInt32, 4, 0, "type of message"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 's'), "m_recvData", kZUVPlugInVarPointer, 8, 0, "data received"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'a', 't', 'r'), "m_returnData", kZUVPlugInVarPointer, 8, 1, "return data"),
    ZUVPLUGIN_PARAMS_END,
};

// The routes decide what runs, while the selector table below describes the same four to the
// engine; a new notification needs an entry in both.
const Route kRoutes[] = {
    {kMachPortObserveMessage, observe},
    {kMachPortObserveInvalidate, observe},
    {kMachPortObserveConnected, observe},
    {kMachPortObserveTimeout, observe},
};

} // namespace

extern "C" {

// The observer has no globals. Its locals are the counters that the tests read straight from the
// instance's memory.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('o', 'b', 's', 'v'), 0, 0,
    sizeof(MachPortTestObserverLocals), {0}, "MachPortTestObserver", "observer of the message-port tests", nullptr};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kMachPortObserveMessage, "observeMessageReceive", notificationParams,
                  MachPortNotificationParams, "message"),
    ZUVPLUGIN_ROW(kMachPortObserveInvalidate, "observeInvalidate", notificationParams,
                  MachPortNotificationParams, "invalidated"),
    ZUVPLUGIN_ROW(kMachPortObserveConnected, "observeASyncConnected", notificationParams,
                  MachPortNotificationParams, "connected"),
    ZUVPLUGIN_ROW(kMachPortObserveTimeout, "observeASyncTimeout", notificationParams,
                  MachPortNotificationParams, "timed out"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
