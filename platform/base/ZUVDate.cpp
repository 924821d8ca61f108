#include "ZUVDate.h"

#include <atomic>
#include <new>

struct ZUVDate {
    std::atomic<int> refs{1};
    ZUVAbsoluteTime time = 0;
};

ZUVDateRef ZUVDateCreate(ZUVAbsoluteTime time) {
    auto *d = new (std::nothrow) ZUVDate;
    if (d) d->time = time;
    return d;
}

ZUVDateRef ZUVDateRetain(ZUVDateRef date) {
    if (date) date->refs.fetch_add(1, std::memory_order_relaxed);
    return date;
}

void ZUVDateRelease(ZUVDateRef date) {
    if (date && date->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete date;
}

ZUVAbsoluteTime ZUVDateGetAbsoluteTime(ZUVDateRef date) { return date ? date->time : 0; }

