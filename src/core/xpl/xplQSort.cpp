#include "core/xpl/xplQSort.h"

// Quicksort down to partitions of fewer than kThreshold elements, then a
// straight insertion sort over the whole array behind a sentinel. Elements
// move byte by byte, so any element size works.
static constexpr size_t kThreshold = 4;       // smaller partitions are left to the insertion sort
static constexpr size_t kMedianThreshold = 6; // from here the pivot is a median of three

namespace {

struct Sorter {
    size_t size;
    xplCompareFunc cmp;
    size_t threshold;       // kThreshold elements in bytes
    size_t medianThreshold; // kMedianThreshold elements in bytes

    void swap(char *a, char *b) const {
        for (size_t n = size; n > 0; --n) {
            char c = *a;
            *a++ = *b;
            *b++ = c;
        }
    }

    // Sorts the partition [base, max) down to partitions below the threshold.
    // The smaller part is handled recursively, the larger one by looping.
    void partition(char *base, char *max) const {
        size_t lo = size_t(max - base);
        do {
            char *mid = base + size * ((lo / size) >> 1);
            if (lo >= medianThreshold) {
                // Median of first, middle and last, moved to the middle.
                char *first = base, *last = max - size;
                char *j = cmp(first, mid) > 0 ? first : mid;
                if (cmp(j, last) > 0) {
                    j = (j == first) ? mid : first;
                    if (cmp(j, last) < 0) j = last;
                }
                if (j != mid) swap(mid, j);
            }
            // Scan inward from both ends, exchanging elements on the wrong
            // side of the pivot; the pivot moves when an exchange reaches it.
            char *i = base, *j = max - size;
            for (;;) {
                char *from, *next;
                while (i < mid && cmp(i, mid) <= 0)
                    i += size;
                bool exchange = false;
                while (j > mid) {
                    if (cmp(mid, j) <= 0) {
                        j -= size;
                        continue;
                    }
                    next = i + size;
                    if (i == mid) {
                        mid = from = j;
                    } else {
                        from = j;
                        j -= size;
                    }
                    exchange = true;
                    break;
                }
                if (!exchange) {
                    if (i == mid) break;
                    from = mid;
                    next = mid = i;
                    j -= size;
                }
                swap(i, from);
                i = next;
            }
            char *right = mid + size;
            size_t hi;
            if ((lo = size_t(mid - base)) <= (hi = size_t(max - right))) {
                if (lo >= threshold) partition(base, mid);
                base = right;
                lo = hi;
            } else {
                if (hi >= threshold) partition(right, max);
                max = mid;
            }
        } while (lo >= threshold);
    }

    void sort(char *base, size_t count) const {
        char *max = base + count * size;
        char *hi;
        if (count >= kThreshold) {
            partition(base, max);
            hi = base + threshold;
        } else {
            hi = max;
        }
        // The smallest of the first partition is the smallest of all: put it
        // first, where it stops the insertion sort's inner scan.
        char *least = base;
        for (char *p = base + size; p < hi; p += size)
            if (cmp(least, p) > 0) least = p;
        if (least != base) swap(least, base);

        // Straight insertion: each element moves left past every greater one,
        // rotating the bytes of the run it passes. The sentinel stops the scan
        // at the front; the bound keeps a compare function that contradicts
        // itself from reaching before the array.
        for (char *elem = base + size; elem < max; elem += size) {
            char *dest = elem;
            while (dest > base && cmp(dest - size, elem) > 0)
                dest -= size;
            if (dest == elem) continue;
            for (size_t k = size; k-- > 0;) {
                char *to = elem + k;
                char c = *to;
                for (; size_t(to - dest) >= size; to -= size)
                    *to = *(to - size);
                *to = c;
            }
        }
    }
};

// Checks the arguments; false when there is nothing to do.
xplErr checkArgs(void *base, size_t count, size_t size, xplCompareFunc cmp, size_t least, bool *work) {
    *work = false;
    if (count < least) return XPL_NOERR;
    if (!base || !cmp || size == 0 || count > SIZE_MAX / size || count * size > size_t(PTRDIFF_MAX))
        return XPL_PARAM_ERR;
    *work = true;
    return XPL_NOERR;
}

} // namespace

xplErr xplQSort(void *_base, size_t _count, size_t _size, xplCompareFunc _cmp_func) {
    bool work;
    xplErr err = checkArgs(_base, _count, _size, _cmp_func, 2, &work);
    if (work)
        Sorter{_size, _cmp_func, _size * kThreshold, _size * kMedianThreshold}.sort(
            static_cast<char *>(_base), _count);
    return err;
}

xplErr xplQSortRec(void *_base, size_t _count, size_t _size, xplCompareFunc _cmp_func) {
    bool work;
    xplErr err = checkArgs(_base, _count, _size, _cmp_func, kThreshold, &work);
    if (work) {
        auto *base = static_cast<char *>(_base);
        Sorter{_size, _cmp_func, _size * kThreshold, _size * kMedianThreshold}.partition(
            base, base + _count * _size);
    }
    return err;
}
