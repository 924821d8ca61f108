// The text table: an indexed pool of byte strings that share duplicate
// texts, with a compact file format and a file-backed mode that reads
// entries on demand.
//
// File (all integers 32-bit little-endian): magic 0x74746162, version
// (0x00010001 written, above 0x00010000 accepted), slot count N, last index,
// text size S, N offsets, N lengths, S bytes of text. Loading checks every
// offset and length against the text size and the text against the file's
// size.
#pragma once

#include "core/xpl/xplFiles.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_TEXTTABLE_MAGIC = 0x74746162,
    XPL_TEXTTABLE_VERSION = 0x00010001,
    XPL_TEXTTABLE_NO_ENTRY = 0xFFFFFFFFu,
};

typedef struct xplTextTable {
    uint32_t m_count;     // number of entry slots
    int32_t *m_offsets;   // per slot: start in the text block, -1 when empty
    uint32_t *m_lengths;  // per slot: length in bytes, all ones when empty
    uint32_t m_textsize;  // bytes in the text block (file-backed: entry buffer size)
    char *m_textptr;      // the text block; file-backed: the buffer of one entry
    int32_t m_last;       // highest visible slot, -1 when none
    xplFile *m_file;      // file-backed tables: the open file
} xplTextTable;

// 1 on success, 0 when memory is short.
ZUV_EXPORT int32_t xplTextTable_init(xplTextTable *_table, uint32_t _count);
ZUV_EXPORT void xplTextTable_free(xplTextTable *_table);
// The slot, or XPL_TEXTTABLE_NO_ENTRY.
ZUV_EXPORT uint32_t xplTextTable_setEntry(xplTextTable *_table, uint32_t _index, const char *_text, uint32_t _length);
ZUV_EXPORT uint32_t xplTextTable_appendEntry(xplTextTable *_table, const char *_text, uint32_t _length);
ZUV_EXPORT const char *xplTextTable_getEntry(xplTextTable *_table, uint32_t _index);
ZUV_EXPORT uint32_t xplTextTable_findEntry(xplTextTable *_table, const char *_text, uint32_t _length);
// 1 on success, 0 on failure.
ZUV_EXPORT int32_t xplTextTable_loadFromFile(xplTextTable *_table, const char *_filename, int32_t _keeplengths);
ZUV_EXPORT int32_t xplTextTable_loadFromFileVirtual(xplTextTable *_table, const char *_filename);
ZUV_EXPORT int32_t xplTextTable_saveToFile(xplTextTable *_table, const char *_filename);
ZUV_EXPORT uint32_t xplTextTable_getEntryCharCount(xplTextTable *_table, uint32_t _index);
ZUV_EXPORT uint32_t xplTextTable_getTotalCharCount(xplTextTable *_table);
ZUV_EXPORT uint32_t xplTextTable_getEntryWordCount(xplTextTable *_table, uint32_t _index);
ZUV_EXPORT uint32_t xplTextTable_getTotalWordCount(xplTextTable *_table);
ZUV_EXPORT int32_t xplTextTable_compact(xplTextTable *_table);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplTextTable) == 56);
#endif
