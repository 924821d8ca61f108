// The "GpioNetPlugIn" bundle: a network GPI box over a TCP connection of the
// core services. "suso" sets the 24 outputs; the receive thread reads the
// box's input reports, and "sugi", on the caller's thread, answers the last
// one (the bitmap and the report count are atomic: two threads use them).
#include "core/plugin/interfaces/GpioNetPlugIn.h"

#include "plugins/common/ZUVNetDeviceLink.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <atomic>

using namespace zuv::plugin;
using zuv::gpionet::EBoxReportReader;

namespace {

struct GpioNetLocals {
    GpioNetCallback m_callback;
    ZUVNetDeviceLink m_link;
    std::atomic<uint64_t> m_messageCount;
    std::atomic<uint32_t> m_lastBitmap;
};
static_assert(offsetof(GpioNetLocals, m_link) == 8 && offsetof(GpioNetLocals, m_messageCount) == 40 &&
              offsetof(GpioNetLocals, m_lastBitmap) == 48 && sizeof(GpioNetLocals) == 56);

GpioNetLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<GpioNetLocals>(entry);
}

void *receiveReports(void *argument) {
    auto *entry = static_cast<ZUVPlugInEntry *>(argument);
    GpioNetLocals *l = localsOf(entry);
    zuvCSThread_setCurrentThreadName("GpioNet recv");
    l->m_link.m_readerRunning = 1;
    EBoxReportReader reader;
    for (;;) {
        uint8_t bytes[64];
        int32_t count = 0;
        if (zuvCSSocket_receive(l->m_link.m_socket, bytes, sizeof bytes, 0, &count) != ZUVPLUGIN_NOERR) break;
        if (count <= 0) continue;
        reader.feed(bytes, size_t(count), [&](uint32_t bitmap) {
            if (bitmap != l->m_lastBitmap && l->m_messageCount > 0 && l->m_callback) {
                GpioNetCallbackRecord record{entry, bitmap};
                l->m_callback(&record);
            }
            l->m_lastBitmap = bitmap;
            ++l->m_messageCount;
        });
    }
    l->m_link.m_readerRunning = 0;
    std::printf("Exiting thread\n");
    return nullptr;
}

void closeDevice(GpioNetLocals *l) {
    closeNetDeviceLink(l->m_link);
    l->m_callback = nullptr;
    l->m_messageCount = 0;
    l->m_lastBitmap = 0;
}

ZUVErr openDevice(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    GpioNetLocals *l = localsOf(entry);
    const auto p = readParam<GpioNetOpenParams>(params, 0);
    if (!p.m_IPAddress) return ZUVPLUGIN_PARAM_ERR;
    closeDevice(l); // the earlier connection and its thread end before the callback changes
    l->m_callback = p.m_callback;
    return openNetDeviceLink(l->m_link, p.m_IPAddress, p.m_port, entry, receiveReports);
}

ZUVErr setOutputs(GpioNetLocals *l, ZUVPlugInParams *params) {
    const uint32_t bitmap = readParam<GpioNetBitmapParams>(params, 0).m_bitmap;
    const uint8_t message[7] = {
        0xFF, 0x00, 0x00, 0x04, uint8_t(bitmap), uint8_t(bitmap >> 8), uint8_t(bitmap >> 16)};
    return sendOnNetDeviceLink(l->m_link, message, sizeof message, ZUVPLUGIN_WRITE_ERR);
}

ZUVErr getInputs(GpioNetLocals *l, ZUVPlugInParams *params) {
    static const uint8_t request[3] = {0xFF, 0x00, 0x01};
    if (const ZUVErr err = sendOnNetDeviceLink(l->m_link, request, sizeof request, ZUVPLUGIN_SEND_ERR))
        return err;
    if (l->m_messageCount == 0) return ZUVPLUGIN_RECEIVE_ERR;
    writeParam(params, 0, GpioNetBitmapParams{l->m_lastBitmap});
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc openParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'p', 'a', 'd'), "m_IPAddress", kZUVPlugInVarString, 8, 0,
                    "the IP address of the eBox device"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'o', 'r', 't'), "m_port", kZUVPlugInVarInt16, 4, 0,
                    "the port of the eBox device"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'a', 'l', 'l'), "m_callback", kZUVPlugInVarPointer, 8, 0, "callback"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setOutputParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'i', 't', 'm'), "m_GPIOutBitmap", kZUVPlugInVarInt32, 4, 0,
                    "the GPI output bitmap (24 bits, least significant)"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getInputParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'i', 't', 'm'), "m_GPIInBitmap", kZUVPlugInVarInt32, 4, 1,
                    "the GPI input bitmap (24 bits, least significant)"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr initInstance(GpioNetLocals *l) {
    if (l) new (l) GpioNetLocals{};
    return ZUVPLUGIN_NOERR;
}

ZUVErr answerClose(GpioNetLocals *l) {
    if (l) closeDevice(l);
    return ZUVPLUGIN_NOERR;
}

ZUVErr notServed(ZUVPlugInEntry *, ZUVPlugInParams *) {
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onLocals<GpioNetLocals, initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<GpioNetLocals, answerClose>},
    {kGpioNetCloseDevice, onLocals<GpioNetLocals, answerClose>},
    {kGpioNetOpenDevice, withLocals<GpioNetLocals, openDevice, ZUVPLUGIN_FAILED_ERR>},
    {kGpioNetSetOutputs, withLocals<GpioNetLocals, setOutputs, ZUVPLUGIN_NOT_CONNETED_ERR>},
    {kGpioNetGetInputs, withLocals<GpioNetLocals, getInputs, ZUVPLUGIN_NOT_CONNETED_ERR>},
    // the box's serial port is not served
    {ZUV_FOURCC('r', 'e', 'a', 'd'), notServed},
    {ZUV_FOURCC('w', 'r', 'i', 't'), notServed},
    {ZUV_FOURCC('f', 'l', 'u', 's'), notServed},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', '_'),
    ZUV_FOURCC('J', 'L', 'E', 'B'),
    0,
    128,
    sizeof(GpioNetLocals),
    {0xAB, 0xF9, 0x1E, 0x4A, 0x2A, 0xA4, 0x11, 0xDF, 0xB0, 0xEA, 0x00, 0x16, 0xCB, 0x95, 0x5F, 0x1B},
    "GpioNetPlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kGpioNetOpenDevice, "openDevice", openParams, GpioNetOpenParams, "open the given device"),
    ZUVPLUGIN_SELECTOR_ROW(kGpioNetCloseDevice, "closeDevice", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "close the given device"),
    ZUVPLUGIN_ROW(kGpioNetSetOutputs, "setGPIOut", setOutputParams, GpioNetBitmapParams,
                  "set the GPI output bitmap"),
    ZUVPLUGIN_ROW(kGpioNetGetInputs, "getGPIIn", getInputParams, GpioNetBitmapParams,
                  "get the current GPI input bitmap"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
