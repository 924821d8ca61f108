// The "DefaultsPlugIn" bundle: an application's stored preferences read by
// key as text, numbers, truth values, JSON text or one dictionary. Values are
// read afresh on every call; nothing is written.
#include "plugins/DefaultsPlugIn/DefaultsPlugIn.h"

#include "core/cs/ZUVCSJSON.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSString.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"

#include <optional>
#include <string>

using namespace zuv::plugin;
using zuv::UserDefaults;
using zuv::Value;

namespace {

// Answers requests for stored preferences that arrive as a selector and a packed parameter block.
// ZUVPlugIn_dispatch goes through kRoutes to ownSelector, which finds the instance's locals and
// picks a getter; the getter turns the key into text, reads it in the domain that withDomain
// chooses, and writes the result into the same block. The one piece of state kept between calls is
// appID: setAppID replaces it, freeInstance releases it, and null means the running program. Texts
// are handed out through managedResult as blocks the host must free, numbers are copied into the
// block.
DefaultsLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<DefaultsLocals>(entry);
}

// Runs read on the instance's domain: the running program's defaults, or the
// preferences file of the application id as it is now.
template <typename Read> auto withDomain(const DefaultsLocals *l, Read read) {
    if (!l->appID) return read(UserDefaults::standard());
    // The id becomes a file name, so demo.app reads demo.app.plist directly in the preferences
    // folder. This relies on setAppID having refused slashes, leading dots and empty ids.
    const std::string id = ZUVStringGetUTF8(l->appID);
    // This object ends with the call, so read must return a value of its own and nothing that
    // points into the domain. Both branches must also give the same type, because the return type
    // is deduced.
    const UserDefaults other(id, UserDefaults::preferencesFolder() + "/" + id + ".plist");
    return read(other);
}

// The key as text; a failing conversion gives its status.
ZUVErr keyOf(const char *key, std::string &out) {
    // A null key is refused before any conversion; out stays as it was.
    if (!key) return ZUVPLUGIN_PARAM_ERR;
    ZUVStringRef string = nullptr;
    if (ZUVErr err = zuvCSString_createCFStringWithEncoding(key, -1, &string, ZUVStringEncodingASCII)) return err;
    // The text is taken into out before the reference is given up on the next line.
    out = ZUVStringGetUTF8(string);
    ZUVStringRelease(string);
    return ZUVPLUGIN_NOERR;
}

// The value of the key (ZUVPLUGIN_NOT_FOUND_ERR when the domain has none).
ZUVErr valueOf(const DefaultsLocals *l, const char *key, Value &out) {
    std::string name;
    // Key errors win over a missing value: a null key gives ZUVPLUGIN_PARAM_ERR and never reaches
    // the domain.
    if (ZUVErr err = keyOf(key, name)) return err;
    auto value = withDomain(l, [&](const UserDefaults &d) { return d.object(name); });
    if (!value) return ZUVPLUGIN_NOT_FOUND_ERR;
    out = std::move(*value);
    return ZUVPLUGIN_NOERR;
}

