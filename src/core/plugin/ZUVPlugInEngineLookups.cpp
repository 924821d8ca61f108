// Lookups of plug-ins and instances, loaded state, bundles and bundle strings.
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include "platform/base/ZUVBundle.h"

#include <cstring>
#include <string>

// ---- positions and counts ------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getNumPlugIns(ZUVPlugInEngine *engine, uint32_t *outCount) {
    if (!engine || !outCount) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_NUM_PLUGINS);
    *outCount = engine->m_plugIns.m_count;
    return ZUVPLUGIN_NOERR;
}

// A bad index is returned without a report, because it is also the ordinary end of a plug-in
// iteration.
ZUVErr ZUVPlugInEngine_isPlugInIndexValid(ZUVPlugInEngine *engine, uint32_t index) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_PLUGIN_INDEX_VALID);
    return index < engine->m_plugIns.m_count ? ZUVPLUGIN_NOERR : ZUVPLUGIN_BAD_INDEX_ERR;
}

ZUVErr ZUVPlugInEngine_isInstanceIndexValid(ZUVPlugInEngine *engine, uint32_t index) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_INSTANCE_INDEX_VALID);
    // The highest valid index is m_count - 1, so no index is valid for an empty list. In contrast
    // to the plug-in check, a bad index is reported here.
    if (index < engine->m_instances.m_count) return ZUVPLUGIN_NOERR;
    return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_IS_INSTANCE_INDEX_VALID);
}

ZUVErr ZUVPlugInEngine_getIndPlugIn(ZUVPlugInEngine *engine, uint32_t index, ZUVPlugInEntry **outEntry) {
    if (!engine || !outEntry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_IND_PLUGIN);
    *outEntry = nullptr;
    // The bound is checked before the cast to int32_t that xplLinkList_getElem needs. On a bad
    // index the caller gets null along with the error.
    if (index >= engine->m_plugIns.m_count)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_GET_IND_PLUGIN);
    *outEntry = reinterpret_cast<ZUVPlugInEntry *>(xplLinkList_getElem(&engine->m_plugIns, int32_t(index)));
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getIndPlugInInstance(ZUVPlugInEngine *engine, uint32_t index, ZUVPlugInEntry **outInstance) {
    if (!engine || !outInstance) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_IND_INSTANCE);
    *outInstance = nullptr;
    // Count check and fetch share one lock, so the index cannot go out of range between the two.
    // The instance handed out is no longer covered once the function returns.
    ZUVPlugInEngineLockGuard lock(engine);
    if (index >= engine->m_instances.m_count)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_GET_IND_INSTANCE);
    *outInstance = reinterpret_cast<ZUVPlugInEntry *>(xplLinkList_getElem(&engine->m_instances, int32_t(index)));
    return ZUVPLUGIN_NOERR;
}

// Instances of all plug-ins share one list, so the owner is recognised by m_master. "First" means
// first in list order.
ZUVErr ZUVPlugInEngine_getFirstPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn,
                                              ZUVPlugInEntry **outInstance) {
    if (!engine || !plugIn || !outInstance)
        return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_FIRST_INSTANCE);
    *outInstance = nullptr;
    {
        // The inner scope ends the lock before the error below is reported, so the reporting code
        // does not run with the engine lock held by this function.
        ZUVPlugInEngineLockGuard lock(engine);
        for (xplLinkElem *e = engine->m_instances.m_next; e; e = e->m_next) {
            auto *instance = reinterpret_cast<ZUVPlugInEntry *>(e);
            if (instance->m_master == plugIn) {
                *outInstance = instance;
                return ZUVPLUGIN_NOERR;
            }
        }
    }
    return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_NO_INSTANCE_ERR, ZUVPLUGIN_FN_GET_FIRST_INSTANCE);
}

// ---- matching helpers ----------------------------------------------------------------------------

