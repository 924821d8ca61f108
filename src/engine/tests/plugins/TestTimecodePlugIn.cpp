// A timecode plug-in for the master clock's tests, built as "LtcReader",
// "AJA Video Output" and "ClockTimecodePlugIn". 'tcgc' answers the value a
// test set (a failure when it asked for one); the LTC reader's 'suod' refuses
// audio device 0 and calls the host callback once; the card's 'tes1' always
// succeeds.
#include "engine/tests/plugins/TestTimecodePlugIn.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <atomic>
#include <cstdlib>

using namespace zuv::plugin;

namespace {

#if defined(TEST_TIMECODE_PLUGIN_LtcReader)
// The three builds differ only in this name, which the description at the end carries. Each of
// them therefore answers both set-up selectors as well as 'tcgc'.
constexpr const char *kName = "LtcReader";
#elif defined(TEST_TIMECODE_PLUGIN_AJAVideoOutput)
constexpr const char *kName = "AJA Video Output";
#else
constexpr const char *kName = "ClockTimecodePlugIn";
#endif

constexpr uint32_t kSetUpLTCAudio = ZUV_FOURCC('s', 'u', 'o', 'd');
constexpr uint32_t kSetUpLTCAJA = ZUV_FOURCC('t', 'e', 's', '1');
constexpr uint32_t kGetCurrent = ZUV_FOURCC('t', 'c', 'g', 'c');

// One instance's state; 'tcgc' is called from several threads at once.
struct Locals {
    // Each field is atomic by itself, but nothing locks them as a group. A reader can meet one
    // field from before a change and another from after it.
    std::atomic<uint64_t> value;
    std::atomic<int32_t> fail;
    std::atomic<uint32_t> setUpCalls, deviceID, queries;
    std::atomic<int32_t> callbackAnswer;
};

// The host's function, which setUpAudio calls directly, on the thread that made the set-up call.
typedef int32_t (*HostCallback)(uint32_t selector, void *record);

#pragma pack(push, 1)
// 'suod': the audio device to read LTC on, and the host's callback.
struct SetUpAudioParams {
    uint32_t m_audio_dev_id;
    HostCallback m_callback;
};
// 'tcgc': the current reference time (out).
struct GetCurrentParams {
    uint64_t m_timecode;
};
// 'tes1' takes nothing but the pad.
struct PadParams {
    uint32_t m_pad;
};
#pragma pack(pop)
// Packing puts m_callback at offset 4, right after the id, which makes 4 + 8 = 12 bytes. With the
// natural alignment of a 64-bit build it would sit at offset 8 and the record would take 16.
// setUpAudio reads at offsets 0 and 4, so a changed layout has to change those numbers too.
static_assert(sizeof(SetUpAudioParams) == 12 && sizeof(GetCurrentParams) == 8 && sizeof(PadParams) == 4);

// The rows follow the fields of SetUpAudioParams in order and size, 4 and then 8 bytes. The
// descriptions and the packed records are written separately and have to be kept in step by hand.
ZUVPlugInParamDesc setUpAudioParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'v', 'i', 'd'), "m_audio_dev_id", kZUVPlugInVarInt32, 4, 0, "audio device id"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'a', 'l', 'l'), "m_callback", kZUVPlugInVarUser, 8, 0, "callback"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getCurrentParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 1, "timecode"),
    ZUVPLUGIN_PARAMS_END,
};

// 8 + 4 bytes, the packed layout of TestTimecodeSetParams.
ZUVPlugInParamDesc testSetParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'a', 'l', 'u'), "value", kZUVPlugInVarInt64, 8, 0, "timecode value"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('f', 'a', 'i', 'l'), "fail", kZUVPlugInVarInt32, 4, 0, "fail the queries"),
    ZUVPLUGIN_PARAMS_END,
};
// Four values of 4 bytes, in the field order of TestTimecodeGetParams.
ZUVPlugInParamDesc testGetParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'e', 't', 'u'), "setUpCalls", kZUVPlugInVarInt32, 4, 1, "set-up calls"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'v', 'i', 'd'), "deviceID", kZUVPlugInVarInt32, 4, 1, "audio device id"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'a', 'l', 'l'), "callbackAnswer", kZUVPlugInVarInt32, 4, 1, "callback answer"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('q', 'u', 'e', 'r'), "queries", kZUVPlugInVarInt32, 4, 1, "queries"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr setUpAudio(Locals *locals, ZUVPlugInParams *params) {
    const auto deviceID = readParam<uint32_t>(params, 0);
    const auto callback = readParam<HostCallback>(params, 4);
    // Refused before anything is stored, so a failed call leaves the device id, the callback's
    // answer and the call count of an earlier success readable through testGet.
    if (!locals || deviceID == 0 || !callback) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    locals->deviceID = deviceID;
    // The answer is only recorded and does not change the result of the set-up. The id is stored
    // before this call and the count raised after it, so a callback that looks at the state sees
    // the new id with the old count.
    locals->callbackAnswer = callback(ZUV_FOURCC('l', 't', 'v', 'a'), nullptr);
    locals->setUpCalls.fetch_add(1);
    return ZUVPLUGIN_NOERR;
}

