// Log profiles: how the analyzer reads one family of log files (which file
// names belong to it and the date they carry, where a record's date stands
// and how it is written, what to search for and which numbers to take), the
// events its parsing produces, the selected time range with its summaries,
// and the time slices the graph is drawn from (ZUVLogGraphDrawing.h).
//
// Times are seconds since 1 January 2001 00:00:00 UTC (ZUVDate.h). "None"
// for rows, events, slices and range locations is kZUVLogNotFound.
//
// Searches, events and slices are plain zero-filled records linked by
// pointers; their object fields point at objects the profile owns, and the
// profile frees all of them when it goes. A profile is built and read on one
// thread; only parseLog may run on many threads at once (see there).
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ZUVLogContainer;

inline constexpr int64_t kZUVLogNotFound = INT64_MAX;
inline constexpr int kZUVLogMaxValues = 16;

// ZUVLogSearchType: what a match of a search produces.
enum : uint64_t {
    kZUVLogSearchEvent = 0,
    kZUVLogSearchValue = 1,
    kZUVLogSearchArray = 2,
    kZUVLogSearchStart = 3,
    kZUVLogSearchCrashReport = 4,
    kZUVLogSearchKernelPanic = 5,
    kZUVLogSearchFraction = 6,
};

// ZUVLogChartStyle: how a search is drawn.
enum : uint64_t { kZUVLogChartBars = 0, kZUVLogChartLines = 1, kZUVLogChartIcon = 2, kZUVLogChartMarker = 3 };

// ZUVLogSliceStatistic: how the values of one time slice are combined.
enum : uint64_t { kZUVLogSliceSum = 0, kZUVLogSliceMinimum = 1, kZUVLogSliceMaximum = 2, kZUVLogSliceAverage = 3 };

// ZUVLogSearchFlags.
enum : uint64_t {
    kZUVLogSearchSelectable = 0x01,
    kZUVLogSearchSearchable = 0x02,
    kZUVLogSearchExclusive = 0x04,
    kZUVLogSearchDisplayZero = 0x08,
    kZUVLogSearchCountZero = 0x10,
};

// Types 1, 2 and 6 carry values, which are summed, compared and charted; the others are counted.
inline bool ZUVLogSearchIsValueType(uint64_t type) {
    return type == kZUVLogSearchValue || type == kZUVLogSearchArray || type == kZUVLogSearchFraction;
}

// Data-search options of a search.
enum : uint64_t { kZUVLogSearchBackwards = 1, kZUVLogSearchAnchored = 2 };

struct ZUVLogEntry;
struct ZUVLogProfileSearchSlice;

// One search of a profile, built from one element of "logs".
struct ZUVLogProfileSearch {
    ZUVLogProfileSearch *next;
    ZUVLogEntry **selectionTail;
    ZUVLogEntry *selectionHead;
    ZUVLogProfileSearchSlice *currentSearchSlice;
    double lastSliceTime;
    std::vector<std::string> *titles;
    std::vector<zuv::Color> *colors;
    // Dash pattern of the marker line (line width 1, phase 0); null: no marker line.
    std::vector<double> *linePath;
    // Path of the icon image in the program's resources; null: no icon.
    std::string *icon;
    std::string *searchData;
    std::string *search;
    std::string *arrayTerminator;
    std::string *fractionSeparator;
    std::string *appendSummary;
    uint64_t searchOptions;
    uint64_t type;
    uint64_t summary;
    uint64_t chart;
    uint64_t slice;
    uint64_t flags;
    uint64_t selectionCount;
    uint64_t selectionMask;
    double iconOffset[2];
    uint64_t total;
    uint64_t valueCount;
    int64_t minimum[kZUVLogMaxValues];
    int64_t maximum[kZUVLogMaxValues];
    uint64_t sliceMaximum;
    uint64_t sliceColumns;
};