namespace {

// Counts the entries of a list that match and stores them when an array is given.
template <typename Match>
uint32_t collect(xplLinkList &list, Match match, ZUVPlugInEntry **array) {
    uint32_t count = 0;
    for (xplLinkElem *e = list.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        if (!match(entry)) continue;
        if (array) array[count] = entry;
        ++count;
    }
    return count;
}

// The shared shape of the array-filling lookups: at least one of array and
// count place, the instance list walked under the engine lock, and 0 matches
// reported as ZUVPLUGIN_NOT_FOUND_ERR.
template <typename Match>
ZUVErr lookUp(ZUVPlugInEngine *engine, bool instances, Match match, ZUVPlugInEntry **array, uint32_t *outCount,
              int32_t function, bool reportNone = true) {
    // Checks engine for its callers too, which is why most of them test only their own arguments.
    if (!engine || (!array && !outCount)) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, function);
    uint32_t count;
    if (instances) {
        // match runs with the engine lock held for instances, so it should stay a plain test on
        // the entry.
        ZUVPlugInEngineLockGuard lock(engine);
        count = collect(engine->m_instances, match, array);
    } else {
        count = collect(engine->m_plugIns, match, array);
    }
    // The count is written before the result is chosen, so a caller that finds nothing still gets
    // a 0 along with ZUVPLUGIN_NOT_FOUND_ERR.
    if (outCount) *outCount = count;
    if (count > 0) return ZUVPLUGIN_NOERR;
    // The lookups that only count pass false for reportNone: they return the same status, but
    // finding none is not reported as an error.
    return reportNone ? ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NOT_FOUND_ERR, function) : ZUVPLUGIN_NOT_FOUND_ERR;
}

// The first match, or ZUVPLUGIN_NOT_FOUND_ERR (reported).
template <typename Match>
ZUVErr findFirst(ZUVPlugInEngine *engine, bool instances, Match match, ZUVPlugInEntry **outEntry, int32_t function) {
    if (outEntry) *outEntry = nullptr;
    if (!engine || !outEntry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, function);
    ZUVPlugInEntry *found = nullptr;
    // The wrapper keeps the first hit and returns false each time, so collect stores and counts
    // nothing. The walk still runs to the end of the list, but match is no longer called after a
    // hit.
    auto firstOnly = [&](ZUVPlugInEntry *entry) {
        if (!found && match(entry)) found = entry;
        return false;
    };
    if (instances) {
        ZUVPlugInEngineLockGuard lock(engine);
        collect(engine->m_instances, firstOnly, nullptr);
    } else {
        collect(engine->m_plugIns, firstOnly, nullptr);
    }
    *outEntry = found;
    return found ? ZUVPLUGIN_NOERR : ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NOT_FOUND_ERR, function);
}

// The matchers capture by value, because the returned lambda outlives the parameters of the
// function that makes it.
auto ofType(uint32_t type) {
    return [type](ZUVPlugInEntry *e) { return e->m_desc.m_type == type; };
}
// Both codes must be equal. A subtype of 0 is compared like any other and is not a wildcard.
auto ofTypeSubType(uint32_t type, uint32_t subType) {
    return [type, subType](ZUVPlugInEntry *e) { return e->m_desc.m_type == type && e->m_desc.m_sub_type == subType; };
}
// Scans the entry's table up to the row with selector 0, so asking for selector 0 matches nothing.
// An entry without a table simply does not match.
auto implementing(uint32_t selector) {
    return [selector](ZUVPlugInEntry *e) {
        if (!e->m_selectorTable) return false;
        for (const ZUVPlugInSelector *row = e->m_selectorTable; row->m_selector != 0; ++row)
            if (row->m_selector == selector) return true;
        return false;
    };
}
// valid is false when the name could not be hashed; then nothing matches, instead of rows whose
// stored hash happens to equal the 0 left in hash.
auto implementingHash(bool valid, uint32_t hash) {
    return [valid, hash](ZUVPlugInEntry *e) {
        if (!valid || !e->m_selectorTable) return false;
        for (const ZUVPlugInSelector *row = e->m_selectorTable; row->m_selector != 0; ++row)
            if (row->m_name_hash == hash) return true;
        return false;
    };
}

} // namespace

