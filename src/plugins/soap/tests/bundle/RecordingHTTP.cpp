// A test bundle that answers as "HTTP": it records every selector call with
// the texts of its first two slots, can be told to fail the n-th call of a
// selector, and hands a set text back from 'ccos' in its managed memory.
#include "plugins/soap/tests/bundle/RecordingHTTP.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <string>

using namespace zuv::plugin;

namespace {

// Stands in for the "HTTP" plug-in: ZUVPlugIn_dispatch passes selectors through kRoutes, and the
// HTTP ones all end in record, which writes a log line or returns the chosen failure. The log, the
// answer and the failure settings are globals, shared by all instances of the bundle. A test first
// calls control, which clears the log and the call count, then runs the code under test and
// fetches the log with readLog.
std::string g_log;
uint32_t g_failSelector = 0;
uint32_t g_failCall = 0; // 1-based count of calls of that selector
ZUVErr g_failCode = 0;
uint32_t g_calls = 0;
std::string g_answer;
bool g_noText = false;

// Slots count from 1 and are 8 bytes wide, so slot 3 is read at offset 16. Use it only for slots
// that hold a C string or null.
const char *text(ZUVPlugInParams *params, uint32_t slot) {
    const char *value = readParam<const char *>(params, 8 * (slot - 1));
    return value ? value : "(none)";
}

// Unpacks the code from its highest byte down, so the name reads in the order it is written in the
// header.
std::string name(uint32_t selector) {
    std::string out(4, ' ');
    for (int i = 0; i < 4; ++i) out[size_t(i)] = char(selector >> (24 - 8 * i));
    return out;
}

ZUVErr record(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    // The count rises only for the chosen selector, as && stops at a mismatch. With m_failCall 2,
    // the first call is logged, the second returns the code without a log line, and the third is
    // logged again.
    if (selector == g_failSelector && ++g_calls == g_failCall) return g_failCode;
    g_log += name(selector);
    if (selector == kRecordingHTTPCreateRequest)
        g_log += std::string(" ") + text(params, 1) + " " + text(params, 2) + " " + text(params, 3) + " " +
                 text(params, 4);
    if (selector == kRecordingHTTPSetHeaderField) g_log += std::string(" ") + text(params, 1) + "=" + text(params, 2);
    g_log += "\n";
    // The call is already in the log here, even if no text follows or the allocation fails. With
    // g_noText the slot is left untouched and the call still succeeds.
    if (selector == kRecordingHTTPCopyBodyString && !g_noText) {
        void *copy = nullptr;
        // One byte more than the text, for the terminator that memcpy takes along.
        ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(g_answer.size() + 1), &copy, __FILE__, __LINE__);
        if (err != ZUVPLUGIN_NOERR) return err;
        std::memcpy(copy, g_answer.c_str(), g_answer.size() + 1);
        writeParam(params, 0, copy);
    }
    return ZUVPLUGIN_NOERR;
}

// Every block is four 8-byte slots, as the "HTTP" bundle's.
#pragma pack(push, 1)
struct SlotParams {
    void *m_slot1, *m_slot2, *m_slot3, *m_slot4;
};
#pragma pack(pop)
// The text helper's offsets of 8 * (slot - 1) depend on this unpadded layout.
static_assert(sizeof(SlotParams) == 32);

ZUVPlugInParamDesc slotParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '1'), "m_slot1", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '2'), "m_slot2", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '3'), "m_slot3", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '4'), "m_slot4", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr control(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    const RecordingHTTPControl c = readParam<RecordingHTTPControl>(params, 0);
    g_failSelector = c.m_failSelector;
    g_failCall = c.m_failCall;
    g_failCode = c.m_failCode;
    g_calls = 0;
    // Copied, so the caller's string need not outlive the call.
    g_answer = c.m_answer ? c.m_answer : "";
    g_noText = c.m_noText != 0;
    g_log.clear();
    return ZUVPLUGIN_NOERR;
}

ZUVErr readLog(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    // Hands out the log's own buffer, not a copy: it must not be freed, and the next recorded call
    // or control may invalidate it. Reading adds no line to the log.
    writeParam(params, 0, g_log.c_str());
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kRecordingHTTPCreateRequest, record},  {kRecordingHTTPSetHeaderField, record},
    {kRecordingHTTPSend, record},           {kRecordingHTTPReceive, record},
    {kRecordingHTTPCopyBodyString, record}, {kRecordingHTTPControl, control},
    {kRecordingHTTPReadLog, readLog},
};

} // namespace

extern "C" {

// Callers find the bundle by this name, although its folder is installed as RecordingHTTP.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('N', 'E', 'T', ' '),
    ZUV_FOURCC('r', 'h', 't', 'p'),
    0,
    0,
    0,
    {0},
    "HTTP",
    nullptr,
    nullptr,
};

// A selector needs a row here to describe its block and an entry in kRoutes to name its handler.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kRecordingHTTPCreateRequest, "createRequest", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPSetHeaderField, "setHeaderField", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPSend, "send", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPReceive, "receive", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPCopyBodyString, "copyBodyString", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPControl, "control", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingHTTPReadLog, "readLog", slotParams, SlotParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
