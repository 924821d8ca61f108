// Log profiles: building a profile from its dictionary, the colour palette,
// the date formatters and the parsing of log files into events.
#include "loganalyzer/ZUVLogProfile.h"
#include "loganalyzer/ZUVLogProfileCalendar.h"
#include "core/cs/ZUVCSLog.h"

#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <unordered_map>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Times in this code are seconds from the 2001 reference date, while ICU counts milliseconds from
// 1970: a time goes to ICU as time * 1000 plus this, and comes back the opposite way.
constexpr double kMillisecondsTo2001 = ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 * 1000.0;

void diagnostic(const std::string &text) { zuv::systemlog::log(7, "ZUV Log Analyzer", text); }

// A missing key and a value of another type both give an empty string; callers that must tell
// "absent" from "empty" use optionalString.
std::string stringOf(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *v = dictionary.find(key);
    return v && v->isString() ? *v->string() : std::string();
}
// The pointer leads into the dictionary's own value and is good only as long as that dictionary
// lives unchanged.
const std::string *optionalString(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *v = dictionary.find(key);
    return v && v->isString() ? v->string() : nullptr;
}
uint64_t unsignedOf(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *v = dictionary.find(key);
    if (!v) return 0;
    // A negative integer wraps here, and the callers that cast back to int64_t get the negative
    // number again, which substring then refuses.
    if (v->isInteger()) return uint64_t(v->toInteger());
    return v->isReal() ? uint64_t(int64_t(v->toReal())) : 0;
}
bool boolOf(const zuv::Value &dictionary, std::string_view key) {
    const zuv::Value *v = dictionary.find(key);
    if (!v) return false;
    // Numbers count as well, so 1 in a profile means the same as true.
    return v->isBool() ? v->toBool() : (v->isNumber() && v->toReal() != 0);
}
std::vector<std::string> stringsOf(const zuv::Value &dictionary, std::string_view key) {
    std::vector<std::string> out;
    const zuv::Value *v = dictionary.find(key);
    // Items that are not strings are passed over and the rest keep their order.
    if (v && v->isArray())
        for (const auto &item : *v->array())
            if (item.isString()) out.push_back(*item.string());
    return out;
}
// For the optional texts of a search record: the record owns the new string, and null keeps
// meaning that the key was absent.
std::string *newStringOrNull(const std::string *text) { return text ? new std::string(*text) : nullptr; }

std::u32string decodeCharacters(const std::string &text) {
    std::u32string out;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // Steps by whole characters, so that one outside the basic plane, stored as two UTF-16 units,
    // becomes one element of the set.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(char32_t(u.char32At(i)));
    return out;
}

// Strict check of a whole byte string. An empty one passes, and a sequence cut off at the end
// fails.
bool validUTF8(std::string_view bytes) {
    size_t i = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // Lead bytes C0 and C1 could only begin overlong forms and are left out, so two-byte
        // sequences need no range check later.
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return false;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the last code point. E0 80 80 decodes
        // to 0, below 0x800, and ED A0 80 decodes to D800, so both fail.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Where needle stands in haystack by the search options; npos when it does not.
size_t findBytes(std::string_view haystack, std::string_view needle, uint64_t options) {
    // A longer needle must leave here, since the subtraction below would wrap around.
    if (needle.empty() || needle.size() > haystack.size()) return std::string_view::npos;
    const bool backwards = options & kZUVLogSearchBackwards;
    if (options & kZUVLogSearchAnchored) {
        // Anchored means the very start, or the very end when searching backwards. For "a: " in
        // "a: 1 a: 2", a plain search gives 0, a backward one 5, an anchored one 0, and with both
        // options there is no hit.
        size_t at = backwards ? haystack.size() - needle.size() : 0;
        return std::memcmp(haystack.data() + at, needle.data(), needle.size()) == 0 ? at : std::string_view::npos;
    }
    if (!backwards) {
        const void *hit = memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
        return hit ? size_t(static_cast<const char *>(hit) - haystack.data()) : std::string_view::npos;
    }
    return haystack.rfind(needle);
}

// The leading decimal integer of a text: blanks and a sign may come first;
// no digits give 0; out-of-range values are held at the type's limits.
int64_t leadingInteger(std::string_view text, int64_t lowest, int64_t highest) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    __int128 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2^64, beyond any limit that fits the result type, so that a long run of digits
        // cannot overflow the 128-bit value and still ends at the limit below.
        if (value > (__int128(1) << 64)) value = __int128(1) << 64;
    }
    if (negative) value = -value;
    // With 32-bit limits, "99999999999" gives 2147483647 and " -42ms" gives -42.
    if (value < lowest) return lowest;
    if (value > highest) return highest;
    return int64_t(value);
}

// The parts are views into the text and need it to stay alive. Empty parts are kept: "1,,3" gives
// "1", "" and "3", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string lastPathComponent(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string withoutExtension(const std::string &name) {
    // A dot at the very start does not begin an extension: ".log" stays whole, while "a.b.log"
    // gives "a.b".
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The part of a text given as a range; none when the range leaves the text.
std::optional<std::string_view> substring(std::string_view text, ZUVLogRange range) {
    // The length is compared with what remains after the location, so no sum can overflow. In 20
    // bytes, location 5 takes a length of up to 15; location 20 with length 0 gives an empty part.
    if (range.location < 0 || range.length < 0 || uint64_t(range.location) > text.size() ||
        uint64_t(range.length) > text.size() - uint64_t(range.location))
        return std::nullopt;
    return text.substr(size_t(range.location), size_t(range.length));
}

