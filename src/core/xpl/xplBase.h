// The portable layer's set-up: the process-wide callbacks for memory, files
// and timers, the request records they serve, the xpl result codes, memory
// helpers, byte order and the pointer-event record.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

// Lays down a C interface in which an operation number and a pointer to a request record are all
// that passes between the layer and its callbacks. A caller fills the union member that belongs to
// the operation, and the callback puts its result into that same member. Both sides must therefore
// agree on numbers and field offsets, which the assertions at the end pin down for many of the
// records. Memory requests are packed while file requests keep natural alignment, so the two
// groups need separate care when a field changes.
ZUV_EXTERN_C_BEGIN

// ---- result codes ---------------------------------------------------------
enum {
    // Success is 0, so a plain nonzero test finds a failure. The values are written out and have
    // gaps; give a new code its own number rather than shifting these.
    XPL_NOERR = 0,
    XPL_PARAM_ERR = 1,
    XPL_LOCKED_ERR = 5,
    XPL_NOT_FOUND_ERR = 6,
    XPL_STACK_FULL_ERR = 7,
    XPL_STACK_EMPTY_ERR = 8,
    XPL_MEMALLOC_ERR = 11,
    XPL_FILE_OPEN_ERR = 14,
    XPL_FILE_WRITE_ERR = 19,
};
// A fixed-width integer rather than the enum type, so its size does not depend on how a compiler
// represents the enum.
typedef int32_t xplErr;

// A failed assertion is a programming error: the process stops with the text.
ZUV_EXPORT void xplAssertFailed(const char *text, const char *file, int line) __attribute__((noreturn));
// Does not depend on NDEBUG, so the checks also run in release builds. The condition is evaluated
// once, and the whole macro is an expression of type void.
#define XPL_ASSERT(expr) ((expr) ? (void)0 : xplAssertFailed(#expr, __FILE__, __LINE__))

// ---- callbacks and the global record --------------------------------------
typedef void (*xplMemCallback)(uint32_t _op, void *_request);
// Like the memory callback it returns nothing, so a result can only travel back inside the request
// record.
typedef void (*xplFileCallback)(uint32_t _op, void *_request);
typedef void (*xplTimerCallback)(uint32_t _op, void *_request);

// One record serves the whole process. xplInit fills it through the single set-up functions, and
// memory calls look mem_cb up anew each time, so a replaced callback takes effect with the next
// request.
typedef struct xplGlobals {
    xplMemCallback mem_cb;
    xplFileCallback file_cb;
    xplTimerCallback timer_cb;
} xplGlobals;

// ---- memory requests (packed to 4-byte boundaries) -------------------------
enum {
    // The number selects the union member of xplMemRequest that is valid; reading another one
    // would misinterpret the fields.
    XPL_MEM_MALLOC = 0,
    XPL_MEM_CALLOC = 1,
    XPL_MEM_REALLOC = 2,
    XPL_MEM_FREE = 3,
    XPL_MEM_MEMCMP = 4,
    XPL_MEM_MEMCPY = 5,
    XPL_MEM_MEMMOVE = 6,
    XPL_MEM_MEMSET = 7,
};

#pragma pack(push, 4)
// Packing puts m_result at offset 4, where a pointer is not naturally aligned. Access it through
// the struct, not through a plain void ** to the field.
typedef struct { uint32_t m_size; void *m_result; } xplMallocParam;
typedef struct { uint32_t m_count; uint32_t m_elem_size; void *m_result; } xplCallocParam;
// m_ptr is the old block and m_result the new one, kept apart so that a failed request does not
// overwrite the old pointer.
typedef struct { void *m_ptr; uint32_t m_size; void *m_result; } xplReallocParam;
typedef struct { void *m_ptr; } xplFreeParam;
// m_result keeps the sign convention of memcmp: negative, zero or positive.
typedef struct { const void *m_ptr1; const void *m_ptr2; uint32_t m_size; int32_t m_result; } xplMemcmpParam;
// m_status is 0 on success; xpl_memcpy and xpl_memmove hand it to their caller.
typedef struct { void *m_dst; const void *m_src; uint32_t m_size; int32_t m_status; } xplMemcpyParam;
// The standard callback does not read m_ignored, but the field holds m_status at offset 20 and
// must stay.
typedef struct { void *m_ptr; int32_t m_value; uint32_t m_size; uint32_t m_ignored; int32_t m_status; } xplMemsetParam;

