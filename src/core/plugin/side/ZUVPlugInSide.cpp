/*
 * Gives a bundle its entry object and its standard answers. The factory function makes a
 * reference-counted interface object whose function table leads the host to the bundle's own
 * ZUVPlugIn_dispatch, and that dispatch can hand selectors back to ZUVPlugIn_standardDispatch. The
 * identifier and the selector table belong to the bundle; the code here copies or points at them,
 * and init fills in a UUID left at zero. The stamp in a parameter block marks a call as answered,
 * so a selector nobody knows returns no error but leaves its block unstamped.
 */
#include "core/plugin/side/ZUVPlugInSide.h"

#include "platform/base/ZUVPlugInModule.h"

#include <cstdlib>
#include <optional>

namespace {

zuv::UUIDBytes toPlatform(const ZUVUUIDBytes &uuid) {
    zuv::UUIDBytes out;
    std::memcpy(out.data(), uuid.byte, 16);
    return out;
}

bool sameUUID(const ZUVUUIDBytes &a, const ZUVUUIDBytes &b) { return std::memcmp(a.byte, b.byte, 16) == 0; }

// The bundle's factory UUID, parsed once from the text the build generated.
const std::optional<ZUVUUIDBytes> &factoryUUID() {
    // A text that does not parse is remembered as nullopt too, so callers test the result before
    // they use it.
    static const std::optional<ZUVUUIDBytes> uuid = []() -> std::optional<ZUVUUIDBytes> {
        auto parsed = zuv::parseUUID(ZUVPlugIn_factoryUUIDString);
        if (!parsed) return std::nullopt;
        ZUVUUIDBytes out;
        std::memcpy(out.byte, parsed->data(), 16);
        return out;
    }();
    return uuid;
}

// All interface objects share this one table. It is initialized by position, so the entries must
// keep the order of the struct's slots; the first slot is reserved and stays null.
ZUVPlugIn_functionTable functionTable = {nullptr, ZUVPlugIn_queryInterface, ZUVPlugIn_addRef, ZUVPlugIn_release,
                                         ZUVPlugIn_dispatch};

} // namespace

extern "C" {

ZUVPlugInParamDesc ZUVPlugIn_init_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_free_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_init_instance_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_free_instance_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_instance_idle_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_instance_self_test_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVPlugIn_empty_params[] = {ZUVPLUGIN_PAD_PARAM, ZUVPLUGIN_PARAMS_END};

ZUVPlugInParamDesc ZUVPlugIn_query_selectors_params[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'e', 'l', 'e'), "m_selectors", kZUVPlugInVarPointer, 8, 1, "selectors"),
    ZUVPLUGIN_PARAMS_END,
};

// The rows mirror ZUVPlugInDescription, which ZUVPlugIn_identify writes out whole at offset 0: six
// 4-byte values, a 16-byte UUID and three 8-byte pointers make 24 + 16 + 24 = 64 bytes. A change
// to the record needs the same change here.
ZUVPlugInParamDesc ZUVPlugIn_identify_params[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'e', 'r', 's'), "m_version", kZUVPlugInVarInt32, 4, 1, "plugin version"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'y', 'p', 'e'), "m_type", kZUVPlugInVarInt32, 4, 1, "plugin type"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'u', 'b', 't'), "m_sub_type", kZUVPlugInVarInt32, 4, 1, "plugin subtype"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'm', 'p', 'l'), "m_implementor", kZUVPlugInVarInt32, 4, 1, "plugin implementor"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('g', 'l', 'o', 'b'), "m_globals_size", kZUVPlugInVarInt32, 4, 1, "globals size"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'o', 'c', 'a'), "m_locals_size", kZUVPlugInVarInt32, 4, 1, "locals size"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('u', 'u', 'i', 'd'), "m_uuid", kZUVPlugInVarArray, 16, 1, "uuid"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarString, 8, 1, "plugin name"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'e', 's', 'c'), "m_description", kZUVPlugInVarString, 8, 1, "description"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'r', 'o', 't'), "m_protocols", kZUVPlugInVarString, 8, 1,
                    "array of implemented protocols"),
    ZUVPLUGIN_PARAMS_END,
};

void *ZUVPlugIn_factoryFunction(void *, const ZUVUUIDBytes *typeUUID) {
    const ZUVUUIDBytes pluginType = ZUVPLUGIN_TYPE_UUID_BYTES;
    if (!typeUUID || !sameUUID(*typeUUID, pluginType)) return nullptr;
    // calloc leaves m_hasFactoryUUID at 0, so an object made without a parsed factory UUID is
    // neither counted here nor uncounted in ZUVPlugIn_release.
    auto *object = static_cast<ZUVPlugInInterface *>(std::calloc(1, sizeof(ZUVPlugInInterface)));
    if (!object) return nullptr;
    object->m_functionTable = &functionTable;
    if (const auto &factory = factoryUUID()) {
        object->m_factoryUUID = *factory;
        object->m_hasFactoryUUID = 1;
        zuv::PlugInFactoryInstances::add(toPlatform(*factory));
    }
    // This one reference belongs to the caller, who gives it back with Release.
    object->m_refCount = 1;
    return object;
}