// "%@" placeholders filled in order (and "%%" as "%").
std::string formatObjects(const std::string &format, const std::string &first, const std::string &second) {
    std::string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                // A third placeholder is filled with nothing. Inserted text is not scanned again,
                // so a "%@" inside a file or record text stays as it is.
                out += used == 0 ? first : used == 1 ? second : std::string();
                ++used;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Any other character is copied, including a percent sign that begins neither form.
        out += format[i];
    }
    return out;
}

} // namespace

// ---- calendar ------------------------------------------------------------------------------------

ZUVLogProfile::Calendar::Calendar() {
    UErrorCode status = U_ZERO_ERROR;
    calendar.reset(icu::Calendar::createInstance(icu::Locale("en"), status));
    // Without a calendar, addingOneYear gives none and weekday gives 1, so the profile still works
    // without it.
    if (U_FAILURE(status)) calendar.reset();
}
ZUVLogProfile::Calendar::~Calendar() = default;

std::optional<double> ZUVLogProfile::Calendar::addingOneYear(double time) const {
    // The ICU calendar is one changeable object: setting its time and reading it back must not mix
    // with another thread's call, even though the method is const.
    std::lock_guard lock(mutex);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(time * 1000.0 + kMillisecondsTo2001, status);
    // Moves by calendar, not by a fixed number of seconds, so leap years come out right; 29
    // February lands on 28 February.
    calendar->add(UCAL_YEAR, 1, status);
    UDate moved = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return (moved - kMillisecondsTo2001) / 1000.0;
}

int64_t ZUVLogProfile::Calendar::weekday(double time) const {
    std::lock_guard lock(mutex);
    // ICU numbers the days from 1 for Sunday, so the fallback is itself a valid day.
    if (!calendar) return 1;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(time * 1000.0 + kMillisecondsTo2001, status);
    int32_t day = calendar->get(UCAL_DAY_OF_WEEK, status);
    return U_FAILURE(status) ? 1 : day;
}

int64_t ZUVLogProfile::weekdayOf(double time) const { return currentCalendar_->weekday(time); }

// ---- colour palette --------------------------------------------------------------------------------

ZUVLogColorPalette::ZUVLogColorPalette(std::string_view data, size_t count) {
    // Three bytes make one colour and an incomplete rest is ignored: 10 bytes with a count of 5
    // give 3 colours.
    const size_t complete = std::min(count, data.size() / 3);
    colors_.reserve(complete);
    for (size_t i = 0; i < complete; ++i) {
        auto byte = [&](size_t k) { return float(static_cast<unsigned char>(data[3 * i + k]) / 255.0); };
        colors_.push_back(zuv::Color::rgb(byte(0), byte(1), byte(2), 1.0f));
    }
}

zuv::Color ZUVLogColorPalette::nextColor() {
    // An empty palette has nothing to cycle through and would make the remainder below divide by
    // zero.
    if (colors_.empty()) return zuv::Color::rgb(0, 0, 0, 1);
    if (current_ >= colors_.size()) current_ = 0;
    zuv::Color color = colors_[current_];
    // Wraps around, so with three colours the fourth call gives the first again. The position
    // belongs to the palette, so profiles sharing one go on from each other's place.
    current_ = (current_ + 1) % colors_.size();
    return color;
}

// ---- date formatter --------------------------------------------------------------------------------

struct ZUVLogDateFormatter::Format {
    // The texts parsed before, in shards by their hash, so that threads
    // finding different texts seldom wait on each other: a shard's lock is
    // shared for finding a text, exclusive for remembering one.
    static constexpr size_t kShards = 64;
    // About two days of stamps of one second each, in all.
    static constexpr size_t kRememberedPerShard = (1u << 18) / kShards;
    // Finds by a string view without making a string.
    struct Hash {
        using is_transparent = void;
        // One hash serves for stored strings and looked-up views, which must agree for a lookup to
        // work; it also picks the shard.
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    // The alignment keeps two shards off the same 64-byte cache line, so that locking one does not
    // slow down threads working in its neighbour.
    struct alignas(64) Shard {
        std::shared_mutex mutex;
        std::unordered_map<std::string, std::optional<double>, Hash, std::equal_to<>> parsed;
    };

    // The model for the copies: it is cloned under sparesMutex and does not parse itself.
    std::unique_ptr<icu::SimpleDateFormat> format;
    Shard shards[kShards];
    // Copies of the format, one a parse running: an ICU format parses on one
    // thread at a time, and parses of new texts run on many at once.
    std::mutex sparesMutex;
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> spares;

