/*
 * Checks a log profile from its settings to its results. Small helpers build the settings
 * dictionary and its searches, and a profile made from them is fed whole files as strings. For
 * each file the order is relevance check, start event, one parse per record, then the call that
 * finishes the file; the events can then be walked as one linked list. Summary rows, uptimes and
 * slices are asked for after loading as a whole has been finished. Later tests parse the records
 * of a file on several threads and check that order, times and values come out as they do on one.
 */
#include "loganalyzer/ZUVLogProfile.h"

#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVDispatchQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using zuv::Value;

namespace {

// A profile whose records start with a date "yyyy-MM-dd HH:mm:ss" (19 characters).
Value baseProfile(Value::Array logs) {
    Value p;
    p["name"] = "test";
    // A matching name is "app-20140301-120000.log": after the prefix come the 15 characters of the
    // file's date.
    p["filePrefixes"] = Value(Value::Array{"app-"});
    p["fileDateFormatter"] = "yyyyMMdd-HHmmss";
    p["fileDateLength"] = 15;
    p["logDateLocation"] = 0;
    p["logDateLength"] = 19;
    p["logDateFormatter"] = "yyyy-MM-dd HH:mm:ss";
    p["logFirstCharacterSet"] = "0123456789";
    p["logs"] = Value(std::move(logs));
    return p;
}

Value search(const char *text, int type, Value::Dictionary more = {}) {
    // Keys in "more" are kept except "search" and "type", which the arguments overwrite. Titles
    // default to the search text, which gives the search one title.
    Value s(std::move(more));
    s["search"] = text;
    s["type"] = type;
    if (!s.find("titles")) s["titles"] = Value(Value::Array{text});
    return s;
}

Value startSearch() {
    // This search has no text to look for: its events come from addStartForPath, one for each
    // file, at the date in the file's name.
    Value s;
    s["type"] = 3;
    s["titles"] = Value(Value::Array{"Starts"});
    return s;
}

std::shared_ptr<ZUVLogColorPalette> palette16() {
    // Colour i has the bytes i, 2i and 3i, so no two are equal and comparing colours shows which
    // place in the palette was handed out.
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes += {char(i), char(i * 2), char(i * 3)};
    return std::make_shared<ZUVLogColorPalette>(bytes, 16);
}

double localTime(int y, int mo, int d, int h, int mi, int s) {
    // The times are local, as the dates in names and records are, so the expected values hold in
    // whatever time zone the test runs.
    double t = 0;
    EXPECT_TRUE(zuv::absoluteTimeFromLocal({y, mo, d, h, mi, s, 0}, t));
    return t;
}

// The layout is that of the records' own dates, so the text can be compared with a record's first
// 19 characters.
std::string dateText(double t) { return zuv::formatLocalTime(t, "%Y-%m-%d %H:%M:%S"); }

// Feeds one file's records to the profile as the document does.
void parseFile(ZUVLogProfile &profile, const std::string &name, const std::string &bytes) {
    // The text and date that fileRelevant takes from the name are handed on to the start event and
    // to each record. A failed ASSERT here leaves this helper but not the calling test, which goes
    // on with fewer events.
    std::optional<std::string> fileString;
    std::optional<double> date;
    ASSERT_TRUE(profile.fileRelevant(name, &fileString, &date));
    profile.matchesProfile(name, nullptr);
    profile.addStartForPath("/logs/" + name, nullptr, date);
    ZUVLogForEachRecord(profile, bytes, [&](ZUVLogRange range) {
        profile.parseLog(fileString, "/logs/" + name, nullptr, range, bytes.data());
    });
    // The tests read the event list after this call, when the file's records have been put in time
    // order and its run has been placed among the earlier ones.
    profile.finishedFile();
}

// Follows nextInProfile, which runs through the events of all searches; nextInSearch links those
// of one search. The entries are the profile's own, not copies, so they are of use only while the
// profile lives.
std::vector<ZUVLogEntry *> events(const ZUVLogProfile &profile) {
    std::vector<ZUVLogEntry *> out;
    for (ZUVLogEntry *e = profile.logs(); e; e = e->nextInProfile) out.push_back(e);
    return out;
}

std::vector<int64_t> valuesOf(const ZUVLogEntry *e) { return {e->values, e->values + e->valueCount}; }

} // namespace

