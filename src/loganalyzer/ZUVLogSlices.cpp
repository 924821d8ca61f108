// Log profiles: the time slices of the selected range with their per-search
// statistics, slice navigation and slice texts.
#include "loganalyzer/ZUVLogProfile.h"
#include "loganalyzer/ZUVLogProfileCalendar.h"

#include "platform/base/ZUVDate.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <cmath>
#include <cstdlib>

// Cuts the selected range into equal steps, links events into them and gathers one statistics
// record per search and slice. selectLogsFrom has to run before createSlicesWithDuration, which
// relies on its range and column counts and rebuilds everything from scratch. The slices and
// records are allocated here and released by freeSlices, while events are only linked and stay
// with the profile. Freeing also clears each search's current record, which would otherwise point
// to released memory. Navigation and slice texts then read the finished array.
void ZUVLogProfile::freeSlices() {
    for (uint64_t i = 0; slices_ && i < sliceCount_; ++i) {
        for (ZUVLogProfileSearchSlice *record = slices_[i].searchSlices; record;) {
            ZUVLogProfileSearchSlice *next = record->next;
            std::free(record);
            record = next;
        }
    }
    std::free(slices_);
    slices_ = nullptr;
    sliceCount_ = 0;
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) search->currentSearchSlice = nullptr;
}