    // The answer remembered for the text, none when it was not parsed before.
    std::optional<std::optional<double>> remembered(Shard &shard, std::string_view text) {
        std::shared_lock lock(shard.mutex);
        const auto known = shard.parsed.find(text);
        if (known == shard.parsed.end()) return std::nullopt;
        // The outer value says whether the text is known, the inner one what came of it, so texts
        // that failed to parse are remembered too. The answer is copied while the lock is still
        // held.
        return known->second;
    }
    void remember(Shard &shard, std::string_view text, std::optional<double> date) {
        std::lock_guard lock(shard.mutex);
        // A full shard, at 2^18 / 64 = 4096 texts, is emptied at once. This costs only new
        // parsing, since callers hold copies of the answers.
        if (shard.parsed.size() >= kRememberedPerShard) shard.parsed.clear();
        // If another thread has stored the same text in the meantime, its entry stays.
        shard.parsed.emplace(std::string(text), date);
    }
    // The time of the whole text, none when it does not parse.
    std::optional<double> parse(std::string_view text) {
        std::unique_ptr<icu::SimpleDateFormat> own = takeFormat();
        if (!own) return std::nullopt;
        const icu::UnicodeString unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
        icu::ParsePosition position(0);
        const UDate date = own->parse(unicode, position);
        // Returned before the result is judged, so that a text that fails to parse does not lose
        // the copy.
        giveBack(std::move(own));
        // A match of only the beginning is refused: for the pattern "yyyy-MM-dd", the text
        // "2024-01-05x" gives none.
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
        return (date - kMillisecondsTo2001) / 1000.0;
    }
    std::unique_ptr<icu::SimpleDateFormat> takeFormat() {
        std::lock_guard lock(sparesMutex);
        // A copy is made only when all the others are in use, so their number grows to the largest
        // number of parses that ran at once.
        if (spares.empty()) return std::unique_ptr<icu::SimpleDateFormat>(format->clone());
        std::unique_ptr<icu::SimpleDateFormat> spare = std::move(spares.back());
        spares.pop_back();
        return spare;
    }
    void giveBack(std::unique_ptr<icu::SimpleDateFormat> spare) {
        std::lock_guard lock(sparesMutex);
        spares.push_back(std::move(spare));
    }
};

namespace {
// Numbers instead of addresses: a thread's last answer can outlive the formatter that gave it, and
// a later formatter might be placed at the same address.
std::atomic<uint64_t> g_nextFormatterIdentity{1};
}

ZUVLogDateFormatter::ZUVLogDateFormatter(const std::string *pattern) : identity_(g_nextFormatterIdentity++) {
    // No pattern, or one that ICU refuses, leaves format_ empty, and every later call to
    // dateFromString then gives none.
    if (!pattern) return;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(*pattern),
                                                           icu::Locale("en"), status);
    if (U_FAILURE(status)) return;
    // Strict as the platform's formatters are, but runs of blanks match one
    // blank ("Dec  4" for "MMM d").
    format->setLenient(false);
    format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, true, status);
    format_ = std::make_unique<Format>();
    format_->format = std::move(format);
}

ZUVLogDateFormatter::~ZUVLogDateFormatter() = default;

std::optional<double> ZUVLogDateFormatter::dateFromString(std::string_view text) const {
    if (!format_) return std::nullopt;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // Neighbouring records mostly carry the same date text: each thread
    // keeps its last answer, so that the shared formatter is locked and
    // parsed only when the text changes.
    struct LastParse {
        // Formatter numbers start at 1, so a thread's fresh record matches none of them.
        uint64_t formatter = 0;
        std::string text;
        std::optional<double> date;
    };
    thread_local LastParse last;
    if (last.formatter == identity_ && last.text == text) return last.date;
    // Records out of time order miss the thread's last answer; the
    // formatter remembers the texts it has parsed (a log's stamps are whole
    // seconds, so they repeat), up to a bound. A new text is parsed with no
    // lock held; two threads that parse one text at once remember the same
    // answer.
    Format::Shard &shard = format_->shards[Format::Hash()(text) % Format::kShards];
    std::optional<std::optional<double>> known = format_->remembered(shard, text);
    if (!known) {
        known = format_->parse(text);
        format_->remember(shard, text, *known);
    }
    const std::optional<double> answer = *known;
    // Also done for an answer found in a shard, so that the next record with the same stamp takes
    // no lock.
    last.formatter = identity_;
    last.text.assign(text);
    last.date = answer;
    return answer;
}

// ---- building -------------------------------------------------------------------------------------

ZUVLogProfile::ZUVLogProfile(const zuv::Value &profile, std::shared_ptr<ZUVLogColorPalette> colorPalette,
                             std::string iconFolder)
    : currentCalendar_(std::make_unique<Calendar>()), profile_(profile), colorPalette_(std::move(colorPalette)),
      iconFolder_(std::move(iconFolder)) {
    // Without a palette, an empty one stands in, so nextColor can be called with no null check and
    // gives black.
    if (!colorPalette_) colorPalette_ = std::make_shared<ZUVLogColorPalette>(std::vector<zuv::Color>{});
    name_ = stringOf(profile_, "name");
    filePrefixes_ = stringsOf(profile_, "filePrefixes");
    fileDateFormatter_ = std::make_unique<ZUVLogDateFormatter>(optionalString(profile_, "fileDateFormatter"));
    fileDateLength_ = unsignedOf(profile_, "fileDateLength");
    fileDateAtEnd_ = boolOf(profile_, "fileDateAtEnd");
    // Both numbers count bytes from the start of a record. Absent keys give a range of length 0,
    // hence an empty date text, which parses to none.
    logDateSubstring_ = {int64_t(unsignedOf(profile_, "logDateLocation")), int64_t(unsignedOf(profile_, "logDateLength"))};
    logFirstCharacterSet_ = decodeCharacters(stringOf(profile_, "logFirstCharacterSet"));
    logDateFormatter_ = std::make_unique<ZUVLogDateFormatter>(optionalString(profile_, "logDateFormatter"));
    logDateStringFormat_ = stringOf(profile_, "logDateStringFormat");
    crashReportDateFormatter_ =
        std::make_unique<ZUVLogDateFormatter>(optionalString(profile_, "crashReportDateFormatter"));
    crashReportDateLength_ = unsignedOf(profile_, "crashReportDateLength");
    crashReportPrefixes_ = stringsOf(profile_, "crashReportPrefixes");
    kernelPanicDateFormatter_ =
        std::make_unique<ZUVLogDateFormatter>(optionalString(profile_, "kernelPanicDateFormatter"));
    kernelPanicDateLength_ = unsignedOf(profile_, "kernelPanicDateLength");
    kernelPanicPrefixes_ = stringsOf(profile_, "kernelPanicPrefixes");
    // The presence of the key is tested, not its value, because location 0 is a valid start.
    if (profile_.find("fileStringLocation")) {
        fileStringPrepend_ = boolOf(profile_, "fileStringPrepend");
        fileSubstring_ = {int64_t(unsignedOf(profile_, "fileStringLocation")),
                          int64_t(unsignedOf(profile_, "fileStringLength"))};
    }
    // The order in the array is kept, since parseLog tries the searches in it and an exclusive one
    // ends the trial.
    if (const zuv::Value *logs = profile_.find("logs"); logs && logs->isArray()) {
        for (const auto &dictionary : *logs->array()) {
            ZUVLogProfileSearch *search = addSearch();
            if (!search) break;
            readSearch(search, dictionary);
        }
    }
}

