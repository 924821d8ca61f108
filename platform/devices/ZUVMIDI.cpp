// The MIDI layer's clients, ports and connections over the chosen backend,
// the packet-list walk, and the virtual backend.
#include "platform/devices/ZUVMIDI.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace zuv::midi {

// ---- packet lists ---------------------------------------------------------------------------------------

namespace {
// Byte layout of a list: a 4-byte packet count, then for each packet an 8-byte time stamp, a
// 2-byte length and the data, with no padding between packets.
constexpr size_t kCountSize = 4;
constexpr size_t kPacketHeaderSize = 8 + 2;

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters: 34 12
// read with n 2 gives 0x1234. n must be at most 8.
uint64_t readLittle(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}
void appendLittle(std::vector<uint8_t> &out, uint64_t v, size_t n) {
    // Low byte first, the reverse of readLittle(): 3 written with n 4 gives 03 00 00 00.
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

// One packet of three bytes gives 4 + 10 + 3 = 17 bytes. Every packet carries the same time stamp.
MIDIPacketList MIDIPacketList::withPackets(const std::vector<std::vector<uint8_t>> &packets, uint64_t timeStamp) {
    std::vector<uint8_t> bytes;
    appendLittle(bytes, packets.size(), kCountSize);
    for (const auto &packet : packets) {
        // The length field has 2 bytes, so a packet is cut at 65535 bytes; an uncut length would
        // wrap and make the walk misread what follows.
        const size_t length = std::min<size_t>(packet.size(), 0xFFFF);
        appendLittle(bytes, timeStamp, 8);
        appendLittle(bytes, length, 2);
        bytes.insert(bytes.end(), packet.begin(), packet.begin() + ptrdiff_t(length));
    }
    return MIDIPacketList(std::move(bytes));
}

uint32_t MIDIPacketList::numPackets() const {
    return bytes_.size() < kCountSize ? 0 : uint32_t(readLittle(bytes_.data(), kCountSize));
}

// Walks the packets the count promises but stops at the first one that does not fit in the bytes,
// so the answer can be smaller than numPackets(). An empty visit just counts. The data pointer
// handed to visit points into bytes_ and lives no longer than they do.
size_t MIDIPacketList::forEachPacket(const std::function<void(const MIDIPacket &)> &visit) const {
    const uint32_t count = numPackets();
    size_t offset = kCountSize, visited = 0;
    while (visited < count) {
        const size_t left = bytes_.size() - std::min(offset, bytes_.size());
        if (left < kPacketHeaderSize) break;
        MIDIPacket packet;
        packet.timeStamp = readLittle(bytes_.data() + offset, 8);
        packet.length = uint16_t(readLittle(bytes_.data() + offset + 8, 2));
        // Compared by subtraction, after the header check has shown that left is at least 10. In a
        // 17-byte list with one 3-byte packet, left is 13, and 13 - 10 = 3 just holds it.
        if (left - kPacketHeaderSize < packet.length) break;
        packet.data = bytes_.data() + offset + kPacketHeaderSize;
        offset += kPacketHeaderSize + packet.length;
        ++visited;
        if (visit) visit(packet);
    }
    return visited;
}

// ---- the registry of clients, ports and objects -------------------------------------------------------------

MIDIBackend::~MIDIBackend() = default;
// A backend without output need not override these two: creating an output port or sending then
// fails, and the callers answer kMIDINotPermitted.
bool MIDIBackend::createOutputPort(MIDIClientRef, MIDIPortRef, const std::string &) { return false; }
bool MIDIBackend::send(MIDIClientRef, MIDIPortRef, uint64_t, const MIDIPacketList &) { return false; }

namespace {

struct Port {
    MIDIClientRef client = 0;
    bool output = false;
    MIDIReadProc readProc = nullptr;
    void *refCon = nullptr;
    std::map<uint64_t, void *> connections; // source address -> connection reference
};

struct Client {
    std::shared_ptr<MIDIBackend> backend;
    std::vector<MIDIPortRef> ports;
};

// What a reference stands for. The kind is checked on lookup, so a source's reference passed where
// a destination is wanted is not found.
struct ObjectInfo {
    enum Kind { Device, Entity, Endpoint, Destination } kind = Device;
    std::string name;
    MIDIBackend::Device device; // devices and entities
    uint64_t address = 0;       // endpoints
};

// All state shared by the API calls and the deliveries, guarded by mutex; its methods expect the
// caller to hold it. Backend calls on clients and ports, and the read procedures, are made without
// the mutex, since a delivery takes it again and it is not recursive.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<MIDIBackend> backend;
    // One counter serves clients, ports and objects, so no two share a number; it starts at 1
    // because 0 means none.
    MIDIObjectRef nextRef = 1;
    std::map<MIDIClientRef, Client> clients;
    std::map<MIDIPortRef, Port> ports;
    std::map<MIDIObjectRef, ObjectInfo> objects;
    std::vector<MIDIDeviceRef> devices; // the last listing, in order
    std::map<std::string, MIDIObjectRef> refsByKey; // stable references across listings

    // Falls back to ALSA on first need, also after MIDISetBackend() was given null.
    std::shared_ptr<MIDIBackend> currentBackend() {
        if (!backend) backend = MIDIALSABackend();
        return backend;
    }
    MIDIObjectRef refFor(const std::string &key) {
        auto [it, added] = refsByKey.emplace(key, 0);
        if (added) it->second = nextRef++;
        return it->second;
    }
    // Lists the devices anew and renews their objects. Entries of devices no longer listed stay in
    // objects, so old references still resolve to the last known data.
    void refreshDevices() {
        std::vector<MIDIBackend::Device> listed = currentBackend()->devices();
        devices.clear();
        std::map<std::string, int> seen;
        for (const auto &device : listed) {
            // Devices with equal names are told apart by position: two called Pad become Pad#0 and
            // Pad#1, so the order of the backend's list decides which one gets which reference.
            const std::string key = device.name + "#" + std::to_string(seen[device.name]++);
            const MIDIDeviceRef ref = refFor("device:" + key);
            objects[ref] = ObjectInfo{ObjectInfo::Device, device.name, device, 0};
            objects[refFor("entity:" + key)] = ObjectInfo{ObjectInfo::Entity, device.name, device, 0};
            // Endpoints are keyed by address alone, with separate prefixes, so a source and a
            // destination with the same address get different references.
            for (const auto &source : device.sources)
                objects[refFor("source:" + std::to_string(source.address))] =
                    ObjectInfo{ObjectInfo::Endpoint, source.name, {}, source.address};
            for (const auto &destination : device.destinations)
                objects[refFor("destination:" + std::to_string(destination.address))] =
                    ObjectInfo{ObjectInfo::Destination, destination.name, {}, destination.address};
            devices.push_back(ref);
        }
    }
    const ObjectInfo *find(MIDIObjectRef ref, ObjectInfo::Kind kind) {
        auto it = objects.find(ref);
        return it != objects.end() && it->second.kind == kind ? &it->second : nullptr;
    }
};

Registry &registry() {
    static Registry *r = new Registry; // reading threads may outlive static destruction
    return *r;
}

// Hands a list from the backend to the read procedures of the client's ports connected to its source.
void deliver(MIDIClientRef client, uint64_t address, const MIDIPacketList &list) {
    struct Target {
        MIDIReadProc proc;
        void *refCon;
        void *connRefCon;
    };
    // The targets are copied out under the lock and called after it is released, so a read
    // procedure may itself call into this layer, for instance MIDISend(). A client with two ports
    // connected to the source gets two calls, each with its own references.
    std::vector<Target> targets;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto c = r.clients.find(client);
        if (c == r.clients.end()) return;
        for (MIDIPortRef ref : c->second.ports) {
            const Port &port = r.ports[ref];
            if (auto conn = port.connections.find(address); conn != port.connections.end() && port.readProc)
                targets.push_back({port.readProc, port.refCon, conn->second});
        }
    }
    for (const Target &t : targets) t.proc(list, t.refCon, t.connRefCon);
}

} // namespace