// A negative duration asks for one derived from the graph width. The profile is left without
// slices when it has no events, the range cannot be cut or the allocation fails.
void ZUVLogProfile::createSlicesWithDuration(double duration, double graphWidth) {
    freeSlices();
    if (!logs_) return;
    const double range = lastSelectedLogTime_ - firstSelectedLogTime_;
    if (duration < 0) {
        // Rounds up to whole seconds per unit of width: a range of 1000 over a width of 300 gives
        // 4. A range of zero gives 0, which is replaced by 0.1.
        const float d = std::ceil(float(range) / float(graphWidth));
        duration = d > 0 ? double(d) : 0.1;
    }
    if (!(duration > 0)) duration = 0.1;
    // The extra slice below takes an event at the very end of the range. A range of 100 cut by 25
    // gives five slices, the fifth starting at the end time.
    const double wholeSlices = std::floor(range / duration);
    // The negated comparison also catches NaN, which must not reach the integer conversion.
    if (!(wholeSlices >= 0) || wholeSlices > 1e8) return; // a range that cannot be cut (reversed or too fine)
    const uint64_t count = uint64_t(wholeSlices) + 1;
    // A selected slice survives only if the recut leaves the average slice length unchanged;
    // otherwise its index could stand for another time.
    if (range / double(count) != sliceDuration_) {
        sliceDuration_ = range / double(count);
        selectedSlice_ = kZUVLogNotFound;
    }
    // Zeroed memory gives each slice an empty event list, no records and a count of 0, which the
    // steps below build on.
    slices_ = static_cast<ZUVLogProfileSlice *>(std::calloc(count, sizeof(ZUVLogProfileSlice)));
    if (!slices_) return;
    sliceCount_ = count;
    double start = firstSelectedLogTime_;
    for (uint64_t i = 0; i < count; ++i) {
        slices_[i].startTime = start;
        start += duration;
    }

    // Events into slices; each slice keeps its events in list order.
    std::vector<ZUVLogEntry **> tails(count);
    for (uint64_t i = 0; i < count; ++i) tails[i] = &slices_[i].firstEntry;
    // The index only moves forward, so one pass suffices, but this relies on the profile list
    // being in time order. An earlier event after a later one would land in the later one's slice.
    uint64_t current = 0;
    for (ZUVLogEntry *entry = logs_; entry; entry = entry->nextInProfile) {
        // Cleared for events outside the range too, so that no link from the previous slices
        // remains.
        entry->nextInSlice = nullptr;
        if (entry->time < firstSelectedLogTime_ || entry->time > lastSelectedLogTime_) continue;
        while (current + 1 < count && entry->time >= slices_[current].startTime + duration) ++current;
        // Events of a search with no selected column are neither listed nor counted, so slice
        // navigation passes over slices that hold nothing else.
        if (entry->search->selectionMask == 0) continue;
        *tails[current] = entry;
        tails[current] = &entry->nextInSlice;
        ++slices_[current].count;
    }

    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) {
        // Slice times can repeat from one cut to the next, so the time remembered from the
        // previous cut must not carry over.
        search->lastSliceTime = 0;
        // A narrower range scales to its own values.
        search->sliceMaximum = 0;
    }
    for (uint64_t i = 0; i < count; ++i) {
        ZUVLogProfileSlice &slice = slices_[i];
        slice.weekday = weekdayOf(slice.startTime);
        for (ZUVLogEntry *entry = slice.firstEntry; entry; entry = entry->nextInSlice) {
            ZUVLogProfileSearch *search = entry->search;
            // The first event of a search in a slice opens its record, and later ones reuse it.
            // The null test is needed for a slice that starts at time 0, which equals the reset
            // value.
            if (search->lastSliceTime != slice.startTime || !search->currentSearchSlice) {
                auto *record = static_cast<ZUVLogProfileSearchSlice *>(std::calloc(1, sizeof(ZUVLogProfileSearchSlice)));
                if (!record) continue;
                record->search = search;
                // Records are added at the front, so the search first met in a slice comes last in
                // its text.
                record->next = slice.searchSlices;
                slice.searchSlices = record;
                search->currentSearchSlice = record;
                search->lastSliceTime = slice.startTime;
            }
            ZUVLogProfileSearchSlice *record = search->currentSearchSlice;
            const bool values = ZUVLogSearchIsValueType(search->type);
            const uint64_t n = std::min<uint64_t>(entry->valueCount, kZUVLogMaxValues);
            switch (search->slice) {
            case kZUVLogSliceSum:
            // An average is gathered as a sum here and divided once all events are in.
            case kZUVLogSliceAverage:
                if (values)
                    for (uint64_t k = 0; k < n; ++k) record->values[k] += entry->values[k];
                break;
            case kZUVLogSliceMinimum:
            case kZUVLogSliceMaximum:
                if (values)
                    for (uint64_t k = 0; k < n; ++k) {
                        const int64_t v = entry->values[k];
                        // The first event seeds the column. Compared with the zeroed record
                        // instead, values 7 and 4 would give a minimum of 0.
                        if (record->count == 0) record->values[k] = v;
                        else if (search->slice == kZUVLogSliceMinimum ? v < record->values[k] : v > record->values[k])
                            record->values[k] = v;
                    }
                break;
            // Continues the event loop, so the count below is skipped and the record stays at
            // zero.
            default: continue; // takes no part in the statistics
            }
            ++record->count;
        }
    }
    // A second pass is needed because averages and maxima are known only after each record is
    // complete.
    for (uint64_t i = 0; i < count; ++i) {
        for (ZUVLogProfileSearchSlice *record = slices_[i].searchSlices; record; record = record->next) {
            ZUVLogProfileSearch *search = record->search;
            const uint64_t columns = std::min<uint64_t>(search->valueCount, kZUVLogMaxValues);
            // Integer division drops the fraction: 7, 8 and 8 average to 7.
            if (search->slice == kZUVLogSliceAverage && record->count != 0 && columns != 0)
                for (uint64_t k = 0; k < columns; ++k) record->values[k] /= int64_t(record->count);
            if (ZUVLogSearchIsValueType(search->type)) {
                search->sliceColumns = columns;
                // Only positive values are compared, because a negative one would turn into a huge
                // number when converted to unsigned.
                for (uint64_t k = 0; k < columns; ++k)
                    if (record->values[k] > 0 && uint64_t(record->values[k]) > search->sliceMaximum)
                        search->sliceMaximum = uint64_t(record->values[k]);
            } else if (record->count > search->sliceMaximum) {
                // Searches without values scale by the number of events in a slice.
                search->sliceMaximum = record->count;
            }
        }
    }
}

