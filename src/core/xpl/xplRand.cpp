#include "core/xpl/xplRand.h"

void xplRandInit(xplRand *_rand, uintptr_t _seed) {
    XPL_ASSERT(_rand);
    _rand->m_seed = _seed;
    _rand->m_high = uint16_t(_seed >> 16);
    _rand->m_low = uint16_t(_seed);
    _rand->m_last = 0;
    _rand->m_carry = 0xFEDC;
}

uint16_t xplRandGet(xplRand *_rand) {
    XPL_ASSERT(_rand);
    uint16_t x = _rand->m_high ^ _rand->m_low;
    uint16_t high = uint16_t((x >> 1) | (_rand->m_carry & 0x8000));
    _rand->m_carry = uint16_t((_rand->m_carry & 0x7FFF) | ((x & 1) << 15));
    _rand->m_low = _rand->m_high;
    _rand->m_last = _rand->m_high;
    _rand->m_high = high;
    return _rand->m_last;
}

uint16_t xplRandGetRange(xplRand *_rand, uint16_t _low, uint16_t _high) {
    XPL_ASSERT(_rand);
    if (_low > _high) return _low;
    uint32_t span = uint32_t(_high - _low) + 1;
    return uint16_t(_low + xplRandGet(_rand) % span);
}

uint32_t xplRandGetLong(xplRand *_rand) {
    uint32_t upper = xplRandGet(_rand);
    return (upper << 16) | xplRandGet(_rand);
}

uintptr_t xplRandGetLongRange(xplRand *_rand, uintptr_t _low, uintptr_t _high) {
    XPL_ASSERT(_rand);
    if (_low > _high) return _low;
    uintptr_t span = _high - _low + 1;
    uintptr_t draw = xplRandGetLong(_rand);
    // A span of every value wraps to 0: the draw is already in range.
    return span == 0 ? draw : _low + draw % span;
}
