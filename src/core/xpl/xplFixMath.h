// 20.12 fixed-point arithmetic: 1.0 is 4096. Angles are fractions of a full
// turn: 4096 is a whole turn, 2048 half a turn.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

enum { XPL_FIXED_SHIFT = 12, XPL_FIXED_ONE = 1 << XPL_FIXED_SHIFT };

typedef int32_t xplFixed;

#pragma pack(push, 1)
typedef struct xplFixVec2d {
    xplFixed m_x;
    xplFixed m_y;
} xplFixVec2d;
#pragma pack(pop)

// a / b as a fixed-point number; valid for -128 < a < 128. A divisor that
// leaves nothing to divide by answers 0.
ZUV_EXPORT xplFixed xplFixed_intDiv(int32_t _a, int32_t _b);
// a * b as a fixed-point number; valid while -128 < a*b < 128.
ZUV_EXPORT xplFixed xplFixed_intMul(int32_t _a, int32_t _b);
// The signed angle from the first angle to the second, in -2047..2048.
ZUV_EXPORT intptr_t xplFixed_angleDiff(intptr_t _first, intptr_t _second);
// Moves *_value toward _target by the magnitude of _step. 1 when the value
// was already there or did not pass the target, 0 when it was clamped to it.
ZUV_EXPORT int32_t xplFixed_interpolate(intptr_t *_value, intptr_t _target, intptr_t _step);

ZUV_EXPORT void xplFixVec2d_setInt(xplFixVec2d *_vec, int32_t _x, int32_t _y);
ZUV_EXPORT void xplFixVec2d_getInt(const xplFixVec2d *_vec, int32_t *_x, int32_t *_y);
ZUV_EXPORT void xplFixVec2d_copy(xplFixVec2d *_dst, const xplFixVec2d *_src);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplFixVec2d) == 8);
#endif