void MIDISetBackend(std::shared_ptr<MIDIBackend> backend) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.backend = std::move(backend);
    // An empty list makes the next MIDIGetDevice() ask the new backend; existing clients go on
    // with the one they were created on.
    r.devices.clear();
}

size_t MIDIGetNumberOfDevices() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Asking for the number renews the list, and MIDIGetDevice() then indexes that same list, so a
    // loop over the indexes sees one listing as long as nobody counts again in between.
    r.refreshDevices();
    return r.devices.size();
}

MIDIDeviceRef MIDIGetDevice(size_t index) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.devices.empty()) r.refreshDevices();
    return index < r.devices.size() ? r.devices[index] : 0;
}

size_t MIDIDeviceGetNumberOfEntities(MIDIDeviceRef device) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.find(device, ObjectInfo::Device) ? 1 : 0;
}

MIDIEntityRef MIDIDeviceGetEntity(MIDIDeviceRef device, size_t index) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (index != 0 || !r.find(device, ObjectInfo::Device)) return 0;
    // Finds the device's key by its reference and swaps the prefix: device:Pad#0 leads to
    // entity:Pad#0, which refreshDevices() entered along with the device.
    for (const auto &[key, ref] : r.refsByKey)
        if (ref == device) return r.refFor("entity:" + key.substr(std::strlen("device:")));
    return 0;
}

