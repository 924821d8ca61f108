#include "core/xpl/xplFixMath.h"

// Shifts and products wrap in 32 bits, as the formats require, without the
// undefined behaviour of signed overflow.
static int32_t wrapShiftLeft(int32_t v, unsigned bits) {
    return int32_t(uint32_t(v) << bits);
}

xplFixed xplFixed_intDiv(int32_t _a, int32_t _b) {
    int32_t divisor = wrapShiftLeft(_b, XPL_FIXED_SHIFT);
    if (divisor == 0) return 0;
    return wrapShiftLeft(_a, 2 * XPL_FIXED_SHIFT) / divisor;
}

xplFixed xplFixed_intMul(int32_t _a, int32_t _b) {
    uint32_t product =
        uint32_t(wrapShiftLeft(_a, XPL_FIXED_SHIFT)) * uint32_t(wrapShiftLeft(_b, XPL_FIXED_SHIFT));
    return int32_t(product) >> XPL_FIXED_SHIFT;
}

intptr_t xplFixed_angleDiff(intptr_t _first, intptr_t _second) {
    intptr_t d = intptr_t((uintptr_t(_second) - uintptr_t(_first)) & (XPL_FIXED_ONE - 1));
    return d > XPL_FIXED_ONE / 2 ? d - XPL_FIXED_ONE : d;
}

int32_t xplFixed_interpolate(intptr_t *_value, intptr_t _target, intptr_t _step) {
    XPL_ASSERT(_value);
    intptr_t value = *_value;
    if (value == _target) return 1;
    uintptr_t magnitude = _step < 0 ? 0 - uintptr_t(_step) : uintptr_t(_step);
    uintptr_t distance =
        value < _target ? uintptr_t(_target) - uintptr_t(value) : uintptr_t(value) - uintptr_t(_target);
    if (magnitude > distance) {
        *_value = _target;
        return 0;
    }
    *_value = intptr_t(value < _target ? uintptr_t(value) + magnitude : uintptr_t(value) - magnitude);
    return 1;
}

void xplFixVec2d_setInt(xplFixVec2d *_vec, int32_t _x, int32_t _y) {
    XPL_ASSERT(_vec);
    _vec->m_x = wrapShiftLeft(_x, XPL_FIXED_SHIFT);
    _vec->m_y = wrapShiftLeft(_y, XPL_FIXED_SHIFT);
}

void xplFixVec2d_getInt(const xplFixVec2d *_vec, int32_t *_x, int32_t *_y) {
    XPL_ASSERT(_vec);
    if (_x) *_x = _vec->m_x >> XPL_FIXED_SHIFT;
    if (_y) *_y = _vec->m_y >> XPL_FIXED_SHIFT;
}

void xplFixVec2d_copy(xplFixVec2d *_dst, const xplFixVec2d *_src) {
    XPL_ASSERT(_dst);
    XPL_ASSERT(_src);
    *_dst = *_src;
}
