// The RLS codec. The encoder keeps, for every byte pair, a chain of the input
// positions that start with it (newest first) in a ring of position records;
// each block is tried in up to four modes and the one covering the most input
// is written.
#include "core/xpl/xplCodec.h"

#include <string.h>

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kControlSize = 4;

inline uint32_t pairOf(const uint8_t *_pos) { return ((uint32_t)_pos[0] << 8) | _pos[1]; }

// The reach halves as the length range doubles: modes 0 to 3 reach back 16384, 8192, 4096 and 2048
// bytes and match at most 6, 10, 18 and 34 bytes.
inline int32_t maxDistance(int32_t _mode) { return 0x4000 >> _mode; }
inline int32_t maxMatchLength(int32_t _mode) { return (1 << (_mode + 2)) + 2; }

void prepareWork(xplRLSWork *_work, const uint8_t *_src, size_t _length)
{
    memset(_work->m_ring, 0, sizeof(_work->m_ring));
    memset(&_work->m_terminator, 0, sizeof(_work->m_terminator));
    // An empty chain is a head that points at the shared terminator, so a search needs no null
    // test.
    for (auto &head : _work->m_heads)
        head = &_work->m_terminator;
    _work->m_start = _src;
    _work->m_end = _src + _length;
    _work->m_current = _work->m_ring;
    _work->m_entered = _src;
    for (int32_t m = 0; m < XPL_RLS_MODES; ++m) {
        memset(&_work->m_modes[m], 0, sizeof(xplRLSMode));
        _work->m_modes[m].m_shift = 2 + m;
    }
}

// Enters every position before _upto that starts a byte pair. A ring record
// that is reused holds the oldest entered position, the tail of its chain.
// Positions are entered just ahead of the searches, so a chain holds at most
// one block's worth of positions at or after the one being encoded, and the
// ring (32768) always covers the largest distance (16384) behind it.
void enterPositions(xplRLSWork *_work, const uint8_t *_upto)
{
    const uint8_t *last = _work->m_end - 1; // the last position that starts a pair
    if (_upto > last)
        _upto = last;
    for (const uint8_t *p = _work->m_entered; p < _upto; ++p) {
        xplRLSPosition *rec = _work->m_current;
        // A null m_pos marks a record not used since prepareWork. Otherwise the oldest position
        // must leave its chain before the record is overwritten, or the old chain would run on
        // into the new one.
        if (rec->m_pos) {
            if (rec->m_prev)
                rec->m_prev->m_next = &_work->m_terminator;
            else
                _work->m_heads[pairOf(rec->m_pos)] = &_work->m_terminator;
        }
        xplRLSPosition **head = &_work->m_heads[pairOf(p)];
        rec->m_pos = p;
        rec->m_prev = nullptr;
        rec->m_next = *head;
        // The terminator is shared by all chains, so no back link is stored in it.
        if (*head != &_work->m_terminator)
            (*head)->m_prev = rec;
        *head = rec;
        _work->m_current = (rec + 1 == _work->m_ring + XPL_RLS_RING_SIZE) ? _work->m_ring : rec + 1;
    }
    // m_entered never moves back: a later trial of the same block starts at an earlier position
    // and must not enter the same positions twice.
    if (_upto > _work->m_entered)
        _work->m_entered = _upto;
}

// The longest earlier match for _pos within the mode's reach; 0 when there is
// none of at least 3 bytes.
int32_t findMatch(xplRLSWork *_work, const uint8_t *_pos, int32_t _mode, int32_t *_distance)
{
    // Near the end of the input the match length is cut to the bytes left. With fewer than 3 left
    // the position becomes a literal, which also keeps the reads of _pos[1] and _pos[2] inside the
    // input.
    size_t left = (size_t)(_work->m_end - _pos);
    int32_t longest = maxMatchLength(_mode);
    if (left < (size_t)longest)
        longest = (int32_t)left;
    if (longest < 3)
        return 0;
    enterPositions(_work, _pos);
    const int32_t reach = maxDistance(_mode);
    int32_t best = 0;
    for (xplRLSPosition *c = _work->m_heads[pairOf(_pos)]; c != &_work->m_terminator; c = c->m_next) {
        // An earlier trial of this block may have entered positions at or beyond _pos. The decoder
        // has not produced those yet, so they cannot be sources.
        if (c->m_pos >= _pos)
            continue;
        const intptr_t distance = _pos - c->m_pos;
        // The chain runs from new to old, so every further candidate lies even farther away.
        if (distance > reach)
            break;
        if (c->m_pos[2] != _pos[2])
            continue;
        int32_t length = 3;
        while (length < longest && c->m_pos[length] == _pos[length])
            ++length;
        // Only a strictly longer match replaces the best one, so of equally long matches the
        // nearest is kept.
        if (length > best) {
            best = length;
            *_distance = (int32_t)distance;
            if (length == longest)
                break;
        }
    }
    return best;
}