// ---- by name and UUID ----------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_findPlugInByName(ZUVPlugInEngine *engine, const char *name, ZUVPlugInEntry **outEntry) {
    if (outEntry) *outEntry = nullptr;
    if (!engine || !name || !outEntry)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_PLUGIN_BY_NAME);
    for (xplLinkElem *e = engine->m_plugIns.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        // An entry may have no name, and strcmp must not be given a null pointer.
        if (entry->m_desc.m_name && std::strcmp(entry->m_desc.m_name, name) == 0) {
            *outEntry = entry;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_PLUGIN_BY_NAME);
}

ZUVErr ZUVPlugInEngine_findPlugInByUUID(ZUVPlugInEngine *engine, const uint8_t *uuid, ZUVPlugInEntry **outEntry) {
    // Checked here because findFirst does not know about uuid and the matcher would read 16 bytes
    // from it. The result is cleared by hand on this path, as findFirst does it on the other.
    if (!uuid) {
        if (outEntry) *outEntry = nullptr;
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_PLUGIN_BY_UUID);
    }
    return findFirst(
        engine, false, [uuid](ZUVPlugInEntry *e) { return std::memcmp(e->m_desc.m_uuid, uuid, 16) == 0; }, outEntry,
        ZUVPLUGIN_FN_FIND_PLUGIN_BY_UUID);
}

// ---- by type and subtype --------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getPlugInCountOfType(ZUVPlugInEngine *engine, uint32_t type, uint32_t *outCount) {
    // Type 0 is refused by the type lookups in this group. With no matches the caller gets a count
    // of 0 and the status ZUVPLUGIN_NOT_FOUND_ERR, so a status other than ZUVPLUGIN_NOERR does not
    // have to mean a failed call.
    if (!type || !outCount) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGINS_OF_TYPE);
    return lookUp(engine, false, ofType(type), nullptr, outCount, ZUVPLUGIN_FN_PLUGINS_OF_TYPE, false);
}

ZUVErr ZUVPlugInEngine_getPlugInsOfType(ZUVPlugInEngine *engine, uint32_t type, ZUVPlugInEntry **array,
                                        uint32_t *outCount) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGINS_OF_TYPE);
    // Either array or outCount may be null, but not both; with a null array this is a count that
    // does report when nothing matches.
    return lookUp(engine, false, ofType(type), array, outCount, ZUVPLUGIN_FN_PLUGINS_OF_TYPE);
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceCountOfType(ZUVPlugInEngine *engine, uint32_t type, uint32_t *outCount) {
    if (!type || !outCount) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INSTANCES_OF_TYPE);
    return lookUp(engine, true, ofType(type), nullptr, outCount, ZUVPLUGIN_FN_INSTANCES_OF_TYPE, false);
}

ZUVErr ZUVPlugInEngine_getPlugInInstancesOfType(ZUVPlugInEngine *engine, uint32_t type, ZUVPlugInEntry **array,
                                                uint32_t *outCount) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INSTANCES_OF_TYPE);
    // Matches the type in each instance's own description. The engine lock is held only while the
    // array is filled, not while the caller works with the entries.
    return lookUp(engine, true, ofType(type), array, outCount, ZUVPLUGIN_FN_INSTANCES_OF_TYPE);
}

ZUVErr ZUVPlugInEngine_getPlugInCountOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                   uint32_t *outCount) {
    if (!type || !outCount)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE);
    // lookUp would also refuse a null engine, but the guard below locks the engine before lookUp
    // gets to see it.
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE);
    ZUVPlugInEngineLockGuard lock(engine); // counted under the lock, as the instance counts are
    return lookUp(engine, false, ofTypeSubType(type, subType), nullptr, outCount,
                  ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE, false);
}

