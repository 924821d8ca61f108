/*
 * Translates between the card's numberings without touching a card: SDI connectors, crosspoints,
 * input sources and references, plus the decoding of RP 188 time code. The functions are pure and
 * keep no state. Tables serve where the numbers are not consecutive.
 */
#include "inputkit/drivers/ZUVAJADriver.h"

#include <array>

namespace zuv::aja {

namespace {

// Position i holds SDI input i + 1; lookups in both directions rely on this order.
constexpr std::array<OutputCrosspoint, 8> kSDIInputs = {XptSDIIn1, XptSDIIn2, XptSDIIn3, XptSDIIn4,
                                                        XptSDIIn5, XptSDIIn6, XptSDIIn7, XptSDIIn8};

} // namespace

OutputCrosspoint sdiInputCrosspoint(uint32_t n) {
    return n >= 1 && n <= kSDIInputs.size() ? kSDIInputs[n - 1] : XptBlack;
}

// On false, source is left as it was. Crosspoint 48 is found at position 2 and gives input source
// 4, which is SDI 3.
bool inputSourceOfCrosspoint(uint32_t crosspoint, InputSource &source) {
    if (crosspoint == XptAnalogIn) {
        source = InputSourceAnalog;
        return true;
    }
    if (crosspoint == XptHDMIIn) {
        source = InputSourceHDMI;
        return true;
    }
    for (uint32_t i = 0; i < kSDIInputs.size(); ++i)
        if (kSDIInputs[i] == crosspoint) {
            source = InputSource(InputSourceSDI1 + i);
            return true;
        }
    return false;
}

ReferenceSource referenceOfInputSource(InputSource source) {
    switch (source) {
    case InputSourceAnalog: return ReferenceAnalogInput;
    case InputSourceHDMI: return ReferenceHDMIInput;
    default: break;
    }
    constexpr std::array<ReferenceSource, 8> sdi = {ReferenceInput1, ReferenceInput2, ReferenceInput3, ReferenceInput4,
                                                    ReferenceInput5, ReferenceInput6, ReferenceInput7, ReferenceInput8};
    // Analog and HDMI have returned above, so SDI 1 maps to 0. Source 4 gives position 2,
    // ReferenceInput3; source 10 gives 8, past the table, and so free run.
    uint32_t i = uint32_t(source) - InputSourceSDI1;
    return i < sdi.size() ? sdi[i] : ReferenceFreeRun;
}

RP188Time rp188Time(const RP188 &rp188) {
    // Joins a tens and a units digit; the masks drop other bits near them. A high word of
    // 0x01020304 reads as 12 hours 34 minutes. Digits are not range checked.
    auto bcd = [](uint32_t word, uint32_t tensShift, uint32_t tensMask, uint32_t unitsShift) {
        return ((word >> tensShift) & tensMask) * 10 + ((word >> unitsShift) & 0xF);
    };
    RP188Time time;
    time.hours = bcd(rp188.high, 24, 0x3, 16);
    time.minutes = bcd(rp188.high, 8, 0x7, 0);
    time.seconds = bcd(rp188.low, 24, 0x7, 16);
    time.frames = bcd(rp188.low, 8, 0x3, 0);
    return time;
}

bool rp188Present(const RP188 &rp188) { return (rp188.dbb & (1u << 16)) != 0 && rp188.low != 0; }

uint32_t rp188SourceValue(int32_t source) {
    switch (source) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 254;
    default: return 0;
    }
}

} // namespace zuv::aja
