// The "MIDI" bundle: the MIDI devices with a destination to send to, listed
// through the MIDI layer (none where it finds no sequencer), and MIDI
// timecode sent to the opened one as full-frame messages, one for each
// timecode the host sends. Each instance has its own MIDI client.
#include "plugins/MIDI/MIDIPlugIn.h"

#include "platform/devices/ZUVMIDI.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zuv::plugin;
using namespace zuv::midi;

namespace {

// What an instance keeps between calls. openDevice fills it, sendTimecode reads it and closeDevice
// zeroes it. The destination is set last, so a nonzero one means the client and port exist too,
// and sendTimecode need test nothing else. The first openDevice already reads client through
// closeDevice, so fresh locals have to start as zeros.
struct MIDILocals {
    MIDIClientRef client;
    MIDIPortRef port;
    MIDIEndpointRef destination;
};

// The device's first destination, or 0 when it has none.
MIDIEndpointRef firstDestination(MIDIDeviceRef device) {
    const size_t entities = MIDIDeviceGetNumberOfEntities(device);
    for (size_t i = 0; i < entities; ++i) {
        const MIDIEntityRef entity = MIDIDeviceGetEntity(device, i);
        // Entities with sources only are passed over: if entity 0 has no destination and entity 1
        // has two, the first of entity 1 is returned.
        if (MIDIEntityGetNumberOfDestinations(entity) > 0) return MIDIEntityGetDestination(entity, 0);
    }
    return 0;
}

// The devices that can be sent to, in the layer's order.
std::vector<MIDIDeviceRef> outputDevices() {
    std::vector<MIDIDeviceRef> devices;
    const size_t count = MIDIGetNumberOfDevices();
    // The list is built anew on each call, so an index holds only while the devices stay the same.
    // Skipped devices take no index: with a source-only device before two that have destinations,
    // those two get 0 and 1.
    for (size_t i = 0; i < count; ++i)
        if (const MIDIDeviceRef device = MIDIGetDevice(i); device && firstDestination(device)) devices.push_back(device);
    return devices;
}

std::string nameOf(MIDIObjectRef object) {
    // Starts empty, so an object whose name the layer does not write gives "" and no error.
    std::string name;
    MIDIObjectGetStringProperty(object, kMIDIPropertyName, &name);
    return name;
}

ZUVErr getDeviceCount(ZUVPlugInParams *params) {
    // Counts the same filtered list that getDeviceName indexes, so the valid indexes run from 0 to
    // the count less one.
    MIDIDeviceParams p{uint32_t(outputDevices().size()), nullptr};
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getDeviceName(ZUVPlugInParams *params) {
    MIDIDeviceParams p = readParam<MIDIDeviceParams>(params, 0);
    // The null goes back to the caller before the index is checked, so on an error it finds no
    // leftover pointer that it might free.
    p.m_name = nullptr;
    writeParam(params, 0, p);
    const std::vector<MIDIDeviceRef> devices = outputDevices();
    // The index is unsigned, so this one test covers every bad value: with two devices 2 fails,
    // and with none even 0 does.
    if (p.m_value >= devices.size()) return ZUVPLUGIN_PARAM_ERR;
    // The string from nameOf ends with this statement, so the caller needs its own copy; strdup
    // takes it from malloc, to match the caller's free.
    p.m_name = strdup(nameOf(devices[p.m_value]).c_str());
    if (!p.m_name) return ZUVPLUGIN_MEMALLOC_ERR;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

void closeDevice(MIDILocals *locals) {
    // The test lets this run on locals that are already closed, as happens on a first open or when
    // freeing an instance that opened nothing.
    if (locals->client) MIDIClientDispose(locals->client);
    locals->client = locals->port = locals->destination = 0;
}

// Opens the first destination of the device of that name; the device open
// before is closed either way.
ZUVErr openDevice(MIDILocals *locals, ZUVPlugInParams *params) {
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    closeDevice(locals);
    const char *name = readParam<MIDIOpenDeviceParams>(params, 0).m_name;
    if (!name) return ZUVPLUGIN_PARAM_ERR;
    MIDIEndpointRef destination = 0;
    // Searches only devices with a destination, so the name of a source-only device fails like an
    // unknown one. Of several devices with the same name, the first is taken.
    for (const MIDIDeviceRef device : outputDevices())
        if (nameOf(device) == name) {
            destination = firstDestination(device);
            break;
        }
    if (!destination) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    if (MIDIClientCreate("MIDI timecode", nullptr, nullptr, &locals->client) != kMIDINoErr)
        return ZUVPLUGIN_DEVICE_OPEN_ERR;
    if (MIDIOutputPortCreate(locals->client, "Timecode out", &locals->port) != kMIDINoErr) {
        // Disposes the client just created, which would otherwise stay in the locals without a
        // usable port.
        closeDevice(locals);
        return ZUVPLUGIN_DEVICE_OPEN_ERR;
    }
    locals->destination = destination;
    return ZUVPLUGIN_NOERR;
}

// The full-frame timecode message: hours with the rate code in bits 5 and 6
// (0 24, 1 25, 2 30 drop-frame, 3 30 frames per second), minutes, seconds and
// frames. MIDI timecode has no faster rates: at 50 and 60 frames per second
// the frames are counted at half the rate.
std::vector<uint8_t> fullFrameMessage(const ZUVCSTimecodeValue &timecode) {
    // These values remain for any field whose getter writes nothing, as the getters' results are
    // not looked at.
    uint32_t fps = 25, hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint8_t dropFrame = 0;
    // Rate and drop-frame flag come from the core's current setting, not from the timecode, so the
    // same value can give another message after a rate change.
    zuvCSTimecode_getFramesPerSecond(&fps);
    zuvCSTimecode_getDropFrame(&dropFrame);
    zuvCSTimecode_getHours(&timecode, &hours);
    zuvCSTimecode_getMinutes(&timecode, &minutes);
    zuvCSTimecode_getSeconds(&timecode, &seconds);
    zuvCSTimecode_getFrames(&timecode, &frames);
    // At 60 the divisor is 2 and the rate 30, so frame 59 is sent as 29, and frames 58 and 59
    // share that number.
    const uint32_t divisor = fps > 30 ? 2 : 1;
    const uint32_t rate = fps / divisor;
    // The drop-frame flag counts only above 25. At 25 with 10 hours the code is 1, and (1 << 5) |
    // 10 gives 0x2A.
    const uint8_t code = rate <= 24 ? 0 : rate == 25 ? 1 : dropFrame ? 2 : 3;
    // F0 and F7 enclose a system exclusive message, whose bytes between must stay below 0x80. The
    // remainders see to that: hours reach 23 at most, which fits the five bits under the rate
    // code, so the largest hours byte is 0x77.
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t((code << 5) | (hours % 24)), uint8_t(minutes % 60),
            uint8_t(seconds % 60), uint8_t((frames / divisor) & 0x1F), 0xF7};
}

ZUVErr sendTimecode(MIDILocals *locals, ZUVPlugInParams *params) {
    if (!locals || !locals->destination) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const ZUVCSTimecodeValue timecode = readParam<MIDISendTimecodeParams>(params, 0).m_timecode;
    const OSStatus status =
        MIDISend(locals->port, locals->destination, MIDIPacketList::withPackets({fullFrameMessage(timecode)}));
    // A failed send leaves the device open, so the next timecode is tried on the same port.
    return status == kMIDINoErr ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_NOT_READY_ERR;
}

// The rows follow the packed struct field by field: 4 + 8 makes the 12 bytes of MIDIDeviceParams.
// The number after the size is 1 for an answered field and 0 for one the caller sets.
ZUVPlugInParamDesc deviceCountParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'o', 'u', 'n'), "m_value", kZUVPlugInVarInt32, 4, 1, "number of devices"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarUser, 8, 1, "unused"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc deviceNameParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'n', 'd', 'x'), "m_value", kZUVPlugInVarInt32, 4, 0, "device index"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarUser, 8, 1,
                    "device name, freed by the caller"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc openDeviceParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarUser, 8, 0, "device name"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sendTimecodeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 0, "timecode to send"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr freeInstance(MIDILocals *locals) {
    if (locals) closeDevice(locals);
    return ZUVPLUGIN_NOERR;
}

