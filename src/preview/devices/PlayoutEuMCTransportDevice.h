// PlayoutEuMCTransportDevice: the application as a client of control
// surfaces. It publishes a node whose soft keys send manager keys, whose
// edit-controller wheels jog or shuttle the preview and whose transport
// drives the preview's transport; the main timecode shows on the surface's
// primary time display. Surface callbacks come on the kit's thread. Where the
// kit cannot start (no surface software) the device keeps no handler and
// does nothing. Its key map plays no part.
#pragma once

#include "preview/devices/PlayoutDevice.h"

#include <memory>

class ExTop;
class ZUVProjectTimecode;

class ZUV_EXPORT PlayoutEuMCTransportDevice : public PlayoutDevice {
  public:
    // Sets the surface up on the calling thread.
    PlayoutEuMCTransportDevice();
    // Takes the node off the surfaces: no report comes after this.
    ~PlayoutEuMCTransportDevice() override;

    ExTop *deviceHandler() const { return deviceHandler_.get(); }
    // The timecode's text ("HH:MM:SS:FF") on the primary time display. Main thread.
    void setPrimaryTimecode(const ZUVProjectTimecode &timecode);

    // The surface's reports, with this device as the sender (kit thread).
    void sendKey(uint32_t managerKey, bool down);
    void sendJog(int32_t frames);
    void sendShuttle(int32_t speed);

  private:
    std::unique_ptr<ExTop> deviceHandler_;
};
