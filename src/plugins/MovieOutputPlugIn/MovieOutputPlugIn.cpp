// The "MovieOutputPlugIn" bundle: the video output devices that can show a
// video format, a session on one of them, frames handed to it one by one,
// and its clock. Calls come on the host's threads; the instance has no lock.
#include "plugins/MovieOutputPlugIn/MovieOutputPlugIn.h"

#include "platform/media/ZUVAtomContainer.h"
#include "core/cs/ZUVCSQTAtom.h"
#include "core/cs/ZUVCSString.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <unistd.h>

#include <cstring>
#include <vector>

using namespace zuv::plugin;
using namespace zuv::devices;

namespace {

// enumDevice offers a mode only when its first codec is one of these two: 'raw ' is matched as the
// RGBA pixel format, '2vuy' as 2vuy.
constexpr uint32_t kRawCodec = ZUV_FOURCC('r', 'a', 'w', ' ');
constexpr uint32_t k2vuyCodec = ZUV_FOURCC('2', 'v', 'u', 'y');
// The pause after each frame.
constexpr useconds_t kFramePause = 5000;

// Names the locals type once for the handlers below. The result can be null, so each handler that
// uses it tests it first.
MovieOutputLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<MovieOutputLocals>(entry);
}

// Blocks from here are released with ZUVPlugInEngine_memFree. The file and line passed on are
// those of this wrapper, the same for every caller.
ZUVErr allocate(ZUVPlugInEntry *entry, uint32_t size, void **out) {
    return ZUVPlugInEnginePrv_memZalloc(entry, size, out, __FILE__, __LINE__);
}

// One mode record from a 'qdmi' atom; false when it does not read.
bool readMode(ZUVPlugInEntry *entry, const ZUVCSQTAtom &atom, MovieOutputMode &mode) {
    // The output starts out zeroed, so a caller that gets false holds no pointer to free.
    mode = MovieOutputMode{};
    // One child atom serves each lookup in turn. It is freed after every stage, also when the
    // stage failed, before the next lookup fills it again.
    ZUVCSQTAtom child{};
    int32_t dimensions[2] = {0, 0};
    // Once ok is false, the && chain skips the later lookups, and control still reaches the shared
    // cleanup near the end. Dimensions come as two integers, width and then height.
    bool ok = !zuvCSQTAtom_findChild(&atom, kDimensionsAtom, 1, &child) &&
              !zuvCSQTAtom_getInt32ArrayData(&child, dimensions, 2, 1);
    zuvCSQTAtom_free(&child);
    int32_t refresh = 0, frameRate = 0;
    // The refresh rate is 16.16 fixed point and only its whole part goes on: 25 Hz arrives as
    // 0x00190000, and the shift by 16 leaves 25, which the core turns into its own frame-rate
    // code.
    ok = ok && !zuvCSQTAtom_findChild(&atom, kRefreshRateAtom, 1, &child) &&
         !zuvCSQTAtom_getInt32ArrayData(&child, &refresh, 1, 1) &&
         !zuvCSVideoFormat_integerToFrameRate(refresh >> 16, &frameRate);
    zuvCSQTAtom_free(&child);
    char *name = nullptr;
    // The name lands in a buffer allocated by the core, which has to go back through
    // zuvCSQTAtom_freeStringBuffer and not through the engine's memFree.
    ok = ok && !zuvCSQTAtom_findChild(&atom, kNameAtom, 1, &child) &&
         !zuvCSQTAtom_getStringAllocateBuffer(&child, &name);
    zuvCSQTAtom_free(&child);
    int32_t id = 0;
    ok = ok && !zuvCSQTAtom_getAtomID(&atom, &id);
    std::vector<uint32_t> codecs;
    ZUVCSQTAtom *decompressors = nullptr;
    uint32_t count = 0;
    // A failed enumeration does not clear ok: the mode is kept with no codecs, and enumDevice
    // passes over it later.
    if (ok && !zuvCSQTAtom_enumChildrenWithType(&atom, kDecompressorAtom, &decompressors, &count)) {
        for (uint32_t i = 0; i < count; ++i) {
            ZUVCSQTAtom type{};
            uint32_t codec = 0;
            // An entry whose codec type does not read is left out, so a codec index counts the
            // readable entries and not the atoms.
            if (!zuvCSQTAtom_findChild(&decompressors[i], kCodecTypeAtom, 1, &type) &&
                !zuvCSQTAtom_getOSType(&type, &codec))
                codecs.push_back(codec);
            zuvCSQTAtom_free(&type);
        }
        zuvCSQTAtom_freeArray(decompressors, count);
    }
    // Stays null for a mode without codecs, in step with a codecCount of 0.
    void *memory = nullptr;
    if (ok && !codecs.empty()) {
        ok = !allocate(entry, uint32_t(codecs.size() * sizeof(uint32_t)), &memory) && memory;
        if (ok) std::memcpy(memory, codecs.data(), codecs.size() * sizeof(uint32_t));
    }
    // The name is the one thing that can be held here, since ok can no longer turn false once the
    // codec block is allocated.
    if (!ok) {
        if (name) zuvCSQTAtom_freeStringBuffer(name);
        return false;
    }
    // The values follow the member order of MovieOutputMode. From here the record owns the name
    // and the codec block, and freeModes releases both.
    mode = {dimensions[0], dimensions[1], frameRate, name, uint32_t(codecs.size()), static_cast<uint32_t *>(memory),
            id};
    return true;
}