ZUVLogProfileSearch *ZUVLogProfile::addSearch() {
    // Zeroed memory makes all pointers null and all flags clear, so a record filled only in part
    // can still be freed. It must be released with free, not delete.
    auto *search = static_cast<ZUVLogProfileSearch *>(std::calloc(1, sizeof(ZUVLogProfileSearch)));
    if (!search) return nullptr;
    // The tail of an empty selection list points at the head field inside the record itself, so a
    // search must not be copied or moved to another address.
    search->selectionTail = &search->selectionHead;
    ZUVLogProfileSearch **link = &searches_;
    while (*link) link = &(*link)->next;
    *link = search;
    return search;
}

void ZUVLogProfile::readSearch(ZUVLogProfileSearch *search, const zuv::Value &dictionary) {
    search->titles = new std::vector<std::string>(stringsOf(dictionary, "titles"));
    search->type = unsignedOf(dictionary, "type");
    search->summary = unsignedOf(dictionary, "summary");
    search->chart = unsignedOf(dictionary, "chart");
    search->slice = unsignedOf(dictionary, "slice");
    search->appendSummary = newStringOrNull(optionalString(dictionary, "appendSummary"));
    // The cases fall through from the richest kind to the plainest: a fraction reads separator,
    // terminator and search text, an array the last two, an event or value just the search text.
    // When several searches have the start, crash or panic type, the last one read is kept.
    switch (search->type) {
    case kZUVLogSearchStart: searchStarts_ = search; break;
    case kZUVLogSearchCrashReport: searchCrashes_ = search; break;
    case kZUVLogSearchKernelPanic: searchKernelPanics_ = search; break;
    case kZUVLogSearchFraction:
        search->fractionSeparator = newStringOrNull(optionalString(dictionary, "fractionSeparator"));
        [[fallthrough]];
    case kZUVLogSearchArray:
        search->arrayTerminator = newStringOrNull(optionalString(dictionary, "arrayTerminator"));
        [[fallthrough]];
    case kZUVLogSearchEvent:
    case kZUVLogSearchValue:
        // A search without text keeps a null searchData, and parseLog passes over it.
        if (const std::string *text = optionalString(dictionary, "search")) {
            search->search = new std::string(*text);
            search->searchData = new std::string(*text); // the text is held as UTF-8 already
        }
        if (boolOf(dictionary, "backwards")) search->searchOptions += kZUVLogSearchBackwards;
        if (boolOf(dictionary, "anchored")) search->searchOptions += kZUVLogSearchAnchored;
        if (boolOf(dictionary, "exclusive")) search->flags |= kZUVLogSearchExclusive;
        if (boolOf(dictionary, "displayZero")) search->flags |= kZUVLogSearchDisplayZero;
        if (boolOf(dictionary, "countZero")) search->flags |= kZUVLogSearchCountZero;
        break;
    default: break;
    }
    const auto readIcon = [&] {
        const std::string *name = optionalString(dictionary, "icon");
        // A name with a slash is refused, as it could lead out of the icon folder.
        if (!name || iconFolder_.empty() || name->find('/') != std::string::npos) return;
        const std::string path = iconFolder_ + "/" + *name + ".png";
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return;
        search->icon = new std::string(path);
        // The offset is read only once an icon file was found; without a usable array it stays at
        // the zeros of the new record.
        getValues(search->iconOffset, dictionary.find("iconOffset"), 2, 0.0, true);
    };
    switch (search->chart) {
    case kZUVLogChartBars:
    case kZUVLogChartLines:
        search->colors = new std::vector<zuv::Color>;
        // One colour for each title, at the same index. This draws on the shared palette, so the
        // order of the searches decides which colours they get.
        for (size_t i = 0; i < search->titles->size(); ++i) search->colors->push_back(colorPalette_->nextColor());
        break;
    case kZUVLogChartMarker: {
        double rgba[4];
        // Missing parts are filled with 1, so {1, 0, 0} is an opaque red and an empty array is
        // white. An absent or overlong array leaves colors null.
        if (getValues(rgba, dictionary.find("color"), 4, 1.0, true) != 0)
            search->colors = new std::vector<zuv::Color>{
                zuv::Color::rgb(float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]))};
        double dashes[4];
        // Dash lengths are not filled up: the path has just the one to four numbers that were
        // given.
        if (size_t n = getValues(dashes, dictionary.find("line"), 4, 0.0, false); n > 0)
            search->linePath = new std::vector<double>(dashes, dashes + n);
        readIcon();
        break;
    }
    case kZUVLogChartIcon: readIcon(); break;
    default: break;
    }
    if (boolOf(dictionary, "selectable")) search->flags |= kZUVLogSearchSelectable;
    // Sets all 32 bits, so the search begins as selected in each of them.
    if (boolOf(dictionary, "selected")) search->selectionMask = 0xffffffff;
    if (boolOf(dictionary, "searchable")) search->flags |= kZUVLogSearchSearchable;
}