inline void putBE32(uint8_t *_dst, uint32_t _value)
{
    _dst[0] = (uint8_t)(_value >> 24);
    _dst[1] = (uint8_t)(_value >> 16);
    _dst[2] = (uint8_t)(_value >> 8);
    _dst[3] = (uint8_t)_value;
}

uint8_t *writeBlock(const xplRLSMode *_trial, uint8_t *_out)
{
    const int32_t mode = _trial->m_shift - 2;
    uint32_t control = (uint32_t)mode;
    // Item 0 takes bit 31 and item 29 takes bit 2, which leaves bits 1 and 0 free for the mode.
    for (int32_t i = 0; i < _trial->m_items; ++i)
        if (_trial->m_kind[i] >= 0)
            control |= 0x80000000u >> i;
    putBE32(_out, control);
    _out += kControlSize;
    for (int32_t i = 0; i < _trial->m_items; ++i) {
        if (_trial->m_kind[i] < 0) {
            *_out++ = (uint8_t)_trial->m_value[i];
        } else {
            // The length part sits above 14 - mode distance bits. In mode 2, length 5 at distance
            // 100 gives (2 << 12) + 99 = 0x2063, and the decoder gets back 2 + 3 and 99 + 1.
            const uint32_t v = ((uint32_t)_trial->m_kind[i] << (14 - mode)) + (uint32_t)(_trial->m_value[i] - 1);
            *_out++ = (uint8_t)(v >> 8);
            *_out++ = (uint8_t)v;
        }
    }
    return _out;
}

// Picks the mode of the block at _pos (trying 3, 2, 1 and 0 as needed) and
// returns its trial record.
xplRLSMode *chooseBlock(const uint8_t *_pos, xplRLSWork *_work)
{
    xplRLSMode *modes = _work->m_modes;
    // A result of 0 means the trial reached the end of the input, so nothing can cover more. The
    // limits are what 30 items of the next mode can cover at best: 30 * 18 = 540 for mode 2, 30 *
    // 10 = 300 for mode 1 and 30 * 6 = 180 for mode 0.
    if (!RLSEncode(_pos, &modes[3], _work) || modes[3].m_covered > 540)
        return &modes[3];
    if (!RLSEncode(_pos, &modes[2], _work))
        return &modes[2];
    xplRLSMode *kept = modes[2].m_covered > modes[3].m_covered ? &modes[2] : &modes[3];
    if (kept->m_covered <= 300) {
        if (!RLSEncode(_pos, &modes[1], _work))
            return &modes[1];
        if (modes[1].m_covered > kept->m_covered)
            kept = &modes[1];
    }
    if (kept->m_covered <= 180) {
        RLSEncode(_pos, &modes[0], _work);
        // Mode 0 also wins a tie, unlike mode 1 above, which must cover more.
        if (modes[0].m_covered >= kept->m_covered)
            kept = &modes[0];
    }
    return kept;
}

} // namespace

size_t xplCodec_RLS_MaxEncodedSize(size_t _length)
{
    // The worst case is all literals, since a reference puts 2 bytes in place of at least 3. For
    // 31 bytes that is 4 + 31 + 4 * 2 = 43.
    return kHeaderSize + _length + kControlSize * ((_length + XPL_RLS_BLOCK_ITEMS - 1) / XPL_RLS_BLOCK_ITEMS);
}

int32_t RLSEncode(const uint8_t *_pos, xplRLSMode *_mode, xplRLSWork *_work)
{
    XPL_ASSERT(_pos && _mode && _work);
    const int32_t mode = _mode->m_shift - 2;
    // m_blocks is left alone here, because it counts across the whole encode while the trial
    // fields start anew.
    _mode->m_covered = 0;
    _mode->m_items = 0;
    const uint8_t *p = _pos;
    while (_mode->m_items < XPL_RLS_BLOCK_ITEMS) {
        // The test comes before an item is taken, so input that ends exactly with the 30th item
        // still returns 1.
        if (p >= _work->m_end)
            return 0;
        const int32_t i = _mode->m_items++;
        int32_t distance = 0;
        const int32_t length = findMatch(_work, p, mode, &distance);
        if (length >= 3) {
            _mode->m_kind[i] = length - 3;
            _mode->m_value[i] = distance;
            p += length;
            _mode->m_covered += length;
        } else {
            _mode->m_kind[i] = -1;
            _mode->m_value[i] = *p;
            ++p;
            ++_mode->m_covered;
        }
    }
    return 1;
}

