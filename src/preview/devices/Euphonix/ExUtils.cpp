/*
 * Gives surface controls their attributes, primitives and switch modes before the surface uses
 * them. Initialisers that take a processor hand over the control's address as their last step, so
 * the control is configured by the time the processor gets it. Soft keys of an array go to that
 * array in the same way, while SetUpButton adds the control to nothing and leaves that to its
 * caller. The functions work on objects the caller supplies and keep no state of their own.
 */
#include "preview/devices/Euphonix/ExUtils.h"

namespace ExUtils {

namespace {

// One label serves as both name and persistence ID, so controls given the same label also share
// the ID, and changing a label changes the ID with it.
void named(EuObject &object, const std::string &label) {
    object.SetName(label);
    object.SetPersistenceID(label);
}

void twoStates(EuPrimitiveControl &primitive) {
    primitive.Init(0, 2);
    primitive.SetValueTable(0, 1);
}

} // namespace

void InitSwitch(EuProcessor &processor, EuControlSwitch &control, uint32_t id, int64_t function, int32_t switchMode) {
    control.SetID(id);
    control.SetAttribute(kAttrFunction, function);
    twoStates(control.Primitive(0));
    control.SetSwitchMode(switchMode);
    processor.AddControl(&control);
}

// Two primitives are set up: 0 with a value table from -100 to 12, and 7 as a two-state one, which
// goes with the switch mode set below.
void InitFader(EuProcessor &processor, EuControl &fader, uint32_t id) {
    fader.SetID(id);
    fader.SetAttribute(kAttrFunction, 6);
    fader.Primitive(0).Init(1, 512);
    fader.Primitive(0).SetValueTable(-100, 12, 2);
    twoStates(fader.Primitive(7));
    fader.SetSwitchMode(2);
    processor.AddControl(&fader);
}

void InitKnob(EuProcessor &processor, EuControl &knob, uint32_t id, int64_t function, const std::string &label) {
    knob.SetID(id);
    knob.SetAttribute(kAttrFunction, function);
    knob.Primitive(0).Init(1, 101);
    knob.Primitive(0).SetValueTable(0, 1, 2);
    knob.Primitive(1).Init(2, 1);
    knob.Primitive(1).SetText(label);
    processor.AddControl(&knob);
}

void InitTextDisplay(EuProcessor &processor, EuControlTextDisplay &display, uint32_t id, int64_t function,
                     const std::string &text) {
    display.SetID(id);
    display.SetAttribute(kAttrFunction, function);
    display.Primitive(0).Init(2, 1);
    display.Primitive(0).SetText(text);
    processor.AddControl(&display);
}

void InitMeter(EuProcessor &processor, EuControl &meter, uint32_t id) {
    meter.SetID(id);
    meter.SetAttribute(kAttrFunction, 63);
    meter.Primitive(0).Init(1, 101);
    meter.Primitive(0).SetValueTable(-120, 0, 2);
    meter.SetAttribute(kAttrMeterKind, 1);
    processor.AddControl(&meter);
}

// Function 0 stands for none: the attribute is then left unset rather than set to 0. The array is
// frozen before it is added and is still frozen on return.
void InitKnobCellArray(EuProcessor &processor, EuControl &array, uint32_t id, int64_t function) {
    array.SetID(id);
    if (function != 0) array.SetAttribute(kAttrFunction, function);
    array.Freeze();
    processor.AddControl(&array);
}

void InitSoftKeyContainer(EuProcessor &processor, EuControlSwitchArray &array, uint32_t id, const std::string &label) {
    array.SetID(id);
    named(array, label);
    array.SetAttribute(kAttrPersistent, 1);
    processor.AddControl(&array);
}

// No control ID is set here; the caller identifies the key by the index that AddSwitch returns.
uint32_t InitSoftKey(EuControlSwitch &control, const std::string &label, EuControlSwitchArray &array) {
    named(control, label);
    control.Primitive(0).Init(0, 1);
    control.SetSwitchMode(0);
    return array.AddSwitch(&control);
}

void InitSoftKey(EuProcessor &processor, EuControlSwitch &control, uint32_t id, int64_t function,
                 const std::string &label, int32_t switchMode, int64_t ledColour) {
    control.SetID(id);
    control.SetAttribute(kAttrFunction, function);
    named(control, label);
    // Mode 0 gets Init(0, 1) and no value table, the same as a key in an array; other modes get
    // the two-state set-up.
    if (switchMode != 0) twoStates(control.Primitive(0));
    else control.Primitive(0).Init(0, 1);
    control.SetSwitchMode(switchMode);
    control.Primitive(1).SetAttribute(kAttrLEDColour, ledColour);
    processor.AddControl(&control);
}

void InitWheel(EuProcessor &processor, EuControlWheel &wheel, uint32_t id) {
    wheel.SetID(id);
    wheel.SetAttribute(kAttrFunction, 1);
    processor.AddControl(&wheel);
}

void SetUpButton(EuControlSwitch &control, const std::string &label) {
    named(control, label);
    control.SetLEDOverride(true);
    twoStates(control.Primitive(0));
    control.SetSwitchMode(3);
}

} // namespace ExUtils