size_t ZUVLogProfile::getValues(double *values, const zuv::Value *array, size_t count, double fillValue, bool fill) {
    // Anything unusable returns 0 and leaves the target untouched. The length is checked before
    // any write, as the target holds just count values.
    if (!array || !array->isArray() || array->size() > count) return 0;
    size_t written = 0;
    for (const auto &item : *array->array()) values[written++] = item.toReal(0);
    // With fill the answer is count for any accepted array, even an empty one; without it the
    // answer is the number of items read.
    if (!fill) return written;
    for (; written < count; ++written) values[written] = fillValue;
    return count;
}

// Builds a new profile from the same dictionary, without the events loaded so far. Its charts take
// further colours from the shared palette, so they can differ from this profile's.
std::unique_ptr<ZUVLogProfile> ZUVLogProfile::copy() const {
    return std::make_unique<ZUVLogProfile>(profile_, colorPalette_, iconFolder_);
}

void ZUVLogProfile::freeEntry(ZUVLogEntry *entry) {
    // The strings were made with new and the record with calloc, so each needs its own way of
    // release. The container is only borrowed and stays.
    delete entry->log;
    delete entry->path;
    std::free(entry);
}

void ZUVLogProfile::freeSearch(ZUVLogProfileSearch *search) {
    // The same split as in freeEntry; fields that were never set are null, which delete accepts.
    delete search->titles;
    delete search->colors;
    delete search->linePath;
    delete search->icon;
    delete search->searchData;
    delete search->search;
    delete search->arrayTerminator;
    delete search->fractionSeparator;
    delete search->appendSummary;
    std::free(search);
}

ZUVLogProfile::~ZUVLogProfile() {
    freeSlices();
    for (ZUVLogEntry *entry = logs_; entry;) {
        // Read before the entry is freed, because the link lies inside it.
        ZUVLogEntry *next = entry->nextInProfile;
        freeEntry(entry);
        entry = next;
    }
    // a run whose file was never finished
    forEachInRun(freeEntry);
    for (ZUVLogProfileSearch *search = searches_; search;) {
        ZUVLogProfileSearch *next = search->next;
        freeSearch(search);
        search = next;
    }
}

bool ZUVLogProfile::isLogFirstCharacter(char32_t c) const {
    return logFirstCharacterSet_.find(c) != std::u32string::npos;
}

// ---- files ----------------------------------------------------------------------------------------

bool ZUVLogProfile::fileRelevant(const std::string &name, std::optional<std::string> *fileString,
                                 std::optional<double> *date) const {
    // The first prefix that fits decides. The outputs are written only on a match, so a false
    // answer leaves them as they were.
    for (const std::string &prefix : filePrefixes_) {
        const bool wildcard = prefix == "*" || prefix == "!PROFILE";
        if (!wildcard && !name.starts_with(prefix)) continue;
        // A date at the end only needs the name to be that long: the length
        // of a wildcard prefix, which stands for no characters, does not count.
        if (!(fileDateAtEnd_ && wildcard) && name.size() < prefix.size() + fileDateLength_) continue;
        std::string dateText;
        if (fileDateAtEnd_) {
            const std::string stem = withoutExtension(name);
            // The test above counts the extension as well; this one keeps the subtraction below
            // from wrapping when the name without it is too short.
            if (stem.size() < fileDateLength_) continue;
            // With a length of 10, "app-2024-01-05.log" loses its extension and then gives
            // "2024-01-05".
            dateText = stem.substr(stem.size() - fileDateLength_);
        } else {
            dateText = name.substr(prefix.size(), fileDateLength_);
        }
        if (fileString) {
            // Cleared first, so that a string from an earlier file does not remain when this
            // profile defines no range or the range leaves the date text. A range of 0 and 4 on
            // "2024-01-05" gives "2024".
            fileString->reset();
            if (fileSubstring_.location != kZUVLogNotFound)
                if (auto part = substring(dateText, fileSubstring_)) *fileString = std::string(*part);
        }
        // A date that does not parse gives none, yet the file still counts as relevant.
        if (date) *date = fileDateFormatter_->dateFromString(dateText);
        return true;
    }
    return false;
}

bool ZUVLogProfile::matchesProfile(const std::string &name, std::string *profileName) {
    // Only a profile whose single prefix is "!PROFILE", with the date at the end, tells files
    // apart by name; all others accept every name.
    if (!(filePrefixes_.size() == 1 && filePrefixes_[0] == "!PROFILE" && fileDateAtEnd_)) return true;
    const std::string stem = withoutExtension(lastPathComponent(name));
    if (stem.size() < fileDateLength_) return false; // a name part of negative length
    // "scan-2024-01-05.log" with a date of 10 characters gives the name part "scan-".
    const std::string part = stem.substr(0, stem.size() - fileDateLength_);
    if (profileName) *profileName = part;
    // As long as no event is in the list, each name replaces the document's name and so matches.
    // Once events are there the name is fixed, and files with another name part are refused.
    if (!logs_) documentName_ = part;
    return documentName_ == part;
}

namespace {
bool reportRelevant(const std::string &name, const std::vector<std::string> &prefixes, uint64_t length,
                    const ZUVLogDateFormatter &formatter, std::optional<double> *date) {
    for (const std::string &prefix : prefixes) {
        if (!name.starts_with(prefix)) continue;
        // Without a wish for the date, the prefix alone decides, and a name too short for its date
        // is accepted as well.
        if (date) {
            if (name.size() < prefix.size() + length) return false; // shorter than its date
            *date = formatter.dateFromString(std::string_view(name).substr(prefix.size(), length));
        }
        return true;
    }
    return false;
}
} // namespace