TEST(LogProfile, MarkerColoursAndPaletteTurns) {
    struct Case {
        Value::Array color;
        std::optional<zuv::Color> expected;
    } cases[] = {
        {{1, 0, 0}, zuv::Color::rgb(1, 0, 0, 1)},
        {{0.2}, zuv::Color::rgb(0.2f, 1, 1, 1)},
        {{1, 1, 1, 1, 1}, std::nullopt},
    };
    // The number of components decides the colour: three give red, green and blue with alpha 1, a
    // single one gives red while the others become 1, and five give no colour at all.
    for (const auto &c : cases) {
        Value marker = search("x", 0);
        marker["chart"] = 3;
        marker["color"] = Value(c.color);
        ZUVLogProfile profile(baseProfile({marker}), palette16());
        ZUVLogProfileSearch *s = profile.searches();
        ASSERT_NE(s, nullptr);
        if (!c.expected) {
            EXPECT_EQ(s->colors, nullptr);
            continue;
        }
        ASSERT_NE(s->colors, nullptr);
        ASSERT_EQ(s->colors->size(), 1u);
        EXPECT_FLOAT_EQ((*s->colors)[0].red, c.expected->red);
        EXPECT_FLOAT_EQ((*s->colors)[0].green, c.expected->green);
        EXPECT_FLOAT_EQ((*s->colors)[0].blue, c.expected->blue);
        EXPECT_FLOAT_EQ((*s->colors)[0].alpha, c.expected->alpha);
    }

    auto palette = palette16();
    std::vector<size_t> handedOut;
    // Seventeen steps over sixteen colours show the wrap: the last one gets colour 0 again.
    for (int i = 0; i < 17; ++i) {
        handedOut.push_back(palette->current());
        palette->nextColor();
    }
    EXPECT_EQ(handedOut.front(), 0u);
    EXPECT_EQ(handedOut[15], 15u);
    EXPECT_EQ(handedOut[16], 0u);
    // a short palette makes only its complete colours
    EXPECT_EQ(ZUVLogColorPalette(std::string(7, '\xff'), 3).colors().size(), 2u);

    // three bar titles, then two line titles: colours 0 ... 4; a copy goes on at 5
    Value bars = search("a", 1, {{"titles", Value(Value::Array{"a", "b", "c"})}});
    Value lines = search("b", 1, {{"titles", Value(Value::Array{"d", "e"})}, {"chart", 1}});
    auto shared = palette16();
    ZUVLogProfile two(baseProfile({bars, lines}), shared);
    EXPECT_EQ((*two.searches()->next->colors)[1], shared->colors()[4]);
    auto copy = two.copy();
    EXPECT_EQ((*copy->searches()->colors)[0], shared->colors()[5]);
}

