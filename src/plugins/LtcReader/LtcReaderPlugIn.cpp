// The "LtcReader" bundle: decodes LTC from one channel of an audio input and
// hands the host the current time ('tcgc') and events through its callback.
#include "plugins/LtcReader/LtcReaderPlugIn.h"

#include "plugins/LtcReader/LTCAudioHardwareDevice.h"
#include "plugins/LtcReader/LTCReader.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdlib>
#include <mutex>

using namespace zuv::plugin;

namespace {

// Guards the locals that the audio thread writes and host threads read: the
// last time, its flag and the host callback.
std::mutex localsMutex;

enum { kFnHostCallback = 1 };

// The rows follow the packed record in order and size: 4 bytes of device ID and 8 of callback make
// the 12 of LtcOpenDeviceParams.
ZUVPlugInParamDesc openDeviceParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'v', 'i', 'd'), "m_audio_dev_id", kZUVPlugInVarInt32, 4, 0, "audio device id"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'a', 'l', 'l'), "m_callback", kZUVPlugInVarUser, 8, 0, "callback"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc closeDeviceParams[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc timecodeToStringParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarInt32, 4, 0, "timecode"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 't', 'r', 'i'), "m_string", kZUVPlugInVarArray, 20, 1, "result string"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc timecodeValidParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode_idx", kZUVPlugInVarInt32, 4, 0, "timecode index"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_is_valid", kZUVPlugInVarBool, 4, 1, "result"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getCurrentParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 1,
                    "the current LTC timecode"),
    ZUVPLUGIN_PARAMS_END,
};

LtcReaderLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<LtcReaderLocals>(entry);
}

// The locals of the instance whose reader reports, or null for any other reader.
LtcReaderLocals *reportingLocals(void *user, LTCReader *reader) {
    // user is the entry that initInstance registered. Until the reader is stored in the locals the
    // comparison fails, and such a report is dropped.
    LtcReaderLocals *locals = localsOf(static_cast<ZUVPlugInEntry *>(user));
    return locals && locals->reader == reader ? locals : nullptr;
}

void tellHost(ZUVPlugInEntry *entry, LtcReaderLocals *locals, uint32_t event, uint64_t value) {
    LtcEventCallback callback;
    {
        // Just the pointer is copied under the lock. The call comes after it, because a host
        // callback that asks for 'tcgc' takes localsMutex again in getCurrent and would deadlock.
        std::lock_guard lock(localsMutex);
        callback = locals->callback;
    }
    if (!callback) return;
    LtcEventRecord record{entry, locals->reader, locals->device, value};
    // A non-zero answer is reported to the engine and goes no further: tellHost returns nothing,
    // so decoding goes on.
    if (int32_t result = callback(event, &record))
        ZUVPlugInEnginePrv_reportError(entry->m_engine, entry, ZUVErr(result), kFnHostCallback, __FILE__, __LINE__);
}

void timecodeCallback(const LTCSMPTETime *time, void *user, LTCReader *reader) {
    LtcReaderLocals *locals = reportingLocals(user, reader);
    if (!locals) return;
    {
        // Stored before the host is told, so that a 'tcgc' from inside the callback already gives
        // this frame. Losing the lock or closing the device does not clear hasTime, so the last
        // time stays readable.
        std::lock_guard lock(localsMutex);
        locals->lastTime = time->time;
        locals->hasTime = 1;
    }
    tellHost(static_cast<ZUVPlugInEntry *>(user), locals, kLtcEventTimecode, uint64_t(uintptr_t(time)));
}

// The reader's value callbacks carry no event code, so the code is a template argument and each
// event gets its own function to register.
template <uint32_t event> void valueCallback(uint32_t value, void *user, LTCReader *reader) {
    if (LtcReaderLocals *locals = reportingLocals(user, reader))
        tellHost(static_cast<ZUVPlugInEntry *>(user), locals, event, value);
}