// The count and name routes get the parameters alone, so they work with no device open. A new
// selector needs a row here as well as in ZUVPlugIn_selectors.
const Route kRoutes[] = {
    {kZUVPlugInSelectorFreeInstance, onLocals<MIDILocals, freeInstance>},
    {kMIDIGetDeviceCount, onParams<getDeviceCount>},
    {kMIDIGetDeviceName, onParams<getDeviceName>},
    {kMIDIOpenDevice, onLocals<MIDILocals, openDevice>},
    {kMIDISendTimecode, onLocals<MIDILocals, sendTimecode>},
};

} // namespace

extern "C" {

// The size of MIDILocals is given here through sizeof, so it follows when a field is added.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', '_'),
    ZUV_FOURCC('M', 'I', 'D', 'I'),
    0,
    0,
    sizeof(MIDILocals),
    {0x8C, 0x4E, 0x36, 0xF4, 0x74, 0x1B, 0x48, 0x65, 0x9E, 0xAC, 0x7D, 0x6D, 0x44, 0x42, 0xB2, 0x11},
    "MIDI",
    "MIDI timecode output",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kMIDIGetDeviceCount, "getDeviceCount", deviceCountParams, MIDIDeviceParams,
                  "number of MIDI devices to send to"),
    ZUVPLUGIN_ROW(kMIDIGetDeviceName, "getDeviceName", deviceNameParams, MIDIDeviceParams,
                  "name of a MIDI device"),
    ZUVPLUGIN_ROW(kMIDIOpenDevice, "openDevice", openDeviceParams, MIDIOpenDeviceParams,
                  "open the named MIDI device"),
    ZUVPLUGIN_ROW(kMIDISendTimecode, "sendTimecode", sendTimecodeParams, MIDISendTimecodeParams,
                  "send a timecode"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