// One event.
struct ZUVLogEntry {
    ZUVLogEntry *nextInProfile;
    ZUVLogEntry *prevInProfile;
    ZUVLogEntry *nextInSearch;
    ZUVLogEntry *nextInSlice;
    ZUVLogEntry *nextInCustomSelection;
    ZUVLogEntry *prevInCustomSelection;
    ZUVLogProfileSearch *search;
    uint64_t valueCount;
    int64_t values[kZUVLogMaxValues];
    double time;
    std::string *log;
    std::string *path;
    // The container that holds the file; not owned (the document keeps its
    // containers as long as the profiles that read them).
    ZUVLogContainer *container;
};

// One time slice.
struct ZUVLogProfileSlice {
    ZUVLogEntry *firstEntry;
    ZUVLogProfileSearchSlice *searchSlices;
    uint64_t count;
    double startTime;
    int64_t weekday;
};

// The statistics of one search in one slice.
struct ZUVLogProfileSearchSlice {
    ZUVLogProfileSearchSlice *next;
    ZUVLogProfileSearch *search;
    int64_t values[kZUVLogMaxValues];
    uint64_t count;
};

// A range as the profile keeps it: location kZUVLogNotFound for none.
struct ZUVLogRange {
    int64_t location = kZUVLogNotFound;
    int64_t length = 0;
};

// The colours the document hands to its profiles' charts, in turn.
class ZUV_EXPORT ZUVLogColorPalette {
public:
    // count colours of 3 bytes each (red, green, blue, each / 255, alpha 1);
    // data shorter than 3 × count gives only its complete colours.
    ZUVLogColorPalette(std::string_view data, size_t count);
    explicit ZUVLogColorPalette(std::vector<zuv::Color> colors) : colors_(std::move(colors)) {}

    // The colour at current, which then moves on and wraps round; opaque
    // black for a palette without colours.
    zuv::Color nextColor();
    void reset() { current_ = 0; }
    const std::vector<zuv::Color> &colors() const { return colors_; }
    size_t current() const { return current_; }
    void setCurrent(size_t current) { current_ = current; }

private:
    std::vector<zuv::Color> colors_;
    size_t current_ = 0;
};

// A date pattern (ICU's SimpleDateFormat patterns; locale "en", the default
// time zone). One formatter serves many threads at once.
class ZUV_EXPORT ZUVLogDateFormatter {
public:
    explicit ZUVLogDateFormatter(const std::string *pattern);
    ~ZUVLogDateFormatter();
    // The time of the whole text; none when there is no pattern or the text
    // (leading and trailing blanks aside) does not parse.
    std::optional<double> dateFromString(std::string_view text) const;
    bool hasPattern() const { return format_ != nullptr; }

private:
    struct Format; // with its own locks
    std::unique_ptr<Format> format_;
    uint64_t identity_; // never reused, unlike the address
};

class ZUV_EXPORT ZUVLogProfile {
public:
    // initWithDictionary:colorPalette:. The resource of an icon name is looked
    // up as "<name>.png" in iconFolder (none when the folder is empty).
    ZUVLogProfile(const zuv::Value &profile, std::shared_ptr<ZUVLogColorPalette> colorPalette,
                  std::string iconFolder = {});
    ~ZUVLogProfile();
    ZUVLogProfile(const ZUVLogProfile &) = delete;
    ZUVLogProfile &operator=(const ZUVLogProfile &) = delete;

    // copyWithZone: the same dictionary and palette (whose colours go on
    // from where the palette stands), without events or slices.
    std::unique_ptr<ZUVLogProfile> copy() const;

    // The values of a property-list array of numbers: 0 when the array is
    // absent or longer than count; else its numbers, and with fill the fill
    // value up to count (answering count).
    static size_t getValues(double *values, const zuv::Value *array, size_t count, double fillValue, bool fill);