bool ZUVLogProfile::crashReportRelevant(const std::string &name, std::optional<double> *date) const {
    return reportRelevant(name, crashReportPrefixes_, crashReportDateLength_, *crashReportDateFormatter_, date);
}

bool ZUVLogProfile::kernelPanicRelevant(const std::string &name, std::optional<double> *date) const {
    return reportRelevant(name, kernelPanicPrefixes_, kernelPanicDateLength_, *kernelPanicDateFormatter_, date);
}

ZUVLogEntry *ZUVLogProfile::logEntryAtDate(double date, const std::string &path, ZUVLogContainer *container,
                                           std::string_view log) {
    // The record starts zeroed, with no values and no links, and owns copies of both texts. Its
    // search is set when it is put into a run or the list. The container is kept as a plain
    // pointer and must outlive the entry's use of it.
    auto *entry = static_cast<ZUVLogEntry *>(std::calloc(1, sizeof(ZUVLogEntry)));
    if (!entry) return nullptr;
    entry->time = date;
    entry->path = new std::string(path);
    entry->log = new std::string(log);
    entry->container = container;
    return entry;
}

void ZUVLogProfile::addStartForPath(const std::string &path, ZUVLogContainer *container, std::optional<double> date,
                                    bool continued) {
    diagnostic((continued ? "Adding continuation " : "Adding start for ") + path + " at " +
               (date ? zuv::formatLocalTime(*date, "%Y-%m-%d %H:%M:%S") : std::string("(null)")));
    for (RunPart &part : runParts_) {
        std::lock_guard lock(part.mutex);
        part.events.clear();
    }
    // Arrival numbers only order events within one file's run, so they can begin again.
    arrivals_ = 0;
    fileStart_.reset();
    // A profile without a start search gets no fileStart_, and yearCorrected then leaves dates
    // unchanged.
    if (!searchStarts_) return;
    // A file whose name gives no date starts (or goes on) at the reference date.
    if (continued) {
        // A continued file adds no start event of its own but still sets the time against which
        // record dates are compared.
        fileStart_ = date.value_or(0);
        return;
    }
    ZUVLogEntry *start = logEntryAtDate(date.value_or(0), path, container, lastPathComponent(path));
    if (!start) return;
    // Must be set before the file's records are parsed, because yearCorrected reads it for each
    // dated record.
    fileStart_ = start->time;
    // Added first, the start gets arrival number 0 and so comes before records that carry exactly
    // the same time.
    addToRun(start, searchStarts_);
}

bool ZUVLogProfile::continuesEarlierFile(std::string_view head) {
    // "<80 '='>\n= <time>: Log file continued for <host> from <file>\n..."
    const std::string rule = std::string(80, '=') + "\n= ";
    if (!head.starts_with(rule)) return false;
    // Only the second line is searched, so the phrase further down has no effect. If the head ends
    // before that line does, the overlong length simply takes all that is left.
    const std::string_view created = head.substr(rule.size(), head.find('\n', rule.size()) - rule.size());
    return created.find(std::string(": ") + zuv::kLogFileContinuedFor + " ") != std::string_view::npos;
}

ZUVLogEntry *ZUVLogProfile::addReportEvent(ZUVLogProfileSearch *search, const std::string &path,
                                           ZUVLogContainer *container, std::optional<double> date) {
    // A profile that defines no search for this kind of report shows no event for it.
    if (!search) return nullptr;
    ZUVLogEntry *entry = logEntryAtDate(date.value_or(0), path, container, lastPathComponent(path));
    if (!entry) return nullptr;
    // Goes straight into the profile's list instead of a run, so it does not wait for
    // finishedFile.
    insertLogEntry(entry, search, &logs_, &lastLog_);
    ++entryCount_;
    return entry;
}

void ZUVLogProfile::addCrashReportForPath(const std::string &path, ZUVLogContainer *container,
                                          std::optional<double> date) {
    addReportEvent(searchCrashes_, path, container, date);
}

void ZUVLogProfile::addKernelPanicForPath(const std::string &path, ZUVLogContainer *container,
                                          std::optional<double> date) {
    addReportEvent(searchKernelPanics_, path, container, date);
}

// ---- records --------------------------------------------------------------------------------------

std::optional<double> ZUVLogProfile::dateFromLog(std::string_view text, const std::optional<std::string> &fileString) const {
    // The range counts bytes, and a record too short for it has no date.
    auto dateText = substring(text, logDateSubstring_);
    if (!dateText) return std::nullopt;
    if (!fileString) return logDateFormatter_->dateFromString(*dateText);
    // Combines what only the file name knows, such as the year, with the record's own stamp: the
    // format "%@ %@" with "2024" put first and "Jan  5 10:00:00" gives "2024 Jan  5 10:00:00".
    const std::string joined = fileStringPrepend_ ? formatObjects(logDateStringFormat_, *fileString, std::string(*dateText))
                                                  : formatObjects(logDateStringFormat_, std::string(*dateText), *fileString);
    return logDateFormatter_->dateFromString(joined);
}

std::optional<double> ZUVLogProfile::yearCorrected(double date) const {
    // A file begun on 31 December 2023 may hold a record of 1 January that was read with the year
    // 2023. It lies far more than an hour before the start, so it is moved to 2024. An hour or
    // less is left alone, which allows for small disorder.
    if (!fileStart_ || *fileStart_ - date <= 3600) return date;
    return currentCalendar_->addingOneYear(date);
}

