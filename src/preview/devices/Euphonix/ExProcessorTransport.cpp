/*
 * Lays out ten buttons and four time displays from two tables and sends the manager key of a
 * pressed button to the transport device. The constructor, Button and the destructor rely on one
 * arrangement: ids 0 to 8 equal the places of the first nine buttons, the displays follow, and RTZ
 * has the last id but place 9. Callback searches by id instead and does not depend on it.
 */
#include "preview/devices/Euphonix/ExProcessorTransport.h"

#include "preview/devices/Euphonix/ExUtils.h"
#include "preview/devices/PlayoutEuMCTransportDevice.h"

#include <cstdio>

namespace {

// A press sends this manager key, or only writes a trace line.
constexpr uint32_t kTraceOnly = kManagerKeyNone;

struct ButtonSetUp {
    ExProcessorTransport::ControlID id;
    const char *label;
    int64_t function;
    int32_t switchMode;
    int64_t ledColour;
    uint32_t managerKey;
};
// Keep the rows in this order: the constructor takes rows 0 to 8 and then row 9 by position. Stop
// and Pause send the same manager key.
const ButtonSetUp kButtons[10] = {
    {ExProcessorTransport::kStop, "Stop", 1, 3, 0, kManagerKeyStop},
    {ExProcessorTransport::kPlay, "Play", 2, 3, 0, kManagerKeyPlay},
    {ExProcessorTransport::kRecord, "Record", 3, 2, 1, kTraceOnly},
    {ExProcessorTransport::kFastForward, "FF", 4, 3, 0, kManagerKeyFastForward},
    {ExProcessorTransport::kRewind, "Rewind", 5, 3, 0, kManagerKeyRewind},
    {ExProcessorTransport::kPause, "Pause", 6, 3, 0, kManagerKeyStop},
    {ExProcessorTransport::kCycle, "Cycle", 7, 2, 2, kTraceOnly},
    {ExProcessorTransport::kPrevious, "Prev", 8, 3, 0, kTraceOnly},
    {ExProcessorTransport::kNext, "Next", 9, 3, 0, kTraceOnly},
    {ExProcessorTransport::kReturnToZero, "RTZ", 14, 3, 0, kManagerKeyGotoIn},
};

struct Display {
    ExProcessorTransport::ControlID id;
    int64_t function;
    const char *text;
};
const Display kDisplays[4] = {
    {ExProcessorTransport::kPrimaryTimeDisplay, 10, "00:00:00:00"},
    {ExProcessorTransport::kSecondaryTimeDisplay, 11, "000:00:000"},
    {ExProcessorTransport::kLeftLocator, 12, "00:00:01:00"},
    {ExProcessorTransport::kRightLocator, 13, "00:00:02:00"},
};

// Null for an id without a button, such as that of a display, and Callback then ignores the event.
const ButtonSetUp *buttonWithID(uint32_t id) {
    for (const ButtonSetUp &button : kButtons)
        if (button.id == id) return &button;
    return nullptr;
}

} // namespace

ExProcessorTransport::ExProcessorTransport(PlayoutEuMCTransportDevice &device) : device_(device) {
    using namespace ExUtils;
    SetAttribute(kAttrProcessorType, 5);
    SetAttribute(kAttrShowsOnSurface, 1);
    SetAttribute(kAttrPersistent, 1);
    SetName("Transport");
    SetPersistenceID("Transport");
    // In the order of the ids: buttons 0 to 8, the displays 9 to 12, then RTZ.
    for (size_t i = 0; i < 9; ++i) {
        const ButtonSetUp &b = kButtons[i];
        InitSoftKey(*this, buttons_[i], b.id, b.function, b.label, b.switchMode, b.ledColour);
        buttons_[i].SetLEDOverride(true);
    }
    for (size_t i = 0; i < displays_.size(); ++i)
        InitTextDisplay(*this, displays_[i], kDisplays[i].id, kDisplays[i].function, kDisplays[i].text);
    const ButtonSetUp &rtz = kButtons[9];
    InitSoftKey(*this, buttons_[9], rtz.id, rtz.function, rtz.label, rtz.switchMode, rtz.ledColour);
    buttons_[9].SetLEDOverride(true);
}

ExProcessorTransport::~ExProcessorTransport() {
    // Controls leave in the reverse of the order in which they were added.
    RemoveControl(&buttons_[9]);
    for (auto display = displays_.rbegin(); display != displays_.rend(); ++display) RemoveControl(&*display);
    for (int i = 8; i >= 0; --i) RemoveControl(&buttons_[size_t(i)]);
}

EuControlSwitch &ExProcessorTransport::Button(ControlID id) {
    // Takes button ids only. RTZ is the exception because the display ids lie between it and the
    // other buttons.
    return id == kReturnToZero ? buttons_[9] : buttons_[id];
}

void ExProcessorTransport::SetLED(ControlID id, bool on) { Button(id).SetLED(on); }

void ExProcessorTransport::Callback(const EuEvent &event) {
    if (event.type != kEuEventControlChanged) return;
    const ButtonSetUp *button = buttonWithID(event.controlID);
    if (!button) return;
    if (button->managerKey != kTraceOnly) {
        // Press and release are both passed on: value 1 is the press, anything else counts as
        // release.
        device_.sendKey(button->managerKey, event.value == 1);
        return;
    }
    // Record, Cycle, Prev and Next end here, with a trace line and no key sent.
    std::printf("%s pressed %g\n", button->label, event.value);
}