ZUVErr ZUVPlugInEngine_getPlugInsOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                               ZUVPlugInEntry **array, uint32_t *outCount) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE);
    return lookUp(engine, false, ofTypeSubType(type, subType), array, outCount, ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE);
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceCountOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                           uint32_t *outCount) {
    if (!type || !outCount)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INSTANCE_COUNT_OF_TYPE_SUBTYPE);
    return lookUp(engine, true, ofTypeSubType(type, subType), nullptr, outCount,
                  ZUVPLUGIN_FN_INSTANCE_COUNT_OF_TYPE_SUBTYPE, false);
}

ZUVErr ZUVPlugInEngine_getPlugInInstancesOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                       ZUVPlugInEntry **array, uint32_t *outCount) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INSTANCES_OF_TYPE_SUBTYPE);
    return lookUp(engine, true, ofTypeSubType(type, subType), array, outCount, ZUVPLUGIN_FN_INSTANCES_OF_TYPE_SUBTYPE);
}

ZUVErr ZUVPlugInEngine_getPlugInOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                              ZUVPlugInEntry **outEntry) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PLUGIN_OF_TYPE_SUBTYPE);
    // With several plug-ins of the same type and subtype the first in list order is returned, and
    // null when there is none.
    return findFirst(engine, false, ofTypeSubType(type, subType), outEntry, ZUVPLUGIN_FN_PLUGIN_OF_TYPE_SUBTYPE);
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                      ZUVPlugInEntry **outInstance) {
    if (!type) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_INSTANCE_OF_TYPE_SUBTYPE);
    return findFirst(engine, true, ofTypeSubType(type, subType), outInstance, ZUVPLUGIN_FN_INSTANCE_OF_TYPE_SUBTYPE);
}

ZUVErr ZUVPlugInEngine_isPlugInOfTypeSubType(ZUVPlugInEntry *entry, uint32_t type, uint32_t subType) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_PLUGIN_OF_TYPE_SUBTYPE);
    // Uses the matcher directly on one entry, so this test and the list lookups cannot drift
    // apart. A "no" is an ordinary answer and is not reported.
    return ofTypeSubType(type, subType)(entry) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVPlugInEngine_isInstanceOfTypeSubType(ZUVPlugInEntry *instance, uint32_t type, uint32_t subType) {
    if (!instance) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_INSTANCE_OF_TYPE_SUBTYPE);
    // An entry without a master is a plug-in itself, which is a different error from an instance
    // whose type does not match.
    if (!instance->m_master)
        return ZUV_REPORT(instance->m_engine, instance, ZUVPLUGIN_NOT_AN_INSTANCE_ERR,
                          ZUVPLUGIN_FN_IS_INSTANCE_OF_TYPE_SUBTYPE);
    // The answer comes from the master's description and not from the instance's own.
    return ZUVPlugInEngine_isPlugInOfTypeSubType(instance->m_master, type, subType);
}

ZUVErr ZUVPlugInEngine_isScriptingPlugInOfSubType(ZUVPlugInEntry *entry, uint32_t subType) {
    return ZUVPlugInEngine_isPlugInOfTypeSubType(entry, ZUV_FOURCC('S', 'C', 'R', 'I'), subType);
}

// ---- by implemented selector -----------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getPlugInsImplementingSelector(ZUVPlugInEngine *engine, uint32_t selector,
                                                      ZUVPlugInEntry **array, uint32_t *outCount) {
    // The arguments are passed on unchecked, since lookUp covers engine, array and count. Plug-ins
    // whose selector table is null are left out without an error.
    return lookUp(engine, false, implementing(selector), array, outCount, ZUVPLUGIN_FN_PLUGINS_IMPLEMENTING_SELECTOR);
}

ZUVErr ZUVPlugInEngine_getPlugInInstancesImplementingSelector(ZUVPlugInEngine *engine, uint32_t selector,
                                                              ZUVPlugInEntry **array, uint32_t *outCount) {
    return lookUp(engine, true, implementing(selector), array, outCount,
                  ZUVPLUGIN_FN_INSTANCES_IMPLEMENTING_SELECTOR);
}

