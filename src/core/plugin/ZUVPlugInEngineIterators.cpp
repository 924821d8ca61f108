// Selector tables: counting rows, finding selectors by code and name hash,
// and the check of every selector's parameter descriptors.
#include "ZUVPlugInEnginePrv.h"

namespace {

// The size a descriptor of a type must declare; 0 for any size ('varr'), -1 for an unknown type.
int64_t typeSize(uint32_t type) {
    switch (type) {
    case kZUVPlugInVarBool:
    case kZUVPlugInVarIndex:
    case kZUVPlugInVarFourCC:
    case kZUVPlugInVarInt32:
    case kZUVPlugInVarFloat:
    case kZUVPlugInVarInt8:
    case kZUVPlugInVarInt16:
    case kZUVPlugInVarVideoFormat: return 4;
    case kZUVPlugInVarInt64:
    case kZUVPlugInVarDouble:
    case kZUVPlugInVarTimecode: return 8;
    case kZUVPlugInVarPointer:
    case kZUVPlugInVarString:
    case kZUVPlugInVarDictionary:
    case kZUVPlugInVarUser:
    case kZUVPlugInVarPixelBuffer:
    case kZUVPlugInVarPlugIn: return sizeof(void *);
    case kZUVPlugInVarFloatRect:
    case kZUVPlugInVarIntRect: return 16;
    case kZUVPlugInVarArray: return 0;
    }
    return -1;
}

} // namespace

ZUVErr ZUVPlugInEngine_countPlugInSelectors(ZUVPlugInEntry *entry, uint32_t *outCount) {
    if (!entry || !outCount) return ZUVPLUGIN_PARAM_ERR;
    if (!entry->m_selectorTable) return ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR;
    if (entry->m_selectorCount == 0)
        while (entry->m_selectorTable[entry->m_selectorCount].m_selector != 0) ++entry->m_selectorCount;
    *outCount = entry->m_selectorCount;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_findSelector(ZUVPlugInEntry *entry, uint32_t selector, uint32_t *outIndex) {
    if (!entry || !entry->m_engine) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    if (!entry->m_selectorTable)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    for (uint32_t i = 0; entry->m_selectorTable[i].m_selector != 0; ++i) {
        if (entry->m_selectorTable[i].m_selector == selector) {
            if (outIndex) *outIndex = i;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
}

ZUVErr ZUVPlugInEngine_findSelectorByHash(ZUVPlugInEntry *entry, uint32_t hash, uint32_t *outIndex) {
    if (!entry || !entry->m_engine || !outIndex)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
    if (entry->m_selectorTable) {
        for (uint32_t i = 0; entry->m_selectorTable[i].m_selector != 0; ++i) {
            if (entry->m_selectorTable[i].m_name_hash == hash) {
                *outIndex = i;
                return ZUVPLUGIN_NOERR;
            }
        }
    }
    return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_SELECTOR);
}

ZUVErr ZUVPlugInEnginePrv_initSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInSelector *row) {
    auto fail = [&](ZUVErr err) { return ZUV_REPORT(engine, nullptr, err, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS); };
    if (!engine || !row) return fail(ZUVPLUGIN_PARAM_ERR);
    if (!row->m_params) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
    uint64_t end = ZUVPLUGIN_PARAMS_HEADER_SIZE;
    for (ZUVPlugInParamDesc *desc = row->m_params; desc->m_type != 0; ++desc) {
        if (!desc->m_fourcc || !desc->m_name || !desc->m_size) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
        uint32_t hash = 0;
        ZUVErr err = ZUVPlugInEnginePrv_hashName(engine, nullptr, desc->m_name, &hash);
        if (err != ZUVPLUGIN_NOERR) return fail(err);
        desc->m_name_hash = hash;
        desc->m_offset = uint32_t(end);
        end += desc->m_size;
        int64_t size = typeSize(desc->m_type);
        if (size < 0) return fail(ZUVPLUGIN_SELECTOR_PARAMS_ERR);
        if (size > 0 && desc->m_size != size) return fail(ZUVPLUGIN_SELECTOR_PARAM_SIZE_ERR);
    }
    if (end != uint64_t(ZUVPLUGIN_PARAMS_HEADER_SIZE) + row->m_params_size)
        return fail(ZUVPLUGIN_SELECTOR_PARAMS_MISMATCH_ERR);
    row->m_params_end = uint32_t(end);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEnginePrv_initPlugInSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS);
    if (!entry->m_selectorTable)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_REQUIRED_PROTOCOL_ERR, ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS);
    for (ZUVPlugInSelector *row = entry->m_selectorTable; row->m_selector != 0; ++row) {
        ZUVErr err = ZUVPlugInEnginePrv_initSelectorParams(engine, row);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}