// Releases what readMode handed over, each part through its own allocator, and then the array.
// Null pointer and zero count afterwards make a second call do nothing.
void freeModes(ZUVPlugInEntry *entry, MovieOutputComponent &component) {
    for (uint32_t m = 0; m < component.modeCount; ++m) {
        if (component.modes[m].name) zuvCSQTAtom_freeStringBuffer(component.modes[m].name);
        if (component.modes[m].codecs) ZUVPlugInEngine_memFree(entry, component.modes[m].codecs);
    }
    if (component.modes) ZUVPlugInEngine_memFree(entry, component.modes);
    component.modes = nullptr;
    component.modeCount = 0;
}

// A component record; false when the device's modes do not read.
bool readComponent(ZUVPlugInEntry *entry, const OutputDevice &device, MovieOutputComponent &record) {
    // Zeroed first, so that a record refused at any later step can be dropped without freeing
    // anything.
    record = MovieOutputComponent{};
    const std::vector<uint8_t> list = device.displayModeList();
    ZUVAtomContainerRef container = nullptr;
    if (list.empty() || ZUVAtomContainerCreateWithBytes(list.data(), list.size(), &container)) return false;
    ZUVCSQTAtom root{};
    ZUVCSQTAtom *atoms = nullptr;
    uint32_t count = 0;
    // A list without a single display mode atom counts as unreadable, which keeps the allocation
    // below from being asked for zero bytes.
    bool ok = !zuvCSQTAtom_init(&root, 0, container) &&
              !zuvCSQTAtom_enumChildrenWithType(&root, kDisplayModeAtom, &atoms, &count) && count > 0;
    void *memory = nullptr;
    ok = ok && !allocate(entry, uint32_t(count * sizeof(MovieOutputMode)), &memory) && memory;
    if (ok) {
        // The array has room for every atom, but modeCount grows only for modes that read, so the
        // good ones sit together at the front. With three atoms of which the second fails, modes 0
        // and 1 are the first and third atoms. If none reads, the device stays in the list with no
        // modes.
        record.modes = static_cast<MovieOutputMode *>(memory);
        for (uint32_t i = 0; i < count; ++i) {
            MovieOutputMode mode;
            if (readMode(entry, atoms[i], mode)) record.modes[record.modeCount++] = mode;
        }
    }
    // Taken down in reverse order of creation: the atoms, the root over the container, then the
    // container. The modes keep their own copies of names and codecs.
    if (atoms) zuvCSQTAtom_freeArray(atoms, count);
    zuvCSQTAtom_free(&root);
    ZUVAtomContainerRelease(container);
    if (!ok) {
        freeModes(entry, record);
        return false;
    }
    // The record gets its own copy of the device, because the one passed in belongs to the list
    // that beginEnumDevices drops on return. freeComponent deletes the copy.
    record.component = new OutputDevice(device);
    record.description = device.description();
    const std::string &name = device.name();
    // One byte more than the name is requested and only the name is copied, so the terminator is
    // the zero already in the block. If the allocation fails, the device is still listed, with a
    // null name.
    if (!allocate(entry, uint32_t(name.size() + 1), &memory) && memory) {
        std::memcpy(memory, name.data(), name.size());
        record.name = static_cast<char *>(memory);
    }
    return true;
}

