// A plug-in built several times by the tests, each build with one fault
// chosen by TEST_VARIANT, so that every load check meets a real bundle.
#include "core/tests/plugins/TestPlugInServices.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <atomic>
#include <cstring>
#include <string>

#ifndef TEST_VARIANT
#define TEST_VARIANT 0
#endif
#ifndef TEST_UUID_TAG
// Becomes the last byte of the UUID, so builds of different variants differ: variant 2 gets 3. A
// build can set it by itself, to give two bundles the same UUID or to tell two builds of one
// variant apart.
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
// The selector table then spells out its standard rows by hand, with no self-test row among them.
// Dispatch still answers that selector, so only the table shows the fault.
#define kMissingSelfTest 1
// The extra row has its own code, 'ech2', so the name "echo" is all that collides.
#define kDuplicateName 2
// The description then carries 0x00010011, one below the 0x00010012 of the other variants.
#define kOldVersion 3
// Empty braces make all sixteen UUID bytes zero, and TEST_UUID_TAG has no effect.
#define kZeroUUID 4
// The table and description stay as in the good build; the fault shows only once the selectors are
// queried.
#define kFailQuery 5
// Init returns its error before it counts or stamps anything.
#define kFailInit 6

namespace {

// Locals of an instance: what it has been asked.
struct Locals {
    uint32_t idles;
    uint32_t selfTests;
};
// Dispatch casts m_globals to this type on init, so the size in ZUVPlugIn_identifier must stay
// sizeof(Globals).
struct Globals {
    uint32_t inits;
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

// The size is that of the parameters without their header, and must match the descriptors: 4 + 8 +
// 16 = 28 for echo, 32 + 32 = 64 for raw.
#define ROW(a, b, c, d, name, params, size) ZUVPLUGIN_SELECTOR_ROW(ZUV_FOURCC(a, b, c, d), name, params, size, name)

// No count goes with the list in the description, so the zero marks its end.
const uint32_t protocols[] = {ZUV_FOURCC('p', 'r', 'o', '1'), ZUV_FOURCC('p', 'r', 'o', '2'), 0};

} // namespace

extern "C" {

// A new row goes above the end marker and needs a case in ZUVPlugIn_dispatch, or the call lands in
// ZUVPlugIn_standardDispatch.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
#if TEST_VARIANT == kMissingSelfTest
    ROW('t', 'p', 'i', 'n', "init", ZUVPlugIn_init_params, 4),
    ROW('t', 'p', 'f', 'r', "free", ZUVPlugIn_free_params, 4),
    ROW('t', 'p', 'i', 'd', "identify", ZUVPlugIn_identify_params, 64),
    ROW('t', 'p', 'q', 's', "querySelectors", ZUVPlugIn_query_selectors_params, 8),
    ROW('t', 'p', 'i', 'i', "initInstance", ZUVPlugIn_init_instance_params, 4),
    ROW('t', 'p', 'f', 'i', "freeInstance", ZUVPlugIn_free_instance_params, 4),
    ROW('t', 'p', 'd', 'l', "instanceIdle", ZUVPlugIn_instance_idle_params, 4),
#else
    ZUVPLUGIN_STANDARD_SELECTORS,
#endif
    ROW('e', 'c', 'h', 'o', "echo", echoParams, 28),
    ROW('r', 'a', 'w', ' ', "raw", rawParams, 64),
    ROW('n', 'o', 's', 't', "noStamp", ZUVPlugIn_empty_params, 4),
    ROW('f', 'a', 'i', 'l', "fail", ZUVPlugIn_empty_params, 4),
    ROW('h', 'o', 's', 't', "useHost", ZUVPlugIn_empty_params, 4),
    ROW('s', 'r', 'v', 'c', "services", testServicesParams, kTestServicesParamsSize),
#if TEST_VARIANT == kDuplicateName
    ROW('e', 'c', 'h', '2', "echo", echoParams, 28),
#endif
    ZUVPLUGIN_SELECTORS_END,
};

// The initialisers are positional, so their order must follow the fields of ZUVPlugInDescription.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    TEST_VARIANT == kOldVersion ? 0x00010011u : 0x00010012u,
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    TEST_SUBTYPE,
    ZUV_FOURCC('q', 'u', 'o', 'r'),
    sizeof(Globals),
    sizeof(Locals),
#if TEST_VARIANT == kZeroUUID
    {},
#else
    {0x5A, 0x11, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TEST_UUID_TAG},
#endif
    TEST_PLUGIN_NAME,
    "a plug-in of the engine's tests",
    protocols,
};

} // extern "C"

