/*
 * Turns two caption bytes into a luma waveform along one picture row and recovers them from such a
 * row. Both directions share the nominal bit length and the run-in count, so a change to either
 * has to suit both. The encoder places its samples from a fixed start, while the decoder measures
 * levels, position and bit length from the row itself and so tolerates a shifted or slightly
 * stretched waveform.
 */
#include "inputkit/ZUVLine21Captioner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Luma samples per bit for a row of `pixels` pixels (13.5 MHz / 503.5 kHz at 720).
double bitLength(size_t pixels) { return double(pixels) / 720.0 * (13.5e6 / 503496.5); }

// The half-bit lead and the 26 bits take 26.5 x 26.8 samples at this width, about 711, so the
// waveform just fits.
constexpr size_t kMinimumPixels = 720;
constexpr int kRunInCycles = 7;
// Where the run-in begins, in bits from the start of the row.
constexpr double kRunInStart = 0.5;

bool oddParity(uint8_t byte) { return std::popcount(byte) % 2 == 1; }

} // namespace

void encodeLine21(uint8_t *row, size_t bytes, uint8_t first, uint8_t second) {
    const size_t pixels = bytes / 2;
    if (!row || pixels < kMinimumPixels) return;
    const double bit = bitLength(pixels);
    // The first byte sits low because bits leave from the right: 94 2C becomes 2C94 and starts 0 0
    // 1 0 1 0 0 1.
    const uint16_t data = uint16_t(first | (second << 8));
    for (size_t x = 0; x < pixels; ++x) {
        const double t = double(x) / bit - kRunInStart; // in bits
        double level = 0;                                // 0 low, 1 high
        if (t >= 0 && t < kRunInCycles) {
            level = (1 - std::cos(2 * std::numbers::pi * t)) / 2;
        } else if (t >= kRunInCycles + 2 && t < kRunInCycles + 3) {
            level = 1; // start bit
        } else if (t >= kRunInCycles + 3 && t < kRunInCycles + 19) {
            level = (data >> int(t - (kRunInCycles + 3))) & 1;
        }
        row[2 * x] = 128;
        row[2 * x + 1] = uint8_t(std::lround(kLine21Low + level * (kLine21High - kLine21Low)));
    }
}

bool decodeLine21(const uint8_t *row, size_t bytes, uint8_t pair[2]) {
    const size_t pixels = bytes / 2;
    if (!row || pixels < kMinimumPixels) return false;
    auto luma = [&](size_t x) { return row[2 * x + 1]; };
    uint8_t low = 255, high = 0;
    for (size_t x = 0; x < pixels; ++x) {
        low = std::min(low, luma(x));
        high = std::max(high, luma(x));
    }
    if (high - low < 40) return false; // no waveform
    // Midway between the levels found: 16 and 126 give 71.
    const int threshold = (low + high) / 2;
    auto above = [&](size_t x) { return luma(x) > threshold; };
    const double nominal = bitLength(pixels);

    // The run-in: rising crossings one bit apart.
    size_t x = 1;
    auto nextRise = [&](size_t from) {
        for (size_t i = std::max<size_t>(from, 1); i < pixels; ++i)
            if (above(i) && !above(i - 1)) return i;
        return pixels;
    };
    size_t firstRise = nextRise(x);
    size_t lastRise = firstRise;
    int cycles = firstRise < pixels ? 1 : 0;
    while (cycles < kRunInCycles) {
        const size_t rise = nextRise(lastRise + 1);
        if (rise >= pixels) break;
        const double gap = double(rise - lastRise);
        if (gap < 0.7 * nominal || gap > 1.3 * nominal) break;
        lastRise = rise;
        ++cycles;
    }
    // One run-in cycle may be missing, so six evenly spaced rises are enough.
    if (cycles < kRunInCycles - 1) return false;
    const double bit = cycles > 1 ? double(lastRise - firstRise) / (cycles - 1) : nominal;

    // Two low bits, then the start bit's rising edge.
    const size_t startEdge = nextRise(lastRise + size_t(bit));
    // The last run-in rise lies a quarter into its cycle, which puts the start edge about 2.75
    // bits later.
    if (startEdge >= pixels || double(startEdge - lastRise) > 3.5 * bit) return false;
    const double centre = double(startEdge) + 0.5 * bit;
    if (!above(size_t(centre))) return false;
    uint16_t data = 0;
    for (int k = 0; k < 16; ++k) {
        const double at = centre + bit * (k + 1);
        if (at >= double(pixels)) return false;
        if (above(size_t(at))) data |= uint16_t(1u << k);
    }
    // Written before the parity test, so a false result can still have changed the pair.
    pair[0] = uint8_t(data & 0xFF);
    pair[1] = uint8_t(data >> 8);
    return oddParity(pair[0]) && oddParity(pair[1]);
}
