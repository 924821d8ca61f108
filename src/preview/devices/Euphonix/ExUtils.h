// ExUtils: the set-up of the surface controls that the processors share.
// Each initialiser that takes a processor adds the control to it.
#pragma once

#include "platform/devices/ZUVEuCon.h"

#include <cstdint>
#include <string>

namespace ExUtils {

// Kit attribute numbers the processors and controls set.
enum : uint32_t {
    kAttrProcessorType = 17,
    kAttrEditControllerKind = 27,
    kAttrFunction = EuControl::kFunctionAttribute, // 35
    kAttrShowsOnSurface = 48,
    kAttrMeterKind = 54,
    kAttrEditControllerSide = 55,
    kAttrPersistent = 56,
    kAttrFunctionSwitch = 71,
    kAttrLEDColour = 25, // of a primitive
};

void InitSwitch(EuProcessor &processor, EuControlSwitch &control, uint32_t id, int64_t function, int32_t switchMode);
void InitFader(EuProcessor &processor, EuControl &fader, uint32_t id);
void InitKnob(EuProcessor &processor, EuControl &knob, uint32_t id, int64_t function, const std::string &label);
void InitTextDisplay(EuProcessor &processor, EuControlTextDisplay &display, uint32_t id, int64_t function,
                     const std::string &text);
void InitMeter(EuProcessor &processor, EuControl &meter, uint32_t id);
void InitKnobCellArray(EuProcessor &processor, EuControl &array, uint32_t id, int64_t function);
void InitSoftKeyContainer(EuProcessor &processor, EuControlSwitchArray &array, uint32_t id, const std::string &label);
// Adds the key to the array; answers the index the array gave it.
uint32_t InitSoftKey(EuControlSwitch &control, const std::string &label, EuControlSwitchArray &array);
void InitSoftKey(EuProcessor &processor, EuControlSwitch &control, uint32_t id, int64_t function,
                 const std::string &label, int32_t switchMode, int64_t ledColour);
void InitWheel(EuProcessor &processor, EuControlWheel &wheel, uint32_t id);

// The set-up of a transport button or a soft key: name and persistence ID,
// LED override, a two-state primitive and switch mode 3.
void SetUpButton(EuControlSwitch &control, const std::string &label);

} // namespace ExUtils
