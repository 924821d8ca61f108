// Log profiles: the selected time range, its summary rows, the event lists
// of the log table, the custom selection and the uptime figures.
#include "loganalyzer/ZUVLogProfile.h"

#include <cmath>
#include <cstdio>

namespace {

// Rethreads the profile's events into one list per search and answers table queries from those
// lists. selectLogsFrom must run first: it stores the range and fills the lists, totals and value
// bounds that the summary and uptime methods read. Summary rows are numbered across the active
// searches, and summaryForIndex turns a row into a search and a column. The selected slice,
// summary row and stepped-to event are shared state, and logCount and logAtIndex consult them in
// the order slice, summary row, custom selection.
size_t titleCount(const ZUVLogProfileSearch *search) { return search->titles ? search->titles->size() : 0; }

} // namespace

// Both bounds are inclusive. The whole profile list is walked again on each call, so a range can
// widen as well as narrow. Slices are not recut here; createSlicesWithDuration reads the range
// stored by this method.
void ZUVLogProfile::selectLogsFrom(double from, double to) {
    firstSelectedLogTime_ = from;
    lastSelectedLogTime_ = to;
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) {
        search->selectionHead = nullptr;
        // The tail starts as the address of the head pointer, so the first append sets the head
        // and an empty list needs no separate branch.
        search->selectionTail = &search->selectionHead;
        search->selectionCount = 0;
        search->total = 0;
        search->valueCount = 0;
        std::fill(std::begin(search->minimum), std::end(search->minimum), 0);
        std::fill(std::begin(search->maximum), std::end(search->maximum), 0);
    }
    for (ZUVLogEntry *entry = logs_; entry; entry = entry->nextInProfile) {
        // Cleared before the range test, so that an event now outside the range keeps no link from
        // an earlier selection and the last event of a list ends it.
        entry->nextInSearch = nullptr;
        if (entry->time < from || entry->time > to) continue;
        ZUVLogProfileSearch *search = entry->search;
        *search->selectionTail = entry;
        search->selectionTail = &entry->nextInSearch;
        ++search->selectionCount;
        // For a search without values the total is the number of its events in the range.
        if (!ZUVLogSearchIsValueType(search->type)) {
            ++search->total;
            continue;
        }
        // The first event sets the column count and seeds both bounds, since comparing with the
        // zeros set above would give a false minimum. Events {3, 8} and {5, 2} leave minimum {3,
        // 2}, maximum {5, 8} and total 18.
        const bool first = search->valueCount == 0;
        if (first) search->valueCount = entry->valueCount;
        for (uint64_t i = 0; i < entry->valueCount; ++i) {
            const int64_t v = entry->values[i];
            search->total += uint64_t(v);
            if (first) {
                search->minimum[i] = search->maximum[i] = v;
            } else {
                if (v > search->maximum[i]) search->maximum[i] = v;
                if (v < search->minimum[i]) search->minimum[i] = v;
            }
        }
    }
}

// Does nothing unless both ends of a slice range are set. The new range runs from the start of the
// first slice to the start of the second.
void ZUVLogProfile::selectSelectedRange() {
    if (selectedSlice_ == kZUVLogNotFound || selectedSliceTo_ == kZUVLogNotFound) return;
    // An index outside the slices is projected from the range start. With a start of 1000 and a
    // sliceDuration_ of 25, index 4 of four slices gives 1100, the end of the range.
    const auto startOf = [&](int64_t index) {
        if (slices_ && index >= 0 && uint64_t(index) < sliceCount_) return slices_[index].startTime;
        return firstSelectedLogTime_ + double(index) * sliceDuration_;
    };
    // Both times are worked out before the indices are cleared and before selectLogsFrom replaces
    // firstSelectedLogTime_, which the projection depends on.
    const double from = startOf(selectedSlice_), to = startOf(selectedSliceTo_);
    selectedSlice_ = selectedSliceTo_ = kZUVLogNotFound;
    selectLogsFrom(from, to);
}

// A search whose total is zero takes up no rows unless its display-zero flag is set. Row numbers
// can therefore shift after a new selection or a flag change.
bool ZUVLogProfile::searchSummaryActive(const ZUVLogProfileSearch *search) const {
    return search->total != 0 || (search->flags & kZUVLogSearchDisplayZero);
}

