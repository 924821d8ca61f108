// A plug-in built several times by the tests, each build with one fault
// chosen by TEST_VARIANT, so that every load check meets a real bundle.
#include "TestPlugInServices.h"
#include "ZUVPlugInEngine.h"

#include <atomic>
#include <cstring>
#include <string>

#ifndef TEST_VARIANT
#define TEST_VARIANT 0
#endif
#ifndef TEST_UUID_TAG
#define TEST_UUID_TAG (TEST_VARIANT + 1)
#endif
#ifndef TEST_SUBTYPE
#define TEST_SUBTYPE 0
#endif
#ifndef TEST_PLUGIN_NAME
#define TEST_PLUGIN_NAME "Test PlugIn"
#endif

// The variants (macros, since the preprocessor chooses the table rows).
#define kGood 0
#define kMissingSelfTest 1
#define kDuplicateName 2
#define kOldVersion 3
#define kZeroUUID 4
#define kFailQuery 5
#define kFailInit 6

namespace {

// Locals of an instance: what it has been asked.
struct Locals {
    uint32_t idles;
    uint32_t selfTests;
};
struct Globals {
    uint32_t inits;
};

ZUVPlugInParamDesc padParams[] = {
    {ZUV_FOURCC('p', 'a', 'd', ' '), "m_pad", kZUVPlugInVarArray, 4, 0, nullptr, 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};
ZUVPlugInParamDesc identifyParams[] = {
    {ZUV_FOURCC('v', 'e', 'r', 's'), "m_version", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('t', 'y', 'p', 'e'), "m_type", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('s', 'u', 'b', 't'), "m_sub_type", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('i', 'm', 'p', 'l'), "m_implementor", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('g', 'l', 'o', 'b'), "m_globals_size", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('l', 'o', 'c', 'a'), "m_locals_size", kZUVPlugInVarInt32, 4, 1, nullptr, 0, 0},
    {ZUV_FOURCC('u', 'u', 'i', 'd'), "m_uuid", kZUVPlugInVarArray, 16, 1, nullptr, 0, 0},
    {ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarString, 8, 1, nullptr, 0, 0},
    {ZUV_FOURCC('d', 'e', 's', 'c'), "m_description", kZUVPlugInVarString, 8, 1, nullptr, 0, 0},
    {ZUV_FOURCC('p', 'r', 'o', 't'), "m_protocols", kZUVPlugInVarString, 8, 1, nullptr, 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};
ZUVPlugInParamDesc querySelectorsParams[] = {
    {ZUV_FOURCC('s', 'e', 'l', 'e'), "m_selectors", kZUVPlugInVarPointer, 8, 1, nullptr, 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};
// 'echo' takes {int32, string, 16 bytes} and copies the int32 into the last bytes
ZUVPlugInParamDesc echoParams[] = {
    {ZUV_FOURCC('n', 'u', 'm', 'b'), "m_number", kZUVPlugInVarInt32, 4, 0, "a number", 0, 0},
    {ZUV_FOURCC('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 8, 0, "a text", 0, 0},
    {ZUV_FOURCC('b', 'y', 't', 'e'), "m_bytes", kZUVPlugInVarArray, 16, 1, "the answer", 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};
// 'raw ' hands the first 32 bytes of its parameters back into 'copy'
ZUVPlugInParamDesc rawParams[] = {
    {ZUV_FOURCC('r', 'a', 'w', ' '), "m_raw", kZUVPlugInVarArray, 32, 0, nullptr, 0, 0},
    {ZUV_FOURCC('c', 'o', 'p', 'y'), "m_copy", kZUVPlugInVarArray, 32, 1, nullptr, 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};

#define ROW(a, b, c, d, name, params, size) {ZUV_FOURCC(a, b, c, d), name, params, size, name, 0, 0}

ZUVPlugInSelector selectorTable[] = {
    ROW('t', 'p', 'i', 'n', "init", padParams, 4),
    ROW('t', 'p', 'f', 'r', "free", padParams, 4),
    ROW('t', 'p', 'i', 'd', "identify", identifyParams, 64),
    ROW('t', 'p', 'q', 's', "querySelectors", querySelectorsParams, 8),
    ROW('t', 'p', 'i', 'i', "initInstance", padParams, 4),
    ROW('t', 'p', 'f', 'i', "freeInstance", padParams, 4),
    ROW('t', 'p', 'd', 'l', "instanceIdle", padParams, 4),
#if TEST_VARIANT != kMissingSelfTest
    ROW('t', 'p', 's', 't', "instanceSelfTest", padParams, 4),
#endif
    ROW('e', 'c', 'h', 'o', "echo", echoParams, 28),
    ROW('r', 'a', 'w', ' ', "raw", rawParams, 64),
    ROW('n', 'o', 's', 't', "noStamp", padParams, 4),
    ROW('f', 'a', 'i', 'l', "fail", padParams, 4),
    ROW('h', 'o', 's', 't', "useHost", padParams, 4),
    ROW('s', 'r', 'v', 'c', "services", testServicesParams, kTestServicesParamsSize),
#if TEST_VARIANT == kDuplicateName
    ROW('e', 'c', 'h', '2', "echo", echoParams, 28),
#endif
    {0, nullptr, nullptr, 0, nullptr, 0, 0},
};

const uint32_t protocols[] = {ZUV_FOURCC('p', 'r', 'o', '1'), ZUV_FOURCC('p', 'r', 'o', '2'), 0};

void stamp(ZUVPlugInParams *params) { params->m_stamp = ZUVPLUGIN_STAMP; }

ZUVErr identify(ZUVPlugInParams *params) {
    ZUVPlugInDescription d{};
    d.m_version = TEST_VARIANT == kOldVersion ? 0x00010011 : 0x00010012;
    d.m_type = ZUV_FOURCC('T', 'E', 'S', 'T');
    d.m_sub_type = TEST_SUBTYPE;
    d.m_implementor = ZUV_FOURCC('q', 'u', 'o', 'r');
    d.m_globals_size = sizeof(Globals);
    d.m_locals_size = sizeof(Locals);
    if (TEST_VARIANT != kZeroUUID) {
        const uint8_t uuid[16] = {0x5A, 0x11, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TEST_UUID_TAG};
        std::memcpy(d.m_uuid, uuid, 16);
    }
    d.m_name = TEST_PLUGIN_NAME;
    d.m_description = "a plug-in of the engine's tests";
    d.m_protocols = protocols;
    std::memcpy(params->m_params, &d, sizeof d);
    stamp(params);
    return ZUVPLUGIN_NOERR;
}

// Asks the host for memory and a file from inside the plug-in.
ZUVErr useHost(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVPlugInEngine *engine = entry->m_engine;
    xplMallocParam alloc = {64, nullptr};
    ZUVErr err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostMalloc, &alloc);
    if (err != ZUVPLUGIN_NOERR) return err;
    xplMemsetParam fill = {alloc.m_result, 0x41, 63, 0, 0};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostMemset, &fill)) != ZUVPLUGIN_NOERR) return err;
    static_cast<char *>(alloc.m_result)[63] = 0;
    ZUVHostFileExistsParams exists = {static_cast<const char *>(alloc.m_result), -1};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostFileExists, &exists)) != ZUVPLUGIN_NOERR)
        return err;
    xplFreeParam release = {alloc.m_result};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostFree, &release)) != ZUVPLUGIN_NOERR) return err;
    if (exists.m_result != 0) return ZUVPLUGIN_UNKNOWN_ERR;
    ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogInfo, "host services answered\n");
    stamp(params);
    return ZUVPLUGIN_NOERR;
}

