/*
 * Wraps a reference-counted dictionary value behind C functions that create, adopt, fill and
 * release it. Each typed setter builds a zuv::Value and passes it to setValue, which finds the
 * dictionary, turns the key into a std::string and stores the entry. One of the two init functions
 * has to succeed before values are set, and zuvCSDictionary_free gives up the reference they took.
 */
#include "core/cs/ZUVCSDictionary.h"

#include "core/cs/ZUVCSString.h"

#include <string>

namespace {

// An ASCII C text as a string, through the platform string.
ZUVErr asciiText(const char *text, std::string &out) {
    ZUVStringRef string = nullptr;
    ZUVErr err = zuvCSString_createCFStringWithEncoding(text, -1, &string, ZUVStringEncodingASCII);
    // The text is copied into out before the platform string is released below; on failure out is
    // unchanged.
    if (err == ZUVPLUGIN_NOERR) out = ZUVStringGetUTF8(string);
    ZUVStringRelease(string);
    return err;
}

zuv::Value::Dictionary *dictionaryOf(ZUVCSDictionary *wrapper) {
    zuv::Value *value = wrapper ? zuv::valueOf(wrapper->m_dictionary) : nullptr;
    return value ? value->dictionary() : nullptr;
}

// A non-zero keyIsObject means key is a ZUVStringRef, zero means ASCII C text. The void pointer
// cannot be checked, so a wrong flag reads it as the wrong type. Setting a key again replaces its
// value.
ZUVErr setValue(ZUVCSDictionary *wrapper, const void *key, int32_t keyIsObject, zuv::Value value) {
    zuv::Value::Dictionary *dictionary = dictionaryOf(wrapper);
    if (!dictionary || !key) return ZUVPLUGIN_PARAM_ERR;
    std::string name;
    if (keyIsObject) {
        name = ZUVStringGetUTF8(static_cast<ZUVStringRef>(const_cast<void *>(key)));
    } else {
        ZUVErr err = asciiText(static_cast<const char *>(key), name);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    (*dictionary)[std::move(name)] = std::move(value);
    return ZUVPLUGIN_NOERR;
}

} // namespace

ZUVErr zuvCSDictionary_init(ZUVCSDictionary *wrapper) {
    if (!wrapper) return ZUVPLUGIN_PARAM_ERR;
    // The old pointer is overwritten without being read, so the wrapper may be uninitialised
    // memory.
    wrapper->m_dictionary = zuv::createValueRef(zuv::Value::Dictionary{});
    return wrapper->m_dictionary ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

ZUVErr zuvCSDictionary_initWithCFDictionary(ZUVValueRef dictionary, ZUVCSDictionary *wrapper) {
    if (!wrapper) return ZUVPLUGIN_PARAM_ERR;
    // Set first, so a rejected value leaves null here and not a stale pointer.
    wrapper->m_dictionary = nullptr;
    zuv::Value *value = zuv::valueOf(dictionary);
    if (!value || !value->isDictionary()) return ZUVPLUGIN_PARAM_ERR;
    // The wrapper holds its own reference, and the caller still has to release theirs.
    wrapper->m_dictionary = ZUVValueRetain(dictionary);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSDictionary_free(ZUVCSDictionary *wrapper) {
    if (!wrapper) return ZUVPLUGIN_PARAM_ERR;
    ZUVValueRelease(wrapper->m_dictionary);
    // Keeps later calls from using the released reference.
    wrapper->m_dictionary = nullptr;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSDictionary_setCFValue(ZUVCSDictionary *wrapper, const void *key, ZUVValueRef value,
                                  int32_t keyIsObject) {
    const zuv::Value *item = zuv::valueOf(value);
    if (!item) return ZUVPLUGIN_PARAM_ERR;
    // Passed by value, so the dictionary stores a copy of the item.
    return setValue(wrapper, key, keyIsObject, *item);
}

ZUVErr zuvCSDictionary_setInteger(ZUVCSDictionary *wrapper, const void *key, int32_t value, int32_t keyIsObject) {
    return setValue(wrapper, key, keyIsObject, zuv::Value(value));
}

ZUVErr zuvCSDictionary_setFloat(ZUVCSDictionary *wrapper, const void *key, float value, int32_t keyIsObject) {
    // Widening keeps the float's rounding: 0.1f is stored as about 0.100000001.
    return setValue(wrapper, key, keyIsObject, zuv::Value(double(value)));
}

ZUVErr zuvCSDictionary_setBool(ZUVCSDictionary *wrapper, const void *key, int32_t value, int32_t keyIsObject) {
    // Any non-zero value becomes 1. The int8_t type keeps it apart from the int32_t that
    // setInteger stores.
    return setValue(wrapper, key, keyIsObject, zuv::Value(int8_t(value ? 1 : 0)));
}

ZUVErr zuvCSDictionary_setCString(ZUVCSDictionary *wrapper, const void *key, const char *value,
                                  int32_t keyIsObject) {
    if (!value) return ZUVPLUGIN_PARAM_ERR;
    std::string text;
    // Any conversion failure of the value is reported as ZUVPLUGIN_MEMALLOC_ERR, while setValue
    // returns a key's conversion error unchanged.
    if (asciiText(value, text) != ZUVPLUGIN_NOERR) return ZUVPLUGIN_MEMALLOC_ERR;
    return setValue(wrapper, key, keyIsObject, zuv::Value(std::move(text)));
}