TEST(LogProfile, YearCorrectionAroundTheFilesStart) {
    // The record's date lacks the year; the file name gives it.
    Value p = baseProfile({startSearch(), search("hit", 0)});
    // The record "03-01 10:59:59 hit" has a date of 14 characters. Characters 0 to 3 of the file's
    // date "20140301-120000" give "2014", which is put in front, so the text parsed is "2014 03-01
    // 10:59:59".
    p["logDateLength"] = 14;
    p["logDateFormatter"] = "yyyy MM-dd HH:mm:ss";
    p["logDateStringFormat"] = "%@ %@";
    p["fileStringLocation"] = 0;
    p["fileStringLength"] = 4;
    p["fileStringPrepend"] = true;
    struct Case {
        int secondsBefore;
        int yearsLater;
    } cases[] = {{3601, 1}, {3600, 0}, {0, 0}};
    // A record may be up to an hour earlier than the file's start and keep its year. At 3601
    // seconds before 12:00:00 it reads 10:59:59 and moves to 2015; at 3600 it reads 11:00:00 and
    // stays in 2014.
    for (const auto &c : cases) {
        ZUVLogProfile profile(p, palette16());
        const double fileStart = localTime(2014, 3, 1, 12, 0, 0);
        const double recordTime = fileStart - c.secondsBefore;
        const std::string record = zuv::formatLocalTime(recordTime, "%m-%d %H:%M:%S") + " hit";
        parseFile(profile, "app-20140301-120000.log", record);
        auto list = events(profile);
        ASSERT_EQ(list.size(), 2u) << c.secondsBefore;
        // A hit that keeps its year can come before the start event and a moved one comes after
        // it, so the hit is found by its search, not by its place.
        const ZUVLogEntry *hit = list[0]->search == profile.searchStarts() ? list[1] : list[0];
        zuv::LocalDateTime expected = zuv::localDateTime(recordTime);
        // The year is raised in the calendar fields and then converted back, which keeps month,
        // day and clock time. Adding a fixed number of seconds would go wrong over a leap day or a
        // clock change.
        expected.year += c.yearsLater;
        double expectedTime = 0;
        ASSERT_TRUE(zuv::absoluteTimeFromLocal(expected, expectedTime));
        EXPECT_EQ(hit->time, expectedTime) << c.secondsBefore;
        EXPECT_TRUE(profile.verifyLogTimes());
    }
}

TEST(LogProfile, SearchesExclusivityAndValues) {
    const std::string stamp = "2014-03-01 12:00:00 ";
    // In the expected values, {} means no event, {{}} one event without values, and {{}, {}} two
    // such events. A match whose number or array can't be used therefore still counts as an event.
    struct Case {
        const char *name;
        Value::Array logs;
        std::string record;
        std::vector<std::vector<int64_t>> values; // per event, in search order
    } cases[] = {
        {"two searches match", {search("alpha", 0), search("beta", 0)}, stamp + "alpha beta", {{}, {}}},
        {"exclusive first", {search("alpha", 0, {{"exclusive", true}}), search("beta", 0)}, stamp + "alpha beta", {{}}},
        {"no match", {search("gamma", 0)}, stamp + "alpha", {}},
        {"array", {search("v=[", 2, {{"arrayTerminator", "]"}})}, stamp + "v=[3,4,5]", {{3, 4, 5}}},
        {"array without terminator", {search("v=[", 2, {{"arrayTerminator", "]"}})}, stamp + "v=[3,4", {{}}},
        {"fraction", {search("f(", 6, {{"arrayTerminator", ")"}, {"fractionSeparator", "/"}})}, stamp + "f(3/4)", {{75}}},
        {"fraction third", {search("f(", 6, {{"arrayTerminator", ")"}, {"fractionSeparator", "/"}})}, stamp + "f(1/3)", {{33}}},
        {"fraction of three parts", {search("f(", 6, {{"arrayTerminator", ")"}, {"fractionSeparator", "/"}})}, stamp + "f(1/2/3)", {{}}},
        {"fraction over zero", {search("f(", 6, {{"arrayTerminator", ")"}, {"fractionSeparator", "/"}})}, stamp + "f(1/0)", {{}}},
        {"value", {search("n=", 1)}, stamp + "n= -7x n= 12", {{}}},
        {"value zero", {search("n=", 1)}, stamp + "n= 0", {{}}},
        {"value zero counted", {search("n=", 1, {{"countZero", true}})}, stamp + "n= 0", {{0}}},
        {"value", {search("n=", 1)}, stamp + "n=42", {{42}}},
        {"anchored not at start", {search("n=", 1, {{"anchored", true}})}, stamp + "n=42", {}},
        {"anchored backwards at end", {search("end", 0, {{"anchored", true}, {"backwards", true}})}, stamp + "the end", {{}}},
    };
    // Fractions become whole per cents, cut off and not rounded: 3/4 gives 75 and 1/3 gives 33.
    // Three parts or a zero divisor give no value. A value of 0 is dropped unless "countZero" is
    // set, and the first match decides: after "n= -7x" the later "n= 12" is not taken up.
    for (const auto &c : cases) {
        ZUVLogProfile profile(baseProfile(c.logs), palette16());
        parseFile(profile, "app-20140301-120000.log", c.record);
        auto list = events(profile);
        ASSERT_EQ(list.size(), c.values.size()) << c.name;
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(valuesOf(list[i]), c.values[i]) << c.name;
            // An event keeps the text of its whole record, not just the part that matched.
            EXPECT_EQ(*list[i]->log, c.record) << c.name;
        }
        if (list.size() == 2) {
            EXPECT_EQ(list[0]->time, list[1]->time) << c.name;
        }
    }
}

