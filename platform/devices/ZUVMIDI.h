// ZUVMIDI: the MIDI layer the operator devices and plug-ins talk to. It keeps
// the shape of the system's MIDI services: a list of devices with names, each
// device with entities and each entity with sources and destinations; a
// client, input ports with a read procedure, sources connected to a port with
// a reference of the caller's choosing, output ports that send to a
// destination, and lists of packets that follow each other.
//
// Two backends serve it. The ALSA sequencer (the default): devices are the
// sequencer's clients of other processes, sources their readable ports,
// destinations their writable ports, and one reading thread per client calls
// the read procedures. A virtual backend that tests install and fill: devices
// they declare, packet lists they push from any thread, delivered on the
// pushing thread, and the lists sent to each destination, kept for them.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuv::midi {

using MIDIObjectRef = uint32_t; // 0 is no object
using MIDIDeviceRef = MIDIObjectRef;
using MIDIEntityRef = MIDIObjectRef;
using MIDIEndpointRef = MIDIObjectRef;
using MIDIClientRef = MIDIObjectRef;
using MIDIPortRef = MIDIObjectRef;
using OSStatus = int32_t;

enum : OSStatus {
    kMIDINoErr = 0,
    kMIDIInvalidClient = -10830,
    kMIDIInvalidPort = -10831,
    kMIDIUnknownEndpoint = -10834,
    kMIDIObjectNotFound = -10842,
    kMIDINotPermitted = -10844,
    kMIDIUnknownError = -10845,
};

// One MIDI packet as a read procedure sees it: the bytes point into the list.
struct MIDIPacket {
    uint64_t timeStamp = 0;
    uint16_t length = 0;
    const uint8_t *data = nullptr;
};

// A packet list in its wire form: a little-endian 32-bit packet count, then
// each packet as a 64-bit time stamp, a 16-bit length and that many bytes,
// the next packet starting right after the previous packet's data.
class ZUV_EXPORT MIDIPacketList {
  public:
    MIDIPacketList() = default;
    explicit MIDIPacketList(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // A list of the given packets (each at most 65535 bytes).
    static MIDIPacketList withPackets(const std::vector<std::vector<uint8_t>> &packets, uint64_t timeStamp = 0);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    // The packet count the list states (0 when too short to state one).
    uint32_t numPackets() const;
    // Calls visit for each whole packet in order and answers how many it
    // visited. A list whose stated lengths or count run past its end stops at
    // the last whole packet: nothing past the bytes is read.
    size_t forEachPacket(const std::function<void(const MIDIPacket &)> &visit) const;

  private:
    std::vector<uint8_t> bytes_;
};

// Called on the backend's reading thread (or the pushing thread of the
// virtual backend) with the port's and the connection's references.
using MIDIReadProc = void (*)(const MIDIPacketList &list, void *readProcRefCon, void *srcConnRefCon);
using MIDINotifyProc = void (*)(void *refCon);

inline constexpr const char *kMIDIPropertyName = "name";

// ---- the device list --------------------------------------------------------------------------------
ZUV_EXPORT size_t MIDIGetNumberOfDevices();
ZUV_EXPORT MIDIDeviceRef MIDIGetDevice(size_t index);
ZUV_EXPORT size_t MIDIDeviceGetNumberOfEntities(MIDIDeviceRef device);
ZUV_EXPORT MIDIEntityRef MIDIDeviceGetEntity(MIDIDeviceRef device, size_t index);
ZUV_EXPORT size_t MIDIEntityGetNumberOfSources(MIDIEntityRef entity);
ZUV_EXPORT MIDIEndpointRef MIDIEntityGetSource(MIDIEntityRef entity, size_t index);
ZUV_EXPORT size_t MIDIEntityGetNumberOfDestinations(MIDIEntityRef entity);
ZUV_EXPORT MIDIEndpointRef MIDIEntityGetDestination(MIDIEntityRef entity, size_t index);
// kMIDIPropertyName of a device, entity or endpoint.
ZUV_EXPORT OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, const char *property, std::string *value);

// ---- clients and input ports ----------------------------------------------------------------------------
ZUV_EXPORT OSStatus MIDIClientCreate(const std::string &name, MIDINotifyProc notifyProc, void *notifyRefCon,
                                     MIDIClientRef *outClient);
