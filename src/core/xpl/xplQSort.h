// In-place sort of an array of fixed-size elements (not stable).
#pragma once

#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

// Sorts _count elements of _size bytes into ascending order of _cmp_func.
// XPL_PARAM_ERR when there is something to sort but no array, no compare
// function, an element size of 0 or more bytes than memory can hold.
ZUV_EXPORT xplErr xplQSort(void *_base, size_t _count, size_t _size, xplCompareFunc _cmp_func);
// The partitioning step: leaves every partition of fewer than 4 elements
// unsorted, for the insertion sort that xplQSort runs afterwards.
ZUV_EXPORT xplErr xplQSortRec(void *_base, size_t _count, size_t _size, xplCompareFunc _cmp_func);

ZUV_EXTERN_C_END