TEST(LogProfile, ExclusiveSearchWithoutADateLetsLaterSearchesTry) {
    // The first search's record date does not parse; the second search is
    // tried anyway, and with no date it too gives no event. A later record
    // with a date gives events to both.
    ZUVLogProfile profile(baseProfile({search("alpha", 0, {{"exclusive", true}}), search("alpha", 0)}), palette16());
    // Month 13 and hour 99 can't be read as a date, so the first record gives no event although
    // its text matches.
    const std::string bytes = "2014-13-45 99:00:00 alpha\n2014-03-01 12:00:00 alpha";
    parseFile(profile, "app-20140301-120000.log", bytes);
    auto list = events(profile);
    ASSERT_EQ(list.size(), 1u); // exclusive: only the first search's event for the dated record
    EXPECT_EQ(list[0]->search, profile.searches());

    // with a date that only the second search can read: no exclusive stop
    Value p = baseProfile({search("alpha", 0, {{"exclusive", true}}), search("alpha", 0)});
    ZUVLogProfile undated(p, palette16());
    // The text before "alpha" is 19 characters long, just the length of a date, so it fills the
    // date's place without being one.
    parseFile(undated, "app-20140301-120000.log", "garbage-date-here!! alpha");
    EXPECT_EQ(undated.logs(), nullptr);
}

TEST(LogProfile, ProfileFilesGroupedByTheirNamePart) {
    Value p;
    p["filePrefixes"] = Value(Value::Array{"!PROFILE"});
    p["fileDateLength"] = 8;
    p["fileDateAtEnd"] = true;
    p["fileDateFormatter"] = "yyyyMMdd";
    p["fileStringLocation"] = 0;
    p["fileStringLength"] = 8;
    ZUVLogProfile profile(p, palette16());
    std::optional<std::string> fileString;
    std::optional<double> date;
    // The last 8 characters before ".log" are the date, and what stands before them, "abc", is the
    // part that groups files. The file string is counted within the date, so location 0 and length
    // 8 give "20140301".
    ASSERT_TRUE(profile.fileRelevant("abc20140301.log", &fileString, &date));
    EXPECT_EQ(fileString, "20140301");
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, localTime(2014, 3, 1, 0, 0, 0));
    std::string part;
    EXPECT_TRUE(profile.matchesProfile("abc20140301.log", &part));
    EXPECT_EQ(part, "abc");
    EXPECT_EQ(profile.documentName(), "abc");
    // The name is too short to hold a date of 8 characters. Both results may be null when the
    // caller wants just the answer.
    EXPECT_FALSE(profile.fileRelevant("x.log", nullptr, nullptr));
}

