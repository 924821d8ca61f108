// The RLS codec: a byte-oriented dictionary compressor. The stream is a
// 4-byte header (24-bit little-endian length, then 0) and blocks of a 32-bit
// big-endian control word followed by up to 30 items (literal bytes and
// 16-bit back references whose split between length and distance the
// control word's two low bits choose).
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_RLS_BLOCK_ITEMS = 30,
    XPL_RLS_MODES = 4,
    XPL_RLS_RING_SIZE = 32768,
    XPL_RLS_PAIRS = 65536,
    XPL_RLS_MAX_LENGTH = (1 << 24) - 1, // the largest input the header can describe
};

// One input position entered in the chain of the byte pair that starts there.
typedef struct xplRLSPosition {
    const uint8_t *m_pos;
    struct xplRLSPosition *m_next; // older position with the same pair
    struct xplRLSPosition *m_prev; // newer position with the same pair, null at the head
} xplRLSPosition;

// A trial block in one mode: 64 32-bit integers.
typedef struct xplRLSMode {
    int32_t m_shift;   // 2 + mode
    int32_t m_covered; // input bytes the block covers
    int32_t m_items;   // items in the block
    int32_t m_blocks;  // blocks written in this mode
    int32_t m_kind[XPL_RLS_BLOCK_ITEMS];  // -1 literal, else length - 3
    int32_t m_value[XPL_RLS_BLOCK_ITEMS]; // literal byte or distance
} xplRLSMode;

// The encoder's work area, supplied by the caller (about 1.3 MiB; allocate
// it, do not put it on a stack) and prepared afresh by every encode.
typedef struct xplRLSWork {
    xplRLSPosition m_ring[XPL_RLS_RING_SIZE];
    xplRLSPosition *m_heads[XPL_RLS_PAIRS];
    xplRLSPosition m_terminator;
    const uint8_t *m_start;
    const uint8_t *m_end;
    xplRLSPosition *m_current; // the ring record the next entered position takes
    xplRLSMode m_modes[XPL_RLS_MODES];
    const uint8_t *m_entered; // first input position not yet entered in a chain
} xplRLSWork;

// The largest stream an input of the given length can give:
// 4 + n + 4 * ceil(n / 30).
ZUV_EXPORT size_t xplCodec_RLS_MaxEncodedSize(size_t _length);

// Encodes _length bytes (below 2^24) into _dst, which must hold
// xplCodec_RLS_MaxEncodedSize(_length) bytes; *_dst_size receives the bytes
// written. XPL_PARAM_ERR for missing arguments or too long an input.
ZUV_EXPORT xplErr xplCodec_RLS_Encode(const void *_src, size_t _length, void *_dst, size_t *_dst_size,
                                      xplRLSWork *_work);

// One trial block of up to 30 items in the mode of _mode, starting at _pos.
// Returns 1 when it built 30 items, 0 when the input ended within the block.
ZUV_EXPORT int32_t RLSEncode(const uint8_t *_pos, xplRLSMode *_mode, xplRLSWork *_work);

// Decodes a stream of _src_size bytes into _dst, which holds _dst_size bytes.
// Every item is checked: a stream that ends early, announces more than
// _dst_size bytes or refers to bytes before the start of the output gives
// XPL_PARAM_ERR (the destination may then hold a partial result).
ZUV_EXPORT xplErr xplCodec_RLS_Decode(const void *_src, size_t _src_size, void *_dst, size_t _dst_size);

// The uncompressed length a stream announces (0 when the stream is shorter
// than its header).
ZUV_EXPORT size_t xplCodec_RLS_DecodedSize(const void *_src, size_t _src_size);

ZUV_EXTERN_C_END
