/*
 * Stores byte strings back to back in one text block and addresses them through parallel offset
 * and length arrays, one pair per slot. Adding a text first looks for the same bytes in the block
 * and shares them if found. Both load paths validate the header and slots through one routine,
 * then either read the whole block or keep the file open and fetch one entry at a time. A
 * file-backed table, or one whose lengths were dropped, can be read but neither extended nor
 * saved. Lookups, searches and counts all go through xplTextTable_getEntry, so its visibility rule
 * applies to them too.
 */
#include "core/xpl/xplTextTable.h"

#include "core/xpl/xplText.h"

#include <cstdio>
#include <cstring>

// Every text block and entry buffer carries one zero byte behind its text
// size, so that an entry read as a C string never runs past the block, even
// when a file's last entry has no terminator.

namespace {

constexpr uint32_t kHeaderSize = 20;

// Any negative offset counts as empty, so check this before using an offset as unsigned.
bool isEmptySlot(const xplTextTable *t, uint32_t index) { return t->m_offsets[index] < 0; }

// The bytes that can be compared for a slot: its length when lengths are
// kept, else what the text block holds behind its offset.
uint32_t availableBytes(const xplTextTable *t, uint32_t index) {
    if (t->m_lengths) return t->m_lengths[index];
    return t->m_textsize - uint32_t(t->m_offsets[index]);
}

// The top byte is widened to unsigned first, since shifting it as an int could reach the sign bit.
// Building from bytes makes the result independent of the machine's byte order.
uint32_t readLE32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void writeLE32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool readWords(xplFile *f, uint32_t *words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char b[4];
        if (xpl_fread(b, 1, 4, f) != 4) return false;
        words[i] = readLE32(b);
    }
    return true;
}

bool writeWords(xplFile *f, const uint32_t *words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char b[4];
        writeLE32(b, words[i]);
        if (xpl_fwrite(b, 1, 4, f) != 4) return false;
    }
    return true;
}

// Opens a table file and reads its header and slot arrays into a fresh table.
// Refuses a wrong magic or version, arrays or text that the file does not
// hold, and any slot that points outside the text. On success the file is
// positioned at the text and handed back.
xplFile *loadSlots(xplTextTable *t, const char *name) {
    xplFile *f = xpl_fopen(name, "rb");
    if (!f) return nullptr;
    intptr_t fileSize = -1;
    if (xpl_fseek(f, 0, SEEK_END) == 0) fileSize = xpl_ftell(f);
    uint32_t header[5];
    bool ok = fileSize >= intptr_t(kHeaderSize) && xpl_fseek(f, 0, SEEK_SET) == 0 && readWords(f, header, 5) &&
              header[0] == XPL_TEXTTABLE_MAGIC && header[1] > 0x00010000u;
    const uint32_t count = ok ? header[2] : 0, textSize = ok ? header[4] : 0;
    // Done in 64 bits so that a huge slot count cannot wrap around, and before the allocation, so
    // the arrays asked for are never larger than the file.
    ok = ok && uint64_t(kHeaderSize) + 8ull * count + textSize <= uint64_t(fileSize);
    ok = ok && xplTextTable_init(t, count) == 1;
    ok = ok && readWords(f, reinterpret_cast<uint32_t *>(t->m_offsets), count) && readWords(f, t->m_lengths, count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        if (isEmptySlot(t, i)) {
            // Whatever negative offset the file held, the slot takes the same form that
            // xplTextTable_init gives an empty one.
            t->m_offsets[i] = -1;
            t->m_lengths[i] = XPL_TEXTTABLE_NO_ENTRY;
        } else {
            // Start and length are added in 64 bits; a sum equal to the text size is accepted, as
            // the entry then ends exactly with the block.
            ok = uint64_t(uint32_t(t->m_offsets[i])) + t->m_lengths[i] <= textSize;
        }
    }
    if (!ok) {
        xplTextTable_free(t);
        xpl_fclose(f);
        return nullptr;
    }
    t->m_last = int32_t(header[3]);
    t->m_textsize = textSize;
    return f;
}

} // namespace

