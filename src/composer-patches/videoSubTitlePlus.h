// Advanced SubStation Alpha (version 4+) subtitle files: a table of styles and timed
// dialogue entries read from a file's bytes, and the entry on screen at a time.
#pragma once

#include <cstdint>

struct videoSubTitlePlusStyle {
    char *m_name;
    char *m_font_name;
    double m_font_size;
    // packed colours: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha
    uint32_t m_primary_color, m_secondary_color, m_outline_color, m_back_color;
    int32_t m_bold, m_italic, m_underline, m_strike_out;
    int32_t m_scale_x, m_scale_y, m_spacing, m_angle, m_border_style;
    float m_outline;
    int32_t m_shadow, m_alignment, m_margin_l, m_margin_r, m_margin_v, m_encoding;
    int32_t m_extra; // a 24th field, else 0
};

struct videoSubTitlePlusEntry {
    uint32_t m_start_ms, m_end_ms;
    uint32_t m_start_frame, m_end_frame;
    char *m_text; // the text field as in the file, escapes and override tags included
    videoSubTitlePlusStyle *m_style;
    int32_t m_margin_l, m_margin_r, m_margin_v;
};

struct videoSubTitlePlusArray {
    videoSubTitlePlusEntry *m_array;
    uint32_t m_count;
    uint32_t m_current; // 0xFFFFFFFF: none
    uint32_t m_next;
    uint32_t m_style_count;
    videoSubTitlePlusStyle *m_style_array;
    videoSubTitlePlusStyle *m_cur_style;
    // the style of entries whose line names none read before them (owned; none until needed)
    videoSubTitlePlusStyle *m_default_style;
    // the script resolution: "PlayResX:" and "PlayResY:", 0 without
    uint32_t m_play_res_x, m_play_res_y;
};

void videoSubTitlePlus_initArray(videoSubTitlePlusArray *array);
void videoSubTitlePlus_freeArray(videoSubTitlePlusArray *array);
// 0, or 12 when the file cannot be read. The caller frees the table before.
int32_t videoSubTitlePlus_readFromFile(const char *path, videoSubTitlePlusArray *array, uint32_t framesPerSecond);
void videoSubTitlePlus_parseSAA(const char *text, videoSubTitlePlusArray *array);
void videoSubTitlePlus_calcFrames(videoSubTitlePlusArray *array, uint32_t framesPerSecond);
videoSubTitlePlusStyle *videoSubTitlePlus_findStyle(videoSubTitlePlusArray *array, const char *name);
// The index of the first entry from the start (or from the hint) holding the time; -1 for none.
int32_t videoSubTitlePlus_findEntryByTime(videoSubTitlePlusArray *array, uint32_t ms, bool useHint);
bool videoSubTitlePlus_checkEntryByTime(const videoSubTitlePlusEntry *entry, uint32_t ms);
bool videoSubTitlePlus_checkFrame(const videoSubTitlePlusEntry *entry, uint32_t frame);
bool videoSubTitlePlus_processFrame(videoSubTitlePlusArray *array, uint32_t frame);
