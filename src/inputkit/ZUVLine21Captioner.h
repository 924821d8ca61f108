// The CEA-608 waveform of line 21 in a '2vuy' picture row: the encoder the
// simulated cards draw captions with, and the decoder the capture devices
// read them back with.
//
// The waveform on the luma samples: seven cycles of clock run-in at the bit
// rate, two bits at blanking level, a start bit at the high level, then the
// 16 data bits, each byte least significant bit first, its bit 7 the odd
// parity. A bit lasts 1/720 of the 720-pixel active line at 503 kHz: about
// 26.8 luma samples, scaled with the row's width.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>

// Luma of the low and the high level.
constexpr uint8_t kLine21Low = 16;
constexpr uint8_t kLine21High = 126;

// Draws the two bytes (as given, parity included) into a '2vuy' row of
// `bytes` bytes (U Y0 V Y1); chroma is set to 128. Rows too short for the
// waveform (under 2 x 720 bytes) are left as they are.
ZUV_EXPORT void encodeLine21(uint8_t *row, size_t bytes, uint8_t first, uint8_t second);

// Reads the two bytes of a waveform from a '2vuy' row. False when the row
// holds no run-in followed by a start bit and 16 bits, or when a byte fails
// its odd parity.
ZUV_EXPORT bool decodeLine21(const uint8_t *row, size_t bytes, uint8_t pair[2]);
