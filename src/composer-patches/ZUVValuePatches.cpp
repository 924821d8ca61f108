/*
 * Four small processing patches whose plugInClass functions describe them to the host (attributes,
 * modes, ports, a create function) and whose execute methods do the work. The path is the same in
 * each: read the input ports by key, compute, then write the output port or, for the logger, a log
 * line. The port keys in the descriptions and in execute are plain strings that have to match
 * exactly. Only the date patch carries state of its own between executions, an ICU formatter
 * holding the current pattern; the sort and the time conversion work from their inputs alone. Each
 * execute returns true on every path.
 */
#include "composer-patches/ZUVValuePatches.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDate.h"

#include <unicode/coll.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

using zuv::QCPortType;
using zuv::Value;

// Defined here and only declared in the header, so files that include the header need no ICU
// headers.
struct ZUVDateFormatter {
    icu::SimpleDateFormat format;
};

// ---- date and time format ------------------------------------------------------------------

zuv::QCPlugInClass DateTimeFormatPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "DateTimeFormatPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Date & Time Format",
                                       "This patch formats a given time according to the format specified.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    // The default pattern equals the one the constructor gives the formatter, so the two agree
    // before any pattern has been applied. In ICU patterns hh is the 12-hour field: 15:04:05 is
    // written 03:04:05.
    c.ports = {
        {"inputCustomFormat", QCPortType::String, zuvPortAttributes("Format", Value("dd.MM.yyyy hh:mm:ss"))},
        {"inputTime", QCPortType::Number, zuvPortAttributes("Time", Value(0.0))},
        {"outputFormattedTime", QCPortType::String, zuvPortAttributes("Formatted Date")}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<DateTimeFormatPlugIn>(); };
    return c;
}

DateTimeFormatPlugIn::DateTimeFormatPlugIn() {
    UErrorCode status = U_ZERO_ERROR;
    formatter_.reset(
        new ZUVDateFormatter{icu::SimpleDateFormat(icu::UnicodeString(u"dd.MM.yyyy hh:mm:ss"), status)});
    // ICU reports failure through the status and not by an exception. A formatter that failed to
    // build is dropped, and the null pointer is what execute tests for.
    if (U_FAILURE(status)) {
        formatter_.reset();
        return;
    }
    // The zone the system is set to now (ICU's own default is fixed at its first use).
    formatter_->format.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
}

// Has to stand in this file: unique_ptr can delete the formatter only where its type is complete.
DateTimeFormatPlugIn::~DateTimeFormatPlugIn() = default;

bool DateTimeFormatPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    // Without a formatter the output is left untouched and the execution still counts as
    // successful.
    if (!formatter_) return true;
    // The formatter keeps its pattern between executions, so the pattern is parsed again only
    // after the input changed.
    if (didValueForInputKeyChange("inputCustomFormat"))
        formatter_->format.applyPattern(
            icu::UnicodeString::fromUTF8(valueForInputKey("inputCustomFormat").toString()));
    // The input counts seconds from the reference date, while ICU's UDate counts milliseconds from
    // 1970. The interval is therefore added in seconds before the multiplication; an input of 1.5
    // lands 1500 ms after the reference date.
    const UDate date =
        (valueForInputKey("inputTime").toReal() + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000.0;
    icu::UnicodeString text;
    formatter_->format.format(date, text);
    std::string utf8;
    text.toUTF8String(utf8);
    setValueForOutputKey(Value(utf8), "outputFormattedTime");
    return true;
}

// ---- convert time --------------------------------------------------------------------------

zuv::QCPlugInClass ConvertTimePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ConvertTimePlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Convert Time",
                                       "This patch converts Unix timestamps to Apple reference time.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputTime", QCPortType::Number, zuvPortAttributes("Unix Time", Value(0.0))},
               {"outputTime", QCPortType::Number, zuvPortAttributes("Reference Time")}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ConvertTimePlugIn>(); };
    return c;
}

// Subtracts the same interval that DateTimeFormatPlugIn adds, so this output can feed that patch's
// time input. Nothing is written while the input is unchanged.
bool ConvertTimePlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    if (didValueForInputKeyChange("inputTime"))
        setValueForOutputKey(
            Value(valueForInputKey("inputTime").toReal() - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970),
            "outputTime");
    return true;
}

// ---- structure sort ------------------------------------------------------------------------