// Overwrites the struct without releasing anything, so a table that still owns memory must go
// through xplTextTable_free first.
int32_t xplTextTable_init(xplTextTable *_table, uint32_t _count) {
    XPL_ASSERT(_table);
    std::memset(_table, 0, sizeof *_table);
    _table->m_last = -1;
    // At least one element is requested, because an allocation of zero bytes may answer null and
    // look like a failure.
    const size_t bytes = size_t(_count ? _count : 1) * 4;
    _table->m_offsets = static_cast<int32_t *>(xpl_malloc(bytes));
    _table->m_lengths = static_cast<uint32_t *>(xpl_malloc(bytes));
    if (!_table->m_offsets || !_table->m_lengths) {
        xplTextTable_free(_table);
        return 0;
    }
    // All bits set reads as -1 in the offsets and as XPL_TEXTTABLE_NO_ENTRY in the lengths, which
    // marks every slot empty.
    std::memset(_table->m_offsets, 0xFF, bytes);
    std::memset(_table->m_lengths, 0xFF, bytes);
    _table->m_count = _count;
    return 1;
}

void xplTextTable_free(xplTextTable *_table) {
    XPL_ASSERT(_table);
    if (_table->m_file) xpl_fclose(_table->m_file);
    xpl_free(_table->m_offsets);
    xpl_free(_table->m_lengths);
    xpl_free(_table->m_textptr);
    std::memset(_table, 0, sizeof *_table);
}

// No terminator is added between entries, so a caller who wants to read the entry as a C string
// must count its zero byte in _length. The lengths are needed here, and a file-backed table is
// refused because its m_textptr is only an entry buffer.
uint32_t xplTextTable_setEntry(xplTextTable *_table, uint32_t _index, const char *_text, uint32_t _length) {
    XPL_ASSERT(_table);
    if (_index >= _table->m_count || !_text || _length == 0 || !_table->m_lengths || _table->m_file)
        return XPL_TEXTTABLE_NO_ENTRY;
    // Sharing is tried before the slot is checked for being empty, so a filled slot can be pointed
    // at text already in the block but cannot receive new text.
    const uint32_t same = xplTextTable_findEntry(_table, _text, _length);
    if (same != XPL_TEXTTABLE_NO_ENTRY) {
        _table->m_offsets[_index] = _table->m_offsets[same];
        _table->m_lengths[_index] = _length;
        return _index;
    }
    if (!isEmptySlot(_table, _index)) return XPL_TEXTTABLE_NO_ENTRY;
    const uint64_t grown = uint64_t(_table->m_textsize) + _length;
    if (grown >= 0x7FFFFFFFu) return XPL_TEXTTABLE_NO_ENTRY; // offsets are signed 32-bit
    // The table is changed only after this succeeds, so a failure leaves it as it was. With 6
    // bytes in the block and a length of 4, the entry starts at 6, the size becomes 10 and the
    // extra zero sits at index 10.
    auto *text = static_cast<char *>(xpl_realloc(_table->m_textptr, size_t(grown) + 1));
    if (!text) return XPL_TEXTTABLE_NO_ENTRY;
    std::memcpy(text + _table->m_textsize, _text, _length);
    text[grown] = '\0';
    _table->m_textptr = text;
    _table->m_offsets[_index] = int32_t(_table->m_textsize);
    _table->m_lengths[_index] = _length;
    _table->m_textsize = uint32_t(grown);
    return _index;
}

// Uses the slot behind m_last and moves m_last only on success. A duplicate text still gets a slot
// of its own, and a table with no slot left answers XPL_TEXTTABLE_NO_ENTRY.
uint32_t xplTextTable_appendEntry(xplTextTable *_table, const char *_text, uint32_t _length) {
    XPL_ASSERT(_table);
    const uint32_t index = uint32_t(_table->m_last + 1);
    const uint32_t slot = xplTextTable_setEntry(_table, index, _text, _length);
    if (slot != XPL_TEXTTABLE_NO_ENTRY && int32_t(slot) > _table->m_last) _table->m_last = int32_t(slot);
    return slot;
}

