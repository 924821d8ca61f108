/*
 * Loads SSA subtitles into a table and answers lookups in it by style name, time and frame. The
 * work is done by shared functions from the readers header; what is added here is the layout of a
 * style line and the order of steps for loading a file. A table has to be initialised before it is
 * parsed, and frames are calculated after parsing, from the entries then present.
 */
#include "composer-patches/videoSubTitle.h"

#include "composer-patches/videoSubTitleReaders.h"
#include "core/xpl/xplFiles.h"

using namespace zuv::subtitles;

namespace {

// The seventeen fields of an SSA style line after the name.
void readStyle(std::string_view line, size_t &pos, videoSubTitleStyle &s) {
    // Each nextField call moves pos on to the following field, so these statements must stay in
    // the order of the fields in the line.
    s.m_font_name = copyField(nextField(line, pos));
    s.m_font_size = readNumber(nextField(line, pos));
    // Fifteen integer fields, which with font name and size make the seventeen. The list order is
    // the file order; swapping two entries would silently swap their values.
    for (int32_t *field : {&s.m_primary_color, &s.m_secondary_color, &s.m_tertiary_color, &s.m_back_color,
                           &s.m_bold, &s.m_italic, &s.m_border_style, &s.m_outline, &s.m_shadow, &s.m_alignment,
                           &s.m_margin_l, &s.m_margin_r, &s.m_margin_v, &s.m_alpha_level, &s.m_encoding})
        *field = readInteger(nextField(line, pos));
}

} // namespace

// Releases nothing: a table already filled must go through videoSubTitle_freeArray first, or its
// old contents are lost.
void videoSubTitle_initArray(videoSubTitleArray *array) {
    if (!array) return;
    std::memset(array, 0, sizeof *array);
    // Must follow the memset, which would otherwise overwrite the marker for no current entry.
    array->m_current = kNone;
}

void videoSubTitle_freeArray(videoSubTitleArray *array) { freeTable(array); }

int32_t videoSubTitle_readFromFile(const char *path, videoSubTitleArray *array, uint32_t framesPerSecond) {
    if (!path || !array) return XPL_PARAM_ERR;
    uint32_t size = 0;
    char *text = static_cast<char *>(xpl_read_file(path, &size, 1));
    if (!text) return kFileUnreadable;
    // Comes after the read, so a file that cannot be read leaves the caller's array untouched.
    videoSubTitle_initArray(array);
    videoSubTitle_parseSAA(text, array);
    // The text ends here, so nothing in the table may still point into it.
    xpl_free(text);
    videoSubTitle_calcFrames(array, framesPerSecond);
    return XPL_NOERR;
}

void videoSubTitle_parseSAA(const char *text, videoSubTitleArray *array) {
    parseText(text, array, readStyle, [](std::string_view) {});
}

void videoSubTitle_calcFrames(videoSubTitleArray *array, uint32_t framesPerSecond) {
    calcFrames(array, framesPerSecond);
}

videoSubTitleStyle *videoSubTitle_findStyle(videoSubTitleArray *array, const char *name) {
    return findStyle(array, name);
}

int32_t videoSubTitle_findEntryByTime(videoSubTitleArray *array, uint32_t ms, bool useHint) {
    return findEntryByTime(array, ms, useHint);
}

bool videoSubTitle_checkEntryByTime(const videoSubTitleEntry *entry, uint32_t ms) {
    return checkEntryByTime(entry, ms);
}

bool videoSubTitle_checkFrame(const videoSubTitleEntry *entry, uint32_t frame) { return checkFrame(entry, frame); }

bool videoSubTitle_processFrame(videoSubTitleArray *array, uint32_t frame) { return processFrame(array, frame); }