// The entry goes to the reader as user data and comes back in the callbacks above, which find the
// locals through it. The device is created here but opened in openDevice.
ZUVErr initInstance(ZUVPlugInEntry *entry) {
    LtcReaderLocals *locals = localsOf(entry);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    auto *reader = new LTCReader;
    reader->SetTimecodeCallback(timecodeCallback, entry);
    reader->SetFramerateCallback(valueCallback<kLtcEventTimeType>, entry);
    reader->SetValidAddressCallback(valueCallback<kLtcEventValidAddress>, entry);
    reader->SetChangeAudioDeviceIDCallback(valueCallback<kLtcEventAudioDevice>, entry);
    reader->SetChangeAudioChannelCallback(valueCallback<kLtcEventInputChannel>, entry);
    locals->reader = reader;
    locals->device = new LTCAudioHardwareDevice;
    return ZUVPLUGIN_NOERR;
}

// Detaches the reader before stopping the device and keeps both objects, so the instance can be
// opened again. The result of Stop() is passed on, also for a device that was never opened.
ZUVErr closeDevice(LtcReaderLocals *locals) {
    if (!locals || !locals->reader || !locals->device) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    locals->device->removeTCReader(locals->reader);
    return ZUVErr(locals->device->Stop());
}

// Closing comes first because it needs both objects. Its result is ignored, so an instance that
// was never opened is freed as well. The device is deleted before the reader that was attached to
// it, and the cleared pointers make the not-ready checks fail a later open or close.
ZUVErr freeInstance(LtcReaderLocals *locals) {
    if (!locals) return ZUVPLUGIN_NOERR;
    closeDevice(locals);
    delete locals->device; // stops it
    delete locals->reader;
    std::lock_guard lock(localsMutex);
    locals->device = nullptr;
    locals->reader = nullptr;
    locals->callback = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr openDevice(LtcReaderLocals *locals, ZUVPlugInParams *params) {
    if (!locals || !locals->reader || !locals->device) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto request = readParam<LtcOpenDeviceParams>(params, 0);
    // Checked before the device is touched, so a request without a callback leaves a running input
    // as it is.
    if (!request.m_callback) return ZUVPLUGIN_PARAM_ERR;
    if (locals->device->isOpen()) closeDevice(locals);
    if (locals->device->Initialize(zuv::AudioDeviceID(request.m_audio_dev_id)) != 0)
        return ZUVPLUGIN_DEVICE_OPEN_ERR;
    locals->device->Start();
    if (locals->device->addTCReader(locals->reader) != 0) {
        locals->device->Stop();
        return ZUVPLUGIN_DEVICE_OPEN_ERR;
    }
    // Stored last, so on a first open the events raised by attaching find no callback and do not
    // reach the host.
    std::lock_guard lock(localsMutex);
    locals->callback = request.m_callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr timecodeString(ZUVPlugInParams *params) {
    LtcTimecodeStringParams p = readParam<LtcTimecodeStringParams>(params, 0);
    // Cleared in full, so the text ends in zeros and an unknown code gives an empty string, which
    // is written back together with the error. The longest names have 10 characters, well within
    // the 20 bytes.
    std::memset(p.m_string, 0, sizeof p.m_string);
    const char *name = p.m_timecode >= 0 ? LTCTimeTypeName(uint32_t(p.m_timecode)) : nullptr;
    if (name) std::memcpy(p.m_string, name, std::strlen(name));
    writeParam(params, 0, p);
    return name ? ZUVPLUGIN_NOERR : ZUVPLUGIN_ILLEGAL_TIMECODE_ERR;
}

ZUVErr timecodeValid(ZUVPlugInParams *params) {
    LtcTimecodeValidParams p = readParam<LtcTimecodeValidParams>(params, 0);
    const bool known = p.m_timecode_idx >= 0 && p.m_timecode_idx < int32_t(kLTCTimeTypeCount);
    // The result is an error code and not a truth value: 0 for a known type such as 11, the
    // illegal-timecode error for 12 or -1. The selector itself succeeds either way.
    p.m_is_valid = known ? 0 : int32_t(ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getCurrent(LtcReaderLocals *locals, ZUVPlugInParams *params) {
    ZUVSMPTETime last{};
    bool hasTime = false;
    if (locals) {
        // Copied in one piece under the lock, so the four fields belong to one frame even while
        // the audio thread stores the next. The conversion then runs without the lock.
        std::lock_guard lock(localsMutex);
        last = locals->lastTime;
        hasTime = locals->hasTime != 0;
    }
    ZUVCSTimecodeValue timecode = 0;
    ZUVErr result;
    if (hasTime) {
        result = zuvCSTimecode_initWithTimecodeFields(&timecode, uint32_t(last.hours), uint32_t(last.minutes),
                                                      uint32_t(last.seconds), uint32_t(last.frames));
    } else {
        zuvCSTimecode_init(&timecode);
        result = ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    }
    writeParam(params, 0, timecode);
    return result;
}

ZUVErr audioDeviceList(ZUVPlugInParams *params) {
    // Count 0 and a null pointer go out first, so the error returns and an empty list leave the
    // caller nothing to free.
    LtcAudioDeviceListParams p{0, nullptr};
    writeParam(params, 0, p);
    std::string error;
    std::vector<zuv::AudioDeviceInfo> devices = zuv::AudioInput::devices(&error);
    if (!error.empty()) return ZUVPLUGIN_AUDIO_HARDWARE_ERR;
    if (devices.empty()) return ZUVPLUGIN_NOERR;
    // The zeroed memory matters for the names: strncpy copies at most 255 bytes, and the zero
    // already in the last byte ends a longer name.
    auto *elements = static_cast<LtcAudioDeviceElement *>(std::calloc(devices.size(), sizeof(LtcAudioDeviceElement)));
    if (!elements) return ZUVPLUGIN_MEMALLOC_ERR;
    for (size_t i = 0; i < devices.size(); ++i) {
        std::strncpy(elements[i].name, devices[i].name.c_str(), sizeof elements[i].name - 1);
        elements[i].deviceID = devices[i].id;
        elements[i].inputChannels = devices[i].inputChannels;
        elements[i].outputChannels = devices[i].outputChannels;
    }
    p.m_count = int32_t(devices.size());
    p.m_elems = elements;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// kLtcAudioDeviceList has a route but no row in ZUVPlugIn_selectors, so a lookup there does not
// find it, though a direct call reaches audioDeviceList.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onLocals<LtcReaderLocals, freeInstance>},
    {kLtcOpenDevice, onLocals<LtcReaderLocals, openDevice>},
    {kLtcCloseDevice, onLocals<LtcReaderLocals, closeDevice>},
    {kLtcTimecodeString, onParams<timecodeString>},
    {kLtcIsTimecodeValid, onParams<timecodeValid>},
    {kLtcGetCurrent, onLocals<LtcReaderLocals, getCurrent>},
    {kLtcAudioDeviceList, onParams<audioDeviceList>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', '_'),
    ZUV_FOURCC('L', 'T', 'C', '_'),
    0,
    128,
    sizeof(LtcReaderLocals),
    {0x52, 0x7D, 0x8F, 0x48, 0x35, 0xC9, 0x11, 0xDF, 0x81, 0xC3, 0x00, 0x16, 0xCB, 0x07, 0x62, 0x8E},
    "LtcReader",
    "LTC device plugin",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kLtcOpenDevice, "openDevice", openDeviceParams, LtcOpenDeviceParams, "open LTC device"),
    ZUVPLUGIN_SELECTOR_ROW(kLtcCloseDevice, "closeDevice", closeDeviceParams, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "close LTC device"),
    ZUVPLUGIN_ROW(kLtcTimecodeString, "timeCodeString", timecodeToStringParams, LtcTimecodeStringParams,
                  "convert timecode to string"),
    ZUVPLUGIN_ROW(kLtcIsTimecodeValid, "isTimecodeValid", timecodeValidParams, LtcTimecodeValidParams,
                  "return whether the given timecode is valid"),
    ZUVPLUGIN_ROW(kLtcGetCurrent, "getCurrent", getCurrentParams, LtcGetCurrentParams,
                  "gets the current LTC timecode as a core serices timecode"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