int32_t ZUVPlugIn_queryInterface(void *thisPointer, ZUVUUIDBytes iid, void **outInterface) {
    const ZUVUUIDBytes interfaceUUID = ZUVPLUGIN_INTERFACE_UUID_BYTES, unknownUUID = ZUVPLUGIN_IUNKNOWN_UUID_BYTES;
    if (sameUUID(iid, interfaceUUID) || sameUUID(iid, unknownUUID)) {
        // Both UUIDs lead to the same object, so a successful query costs one more reference,
        // which the caller must release. A refused query takes none and clears the output.
        static_cast<ZUVPlugInInterface *>(thisPointer)->m_functionTable->AddRef(thisPointer);
        *outInterface = thisPointer;
        return ZUVPLUGIN_S_OK;
    }
    *outInterface = nullptr;
    return ZUVPLUGIN_E_NOINTERFACE;
}

uint32_t ZUVPlugIn_addRef(void *thisPointer) { return ++static_cast<ZUVPlugInInterface *>(thisPointer)->m_refCount; }

uint32_t ZUVPlugIn_release(void *thisPointer) {
    auto *object = static_cast<ZUVPlugInInterface *>(thisPointer);
    uint32_t left = --object->m_refCount;
    if (left == 0) {
        // What the uncounting needs is copied out first, because the object is gone after the
        // free. The factory's count drops once per object, at its last reference.
        const bool counted = object->m_hasFactoryUUID != 0;
        const ZUVUUIDBytes factory = object->m_factoryUUID;
        std::free(object);
        if (counted) zuv::PlugInFactoryInstances::remove(toPlatform(factory));
    }
    return left;
}

void ZUVPlugIn_stamp(ZUVPlugInParams *params) {
    // A null block is skipped, so the selectors answered by the stamp alone accept a call without
    // parameters.
    if (params) params->m_stamp = ZUVPLUGIN_STAMP;
}

ZUVErr ZUVPlugIn_identify(ZUVPlugInParams *params) {
    ZUVPlugIn_stamp(params);
    zuv::plugin::writeParam(params, 0, ZUVPlugIn_identifier);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugIn_querySelectors(ZUVPlugInParams *params) {
    ZUVPlugIn_stamp(params);
    // The pointer variable makes the table's address the value written, matching the 8-byte
    // parameter described above. The rows stay in the bundle's own array.
    ZUVPlugInSelector *table = ZUVPlugIn_selectors;
    zuv::plugin::writeParam(params, 0, table);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugIn_init(ZUVPlugInParams *params) {
    ZUVPlugIn_stamp(params);
    static const uint8_t zero[16] = {};
    // A UUID the bundle wrote itself is kept. Once filled, it is no longer zero, so a second init
    // changes nothing; without a parsed factory UUID it stays zero and init still succeeds.
    if (std::memcmp(ZUVPlugIn_identifier.m_uuid, zero, 16) == 0) {
        if (const auto &factory = factoryUUID()) std::memcpy(ZUVPlugIn_identifier.m_uuid, factory->byte, 16);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugIn_standardDispatch(ZUVPlugInEntry *, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kZUVPlugInSelectorIdentify: return ZUVPlugIn_identify(params);
    case kZUVPlugInSelectorQuerySelectors: return ZUVPlugIn_querySelectors(params);
    case kZUVPlugInSelectorInit: return ZUVPlugIn_init(params);
    // These need nothing but the stamp here. A bundle with work to do for one of them routes it,
    // and the routed call then does not come this way.
    case kZUVPlugInSelectorFree:
    case kZUVPlugInSelectorInitInstance:
    case kZUVPlugInSelectorFreeInstance:
    case kZUVPlugInSelectorIdle:
    case kZUVPlugInSelectorSelfTest: ZUVPlugIn_stamp(params); return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_NOERR; // not ours: no stamp
}

int ZUVPlugIn_isOwnSelector(uint32_t selector) {
    // The standard rows stand in the bundle's table as well, so they are ruled out first;
    // otherwise the dispatch would hand them to the bundle's own function instead of the standard
    // answers.
    if (ZUVPlugInEngine_isRequiredPlugInSelector(selector) == ZUVPLUGIN_NOERR) return 0;
    // The row with selector 0 ends the table, so 0 itself can never be an own selector.
    for (const ZUVPlugInSelector *row = ZUVPlugIn_selectors; row->m_selector; ++row)
        if (row->m_selector == selector) return 1;
    return 0;
}

} // extern "C"
