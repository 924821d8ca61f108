// What the SubStation Alpha (SSA) and Advanced SubStation Alpha (ASS) readers
// share: the line reader, the field reader, the number, time and colour
// syntaxes, the style look-up, the time look-up and the frame cursor. The
// readers work on the file's bytes; no characters are decoded.
//
// Subtitle files are untrusted: a line holds at most 1024 bytes (its LF
// included; a longer line goes on as the next line), a field is read whole up
// to the end of its line, numbers saturate instead of overflowing, and nothing
// is read past the end of the text.
#pragma once

#include "platform/base/ZUVStringHelpers.h"
#include "core/xpl/xplBase.h"
#include "core/xpl/xplText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuv::subtitles {

// The longest line, its LF included.
inline constexpr size_t kMaximumLineBytes = 1024;
// What reading a file answers when the file cannot be read.
inline constexpr int32_t kFileUnreadable = 12;
// Index and count "none".
inline constexpr uint32_t kNone = 0xFFFFFFFFu;

// The next line of the text (at most 1024 bytes, its LF included; the text
// ends at its first zero byte); empty at the end. The position moves past it.
std::string_view nextLine(const char *&position);

// The next field of a line from pos: up to the next comma or LF or the end of
// the line, the comma or LF consumed; with toEnd up to the LF or the end of
// the line, commas kept. At the end of the line: an empty field.
std::string_view nextField(std::string_view line, size_t &pos, bool toEnd = false);

// Numbers as the C library's atoi and atof read them (leading blanks, a
// sign, digits); saturating at the limits of the type.
int32_t readInteger(std::string_view field);
double readNumber(std::string_view field);
// Hours, minutes, seconds and hundredths separated by single characters of
// any kind, in milliseconds; missing parts read 0; at most 0xFFFFFFFF.
uint32_t readTime(std::string_view field);
// An ASS colour: "&H" (either case) and the pairs AA BB GG RR, missing pairs
// 0; any other field a decimal integer.
uint32_t readColor(std::string_view field);

// A new zero-terminated copy of the bytes through the core library; null when out of memory.
char *copyField(std::string_view field);

// Milliseconds per frame for a frame rate: 1000 / fps, 0 for a rate of 0 or above 1000.
uint32_t millisecondsPerFrame(uint32_t framesPerSecond);

// Operations on any subtitle table: Table has the fields m_array, m_count,
// m_current, m_next, m_style_count, m_style_array; its entries m_start_ms,
// m_end_ms, m_start_frame, m_end_frame; its styles m_name.
template <class Table> auto *findStyle(const Table *table, const char *name) {
    using Style = std::remove_pointer_t<decltype(table->m_style_array)>;
    if (!table || !name) return static_cast<Style *>(nullptr);
    const size_t length = std::strlen(name);
    for (uint32_t i = 0; i < table->m_style_count; ++i) {
        Style *style = &table->m_style_array[i];
        if (style->m_name && xplText_strnicmp(style->m_name, name, length) == 0) return style;
    }
    return static_cast<Style *>(nullptr);
}