// Undoes readComponent. The final reset clears the freed pointers, so the record can be passed in
// again without a double free.
void freeComponent(ZUVPlugInEntry *entry, MovieOutputComponent &component) {
    freeModes(entry, component);
    if (component.name) ZUVPlugInEngine_memFree(entry, component.name);
    delete component.component;
    component = MovieOutputComponent{};
}

// Frees each record before the array that holds them, then leaves the locals as they are before an
// enumeration. That makes it fit for beginEnumDevices, endEnumDevices and freeInstance alike, with
// or without a list.
void freeComponents(ZUVPlugInEntry *entry, MovieOutputLocals &l) {
    for (uint32_t c = 0; c < l.componentCount; ++c)
        freeComponent(entry, l.components[c]);
    if (l.components) ZUVPlugInEngine_memFree(entry, l.components);
    l.components = nullptr;
    l.componentCount = 0;
}

// Builds the device list that enumDevice and startSession index into. Device ids hold positions in
// this list, so an id from an earlier list may name another device after a new call.
ZUVErr beginEnumDevices(ZUVPlugInEntry *entry) {
    MovieOutputLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    // The old list goes before the search, so a call that finds nothing leaves no list, and
    // enumDevice then answers with a parameter error.
    freeComponents(entry, *l);
    // Zeros stand in all fields but the type, so the search asks for video output devices by type
    // alone.
    const auto devices = OutputDevice::find({kOutputDeviceType, 0, 0, 0, 0});
    std::vector<MovieOutputComponent> records;
    for (const auto &device : devices) {
        MovieOutputComponent record;
        // A device that does not read is skipped and takes no component index.
        if (readComponent(entry, *device, record)) records.push_back(record);
    }
    if (records.empty()) return ZUVPLUGIN_NO_VIDEO_DEVICES_ERR;
    void *memory = nullptr;
    const ZUVErr err = allocate(entry, uint32_t(records.size() * sizeof(MovieOutputComponent)), &memory);
    if (err || !memory) {
        // The records have not reached the locals yet, so their names, modes and device copies
        // must be freed here.
        for (auto &record : records)
            freeComponent(entry, record);
        return err ? err : ZUVPLUGIN_MEMALLOC_ERR;
    }
    // Ownership moves with the raw bytes. The vector's records have no destructor that frees
    // anything, so its end leaves the copied pointers valid.
    std::memcpy(memory, records.data(), records.size() * sizeof(MovieOutputComponent));
    l->components = static_cast<MovieOutputComponent *>(memory);
    l->componentCount = uint32_t(records.size());
    return ZUVPLUGIN_NOERR;
}