// A zeroed managed block of size bytes, handed to the result slot only when fill succeeds.
template <typename Fill>
ZUVErr managedResult(ZUVPlugInEntry *entry, ZUVPlugInParams *params, uint32_t size, Fill fill) {
    void *memory = nullptr;
    if (ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, size, &memory, __FILE__, __LINE__)) return err;
    auto *text = static_cast<char *>(memory);
    // When fill fails the block goes back to the engine, so the instance keeps no stray
    // allocation, and the result slot keeps the null its caller wrote first.
    if (ZUVErr err = fill(text)) {
        ZUVPlugInEngine_memFree(entry, text);
        return err;
    }
    // From here the host owns the block. The offset is that of DefaultsTextParams, so only
    // selectors with that record can use this helper.
    writeParam(params, offsetof(DefaultsTextParams, m_value), text);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getString(ZUVPlugInEntry *entry, const DefaultsLocals *l, ZUVPlugInParams *params) {
    // The slot is cleared before anything can fail, so a host never finds a stale pointer after an
    // error. The key lies in the first 8 bytes and is not touched.
    writeParam<char *>(params, offsetof(DefaultsTextParams, m_value), nullptr);
    Value value;
    if (ZUVErr err = valueOf(l, readParam<DefaultsTextParams>(params, 0).m_key, value)) return err;
    // This points into value, which therefore has to live until the copy below is done. A stored
    // number is not converted: 42 gives ZUVPLUGIN_VARTYPE_ERR, not "42".
    const std::string *text = value.string();
    if (!text) return ZUVPLUGIN_VARTYPE_ERR;
    // One more byte must still fit 32 bits; at UINT32_MAX the size + 1 below would wrap to 0.
    if (text->size() >= UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    // The extra byte is the terminator, already zero because the block is zeroed. A text of 6
    // UTF-8 bytes gets a block of 7.
    return managedResult(entry, params, uint32_t(text->size() + 1), [&](char *out) {
        std::memcpy(out, text->data(), text->size());
        return ZUVPLUGIN_NOERR;
    });
}

// Integers and truth values read as the defaults read them: 0 when missing or not convertible.
template <typename Read> ZUVErr getNumber(const DefaultsLocals *l, ZUVPlugInParams *params, Read read) {
    // Uses keyOf and not valueOf, so a missing key is no error here; only a bad key is, and then
    // m_value is left alone.
    std::string name;
    if (ZUVErr err = keyOf(readParam<DefaultsIntParams>(params, 0).m_key, name)) return err;
    const int32_t value = withDomain(l, [&](const UserDefaults &d) { return read(d, name); });
    writeParam(params, offsetof(DefaultsIntParams, m_value), value);
    return ZUVPLUGIN_NOERR;
}

ZUVErr getDouble(const DefaultsLocals *l, ZUVPlugInParams *params) {
    // Stricter than getNumber: a missing key or a stored text is an error and leaves m_value as
    // the host set it. A stored integer 42 counts as a number and comes back as 42.0.
    Value value;
    if (ZUVErr err = valueOf(l, readParam<DefaultsDoubleParams>(params, 0).m_key, value)) return err;
    if (!value.isNumber()) return ZUVPLUGIN_VARTYPE_ERR;
    writeParam(params, offsetof(DefaultsDoubleParams, m_value), value.toReal());
    return ZUVPLUGIN_NOERR;
}

// Strings, numbers, arrays and dictionaries become their JSON text; any
// other kind of value empty text.
ZUVErr getJSON(ZUVPlugInEntry *entry, const DefaultsLocals *l, ZUVPlugInParams *params) {
    writeParam<char *>(params, offsetof(DefaultsTextParams, m_value), nullptr);
    Value value;
    if (ZUVErr err = valueOf(l, readParam<DefaultsTextParams>(params, 0).m_key, value)) return err;
    const bool converts = value.isString() || value.isNumber() || value.isArray() || value.isDictionary();
    // The value is moved into plist, so value must not be used after this line.
    ZUVValueRef plist = converts ? zuv::createValueRef(std::move(value)) : nullptr;
    if (converts && !plist) return ZUVPLUGIN_MEMALLOC_ERR;
    uint32_t length = 0;
    // First of two passes: with no output pointer it only reports the length, which sizes the
    // block for the second pass. Without a plist the length stays 0 and the block is a single zero
    // byte, the empty text.
    ZUVErr err = plist ? zuvCSJSON_createFromPlist(plist, nullptr, &length) : ZUVPLUGIN_NOERR;
    // Guards the length + 1 below against wrapping to 0.
    if (err == ZUVPLUGIN_NOERR && length >= UINT32_MAX) err = ZUVPLUGIN_MEMALLOC_ERR;
    if (err == ZUVPLUGIN_NOERR)
        err = managedResult(entry, params, length + 1, [&](char *text) -> ZUVErr {
            if (!plist) return ZUVPLUGIN_NOERR;
            uint32_t written = 0;
            return zuvCSJSON_createFromPlist(plist, &text, &written);
        });
    // Reached on success and failure alike; a return between creating plist and this line would
    // leak it.
    ZUVValueRelease(plist);
    return err;
}

ZUVErr getAll(const DefaultsLocals *l, ZUVPlugInParams *params) {
    Value::Dictionary all = withDomain(l, [](const UserDefaults &d) { return d.storedValues(); });
    // An empty domain answers null together with ZUVPLUGIN_NOERR, so a host has to test the
    // pointer and not only the status.
    const ZUVValueRef dictionary = all.empty() ? nullptr : zuv::createValueRef(Value(std::move(all)));
    writeParam(params, 0, DefaultsDictionaryParams{dictionary});
    return ZUVPLUGIN_NOERR;
}

// Only describes the dictionary on the console; nothing is stored.
ZUVErr setAll(ZUVPlugInParams *params) {
    // The zuv:: prefix picks the library's function, not the key lookup above. The dictionary is
    // only looked at and stays the host's to release.
    const Value *dictionary = zuv::valueOf(readParam<DefaultsDictionaryParams>(params, 0).m_user_defaults);
    const auto text = dictionary ? zuv::writeXMLPropertyList(*dictionary) : std::nullopt;
    ZUVCSLog("DefaultsPlugIn: setAll %s", text ? text->c_str() : "(null)");
    return ZUVPLUGIN_NOERR;
}

// An application id names a domain, never a path (nor an empty name).
ZUVErr setAppID(DefaultsLocals *l, ZUVPlugInParams *params) {
    const char *id = readParam<DefaultsAppIDParams>(params, 0).m_appID;
    if (!id) return ZUVPLUGIN_PARAM_ERR;
    ZUVStringRef string = nullptr;
    if (ZUVErr err = zuvCSString_createCFStringWithEncoding(id, -1, &string, ZUVStringEncodingASCII)) return err;
    const std::string text = ZUVStringGetUTF8(string);
    // empty() has to be tested first, since front() on an empty string is undefined. Refused are
    // for example "", ".hidden", "../x" and "a/b".
    if (text.empty() || text.front() == '.' || text.find('/') != std::string::npos) {
        ZUVStringRelease(string);
        return ZUVPLUGIN_PARAM_ERR;
    }
    // The old id goes only after the new one has passed every check, so a refused id leaves the
    // instance on its previous domain. The locals then own the new string until the next change or
    // freeInstance.
    ZUVStringRelease(l->appID);
    l->appID = string;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ownSelector(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    DefaultsLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kDefaultsGetString: return getString(entry, l, params);
    case kDefaultsGetInt:
        return getNumber(l, params, [](const UserDefaults &d, const std::string &key) {
            return int32_t(d.integer(key, 0));
        });
    case kDefaultsGetDouble: return getDouble(l, params);
    case kDefaultsGetBoolean:
        return getNumber(l, params, [](const UserDefaults &d, const std::string &key) {
            // The record's slot is an int32_t, so a truth value travels as 1 or 0.
            return int32_t(d.boolean(key, false) ? 1 : 0);
        });
    case kDefaultsGetJSON: return getJSON(entry, l, params);
    case kDefaultsGetAll: return getAll(l, params);
    case kDefaultsSetAll: return setAll(params);
    case kDefaultsSetAppID: return setAppID(l, params);
    }
    // Reached only by a selector without a case above; none of those kRoutes sends here lacks one.
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    DefaultsLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    ZUVStringRelease(l->appID);
    // Cleared so that nothing can read or release the old string again.
    l->appID = nullptr;
    return ZUVPLUGIN_NOERR;
}

// kHandedOver marks results the host must give back, the managed texts and the dictionary; kOut
// marks plain numbers.
constexpr uint32_t kIn = 0, kOut = 1, kHandedOver = 3;

#define KEY ZUVPLUGIN_PARAM(ZUV_FOURCC('k', 'e', 'y', ' '), "m_key", kZUVPlugInVarString, 8, kIn, nullptr)
#define VALUE(type, size, direction)                                                                                  \
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'a', 'l', 'u'), "m_value", type, size, direction, nullptr)

