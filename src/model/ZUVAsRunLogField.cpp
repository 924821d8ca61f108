/*
 * Turns the state of a track that has just finished an item into the text of each log column.
 * Static helpers read the item's start and duration attributes and derive the end and the actual
 * times from them. The date and time columns choose among these helpers by the flags their
 * constructors fix, then format the result as text. Values are read from the track at each call,
 * so a line has to be built while the track still answers for the finished item.
 */
#include "model/ZUVAsRunLogField.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVLocalizedDate.h"
#include "model/ZUVProjectNode.h"

namespace {

// Gives the caller its own copy, so arithmetic on the result cannot alter the timecode the
// attribute holds. A missing attribute, or one without a timecode, yields a newly created timecode
// instead of null, which lets the callers below dereference the result unchecked.
ZUVProjectTimecode::Ptr timecodeAttribute(const ZUVAsRunLogTrack &track, const char *key) {
    ZUVProjectAttribute::Ptr attribute = track.attributeForKey(key);
    ZUVProjectTimecode::Ptr value = attribute ? attribute->timecodeValue() : nullptr;
    return value ? std::make_shared<ZUVProjectTimecode>(*value) : ZUVProjectTimecode::create();
}

// Characters (code points) of UTF-8 text.
int32_t characterCount(const std::string &text) {
    int32_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so only the other bytes begin a character:
    // "é" is the two bytes C3 A9 and counts as 1.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

} // namespace

ZUVProjectTimecode::Ptr ZUVAsRunLogField::startTimeForTrack(const ZUVAsRunLogTrack &track) {
    return timecodeAttribute(track, zuvNodeStartKey);
}

ZUVProjectTimecode::Ptr ZUVAsRunLogField::durationForTrack(const ZUVAsRunLogTrack &track) {
    return timecodeAttribute(track, zuvNodeDurationKey);
}

ZUVProjectTimecode::Ptr ZUVAsRunLogField::endTimeForTrack(const ZUVAsRunLogTrack &track) {
    // The end is the last frame that belongs to the item, not the first one after it: a start at
    // frame 1000 with a duration of 250 frames gives 1000 + 250 - 1 = 1249.
    ZUVProjectTimecode::Ptr end = ZUVProjectTimecode::timecodeAdding(*durationForTrack(track), *startTimeForTrack(track));
    end->subtractFrames(1);
    return end;
}

ZUVProjectTimecode::Ptr ZUVAsRunLogField::actualDurationForTrack(const ZUVAsRunLogTrack &track) {
    return track.currentNodeAired() ? durationForTrack(track) : ZUVProjectTimecode::create();
}

// For an item that did not air the start is returned as it is, without the one-frame subtraction
// of endTimeForTrack.
ZUVProjectTimecode::Ptr ZUVAsRunLogField::actualEndTimeForTrack(const ZUVAsRunLogTrack &track) {
    return track.currentNodeAired() ? endTimeForTrack(track) : startTimeForTrack(track);
}

std::string ZUVAsRunLogField::shortDate(const ZUVProjectTimecode &timecode) {
    return zuv::localizedShortDate(timecode.toDate());
}

// Measures today's date in code points, not bytes, because the fixed-width writer also cuts and
// pads by code points. The date column constructor calls this once, so a column keeps the width
// found when it was created.
int32_t ZUVAsRunLogField::shortDateCharacters() {
    ZUVProjectTimecode today;
    today.fromDate(ZUVAbsoluteTimeGetCurrent(), false);
    return characterCount(shortDate(today));
}

std::string ZUVAsRunLogDateField::logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const {
    // The actual_ flag is consulted only for an end date; a start date comes from the start
    // attribute either way.
    if (!end_) return shortDate(*startTimeForTrack(track));
    return shortDate(*(actual_ ? actualEndTimeForTrack(track) : endTimeForTrack(track)));
}

std::string ZUVAsRunLogTimeField::logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const {
    switch (time_) {
    case Time::Start: return startTimeForTrack(track)->description();
    case Time::End: return (actual_ ? actualEndTimeForTrack(track) : endTimeForTrack(track))->description();
    case Time::Duration: return (actual_ ? actualDurationForTrack(track) : durationForTrack(track))->description();
    }
    // None of the three enumerators gets here; this gives a defined, empty result should time_
    // hold another value.
    return {};
}

std::string ZUVAsRunLogPathField::logValueForTrack(const ZUVAsRunLogTrack &, const std::string &filename) const {
    // "/media/news/a.mov" gives "a.mov"; a name without a slash is returned whole.
    const size_t slash = filename.find_last_of('/');
    return slash == std::string::npos ? filename : filename.substr(slash + 1);
}

std::string ZUVAsRunLogNameField::logValueForTrack(const ZUVAsRunLogTrack &track, const std::string &) const {
    ZUVProjectAttribute::Ptr name = track.attributeForKey(zuvNodeNameKey);
    // An absent attribute and one without a string both give an empty column, so the line keeps
    // its number of columns.
    return name ? name->stringValue().value_or("") : std::string();
}

// ---- the fifteen columns ------------------------------------------------------------------

using Time = ZUVAsRunLogTimeField::Time;

// The two closing flags are enabled, then end: this column is written by default and shows the
// start.
ZUVAsRunLogScheduledDateField::ZUVAsRunLogScheduledDateField()
    : ZUVAsRunLogDateField("arlScheduledDate", "Scheduled Start Date",
                           "The start date (not time) as originally specified in the schedule", true, false) {}
ZUVAsRunLogScheduledStartField::ZUVAsRunLogScheduledStartField()
    : ZUVAsRunLogTimeField("arlScheduledStart", "Scheduled Start Time",
                           "The start time (not date) as originally specified in the schedule", true, Time::Start) {}
// Here the flags are reversed: the column is off until the configuration enables it, and shows the
// end.
ZUVAsRunLogScheduledEndDateField::ZUVAsRunLogScheduledEndDateField()
    : ZUVAsRunLogDateField("arlScheduledEndDate", "Scheduled End Date",
                           "The end date (not time) as originally specified in the schedule", false, true) {}
ZUVAsRunLogScheduledEndField::ZUVAsRunLogScheduledEndField()
    : ZUVAsRunLogTimeField("arlScheduledEnd", "Scheduled End Time",
                           "The end time (not date) as originally specified in the schedule", false, Time::End) {}
ZUVAsRunLogScheduledDurationField::ZUVAsRunLogScheduledDurationField()
    : ZUVAsRunLogTimeField("arlScheduledDuration", "Scheduled Duration",
                           "The duration as originally specified in the schedule", true, Time::Duration) {}
ZUVAsRunLogActualDateField::ZUVAsRunLogActualDateField()
    : ZUVAsRunLogDateField("arlActualDate", "Actual Date", "The actual start date (not time) as played out", true,
                           false) {}
ZUVAsRunLogActualStartField::ZUVAsRunLogActualStartField()
    : ZUVAsRunLogTimeField("arlActualStart", "Actual Start Time", "The actual start time (not date) as played out",
                           true, Time::Start) {}
ZUVAsRunLogActualEndDateField::ZUVAsRunLogActualEndDateField()
    : ZUVAsRunLogDateField("arlActualEndDate", "Actual End Date", "The actual end date (not time) as played out",
                           false, true, true) {}
// The last argument sets actual_, which makes the column use actualEndTimeForTrack and so show the
// start time for an item that did not air.
ZUVAsRunLogActualEndField::ZUVAsRunLogActualEndField()
    : ZUVAsRunLogTimeField("arlActualEnd", "Actual End Time", "The actual end time (not date) as played out", false,
                           Time::End, true) {}
ZUVAsRunLogActualDurationField::ZUVAsRunLogActualDurationField()
    : ZUVAsRunLogTimeField("arlActualDuration", "Actual Duration",
                           "The actual duration as played out, may be more or less than orignally scheduled", true,
                           Time::Duration, true) {}
// The width, 64 here, matters only to the fixed-width format, which cuts longer names; the CSV
// writer ignores it.
ZUVAsRunLogPathField::ZUVAsRunLogPathField()
    : ZUVAsRunLogField("arlPath", "Filename", "Filename of the item's media, minus the path", 64, true) {}
ZUVAsRunLogFullPathField::ZUVAsRunLogFullPathField()
    : ZUVAsRunLogField("arlFullPath", "Full Path", "Full path of the item's media", 256, false) {}
ZUVAsRunLogNameField::ZUVAsRunLogNameField()
    : ZUVAsRunLogField("arlName", "Name",
                       "Name of the item as specified in the schedule (not the filename of the media)", 32, false) {}
ZUVAsRunLogAiredStatusField::ZUVAsRunLogAiredStatusField()
    : ZUVAsRunLogField("arlAiredStatus", "Aired Status",
                       "The item's aired status, such as \"Aired\" or \"Skipped\"", 5, true) {}
// 36 characters hold a UUID in its usual text form: 32 hexadecimal digits and 4 hyphens.
ZUVAsRunLogUUIDField::ZUVAsRunLogUUIDField()
    : ZUVAsRunLogField("arlUUID", "Unique ID",
                       "The item's unique ID, useful for importing back into a scheduling system", 36, true) {}