TEST(LogProfile, RunsMergeAsBlocksPlacedByTheirFirstTime) {
    ZUVLogProfile profile(baseProfile({startSearch(), search("e", 0)}), palette16());
    // The first file gives the run 12:00:00, 12:00:01, 12:00:05, sorted within itself. The second,
    // 11:00:00 and 13:00:00, goes in front of it as one block, so 13:00:00 stands before 12:00:00.
    // The list is in time order within a run, but not across runs that overlap.
    parseFile(profile, "app-20140301-120000.log", "2014-03-01 12:00:05 e\n2014-03-01 12:00:01 e");
    parseFile(profile, "app-20140301-110000.log", "2014-03-01 13:00:00 e");
    parseFile(profile, "app-20140301-120000.log", "2014-03-01 12:30:00 e");
    std::vector<std::string> times;
    // Eleven characters, "2014-03-01 ", are cut off to leave the time of day.
    for (ZUVLogEntry *e : events(profile)) times.push_back(dateText(e->time).substr(11));
    // the third run goes before the first event not earlier than its start (13:00 of the second run)
    EXPECT_EQ(times, (std::vector<std::string>{"11:00:00", "12:00:00", "12:30:00", "13:00:00", "12:00:00",
                                               "12:00:01", "12:00:05"}));
}

namespace {
struct Loaded {
    std::unique_ptr<ZUVLogProfile> profile;
};
// Three files whose starts are 0, 100 and 150 seconds apart, each with
// records for the given searches.
std::unique_ptr<ZUVLogProfile> loadedProfile(Value::Array logs, const std::vector<std::string> &records) {
    // The start search goes in first, so summary row 0 is the starts, and rows of the caller's
    // searches begin at 1.
    logs.insert(logs.begin(), startSearch());
    auto profile = std::make_unique<ZUVLogProfile>(baseProfile(std::move(logs)), palette16());
    // A file without a text of its own is still fed in, as an empty one: it has no records but
    // leaves its start event.
    parseFile(*profile, "app-20140301-120000.log", records.size() > 0 ? records[0] : "");
    parseFile(*profile, "app-20140301-120140.log", records.size() > 1 ? records[1] : "");
    parseFile(*profile, "app-20140301-120230.log", records.size() > 2 ? records[2] : "");
    profile->finishedLoading();
    return profile;
}
} // namespace

TEST(LogProfile, SummaryRowsStepsAndUptimes) {
    auto profile = loadedProfile(
        {search("a=[", 2, {{"arrayTerminator", "]"}, {"titles", Value(Value::Array{"x", "y", "z"})}}),
         search("n=", 1, {{"summary", 1}, {"appendSummary", " ms"}, {"titles", Value(Value::Array{"n"})}}),
         search("never", 0, {{"displayZero", true}})},
        {"2014-03-01 12:00:01 a=[1,2,3] n=4", "2014-03-01 12:01:41 n=9", "2014-03-01 12:02:31 n=6 a=[7]"});
    // starts 1 row, array 3 rows, value 1 row, displayZero search 1 row
    EXPECT_EQ(profile->availableSummaries(), 6u);
    // This row shows the smallest and largest of 4, 9 and 6 with the appended unit.
    EXPECT_EQ(profile->summaryForSummary(4), Value("4 - 9 ms"));
    EXPECT_EQ(profile->summaryForSummary(0), Value(uint64_t(3)));
    // The search matched nothing, but "displayZero" keeps its row, with a count of 0.
    EXPECT_EQ(profile->summaryForSummary(5), Value(uint64_t(0)));
    EXPECT_EQ(profile->titleForSummary(3), "z");

    std::vector<int64_t> steps;
    for (int i = 0; i < 4; ++i) {
        // Stepping forward begins at the row's first event and wraps after its last, here the
        // third start.
        profile->nextLogForSummary(0);
        steps.push_back(profile->selectedLog());
    }
    EXPECT_EQ(steps, (std::vector<int64_t>{0, 1, 2, 0}));
    // While an event is stepped to, the profile answers as if it held that one event.
    EXPECT_EQ(profile->logCount(), 1u);
    EXPECT_EQ(profile->logAtIndex(0), profile->searchStarts()->selectionHead);
    EXPECT_EQ(profile->logAtIndex(7), profile->logAtIndex(0)); // the stepped-to event answers every index
    // With the selection cleared, stepping back begins at the last event, so the order is 2, 1, 0
    // and round to 2.
    profile->setSelectedLog(kZUVLogNotFound);
    steps.clear();
    for (int i = 0; i < 4; ++i) {
        profile->previousLogForSummary(0);
        steps.push_back(profile->selectedLog());
    }
    EXPECT_EQ(steps, (std::vector<int64_t>{2, 1, 0, 2}));
    profile->nextLogForSummary(4); // another row starts from its beginning
    EXPECT_EQ(profile->selectedLog(), 0);

    double start = 0, end = 0;
    // An uptime runs from one start to the next: 12:00:00 to 12:01:40 is 100 seconds, 12:01:40 to
    // 12:02:30 is 50. The time from the last start to the last record, 1 second, is not counted,
    // or it would be the shortest.
    ASSERT_TRUE(profile->getShortestUptimeStart(&start, &end));
    EXPECT_EQ(end - start, 50);
    ASSERT_TRUE(profile->getLongestUptimeStart(&start, &end));
    EXPECT_EQ(end - start, 100);
    EXPECT_EQ(profile->lastStart(), profile->searchStarts()->selectionHead->nextInSearch->nextInSearch);

    // The first ten seconds hold a single start, so there is no pair to measure. The "a=[7]" of
    // the third file lies outside them and adds nothing to the row's sum.
    profile->selectLogsFrom(profile->firstLogTime(), profile->firstLogTime() + 10);
    EXPECT_FALSE(profile->getShortestUptimeStart(&start, &end));
    EXPECT_EQ(profile->summaryForSummary(1), Value(uint64_t(6))); // 1 + 2 + 3

    // 90061 is 86400 + 3600 + 60 + 1. The days are left out when there are none, as with 59.
    EXPECT_EQ(ZUVLogProfile::elapsedTime(90061), "1 days, 01:01:01");
    EXPECT_EQ(ZUVLogProfile::elapsedTime(59), "00:00:59");
}