size_t MIDIEntityGetNumberOfSources(MIDIEntityRef entity) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const ObjectInfo *info = r.find(entity, ObjectInfo::Entity);
    return info ? info->device.sources.size() : 0;
}

MIDIEndpointRef MIDIEntityGetSource(MIDIEntityRef entity, size_t index) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const ObjectInfo *info = r.find(entity, ObjectInfo::Entity);
    if (!info || index >= info->device.sources.size()) return 0;
    // refreshDevices() stored the endpoint under this same key, so this finds the existing
    // reference; the key text must stay alike in both places.
    return r.refFor("source:" + std::to_string(info->device.sources[index].address));
}

size_t MIDIEntityGetNumberOfDestinations(MIDIEntityRef entity) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const ObjectInfo *info = r.find(entity, ObjectInfo::Entity);
    return info ? info->device.destinations.size() : 0;
}

MIDIEndpointRef MIDIEntityGetDestination(MIDIEntityRef entity, size_t index) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const ObjectInfo *info = r.find(entity, ObjectInfo::Entity);
    if (!info || index >= info->device.destinations.size()) return 0;
    return r.refFor("destination:" + std::to_string(info->device.destinations[index].address));
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, const char *property, std::string *value) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(object);
    if (it == r.objects.end()) return kMIDIObjectNotFound;
    if (!property || std::strcmp(property, kMIDIPropertyName) != 0 || !value) return kMIDIUnknownError;
    *value = it->second.name;
    return kMIDINoErr;
}

OSStatus MIDIClientCreate(const std::string &name, MIDINotifyProc, void *, MIDIClientRef *outClient) {
    if (!outClient) return kMIDIUnknownError;
    *outClient = 0;
    Registry &r = registry();
    std::shared_ptr<MIDIBackend> backend;
    MIDIClientRef ref;
    {
        std::lock_guard lock(r.mutex);
        backend = r.currentBackend();
        ref = r.nextRef++;
        // The client is registered before the backend opens it, because a delivery can come at
        // once and deliver() drops lists for unknown clients. A failed open takes the entry out
        // again.
        r.clients[ref] = Client{backend, {}};
    }
    if (!backend->openClient(ref, name, [ref](uint64_t address, const MIDIPacketList &list) {
            deliver(ref, address, list);
        })) {
        std::lock_guard lock(r.mutex);
        r.clients.erase(ref);
        return kMIDINotPermitted;
    }
    *outClient = ref;
    return kMIDINoErr;
}