// For a file-backed table the result points into the single entry buffer and is overwritten by the
// next lookup, including those made by searches and counts. Otherwise it points into the text
// block and holds until a new text makes the block grow.
const char *xplTextTable_getEntry(xplTextTable *_table, uint32_t _index) {
    XPL_ASSERT(_table);
    if (_index >= _table->m_count || isEmptySlot(_table, _index)) return nullptr;
    // Applies only once m_last is set; a table filled by xplTextTable_setEntry alone keeps -1 and
    // shows all its filled slots.
    if (_table->m_last >= 0 && int64_t(_index) > _table->m_last) return nullptr;
    const uint32_t offset = uint32_t(_table->m_offsets[_index]);
    if (!_table->m_file) return _table->m_textptr ? _table->m_textptr + offset : nullptr;
    const uint32_t length = _table->m_lengths[_index];
    // The text follows the header and both arrays: with 3 slots, offset 10 is at 20 + 24 + 10 = 54
    // in the file.
    const intptr_t at = intptr_t(kHeaderSize) + 8 * intptr_t(_table->m_count) + offset;
    if (xpl_fseek(_table->m_file, at, SEEK_SET) != 0) return nullptr;
    if (length && xpl_fread(_table->m_textptr, 1, length, _table->m_file) != length) return nullptr;
    _table->m_textptr[length] = '\0';
    return _table->m_textptr;
}

// Answers the lowest visible slot whose text begins with the given bytes, so "cat" also matches
// "category" unless the zero byte is part of _length. In a file-backed table each visible slot
// tried costs a read into the entry buffer, so _text must not point there.
uint32_t xplTextTable_findEntry(xplTextTable *_table, const char *_text, uint32_t _length) {
    XPL_ASSERT(_table);
    XPL_ASSERT(_text);
    for (uint32_t i = 0; i < _table->m_count; ++i) {
        const char *entry = xplTextTable_getEntry(_table, i);
        if (entry && availableBytes(_table, i) >= _length && std::memcmp(entry, _text, _length) == 0) return i;
    }
    return XPL_TEXTTABLE_NO_ENTRY;
}

int32_t xplTextTable_loadFromFile(xplTextTable *_table, const char *_filename, int32_t _keeplengths) {
    XPL_ASSERT(_table);
    XPL_ASSERT(_filename);
    xplFile *f = loadSlots(_table, _filename);
    if (!f) return 0;
    _table->m_textptr = static_cast<char *>(xpl_malloc(size_t(_table->m_textsize) + 1));
    bool ok = _table->m_textptr &&
              xpl_fread(_table->m_textptr, 1, _table->m_textsize, f) == _table->m_textsize;
    xpl_fclose(f);
    if (!ok) {
        xplTextTable_free(_table);
        return 0;
    }
    _table->m_textptr[_table->m_textsize] = '\0';
    // Without lengths the table takes less memory, but xplTextTable_setEntry and
    // xplTextTable_saveToFile then refuse it.
    if (!_keeplengths) {
        xpl_free(_table->m_lengths);
        _table->m_lengths = nullptr;
    }
    return 1;
}

int32_t xplTextTable_loadFromFileVirtual(xplTextTable *_table, const char *_filename) {
    XPL_ASSERT(_table);
    XPL_ASSERT(_filename);
    xplFile *f = loadSlots(_table, _filename);
    if (!f) return 0;
    uint32_t longest = 0;
    for (uint32_t i = 0; i < _table->m_count; ++i)
        if (!isEmptySlot(_table, i) && _table->m_lengths[i] > longest) longest = _table->m_lengths[i];
    // Sized for the longest entry plus its terminator, which is why xplTextTable_getEntry can read
    // any slot without a further check.
    _table->m_textptr = static_cast<char *>(xpl_malloc(size_t(longest) + 1));
    if (!_table->m_textptr) {
        xpl_fclose(f);
        xplTextTable_free(_table);
        return 0;
    }
    _table->m_textsize = longest;
    // From here the table owns the file and xplTextTable_free closes it. Set last, so that the
    // failure path above does not close it twice.
    _table->m_file = f;
    return 1;
}