// The union is as large as its biggest members, 24 bytes, whichever operation is asked for. It
// carries no operation number, so the record means nothing without the _op passed beside it.
typedef struct xplMemRequest {
    union {
        xplMallocParam m_malloc_p;
        xplCallocParam m_calloc_p;
        xplReallocParam m_realloc_p;
        xplFreeParam m_free_p;
        xplMemcmpParam m_memcmp_p;
        xplMemcpyParam m_memcpy_p; // copy and move
        xplMemsetParam m_memset_p;
    } m_param;
} xplMemRequest;
#pragma pack(pop)

// ---- file requests ---------------------------------------------------------
enum {
    // These numbers start at 0 again, like the memory ones, so an operation is only meaningful to
    // the callback of its own kind.
    XPL_FILE_FOPEN = 0,
    XPL_FILE_FCLOSE = 1,
    XPL_FILE_FSEEK = 2,
    XPL_FILE_FTELL = 3,
    XPL_FILE_FREAD = 4,
    XPL_FILE_FWRITE = 5,
    XPL_FILE_FEOF = 6,
    XPL_FILE_TMPFILE = 7,
    XPL_FILE_GETC = 8,
    XPL_FILE_UNGETC = 9,
    XPL_FILE_REMOVE = 10,
    XPL_FILE_RENAME = 11,
};

typedef struct { const char *m_name; const char *m_mode; void *m_result; } xplFopenParam;
typedef struct { void *m_file; int32_t m_result; } xplFcloseParam;
// The offset is pointer-sized, so it holds 64-bit positions on the builds allowed here, while the
// result is a 32-bit status.
typedef struct { void *m_file; intptr_t m_offset; int32_t m_origin; int32_t m_result; } xplFseekParam;
typedef struct { void *m_file; intptr_t m_result; } xplFtellParam;
// Size and count stay separate as in fread and fwrite, and m_buffer is not const because reading
// fills it.
typedef struct { void *m_buffer; uint32_t m_size; uint32_t m_count; void *m_file; uint32_t m_result; } xplFreadParam;
typedef struct { void *m_file; int32_t m_result; } xplFeofParam;
typedef struct { void *m_result; } xplTmpfileParam;
typedef struct { void *m_file; int32_t m_result; } xplGetcParam;
typedef struct { void *m_file; int32_t m_char; int32_t m_result; } xplUngetcParam;
typedef struct { const char *m_name; int32_t m_result; } xplRemoveParam;
typedef struct { const char *m_old_name; const char *m_new_name; int32_t m_result; } xplRenameParam;

typedef struct xplFileRequest {
    union {
        xplFopenParam m_fopen_p;
        xplFcloseParam m_fclose_p;
        xplFseekParam m_fseek_p;
        xplFtellParam m_ftell_p;
        xplFreadParam m_fread_p; // read and write
        xplFeofParam m_feof_p;
        xplTmpfileParam m_tmpfile_p;
        xplGetcParam m_getc_p;
        xplUngetcParam m_ungetc_p;
        xplRemoveParam m_remove_p;
        xplRenameParam m_rename_p;
    } m_param;
} xplFileRequest;

// ---- set-up ----------------------------------------------------------------
ZUV_EXPORT void xplInit(xplGlobals *_globals, xplMemCallback _mem_callback, xplFileCallback _file_callback,
                        xplTimerCallback _timer_callback);
// Stops the process instead of returning null when no record has been set.
ZUV_EXPORT xplGlobals *xplGlobals_get(void);
ZUV_EXPORT void xplGlobals_set(xplGlobals *_globals);
// Needs a record set beforehand; it replaces only the memory callback. A block should be released
// by a callback that matches the one that allocated it.
ZUV_EXPORT void xplInitMemory(xplMemCallback _mem_callback);
ZUV_EXPORT void xplInitFiles(xplFileCallback _file_callback);

ZUV_EXPORT void xpl_stdclib_mem_callback(uint32_t _op, void *_request);
ZUV_EXPORT void xpl_stdclib_file_callback(uint32_t _op, void *_request);

