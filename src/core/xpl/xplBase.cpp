/*
 * Routes memory work through one replaceable callback: the xpl_ helpers fill an xplMemRequest,
 * memRequest passes it to the callback in the current xplGlobals record, and the answer is read
 * back out of the same request. Set-up has to come first, because the lookup stops the process
 * while the record or its memory callback is null. The duplicating helpers and the xplMemPtr
 * functions build on those front ends, while byte swapping and pointer events use no shared state.
 */
#include "core/xpl/xplBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Borrowed from the caller and never freed here, so the record must stay alive as long as xpl
// calls can run. No lock guards it: finish set-up before other threads use the layer.
static xplGlobals *xpl_globals = nullptr;

void xplAssertFailed(const char *text, const char *file, int line) {
    std::fprintf(stderr, "xpl assertion failed: %s (%s:%d)\n", text, file, line);
    std::abort();
}

xplGlobals *xplGlobals_get(void) {
    XPL_ASSERT(xpl_globals);
    return xpl_globals;
}

void xplGlobals_set(xplGlobals *_globals) {
    XPL_ASSERT(_globals);
    xpl_globals = _globals;
}

void xplInitMemory(xplMemCallback _mem_callback) {
    XPL_ASSERT(_mem_callback);
    xplGlobals_get()->mem_cb = _mem_callback;
}

void xplInitFiles(xplFileCallback _file_callback) {
    XPL_ASSERT(_file_callback);
    xplGlobals_get()->file_cb = _file_callback;
}

// Declared with the timers; stores the third callback.
extern "C" void xplTimer_init(xplTimerCallback _timer_callback);

void xplInit(xplGlobals *_globals, xplMemCallback _mem_callback, xplFileCallback _file_callback,
             xplTimerCallback _timer_callback) {
    // Every argument is checked before the first store, so a null one stops the process with
    // nothing half set. xplGlobals_set must then lead, because xplInitMemory and xplInitFiles
    // write through xplGlobals_get, which asserts that a record exists.
    XPL_ASSERT(_globals);
    XPL_ASSERT(_mem_callback);
    XPL_ASSERT(_file_callback);
    XPL_ASSERT(_timer_callback);
    xplGlobals_set(_globals);
    xplInitMemory(_mem_callback);
    xplInitFiles(_file_callback);
    xplTimer_init(_timer_callback);
}

// ---- the standard memory callback -------------------------------------------

static bool rangesApart(const void *a, const void *b, uint32_t size) {
    // With size 10, a at 100 and b at 110 only touch: 110 < 110 fails, so they count as not apart.
    // With b at 111 the test passes.
    auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    // One range must end strictly before the other begins; touching ranges move.
    return pa + size < pb || pb + size < pa;
}

// Answers by writing into the caller's request. An unknown op changes nothing, so the zero-filled
// result of a front end stays null or 0.
void xpl_stdclib_mem_callback(uint32_t _op, void *_request) {
    auto *r = static_cast<xplMemRequest *>(_request);
    auto &p = r->m_param;
    switch (_op) {
    case XPL_MEM_MALLOC: p.m_malloc_p.m_result = std::malloc(p.m_malloc_p.m_size); break;
    case XPL_MEM_CALLOC: p.m_calloc_p.m_result = std::calloc(p.m_calloc_p.m_count, p.m_calloc_p.m_elem_size); break;
    case XPL_MEM_REALLOC: p.m_realloc_p.m_result = std::realloc(p.m_realloc_p.m_ptr, p.m_realloc_p.m_size); break;
    case XPL_MEM_FREE: std::free(p.m_free_p.m_ptr); break;
    case XPL_MEM_MEMCMP:
        p.m_memcmp_p.m_result = std::memcmp(p.m_memcmp_p.m_ptr1, p.m_memcmp_p.m_ptr2, p.m_memcmp_p.m_size);
        break;
    case XPL_MEM_MEMCPY:
        if (rangesApart(p.m_memcpy_p.m_dst, p.m_memcpy_p.m_src, p.m_memcpy_p.m_size))
            std::memcpy(p.m_memcpy_p.m_dst, p.m_memcpy_p.m_src, p.m_memcpy_p.m_size);
        else
            std::memmove(p.m_memcpy_p.m_dst, p.m_memcpy_p.m_src, p.m_memcpy_p.m_size);
        p.m_memcpy_p.m_status = 0;
        break;
    case XPL_MEM_MEMMOVE:
        std::memmove(p.m_memcpy_p.m_dst, p.m_memcpy_p.m_src, p.m_memcpy_p.m_size);
        p.m_memcpy_p.m_status = 0;
        break;
    case XPL_MEM_MEMSET:
        // Only the low byte of the value counts: 0x1FF fills with 0xFF.
        std::memset(p.m_memset_p.m_ptr, p.m_memset_p.m_value & 0xFF, p.m_memset_p.m_size);
        p.m_memset_p.m_status = 0;
        break;
    default: break;
    }
}