OSStatus MIDIClientDispose(MIDIClientRef client) {
    Registry &r = registry();
    std::shared_ptr<MIDIBackend> backend;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.clients.find(client);
        if (it == r.clients.end()) return kMIDIInvalidClient;
        backend = it->second.backend;
    }
    // Called without the lock: it may wait for a running delivery, and that delivery needs the
    // lock in deliver(). Only afterwards are the ports and the client dropped. A read procedure
    // must not dispose its own client, since the virtual backend would wait for that very delivery
    // to finish.
    backend->closeClient(client); // no delivery of the client runs after this
    std::lock_guard lock(r.mutex);
    for (MIDIPortRef port : r.clients[client].ports) r.ports.erase(port);
    r.clients.erase(client);
    return kMIDINoErr;
}

namespace {
// Makes a port of the client through create (the backend's input or output
// port call) and keeps it as the given port.
template <typename Create> OSStatus createPort(MIDIClientRef client, Port port, MIDIPortRef *outPort, Create create) {
    if (!outPort) return kMIDIUnknownError;
    *outPort = 0;
    Registry &r = registry();
    std::shared_ptr<MIDIBackend> backend;
    MIDIPortRef ref;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.clients.find(client);
        if (it == r.clients.end()) return kMIDIInvalidClient;
        backend = it->second.backend;
        ref = r.nextRef++;
    }
    // create runs without the lock, so the client may be disposed meanwhile; that is why it is
    // looked up a second time below.
    if (!create(*backend, ref)) return kMIDINotPermitted;
    std::lock_guard lock(r.mutex);
    auto it = r.clients.find(client);
    if (it == r.clients.end()) return kMIDIInvalidClient;
    port.client = client;
    r.ports[ref] = std::move(port);
    // deliver() reaches ports only through this list, and MIDIClientDispose() removes the ports it
    // names.
    it->second.ports.push_back(ref);
    *outPort = ref;
    return kMIDINoErr;
}
} // namespace

OSStatus MIDIInputPortCreate(MIDIClientRef client, const std::string &name, MIDIReadProc readProc, void *refCon,
                             MIDIPortRef *outPort) {
    Port port;
    port.readProc = readProc;
    port.refCon = refCon;
    return createPort(client, std::move(port), outPort, [&](MIDIBackend &backend, MIDIPortRef ref) {
        return backend.createInputPort(client, ref, name);
    });
}

OSStatus MIDIOutputPortCreate(MIDIClientRef client, const std::string &name, MIDIPortRef *outPort) {
    Port port;
    // MIDISend() accepts only ports with this flag, and connecting a source refuses them.
    port.output = true;
    return createPort(client, std::move(port), outPort, [&](MIDIBackend &backend, MIDIPortRef ref) {
        return backend.createOutputPort(client, ref, name);
    });
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList &list) {
    Registry &r = registry();
    std::shared_ptr<MIDIBackend> backend;
    MIDIClientRef client = 0;
    uint64_t address = 0;
    {
        std::lock_guard lock(r.mutex);
        auto p = r.ports.find(port);
        if (p == r.ports.end() || !p->second.output) return kMIDIInvalidPort;
        const ObjectInfo *info = r.find(destination, ObjectInfo::Destination);
        if (!info) return kMIDIUnknownEndpoint;
        client = p->second.client;
        address = info->address;
        backend = r.clients[client].backend;
    }
    // Sent after the lock is released, with copies of what was looked up, so a slow backend does
    // not hold up other calls or deliveries.
    return backend->send(client, port, address, list) ? kMIDINoErr : kMIDINotPermitted;
}

