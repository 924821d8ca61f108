// The calendar a profile keeps (ICU, locale "en", the default time zone),
// locked around every use since parsing threads share it.
#pragma once

#include "loganalyzer/ZUVLogProfile.h"

#include <memory>
#include <mutex>
#include <optional>

#include <unicode/calendar.h>

struct ZUVLogProfile::Calendar {
    Calendar();
    ~Calendar();
    // The time one calendar year later; none when the calendar cannot tell.
    std::optional<double> addingOneYear(double time) const;
    // 1 Sunday ... 7 Saturday.
    int64_t weekday(double time) const;

    mutable std::mutex mutex;
    std::unique_ptr<icu::Calendar> calendar;
};