namespace {
// An array search has one row per value column found by selectLogsFrom, so it may have more rows
// than titles. Other searches have one row per title, and none without titles.
size_t rowsOf(const ZUVLogProfileSearch *search) {
    return search->type == kZUVLogSearchArray ? size_t(search->valueCount) : titleCount(search);
}
} // namespace

// Uses the same filter and row counts as summaryForIndex, so the rows below this result are the
// ones that resolve to a search.
size_t ZUVLogProfile::availableSummaries() const {
    size_t rows = 0;
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next)
        if (searchSummaryActive(search)) rows += rowsOf(search);
    return rows;
}

// Reduces row in place to the column within the search returned. With active searches of 2 and 3
// rows, row 3 becomes column 1 of the second search. Callers that still need the original row must
// keep a copy.
ZUVLogProfileSearch *ZUVLogProfile::summaryForIndex(size_t &row) const {
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) {
        if (!searchSummaryActive(search)) continue;
        const size_t rows = rowsOf(search);
        if (row < rows) return search;
        row -= rows;
    }
    return nullptr;
}

std::optional<std::string> ZUVLogProfile::titleForSummary(size_t row) const {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    if (!search || row >= titleCount(search)) return std::nullopt;
    return (*search->titles)[row];
}

// The result is a number, the total of the whole search, unless a value search has its summary set
// to 1; then it is the text of that column's range.
zuv::Value ZUVLogProfile::summaryForSummary(size_t row) const {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    if (!search || search->type > kZUVLogSearchFraction) return {};
    if (!ZUVLogSearchIsValueType(search->type) || search->summary != 1) return zuv::Value(search->total);
    if (row >= kZUVLogMaxValues) return {};
    char text[64];
    // With column bounds 3 and 5 the text is "3 - 5", followed by the search's suffix if it has
    // one. Two 32-bit numbers and the separator fit well within the buffer.
    std::snprintf(text, sizeof text, "%i - %i", int32_t(search->minimum[row]), int32_t(search->maximum[row]));
    return zuv::Value(std::string(text) + (search->appendSummary ? *search->appendSummary : std::string()));
}

std::optional<zuv::Color> ZUVLogProfile::colorForSummary(size_t row) const {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    if (!search || !search->colors) return std::nullopt;
    // Only these chart kinds report a colour; a search drawn in another way gives none even if it
    // has a colour list.
    if (search->chart != kZUVLogChartBars && search->chart != kZUVLogChartLines && search->chart != kZUVLogChartMarker)
        return std::nullopt;
    if (row >= search->colors->size()) return std::nullopt;
    return (*search->colors)[row];
}

uint64_t ZUVLogProfile::flagsForSummary(size_t row) const {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    return search ? search->flags : 0;
}

// Flags belong to the search, so the change reaches all its rows. Clearing the display-zero flag
// on a search with a zero total removes its rows and moves later ones up.
void ZUVLogProfile::setFlags(uint64_t flags, size_t row) {
    if (ZUVLogProfileSearch *search = summaryForIndex(row)) search->flags = flags;
}

bool ZUVLogProfile::summaryIsSelected(size_t row) const {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    // By now row is the column within the search, not the table row, and it picks the bit: column
    // 1 tests mask value 2.
    return search && (search->selectionMask & (uint64_t(1) << (row % 32)));
}

// A search whose mask becomes 0 is left out when createSlicesWithDuration next runs; slices
// already built keep their events.
void ZUVLogProfile::setSummary(size_t row, bool isSelected) {
    ZUVLogProfileSearch *search = summaryForIndex(row);
    if (!search) return;
    const uint64_t bit = uint64_t(1) << (row % 32);
    if (isSelected) search->selectionMask |= bit;
    else search->selectionMask &= ~bit;
}

namespace {
ZUVLogEntry *nthInSearch(ZUVLogProfileSearch *search, size_t index) {
    ZUVLogEntry *entry = search->selectionHead;
    for (size_t i = 0; entry && i < index; ++i) entry = entry->nextInSearch;
    return entry;
}
} // namespace

