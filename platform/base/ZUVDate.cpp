/*
 * Implements the reference-counted date record and the conversions between absolute time and local
 * wall-clock time. The conversions shift by the 1970 offset, let the C library apply the zone
 * rules, and call tzset first because localtime_r need not read TZ itself.
 */
#include "platform/base/ZUVDate.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>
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
    // Relaxed order is enough because the caller already holds a reference; the acquire-release
    // decrement in ZUVDateRelease orders other threads' uses before the delete.
    if (date) date->refs.fetch_add(1, std::memory_order_relaxed);
    return date;
}

void ZUVDateRelease(ZUVDateRef date) {
    if (date && date->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete date;
}

ZUVAbsoluteTime ZUVDateGetAbsoluteTime(ZUVDateRef date) { return date ? date->time : 0; }


namespace zuv {

LocalDateTime localDateTime(ZUVAbsoluteTime time) {
    const double unixTime = time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    // Floor rather than truncation keeps the fraction positive before 1970: -0.25 becomes second
    // -1 and 750 ms.
    const double whole = std::floor(unixTime);
    const time_t seconds = time_t(whole);
    tzset();
    tm local{};
    LocalDateTime out;
    if (!localtime_r(&seconds, &local)) return out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    // Rounded: a fraction such as 0.48 often arrives as 0.47999...
    out.millisecond = int(std::lround((unixTime - whole) * 1000.0));
    // Rounding can reach 1000, as for 0.9997; it is held at 999 instead of carrying into the
    // seconds already filled in.
    if (out.millisecond > 999) out.millisecond = 999;
    return out;
}

bool absoluteTimeFromLocal(const LocalDateTime &l, ZUVAbsoluteTime &out) {
    tm fields{};
    fields.tm_year = l.year - 1900;
    fields.tm_mon = l.month - 1;
    fields.tm_mday = l.day;
    fields.tm_hour = l.hour;
    fields.tm_min = l.minute;
    fields.tm_sec = l.second;
    // Normalise out-of-range fields on the plain calendar first: mktime would
    // take the zone offset of the fields as given (midnight for "00:00 plus
    // 43200 seconds") instead of that of the wall-clock time they mean.
    const time_t plain = timegm(&fields);
    tm local{};
    if (!gmtime_r(&plain, &local)) return false;
    // A negative value makes mktime decide from the zone rules whether daylight saving applies.
    local.tm_isdst = -1;
    tzset();
    // mktime's -1 is also the valid time one second before the Unix epoch, so errno is cleared to
    // tell the two apart.
    errno = 0;
    const time_t seconds = mktime(&local);
    if (seconds == time_t(-1) && errno != 0) return false;
    out = double(seconds) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 + l.millisecond / 1000.0;
    return true;
}

std::string formatLocalTime(ZUVAbsoluteTime time, const char *format) {
    if (!format || !*format) return {};
    const time_t seconds = time_t(std::floor(time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970));
    tzset();
    tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char buffer[512];
    // strftime returns 0 when the text does not fit the buffer, so an overlong result comes back
    // as an empty string.
    const size_t n = strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

} // namespace zuv