namespace {
// A port's link to a source as the back end knows it.
struct SourceLink {
    std::shared_ptr<MIDIBackend> backend;
    MIDIClientRef client = 0;
    uint64_t address = 0;
};

// Looks up the port and the source under the registry's lock and lets edit
// change the port's connections there, before the back end is called.
template <typename Edit>
OSStatus findSourceLink(Registry &r, MIDIPortRef port, MIDIEndpointRef source, SourceLink &link, Edit edit) {
    std::lock_guard lock(r.mutex);
    auto p = r.ports.find(port);
    if (p == r.ports.end() || p->second.output) return kMIDIInvalidPort;
    const ObjectInfo *info = r.find(source, ObjectInfo::Endpoint);
    if (!info) return kMIDIUnknownEndpoint;
    link.client = p->second.client;
    link.address = info->address;
    link.backend = r.clients[link.client].backend;
    edit(p->second.connections, link.address);
    return kMIDINoErr;
}
} // namespace

OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void *connRefCon) {
    Registry &r = registry();
    SourceLink link;
    // The connection is ready before the first delivery.
    const OSStatus status = findSourceLink(r, port, source, link,
                                           [&](auto &connections, uint64_t address) { connections[address] = connRefCon; });
    if (status != kMIDINoErr) return status;
    if (link.backend->connectSource(link.client, port, link.address)) return kMIDINoErr;
    // The backend refused, so the entry made in advance is taken back; the port is looked up again
    // as it may have gone while the lock was free.
    std::lock_guard lock(r.mutex);
    if (auto p = r.ports.find(port); p != r.ports.end()) p->second.connections.erase(link.address);
    return kMIDINotPermitted;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
    Registry &r = registry();
    SourceLink link;
    // The port's entry goes first, so a list that the backend still passes on afterwards finds no
    // connection in deliver().
    const OSStatus status = findSourceLink(r, port, source, link,
                                           [](auto &connections, uint64_t address) { connections.erase(address); });
    if (status != kMIDINoErr) return status;
    link.backend->disconnectSource(link.client, port, link.address);
    return kMIDINoErr;
}

// ---- the virtual backend --------------------------------------------------------------------------------------

struct MIDIVirtualBackend::State {
    struct VirtualClient {
        Delivery delivery;
        std::map<uint64_t, int> connected; // source address -> connections
        // Deliveries begun and not yet finished; closeClient() waits for it to reach 0.
        int inFlight = 0;
    };
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::vector<Device> devices;
    std::map<uint64_t, std::vector<MIDIPacketList>> sent; // destination address -> lists
    std::map<MIDIClientRef, std::set<MIDIPortRef>> outputPorts;
    uint64_t nextAddress = 1;
    std::map<MIDIClientRef, std::shared_ptr<VirtualClient>> clients;
};

std::shared_ptr<MIDIVirtualBackend::State> MIDIVirtualBackend::makeState() { return std::make_shared<State>(); }

// Answers the new addresses, sources first. For a first device Pad with 2 sources and 1
// destination they are 1, 2 and 3, named Pad source 1, Pad source 2 and Pad destination 1.
std::vector<uint64_t> MIDIVirtualBackend::addDevice(const std::string &name, size_t sources, size_t destinations) {
    std::lock_guard lock(state_->mutex);
    Device device{name, {}, {}};
    std::vector<uint64_t> addresses;
    auto add = [&](std::vector<Source> &endpoints, size_t count, const char *kind) {
        for (size_t i = 0; i < count; ++i) {
            // Sources and destinations draw from one counter, so an address names one endpoint in
            // the whole backend.
            const uint64_t address = state_->nextAddress++;
            endpoints.push_back({name + " " + kind + " " + std::to_string(i + 1), address});
            addresses.push_back(address);
        }
    };
    add(device.sources, sources, "source");
    add(device.destinations, destinations, "destination");
    state_->devices.push_back(std::move(device));
    return addresses;
}

std::vector<MIDIPacketList> MIDIVirtualBackend::sent(uint64_t address) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->sent.find(address);
    return it == state_->sent.end() ? std::vector<MIDIPacketList>{} : it->second;
}