    // Settings.
    const std::string &name() const { return name_; }
    const std::string &documentName() const { return documentName_; }
    void setDocumentName(std::string name) { documentName_ = std::move(name); }
    const std::vector<std::string> &filePrefixes() const { return filePrefixes_; }
    const ZUVLogDateFormatter &fileDateFormatter() const { return *fileDateFormatter_; }
    uint64_t fileDateLength() const { return fileDateLength_; }
    bool fileDateAtEnd() const { return fileDateAtEnd_; }
    ZUVLogRange fileSubstring() const { return fileSubstring_; }
    bool fileStringPrepend() const { return fileStringPrepend_; }
    ZUVLogRange logDateSubstring() const { return logDateSubstring_; }
    // Whether a record can begin with this character (the characters of "logFirstCharacterSet").
    bool isLogFirstCharacter(char32_t c) const;
    const std::u32string &logFirstCharacterSet() const { return logFirstCharacterSet_; }
    // Whether a record can begin at bytes[at] (its character decoded when it is not ASCII).
    bool beginsRecordAt(std::string_view bytes, size_t at) const;
    const std::string &logDateStringFormat() const { return logDateStringFormat_; }
    const zuv::Value &profile() const { return profile_; }
    const std::shared_ptr<ZUVLogColorPalette> &colorPalette() const { return colorPalette_; }
    ZUVLogProfileSearch *searches() const { return searches_; }
    ZUVLogProfileSearch *searchStarts() const { return searchStarts_; }
    ZUVLogProfileSearch *searchCrashes() const { return searchCrashes_; }
    ZUVLogProfileSearch *searchKernelPanics() const { return searchKernelPanics_; }

    // Parsing, in this order per log file: fileRelevant, matchesProfile,
    // addStartForPath, parseLog per record (on any number of threads at
    // once), finishedFile once all records are done. Crash and panic reports:
    // crashReportRelevant / kernelPanicRelevant, then addCrashReportForPath /
    // addKernelPanicForPath. At the end finishedLoading.
    bool fileRelevant(const std::string &name, std::optional<std::string> *fileString,
                      std::optional<double> *date) const;
    bool matchesProfile(const std::string &name, std::string *profileName);
    bool crashReportRelevant(const std::string &name, std::optional<double> *date) const;
    bool kernelPanicRelevant(const std::string &name, std::optional<double> *date) const;
    // A continued file carries on the run of an earlier one (a log that went
    // on in a new file at midnight or at its size limit): it is no start.
    void addStartForPath(const std::string &path, ZUVLogContainer *container, std::optional<double> date,
                         bool continued = false);
    // Whether a log file's first bytes are the header of a file that carries on an earlier one.
    static bool continuesEarlierFile(std::string_view head);
    void addCrashReportForPath(const std::string &path, ZUVLogContainer *container, std::optional<double> date);
    void addKernelPanicForPath(const std::string &path, ZUVLogContainer *container, std::optional<double> date);
    // One record: bytes[range.location, +range.length), without its final line break.
    void parseLog(const std::optional<std::string> &fileString, const std::string &path,
                  ZUVLogContainer *container, ZUVLogRange range, const char *bytes);
    void finishedFile();
    void finishedLoading();

    // A new event (null when memory is short); it belongs to the caller until inserted.
    ZUVLogEntry *logEntryAtDate(double date, const std::string &path, ZUVLogContainer *container,
                                std::string_view log);
    // Inserts into the time-ordered list head ... tail after the last event
    // not later than it, walking back from the tail, and makes search its
    // search. Takes the profile's lock.
    void insertLogEntry(ZUVLogEntry *entry, ZUVLogProfileSearch *search, ZUVLogEntry **head, ZUVLogEntry **tail);
    // The date of a record's text (its date part joined with the file string), without the year correction.
    std::optional<double> dateFromLog(std::string_view text, const std::optional<std::string> &fileString) const;
    ZUVLogEntry *logs() const { return logs_; }
    ZUVLogEntry *lastLog() const { return lastLog_; }
    // Development aids: the date of every event to the diagnostic log; whether the list is in time order.
    void dumpLogTimes() const;
    bool verifyLogTimes() const;