// ---- memory front end ---------------------------------------------------------

static void memRequest(uint32_t op, xplMemRequest *r) {
    xplMemCallback cb = xplGlobals_get()->mem_cb;
    XPL_ASSERT(xplGlobals_get()->mem_cb);
    cb(op, r);
}

// Guards the casts to uint32_t: 4294967296 would become 0, and a huge request would yield a tiny
// block.
static bool fits32(size_t n) { return n <= UINT32_MAX; }

void *xpl_malloc(size_t _size) {
    if (!fits32(_size)) return nullptr;
    xplMemRequest r{};
    r.m_param.m_malloc_p.m_size = uint32_t(_size);
    memRequest(XPL_MEM_MALLOC, &r);
    return r.m_param.m_malloc_p.m_result;
}

void *xpl_calloc(size_t _count, size_t _size) {
    // The two factors are tested one by one and their product is left to the callback: 65536 times
    // 65536 passes here.
    if (!fits32(_count) || !fits32(_size)) return nullptr;
    xplMemRequest r{};
    r.m_param.m_calloc_p.m_count = uint32_t(_count);
    r.m_param.m_calloc_p.m_elem_size = uint32_t(_size);
    memRequest(XPL_MEM_CALLOC, &r);
    return r.m_param.m_calloc_p.m_result;
}

void *xpl_zeromalloc(size_t _size) {
    void *p = xpl_malloc(_size);
    // The null test is needed because xpl_memset asserts on its pointer.
    if (p) xpl_memzero(p, _size);
    return p;
}

void *xpl_realloc(void *_ptr, size_t _size) {
    // A null block becomes a plain allocation, so the callback gets no realloc request without a
    // block from here.
    if (!_ptr) return xpl_malloc(_size);
    // Refused before the callback runs, so the old block is untouched and still belongs to the
    // caller.
    if (!fits32(_size)) return nullptr;
    xplMemRequest r{};
    r.m_param.m_realloc_p.m_ptr = _ptr;
    r.m_param.m_realloc_p.m_size = uint32_t(_size);
    memRequest(XPL_MEM_REALLOC, &r);
    return r.m_param.m_realloc_p.m_result;
}

void xpl_free(void *_ptr) {
    if (!_ptr) return;
    xplMemRequest r{};
    r.m_param.m_free_p.m_ptr = _ptr;
    memRequest(XPL_MEM_FREE, &r);
}

int32_t xpl_memcmp(const void *_ptr1, const void *_ptr2, size_t _size) {
    XPL_ASSERT(_ptr1);
    XPL_ASSERT(_ptr2);
    auto *a = static_cast<const uint8_t *>(_ptr1);
    auto *b = static_cast<const uint8_t *>(_ptr2);
    // Requests carry 32-bit sizes: larger ranges go in pieces.
    do {
        // For 4294967301 bytes the first piece is 4294967295 and the second 6.
        uint32_t piece = uint32_t(_size > UINT32_MAX ? UINT32_MAX : _size);
        xplMemRequest r{};
        r.m_param.m_memcmp_p = {a, b, piece, 0};
        memRequest(XPL_MEM_MEMCMP, &r);
        // The first piece that differs decides the order, since all bytes before it were equal. A
        // size of 0 also ends here, after one empty request.
        if (r.m_param.m_memcmp_p.m_result != 0 || piece == _size) return r.m_param.m_memcmp_p.m_result;
        a += piece, b += piece, _size -= piece;
    } while (true);
}

static int32_t copyRequest(uint32_t op, void *dst, const void *src, size_t size) {
    // This path bypasses the callback, so a custom one does not see copies or moves above
    // 4294967295 bytes.
    if (size > UINT32_MAX) {
        // Rare: fall back to one move so that overlapping halves stay correct.
        std::memmove(dst, src, size);
        return 0;
    }
    xplMemRequest r{};
    r.m_param.m_memcpy_p = {dst, src, uint32_t(size), 0};
    memRequest(op, &r);
    return r.m_param.m_memcpy_p.m_status;
}

int32_t xpl_memcpy(void *_dst, const void *_src, size_t _size) {
    XPL_ASSERT(_dst);
    XPL_ASSERT(_src);
    return copyRequest(XPL_MEM_MEMCPY, _dst, _src, _size);
}

int32_t xpl_memmove(void *_dst, const void *_src, size_t _size) {
    XPL_ASSERT(_dst);
    XPL_ASSERT(_src);
    return copyRequest(XPL_MEM_MEMMOVE, _dst, _src, _size);
}