// Walks all modes of all devices in list order and counts those that show the wanted format;
// m_deviceIndex picks from that count, not from the devices. A device with two matching modes
// therefore takes two indices. A host can raise the index from 0 until
// ZUVPLUGIN_NO_MORE_DEVICES_ERR.
ZUVErr enumDevice(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieOutputLocals *l = localsOf(entry);
    auto p = readParam<MovieOutputEnumDeviceParams>(params, 0);
    if (!l || !l->components) return ZUVPLUGIN_PARAM_ERR;
    ZUVCSVideoFormatDescription wanted;
    // Turns away an invalid format with the core's own error before the search, where it would
    // only look like the end of the list.
    const ZUVErr invalid = zuvCSVideoFormat_getDescription(ZUVCSVideoFormat(p.m_videoFormat), &wanted);
    if (invalid) return invalid;
    int32_t found = 0;
    for (uint32_t c = 0; c < l->componentCount; ++c) {
        const MovieOutputComponent &component = l->components[c];
        for (uint32_t m = 0; m < component.modeCount; ++m) {
            const MovieOutputMode &mode = component.modes[m];
            // Only the first codec is looked at, which is why the id below always carries codec
            // index 0. The count is tested first because codecs is null when there are none.
            if (mode.codecCount == 0 || (mode.codecs[0] != kRawCodec && mode.codecs[0] != k2vuyCodec)) continue;
            const int32_t kind = mode.codecs[0] == kRawCodec ? ZUVCSVideoPixelFormat_RGBA : ZUVCSVideoPixelFormat_2vuy;
            ZUVCSVideoFormat format = 0;
            if (zuvCSVideoFormat_matchFormat(mode.width, mode.height, mode.width, mode.height, mode.frameRate, kind,
                                             &format) ||
                format != ZUVCSVideoFormat(p.m_videoFormat))
                continue;
            // The count goes up for every match, also for those passed over. A negative index
            // never equals it, so the search runs out.
            if (found++ != p.m_deviceIndex) continue;
            // Component 1, mode 0, codec 0 gives 0x010000; component 0, mode 1 gives 0x000100.
            p.m_deviceID = movieOutputDeviceID(c, m, 0);
            // Written before the name is dealt with, so the host gets the id even when its name
            // buffer turns out too small.
            writeParam(params, 0, p);
            if (!p.m_name) return ZUVPLUGIN_NOERR;
            const char *name = component.name ? component.name : "";
            // Leaves room for the terminator: "AJA" fits in 4 bytes, since 3 is not above 3. Sizes
            // below 1 are caught first, as size - 1 would otherwise become a huge unsigned number.
            if (p.m_bufferSize < 1 || std::strlen(name) > size_t(p.m_bufferSize - 1))
                return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
            std::memcpy(p.m_name, name, std::strlen(name) + 1);
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_NO_MORE_DEVICES_ERR;
}

// Stops and deletes the output and clears all session fields. Without a session it only clears
// them again, so it may be called at any time.
void endSession(MovieOutputLocals &l) {
    if (l.output) {
        l.output->end();
        delete l.output;
    }
    l.output = nullptr;
    // The clock is the output under a second name, so it is dropped here and not deleted.
    l.clock = nullptr;
    l.sequence = 0;
    // The session's records share their pointers with the device list, which owns them; they are
    // blanked, never freed.
    l.sessionComponent = MovieOutputComponent{};
    l.sessionMode = MovieOutputMode{};
    l.sessionCodec = 0;
}

// Opens the output that m_deviceID names, puts it in the chosen mode and tells the host which
// plug-in instance gives the time. Needs the list from beginEnumDevices.
ZUVErr startSession(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieOutputLocals *l = localsOf(entry);
    auto p = readParam<MovieOutputStartSessionParams>(params, 0);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    // A session still running ends first: its output would stay open otherwise.
    endSession(*l);
    // Splits the id as movieOutputDeviceID packs it: 0x000101 is component 0, mode 1, codec 1.
    // Each part is checked against the list below before it is used as an index.
    const uint32_t c = uint32_t(p.m_deviceID >> 16) & 0xFF, m = uint32_t(p.m_deviceID >> 8) & 0xFF,
                   codec = uint32_t(p.m_deviceID) & 0xFF;
    if (!l->components || c >= l->componentCount) return ZUVPLUGIN_PARAM_ERR;
    const MovieOutputComponent &component = l->components[c];
    if (m >= component.modeCount || codec >= component.modes[m].codecCount) return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
    // These are shallow copies. The codec is copied by value, so outputFrame does not reach into
    // the list.
    l->sessionComponent = component;
    l->sessionMode = component.modes[m];
    l->sessionCodec = component.modes[m].codecs[codec];

    auto output = OutputDevice::openDefault(component.description.componentType,
                                            component.description.componentSubType);
    if (!output) return ZUVPLUGIN_INVALID_VIDEO_OUTPUT_ERR;
    // The locals own the output from here. On an error before sequence is set, outputFrame sends
    // nothing, and the next endSession ends and deletes the output.
    l->output = output.release();
    l->output->setClientName("Quorvane");
    if (l->output->setDisplayMode(l->sessionMode.modeID) || l->output->begin())
        return ZUVPLUGIN_INVALID_VIDEO_OUTPUT_ERR;
    ZUVCSImageDescription image;
    const ZUVErr err = zuvCSVideoFormat_getImageDescription(ZUVCSVideoFormat(p.m_videoFormat), &image);
    if (err) return err;
    // The sequence draws frames of the description's size in the session's codec.
    if (image.width <= 0 || image.height <= 0) return ZUVPLUGIN_INVALID_VIDEO_OUTPUT_ERR;
    // Opens the gate in outputFrame, only after the mode is set, the output has begun and the
    // image size has proved usable.
    l->sequence = 1;

    if (l->output->hasClock()) {
        l->clock = l->output;
        // The host is given this same instance as the clock and asks it through getTime and
        // getScale.
        p.m_clockPlugin = entry;
    } else {
        ZUVPlugInEntry *clock = nullptr;
        // The new clock instance is not kept in the locals, so endSession does not touch it;
        // whoever receives it through m_clockPlugin has to free it.
        const ZUVErr clockErr =
            ZUVPlugInEngine_createPlugInInstanceByName(entry->m_engine, "MovieClockPlugIn", &clock);
        if (clockErr) return clockErr;
        p.m_clockPlugin = clock;
    }
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Sends one frame in the session's codec. Without a running session, or when the buffer cannot be
// locked, the frame is passed over and the call still pauses and succeeds; only a missing buffer
// or missing locals is an error.
ZUVErr outputFrame(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieOutputLocals *l = localsOf(entry);
    const auto p = readParam<MovieOutputFrameParams>(params, 0);
    if (!l || !p.m_pixelBuffer) return ZUVPLUGIN_PARAM_ERR;
    // Held to the end of the function, so the pixels stay locked through the send and the pause.
    zuv::media::PixelBufferLock lock(p.m_pixelBuffer);
    if (l->output && l->sequence && lock.locked())
        l->output->sendFrame(lock.bytes(),
                             ZUVPixelBufferGetBytesPerRow(p.m_pixelBuffer) * size_t(ZUVPixelBufferGetHeight(p.m_pixelBuffer)),
                             l->sessionCodec);
    // usleep counts in microseconds, so the host's thread is held for at least 5 ms per frame.
    usleep(kFramePause);
    return ZUVPLUGIN_NOERR;
}

// Answers only while the session's output has a clock of its own. In a session timed by the clock
// plug-in, l->clock is null and the host must ask that instance.
ZUVErr getTime(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieOutputLocals *l = localsOf(entry);
    if (!l || !l->clock) return ZUVPLUGIN_PARAM_ERR;
    writeParam(params, 0, MovieOutputTimeParams{int64_t(l->clock->clockTime())});
    return ZUVPLUGIN_NOERR;
}

// Ticks per second for the values of getTime, under the same condition.
ZUVErr getScale(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieOutputLocals *l = localsOf(entry);
    if (!l || !l->clock) return ZUVPLUGIN_PARAM_ERR;
    writeParam(params, 0, MovieOutputScaleParams{int64_t(l->clock->clockTimeScale())});
    return ZUVPLUGIN_NOERR;
}

// Short names for the tables below.
#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc noParams[] = {ZUVPLUGIN_PARAMS_END};
// The rows follow the packed record member by member, sizes included: 4 + 4 + 8 + 4 + 8 makes the
// 28 bytes of MovieOutputEnumDeviceParams. A change to the struct has to be made here too.
ZUVPlugInParamDesc enumDeviceParams[] = {
    PARAM(FOURCC('v', 'f', 'o', 'r'), "m_videoFormat", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('d', 'e', 'v', 'i'), "m_deviceIndex", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarString, 8, 2, nullptr),
    PARAM(FOURCC('b', 'u', 'f', 's'), "m_bufferSize", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('d', 'e', 'i', 'd'), "m_deviceID", kZUVPlugInVarInt64, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc startSessionParams[] = {
    PARAM(FOURCC('v', 'f', 'o', 'r'), "m_videoFormat", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('b', 'u', 'f', 'f'), "m_bufferedFrames", kZUVPlugInVarInt32, 4, 0, nullptr),
    PARAM(FOURCC('d', 'e', 'i', 'd'), "m_deviceID", kZUVPlugInVarInt64, 8, 0, nullptr),
    PARAM(FOURCC('c', 'l', 'c', 'k'), "m_clockPlugin", kZUVPlugInVarPlugIn, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by preflightFrame and outputFrame, which take the same record.
ZUVPlugInParamDesc frameParams[] = {
    PARAM(FOURCC('p', 'i', 'x', 'l'), "m_pixelBuffer", kZUVPlugInVarPixelBuffer, 8, 0, nullptr),
    PARAM(FOURCC('d', 'r', 'o', 'p'), "m_framesDropped", kZUVPlugInVarInt32, 4, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc timeParams[] = {
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_time", kZUVPlugInVarInt64, 8, 1, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc scaleParams[] = {
    PARAM(FOURCC('s', 'c', 'a', 'l'), "m_scale", kZUVPlugInVarInt64, 8, 1, nullptr), ZUVPLUGIN_PARAMS_END};

ZUVErr endEnumDevices(ZUVPlugInEntry *entry) {
    if (MovieOutputLocals *l = localsOf(entry)) freeComponents(entry, *l);
    return ZUVPLUGIN_NOERR;
}

ZUVErr answerEndSession(ZUVPlugInEntry *entry) {
    if (MovieOutputLocals *l = localsOf(entry)) endSession(*l);
    return ZUVPLUGIN_NOERR;
}

// Ends a session and frees a list the host may have left behind; both steps do nothing when there
// is none.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    if (MovieOutputLocals *l = localsOf(entry)) {
        endSession(*l);
        freeComponents(entry, *l);
    }
    return ZUVPLUGIN_NOERR;
}

// Accepts every frame without looking at it; the checks are made in outputFrame.
ZUVErr preflightFrame(ZUVPlugInEntry *, ZUVPlugInParams *) {
    return ZUVPLUGIN_NOERR;
}

// Joins selectors to handlers. onEntry adapts the handlers that take no parameters. A new selector
// needs a row here and one in ZUVPlugIn_selectors, which is what the host sees.
const Route kRoutes[] = {
    {kMovieOutputBeginEnumDevices, onEntry<beginEnumDevices>},
    {kMovieOutputEndEnumDevices, onEntry<endEnumDevices>},
    {kMovieOutputEnumDevice, enumDevice},
    {kMovieOutputStartSession, startSession},
    {kMovieOutputEndSession, onEntry<answerEndSession>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kMovieOutputPreflightFrame, preflightFrame},
    {kMovieOutputOutputFrame, outputFrame},
    {kMovieOutputGetTime, getTime},
    {kMovieOutputGetScale, getScale},
};

} // namespace

extern "C" {

// The locals' size is given here for the engine, and the handlers read that memory as
// MovieOutputLocals.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('V', 'O', 'U', 'T'),
    ZUV_FOURCC('Q', 'T', 'V', 'O'),
    0,
    0,
    sizeof(MovieOutputLocals),
    {0xCC, 0x9A, 0x3D, 0xBE, 0x20, 0x7D, 0x11, 0xDF, 0xA5, 0xC6, 0x00, 0x25, 0x00, 0xEE, 0x36, 0x81},
    "MovieOutputPlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kMovieOutputBeginEnumDevices, "beginEnumDevices", noParams,
                           ZUVPLUGIN_NO_PARAMS_SIZE, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kMovieOutputEndEnumDevices, "endEnumDevices", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           nullptr),
    ZUVPLUGIN_ROW(kMovieOutputEnumDevice, "enumDevice", enumDeviceParams, MovieOutputEnumDeviceParams,
                  nullptr),
    ZUVPLUGIN_ROW(kMovieOutputStartSession, "startSession", startSessionParams, MovieOutputStartSessionParams,
                  nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kMovieOutputEndSession, "endSession", noParams, ZUVPLUGIN_NO_PARAMS_SIZE, nullptr),
    ZUVPLUGIN_ROW(kMovieOutputPreflightFrame, "preflightFrame", frameParams, MovieOutputFrameParams, nullptr),
    ZUVPLUGIN_ROW(kMovieOutputOutputFrame, "outputFrame", frameParams, MovieOutputFrameParams, nullptr),
    ZUVPLUGIN_ROW(kMovieOutputGetTime, "getTime", timeParams, MovieOutputTimeParams, nullptr),
    ZUVPLUGIN_ROW(kMovieOutputGetScale, "getScale", scaleParams, MovieOutputScaleParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