int32_t xplTextTable_saveToFile(xplTextTable *_table, const char *_filename) {
    XPL_ASSERT(_table);
    XPL_ASSERT(_filename);
    if (_table->m_file || !_table->m_lengths) return 0;
    xplFile *f = xpl_fopen(_filename, "wb");
    if (!f) return 0;
    const uint32_t header[5] = {XPL_TEXTTABLE_MAGIC, XPL_TEXTTABLE_VERSION, _table->m_count,
                                uint32_t(_table->m_last), _table->m_textsize};
    bool ok = writeWords(f, header, 5) &&
              writeWords(f, reinterpret_cast<const uint32_t *>(_table->m_offsets), _table->m_count) &&
              writeWords(f, _table->m_lengths, _table->m_count) &&
              (_table->m_textsize == 0 || xpl_fwrite(_table->m_textptr, 1, _table->m_textsize, f) == _table->m_textsize);
    // Closing may write out buffered data, so its failure counts as a failed save.
    if (xpl_fclose(f) != 0) ok = false;
    return ok ? 1 : 0;
}

uint32_t xplTextTable_getEntryCharCount(xplTextTable *_table, uint32_t _index) {
    const char *entry = xplTextTable_getEntry(_table, _index);
    return entry ? uint32_t(std::strlen(entry)) : 0;
}

// Text shared by several slots is counted once for each of them, while empty and hidden slots add
// 0.
uint32_t xplTextTable_getTotalCharCount(xplTextTable *_table) {
    XPL_ASSERT(_table);
    uint32_t total = 0;
    for (uint32_t i = 0; i < _table->m_count; ++i) total += xplTextTable_getEntryCharCount(_table, i);
    return total;
}

uint32_t xplTextTable_getEntryWordCount(xplTextTable *_table, uint32_t _index) {
    const char *entry = xplTextTable_getEntry(_table, _index);
    return entry ? uint32_t(xplText_countWords(entry)) : 0;
}

uint32_t xplTextTable_getTotalWordCount(xplTextTable *_table) {
    XPL_ASSERT(_table);
    uint32_t total = 0;
    for (uint32_t i = 0; i < _table->m_count; ++i) total += xplTextTable_getEntryWordCount(_table, i);
    return total;
}

// Shortens the slot arrays to m_last + 1 entries and leaves the text block alone. With m_last at
// -1 every slot goes; afterwards no slot is free for appending.
int32_t xplTextTable_compact(xplTextTable *_table) {
    XPL_ASSERT(_table);
    if (_table->m_file) return 0;
    const uint32_t count = uint32_t(_table->m_last + 1);
    // In a loaded table m_last comes from the file and may exceed the slots present.
    if (count > _table->m_count) return 0;
    const size_t bytes = size_t(count ? count : 1) * 4;
    auto *offsets = static_cast<int32_t *>(xpl_malloc(bytes));
    auto *lengths = _table->m_lengths ? static_cast<uint32_t *>(xpl_malloc(bytes)) : nullptr;
    // Both new arrays must exist before the old ones are released, so a shortage of memory leaves
    // the table usable.
    if (!offsets || (_table->m_lengths && !lengths)) {
        xpl_free(offsets);
        xpl_free(lengths);
        return 0;
    }
    std::memcpy(offsets, _table->m_offsets, size_t(count) * 4);
    if (lengths) std::memcpy(lengths, _table->m_lengths, size_t(count) * 4);
    xpl_free(_table->m_offsets);
    xpl_free(_table->m_lengths);
    _table->m_offsets = offsets;
    _table->m_lengths = lengths;
    _table->m_count = count;
    return 1;
}