// A selected slice hides the summary selection, and either hides the custom one. An index beyond
// the current slices counts as empty.
size_t ZUVLogProfile::logCount() const {
    if (selectedSlice_ != kZUVLogNotFound)
        return selectedSlice_ >= 0 && uint64_t(selectedSlice_) < sliceCount_ ? size_t(slices_[selectedSlice_].count) : 0;
    if (selectedSummary_ != kZUVLogNotFound) {
        size_t row = size_t(selectedSummary_);
        ZUVLogProfileSearch *search = summaryForIndex(row);
        if (!search) return 0;
        // Stepping through a row narrows the list to the single event stepped to.
        if (selectedLog_ != kZUVLogNotFound) return 1;
        return size_t(search->selectionCount);
    }
    return size_t(customSelectionCount_);
}

ZUVLogEntry *ZUVLogProfile::logAtIndex(size_t index) const {
    // one stepped-to event of a row answers every index
    const bool steppedTo = selectedSlice_ == kZUVLogNotFound && selectedSummary_ != kZUVLogNotFound &&
                           selectedLog_ != kZUVLogNotFound;
    // An invalid slice index makes logCount return 0, so this return also guards the array access
    // below.
    if (!steppedTo && index >= logCount()) return nullptr;
    if (selectedSlice_ != kZUVLogNotFound) {
        ZUVLogEntry *entry = slices_[selectedSlice_].firstEntry;
        for (size_t i = 0; entry && i < index; ++i) entry = entry->nextInSlice;
        return entry;
    }
    if (selectedSummary_ != kZUVLogNotFound) {
        size_t row = size_t(selectedSummary_);
        ZUVLogProfileSearch *search = summaryForIndex(row);
        if (!search) return nullptr;
        return nthInSearch(search, selectedLog_ != kZUVLogNotFound ? size_t(selectedLog_) : index);
    }
    ZUVLogEntry *entry = customSelection_;
    for (size_t i = 0; entry && i < index; ++i) entry = entry->nextInCustomSelection;
    return entry;
}

// Steps forward through a row's events and wraps: with three events, repeated calls give 0, 1, 2,
// 0. Moving to another row starts again at its first event.
void ZUVLogProfile::nextLogForSummary(size_t row) {
    selectedSlice_ = kZUVLogNotFound;
    if (int64_t(row) != selectedSummary_) {
        selectedSummary_ = int64_t(row);
        selectedLog_ = kZUVLogNotFound;
    }
    size_t column = row;
    ZUVLogProfileSearch *search = summaryForIndex(column);
    const int64_t count = search ? int64_t(search->selectionCount) : 0;
    int64_t index = selectedLog_ == kZUVLogNotFound ? 0 : selectedLog_ + 1;
    if (index >= count) index = 0;
    selectedLog_ = index;
}

void ZUVLogProfile::previousLogForSummary(size_t row) {
    selectedSlice_ = kZUVLogNotFound;
    if (int64_t(row) != selectedSummary_) {
        selectedSummary_ = int64_t(row);
        selectedLog_ = kZUVLogNotFound;
    }
    size_t column = row;
    ZUVLogProfileSearch *search = summaryForIndex(column);
    const int64_t count = search ? int64_t(search->selectionCount) : 0;
    // An empty row has no last event to wrap to, so the step is cleared instead of computing count
    // - 1.
    if (count == 0) {
        selectedLog_ = kZUVLogNotFound;
        return;
    }
    // With three events, repeated calls give 2, 1, 0, 2.
    selectedLog_ = selectedLog_ == kZUVLogNotFound || selectedLog_ == 0 ? count - 1 : selectedLog_ - 1;
}

// Only unlinks the events; it does not free them, as they still belong to the profile list.
void ZUVLogProfile::clearCustomSelection() {
    for (ZUVLogEntry *entry = customSelection_; entry;) {
        ZUVLogEntry *next = entry->nextInCustomSelection;
        entry->nextInCustomSelection = entry->prevInCustomSelection = nullptr;
        entry = next;
    }
    customSelection_ = lastCustomSelection_ = nullptr;
    customSelectionCount_ = 0;
    // With neither a slice nor a summary row selected, logCount and logAtIndex fall through to the
    // custom list.
    selectedSlice_ = selectedSummary_ = kZUVLogNotFound;
}

