#include "ZUVAJADriver.h"

#include <array>

namespace zuv::aja {

namespace {

constexpr std::array<OutputCrosspoint, 8> kSDIInputs = {XptSDIIn1, XptSDIIn2, XptSDIIn3, XptSDIIn4,
                                                        XptSDIIn5, XptSDIIn6, XptSDIIn7, XptSDIIn8};

} // namespace

OutputCrosspoint sdiInputCrosspoint(uint32_t n) {
    return n >= 1 && n <= kSDIInputs.size() ? kSDIInputs[n - 1] : XptBlack;
}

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
    uint32_t i = uint32_t(source) - InputSourceSDI1;
    return i < sdi.size() ? sdi[i] : ReferenceFreeRun;
}

} // namespace zuv::aja