TEST(LogProfile, SlicesOfARange) {
    auto profile = loadedProfile({search("e", 0, {{"selected", true}})},
                                 {"2014-03-01 12:00:00 e", "2014-03-01 12:01:40 e"});
    const double first = profile->firstLogTime();
    profile->selectLogsFrom(first, first + 100);
    struct Case {
        double width;
        uint64_t count;
        double duration;
    } cases[] = {{10, 11, 10}, {1000, 101, 1}};
    for (const auto &c : cases) {
        // A duration of -1 lets the width choose. The range is 100 seconds: width 10 gives slices
        // of 10 seconds, while width 1000 would give a tenth of a second and is held at 1 second.
        // One slice is added, 11 or 101 in all, because the event at second 100 falls on the end
        // of the range.
        profile->createSlicesWithDuration(-1, c.width);
        ASSERT_EQ(profile->sliceCount(), c.count);
        EXPECT_EQ(profile->slices()[1].startTime - profile->slices()[0].startTime, c.duration);
        // the event at the very end of the range is in the last slice
        const ZUVLogProfileSlice &last = profile->slices()[c.count - 1];
        ASSERT_NE(last.firstEntry, nullptr);
        EXPECT_EQ(last.firstEntry->time, first + 100);
    }
    // The slices are still those of the last case, 101 of one second. Slices 1 to 99 are empty, so
    // the step goes from 0 straight to 100 and then stays there, with no wrap as there is for
    // events.
    profile->setSelectedSlice(kZUVLogNotFound);
    profile->nextActiveSlice();
    EXPECT_EQ(profile->selectedSlice(), 0);
    profile->nextActiveSlice();
    EXPECT_EQ(profile->selectedSlice(), 100);
    profile->nextActiveSlice();
    EXPECT_EQ(profile->selectedSlice(), 100);
    EXPECT_NE(profile->summaryForSlice().find("e = 1 at "), std::string::npos);
}