// Hashes the name once and then compares numbers, so the cost of the search does not grow with the
// length of the name. Names with the same hash count as the same selector.
static ZUVErr implementingNamed(ZUVPlugInEngine *engine, bool instances, const char *name, ZUVPlugInEntry **array,
                                uint32_t *outCount, int32_t function) {
    // The engine and the name are needed for the hash, so they are checked before lookUp gets its
    // turn.
    if (!engine || !name || (!array && !outCount)) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, function);
    uint32_t hash = 0;
    // No entry is passed, so a single hash serves for all entries of the list. If hashing fails,
    // the caller sees ZUVPLUGIN_NOT_FOUND_ERR from lookUp and not the hash error.
    bool hashed = ZUVPlugInEnginePrv_hashName(engine, nullptr, name, &hash) == ZUVPLUGIN_NOERR;
    return lookUp(engine, instances, implementingHash(hashed, hash), array, outCount, function);
}

ZUVErr ZUVPlugInEngine_getPlugInsImplementingNamedSelector(ZUVPlugInEngine *engine, const char *name,
                                                           ZUVPlugInEntry **array, uint32_t *outCount) {
    return implementingNamed(engine, false, name, array, outCount, ZUVPLUGIN_FN_PLUGINS_IMPLEMENTING_NAMED);
}

ZUVErr ZUVPlugInEngine_getPlugInInstancesImplementingNamedSelector(ZUVPlugInEngine *engine, const char *name,
                                                                   ZUVPlugInEntry **array, uint32_t *outCount) {
    return implementingNamed(engine, true, name, array, outCount, ZUVPLUGIN_FN_INSTANCES_IMPLEMENTING_NAMED);
}

// ---- loaded state -----------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_isPlugInLoaded(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, int32_t *outLoaded) {
    if (!engine || !entry || !outLoaded)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_PLUGIN_LOADED);
    *outLoaded = ZUVPlugInEnginePrv_isLoaded(entry) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// Hands out a borrowed reference: the bundle is held through the module in the entry's holder, so
// the caller must not release it or use it after the plug-in is unloaded.
ZUVErr ZUVPlugInEngine_getPlugInBundle(ZUVPlugInEntry *entry, ZUVBundleRef *outBundle) {
    if (!entry || !outBundle) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_PLUGIN_BUNDLE);
    *outBundle = nullptr;
    // This test has to come first, since the cast below relies on m_plugIn pointing to a module
    // holder, as it does while the plug-in is loaded.
    if (!ZUVPlugInEnginePrv_isLoaded(entry))
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_NOT_LOADED_ERR, ZUVPLUGIN_FN_GET_PLUGIN_BUNDLE);
    auto *holder = static_cast<ZUVPlugInModuleHolder *>(entry->m_plugIn);
    if (!holder->module || !holder->module->bundle()) return ZUVPLUGIN_BAD_BUNDLE_ERR;
    *outBundle = reinterpret_cast<ZUVBundleRef>(holder->module->bundle().get());
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInBundleIdentifier(ZUVPlugInEntry *entry, ZUVStringRef *outIdentifier) {
    if (!entry || !outIdentifier)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_BUNDLE_IDENTIFIER);
    *outIdentifier = nullptr;
    ZUVBundleRef bundle = nullptr;
    // Besides fetching the bundle, this call makes sure that the entry is loaded, so the holder
    // can be used right after it.
    ZUVErr err = ZUVPlugInEngine_getPlugInBundle(entry, &bundle);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *holder = static_cast<ZUVPlugInModuleHolder *>(entry->m_plugIn);
    // The string is made on the first request and kept in the holder, whose destructor releases
    // it. Later calls return the same string, and the caller must not release it.
    if (!holder->identifier) {
        std::string identifier = reinterpret_cast<zuv::Bundle *>(bundle)->identifier();
        // Nothing is stored for a bundle without an identifier, so the next call asks the bundle
        // again.
        if (identifier.empty()) return ZUVPLUGIN_NOT_FOUND_ERR;
        holder->identifier = zuv::createString(identifier);
    }
    *outIdentifier = holder->identifier;
    return holder->identifier ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR;
}