// Keeps the list in time order, with equal times in order of insertion. The search for a place
// runs from the tail, so adding events in ascending order is cheap. The event must not already be
// in the list, because its links are reset first.
void ZUVLogProfile::addLogToCustomSelection(ZUVLogEntry *entry) {
    if (!entry) return;
    entry->nextInCustomSelection = entry->prevInCustomSelection = nullptr;
    if (!customSelection_) {
        customSelection_ = lastCustomSelection_ = entry;
    } else {
        ZUVLogEntry *after = lastCustomSelection_;
        while (after && after->time > entry->time) after = after->prevInCustomSelection;
        // Every listed event is later, so the new one becomes the head.
        if (!after) {
            entry->nextInCustomSelection = customSelection_;
            customSelection_->prevInCustomSelection = entry;
            customSelection_ = entry;
        } else {
            entry->prevInCustomSelection = after;
            entry->nextInCustomSelection = after->nextInCustomSelection;
            if (after->nextInCustomSelection) after->nextInCustomSelection->prevInCustomSelection = entry;
            else lastCustomSelection_ = entry;
            after->nextInCustomSelection = entry;
        }
    }
    ++customSelectionCount_;
}

void ZUVLogProfile::logsForSearchContaningString(std::string_view text,
                                                 const std::function<void(ZUVLogEntry *)> &block) const {
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) {
        if (!search->search || search->search->find(text) == std::string::npos) continue;
        // Only the first matching search is reported, and only its events in the selected range.
        // The next link is read after the callback returns, so the callback must not relink the
        // event.
        for (ZUVLogEntry *entry = search->selectionHead; entry; entry = entry->nextInSearch) block(entry);
        return;
    }
}

// Measures the gaps between neighbouring starts in the selected range. Starts at 100, 160 and 400
// give 100 to 160 as the shortest and 160 to 400 as the longest. Either output pointer may be
// null.
bool ZUVLogProfile::uptime(double *start, double *end, bool shortest) const {
    if (!searchStarts_ || searchStarts_->selectionCount < 2 || !searchStarts_->selectionHead) return false;
    bool taken = false;
    double best = 0;
    for (ZUVLogEntry *a = searchStarts_->selectionHead; a && a->nextInSearch; a = a->nextInSearch) {
        const ZUVLogEntry *b = a->nextInSearch;
        const double d = b->time - a->time;
        // A tie is skipped, so the earliest of equal gaps is kept.
        if (taken && (shortest ? !(d < best) : !(d > best))) continue;
        taken = true;
        best = d;
        if (start) *start = a->time;
        if (end) *end = b->time;
    }
    return taken && best > 0;
}

bool ZUVLogProfile::getShortestUptimeStart(double *start, double *end) const { return uptime(start, end, true); }
bool ZUVLogProfile::getLongestUptimeStart(double *start, double *end) const { return uptime(start, end, false); }

// Walks back through the whole profile, not just the selected range, so the result can lie outside
// what is shown.
ZUVLogEntry *ZUVLogProfile::lastStart() const {
    if (!searchStarts_) return nullptr;
    for (ZUVLogEntry *entry = lastLog_; entry; entry = entry->prevInProfile)
        if (entry->search == searchStarts_) return entry;
    return nullptr;
}

// The day part appears only from one full day on: 93784 seconds gives "1 days, 02:03:04", and 7384
// gives "02:03:04".
std::string ZUVLogProfile::elapsedTime(double seconds) {
    const int64_t days = int64_t(seconds / 86400);
    double rest = seconds - double(days) * 86400;
    const int hours = int(rest / 3600);
    rest -= hours * 3600.0;
    const int minutes = int(rest / 60);
    rest -= minutes * 60.0;
    const int wholeSeconds = int(std::lround(float(rest)));
    char text[96];
    char dayPart[48] = "";
    if (days > 0) std::snprintf(dayPart, sizeof dayPart, "%i days, ", int(days));
    std::snprintf(text, sizeof text, "%s%02i:%02i:%02i", dayPart, hours, minutes, wholeSeconds);
    return text;
}
