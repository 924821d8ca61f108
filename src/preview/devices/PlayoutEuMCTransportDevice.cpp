/*
 * Joins the control surface to the delegate: surface input goes on as key, jog and shuttle reports
 * with this device as the sender, and the main timecode goes out as text. The handler is kept only
 * when the surface set-up succeeds; without it timecodes are dropped.
 */
#include "preview/devices/PlayoutEuMCTransportDevice.h"

#include "preview/devices/Euphonix/ExTop.h"
#include "model/ZUVProjectTimecode.h"

PlayoutEuMCTransportDevice::PlayoutEuMCTransportDevice() {
    auto handler = std::make_unique<ExTop>();
    // On failure the local handler is destroyed on return, which undoes a partial start.
    if (handler->InitiWithDevice(*this) == kEuErrNone) deviceHandler_ = std::move(handler);
}

PlayoutEuMCTransportDevice::~PlayoutEuMCTransportDevice() { deviceHandler_.reset(); }

void PlayoutEuMCTransportDevice::setPrimaryTimecode(const ZUVProjectTimecode &timecode) {
    if (deviceHandler_) deviceHandler_->AppSetPrimaryTimeDisplay(timecode.description());
}

void PlayoutEuMCTransportDevice::sendKey(uint32_t managerKey, bool down) {
    // kManagerKeyNone equals the count, 39, so this test drops it too.
    if (managerKey >= kManagerKeyCount || !delegate()) return;
    if (down) delegate()->keyDown(this, managerKey);
    else delegate()->keyUp(this, managerKey);
}

void PlayoutEuMCTransportDevice::sendJog(int32_t frames) {
    if (delegate()) delegate()->jogFrames(this, frames);
}

void PlayoutEuMCTransportDevice::sendShuttle(int32_t speed) {
    if (delegate()) delegate()->shuttleSpeed(this, speed);
}