xplErr xplCodec_RLS_Encode(const void *_src, size_t _length, void *_dst, size_t *_dst_size, xplRLSWork *_work)
{
    if (!_dst || !_dst_size || !_work || (_length && !_src) || _length > XPL_RLS_MAX_LENGTH)
        return XPL_PARAM_ERR;
    const uint8_t *src = (const uint8_t *)_src;
    uint8_t *out = (uint8_t *)_dst;
    out[0] = (uint8_t)_length;
    out[1] = (uint8_t)(_length >> 8);
    out[2] = (uint8_t)(_length >> 16);
    out[3] = 0;
    out += kHeaderSize;
    // Empty input gives just the 4-byte header and leaves the work area untouched.
    if (_length) {
        prepareWork(_work, src, _length);
        // A block that starts before m_end covers at least one byte, so the loop always advances.
        // Only the chosen trial is written; the others are overwritten by the next block's trials.
        for (const uint8_t *pos = src; pos < _work->m_end;) {
            xplRLSMode *block = chooseBlock(pos, _work);
            ++block->m_blocks;
            out = writeBlock(block, out);
            pos += block->m_covered;
        }
    }
    *_dst_size = (size_t)(out - (uint8_t *)_dst);
    return XPL_NOERR;
}

size_t xplCodec_RLS_DecodedSize(const void *_src, size_t _src_size)
{
    if (!_src || _src_size < kHeaderSize)
        return 0;
    const uint8_t *s = (const uint8_t *)_src;
    return (size_t)s[0] | ((size_t)s[1] << 8) | ((size_t)s[2] << 16);
}

xplErr xplCodec_RLS_Decode(const void *_src, size_t _src_size, void *_dst, size_t _dst_size)
{
    if (!_src || _src_size < kHeaderSize)
        return XPL_PARAM_ERR;
    const size_t length = xplCodec_RLS_DecodedSize(_src, _src_size);
    // A stream that announces no bytes succeeds before _dst is looked at, so _dst may be null
    // here.
    if (length == 0)
        return XPL_NOERR;
    if (!_dst || length > _dst_size)
        return XPL_PARAM_ERR;
    const uint8_t *in = (const uint8_t *)_src + kHeaderSize;
    const uint8_t *inEnd = (const uint8_t *)_src + _src_size;
    uint8_t *const start = (uint8_t *)_dst;
    uint8_t *out = start;
    uint8_t *const outEnd = start + length;
    // The announced length ends the decoding, not the end of the stream; bytes after the last
    // needed item are ignored.
    while (out < outEnd) {
        if (inEnd - in < (ptrdiff_t)kControlSize)
            return XPL_PARAM_ERR;
        const uint32_t control = ((uint32_t)in[0] << 24) | ((uint32_t)in[1] << 16) | ((uint32_t)in[2] << 8) | in[3];
        in += kControlSize;
        const int32_t mode = (int32_t)(control & 3);
        // The last block may hold fewer than 30 items. Its unused control bits are 0 and would
        // read as literals if the loop did not also stop at outEnd.
        for (int32_t i = 0; i < XPL_RLS_BLOCK_ITEMS && out < outEnd; ++i) {
            if (!(control & (0x80000000u >> i))) {
                if (in >= inEnd)
                    return XPL_PARAM_ERR;
                *out++ = *in++;
                continue;
            }
            if (inEnd - in < 2)
                return XPL_PARAM_ERR;
            const uint32_t v = ((uint32_t)in[0] << 8) | in[1];
            in += 2;
            const size_t count = (v >> (14 - mode)) + 3;
            const size_t distance = (v & (0x3FFFu >> mode)) + 1;
            // The source must lie within the output produced so far, and the copy must fit in what
            // is still to be produced.
            if (distance > (size_t)(out - start) || count > (size_t)(outEnd - out))
                return XPL_PARAM_ERR;
            // The copy goes byte by byte because source and target may overlap: distance 1 with
            // count 5 repeats the last byte five times, each step reading what the one before
            // wrote.
            for (size_t k = 0; k < count; ++k, ++out)
                *out = *(out - distance);
        }
    }
    return XPL_NOERR;
}