TEST(LogProfile, AverageSlicesTruncate) {
    auto profile = loadedProfile({search("n=", 1, {{"slice", 3}, {"selected", true}})},
                                 {"2014-03-01 12:00:00 n=3\n2014-03-01 12:00:00 n=4"});
    profile->createSlicesWithDuration(1, 0);
    // A slice chains one record for each search it has data for, and the file's start falls in the
    // same second, so the value search has to be looked for.
    const ZUVLogProfileSearchSlice *record = profile->slices()[0].searchSlices;
    while (record && record->search->type != 1) record = record->next;
    ASSERT_NE(record, nullptr);
    // The values 3 and 4 average 3.5, which is kept as the whole number 3; the count still tells
    // that two events went in.
    EXPECT_EQ(record->values[0], 3);
    EXPECT_EQ(record->count, 2u);
}

namespace {
// The job borrows everything but its range. Profile, bytes and file string must stay in place
// until the queue has run the job.
struct ParseJob {
    ZUVLogProfile *profile;
    const std::string *bytes;
    const std::optional<std::string> *fileString;
    ZUVLogRange range;
};
void parseJob(void *context) {
    auto *job = static_cast<ParseJob *>(context);
    job->profile->parseLog(*job->fileString, "/logs/a.log", nullptr, job->range, job->bytes->data());
}
// The barrier call takes a function to run; the wait is what matters, so this one is empty.
void nothing(void *) {}

// Records "yyyy-MM-dd HH:mm:ss tick <n>" on 1 March 2014 from the hour on:
// record i at second secondOf(i), with the value firstValue + i.
std::string tickRecords(int records, int hour, int firstValue, const std::function<int(int)> &secondOf) {
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        // Seconds past 3600 carry into the hour: second 3725 from hour 12 is written as 13:02:05.
        const int second = secondOf(i);
        char line[80];
        std::snprintf(line, sizeof line, "2014-03-01 %02d:%02d:%02d tick %d\n", hour + second / 3600,
                      (second / 60) % 60, second % 60, firstValue + i);
        bytes += line;
    }
    return bytes;
}

// One file's records parsed on the queue's workers at once, as the document
// parses them; answers how many records there were.
size_t parseFileOnWorkers(ZUVLogProfile &profile, const char *name, const std::string &bytes,
                          ZUVDispatchQueueRef queue) {
    std::optional<std::string> fileString;
    std::optional<double> date;
    EXPECT_TRUE(profile.fileRelevant(name, &fileString, &date));
    profile.addStartForPath(name, nullptr, date);
    std::vector<ParseJob> jobs;
    // The jobs are first gathered and then dispatched, because a growing vector moves its elements
    // and a worker would be left with a stale pointer.
    ZUVLogForEachRecord(profile, bytes, [&](ZUVLogRange r) { jobs.push_back({&profile, &bytes, &fileString, r}); });
    for (auto &job : jobs) ZUVDispatchAsync(queue, &job, parseJob);
    // Waits until the jobs queued before it are done. finishedFile must not run while records are
    // still being parsed, and the jobs and the file string end with this function.
    ZUVDispatchBarrierSync(queue, nullptr, nothing);
    profile.finishedFile();
    return jobs.size();
}
} // namespace

TEST(LogProfile, RecordsParsedOnAllWorkersStayInTimeOrderPerFile) {
    ZUVLogProfile profile(baseProfile({startSearch(), search("tick", 1)}), palette16());
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreateConcurrent("zuv.test.parse");
    ASSERT_NE(queue, nullptr);
    const char *names[] = {"app-20140301-120000.log", "app-20140301-100000.log"};
    for (const char *name : names) {
        // Characters 13 and 14 of the name are the hour of the file's date, so the records start
        // at the hour of their file. Within each four the seconds run backwards: 3, 2, 1, 0, then
        // 7, 6, 5, 4.
        const int hour = name[13] == '1' && name[14] == '2' ? 12 : 10;
        // records out of order in small groups, as threads write them
        const std::string bytes = tickRecords(5000, hour, 1, [](int i) { return (i / 4) * 4 + (3 - i % 4); });
        ASSERT_EQ(parseFileOnWorkers(profile, name, bytes, queue), 5000u);
    }
    ZUVDispatchQueueRelease(queue);
    auto list = events(profile);
    // Two files, each with 5000 records and one start. The 10:00 file's last second is 4999, or
    // 11:23:19, so the two runs don't overlap and the whole list is in time order.
    ASSERT_EQ(list.size(), 10002u);
    // the 10:00 file's run is placed before the 12:00 one's; each run is in time order
    EXPECT_TRUE(profile.verifyLogTimes());
    EXPECT_EQ(list[0]->search, profile.searchStarts());
}