// The style reference rule of findStyle for many names at once: the styles'
// names, ASCII letters folded, sorted, with the smallest file position over
// any run of them kept in a segment tree. A name's matches are one run of the
// sorted names (those that begin with it); the first in file order is that
// run's smallest position.
class StyleIndex {
  public:
    template <class Style> StyleIndex(const Style *styles, uint32_t count) {
        sorted_.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            if (styles[i].m_name) sorted_.emplace_back(folded(styles[i].m_name), i);
        std::sort(sorted_.begin(), sorted_.end());
        size_ = sorted_.size();
        tree_.assign(2 * size_, kNone);
        for (size_t i = 0; i < size_; ++i) tree_[size_ + i] = sorted_[i].second;
        for (size_t i = size_; i-- > 1;) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
    }
    // The position of the first style whose name begins with the name; kNone for none.
    uint32_t find(std::string_view name) const {
        const std::string prefix = folded(name);
        const auto begins = [&](const auto &entry) { return entry.first.starts_with(prefix); };
        const auto lo = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(prefix, uint32_t(0)));
        const auto hi = std::partition_point(lo, sorted_.end(), begins);
        uint32_t first = kNone;
        for (size_t l = size_t(lo - sorted_.begin()) + size_, h = size_t(hi - sorted_.begin()) + size_; l < h;
             l /= 2, h /= 2) {
            if (l & 1) first = std::min(first, tree_[l++]);
            if (h & 1) first = std::min(first, tree_[--h]);
        }
        return first;
    }

  private:
    static std::string folded(std::string_view name) {
        std::string text(name);
        for (char &c : text)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return text;
    }
    std::vector<std::pair<std::string, uint32_t>> sorted_;
    std::vector<uint32_t> tree_;
    size_t size_ = 0;
};

template <class Entry> bool checkEntryByTime(const Entry *entry, uint32_t ms) {
    return entry && entry->m_start_ms <= ms && ms <= entry->m_end_ms;
}

template <class Entry> bool checkFrame(const Entry *entry, uint32_t frame) {
    return entry && entry->m_start_frame <= frame && frame <= entry->m_end_frame;
}

template <class Table> int32_t findEntryByTime(const Table *table, uint32_t ms, bool useHint) {
    if (!table || !table->m_array) return -1;
    uint32_t start = 0;
    if (useHint && table->m_current != kNone && table->m_current != 0 && table->m_current < table->m_count &&
        ms >= table->m_array[table->m_current].m_start_ms)
        start = table->m_current;
    for (uint32_t i = start; i < table->m_count; ++i)
        if (checkEntryByTime(&table->m_array[i], ms)) return int32_t(i);
    return -1;
}

template <class Table> void calcFrames(Table *table, uint32_t framesPerSecond) {
    if (!table) return;
    const uint32_t perFrame = millisecondsPerFrame(framesPerSecond);
    for (uint32_t i = 0; i < table->m_count; ++i) {
        auto &entry = table->m_array[i];
        entry.m_start_frame = perFrame ? entry.m_start_ms / perFrame : 0;
        entry.m_end_frame = perFrame ? entry.m_end_ms / perFrame : 0;
    }
}

template <class Table> bool processFrame(Table *table, uint32_t frame) {
    if (!table) return false;
    if (table->m_current != kNone && table->m_current < table->m_count &&
        checkFrame(&table->m_array[table->m_current], frame))
        return true;
    table->m_current = kNone;
    if (table->m_next == kNone || table->m_next >= table->m_count) return false;
    if (!checkFrame(&table->m_array[table->m_next], frame)) return false;
    table->m_current = table->m_next;
    table->m_next = table->m_next + 1 < table->m_count ? table->m_next + 1 : kNone;
    return true;
}

} // namespace zuv::subtitles