bool MIDIVirtualBackend::createOutputPort(MIDIClientRef client, MIDIPortRef port, const std::string &) {
    std::lock_guard lock(state_->mutex);
    if (!state_->clients.count(client)) return false;
    state_->outputPorts[client].insert(port);
    return true;
}

bool MIDIVirtualBackend::send(MIDIClientRef client, MIDIPortRef port, uint64_t address, const MIDIPacketList &list) {
    std::lock_guard lock(state_->mutex);
    auto ports = state_->outputPorts.find(client);
    if (!state_->clients.count(client) || ports == state_->outputPorts.end() || !ports->second.count(port))
        return false;
    for (const Device &device : state_->devices)
        for (const Source &destination : device.destinations)
            if (destination.address == address) {
                // Recorded only for an address that some device has as a destination; a source's
                // address is refused.
                state_->sent[address].push_back(list);
                return true;
            }
    return false;
}

void MIDIVirtualBackend::push(uint64_t address, const MIDIPacketList &list) {
    // Hands the list to each client connected to the address, on the caller's thread. A client
    // gets it once however many of its ports are connected; deliver() spreads it over them.
    std::vector<std::shared_ptr<State::VirtualClient>> targets;
    {
        std::lock_guard lock(state_->mutex);
        for (auto &[ref, client] : state_->clients)
            if (client->connected.count(address)) {
                // Counted under the same lock in which the target is chosen, so closeClient()
                // cannot miss a delivery that is about to start. The shared pointer keeps the
                // client alive once closeClient() has erased it.
                ++client->inFlight;
                targets.push_back(client);
            }
    }
    for (auto &client : targets) {
        client->delivery(address, list);
        std::lock_guard lock(state_->mutex);
        --client->inFlight;
        state_->idle.notify_all();
    }
}

std::vector<MIDIBackend::Device> MIDIVirtualBackend::devices() {
    std::lock_guard lock(state_->mutex);
    return state_->devices;
}

bool MIDIVirtualBackend::openClient(MIDIClientRef client, const std::string &, Delivery delivery) {
    auto c = std::make_shared<State::VirtualClient>();
    c->delivery = std::move(delivery);
    std::lock_guard lock(state_->mutex);
    state_->clients[client] = std::move(c);
    return true;
}

void MIDIVirtualBackend::closeClient(MIDIClientRef client) {
    std::unique_lock lock(state_->mutex);
    auto it = state_->clients.find(client);
    if (it == state_->clients.end()) return;
    std::shared_ptr<State::VirtualClient> c = it->second;
    // Erasing first keeps push() from choosing the client again; the wait, which frees the lock,
    // then lets deliveries under way finish.
    state_->clients.erase(it);
    state_->outputPorts.erase(client);
    state_->idle.wait(lock, [&] { return c->inFlight == 0; });
}

bool MIDIVirtualBackend::createInputPort(MIDIClientRef client, MIDIPortRef, const std::string &) {
    std::lock_guard lock(state_->mutex);
    return state_->clients.count(client) != 0;
}

bool MIDIVirtualBackend::connectSource(MIDIClientRef client, MIDIPortRef, uint64_t address) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->clients.find(client);
    if (it == state_->clients.end()) return false;
    for (const Device &device : state_->devices)
        for (const Source &source : device.sources)
            if (source.address == address) {
                // Two ports of one client on the same source make this 2; after one disconnects, 1
                // is left and lists still arrive for the other.
                ++it->second->connected[address];
                return true;
            }
    return false;
}

void MIDIVirtualBackend::disconnectSource(MIDIClientRef client, MIDIPortRef, uint64_t address) {
    std::lock_guard lock(state_->mutex);
    auto it = state_->clients.find(client);
    if (it == state_->clients.end()) return;
    // At the last disconnect the entry must go, because push() tests whether the address is
    // present and not its count.
    if (auto c = it->second->connected.find(address); c != it->second->connected.end() && --c->second <= 0)
        it->second->connected.erase(c);
}

} // namespace zuv::midi
