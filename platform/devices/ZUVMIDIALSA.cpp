// The MIDI layer's ALSA sequencer backend: devices are the sequencer's
// clients (other than its own) with readable or writable ports, each MIDI client
// of ours is a sequencer client with one reading thread, each input port a
// writable sequencer port that subscribes to the sources connected to it, and
// each output port a readable port of a second, output-only sequencer client
// that sends its events straight to the destination.
#include "platform/devices/ZUVMIDI.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace zuv::midi {

namespace {

// Packs a sequencer client and port into one number, the client above the low eight bits and the
// port in them: client 128, port 1 gives 128 * 256 + 1 = 32769. Connecting and sending take it
// apart again with address >> 8 and address & 0xFF, so a change to this layout must be made there
// too.
uint64_t addressOf(int client, int port) { return (uint64_t(unsigned(client)) << 8) | uint64_t(unsigned(port) & 0xFF); }

// Keeps one SeqClient per open client reference, and mutex_ guards the map and the port maps
// inside. Incoming traffic runs on each SeqClient's own thread, which hands lists to the delivery
// without taking mutex_; outgoing traffic runs on the caller's thread with mutex_ held. Input goes
// through the seq handle and output through the separate out handle, so sending never touches the
// handle the reading thread waits on.
class ALSABackend : public MIDIBackend {
  public:
    std::vector<Device> devices() override {
        std::vector<Device> found;
        snd_seq_t *seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0) return found;
        snd_seq_client_info_t *client;
        snd_seq_port_info_t *port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The query looks for the next id above the one stored here, so -1 makes the walk start at
        // client 0. The port walk below starts from -1 in the same way, once per client.
        snd_seq_client_info_set_client(client, -1);
        const int self = snd_seq_client_id(seq);
        const std::set<int> own = ownClientIds();
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            // The back end's own clients are not devices: an output port would show as a source.
            if (id == SND_SEQ_CLIENT_SYSTEM || id == self || own.count(id)) continue;
            Device device{snd_seq_client_info_get_name(client), {}, {}};
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                const Source endpoint{snd_seq_port_info_get_name(port), addressOf(id, snd_seq_port_info_get_port(port))};
                // Plain read access is not enough: connectSource works by subscription, so the
                // port must allow that as well. A port that can be both read and written lands in
                // both lists under the same address.
                if ((caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ))
                    device.sources.push_back(endpoint);
                if ((caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE))
                    device.destinations.push_back(endpoint);
            }
            // Clients that offer nothing to connect to or send to are left out, so a device in the
            // result has at least one endpoint.
            if (!device.sources.empty() || !device.destinations.empty()) found.push_back(std::move(device));
        }
        snd_seq_close(seq);
        return found;
    }

    bool openClient(MIDIClientRef ref, const std::string &name, Delivery delivery) override {
        auto client = std::make_unique<SeqClient>();
        if (snd_seq_open(&client->seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0) return false;
        snd_seq_set_client_name(client->seq, name.c_str());
        client->name = name;
        client->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (client->wake < 0 || snd_midi_event_new(4096, &client->parser) < 0) {
            // SeqClient has no destructor that frees its handles, so this path must release them
            // itself. The thread has not started yet, and close() skips whatever was not made.
            client->close();
            return false;
        }
        snd_midi_event_no_status(client->parser, 1); // every message with its status byte
        client->delivery = std::move(delivery);
        // The thread keeps a plain pointer. It stays valid when the unique_ptr moves into the map,
        // because only the ownership moves and not the object. Parser, wake and delivery must all
        // be set before the thread starts, as it uses them without a lock.
        SeqClient *raw = client.get();
        client->thread = std::thread([raw] { raw->read(); });
        std::lock_guard lock(mutex_);
        clients_[ref] = std::move(client);
        return true;
    }

    void closeClient(MIDIClientRef ref) override {
        std::unique_ptr<SeqClient> client;
        {
            std::lock_guard lock(mutex_);
            auto it = clients_.find(ref);
            if (it == clients_.end()) return;
            client = std::move(it->second);
            clients_.erase(it);
        }
        // Joins the reading thread, so it runs after mutex_ is released: a read procedure that is
        // just then sending needs that mutex to finish, and holding it here would leave both
        // waiting forever. For the same reason the call must not come from the reading thread
        // itself.
        client->close();
    }

    bool createInputPort(MIDIClientRef ref, MIDIPortRef port, const std::string &name) override {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(ref);
        if (it == clients_.end()) return false;
        const int alsaPort = snd_seq_create_simple_port(it->second->seq, name.c_str(),
                                                        SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (alsaPort < 0) return false;
        it->second->ports[port] = alsaPort;
        return true;
    }

    bool connectSource(MIDIClientRef ref, MIDIPortRef port, uint64_t address) override {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(ref);
        if (it == clients_.end() || !it->second->ports.count(port)) return false;
        return snd_seq_connect_from(it->second->seq, it->second->ports[port], int(address >> 8), int(address & 0xFF)) >= 0;
    }

    void disconnectSource(MIDIClientRef ref, MIDIPortRef port, uint64_t address) override {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(ref);
        if (it == clients_.end() || !it->second->ports.count(port)) return;
        snd_seq_disconnect_from(it->second->seq, it->second->ports[port], int(address >> 8), int(address & 0xFF));
    }

    bool createOutputPort(MIDIClientRef ref, MIDIPortRef port, const std::string &name) override {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(ref);
        if (it == clients_.end()) return false;
        SeqClient &client = *it->second;
        // Opened once and shared by all output ports of the client. A client that only listens
        // never gets this second handle.
        if (!client.out) {
            // Never blocking: a sender may be a real-time thread, and a full pool drops the message.
            if (snd_seq_open(&client.out, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0) {
                client.out = nullptr;
                return false;
            }
            snd_seq_set_client_name(client.out, client.name.c_str());
        }
        if (!client.encoder && snd_midi_event_new(4096, &client.encoder) < 0) {
            client.encoder = nullptr;
            return false;
        }
        const int alsaPort = snd_seq_create_simple_port(client.out, name.c_str(),
                                                        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (alsaPort < 0) return false;
        // Recorded only once handle, encoder and port all exist, so send can take a known port as
        // proof that client.out and client.encoder are set.
        client.outputPorts[port] = alsaPort;
        return true;
    }

    // Each packet's bytes become sequencer events, sent at once to the destination.
    bool send(MIDIClientRef ref, MIDIPortRef port, uint64_t address, const MIDIPacketList &list) override {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(ref);
        if (it == clients_.end() || !it->second->outputPorts.count(port)) return false;
        SeqClient &client = *it->second;
        const int source = client.outputPorts[port];
        bool sent = true;
        list.forEachPacket([&](const MIDIPacket &packet) {
            // Drops any unfinished message or running status left from the packet before, so each
            // packet is encoded on its own.
            snd_midi_event_reset_encode(client.encoder);
            long offset = 0;
            // One call encodes at most one event and tells how many bytes it used. Two three-byte
            // note messages in a packet of 6 move offset from 0 to 3 to 6, with an event sent each
            // time. After a failure, sent stays false and the remaining packets are passed over,
            // but events already sent are not taken back.
            while (sent && offset < packet.length) {
                snd_seq_event_t event;
                snd_seq_ev_clear(&event);
                const long used = snd_midi_event_encode(client.encoder, packet.data + offset, packet.length - offset, &event);
                if (used <= 0) {
                    sent = false;
                    break;
                }
                offset += used;
                if (event.type == SND_SEQ_EVENT_NONE) continue; // the message goes on in the next bytes
                snd_seq_ev_set_source(&event, source);
                snd_seq_ev_set_dest(&event, int(address >> 8), int(address & 0xFF));
                snd_seq_ev_set_direct(&event);
                // Goes out before the next encode call because a system exclusive event only
                // points into the encoder's buffer, which that call may overwrite.
                sent = snd_seq_event_output_direct(client.out, &event) >= 0;
            }
        });
        return sent;
    }

  private:
    // Takes mutex_ itself, so the caller must not hold it. Both handles count, since each is a
    // sequencer client with its own id.
    std::set<int> ownClientIds() {
        std::set<int> ids;
        std::lock_guard lock(mutex_);
        for (const auto &[ref, client] : clients_) {
            if (client->seq) ids.insert(snd_seq_client_id(client->seq));
            if (client->out) ids.insert(snd_seq_client_id(client->out));
        }
        return ids;
    }

    struct SeqClient {
        snd_seq_t *seq = nullptr;
        snd_seq_t *out = nullptr; // made with the first output port
        snd_midi_event_t *parser = nullptr;
        snd_midi_event_t *encoder = nullptr;
        std::string name;
        std::map<MIDIPortRef, int> outputPorts;
        // An eventfd that close() writes to, so that the poll in read() returns; -1 while there is
        // none.
        int wake = -1;
        std::thread thread;
        Delivery delivery;
        // Our input port references mapped to the port numbers the sequencer gave them.
        std::map<MIDIPortRef, int> ports;

        // The reading thread: each event of the sequencer becomes a list of one packet.
        void read() {
            pthread_setname_np(pthread_self(), "zuv.midi.alsa");
            const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
            std::vector<pollfd> fds(size_t(count) + 1);
            snd_seq_poll_descriptors(seq, fds.data(), unsigned(count), POLLIN);
            // The wake descriptor sits after the sequencer's own: with a count of 1, fds[0] is the
            // sequencer and fds[1] is wake.
            fds[size_t(count)] = {wake, POLLIN, 0};
            for (;;) {
                if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
                // Checked before any input is read, so a request to stop wins over events still
                // waiting.
                if (fds[size_t(count)].revents) return;
                snd_seq_event_t *event = nullptr;
                while (snd_seq_event_input(seq, &event) >= 0 && event) {
                    unsigned char bytes[4096];
                    const long length = snd_midi_event_decode(parser, bytes, sizeof bytes, event);
                    snd_midi_event_reset_decode(parser);
                    // Events with no MIDI byte form, and those too long for the buffer, give a
                    // negative length and are dropped.
                    if (length > 0)
                        delivery(addressOf(event->source.client, event->source.port),
                                 MIDIPacketList::withPackets({std::vector<uint8_t>(bytes, bytes + length)},
                                                             uint64_t(event->time.tick)));
                    // With 0 this asks only about events already in the library's buffer. The
                    // handle is a blocking one, so another read with nothing there could wait
                    // inside the library, where wake is not seen. Events still in the kernel make
                    // the next poll return at once.
                    if (snd_seq_event_input_pending(seq, 0) <= 0) break;
                }
            }
        }
        // The thread must end first, since it uses parser, seq and wake, all released below.
        // Clearing the fields lets a second call find nothing left to do.
        void close() {
            if (thread.joinable()) {
                const uint64_t one = 1;
                (void)!write(wake, &one, sizeof one);
                thread.join();
            }
            if (parser) snd_midi_event_free(parser);
            if (encoder) snd_midi_event_free(encoder);
            if (seq) snd_seq_close(seq);
            if (out) snd_seq_close(out);
            if (wake >= 0) ::close(wake);
            parser = nullptr;
            encoder = nullptr;
            seq = nullptr;
            out = nullptr;
            wake = -1;
        }
    };

    std::mutex mutex_;
    std::map<MIDIClientRef, std::unique_ptr<SeqClient>> clients_;
};

} // namespace

// Each call makes a separate backend with its own clients, and devices() leaves out only the
// clients of the backend it is called on.
std::shared_ptr<MIDIBackend> MIDIALSABackend() { return std::make_shared<ALSABackend>(); }

// Finds out by opening the sequencer and closing it again. *why is written only on failure and
// keeps its old text on success.
bool MIDIALSASequencerAvailable(std::string *why) {
    snd_seq_t *seq = nullptr;
    const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0);
    if (err < 0) {
        if (why) *why = std::string("the ALSA sequencer cannot be opened: ") + snd_strerror(err);
        return false;
    }
    snd_seq_close(seq);
    return true;
}

} // namespace zuv::midi