ZUVPlugInParamDesc stringParams[] = {KEY, VALUE(kZUVPlugInVarString, 8, kHandedOver), ZUVPLUGIN_PARAMS_END};
// Sizes follow the packed record: 8 for the key and 4 for the value make the 12 bytes of
// DefaultsIntParams. Integers and truth values share it.
ZUVPlugInParamDesc intParams[] = {KEY, VALUE(kZUVPlugInVarInt32, 4, kOut), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc doubleParams[] = {KEY, VALUE(kZUVPlugInVarDouble, 8, kOut), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc getAllParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'i', 'c', 't'), "m_user_defaults", kZUVPlugInVarDictionary, 8, kHandedOver,
                    nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setAllParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('d', 'i', 'c', 't'), "m_user_defaults", kZUVPlugInVarDictionary, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc appIDParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('a', 'p', 'p', 'i'), "m_appID", kZUVPlugInVarString, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// A new selector needs a route here, a case in ownSelector and a row in ZUVPlugIn_selectors. With
// a route but no case it would answer ZUVPLUGIN_NOERR and do nothing.
const Route kRoutes[] = {
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kDefaultsGetString, ownSelector},
    {kDefaultsGetInt, ownSelector},
    {kDefaultsGetDouble, ownSelector},
    {kDefaultsGetBoolean, ownSelector},
    {kDefaultsGetJSON, ownSelector},
    {kDefaultsGetAll, ownSelector},
    {kDefaultsSetAll, ownSelector},
    {kDefaultsSetAppID, ownSelector},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('U', 'S', 'R', 'D'),
    0,
    4,
    sizeof(DefaultsLocals),
    {},
    "DefaultsPlugIn",
    "reads values from the application's stored preferences",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kDefaultsGetString, "getString", stringParams, DefaultsTextParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsGetInt, "getInt", intParams, DefaultsIntParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsGetDouble, "getDouble", doubleParams, DefaultsDoubleParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsGetBoolean, "getBoolean", intParams, DefaultsIntParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsGetJSON, "getJSON", stringParams, DefaultsTextParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsGetAll, "getAll", getAllParams, DefaultsDictionaryParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsSetAll, "setAll", setAllParams, DefaultsDictionaryParams, nullptr),
    ZUVPLUGIN_ROW(kDefaultsSetAppID, "setAppID", appIDParams, DefaultsAppIDParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