void ZUVLogProfile::parseLog(const std::optional<std::string> &fileString, const std::string &path,
                             ZUVLogContainer *container, ZUVLogRange range, const char *bytes) {
    // Only the sign of the range is checked; the length of bytes is not known here, so the caller
    // must pass a range that lies within it.
    if (!bytes || range.location < 0 || range.length <= 0) return;
    const std::string_view record(bytes + range.location, size_t(range.length));
    // Checking the text and reading the date wait for the first search that hits, so a record that
    // matches nothing costs only the byte searches. Both results are then used for the remaining
    // searches.
    bool decoded = false, textValid = false;
    std::optional<double> date;
    for (ZUVLogProfileSearch *search = searches_; search; search = search->next) {
        if (!search->searchData || search->type > kZUVLogSearchFraction || search->type == kZUVLogSearchStart ||
            search->type == kZUVLogSearchCrashReport || search->type == kZUVLogSearchKernelPanic)
            continue;
        if (findBytes(record, *search->searchData, search->searchOptions) == std::string_view::npos) continue;
        if (!decoded) {
            decoded = true;
            textValid = validUTF8(record);
        }
        if (!textValid) return; // no text, no date: no events
        if (!date) {
            std::optional<double> parsed = dateFromLog(record, fileString);
            // Without a date there is no place in time for the event, so none is made for this
            // search.
            if (!parsed) continue;
            parsed = yearCorrected(*parsed);
            if (!parsed) continue;
            date = parsed;
        }
        // Each search that hits gets an entry of its own with its own copy of the record, so one
        // record can give several events at the same time.
        if (ZUVLogEntry *entry = logEntryAtDate(*date, path, container, record)) {
            const std::string_view text(*entry->log);
            const size_t found = text.find(*search->searchData);
            std::string_view valueText = found == std::string_view::npos ? std::string_view() : text.substr(found + search->searchData->size());
            auto append = [entry](int64_t value) {
                // Values past the fixed capacity of the entry are dropped and the event stays.
                if (entry->valueCount < kZUVLogMaxValues) entry->values[entry->valueCount++] = value;
            };
            switch (search->type) {
            case kZUVLogSearchValue: {
                int64_t value = leadingInteger(valueText, INT32_MIN, INT32_MAX);
                // A value of zero or below is recorded only when the search counts zeros;
                // otherwise the event is added without a value.
                if (value > 0 || (search->flags & kZUVLogSearchCountZero)) append(value);
                break;
            }
            case kZUVLogSearchArray:
            case kZUVLogSearchFraction: {
                if (!search->arrayTerminator) break;
                const size_t end = valueText.find(*search->arrayTerminator);
                // A list that is not closed in this record gives no values, but the event is still
                // added.
                if (end == std::string_view::npos) break;
                // For the search text "sizes [" and the terminator "]", the record "sizes [3,4]
                // ok" leaves "3,4", which gives the values 3 and 4. An empty part counts as 0.
                valueText = valueText.substr(0, end);
                if (search->type == kZUVLogSearchArray) {
                    for (std::string_view part : split(valueText, ","))
                        append(leadingInteger(part, INT64_MIN, INT64_MAX));
                } else if (search->fractionSeparator && !search->fractionSeparator->empty()) {
                    const auto parts = split(valueText, *search->fractionSeparator);
                    // Exactly one separator is required; "1/2/3" with "/" gives three parts and no
                    // value.
                    if (parts.size() != 2) break;
                    const __int128 a = leadingInteger(parts[0], INT64_MIN, INT64_MAX);
                    const __int128 b = leadingInteger(parts[1], INT64_MIN, INT64_MAX);
                    if (b == 0) break; // a fraction over 0 has no value
                    // In 128 bits the product cannot overflow. The division cuts towards zero, so
                    // 2 of 3 gives 66 and 3 of 4 gives 75.
                    const __int128 percent = a * 100 / b;
                    append(percent > INT64_MAX ? INT64_MAX : percent < INT64_MIN ? INT64_MIN : int64_t(percent));
                }
                break;
            }
            default: break;
            }
            addToRun(entry, search);
        }
        // Reached only after a hit, so an exclusive search that did not match does not keep the
        // later ones from being tried.
        if (search->flags & kZUVLogSearchExclusive) break;
    }
}

void ZUVLogProfile::insertLogEntry(ZUVLogEntry *entry, ZUVLogProfileSearch *search, ZUVLogEntry **head,
                                   ZUVLogEntry **tail) {
    // The lock covers the whole walk and the relinking, as both the head and the tail may change.
    std::lock_guard lock(lock_);
    entry->search = search;
    if (!*head) {
        entry->nextInProfile = entry->prevInProfile = nullptr;
        *head = *tail = entry;
        return;
    }
    // Walks from the end because new entries mostly belong near it. It stops at an equal time, so
    // entries of one time stay in the order they were added: 15 goes between 10 and 20, and a
    // second 20 goes after the first.
    ZUVLogEntry *after = *tail;
    while (after && after->time > entry->time) after = after->prevInProfile;
    if (!after) {
        entry->prevInProfile = nullptr;
        entry->nextInProfile = *head;
        (*head)->prevInProfile = entry;
        *head = entry;
        return;
    }
    entry->prevInProfile = after;
    // The neighbour's old link is read here and again below, so it may be overwritten only as the
    // last step.
    entry->nextInProfile = after->nextInProfile;
    if (after->nextInProfile) after->nextInProfile->prevInProfile = entry;
    else *tail = entry;
    after->nextInProfile = entry;
}