    // Selection and summaries.
    double firstLogTime() const { return firstLogTime_; }
    double lastLogTime() const { return lastLogTime_; }
    void setFirstLogTime(double t) { firstLogTime_ = t; }
    void setLastLogTime(double t) { lastLogTime_ = t; }
    double firstSelectedLogTime() const { return firstSelectedLogTime_; }
    double lastSelectedLogTime() const { return lastSelectedLogTime_; }
    void setFirstSelectedLogTime(double t) { firstSelectedLogTime_ = t; }
    void setLastSelectedLogTime(double t) { lastSelectedLogTime_ = t; }
    int64_t selectedSlice() const { return selectedSlice_; }
    void setSelectedSlice(int64_t s) { selectedSlice_ = s; }
    int64_t selectedSliceTo() const { return selectedSliceTo_; }
    void setSelectedSliceTo(int64_t s) { selectedSliceTo_ = s; }
    int64_t selectedSummary() const { return selectedSummary_; }
    void setSelectedSummary(int64_t s) { selectedSummary_ = s; }
    int64_t selectedLog() const { return selectedLog_; }
    void setSelectedLog(int64_t s) { selectedLog_ = s; }

    void selectLogsFrom(double from, double to);
    void selectSelectedRange();
    bool searchSummaryActive(const ZUVLogProfileSearch *search) const;
    size_t availableSummaries() const;
    // The search of a row; row becomes the column within that search. Null beyond the last row.
    ZUVLogProfileSearch *summaryForIndex(size_t &row) const;
    std::optional<std::string> titleForSummary(size_t row) const;
    // The total as a number, or for a value range "min - max<appendSummary>"; null for none.
    zuv::Value summaryForSummary(size_t row) const;
    std::optional<zuv::Color> colorForSummary(size_t row) const;
    uint64_t flagsForSummary(size_t row) const;
    void setFlags(uint64_t flags, size_t row);
    bool summaryIsSelected(size_t row) const;
    void setSummary(size_t row, bool isSelected);
    size_t logCount() const;
    ZUVLogEntry *logAtIndex(size_t index) const;
    void nextLogForSummary(size_t row);
    void previousLogForSummary(size_t row);
    void clearCustomSelection();
    void addLogToCustomSelection(ZUVLogEntry *entry);
    ZUVLogEntry *customSelection() const { return customSelection_; }
    ZUVLogEntry *lastCustomSelection() const { return lastCustomSelection_; }
    uint64_t customSelectionCount() const { return customSelectionCount_; }
    void logsForSearchContaningString(std::string_view text, const std::function<void(ZUVLogEntry *)> &block) const;
    bool getShortestUptimeStart(double *start, double *end) const;
    bool getLongestUptimeStart(double *start, double *end) const;
    ZUVLogEntry *lastStart() const;
    static std::string elapsedTime(double seconds);

    // Time slices.
    void createSlicesWithDuration(double duration, double graphWidth);
    void freeSlices();
    ZUVLogProfileSlice *slices() const { return slices_; }
    uint64_t sliceCount() const { return sliceCount_; }
    double sliceDuration() const { return sliceDuration_; }
    void nextActiveSlice();
    void previousActiveSlice();
    std::string summaryForSliceWithIndex(uint64_t index) const;
    std::string summaryForSlice() const;
    std::string sliceRangeFrom(int64_t from, int64_t to) const;
    // The current calendar's weekday names, Sunday first: full names (mode 0),
    // short ones (mode 1) or very short ones (mode 2).
    static std::vector<std::string> weekdaySymbols(int mode);
    // The weekday (1 Sunday ... 7 Saturday) of a time in the profile's calendar.
    int64_t weekdayOf(double time) const;

private:
    ZUVLogProfileSearch *addSearch();
    void readSearch(ZUVLogProfileSearch *search, const zuv::Value &dictionary);
    ZUVLogEntry *addReportEvent(ZUVLogProfileSearch *search, const std::string &path, ZUVLogContainer *container,
                                std::optional<double> date);
    std::optional<double> yearCorrected(double date) const;
    bool uptime(double *start, double *end, bool shortest) const;
    static void freeEntry(ZUVLogEntry *entry);
    static void freeSearch(ZUVLogProfileSearch *search);

