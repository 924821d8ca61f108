#include "core/xpl/xplHashMap.h"

#include <cstdlib>
#include <cstring>

// The slot array comes from the C library directly, not through the memory
// callback.

namespace {

// How many slots per element a map may grow to while looking for room for
// one key: keys whose hashes are equal share one probe run at every size,
// and growing far beyond the elements cannot help them.
constexpr int64_t kGrowthLimit = 1024;

bool mayGrowBeyond(const xplHashMap *map, int64_t size) { return size < kGrowthLimit * (map->m_count + 1); }

xplHashMapElem *allocateSlots(int32_t size) {
    return static_cast<xplHashMapElem *>(std::calloc(size_t(size), sizeof(xplHashMapElem)));
}

int32_t runLength(const xplHashMap *map) { return map->m_chainLength < map->m_size ? map->m_chainLength : map->m_size; }

int32_t homeSlot(xplHashMap *map, const char *key) { return int32_t(map->m_hashFunc(map, key) % uint32_t(map->m_size)); }

// The in-use slot holding the key within its probe run, or -1. Free slots do
// not end the scan: a removal may have opened a gap before the key.
int32_t findSlot(xplHashMap *map, const char *key) {
    if (map->m_count == 0 || !map->m_slots) return -1;
    const int32_t home = homeSlot(map, key);
    for (int32_t i = 0, n = runLength(map); i < n; ++i) {
        const int32_t at = (home + i) % map->m_size;
        const xplHashMapElem &e = map->m_slots[at];
        if (e.m_inUse && std::strcmp(e.m_key, key) == 0) return at;
    }
    return -1;
}

// Places every in-use element of the old slots into new slots of the given
// size; false when some probe run overflows there.
bool placeAll(xplHashMap *map, const xplHashMapElem *old, int32_t oldSize, xplHashMapElem *slots, int32_t size) {
    xplHashMap probe = *map;
    probe.m_slots = slots;
    probe.m_size = size;
    probe.m_count = 0;
    for (int32_t i = 0; i < oldSize; ++i) {
        if (!old[i].m_inUse) continue;
        const int32_t at = xplHashMap_hash(&probe, old[i].m_key);
        if (at < 0) return false;
        slots[at] = old[i];
        ++probe.m_count;
    }
    return true;
}

} // namespace

uint32_t __xplHashMap_hashFunc(xplHashMap *_map, const char *_key) {
    uint32_t h = xplCalcCRC32(&_map->m_crc, _key, std::strlen(_key));
    h += h << 12;
    h ^= h >> 22;
    h += h << 4;
    h ^= h >> 9;
    h += h << 10;
    h ^= h >> 2;
    h += h << 7;
    h ^= h >> 12;
    h = (h >> 3) * 0x9E3779B1u;
    return h % uint32_t(_map->m_size);
}

xplErr xplHashMap_init(xplHashMap *_map, int32_t _size) {
    if (!_map || _size < 0) return XPL_PARAM_ERR;
    std::memset(_map, 0, sizeof *_map);
    const int32_t size = _size ? _size : XPL_HASHMAP_DEFAULT_SIZE;
    _map->m_slots = allocateSlots(size);
    if (!_map->m_slots) return XPL_MEMALLOC_ERR;
    _map->m_size = size;
    _map->m_hashFunc = __xplHashMap_hashFunc;
    _map->m_chainLength = XPL_HASHMAP_DEFAULT_CHAIN_LENGTH;
    return XPL_NOERR;
}

xplErr xplHashMap_setHashFunc(xplHashMap *_map, xplHashMapFunc _func) {
    if (!_map) return XPL_PARAM_ERR;
    _map->m_hashFunc = _func ? _func : __xplHashMap_hashFunc;
    return XPL_NOERR;
}

xplErr xplHashMap_setChainLength(xplHashMap *_map, int32_t _length) {
    if (!_map || _length < 1) return XPL_PARAM_ERR;
    _map->m_chainLength = _length;
    return XPL_NOERR;
}