// Shares setUpCalls with setUpAudio, so the count alone does not tell which of the two selectors
// ran. The device id and the callback's answer stay as they were.
ZUVErr setUpCard(Locals *locals) {
    if (!locals) return ZUVPLUGIN_DEVICE_OPEN_ERR;
    locals->setUpCalls.fetch_add(1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getCurrent(Locals *locals, ZUVPlugInParams *params) {
    if (!locals) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    // Counted before the failure check, so queries that are made to fail count as well.
    locals->queries.fetch_add(1);
    // The environment is looked up at each query, so setting or clearing the variable acts on
    // running instances. Its presence is enough: even an empty value makes the query fail. On
    // failure the caller's timecode is left unwritten.
    if (locals->fail.load() || std::getenv(kTestTimecodeFailEnvironment)) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    writeParam<uint64_t>(params, 0, locals->value.load());
    return ZUVPLUGIN_NOERR;
}

ZUVErr testSet(Locals *locals, ZUVPlugInParams *params) {
    const auto p = readParam<TestTimecodeSetParams>(params, 0);
    // The value goes in before the flag, while getCurrent reads the flag before the value. A query
    // that sees a failure just lifted therefore finds the new value, not the one from before.
    locals->value = p.value;
    locals->fail = p.fail;
    return ZUVPLUGIN_NOERR;
}

ZUVErr testGet(Locals *locals, ZUVPlugInParams *params) {
    // Four separate loads, not one snapshot: a query running at the same time may or may not be in
    // the count.
    writeParam(params, 0,
               TestTimecodeGetParams{locals->setUpCalls.load(), locals->deviceID.load(),
                                     locals->callbackAnswer.load(), locals->queries.load()});
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(Locals *locals) {
    // 0 could be a real answer of the callback, so -1 marks that it has not been called yet.
    if (locals) locals->callbackAnswer = -1;
    return ZUVPLUGIN_NOERR;
}

// Ties each selector to its handler. A new selector needs a route here and a row in
// ZUVPlugIn_selectors, which describes its record.
const Route kRoutes[] = {
    {kSetUpLTCAudio, onLocals<Locals, setUpAudio>},
    {kSetUpLTCAJA, onLocals<Locals, setUpCard>},
    {kGetCurrent, onLocals<Locals, getCurrent>},
    {kTestTimecodeSet, onLocals<Locals, testSet>},
    {kTestTimecodeGet, onLocals<Locals, testGet>},
    {kZUVPlugInSelectorInitInstance, onLocals<Locals, initInstance>},
};

} // namespace

extern "C" {

// The instance size comes from sizeof(Locals), so it follows when a field is added there.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('t', 'c', 'g', 'c'), 0, 0, sizeof(Locals), {}, kName,
    "timecode stand-in of the engine tests", nullptr};

// 'tes1' lists no parameters, yet its record is the 4-byte PadParams.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSetUpLTCAudio, "setUpAudio", setUpAudioParams, SetUpAudioParams, "reads LTC on an audio input"),
    ZUVPLUGIN_ROW(kSetUpLTCAJA, "setUpCard", ZUVPlugIn_empty_params, PadParams, "reads LTC on the card"),
    ZUVPLUGIN_ROW(kGetCurrent, "getCurrent", getCurrentParams, GetCurrentParams, "the current reference time"),
    ZUVPLUGIN_ROW(kTestTimecodeSet, "testSet", testSetParams, TestTimecodeSetParams, "sets the answer"),
    ZUVPLUGIN_ROW(kTestTimecodeGet, "testGet", testGetParams, TestTimecodeGetParams, "what set-up received"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
