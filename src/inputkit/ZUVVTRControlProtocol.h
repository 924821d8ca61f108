// A tape deck driven over a serial port: transport, cueing and status.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>

// Splits control of a deck into two abstract classes. Commands and queries go in through
// ZUVVTRControlProtocol, and changes come back through the delegate given to setVTRDelegate.
// Transport commands answer at once with a bool, while changes of play state, machine status and
// hardware errors arrive as separate delegate calls.
class ZUVVTRControlProtocol;

// Told of the deck's changes, from the deck's own threads.
class ZUV_EXPORT ZUVVTRControlProtocolDelegate {
  public:
    virtual ~ZUVVTRControlProtocolDelegate() = default;
    // The control is passed with the call, so one delegate can serve several decks and tell them
    // apart.
    virtual void VTRControlDidChangeDeckState(ZUVVTRControlProtocol &control, bool playing) = 0;
    virtual void VTRControlDidChangeMachineStatus(ZUVVTRControlProtocol &control, uint32_t status) = 0;
    virtual void VTRControlDidEncounterHardwareError(ZUVVTRControlProtocol &control, int32_t error) = 0;
};

// Machine status bits.
enum : uint32_t {
    // Each status is a separate bit, so they combine: 0x3 is connected and remote. Test them with
    // a mask, not by equality.
    ZUVVTRMachineStatusConnected = 0x1,
    ZUVVTRMachineStatusRemote = 0x2,
    ZUVVTRMachineStatusHardwareError = 0x4,
};

class ZUV_EXPORT ZUVVTRControlProtocol {
  public:
    virtual ~ZUVVTRControlProtocol() = default;
    virtual int32_t controlType() const = 0;
    virtual uint32_t machineStatus() const = 0;
    virtual void setVTRDelegate(ZUVVTRControlProtocolDelegate *delegate) = 0;
    virtual void setIsDropframe(bool dropFrame) = 0;
    virtual bool openVTRControlWithPath(const std::string &path) = 0;
    virtual bool closeVTRControl() = 0;
    virtual bool play() = 0;
    virtual bool stop() = 0;
    virtual bool eject() = 0;
    virtual bool fastForward() = 0;
    virtual bool rewind() = 0;
    virtual bool pause() = 0;
    virtual bool cueing() = 0;
    virtual bool gotoTimecode(ZUVCSTimecodeValue timecode) = 0;
    virtual ZUVCSTimecodeValue timecode() const = 0;
    virtual bool stepForward() = 0;
    virtual bool stepBackward() = 0;
    virtual bool connected() const = 0;
    virtual bool controllable() const = 0;
    virtual bool playing() const = 0;
};
