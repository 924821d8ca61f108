// PlayoutMIDIDevice: a MIDI controller as an operator device. It opens a MIDI
// client and an input port for the named device and connects every source of
// the device; the MIDI layer's reading thread hands each packet to
// packetReceived. PlayoutMIDIMackieDevice decodes the Mackie control protocol:
// notes for the buttons and a control change for the jog wheel.
#pragma once

#include "preview/devices/PlayoutDevice.h"
#include "platform/devices/ZUVMIDI.h"

#include <string>

class ZUV_EXPORT PlayoutMIDIDevice : public PlayoutDevice {
  public:
    PlayoutMIDIDevice();
    // Disposes of the client: no packet arrives after this.
    ~PlayoutMIDIDevice() override;

    // The first device with that name, in the device list's order, or 0.
    static zuv::midi::MIDIDeviceRef findDeviceNamed(const std::string &name);
    // Opens the named device; without one the device stays idle.
    void createWithMIDIDeviceNamed(const std::string &name);
    // A client "<name>_client" and a port "<name>_port" with every source of
    // every entity connected; stops at the first error, leaving the device idle.
    void createWithMIDIDevice(zuv::midi::MIDIDeviceRef device, const std::string &name);
    zuv::midi::MIDIClientRef client() const { return client_; }
    zuv::midi::MIDIPortRef port() const { return port_; }

    // One packet, on the MIDI reading thread; the base ignores packets.
    virtual void packetReceived(const zuv::midi::MIDIPacket &packet);

  private:
    static void readProc(const zuv::midi::MIDIPacketList &list, void *readProcRefCon, void *srcConnRefCon);
    void dispose();

    zuv::midi::MIDIClientRef client_ = 0;
    zuv::midi::MIDIPortRef port_ = 0;
};

class ZUV_EXPORT PlayoutMIDIMackieDevice : public PlayoutMIDIDevice {
  public:
    // Starts with the Mackie table.
    PlayoutMIDIMackieDevice();
    void packetReceived(const zuv::midi::MIDIPacket &packet) override;

    // Manager key -> note number of the buttons.
    static const PlayoutKeyMap &defaultMackieMapping();
};
