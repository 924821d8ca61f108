// A small 16-bit pseudo-random generator: the same seed always gives the same
// sequence.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct xplRand {
    uintptr_t m_seed;
    uint16_t m_high;
    uint16_t m_low;
    uint16_t m_last;  // the value most recently returned
    uint16_t m_carry; // only its top bit takes part
} xplRand;
#pragma pack(pop)

ZUV_EXPORT void xplRandInit(xplRand *_rand, uintptr_t _seed);
ZUV_EXPORT uint16_t xplRandGet(xplRand *_rand);
// A value from _low to _high inclusive; an empty range (_low above _high)
// answers _low without drawing.
ZUV_EXPORT uint16_t xplRandGetRange(xplRand *_rand, uint16_t _low, uint16_t _high);
ZUV_EXPORT uint32_t xplRandGetLong(xplRand *_rand);
ZUV_EXPORT uintptr_t xplRandGetLongRange(xplRand *_rand, uintptr_t _low, uintptr_t _high);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplRand) == 16 && offsetof(xplRand, m_carry) == 14);
#endif