int32_t xplHashMap_hash(xplHashMap *_map, const char *_key) {
    if (!_map || !_key || !_map->m_slots) return XPL_HASH_FULL_ERR;
    if (_map->m_count >= _map->m_size / 2) return XPL_HASH_FULL_ERR;
    const int32_t home = homeSlot(_map, _key);
    for (int32_t i = 0, n = runLength(_map); i < n; ++i) {
        const int32_t at = (home + i) % _map->m_size;
        const xplHashMapElem &e = _map->m_slots[at];
        if (!e.m_inUse || std::strcmp(e.m_key, _key) == 0) return at;
    }
    return XPL_HASH_FULL_ERR;
}

xplErr xplHashMap_rehash(xplHashMap *_map) {
    if (!_map || !_map->m_slots) return XPL_PARAM_ERR;
    // Double until every element finds a place; the map stays as it was
    // when memory runs short.
    for (int64_t size = int64_t(_map->m_size) * 2;; size *= 2) {
        if (size > INT32_MAX || (size > _map->m_size * 2 && !mayGrowBeyond(_map, size / 2))) return XPL_MEMALLOC_ERR;
        xplHashMapElem *slots = allocateSlots(int32_t(size));
        if (!slots) return XPL_MEMALLOC_ERR;
        if (placeAll(_map, _map->m_slots, _map->m_size, slots, int32_t(size))) {
            std::free(_map->m_slots);
            _map->m_slots = slots;
            _map->m_size = int32_t(size);
            return XPL_NOERR;
        }
        std::free(slots);
    }
}

xplErr xplHashMap_addElem(xplHashMap *_map, const char *_key, void *_value) {
    if (!_map || !_key || !_value || !_map->m_slots) return XPL_PARAM_ERR;
    const int32_t present = findSlot(_map, _key);
    if (present >= 0) {
        _map->m_slots[present].m_key = _key;
        _map->m_slots[present].m_value = _value;
        return XPL_NOERR;
    }
    const int32_t sizeBefore = _map->m_size;
    int32_t at;
    while ((at = xplHashMap_hash(_map, _key)) == XPL_HASH_FULL_ERR) {
        if (_map->m_size != sizeBefore && !mayGrowBeyond(_map, _map->m_size)) return XPL_MEMALLOC_ERR;
        xplErr err = xplHashMap_rehash(_map);
        if (err != XPL_NOERR) return err;
    }
    _map->m_slots[at].m_key = _key;
    _map->m_slots[at].m_value = _value;
    _map->m_slots[at].m_inUse = 1;
    ++_map->m_count;
    return XPL_NOERR;
}

xplErr xplHashMap_getElem(xplHashMap *_map, const char *_key, void **_value) {
    if (!_map || !_key || !_value) return XPL_PARAM_ERR;
    const int32_t at = findSlot(_map, _key);
    *_value = at >= 0 ? _map->m_slots[at].m_value : nullptr;
    return at >= 0 ? xplErr(XPL_NOERR) : xplErr(XPL_HASH_NOT_FOUND_ERR);
}

xplErr xplHashMap_remElem(xplHashMap *_map, const char *_key) {
    if (!_map || !_key) return XPL_PARAM_ERR;
    const int32_t at = findSlot(_map, _key);
    if (at < 0) return XPL_HASH_NOT_FOUND_ERR;
    _map->m_slots[at] = xplHashMapElem{};
    --_map->m_count;
    return XPL_NOERR;
}

xplErr xplHashMap_iterate(xplHashMap *_map, xplHashMapIterFunc _func, void *_user) {
    if (!_map || !_func) return XPL_PARAM_ERR;
    if (_map->m_count == 0 || !_map->m_slots) return XPL_HASH_NOT_FOUND_ERR;
    for (int32_t i = 0; i < _map->m_size; ++i) {
        if (!_map->m_slots[i].m_inUse) continue;
        if (int32_t result = _func(_user, _map->m_slots[i].m_value)) return result;
    }
    return XPL_NOERR;
}

xplErr xplHashMap_getSize(xplHashMap *_map, int32_t *_count) {
    if (!_map || !_count) return XPL_PARAM_ERR;
    *_count = _map->m_count;
    return XPL_NOERR;
}

xplErr xplHashMap_free(xplHashMap *_map) {
    if (!_map) return XPL_PARAM_ERR;
    std::free(_map->m_slots);
    std::memset(_map, 0, sizeof *_map);
    return XPL_NOERR;
}
