// Plain C helpers of the capture devices: unpacking 'v210' rows (for the
// caption search in ancillary lines), byte order and parity of CEA-608
// bytes, and a diagnostic decoder that logs what a CEA-608 byte pair means.
// Exported by the kit under these names.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

// Unpacks one 'v210' row of width pixels into three planes of 10-bit samples
// (in the low bits): luma at out[0 .. width), U at out[width ..) and V at
// out[width * 3 / 2 ..), width / 2 samples each. The row must hold the
// words of width pixels (four words per six pixels, started groups whole).
ZUV_EXPORT void v210_convert(uint16_t *out, const uint32_t *in, int width);
// The three samples of one 'v210' word (bits 0-9, 10-19, 20-29) in a new
// block of three values, which the caller frees with free(); null when
// memory runs out.
ZUV_EXPORT uint16_t *v210To2vuy(const uint32_t *word);
// Swaps the two bytes of each of count 16-bit values in place.
ZUV_EXPORT void swapLEtoBE(uint16_t *buffer, int count);
// The low 7 bits with bit 7 set or cleared so that the byte has odd parity.
ZUV_EXPORT uint8_t _oddParityByte(uint8_t byte);
// Swap the two bytes, or reverse the four bytes, at the pointer.
ZUV_EXPORT void SwapInt16(void *value);
ZUV_EXPORT void SwapInt32(void *value);
// A little-endian 32-bit word in host order. FFmpeg's headers define a macro
// of this name; where one of them came first, the macro serves instead.
#ifndef av_le2ne32
ZUV_EXPORT uint32_t av_le2ne32(uint32_t value);
#endif
// Logs what a CEA-608 byte pair means (character pair, special or extended
// character, preamble address, mid-row, control or tab code) as the core's
// zuvCSClosedCaptions_decodeCEA608CCPair describes it; a pair of two zero
// bytes (parity aside) logs nothing.
ZUV_EXPORT void _decode608CCPair(uint8_t first, uint8_t second);
// Writes "CC BITS: ", the bits of each byte from the first byte on (most
// significant bit first) and a newline to standard output.
ZUV_EXPORT void printBits(size_t count, const void *bytes);

ZUV_EXTERN_C_END
