// The smallest bundle on the plug-in side library: a description with a zero
// UUID (filled in by 'tpin'), the standard rows, own selectors and the
// route-table dispatch.
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

namespace {
constexpr uint32_t kAdd = ZUV_FOURCC('a', 'd', 'd', ' ');
constexpr uint32_t kFail = ZUV_FOURCC('f', 'a', 'i', 'l');
// A selector the dispatch knows but the table does not list.
constexpr uint32_t kHidden = ZUV_FOURCC('h', 'i', 'd', 'n');
// A selector of the table without a route: the bundle's own answer takes it.
constexpr uint32_t kTwice = ZUV_FOURCC('t', 'w', 'i', 'c');

#pragma pack(push, 1)
struct AddParams {
    int32_t m_a, m_b;
    int64_t m_sum; // out
};
#pragma pack(pop)
static_assert(sizeof(AddParams) == 16);

ZUVPlugInParamDesc addParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', ' ', ' ', ' '), "m_a", kZUVPlugInVarInt32, 4, 0, "first term"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', ' ', ' ', ' '), "m_b", kZUVPlugInVarInt32, 4, 0, "second term"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'u', 'm', ' '), "m_sum", kZUVPlugInVarInt64, 8, 1, "their sum"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc twiceParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'a', 'l', 'u'), "m_value", kZUVPlugInVarInt32, 4, 2, "doubled in place"),
    ZUVPLUGIN_PARAMS_END,
};

ZUVErr add(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    auto p = zuv::plugin::readParam<AddParams>(params, 0);
    p.m_sum = int64_t(p.m_a) + p.m_b;
    zuv::plugin::writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}
ZUVErr fail(ZUVPlugInEntry *, ZUVPlugInParams *) {
    return ZUVPLUGIN_DEVICE_FAILED_ERR;
}
ZUVErr hidden(ZUVPlugInEntry *, ZUVPlugInParams *) {
    return ZUVPLUGIN_NOERR;
}

const zuv::plugin::Route kRoutes[] = {{kAdd, add}, {kFail, fail}, {kHidden, hidden}};

ZUVErr answerOwn(ZUVPlugInEntry *, uint32_t selector, ZUVPlugInParams *params) {
    if (selector != kTwice) return ZUVPLUGIN_PARAM_ERR;
    zuv::plugin::writeParam<int32_t>(params, 0, 2 * zuv::plugin::readParam<int32_t>(params, 0));
    return ZUVPLUGIN_NOERR;
}
} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('s', 'i', 'd', 'e'), 0, 16, 8, {}, "PlugInSideCheck",
    "checks the plug-in side library", nullptr};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kAdd, "add", addParams, AddParams, "adds two numbers"),
    ZUVPLUGIN_SELECTOR_ROW(kFail, "fail", ZUVPlugIn_empty_params, ZUVPLUGIN_PAD_PARAMS_SIZE,
                           "answers with an error"),
    ZUVPLUGIN_ROW(kTwice, "twice", twiceParams, int32_t, "doubles a number"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return zuv::plugin::dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
