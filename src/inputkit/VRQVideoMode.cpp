/*
 * Derives the whole mode table from a list of names. On first use commonModes() runs each name
 * through modeFromName(), which strips it from left to right: width prefix, line count, scan
 * letters, then rate; the bit depth is searched for separately. Lookups by name scan the finished
 * table. The position of a name is its mode number, so inserting or reordering names renumbers the
 * modes, and a new spelling has to fit the parser, which leaves fields it cannot match at their
 * defaults.
 */
#include "inputkit/VRQVideoMode.h"

#include "inputkit/VRQFrame.h"

#include <array>

namespace {

// The names in index order; every other field follows from the name.
constexpr std::array<const char *, 90> kModeNames = {
    "525i29.97 8 Bit",       "525i29.97 10 Bit",       "625i25 8 Bit",           "625i25 10 Bit",
    "720p50 8 Bit",          "720p50 10 Bit",          "720p59.94 8 Bit",        "720p59.94 10 Bit",
    "720p60 8 Bit",          "720p60 10 Bit",          "1080p23.98 8 Bit",       "1080p23.98 10 Bit",
    "1080p24 8 Bit",         "1080p24 10 Bit",         "1080i25 8 Bit",          "1080i25 10 Bit",
    "1080i29.97 8 Bit",      "1080i29.97 10 Bit",      "1080i30 8 Bit",          "1080i30 10 Bit",
    "1080p50 A 8 Bit",       "1080p50 A 10 Bit",       "1080p59.94 A 8 Bit",     "1080p59.94 A 10 Bit",
    "1080p60 8 A Bit",       "1080p60 10 A Bit",       "1080p25 8 Bit",          "1080p25 10 Bit",
    "1080p29.97 8 Bit",      "1080p29.97 10 Bit",      "1080p30 8 Bit",          "1080p30 10 Bit",
    "2160p23.98 8 Bit",      "2160p24 8 Bit",          "2160p25 8 Bit",          "2160p29.97 8 Bit",
    "2160p30 8 Bit",         "2160p23.98 10 Bit",      "2160p24 10 Bit",         "2160p25 10 Bit",
    "2160p29.97 10 Bit",     "2160p30 10 Bit",         "1080p50 B 8 Bit",        "1080p50 B 10 Bit",
    "1080p59.94 B 8 Bit",    "1080p59.94 B 10 Bit",    "1080p60 B 8 Bit",        "1080p60 B 10 Bit",
    "2160p50 8 Bit",         "2160p50 10 Bit",         "2160p59.94 8 Bit",       "2160p59.94 10 Bit",
    "2160p60 8 Bit",         "2160p60 10 Bit",         "525psf29.97 8 Bit",      "525psf29.97 10 Bit",
    "625psf25 8 Bit",        "625psf25 10 Bit",        "1080psf23.98 8 Bit",     "1080psf23.98 10 Bit",
    "1080psf24 8 Bit",       "1080psf24 10 Bit",       "1080psf25 8 Bit",        "1080psf25 10 Bit",
    "1080psf29.97 8 Bit",    "1080psf29.97 10 Bit",    "1080psf30 8 Bit",        "1080psf30 10 Bit",
    "2K 1080p23.98 8 Bit",   "2K 1080p23.98 10 Bit",   "2K 1080p24 8 Bit",       "2K 1080p24 10 Bit",
    "2K 1080p25 8 Bit",      "2K 1080p25 10 Bit",      "2K 1080p29.97 8 Bit",    "2K 1080p29.97 10 Bit",
    "2K 1080p30 8 Bit",      "2K 1080p30 10 Bit",      "2K 1080p50 8 Bit",       "2K 1080p50 10 Bit",
    "2K 1080p59.94 8 Bit",   "2K 1080p59.94 10 Bit",   "2K 1080p60 8 Bit",       "2K 1080p60 10 Bit",
    "2K 1080psf23.98 8 Bit", "2K 1080psf23.98 10 Bit", "2K 1080psf24 8 Bit",     "2K 1080psf24 10 Bit",
    "2K 1080psf25 8 Bit",    "2K 1080psf25 10 Bit",
};

struct Size {
    std::string_view lines;
    uint64_t width, height;
};
constexpr Size kSizes[] = {
    {"525", 720, 486}, {"625", 720, 576}, {"720", 1280, 720}, {"1080", 1920, 1080}, {"2160", 3840, 2160},
};

// framerate is the rate times 100, rounded, and serves as a label; the fraction is exact. For
// "23.98", 24000 / 1001 is about 23.976, stored as 2398.
struct Rate {
    std::string_view text;
    uint64_t framerate, numerator, denominator;
};
constexpr Rate kRates[] = {
    {"23.98", 2398, 24000, 1001}, {"24", 2400, 24000, 1000}, {"25", 2500, 25000, 1000},
    {"29.97", 2997, 30000, 1001}, {"30", 3000, 30000, 1000}, {"50", 5000, 50000, 1000},
    {"59.94", 5994, 60000, 1001}, {"60", 6000, 60000, 1000},
};

// Removes the prefix only on a match, so a failed attempt leaves the text intact for the next
// candidate.
bool consume(std::string_view &text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "[2K ]<lines><p|i|psf><rate> ... <8|10> ... Bit": the fields of an entry.
VRQVideoMode modeFromName(uint64_t index, std::string_view name) {
    VRQVideoMode mode;
    mode.mode = index;
    mode.name = std::string(name);
    std::string_view rest = name;
    // Has to come off first, because no entry of kSizes matches text that still starts with "2K ".
    const bool twoK = consume(rest, "2K ");
    for (const Size &size : kSizes) {
        if (!consume(rest, size.lines)) continue;
        // The prefix widens the picture only: "2K 1080p24 8 Bit" becomes 2048 x 1080.
        mode.width = twoK ? 2048 : size.width;
        mode.height = size.height;
        break;
    }
    // "psf" is tried before "p"; otherwise "psf24" would lose just its "p" and leave "sf24", which
    // matches no rate.
    if (consume(rest, "psf")) {
        mode.scanMode = VRQScanModeProgressiveSegmentedFrame;
    } else if (consume(rest, "i")) {
        mode.scanMode = VRQScanModeInterlaced;
    } else if (consume(rest, "p")) {
        mode.scanMode = VRQScanModeProgressive;
    }
    // The rate ends at the next space, so "59.94 A 8 Bit" gives "59.94" and the level letter is
    // ignored.
    const std::string_view rateText = rest.substr(0, rest.find(' '));
    for (const Rate &rate : kRates) {
        if (rate.text != rateText) continue;
        mode.framerate = rate.framerate;
        mode.framerateNumerator = rate.numerator;
        mode.framerateDenominator = rate.denominator;
    }
    // The spaces on both sides keep the 10 of "1080" from matching, and searching the whole name
    // finds the depth in "1080p60 10 A Bit" as well as in "1080p50 A 10 Bit".
    mode.pixelFormat = name.find(" 10 ") != std::string_view::npos ? kVRQPixelFormatV210 : kVRQPixelFormat2vuy;
    return mode;
}

} // namespace

const std::vector<VRQVideoMode> &VRQVideoMode::commonModes() {
    // Initialisation of a local static runs once even with concurrent first callers, and the table
    // is const afterwards, so it can be read without a lock.
    static const std::vector<VRQVideoMode> modes = [] {
        std::vector<VRQVideoMode> table;
        for (size_t i = 0; i < kModeNames.size(); ++i) table.push_back(modeFromName(i, kModeNames[i]));
        return table;
    }();
    return modes;
}

// Compares the full name, case and spaces included, and returns a copy of the entry, or nothing
// for an unknown name.
std::optional<VRQVideoMode> VRQVideoMode::modeWithName(std::string_view name) {
    for (const VRQVideoMode &mode : commonModes())
        if (mode.name == name) return mode;
    return std::nullopt;
}
