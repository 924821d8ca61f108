// A map from C-string keys to pointers with open addressing and linear
// probing. Keys and values are stored by pointer, never copied: a key must
// live as long as it is in the map. The owner serialises access.
#pragma once

#include "core/xpl/xplCRC32.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_HASH_FULL_ERR = -2,      // internal: the key's probe run has no usable slot
    XPL_HASH_NOT_FOUND_ERR = -3, // the key is absent, or the map is empty
    XPL_HASHMAP_DEFAULT_SIZE = 256,
    XPL_HASHMAP_DEFAULT_CHAIN_LENGTH = 8,
};

typedef struct xplHashMapElem {
    const char *m_key; // null when free
    int32_t m_inUse;   // 1 in use, 0 free
    void *m_value;
} xplHashMapElem;

struct xplHashMap;
// The home slot of a key.
typedef uint32_t (*xplHashMapFunc)(struct xplHashMap *_map, const char *_key);
// Called for every element; a non-zero result stops the walk.
typedef int32_t (*xplHashMapIterFunc)(void *_user, void *_value);

typedef struct xplHashMap {
    int32_t m_size;        // number of slots
    int32_t m_count;       // number of stored elements
    int32_t m_chainLength; // slots a probe looks at
    xplCRC32Param m_crc;   // table of the default hash function, built on first use
    xplHashMapElem *m_slots;
    xplHashMapFunc m_hashFunc;
} xplHashMap;

ZUV_EXPORT xplErr xplHashMap_init(xplHashMap *_map, int32_t _size);
ZUV_EXPORT xplErr xplHashMap_setHashFunc(xplHashMap *_map, xplHashMapFunc _func);
ZUV_EXPORT xplErr xplHashMap_setChainLength(xplHashMap *_map, int32_t _length);
// A key already present gets the new value; the count does not change.
ZUV_EXPORT xplErr xplHashMap_addElem(xplHashMap *_map, const char *_key, void *_value);
// The slot for the key, or XPL_HASH_FULL_ERR.
ZUV_EXPORT int32_t xplHashMap_hash(xplHashMap *_map, const char *_key);
ZUV_EXPORT xplErr xplHashMap_rehash(xplHashMap *_map);
ZUV_EXPORT xplErr xplHashMap_getElem(xplHashMap *_map, const char *_key, void **_value);
ZUV_EXPORT xplErr xplHashMap_remElem(xplHashMap *_map, const char *_key);
ZUV_EXPORT xplErr xplHashMap_iterate(xplHashMap *_map, xplHashMapIterFunc _func, void *_user);
ZUV_EXPORT xplErr xplHashMap_getSize(xplHashMap *_map, int32_t *_count);
ZUV_EXPORT xplErr xplHashMap_free(xplHashMap *_map);

// The default hash function: CRC-32 of the key, mixed, modulo the size.
ZUV_EXPORT uint32_t __xplHashMap_hashFunc(xplHashMap *_map, const char *_key);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplHashMapElem) == 24 && offsetof(xplHashMapElem, m_value) == 16);
static_assert(offsetof(xplHashMap, m_crc) == 12 && offsetof(xplHashMap, m_slots) == 1040 &&
              offsetof(xplHashMap, m_hashFunc) == 1048 && sizeof(xplHashMap) == 1056);
#endif
