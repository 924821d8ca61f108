// The test plug-in's 'srvc' selector: uses the engine's services to plug-ins
// (managed memory, variables, whole-file reads) from inside a plug-in, so the
// tests see them as a plug-in does.
#include "core/tests/plugins/TestPlugInServices.h"

#include <cstring>

namespace {

// An unpacked copy, not an overlay. With 8-byte pointers the compiler puts text at offset 8, while
// the packed parameters have it at 4, so casting the parameter bytes to this type would read wrong
// values.
struct ServicesParams {
    int32_t op;
    const char *text;
    void *address;
    int32_t value;
};

// Copies field by field from the packed offsets 0, 4, 12 and 20, which add up to the 24 bytes of
// kTestServicesParamsSize. memcpy also works where a pointer is not aligned.
ServicesParams readParams(const ZUVPlugInParams *params) {
    ServicesParams p;
    const uint8_t *at = reinterpret_cast<const uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
    std::memcpy(&p.op, at, 4);
    std::memcpy(&p.text, at + 4, 8);
    std::memcpy(&p.address, at + 12, 8);
    std::memcpy(&p.value, at + 20, 4);
    return p;
}

// Writes back only the two fields that can carry a result; op and text stay as the caller set
// them.
void writeResults(ZUVPlugInParams *params, void *address, int32_t value) {
    uint8_t *at = reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE;
    std::memcpy(at + 12, &address, 8);
    std::memcpy(at + 20, &value, 4);
}

} // namespace

// Order and sizes here fix the offsets used by readParams and writeResults, so the three change
// together, along with kTestServicesParamsSize.
ZUVPlugInParamDesc testServicesParams[] = {
    {ZUV_FOURCC('o', 'p', ' ', ' '), "m_op", kZUVPlugInVarInt32, 4, 0, "what to do", 0, 0},
    {ZUV_FOURCC('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 8, 0, "a path", 0, 0},
    {ZUV_FOURCC('a', 'd', 'd', 'r'), "m_address", kZUVPlugInVarPointer, 8, 2, "a block or variable", 0, 0},
    {ZUV_FOURCC('v', 'a', 'l', 'u'), "m_value", kZUVPlugInVarInt32, 4, 2, "a number", 0, 0},
    {0, nullptr, 0, 0, 0, nullptr, 0, 0},
};

// Runs one service per call. address and value start as the caller's own, so an operation that
// sets neither hands them back unchanged.
ZUVErr testServices(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const ServicesParams in = readParams(params);
    void *address = in.address;
    int32_t value = in.value;
    ZUVErr err = ZUVPLUGIN_NOERR;
    switch (in.op) {
    case kTestServicesLeak: { // two blocks the plug-in never gives back
        void *second = nullptr;
        err = ZUVPlugInEnginePrv_memAlloc(entry, 10, &address, __FILE__, __LINE__);
        // Only the first block's address is reported; the second is known to the engine alone.
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEnginePrv_memAlloc(entry, 20, &second, __FILE__, __LINE__);
        break;
    }
    case kTestServicesFree: err = ZUVPlugInEngine_memFree(entry, in.address); break;
    case kTestServicesPublish: { // "level" (int32, ID 1) and "title" (string of 8, ID 2)
        ZUVPlugInVariable *level = nullptr, *title = nullptr;
        err = ZUVPlugInEngine_allocVarInt32(entry, 1, "level", "the plug-in's level", &level);
        if (err == ZUVPLUGIN_NOERR)
            err = ZUVPlugInEngine_allocVarString(entry, 2, "title", "the plug-in's title", &title, 8);
        address = level;
        break;
    }
    case kTestServicesReadLevel: {
        ZUVPlugInVariable *level = nullptr;
        err = ZUVPlugInEngine_findVariableByName(entry, "level", &level);
        // If the lookup fails, value keeps the number the caller passed in.
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_getVarInt32(entry, level, &value);
        break;
    }
    case kTestServicesReadFile: {
        uint32_t length = 0;
        err = ZUVPlugInEngine_readFile(entry, in.text, 1, &address, &length);
        value = int32_t(length);
        break;
    }
    default: err = ZUVPLUGIN_PARAM_ERR;
    }
    // Reached on every path, so even an unknown op returns its error with results and stamp filled
    // in.
    writeResults(params, address, value);
    params->m_stamp = ZUVPLUGIN_STAMP;
    return err;
}
