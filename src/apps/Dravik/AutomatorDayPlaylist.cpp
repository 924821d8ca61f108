/*
 * Turns the bytes of an exported day playlist into an XML tree, checks it and shifts its start
 * times to another day. All the date work goes through dayOf, which gives whole calendar days, so
 * distances are plain day counts. The caller parses first, then asks for a problem, and only then
 * moves the document, which is edited in place.
 */
#include "apps/Dravik/AutomatorDayPlaylist.h"

#include "model/ZUVProjectTimecode.h"

#include <algorithm>

namespace {

constexpr const char *kStartPath = "//attribute[@key='zuvStart']";

std::optional<std::chrono::sys_days> dayOf(const ZUVProjectTimecode &time) {
    if (time.year() == 0) return std::nullopt;
    // The timecode counts months and days from zero, the calendar from one, so month 1 and day 27
    // stand for 28 February.
    const std::chrono::year_month_day date{std::chrono::year(int(time.year())), std::chrono::month(time.month() + 1),
                                           std::chrono::day(time.day() + 1)};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

std::optional<std::chrono::sys_days> dayOf(const zuv::XMLNode &attribute) {
    return dayOf(ZUVProjectTimecode::withString(attribute.stringValue()));
}

} // namespace

zuv::XMLNodePtr AutomatorDayPlaylist::parse(std::string_view bytes) {
    zuv::XMLParseLimits limits;
    limits.maxBytes = kMaximumBytes;
    limits.allowDoctype = false;
    return zuv::parseXML(bytes, nullptr, limits);
}

std::optional<std::string> AutomatorDayPlaylist::problem(const zuv::XMLNode *root) {
    // A null root is accepted here, so the result of a failed parse can be passed straight in.
    if (!root || root->name() != "node") return std::string(kNotAPlaylist);
    const std::string *nodeClass = root->attribute("class");
    if (!nodeClass || *nodeClass != "1") return std::string(kNotAnEntireDay);
    // Every start a date of the calendar, all within the span of days a schedule holds.
    std::optional<std::chrono::sys_days> first, last;
    for (const zuv::XMLNodePtr &attribute : root->nodesForXPath(kStartPath)) {
        const std::optional<std::chrono::sys_days> day = dayOf(*attribute);
        if (!day) return std::string(kNotAPlaylist);
        first = first ? std::min(*first, *day) : *day;
        last = last ? std::max(*last, *day) : *day;
    }
    // The difference may equal kMaximumDays, and a document with no start times passes.
    if (first && (*last - *first).count() > kMaximumDays) return std::string(kNotAPlaylist);
    return std::nullopt;
}

std::optional<std::chrono::sys_days> AutomatorDayPlaylist::playlistDay(const zuv::XMLNode &document) {
    const std::vector<zuv::XMLNodePtr> starts = document.nodesForXPath(kStartPath);
    return starts.empty() ? std::nullopt : dayOf(*starts.front());
}

bool AutomatorDayPlaylist::updatePlaylistDocument(zuv::XMLNode &document, std::chrono::sys_days day) {
    const std::vector<zuv::XMLNodePtr> starts = document.nodesForXPath(kStartPath);
    if (starts.empty()) return true;
    // Taken before the loop, because the loop's first step rewrites the attribute this day is read
    // from.
    const std::optional<std::chrono::sys_days> playlist = dayOf(*starts.front());
    if (!playlist) return false;
    for (const zuv::XMLNodePtr &attribute : starts) {
        ZUVProjectTimecode start = ZUVProjectTimecode::withString(attribute->stringValue());
        const std::optional<std::chrono::sys_days> own = dayOf(start);
        if (!own) return false;
        // The signed difference at once: a start before the playlist's day keeps its distance before the target.
        const std::chrono::year_month_day moved(day + (*own - *playlist));
        // With a playlist day of 10 March and a target of 1 May, a start on 9 March moves to 30
        // April. Year 0 is refused because dayOf reads it as no date.
        if (!moved.ok() || int(moved.year()) < 1 || int(moved.year()) > 0xFFFF) return false;
        start.takeCalendarDataValues({int(moved.year()), int(unsigned(moved.month())), int(unsigned(moved.day()))});
        attribute->setStringValue(start.XMLRepresentation());
    }
    return true;
}
