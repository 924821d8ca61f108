/*
 * Derives the properties of a video format from its name alone, with no state beyond a constant
 * table of names. The rate code comes from exact names and a few prefixes, tested in an order that
 * matters. The frame size uses prefixes for the SD, UHD and 4K families but table positions for
 * the HD ones, so the table and the size lookup must be changed together.
 */
#include "model/ZUVProjectFormat.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The order is relied on by getWidth: entries 6 to 10 are the 720-line names and 11 to 21 the
// 1080-line names. A name inserted before or among them shifts these positions, and the bounds in
// getWidth must follow.
const char *const kFormats[] = {
    "SD PAL",        "SD PAL Widescreen", "SD PAL DV",     "SD NTSC 23.98", "SD NTSC",       "SD NTSC Widescreen",
    "HD 720p23.98",  "HD 720p24",         "HD 720p50",     "HD 720p59.94",  "HD 720p60",     "HD 1080i25",
    "HD 1080i29.97", "HD 1080i30",        "HD 1080p23.98", "HD 1080p24",    "HD 1080p25",    "HD 1080p29.97",
    "HD 1080p30",    "HD 1080p50",        "HD 1080p59.94", "HD 1080p60",    "UHD p23.98",    "UHD p24",
    "UHD p25",       "UHD p29.97",        "UHD p30",       "UHD p50",       "UHD p59.94",    "UHD p60",
    "4K p23.98",     "4K p24",            "4K p25",        "4K p29.97",     "4K p30",        "4K p50",
    "4K p60",        "4K p59.94",
};

bool isOneOf(std::string_view s, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), s) != names.end();
}

// Whether the name is one of the list's entries first to last - 1.
bool isListed(std::string_view s, size_t first, size_t last) {
    // Each entry is compared as text, because the searched value is a string_view. A failed search
    // returns the end of the searched range, hence the comparison with last and not with the
    // table's end.
    return std::find(std::begin(kFormats) + first, std::begin(kFormats) + last, s) != std::begin(kFormats) + last;
}

uint32_t rateCode(std::string_view f) {
    // This exact test must precede the "SD NTSC" prefix test below, which would otherwise give "SD
    // NTSC 23.98" code 3 instead of 0.
    if (isOneOf(f, {"SD NTSC 23.98", "HD 1080p23.98", "HD 720p23.98", "UHD p23.98", "4K p23.98"})) return 0;
    if (f.starts_with("SD PAL") || isOneOf(f, {"HD 1080i25", "HD 1080p25", "UHD p25", "4K p25"})) return 2;
    if (f.starts_with("SD NTSC") || isOneOf(f, {"HD 1080i29.97", "HD 1080p29.97", "UHD p29.97", "4K p29.97"}))
        return 3;
    if (isOneOf(f, {"HD 1080i30", "HD 1080p30", "UHD p30", "4K p30"})) return 4;
    if (isOneOf(f, {"HD 720p50", "HD 1080p50", "UHD p50", "4K p50"})) return 5;
    if (isOneOf(f, {"HD 720p60", "HD 1080p60", "UHD p60", "4K p60"})) return 7;
    if (isOneOf(f, {"HD 720p59.94", "HD 1080p59.94", "UHD p59.94", "4K p59.94"})) return 6;
    if (isOneOf(f, {"HD 1080p24", "HD 720p24", "UHD p24", "4K p24"})) return 1;
    return 8;
}

} // namespace

std::vector<std::string> ZUVProjectFormat::formats() { return {std::begin(kFormats), std::end(kFormats)}; }

void ZUVProjectFormat::getFrameRate(uint32_t *outFrameRate, uint32_t *outAspectRatio, uint32_t *outInterlace,
                                    std::string_view f) {
    if (outFrameRate) *outFrameRate = rateCode(f);
    // "SD PAL DV" gives 1 and "SD PAL Widescreen" gives 2. Any name that does not begin with "SD"
    // gives 2, even an unknown one.
    if (outAspectRatio) *outAspectRatio = f.starts_with("SD") && !f.ends_with("Widescreen") ? 1 : 2;
    if (outInterlace) {
        // The search below is for a small 'p', so the capital in "SD PAL" does not count and that
        // name gives 0, while "HD 1080p25" gives 2. "SD PAL DV" is caught here by its ending.
        if (f.starts_with("SD NTSC") || f.ends_with("DV"))
            *outInterlace = 1;
        else *outInterlace = f.find('p') != std::string_view::npos ? 2 : 0;
    }
}

// An HD name must be in the table, whereas a prefix is enough for the other families: "UHD p48"
// gets 3840 by 2160, but "HD 1080p48" is refused.
bool ZUVProjectFormat::getWidth(uint32_t *outWidth, uint32_t *outHeight, std::string_view f) {
    uint32_t width, height;
    // The eleven "HD 1080" and the five "HD 720p" names of the list.
    if (f.starts_with("SD PAL"))
        width = 720, height = 576;
    else if (f.starts_with("SD NTSC"))
        width = 720, height = 486;
    else if (isListed(f, 11, 22))
        width = 1920, height = 1080;
    else if (isListed(f, 6, 11))
        width = 1280, height = 720;
    else if (f.starts_with("UHD"))
        width = 3840, height = 2160;
    else if (f.starts_with("4K"))
        width = 4096, height = 2160;
    else return false;
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    return true;
}