// Drops the row selection and moves to the next slice with events, without wrapping. With counts
// 0, 2, 0, 1 and nothing selected, calls give 1, then 3, then stay at 3.
void ZUVLogProfile::nextActiveSlice() {
    selectedSummary_ = selectedLog_ = kZUVLogNotFound;
    const int64_t from = selectedSlice_ == kZUVLogNotFound ? 0 : selectedSlice_ + 1;
    for (int64_t i = std::max<int64_t>(from, 0); uint64_t(i) < sliceCount_; ++i)
        if (slices_[i].count != 0) {
            selectedSlice_ = i;
            return;
        }
}

void ZUVLogProfile::previousActiveSlice() {
    selectedSummary_ = selectedLog_ = kZUVLogNotFound;
    const int64_t from = selectedSlice_ == kZUVLogNotFound ? int64_t(sliceCount_) - 1 : selectedSlice_ - 1;
    // The start is clamped to the last slice, so an index beyond the current slices still leads
    // back into them.
    for (int64_t i = std::min<int64_t>(from, int64_t(sliceCount_) - 1); i >= 0; --i)
        if (slices_[i].count != 0) {
            selectedSlice_ = i;
            return;
        }
}

// Joins entries such as "title = 3" with commas and ends with the time of the slice's first event,
// not the slice's start. An index out of range gives an empty text.
std::string ZUVLogProfile::summaryForSliceWithIndex(uint64_t index) const {
    if (index == uint64_t(kZUVLogNotFound) || index >= sliceCount_) return {};
    const ZUVLogProfileSlice &slice = slices_[index];
    std::string text;
    bool any = false;
    const auto item = [&](const std::string &title, int64_t value) {
        text += text.empty() ? "" : ", ";
        text += title + " = " + std::to_string(int32_t(value));
    };
    for (ZUVLogProfileSearchSlice *record = slice.searchSlices; record; record = record->next) {
        const ZUVLogProfileSearch *search = record->search;
        if (search->selectionMask == 0) continue;
        any = true;
        const size_t titles = search->titles ? search->titles->size() : 0;
        if (ZUVLogSearchIsValueType(search->type)) {
            // Lists a column only if it has a title and its bit is set in the selection mask.
            for (size_t k = 0; k < titles && k < size_t(kZUVLogMaxValues); ++k)
                if (search->selectionMask & (uint64_t(1) << k)) item((*search->titles)[k], record->values[k]);
        } else {
            item(titles ? (*search->titles)[0] : std::string(), int64_t(record->count));
        }
    }
    if (any && slice.firstEntry) text += " at " + zuv::formatLocalTime(slice.firstEntry->time, "%b %d %Y %H:%M:%S");
    return text;
}

std::string ZUVLogProfile::summaryForSlice() const {
    if (selectedSlice_ == kZUVLogNotFound || selectedSlice_ < 0) return {};
    return summaryForSliceWithIndex(uint64_t(selectedSlice_));
}

// The end slice is not included: from 2 to 6 with a sliceDuration_ of 900 is 3600 seconds,
// "01:00:00".
std::string ZUVLogProfile::sliceRangeFrom(int64_t from, int64_t to) const {
    return elapsedTime(double(to - from) * sliceDuration_);
}

// Mode 0 gives full names, 1 abbreviated ones and other values narrow ones, in the default locale.
// Sunday is at index 0 of the result, while Calendar::weekday counts it as 1. An ICU failure gives
// an empty list.
std::vector<std::string> ZUVLogProfile::weekdaySymbols(int mode) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    std::vector<std::string> out;
    if (U_FAILURE(status)) return out;
    const auto width = mode == 0 ? icu::DateFormatSymbols::WIDE
                     : mode == 1 ? icu::DateFormatSymbols::ABBREVIATED
                                 : icu::DateFormatSymbols::NARROW;
    int32_t count = 0;
    const icu::UnicodeString *names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    // ICU's list starts with an empty entry so that UCAL_SUNDAY (1) indexes Sunday.
    for (int32_t i = 1; i < count; ++i) {
        std::string name;
        names[i].toUTF8String(name);
        out.push_back(name);
    }
    return out;
}
