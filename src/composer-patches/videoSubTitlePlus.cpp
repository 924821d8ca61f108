/*
 * Loads a subtitle script into a table and answers which entry is on screen. Reading a file clears
 * the table, parses the text, then derives frame numbers from the times. The parse runs in shared
 * templates, which call back here for style fields and for lines that are neither style nor
 * dialogue.
 */
#include "composer-patches/videoSubTitlePlus.h"

#include "composer-patches/videoSubTitleReaders.h"
#include "core/xpl/xplFiles.h"
#include "platform/base/ZUVStringHelpers.h"

using namespace zuv::subtitles;

namespace {

// The twenty-three fields of an ASS style line after the name.
void readStyle(std::string_view line, size_t &pos, videoSubTitlePlusStyle &s) {
    // pos moves on with each field, so the reads must stay in file order; a line that ends early
    // leaves the remaining numbers 0.
    s.m_font_name = copyField(nextField(line, pos));
    s.m_font_size = readNumber(nextField(line, pos));
    for (uint32_t *field : {&s.m_primary_color, &s.m_secondary_color, &s.m_outline_color, &s.m_back_color})
        *field = readColor(nextField(line, pos));
    for (int32_t *field : {&s.m_bold, &s.m_italic, &s.m_underline, &s.m_strike_out, &s.m_scale_x, &s.m_scale_y,
                           &s.m_spacing, &s.m_angle, &s.m_border_style})
        *field = readInteger(nextField(line, pos));
    s.m_outline = float(readNumber(nextField(line, pos)));
    for (int32_t *field : {&s.m_shadow, &s.m_alignment, &s.m_margin_l, &s.m_margin_r, &s.m_margin_v,
                           &s.m_encoding, &s.m_extra})
        *field = readInteger(nextField(line, pos));
}

// "PlayResX:" and "PlayResY:": the value from the byte after the one after the colon.
void readScriptResolution(std::string_view line, videoSubTitlePlusArray *array) {
    uint32_t *target = zuv::startsWithIgnoringCase(line, "PlayResX:")   ? &array->m_play_res_x
                       : zuv::startsWithIgnoringCase(line, "PlayResY:") ? &array->m_play_res_y
                                                                        : nullptr;
    if (!target) return;
    // Both keys are 9 bytes long, so "PlayResX: 1920" is read from offset 10; the minimum keeps a
    // bare key in range, which gives 0.
    size_t pos = std::min<size_t>(10, line.size());
    *target = uint32_t(std::max(readInteger(nextField(line, pos)), 0));
}

} // namespace

void videoSubTitlePlus_initArray(videoSubTitlePlusArray *array) {
    if (!array) return;
    std::memset(array, 0, sizeof *array);
    // 0 is a valid index, so "none" needs its own value.
    array->m_current = kNone;
}

void videoSubTitlePlus_freeArray(videoSubTitlePlusArray *array) { freeTable(array); }

int32_t videoSubTitlePlus_readFromFile(const char *path, videoSubTitlePlusArray *array, uint32_t framesPerSecond) {
    if (!path || !array) return XPL_PARAM_ERR;
    uint32_t size = 0;
    char *text = static_cast<char *>(xpl_read_file(path, &size, 1));
    if (!text) return kFileUnreadable;
    // Cleared only once the file was read, so a failed read leaves the table untouched.
    videoSubTitlePlus_initArray(array);
    videoSubTitlePlus_parseSAA(text, array);
    xpl_free(text);
    videoSubTitlePlus_calcFrames(array, framesPerSecond);
    return XPL_NOERR;
}

// Without a Dialogue line parseText returns before its second pass, and the script resolution
// stays unset.
void videoSubTitlePlus_parseSAA(const char *text, videoSubTitlePlusArray *array) {
    parseText(text, array, readStyle, [array](std::string_view line) { readScriptResolution(line, array); });
}

void videoSubTitlePlus_calcFrames(videoSubTitlePlusArray *array, uint32_t framesPerSecond) {
    calcFrames(array, framesPerSecond);
}

videoSubTitlePlusStyle *videoSubTitlePlus_findStyle(videoSubTitlePlusArray *array, const char *name) {
    return findStyle(array, name);
}

int32_t videoSubTitlePlus_findEntryByTime(videoSubTitlePlusArray *array, uint32_t ms, bool useHint) {
    return findEntryByTime(array, ms, useHint);
}

bool videoSubTitlePlus_checkEntryByTime(const videoSubTitlePlusEntry *entry, uint32_t ms) {
    return checkEntryByTime(entry, ms);
}

bool videoSubTitlePlus_checkFrame(const videoSubTitlePlusEntry *entry, uint32_t frame) { return checkFrame(entry, frame); }

// Relies on the numbers from calcFrames; the cursor advances by at most one entry a call.
bool videoSubTitlePlus_processFrame(videoSubTitlePlusArray *array, uint32_t frame) { return processFrame(array, frame); }