void ZUVLogProfile::addToRun(ZUVLogEntry *entry, ZUVLogProfileSearch *search) {
    // The threads take the parts in turn.
    static std::atomic<size_t> nextPart{0};
    // Chosen once in a thread's life and used for all profiles. With more threads than parts some
    // share one, which the part's lock allows for.
    thread_local const size_t partOfThread = nextPart++ % kRunParts;
    entry->search = search;
    // Relaxed order is enough, since the number only has to be unique and rising; the part's lock
    // protects the event itself.
    const uint64_t arrival = arrivals_.fetch_add(1, std::memory_order_relaxed);
    RunPart &part = runParts_[partOfThread];
    std::lock_guard lock(part.mutex);
    part.events.push_back({entry->time, arrival, entry});
}

void ZUVLogProfile::forEachInRun(const std::function<void(ZUVLogEntry *)> &each) const {
    for (const RunPart &part : runParts_) {
        // The callback runs with the part locked, so it must not add to the run. Events come part
        // by part, not in time order.
        std::lock_guard lock(part.mutex);
        for (const RunEvent &event : part.events)
            each(event.entry);
    }
}

void ZUVLogProfile::finishedFile() {
    // The run in time order, linked as a list.
    std::vector<RunEvent> run;
    for (RunPart &part : runParts_) {
        std::lock_guard lock(part.mutex);
        run.insert(run.end(), part.events.begin(), part.events.end());
        // Emptied once the entries have been taken over, so that the destructor, which frees both
        // the list and the runs, meets each entry only once.
        part.events.clear();
    }
    std::sort(run.begin(), run.end(), [](const RunEvent &a, const RunEvent &b) {
        // The sort does not keep equal elements in place by itself, so the arrival number decides
        // between events of the same time.
        return a.time < b.time || (a.time == b.time && a.arrival < b.arrival);
    });
    ZUVLogEntry *first = run.empty() ? nullptr : run.front().entry, *last = nullptr;
    for (const RunEvent &event : run) {
        ZUVLogEntry *entry = event.entry;
        // Both links are set anew for each entry, so the run is a complete list of its own before
        // it is joined to the profile's.
        entry->prevInProfile = last;
        entry->nextInProfile = nullptr;
        if (last) last->nextInProfile = entry;
        last = entry;
    }
    entryCount_ += run.size();
    if (first) {
        if (!logs_) {
            logs_ = first;
            lastLog_ = last;
        } else if (first->time >= lastLog_->time) {
            lastLog_->nextInProfile = first;
            first->prevInProfile = lastLog_;
            lastLog_ = last;
        } else {
            ZUVLogEntry *before = logs_;
            while (before && before->time < first->time) before = before->nextInProfile;
            // before exists: the list's last event is later than the run's first
            first->prevInProfile = before->prevInProfile;
            if (before->prevInProfile) before->prevInProfile->nextInProfile = first;
            else logs_ = first;
            last->nextInProfile = before;
            before->prevInProfile = last;
        }
    }
    diagnostic(std::to_string(entryCount_) + " logs");
}

void ZUVLogProfile::finishedLoading() {
    // To be called after the last finishedFile. With no events, the first and last times keep
    // their values and nothing is selected.
    if (!logs_) return;
    firstLogTime_ = logs_->time;
    lastLogTime_ = lastLog_->time;
    selectLogsFrom(firstLogTime_, lastLogTime_);
}

void ZUVLogProfile::dumpLogTimes() const {
    for (ZUVLogEntry *e = logs_; e; e = e->nextInProfile)
        diagnostic(zuv::formatLocalTime(e->time, "%Y-%m-%d %H:%M:%S"));
}

bool ZUVLogProfile::verifyLogTimes() const {
    // Equal neighbours are in order, and a list with fewer than two events passes.
    for (ZUVLogEntry *e = logs_; e && e->nextInProfile; e = e->nextInProfile)
        if (e->nextInProfile->time < e->time) return false;
    return true;
}

// ---- records of a file ----------------------------------------------------------------------------

bool ZUVLogProfile::beginsRecordAt(std::string_view bytes, size_t at) const {
    // The end of the data begins no record, so a caller may ask about the position just after a
    // newline without checking first.
    if (at >= bytes.size()) return false;
    // the character at the position, decoded when it is not ASCII
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    char32_t c = first;
    if (first >= 0x80) {
        // Four bytes are the longest UTF-8 character, so no more than that is decoded even in a
        // large file.
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
            icu::StringPiece(bytes.data() + at, int32_t(std::min<size_t>(4, bytes.size() - at))));
        c = u.isEmpty() ? 0 : char32_t(u.char32At(0));
    }
    return isLogFirstCharacter(c);
}

void ZUVLogForEachRecord(const ZUVLogProfile &profile, std::string_view bytes,
                         const std::function<void(ZUVLogRange)> &record) {
    size_t start = 0;
    // Ends a record before its newline and drops one carriage return in front of it. What is then
    // empty is not reported.
    auto emit = [&](size_t end) {
        size_t cut = end;
        if (cut > start && bytes[cut - 1] == '\r') --cut;
        if (cut > start) record({int64_t(start), int64_t(cut - start)});
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A newline ends a record only if a record can begin right after it; otherwise the next
        // line belongs to the same record. With J and F as first characters, "Jan a\n  more\r\nFeb
        // b\n" gives the ranges 0 with length 12 and 14 with length 5.
        if (bytes[i] != '\n' || i + 1 >= bytes.size()) continue;
        if (!profile.beginsRecordAt(bytes, i + 1)) continue;
        emit(i);
        // The very first record starts at 0 whatever its character is, so text before the first
        // proper beginning is reported too.
        start = i + 1;
    }
    // Newlines and zero bytes that fill the end of the data are cut off before the last record is
    // reported, since no beginning follows to close it.
    size_t end = bytes.size();
    while (end > start && (bytes[end - 1] == '\n' || bytes[end - 1] == '\0')) --end;
    emit(end);
}