    struct Calendar;
    std::unique_ptr<Calendar> currentCalendar_; // the calendar current when the profile was made

    zuv::Value profile_;
    std::shared_ptr<ZUVLogColorPalette> colorPalette_;
    std::string iconFolder_;
    std::string name_, documentName_;
    std::vector<std::string> filePrefixes_;
    std::unique_ptr<ZUVLogDateFormatter> fileDateFormatter_, logDateFormatter_, crashReportDateFormatter_,
        kernelPanicDateFormatter_;
    uint64_t fileDateLength_ = 0, crashReportDateLength_ = 0, kernelPanicDateLength_ = 0;
    bool fileDateAtEnd_ = false, fileStringPrepend_ = false;
    ZUVLogRange fileSubstring_, logDateSubstring_;
    std::u32string logFirstCharacterSet_;
    std::string logDateStringFormat_;
    std::vector<std::string> crashReportPrefixes_, kernelPanicPrefixes_;

    ZUVLogProfileSearch *searches_ = nullptr;
    ZUVLogProfileSearch *searchStarts_ = nullptr, *searchCrashes_ = nullptr, *searchKernelPanics_ = nullptr;

    // An event of the file being read, to be put in order when the file is finished.
    void addToRun(ZUVLogEntry *entry, ZUVLogProfileSearch *search);
    // Calls each event of the run, in no order.
    void forEachInRun(const std::function<void(ZUVLogEntry *)> &each) const;

    mutable std::mutex lock_; // guards every insertion into the list
    ZUVLogEntry *logs_ = nullptr, *lastLog_ = nullptr;
    // The run of the file being read: its events as they arrived (the
    // parsing threads hand them in out of any order), put in time order once
    // the file is finished, equal times in the order of arrival. A sort of
    // the run costs n log n, where inserting each event into a list would
    // cost up to the run's length. Each thread hands its events to a part of
    // the run of its own, with their number of arrival, so that the parsing
    // threads seldom wait on each other.
    struct RunEvent {
        double time;
        uint64_t arrival;
        ZUVLogEntry *entry;
    };
    struct alignas(64) RunPart {
        mutable std::mutex mutex;
        std::vector<RunEvent> events;
    };
    static constexpr size_t kRunParts = 16;
    RunPart runParts_[kRunParts];
    std::atomic<uint64_t> arrivals_{0};
    // The time of the current file's start, which tells the year of its lines.
    std::optional<double> fileStart_;
    uint64_t entryCount_ = 0;

    double firstLogTime_ = 0, lastLogTime_ = 0, firstSelectedLogTime_ = 0, lastSelectedLogTime_ = 0;
    int64_t selectedSlice_ = kZUVLogNotFound, selectedSliceTo_ = 0;
    int64_t selectedSummary_ = kZUVLogNotFound, selectedLog_ = kZUVLogNotFound;
    ZUVLogEntry *customSelection_ = nullptr, *lastCustomSelection_ = nullptr;
    uint64_t customSelectionCount_ = 0;

    ZUVLogProfileSlice *slices_ = nullptr;
    uint64_t sliceCount_ = 0;
    double sliceDuration_ = 0;
};

// Cuts a log file's bytes into records: a record ends at a line break that is
// followed by one of the profile's first characters (or at the end), so that
// continuation lines stay with their record. The range handed on excludes the
// final line break; empty records are passed over.
ZUV_EXPORT void ZUVLogForEachRecord(const ZUVLogProfile &profile, std::string_view bytes,
                                    const std::function<void(ZUVLogRange)> &record);