// Disposes of the client's ports too; when it returns no read procedure of the
// client runs any more.
ZUV_EXPORT OSStatus MIDIClientDispose(MIDIClientRef client);
ZUV_EXPORT OSStatus MIDIInputPortCreate(MIDIClientRef client, const std::string &name, MIDIReadProc readProc,
                                        void *refCon, MIDIPortRef *outPort);
ZUV_EXPORT OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void *connRefCon);
ZUV_EXPORT OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);

// ---- output ports -------------------------------------------------------------------------------------
ZUV_EXPORT OSStatus MIDIOutputPortCreate(MIDIClientRef client, const std::string &name, MIDIPortRef *outPort);
// Sends the list's packets, in order, through the output port to the
// destination; each packet holds whole MIDI messages.
ZUV_EXPORT OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList &list);

// ---- backends ---------------------------------------------------------------------------------------------
// What a backend provides; the functions above keep the clients, ports and
// connections and ask the backend only for the devices and the traffic.
class ZUV_EXPORT MIDIBackend {
  public:
    struct Source {
        std::string name;
        uint64_t address = 0; // the backend's own name of the source (or destination)
    };
    struct Device {
        std::string name;
        std::vector<Source> sources; // one entity holds them all
        std::vector<Source> destinations;
    };
    // Delivers a list that came from the source at the address.
    using Delivery = std::function<void(uint64_t address, const MIDIPacketList &list)>;

    virtual ~MIDIBackend();
    virtual std::vector<Device> devices() = 0;
    // A client of the backend opens; deliveries may start on any thread.
    virtual bool openClient(MIDIClientRef client, const std::string &name, Delivery delivery) = 0;
    // After it returns, no delivery of the client runs or starts.
    virtual void closeClient(MIDIClientRef client) = 0;
    virtual bool createInputPort(MIDIClientRef client, MIDIPortRef port, const std::string &name) = 0;
    virtual bool connectSource(MIDIClientRef client, MIDIPortRef port, uint64_t address) = 0;
    virtual void disconnectSource(MIDIClientRef client, MIDIPortRef port, uint64_t address) = 0;
    // Output ports and sending (a backend without them refuses both).
    virtual bool createOutputPort(MIDIClientRef client, MIDIPortRef port, const std::string &name);
    virtual bool send(MIDIClientRef client, MIDIPortRef port, uint64_t address, const MIDIPacketList &list);
};

// The ALSA sequencer backend (no devices when the sequencer cannot be opened).
ZUV_EXPORT std::shared_ptr<MIDIBackend> MIDIALSABackend();
// Whether this machine has the ALSA sequencer; the reason in *why when not.
ZUV_EXPORT bool MIDIALSASequencerAvailable(std::string *why = nullptr);
// Replaces the backend (null: back to ALSA). Clients made before keep theirs.
ZUV_EXPORT void MIDISetBackend(std::shared_ptr<MIDIBackend> backend);

// The virtual backend: devices the test declares, traffic the test pushes.
class ZUV_EXPORT MIDIVirtualBackend : public MIDIBackend {
  public:
    // Adds a device with that many sources and destinations; answers the
    // addresses of its sources, then those of its destinations.
    std::vector<uint64_t> addDevice(const std::string &name, size_t sources, size_t destinations = 0);
    // Delivers the list, on the calling thread, to every client connected to the source.
    void push(uint64_t address, const MIDIPacketList &list);
    // The lists sent to the destination so far, in order.
    std::vector<MIDIPacketList> sent(uint64_t address) const;

    std::vector<Device> devices() override;
    bool openClient(MIDIClientRef client, const std::string &name, Delivery delivery) override;
    void closeClient(MIDIClientRef client) override;
    bool createInputPort(MIDIClientRef client, MIDIPortRef port, const std::string &name) override;
    bool connectSource(MIDIClientRef client, MIDIPortRef port, uint64_t address) override;
    void disconnectSource(MIDIClientRef client, MIDIPortRef port, uint64_t address) override;
    bool createOutputPort(MIDIClientRef client, MIDIPortRef port, const std::string &name) override;
    bool send(MIDIClientRef client, MIDIPortRef port, uint64_t address, const MIDIPacketList &list) override;

  private:
    struct State;
    std::shared_ptr<State> state_ = makeState();
    static std::shared_ptr<State> makeState();
};

} // namespace zuv::midi
