// SubStation Alpha (version 4) subtitle files: a table of styles and timed
// dialogue entries read from a file's bytes, and the entry on screen at a time.
#pragma once

#include <cstdint>

struct videoSubTitleStyle {
    char *m_name;
    char *m_font_name;
    double m_font_size;
    // packed colours: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha
    int32_t m_primary_color, m_secondary_color, m_tertiary_color, m_back_color;
    int32_t m_bold, m_italic, m_border_style, m_outline;
    int32_t m_shadow, m_alignment, m_margin_l, m_margin_r, m_margin_v, m_alpha_level, m_encoding;
};

struct videoSubTitleEntry {
    uint32_t m_start_ms, m_end_ms;
    uint32_t m_start_frame, m_end_frame;
    char *m_text; // the text field as in the file, escapes and override tags included
    videoSubTitleStyle *m_style;
    int32_t m_margin_l, m_margin_r, m_margin_v;
};

struct videoSubTitleArray {
    videoSubTitleEntry *m_array;
    uint32_t m_count;
    uint32_t m_current; // 0xFFFFFFFF: none
    uint32_t m_next;
    uint32_t m_style_count;
    videoSubTitleStyle *m_style_array;
    videoSubTitleStyle *m_cur_style;
    // the style of entries whose line names none read before them (owned; none until needed)
    videoSubTitleStyle *m_default_style;
};

void videoSubTitle_initArray(videoSubTitleArray *array);
void videoSubTitle_freeArray(videoSubTitleArray *array);
// 0, or 12 when the file cannot be read. The caller frees the table before.
int32_t videoSubTitle_readFromFile(const char *path, videoSubTitleArray *array, uint32_t framesPerSecond);
void videoSubTitle_parseSAA(const char *text, videoSubTitleArray *array);
void videoSubTitle_calcFrames(videoSubTitleArray *array, uint32_t framesPerSecond);
videoSubTitleStyle *videoSubTitle_findStyle(videoSubTitleArray *array, const char *name);
// The index of the first entry from the start (or from the hint) holding the time; -1 for none.
int32_t videoSubTitle_findEntryByTime(videoSubTitleArray *array, uint32_t ms, bool useHint);
bool videoSubTitle_checkEntryByTime(const videoSubTitleEntry *entry, uint32_t ms);
bool videoSubTitle_checkFrame(const videoSubTitleEntry *entry, uint32_t frame);
bool videoSubTitle_processFrame(videoSubTitleArray *array, uint32_t frame);
