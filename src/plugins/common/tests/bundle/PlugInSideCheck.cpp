// The smallest bundle on the plug-in side library: a description with a zero
// UUID (filled in by 'tpin'), the standard rows and one own selector.
#include "ZUVPlugInDispatch.h"
#include "ZUVPlugInSide.h"

namespace {
constexpr uint32_t kAdd = ZUV_FOURCC('a', 'd', 'd', ' ');
constexpr uint32_t kFail = ZUV_FOURCC('f', 'a', 'i', 'l');
// A selector the dispatch knows but the table does not list.
constexpr uint32_t kHidden = ZUV_FOURCC('h', 'i', 'd', 'n');

ZUVPlugInParamDesc addParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', ' ', ' ', ' '), "m_a", kZUVPlugInVarInt32, 4, 0, "first term"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', ' ', ' ', ' '), "m_b", kZUVPlugInVarInt32, 4, 0, "second term"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'u', 'm', ' '), "m_sum", kZUVPlugInVarInt64, 8, 1, "their sum"),
    ZUVPLUGIN_PARAMS_END,
};
} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('s', 'i', 'd', 'e'), 0, 16, 8, {}, "PlugInSideCheck",
    "checks the plug-in side library", nullptr};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kAdd, "add", addParams, 16, "adds two numbers"),
    ZUVPLUGIN_SELECTOR_ROW(kFail, "fail", ZUVPlugIn_empty_params, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "answers with an error"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    using namespace zuv::plugin;
    switch (selector) {
    case kAdd:
        ZUVPlugIn_stamp(params);
        writeParam<int64_t>(params, 8, int64_t(readParam<int32_t>(params, 0)) + readParam<int32_t>(params, 4));
        return ZUVPLUGIN_NOERR;
    case kFail: ZUVPlugIn_stamp(params); return ZUVPLUGIN_DEVICE_FAILED_ERR;
    case kHidden: ZUVPlugIn_stamp(params); return ZUVPLUGIN_NOERR;
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