namespace {

// Asks the host for memory and a file from inside the plug-in.
ZUVErr useHost(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVPlugInEngine *engine = entry->m_engine;
    xplMallocParam alloc = {64, nullptr};
    ZUVErr err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostMalloc, &alloc);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Fills 63 of the 64 bytes with the letter A; the line after the call puts the terminator in
    // the last one. The block is then a valid C string, used below as a path that should not
    // exist.
    xplMemsetParam fill = {alloc.m_result, 0x41, 63, 0, 0};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostMemset, &fill)) != ZUVPLUGIN_NOERR) return err;
    static_cast<char *>(alloc.m_result)[63] = 0;
    // The result starts at -1, so a host that returns success without answering is not taken for
    // one that says 0, no such file.
    ZUVHostFileExistsParams exists = {static_cast<const char *>(alloc.m_result), -1};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostFileExists, &exists)) != ZUVPLUGIN_NOERR)
        return err;
    xplFreeParam release = {alloc.m_result};
    if ((err = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostFree, &release)) != ZUVPLUGIN_NOERR) return err;
    // Looked at only after the block is released, so a wrong answer does not keep the memory.
    if (exists.m_result != 0) return ZUVPLUGIN_UNKNOWN_ERR;
    ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogInfo, "host services answered\n");
    ZUVPlugIn_stamp(params);
    return ZUVPLUGIN_NOERR;
}

} // namespace

// Entry point for every selector. A result code and a stamp are separate signals to the host: most
// cases here stamp on success, while 'nost' and 'fail' deliberately break that pairing.
extern "C" ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    auto *locals = static_cast<Locals *>(entry->m_locals);
    switch (selector) {
    case kZUVPlugInSelectorQuerySelectors:
        if (TEST_VARIANT == kFailQuery) return ZUVPLUGIN_UNKNOWN_ERR;
        return ZUVPlugIn_querySelectors(params);
    case kZUVPlugInSelectorInit:
        if (TEST_VARIANT == kFailInit) return ZUVPLUGIN_DEVICE_FAILED_ERR;
        static_cast<Globals *>(entry->m_globals)->inits++;
        ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorIdle:
        // Without an instance there are no locals; the count is skipped and the call still
        // succeeds.
        if (locals) locals->idles++;
        ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorSelfTest:
        if (locals) locals->selfTests++;
        ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    case ZUV_FOURCC('e', 'c', 'h', 'o'): {
        uint8_t *p = reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
        // The parameters are packed: the int32 at 0, the 8-byte string pointer at 4, the array at
        // 12. Only bytes 12 to 15 are written, and the other 12 bytes of the array keep what the
        // caller put there.
        std::memcpy(p + 12, p, 4);
        ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    case ZUV_FOURCC('r', 'a', 'w', ' '): {
        // shows the host the parameter bytes it received
        uint8_t *p = reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
        // Copied before the callback, so 'copy' holds the bytes as they arrived even if the host
        // changes them through the pointer it gets.
        std::memcpy(p + 32, p, 32);
        ZUVErr err = ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, ZUV_FOURCC('t', 'r', 'a', 'w'), p);
        if (err != ZUVPLUGIN_NOERR) return err;
        ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    // Succeeds without a stamp, so the host sees a call that claims success but was not marked as
    // handled.
    case ZUV_FOURCC('n', 'o', 's', 't'): return ZUVPLUGIN_NOERR;
    // The opposite case: the stamp is set, so the error is plainly the plug-in's own answer.
    case ZUV_FOURCC('f', 'a', 'i', 'l'): ZUVPlugIn_stamp(params); return ZUVPLUGIN_DEVICE_FAILED_ERR;
    case ZUV_FOURCC('h', 'o', 's', 't'): return useHost(entry, params);
    // Stamps for itself, on failure too.
    case kTestServicesSelector: return testServices(entry, params);
    }
    // Selectors with no case above end up here, among them free, identify, initInstance and
    // freeInstance.
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