// ---- strings -------------------------------------------------------------------------------------

// Copies a text into the caller's buffer, or, when the out text holds null,
// into length + 1 bytes of the entry's managed memory handed out there (the
// caller frees them with ZUVPlugInEngine_memFree); the status
// ZUVPLUGIN_STRVAR_TRUNC when the text does not fit the caller's buffer.
static ZUVErr copyText(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const std::string &text, char **outText,
                       uint32_t size, int32_t function) {
    // A null in *outText asks for memory. The size passed in is then ignored and replaced: a text
    // of 3 bytes gets a block of 4. Callers must therefore set *outText before the call, either to
    // their buffer or to null.
    if (!*outText) {
        // managed memory belongs to an entry: an engine alone has none to give
        if (!entry || text.size() >= UINT32_MAX) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, function);
        void *block = nullptr;
        // The limit above leaves room for the terminator: the largest accepted length is
        // UINT32_MAX - 1, and adding 1 still fits in 32 bits.
        size = uint32_t(text.size() + 1);
        ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, size, &block, __FILE__, __LINE__);
        if (err != ZUVPLUGIN_NOERR) return err;
        *outText = static_cast<char *>(block);
    }
    // Without this test size - 1 below would wrap round to a huge length. Nothing is written in
    // this case, not even a terminator.
    if (size == 0) return ZUV_REPORT(engine, entry, ZUVPLUGIN_STRVAR_TRUNC, ZUVPLUGIN_FN_STRVAR_TRUNC);
    // One byte is kept for the terminator. "Hello" in a buffer of 4 gives length 3 and the text
    // "Hel"; in a buffer of 6 all 5 bytes fit.
    size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(*outText, text.data(), length);
    (*outText)[length] = 0;
    // The buffer holds a terminated, shortened text even though the status is
    // ZUVPLUGIN_STRVAR_TRUNC, so a caller may still show it.
    if (length < text.size()) return ZUV_REPORT(engine, entry, ZUVPLUGIN_STRVAR_TRUNC, ZUVPLUGIN_FN_STRVAR_TRUNC);
    return ZUVPLUGIN_NOERR;
}

// Lets callers pass a null table, as ZUVPlugInEngine_getPlugInString does, without a null
// reference reaching toStdString.
static std::string tableName(ZUVStringRef table) { return table ? zuv::toStdString(table) : std::string(); }

ZUVErr ZUVPlugInEngine_getStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef table,
                                         ZUVStringRef key, char **outText, uint32_t size) {
    // One of engine and entry is enough to report with. An entry is needed only when *outText is
    // null, since copyText then takes the memory from it.
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    if (!key || !outText) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_STRING);
    std::string k = zuv::toStdString(key);
    // Reads from the application's main bundle, so the plug-in does not have to be loaded for this
    // call.
    std::string text = zuv::Bundle::main()->localizedString(k, k, tableName(table));
    return copyText(engine, entry, text, outText, size, ZUVPLUGIN_FN_GET_STRING);
}

ZUVErr ZUVPlugInEngine_findValueKeyEntry(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                         const ZUVPlugInValueKeyEntry *table, ZUVErr code,
                                         const ZUVPlugInValueKeyEntry **outRow) {
    if (outRow) *outRow = nullptr;
    // Without engine and entry there is nothing to report to, so the error is only returned.
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    if (!table || !outRow) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_VALUE_KEY);
    return ZUVPlugInEnginePrv_findValueKeyEntry(table, code, outRow);
}