namespace zuv::subtitles {

// The style entries get when their line names none read before them: the
// default font at size 20, white, margins 0. Made once per table, on demand.
inline constexpr const char *kDefaultStyleFont = "LucidaGrande";
inline constexpr double kDefaultStyleSize = 20;
inline constexpr uint32_t kDefaultStyleColor = 0x00FFFFFF;

// Releases every string and both arrays of a table and clears it.
template <class Table> void freeTable(Table *table) {
    if (!table) return;
    for (uint32_t i = 0; table->m_array && i < table->m_count; ++i)
        xpl_free(table->m_array[i].m_text);
    for (uint32_t i = 0; table->m_style_array && i < table->m_style_count; ++i) {
        xpl_free(table->m_style_array[i].m_name);
        xpl_free(table->m_style_array[i].m_font_name);
    }
    // the default style, when one was made, sits after the counted ones
    if (table->m_default_style) {
        xpl_free(table->m_default_style->m_name);
        xpl_free(table->m_default_style->m_font_name);
    }
    xpl_free(table->m_array);
    xpl_free(table->m_style_array);
    std::memset(table, 0, sizeof *table);
    table->m_current = kNone;
}

// Fills a cleared table from zero-terminated text in two passes: count the
// Style and Dialogue lines, then read them. readStyle(line, style) reads the
// fields of a Style line after its name into the style; readOther(line) sees
// every other line (the ASS reader's script resolution).
template <class Table, class ReadStyle, class ReadOther>
void parseText(const char *text, Table *table, ReadStyle readStyle, ReadOther readOther) {
    using Style = std::remove_pointer_t<decltype(table->m_style_array)>;
    using Entry = std::remove_pointer_t<decltype(table->m_array)>;
    if (!text || !table) return;
    uint32_t styles = 0, dialogues = 0;
    for (const char *p = text;;) {
        const std::string_view line = nextLine(p);
        if (line.empty()) break;
        if (zuv::startsWithIgnoringCase(line, "Style:"))
            ++styles;
        else if (zuv::startsWithIgnoringCase(line, "Dialogue:"))
            ++dialogues;
    }
    if (dialogues == 0) return;
    // one style more than counted: room for the default style
    table->m_array = static_cast<Entry *>(xpl_calloc(dialogues, sizeof(Entry)));
    table->m_style_array = static_cast<Style *>(xpl_calloc(size_t(styles) + 1, sizeof(Style)));
    if (!table->m_array || !table->m_style_array) {
        freeTable(table);
        return;
    }
    // Entries name their styles by the styles read before them; they are
    // looked up together once every style is read.
    struct Reference {
        Entry *entry;
        std::string name;
        uint32_t stylesBefore;
    };
    std::vector<Reference> references;
    references.reserve(dialogues);
    auto defaultStyle = [&]() -> Style * {
        if (table->m_default_style) return table->m_default_style;
        Style *style = &table->m_style_array[styles];
        style->m_name = copyField("");
        style->m_font_name = copyField(kDefaultStyleFont);
        style->m_font_size = kDefaultStyleSize;
        style->m_primary_color = kDefaultStyleColor;
        return table->m_default_style = style;
    };
    for (const char *p = text;;) {
        const std::string_view line = nextLine(p);
        if (line.empty()) break;
        if (zuv::startsWithIgnoringCase(line, "Style:")) {
            if (table->m_style_count >= styles) continue;
            Style *style = &table->m_style_array[table->m_style_count];
            size_t pos = std::min<size_t>(7, line.size());
            style->m_name = copyField(nextField(line, pos));
            readStyle(line, pos, *style);
            ++table->m_style_count;
        } else if (zuv::startsWithIgnoringCase(line, "Dialogue:")) {
            const size_t comma = line.find(',', 9);
            const size_t lf = line.find('\n', 9);
            if (comma == std::string_view::npos || (lf != std::string_view::npos && lf < comma)) break;
            if (table->m_count >= dialogues) continue;
            Entry *entry = &table->m_array[table->m_count];
            size_t pos = comma + 1;
            entry->m_start_ms = readTime(nextField(line, pos));
            entry->m_end_ms = readTime(nextField(line, pos));
            references.push_back({entry, std::string(nextField(line, pos)), table->m_style_count});
            nextField(line, pos); // Name
            entry->m_margin_l = readInteger(nextField(line, pos));
            entry->m_margin_r = readInteger(nextField(line, pos));
            entry->m_margin_v = readInteger(nextField(line, pos));
            nextField(line, pos); // Effect
            entry->m_text = copyField(nextField(line, pos, true));
            ++table->m_count;
        } else {
            readOther(line);
        }
    }
    const StyleIndex index(table->m_style_array, table->m_style_count);
    for (const Reference &reference : references) {
        const uint32_t found = index.find(reference.name);
        reference.entry->m_style = found < reference.stylesBefore ? &table->m_style_array[found] : defaultStyle();
    }
}

} // namespace zuv::subtitles