ZUVErr dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    auto *locals = static_cast<Locals *>(entry->m_locals);
    switch (selector) {
    case kZUVPlugInSelectorIdentify: return identify(params);
    case kZUVPlugInSelectorQuerySelectors: {
        if (TEST_VARIANT == kFailQuery) return ZUVPLUGIN_UNKNOWN_ERR;
        ZUVPlugInSelector *table = selectorTable;
        std::memcpy(params->m_params, &table, sizeof table);
        stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVPlugInSelectorInit:
        if (TEST_VARIANT == kFailInit) return ZUVPLUGIN_DEVICE_FAILED_ERR;
        static_cast<Globals *>(entry->m_globals)->inits++;
        stamp(params);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorIdle:
        if (locals) locals->idles++;
        stamp(params);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorSelfTest:
        if (locals) locals->selfTests++;
        stamp(params);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorFree:
    case kZUVPlugInSelectorInitInstance:
    case kZUVPlugInSelectorFreeInstance: stamp(params); return ZUVPLUGIN_NOERR;
    case ZUV_FOURCC('e', 'c', 'h', 'o'): {
        uint8_t *p = reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
        std::memcpy(p + 12, p, 4);
        stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    case ZUV_FOURCC('r', 'a', 'w', ' '): {
        // shows the host the parameter bytes it received
        uint8_t *p = reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
        std::memcpy(p + 32, p, 32);
        ZUVErr err = ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, ZUV_FOURCC('t', 'r', 'a', 'w'), p);
        if (err != ZUVPLUGIN_NOERR) return err;
        stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    case ZUV_FOURCC('n', 'o', 's', 't'): return ZUVPLUGIN_NOERR;
    case ZUV_FOURCC('f', 'a', 'i', 'l'): stamp(params); return ZUVPLUGIN_DEVICE_FAILED_ERR;
    case ZUV_FOURCC('h', 'o', 's', 't'): return useHost(entry, params);
    case kTestServicesSelector: return testServices(entry, params);
    }
    return ZUVPLUGIN_NOERR; // unknown: no stamp
}

// ---- the interface object ------------------------------------------------------------------
struct Interface {
    ZUVPlugIn_functionTable *table;
    std::atomic<uint32_t> references;
};

uint32_t addRef(void *self) { return ++static_cast<Interface *>(self)->references; }
uint32_t release(void *self) {
    auto *object = static_cast<Interface *>(self);
    uint32_t left = --object->references;
    if (left == 0) delete object;
    return left;
}
bool sameUUID(const ZUVUUIDBytes &a, const ZUVUUIDBytes &b) { return std::memcmp(a.byte, b.byte, 16) == 0; }
int32_t queryInterface(void *self, ZUVUUIDBytes iid, void **out) {
    const ZUVUUIDBytes interfaceUUID = ZUVPLUGIN_INTERFACE_UUID_BYTES, unknownUUID = ZUVPLUGIN_IUNKNOWN_UUID_BYTES;
    if (sameUUID(iid, interfaceUUID) || sameUUID(iid, unknownUUID)) {
        addRef(self);
        *out = self;
        return ZUVPLUGIN_S_OK;
    }
    *out = nullptr;
    return ZUVPLUGIN_E_NOINTERFACE;
}

ZUVPlugIn_functionTable functionTable = {nullptr, queryInterface, addRef, release, dispatch};

} // namespace

extern "C" __attribute__((visibility("default"))) void *ZUVPlugIn_factoryFunction(void *, const ZUVUUIDBytes *type) {
    const ZUVUUIDBytes pluginType = ZUVPLUGIN_TYPE_UUID_BYTES;
    if (!type || !sameUUID(*type, pluginType)) return nullptr;
    return new Interface{&functionTable, {1}};
}