// Records whose dates come in scattered order, each text several times,
// parsed on all workers at once: the threads parse new texts side by side
// and find known ones, and every event carries its own record's time.
TEST(LogProfile, RecordsInNoTimeOrderParsedOnAllWorkersEachGetTheirOwnTime) {
    // The first record's value is 0, which without "countZero" would leave its event with no value
    // to check.
    ZUVLogProfile profile(baseProfile({startSearch(), search("tick", 1, {{"countZero", true}})}), palette16());
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreateConcurrent("zuv.test.parse");
    ASSERT_NE(queue, nullptr);
    constexpr int kRecords = 6000;
    // Record 1 gets second 719, record 2 second 1438, and record 2001 the second of record 1
    // again. That makes 2000 different date texts, each met three times.
    const std::string bytes = tickRecords(kRecords, 12, 0, [](int i) { return (i % 2000) * 7919 % 7200; });
    parseFileOnWorkers(profile, "app-20140301-120000.log", bytes, queue);
    ZUVDispatchQueueRelease(queue);

    const std::vector<ZUVLogEntry *> list = events(profile);
    ASSERT_EQ(list.size(), size_t(kRecords + 1));
    EXPECT_EQ(list[0]->search, profile.searchStarts());
    EXPECT_TRUE(profile.verifyLogTimes());
    std::vector<bool> seen(kRecords);
    // Starts at 1 to pass over the file's start event, which comes from no record.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(dateText(list[i]->time), list[i]->log->substr(0, 19)) << *list[i]->log;
        ASSERT_EQ(list[i]->valueCount, 1u);
        // The value is the record's number. With exactly one event for each record in the list,
        // 6000 different numbers seen means that none is lost or doubled.
        seen[size_t(list[i]->values[0])] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kRecords) << "each record once";
}

// A file whose records run in no time order at all (a log written across a
// clock change, or read in the wrong order): its events come out in time
// order, those of one second in the order of their records, the start first.
TEST(LogProfile, RecordsInNoTimeOrderComeOutInOrderWithEqualTimesInTheirRecordsOrder) {
    ZUVLogProfile profile(baseProfile({startSearch(), search("tick", 1, {{"countZero", true}})}), palette16());
    constexpr int kRecords = 3000;
    // every second comes three times, the seconds scattered over two hours
    const std::string bytes = tickRecords(kRecords, 12, 0, [](int i) { return (i % 1000) * 7 % 7200; });
    // The seconds run 0, 7, 14 up to 6993 and then start again, three times over. Records 0, 1000
    // and 2000 share second 0 and must come out in that order.
    parseFile(profile, "app-20140301-120000.log", bytes);
    const std::vector<ZUVLogEntry *> list = events(profile);
    ASSERT_EQ(list.size(), size_t(kRecords + 1));
    EXPECT_EQ(list[0]->search, profile.searchStarts());
    // Starts at 2 so that both neighbours are record events; the start at 0 has no value to
    // compare.
    for (size_t i = 2; i < list.size(); ++i) {
        ASSERT_LE(list[i - 1]->time, list[i]->time) << i;
        if (list[i - 1]->time == list[i]->time) EXPECT_LT(list[i - 1]->values[0], list[i]->values[0]) << i;
    }
    // each record's own time, however often its text was met
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_EQ(dateText(list[i]->time), list[i]->log->substr(0, 19)) << *list[i]->log;
}
