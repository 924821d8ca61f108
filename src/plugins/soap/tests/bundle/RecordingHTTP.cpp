// A test bundle that answers as "HTTP": it records every selector call with
// the texts of its first two slots, can be told to fail the n-th call of a
// selector, and hands a set text back from 'ccos' in its managed memory.
#include "RecordingHTTP.h"

#include "ZUVPlugInEngineMemory.h"
#include "ZUVPlugInDispatch.h"
#include "ZUVPlugInSide.h"

#include <string>

using namespace zuv::plugin;

namespace {

std::string g_log;
uint32_t g_failSelector = 0;
uint32_t g_failCall = 0; // 1-based count of calls of that selector
ZUVErr g_failCode = 0;
uint32_t g_calls = 0;
std::string g_answer;
bool g_noText = false;

const char *text(ZUVPlugInParams *params, uint32_t slot) {
    const char *value = readParam<const char *>(params, 8 * (slot - 1));
    return value ? value : "(none)";
}

std::string name(uint32_t selector) {
    std::string out(4, ' ');
    for (int i = 0; i < 4; ++i) out[size_t(i)] = char(selector >> (24 - 8 * i));
    return out;
}

ZUVErr record(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    if (selector == g_failSelector && ++g_calls == g_failCall) return g_failCode;
    g_log += name(selector);
    if (selector == kRecordingHTTPCreateRequest)
        g_log += std::string(" ") + text(params, 1) + " " + text(params, 2) + " " + text(params, 3) + " " +
                 text(params, 4);
    if (selector == kRecordingHTTPSetHeaderField) g_log += std::string(" ") + text(params, 1) + "=" + text(params, 2);
    g_log += "\n";
    if (selector == kRecordingHTTPCopyBodyString && !g_noText) {
        void *copy = nullptr;
        ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(g_answer.size() + 1), &copy, __FILE__, __LINE__);
        if (err != ZUVPLUGIN_NOERR) return err;
        std::memcpy(copy, g_answer.c_str(), g_answer.size() + 1);
        writeParam(params, 0, copy);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc slotParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '1'), "m_slot1", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '2'), "m_slot2", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '3'), "m_slot3", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', '4'), "m_slot4", kZUVPlugInVarPointer, 8, 2, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

} // namespace

extern "C" {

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

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPCreateRequest, "createRequest", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPSetHeaderField, "setHeaderField", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPSend, "send", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPReceive, "receive", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPCopyBodyString, "copyBodyString", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPControl, "control", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kRecordingHTTPReadLog, "readLog", slotParams, 32, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kRecordingHTTPCreateRequest:
    case kRecordingHTTPSetHeaderField:
    case kRecordingHTTPSend:
    case kRecordingHTTPReceive:
    case kRecordingHTTPCopyBodyString: ZUVPlugIn_stamp(params); return record(entry, selector, params);
    case kRecordingHTTPControl: {
        ZUVPlugIn_stamp(params);
        const RecordingHTTPControl c = readParam<RecordingHTTPControl>(params, 0);
        g_failSelector = c.m_failSelector;
        g_failCall = c.m_failCall;
        g_failCode = c.m_failCode;
        g_calls = 0;
        g_answer = c.m_answer ? c.m_answer : "";
        g_noText = c.m_noText != 0;
        g_log.clear();
        return ZUVPLUGIN_NOERR;
    }
    case kRecordingHTTPReadLog: ZUVPlugIn_stamp(params); writeParam(params, 0, g_log.c_str()); return ZUVPLUGIN_NOERR;
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