int32_t xpl_memset(void *_ptr, int32_t _value, size_t _size) {
    XPL_ASSERT(_ptr);
    auto *p = static_cast<uint8_t *>(_ptr);
    int32_t status = 0;
    // Runs at least once, so a size of 0 still sends one empty request. The first nonzero status
    // ends the loop and leaves the later pieces unfilled.
    do {
        uint32_t piece = uint32_t(_size > UINT32_MAX ? UINT32_MAX : _size);
        xplMemRequest r{};
        r.m_param.m_memset_p = {p, _value, piece, 0, 0};
        memRequest(XPL_MEM_MEMSET, &r);
        status = r.m_param.m_memset_p.m_status;
        p += piece, _size -= piece;
    } while (_size > 0 && status == 0);
    return status;
}

int32_t xpl_memzero(void *_ptr, size_t _size) { return xpl_memset(_ptr, 0, _size); }

void *xpl_memdup(const void *_ptr, size_t _size) {
    if (!_ptr) return nullptr;
    void *copy = xpl_malloc(_size);
    if (copy && _size) xpl_memcpy(copy, _ptr, _size);
    return copy;
}

char *xpl_strdup(const char *_str) {
    if (!_str) return nullptr;
    // The extra byte carries the terminating zero: "abc" takes 4 bytes.
    return static_cast<char *>(xpl_memdup(_str, std::strlen(_str) + 1));
}

// ---- size-tracked blocks --------------------------------------------------------

xplErr xplMemPtr_init(xplMemPtr *_ptr, uint32_t _size) {
    // The record is cleared without freeing, so it must not own a block yet. The cleared size of 0
    // is below the minimum of 4, which makes xplMemPtr_realloc allocate even when 0 was asked for.
    if (!_ptr) return XPL_PARAM_ERR;
    *_ptr = {};
    return xplMemPtr_realloc(_ptr, _size < 4 ? 4 : _size);
}

xplErr xplMemPtr_realloc(xplMemPtr *_ptr, uint32_t _size) {
    if (!_ptr) return XPL_PARAM_ERR;
    // Only grows: with m_size 64, a request for 40 changes nothing, while 100 reallocates to
    // exactly 100. Pointers into the old buffer may be stale after growth.
    if (_ptr->m_size >= _size) return XPL_NOERR;
    return xplMemPtr_forceRealloc(_ptr, _size);
}

xplErr xplMemPtr_forceRealloc(xplMemPtr *_ptr, uint32_t _size) {
    if (!_ptr) return XPL_PARAM_ERR;
    void *block = xpl_realloc(_ptr->m_buffer, _size);
    if (!block) return XPL_MEMALLOC_ERR;
    // Stored only once a block came back, so a failed growth keeps the old buffer and its size.
    _ptr->m_buffer = block;
    _ptr->m_size = _size;
    return XPL_NOERR;
}

void xplMemPtr_free(xplMemPtr *_ptr) {
    if (!_ptr) return;
    // Clearing the record afterwards, m_user included, turns a second call into a no-op, because
    // xpl_free ignores null.
    xpl_free(_ptr->m_buffer);
    *_ptr = {};
}

// ---- byte order -------------------------------------------------------------------

int32_t xplEndianDetect(void) {
    // Little-endian machines store the low byte 0x00 first and get 1; big-endian ones store 0x01
    // first and get 0.
    uint16_t probe = 0x0100;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 0 ? 1 : 0;
}

// The shift works on a promoted int, so the cast must cut the surplus: 0x1234 gives 0x123412, then
// 0x3412.
uint16_t xplSwapShort(uint16_t _value) { return uint16_t((_value << 8) | (_value >> 8)); }

uint32_t xplSwapLong(uint32_t _value) {
    // Swaps each half and exchanges them: 0x12345678 gives 0x7856 on top and 0x3412 below, so
    // 0x78563412. Widening before the shift keeps it out of the sign bit of an int.
    return (uint32_t(xplSwapShort(uint16_t(_value))) << 16) | xplSwapShort(uint16_t(_value >> 16));
}

void xplSwapShortInPlace(uint16_t *_ptr) {
    XPL_ASSERT(_ptr);
    *_ptr = xplSwapShort(*_ptr);
}

void xplSwapLongInPlace(uint32_t *_ptr) {
    XPL_ASSERT(_ptr);
    *_ptr = xplSwapLong(*_ptr);
}

// ---- pointer events ----------------------------------------------------------------

void xplEvent_init(xplEvent *_event) {
    XPL_ASSERT(_event);
    // Type 0 is not XPL_EVENT_POINTER, so xplEvent_offsetPointer ignores the event until a type is
    // set.
    _event->m_type = 0;
    _event->m_word = 0;
    _event->m_long = 0;
}

void xplEvent_offsetPointer(xplEvent *_event, int16_t _dx, int16_t _dy) {
    XPL_ASSERT(_event);
    if (_event->m_type != XPL_EVENT_POINTER) return;
    // Adding as unsigned values makes the coordinate wrap instead of clamp: 32767 plus 1 becomes
    // -32768.
    _event->m_x = int16_t(uint16_t(_event->m_x) + uint16_t(_dx));
    _event->m_y = int16_t(uint16_t(_event->m_y) + uint16_t(_dy));
}
