/*
 * Folds bytes into a CRC through a 256-entry lookup table kept in the caller's record, so a
 * running value can be carried across several buffers.
 */
#include "core/xpl/xplCRC32.h"

void xplInitCRC32Table(xplCRC32Param *_param) {
    XPL_ASSERT(_param);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        _param->m_table[i] = c;
    }
    _param->m_ready = 1;
}

uint32_t xplUpdateCRC32(xplCRC32Param *_param, uint32_t _crc, const void *_data, size_t _length) {
    XPL_ASSERT(_param);
    XPL_ASSERT(_data);
    // A new record must have m_ready at 0, or the lookups below would read a table nobody filled.
    if (_param->m_ready == 0) xplInitCRC32Table(_param);
    const auto *bytes = static_cast<const uint8_t *>(_data);
    for (size_t i = 0; i < _length; ++i)
        _crc = _param->m_table[(_crc ^ bytes[i]) & 0xFF] ^ (_crc >> 8);
    return _crc;
}

uint32_t xplCalcCRC32(xplCRC32Param *_param, const void *_data, size_t _length) {
    return ~xplUpdateCRC32(_param, 0xFFFFFFFFu, _data, _length);
}