// The code's key in the table, then its text through read (the application's or the plug-in's strings).
template <typename Read>
static ZUVErr keyValueString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                             const ZUVPlugInValueKeyEntry *keys, Read read) {
    const ZUVPlugInValueKeyEntry *row = nullptr;
    ZUVErr err = ZUVPlugInEngine_findValueKeyEntry(engine, entry, keys, code, &row);
    // The caller asked for a text, not for a table row, so an unknown code is turned into the
    // status for a missing resource. Other errors pass through unchanged.
    if (err == ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR) return ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR;
    if (err != ZUVPLUGIN_NOERR) return err;
    // This function owns the key only for the length of read, so its result is kept until the key
    // has been released. If no key could be made, both readers used here refuse the null with
    // ZUVPLUGIN_PARAM_ERR.
    ZUVStringRef key = ZUVStringCreateWithUTF8(row->m_name, (size_t)-1);
    err = read(key);
    ZUVStringRelease(key);
    return err;
}

ZUVErr ZUVPlugInEngine_getKeyValueStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef table,
                                                 ZUVErr code, const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                 uint32_t size) {
    // The lambda runs inside keyValueString, before this function returns, so capturing the
    // arguments by reference is fine.
    return keyValueString(engine, entry, code, keys, [&](ZUVStringRef key) {
        return ZUVPlugInEngine_getStringFromFile(engine, entry, table, key, outText, size);
    });
}

ZUVErr ZUVPlugInEngine_getPlugInStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef table,
                                               ZUVStringRef key, char **outText, uint32_t size) {
    if (!entry || !key || !outText)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_PLUGIN_STRING_FROM_FILE);
    ZUVBundleRef bundle = nullptr;
    // The strings live in the plug-in's own bundle, so a plug-in that is not loaded ends here with
    // ZUVPLUGIN_NOT_LOADED_ERR and outText stays unchanged.
    ZUVErr err = ZUVPlugInEngine_getPlugInBundle(entry, &bundle);
    if (err != ZUVPLUGIN_NOERR) return err;
    std::string k = zuv::toStdString(key);
    std::string text = reinterpret_cast<zuv::Bundle *>(bundle)->localizedString(k, k, tableName(table));
    return copyText(engine, entry, text, outText, size, ZUVPLUGIN_FN_GET_PLUGIN_STRING_FROM_FILE);
}

ZUVErr ZUVPlugInEngine_getPlugInString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef key,
                                       char **outText, uint32_t size) {
    // The function called next makes the same checks, but doing them here reports the error under
    // this function's own code. engine may be null, as only entry is required.
    if (!entry || !key || !outText) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_PLUGIN_STRING);
    return ZUVPlugInEngine_getPlugInStringFromFile(engine, entry, nullptr, key, outText, size);
}

// Goes from code to key through keys and from key to text through the plug-in's bundle, while
// ZUVPlugInEngine_getKeyValueStringFromFile takes the same route through the application's bundle.
ZUVErr ZUVPlugInEngine_getPlugInKeyValueStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                       ZUVStringRef table, ZUVErr code,
                                                       const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                       uint32_t size) {
    return keyValueString(engine, entry, code, keys, [&](ZUVStringRef key) {
        return ZUVPlugInEngine_getPlugInStringFromFile(engine, entry, table, key, outText, size);
    });
}

ZUVErr ZUVPlugInEngine_getPlugInKeyValueString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                               const ZUVPlugInValueKeyEntry *keys, char **outText, uint32_t size) {
    return ZUVPlugInEngine_getPlugInKeyValueStringFromFile(engine, entry, nullptr, code, keys, outText, size);
}

// A code is first looked up in g_ZUVPlugInErrorTable. The name in its row is the key into the
// ZUVPlugInError table of the plug-in's bundle, and the text found there goes to outText. A code
// without a row gives ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR.
ZUVErr ZUVPlugInEngine_getPlugInErrorString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                            char **outText, uint32_t size) {
    ZUVStringRef table = ZUVStringCreateWithUTF8("ZUVPlugInError", (size_t)-1);
    ZUVErr err = ZUVPlugInEngine_getPlugInKeyValueStringFromFile(engine, entry, table, code, g_ZUVPlugInErrorTable,
                                                                  outText, size);
    // The table name was created here and is only read during the call above, so it is released on
    // success and failure alike.
    ZUVStringRelease(table);
    return err;
}