// ---- memory ----------------------------------------------------------------
// Sizes travel as 32-bit values in the request records; a size that does not
// fit is refused (null block) rather than cut.
ZUV_EXPORT void *xpl_malloc(size_t _size);
ZUV_EXPORT void *xpl_calloc(size_t _count, size_t _size);
// The block comes back filled with zeros, or null when the allocation fails.
ZUV_EXPORT void *xpl_zeromalloc(size_t _size);
ZUV_EXPORT void *xpl_realloc(void *_ptr, size_t _size);
ZUV_EXPORT void xpl_free(void *_ptr);
// Null pointers stop the process even for a size of 0; the same holds for the copy, move and set
// functions below.
ZUV_EXPORT int32_t xpl_memcmp(const void *_ptr1, const void *_ptr2, size_t _size);
ZUV_EXPORT int32_t xpl_memcpy(void *_dst, const void *_src, size_t _size);
ZUV_EXPORT int32_t xpl_memmove(void *_dst, const void *_src, size_t _size);
ZUV_EXPORT int32_t xpl_memset(void *_ptr, int32_t _value, size_t _size);
ZUV_EXPORT int32_t xpl_memzero(void *_ptr, size_t _size);
// The caller owns the copy and releases it with xpl_free. A null source gives null, as does a
// failed allocation.
ZUV_EXPORT void *xpl_memdup(const void *_ptr, size_t _size);
ZUV_EXPORT char *xpl_strdup(const char *_str);

// A block that knows its allocated size.
typedef struct xplMemPtr {
    void *m_buffer;
    // The size of the block in bytes as last allocated, not how much of it is in use.
    uint32_t m_size;
    // Left alone when the block is resized, but reset to 0 by xplMemPtr_init and xplMemPtr_free.
    uint32_t m_user;
} xplMemPtr;

ZUV_EXPORT xplErr xplMemPtr_init(xplMemPtr *_ptr, uint32_t _size);
ZUV_EXPORT xplErr xplMemPtr_realloc(xplMemPtr *_ptr, uint32_t _size);
// Unlike xplMemPtr_realloc it also shrinks, and it asks for a new block even when the size is
// unchanged.
ZUV_EXPORT xplErr xplMemPtr_forceRealloc(xplMemPtr *_ptr, uint32_t _size);
ZUV_EXPORT void xplMemPtr_free(xplMemPtr *_ptr);

// ---- byte order ------------------------------------------------------------
ZUV_EXPORT int32_t xplEndianDetect(void);
ZUV_EXPORT uint16_t xplSwapShort(uint16_t _value);
ZUV_EXPORT uint32_t xplSwapLong(uint32_t _value);
ZUV_EXPORT void xplSwapShortInPlace(uint16_t *_ptr);
ZUV_EXPORT void xplSwapLongInPlace(uint32_t *_ptr);

// ---- pointer events --------------------------------------------------------
enum { XPL_EVENT_POINTER = 1 };
// Only xplEvent_offsetPointer's type check tells whether m_x and m_y are meant as a position.
typedef struct xplEvent {
    uint16_t m_type;
    uint16_t m_word;
    uint32_t m_long;
    int16_t m_x;
    int16_t m_y;
} xplEvent;

ZUV_EXPORT void xplEvent_init(xplEvent *_event);
ZUV_EXPORT void xplEvent_offsetPointer(xplEvent *_event, int16_t _dx, int16_t _dy);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(void *) == 8, "64-bit builds only");
static_assert(offsetof(xplMallocParam, m_result) == 4 && sizeof(xplMallocParam) == 12);
static_assert(offsetof(xplCallocParam, m_result) == 8 && sizeof(xplCallocParam) == 16);
// The 8-byte pointer and 4-byte size put the result at 12; alignment padding would move it to 16.
static_assert(offsetof(xplReallocParam, m_result) == 12 && sizeof(xplReallocParam) == 20);
static_assert(offsetof(xplMemcmpParam, m_result) == 20 && sizeof(xplMemcmpParam) == 24);
static_assert(offsetof(xplMemcpyParam, m_status) == 20 && sizeof(xplMemcpyParam) == 24);
static_assert(offsetof(xplMemsetParam, m_ignored) == 16 && offsetof(xplMemsetParam, m_status) == 20);
static_assert(sizeof(xplMemRequest) == 24);
// Holds without packing: 8 bytes of buffer pointer and two 4-byte counts put m_file at 16, and its
// 8 bytes put m_result at 24.
static_assert(offsetof(xplFreadParam, m_file) == 16 && offsetof(xplFreadParam, m_result) == 24);
static_assert(sizeof(xplMemPtr) == 16);
static_assert(sizeof(xplEvent) == 12 && offsetof(xplEvent, m_x) == 8);
#endif