zuv::QCPlugInClass ZUVStructureSortPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVStructureSortPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Structure Sort",
        "Sorts a dictionary structure using its keys and outputs the objects as an array structure.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputDictionary", QCPortType::Structure, zuvPortAttributes("Dictionary")},
               {"inputReverse", QCPortType::Boolean, zuvPortAttributes("Reverse", Value(false))},
               {"outputArray", QCPortType::Structure, zuvPortAttributes("Array")}};
    c.sortedPropertyPortKeys = {"inputDictionary", "inputReverse", "outputArray"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVStructureSortPlugIn>(); };
    return c;
}

// A value that is neither an array nor a dictionary gives an empty array.
Value::Array ZUVStructureSortPlugIn::sortedValues(const Value &structure, bool reverse) {
    Value::Array values;
    if (structure.isArray()) { // keys that are positions: already in order
        values = *structure.array();
    } else if (structure.isDictionary()) {
        const Value::Dictionary &entries = *structure.dictionary();
        // Sorting pointers leaves the keys and values in place; they stay valid because the
        // structure outlives this function's work. If no collator can be made, the values come out
        // in the dictionary's own iteration order.
        std::vector<const Value::Dictionary::value_type *> sorted;
        for (const auto &entry : entries)
            sorted.push_back(&entry);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_SUCCESS(status)) {
            // Secondary strength ignores case but not accents: "clip" equals "Clip", while "e" and
            // "é" differ. Numeric collation then puts "item2" before "item10".
            collator->setStrength(icu::Collator::SECONDARY);
            collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            // Keys that compare equal, such as "Clip" and "clip", keep the dictionary's order,
            // which makes the result repeatable.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const auto *a, const auto *b) {
                // A fresh status for each comparison: ICU functions do nothing when handed a
                // status that already holds a failure, so one shared status would spoil the later
                // comparisons.
                UErrorCode compareStatus = U_ZERO_ERROR;
                return collator->compareUTF8(a->first, b->first, compareStatus) == UCOL_LESS;
            });
        }
        for (const auto *entry : sorted)
            values.push_back(entry->second);
    }
    // Reversing the finished list also covers arrays, and it turns round the order of equal keys
    // too.
    if (reverse) std::reverse(values.begin(), values.end());
    return values;
}

bool ZUVStructureSortPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    setValueForOutputKey(
        Value(sortedValues(valueForInputKey("inputDictionary"), valueForInputKey("inputReverse").toBool())),
        "outputArray");
    return true;
}

// Answers with the time it is asked about, whatever the inputs hold.
double ZUVStructureSortPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    return time;
}

// ---- logger --------------------------------------------------------------------------------

zuv::QCPlugInClass ZUVLoggerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVLoggerPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Logger", "Logs the given message (and prefix) using NSLog() to standard error and the "
                      "system log. Only executes when the \"Message\" input port changes.");
    // Nothing pulls a patch without outputs: it runs at every frame as a
    // consumer, and logs only when an input changed.
    c.executionMode = zuv::QCPlugInExecutionMode::Consumer;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputPrefix", QCPortType::String, zuvPortAttributes("Prefix", Value(""))},
               {"inputMessage", QCPortType::String, zuvPortAttributes("Message", Value(""))}};
    c.sortedPropertyPortKeys = {"inputPrefix", "inputMessage"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVLoggerPlugIn>(); };
    return c;
}

bool ZUVLoggerPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    if (!didValueForInputKeyChange("inputMessage") && !didValueForInputKeyChange("inputPrefix")) return true;
    const std::string prefix = valueForInputKey("inputPrefix").toString();
    const std::string message = valueForInputKey("inputMessage").toString();
    // An empty message is reported as such, even when a prefix is set. The texts are passed as
    // arguments to a fixed format, so a percent sign in a message is printed and not interpreted.
    if (message.empty())
        ZUVCSLog("%s empty message", "-[ZUVLoggerPlugIn execute:atTime:withArguments:]");
    else if (!prefix.empty())
        ZUVCSLog("%s %s", prefix.c_str(), message.c_str());
    else
        ZUVCSLog("%s", message.c_str());
    return true;
}

// Here only the message input is consulted: a change gives the time asked about, otherwise the
// value for no execution.
double ZUVLoggerPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    return didValueForInputKeyChange("inputMessage") ? time : zuv::kQCPlugInNoExecutionTime;
}
