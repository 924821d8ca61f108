// libSwitcherBridge: one production switcher per caller-owned record, through
// the maker's switcher kit. The kit calls the two monitors on its own
// threads; they only write the record's flag fields, and a disconnect detaches
// them first, so that no report writes into a record that was let go.
#include "switcherbridge/SwitcherBridge.h"

#include "platform/devices/ZUVSwitcherKit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace zuv::devices;

// The records are shared with callers by their memory layout, so a moved or resized field stops
// the build here. The long name fills bytes 0 to 255, the short name starts at 256 and the 8-byte
// id ends the record at 280.
static_assert(sizeof(AtemInput) == 280 && offsetof(AtemInput, shortName) == 256 && offsetof(AtemInput, inputId) == 272);
static_assert(sizeof(AtemMediaPlayer) == 16 && offsetof(AtemMediaPlayer, sourceType) == 8);
// The offsets hold for 8-byte pointers only. The last flag ends at byte 76; the size of 80
// includes the padding up to the next multiple of 8.
static_assert(offsetof(AtemSwitcher, mixEffectBlock) == 8 && offsetof(AtemSwitcher, switcherMonitor) == 16 &&
              offsetof(AtemSwitcher, mixEffectMonitor) == 24 && offsetof(AtemSwitcher, inputCount) == 32 &&
              offsetof(AtemSwitcher, inputs) == 40 && offsetof(AtemSwitcher, mediaPlayerCount) == 48 &&
              offsetof(AtemSwitcher, mediaPlayers) == 56 && offsetof(AtemSwitcher, connected) == 64 &&
              offsetof(AtemSwitcher, programChanged) == 68 && offsetof(AtemSwitcher, previewChanged) == 72 &&
              sizeof(AtemSwitcher) == 80);

namespace {

// Guards the discovery pointer, which is null before initAtem and after freeAtem.
std::mutex discoveryMutex;
SwitcherDiscovery *discovery = nullptr;

// Reads the pointer under the lock that initAtem and freeAtem hold while changing it.
SwitcherDiscovery *currentDiscovery() {
    std::lock_guard lock(discoveryMutex);
    return discovery;
}

// The flags are plain integers in the caller's record, written by the kit's threads and read by
// the host's. atomic_ref makes each access atomic without changing the record's layout. T is
// deduced from both arguments, so the value must have the field's exact type: 0u for connected, 1
// for the two change flags.
template <typename T> void storeFlag(T &field, T value) { std::atomic_ref<T>(field).store(value); }
template <typename T> T loadFlag(T &field) { return std::atomic_ref<T>(field).load(); }

// A monitor's hold on its record: reports and the detaching exclude each other.
class RecordHold {
  public:
    explicit RecordHold(AtemSwitcher *record) : record_(record) {}
    // Runs f under the lock and only while the record is attached; after detach a late report does
    // nothing.
    template <typename F> void with(F f) {
        std::lock_guard lock(mutex_);
        if (record_) f(*record_);
    }
    void detach() {
        // Waits for a report that is being written. Once this returns, no report is inside the
        // record and none can enter it any more.
        std::lock_guard lock(mutex_);
        record_ = nullptr;
    }

  private:
    std::mutex mutex_;
    // Not owned; null once detached.
    AtemSwitcher *record_;
};

// Counted by reference, so the kit may hold it longer than the record lives; this is why it
// reaches the record through a hold and not directly.
class SwitcherMonitor final : public SwitcherObject<SwitcherCallback, kSwitcherIIDCallback> {
  public:
    explicit SwitcherMonitor(AtemSwitcher *record) : hold_(record) {}
    int32_t Notify(uint32_t eventType) override {
        // Only clears the flag. The pointers and tables stay until the host calls disconnect,
        // since freeing them here would pull them away from a host thread that is using them.
        if (eventType == kSwitcherEventDisconnected) hold_.with([](AtemSwitcher &r) { storeFlag(r.connected, 0u); });
        return kSwitcherOK;
    }
    void detach() { hold_.detach(); }

  private:
    RecordHold hold_;
};

class MixEffectBlockMonitor final
    : public SwitcherObject<SwitcherMixEffectBlockCallback, kSwitcherIIDMixEffectBlockCallback> {
  public:
    explicit MixEffectBlockMonitor(AtemSwitcher *record) : hold_(record) {}
    int32_t Notify(uint32_t eventType, uint32_t propertyId) override {
        if (eventType != kSwitcherEventPropertyChanged) return kSwitcherOK;
        // The flags say that an input changed, not which one it is now; that is read with
        // getCurrentProgramId or getCurrentPreviewId. Several changes before the host looks leave
        // the same 1.
        hold_.with([propertyId](AtemSwitcher &r) {
            if (propertyId == kSwitcherPropertyProgramInput) storeFlag(r.programChanged, 1);
            if (propertyId == kSwitcherPropertyPreviewInput) storeFlag(r.previewChanged, 1);
        });
        return kSwitcherOK;
    }
    void detach() { hold_.detach(); }

  private:
    RecordHold hold_;
};

// The two casts rely on connectTo storing exactly these classes in the two fields. A null field
// stays null, which disconnect tests for.
SwitcherMonitor *switcherMonitorOf(AtemSwitcher *r) { return static_cast<SwitcherMonitor *>(r->switcherMonitor); }
MixEffectBlockMonitor *blockMonitorOf(AtemSwitcher *r) {
    return static_cast<MixEffectBlockMonitor *>(r->mixEffectMonitor);
}

// Copies text into a field of size bytes, cut to fit and always terminated.
void copyCut(char *field, size_t size, const std::string &text) {
    // With size 0 the subtraction below would wrap round to a huge length.
    if (size == 0) return;
    // Leaves room for the terminator: a field of 4 bytes and the text "CAM12" give "CAM" and a 0.
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// Every object a kit iterator hands out, in order; false when the iterator
// cannot be made.
template <typename Iterator, typename Element, typename Owner>
bool collect(Owner *owner, SwitcherIID iid, std::vector<Element *> &out) {
    // Each element comes with a reference that passes to the caller, who releases it or keeps it.
    // When false is returned, out is as it was; a switcher without such objects answers true and
    // adds nothing.
    void *made = nullptr;
    if (owner->CreateIterator(iid, &made) < 0 || !made) return false;
    auto *iterator = static_cast<Iterator *>(made);
    Element *element = nullptr;
    while (iterator->Next(&element) == kSwitcherOK && element) out.push_back(element);
    // Gives back the iterator only; the elements collected keep their own references.
    iterator->Release();
    return true;
}

template <typename T> void releaseAll(std::vector<T *> &objects) {
    for (T *o : objects) o->Release();
    // Emptying the list keeps a second call from releasing the same objects again.
    objects.clear();
}

int32_t fillInputs(AtemSwitcher *r) {
    std::vector<SwitcherInput *> inputs;
    if (!collect<SwitcherInputIterator>(r->switcher, kSwitcherIIDInputIterator, inputs)) return kAtemNotReadyErr;
    // Asks for at least one entry, so that no inputs still gives a table that is not null;
    // checkState takes a null table for a bad record. The zeroed memory leaves a name empty when
    // the kit does not give it. disconnect returns the table with std::free, so it has to come
    // from calloc.
    r->inputs = static_cast<AtemInput *>(std::calloc(std::max<size_t>(inputs.size(), 1), sizeof(AtemInput)));
    if (!r->inputs) {
        releaseAll(inputs);
        return kAtemNotReadyErr;
    }
    r->inputCount = int32_t(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string name;
        if (inputs[i]->GetLongName(&name) >= 0)
            copyCut(r->inputs[i].longName, sizeof r->inputs[i].longName, macRomanFromSwitcherText(name));
        // Keeps the long name from showing up as the short one.
        name.clear();
        if (inputs[i]->GetShortName(&name) >= 0)
            copyCut(r->inputs[i].shortName, sizeof r->inputs[i].shortName, macRomanFromSwitcherText(name));
        int64_t id = 0;
        inputs[i]->GetInputId(&id);
        r->inputs[i].inputId = id;
    }
    // The table holds only copies of names and ids, so the input objects are not needed further.
    releaseAll(inputs);
    return kAtemNoErr;
}

int32_t fillMediaPlayers(AtemSwitcher *r) {
    std::vector<SwitcherMediaPlayer *> players;
    if (!collect<SwitcherMediaPlayerIterator>(r->switcher, kSwitcherIIDMediaPlayerIterator, players))
        return kAtemNotReadyErr;
    r->mediaPlayers =
        static_cast<AtemMediaPlayer *>(std::calloc(std::max<size_t>(players.size(), 1), sizeof(AtemMediaPlayer)));
    if (!r->mediaPlayers) {
        releaseAll(players);
        return kAtemNotReadyErr;
    }
    r->mediaPlayerCount = int32_t(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        // The source is read once, while connecting; setMediaPlayerSource does not update these
        // fields.
        uint32_t type = 0, index = 0;
        players[i]->GetSource(&type, &index);
        // This is why there is no releaseAll on the way out, unlike in fillInputs: disconnect
        // releases the players through the table.
        r->mediaPlayers[i] = {players[i], int32_t(type), int32_t(index)}; // the table keeps the reference
    }
    return kAtemNoErr;
}

// The test of the program, preview and media player functions.
int32_t checkState(AtemSwitcher *r) {
    // After disconnect the block is null, so the answer is kAtemParamErr; a connection lost while
    // the record is still filled gives kAtemNotReadyErr from the next line.
    if (!r || !r->mixEffectBlock || !r->inputs) return kAtemParamErr;
    if (!loadFlag(r->connected)) return kAtemNotReadyErr;
    return kAtemNoErr;
}

int32_t setInputByIndex(AtemSwitcher *r, int32_t index, uint32_t property) {
    // Testing the status as a condition relies on kAtemNoErr being 0, as do the other functions
    // written this way.
    if (int32_t status = checkState(r)) return status;
    // With 8 inputs, 0 to 7 are accepted and 8 is refused.
    if (index < 0 || index >= r->inputCount) return kAtemParamErr;
    // The index is translated through the table made while connecting, and the kit's own status is
    // returned.
    return r->mixEffectBlock->SetInt(property, r->inputs[index].inputId);
}

int32_t getInput(AtemSwitcher *r, uint32_t property, int64_t *inputId) {
    if (!r || !r->mixEffectBlock || !inputId) return kAtemParamErr;
    // The kit's status is not passed on: kAtemNoErr says that the arguments were good and the call
    // was made. The connected flag is not consulted either.
    r->mixEffectBlock->GetInt(property, inputId);
    return kAtemNoErr;
}

int32_t setInput(AtemSwitcher *r, uint32_t property, int64_t inputId) {
    if (!r || !r->mixEffectBlock) return kAtemParamErr;
    // As in getInput, the kit's status is not returned, in contrast to setInputByIndex.
    r->mixEffectBlock->SetInt(property, inputId);
    return kAtemNoErr;
}

using NameGetter = int32_t (SwitcherInput::*)(std::string *);

// The switcher's inputs in order; the first whose name (through get, as Mac
// Roman) equals text is selected for property.
int32_t setInputByName(AtemSwitcher *r, const char *text, NameGetter get, uint32_t property) {
    if (!r || !text || !r->mixEffectBlock || !r->switcher) return kAtemParamErr;
    // Asks the switcher for its inputs again and does not use the record's table, so a name
    // changed since connecting is found under its new form.
    std::vector<SwitcherInput *> inputs;
    if (!collect<SwitcherInputIterator>(r->switcher, kSwitcherIIDInputIterator, inputs)) return kAtemNotReadyErr;
    // Stays the answer when no name matches.
    int32_t status = kAtemNotReadyErr;
    for (SwitcherInput *input : inputs) {
        std::string name;
        if ((input->*get)(&name) < 0) continue;
        char buffer[256];
        // The name is converted and cut to 255 bytes before the comparison, so the host's text
        // must be Mac Roman as well and a longer name is compared by its beginning.
        copyCut(buffer, sizeof buffer, macRomanFromSwitcherText(name));
        int64_t id = 0;
        // An input whose name matches but whose id cannot be read is passed over and the search
        // goes on.
        if (std::strcmp(buffer, text) == 0 && input->GetInputId(&id) >= 0) {
            status = setInput(r, property, id);
            // Leaves by break, not return, so that the references below are given back.
            break;
        }
    }
    releaseAll(inputs);
    return status;
}

// The name of the input with the id, through get, into the host's buffer.
int32_t copyInputName(AtemSwitcher *r, int64_t inputId, char *buffer, int32_t size, NameGetter get) {
    if (!r || !buffer || size <= 0) return kAtemParamErr;
    // Emptied before anything can fail, so the host finds a valid string whatever happens after
    // this.
    buffer[0] = 0;
    if (!r->switcher) return kAtemNotReadyErr;
    std::vector<SwitcherInput *> inputs;
    if (!collect<SwitcherInputIterator>(r->switcher, kSwitcherIIDInputIterator, inputs)) return kAtemNotReadyErr;
    for (SwitcherInput *input : inputs) {
        int64_t id = 0;
        std::string name;
        // When no input has the id, or its name cannot be read, the result is still kAtemNoErr
        // with an empty buffer.
        if (input->GetInputId(&id) >= 0 && id == inputId && (input->*get)(&name) >= 0) {
            copyCut(buffer, size_t(size), macRomanFromSwitcherText(name));
            break;
        }
    }
    releaseAll(inputs);
    return kAtemNoErr;
}

int32_t copyProgramName(AtemSwitcher *r, char *buffer, int32_t size, NameGetter get) {
    int64_t id = 0;
    // If this fails the buffer has not been touched, as it is emptied only in copyInputName.
    if (int32_t status = getInput(r, kSwitcherPropertyProgramInput, &id)) return status;
    return copyInputName(r, id, buffer, size, get);
}

template <typename F> int32_t withPlayer(AtemSwitcher *r, int32_t player, F f) {
    if (int32_t status = checkState(r)) return status;
    // Players count from 0: with two of them, 2 is refused.
    if (player < 0 || player >= r->mediaPlayerCount || !r->mediaPlayers[player].player) return kAtemParamErr;
    return f(r->mediaPlayers[player].player);
}

template <typename F> int32_t withBlock(AtemSwitcher *r, F f) {
    // Unlike withPlayer this does not look at the connected flag, so after a lost connection the
    // command still goes to the kit and its status comes back.
    if (!r || !r->mixEffectBlock) return kAtemParamErr;
    return f(r->mixEffectBlock);
}

} // namespace

extern "C" {

int32_t initAtem(void) {
    std::lock_guard lock(discoveryMutex);
    // Repeated calls keep the first instance and are not counted, so a single freeAtem undoes them
    // all.
    if (!discovery) discovery = CreateSwitcherDiscoveryInstance();
    return discovery ? kAtemNoErr : kAtemNotReadyErr;
}

int32_t freeAtem(void) {
    std::lock_guard lock(discoveryMutex);
    // Records already connected are not touched; they hold references of their own and are ended
    // with disconnect.
    if (discovery) discovery->Release();
    discovery = nullptr;
    return kAtemNoErr;
}

int32_t disconnect(AtemSwitcher *r) {
    if (!r) return kAtemNoErr;
    if (SwitcherMonitor *monitor = switcherMonitorOf(r)) {
        // The order matters: the kit is first told to stop, detach then waits for a report under
        // way, and only after that is the record's reference given up. The switcher is null when
        // connectTo failed early, hence the test.
        if (r->switcher) r->switcher->RemoveCallback(monitor);
        monitor->detach();
        monitor->Release();
    }
    if (MixEffectBlockMonitor *monitor = blockMonitorOf(r)) {
        if (r->mixEffectBlock) r->mixEffectBlock->RemoveCallback(monitor);
        monitor->detach();
        monitor->Release();
    }
    // All pointers and counts are cleared as they are released, so a second disconnect finds
    // nothing to do. connectTo counts on this when it cleans up a record that is only partly
    // filled.
    r->switcherMonitor = r->mixEffectMonitor = nullptr;
    // Gives back the references fillMediaPlayers left in the table, before the table itself is
    // freed.
    for (int32_t i = 0; r->mediaPlayers && i < r->mediaPlayerCount; ++i)
        if (r->mediaPlayers[i].player) r->mediaPlayers[i].player->Release();
    std::free(r->mediaPlayers);
    r->mediaPlayers = nullptr;
    r->mediaPlayerCount = 0;
    if (r->mixEffectBlock) r->mixEffectBlock->Release();
    r->mixEffectBlock = nullptr;
    if (r->switcher) r->switcher->Release();
    r->switcher = nullptr;
    std::free(r->inputs);
    r->inputs = nullptr;
    r->inputCount = 0;
    // The two change flags keep their values.
    storeFlag(r->connected, 0u);
    return kAtemNoErr;
}

int32_t connectTo(const char *address, AtemSwitcher *r) {
    SwitcherDiscovery *d = currentDiscovery();
    // Tested first, so without initAtem the answer is kAtemNotReadyErr even for null arguments.
    if (!d) return kAtemNotReadyErr;
    if (!r || !address) return kAtemParamErr;
    // This reads the record's pointers, so a record must be zeroed before its first use; leftover
    // bytes would be taken for objects to release.
    disconnect(r); // a record holds one connection at a time
    r->switcherMonitor = static_cast<SwitcherCallback *>(new SwitcherMonitor(r));
    r->mixEffectMonitor = static_cast<SwitcherMixEffectBlockCallback *>(new MixEffectBlockMonitor(r));

    Switcher *switcher = nullptr;
    int32_t status = d->ConnectTo(address, &switcher);
    if (status < 0 || !switcher) {
        disconnect(r);
        // A kit that reports success but hands out no switcher is treated as not ready.
        return status < 0 ? status : kAtemNotReadyErr;
    }
    // Stored at once, so that each disconnect below releases it.
    r->switcher = switcher;

    std::vector<SwitcherMixEffectBlock *> blocks;
    if (!collect<SwitcherMixEffectBlockIterator>(switcher, kSwitcherIIDMixEffectBlockIterator, blocks) ||
        blocks.empty()) {
        disconnect(r);
        return kAtemNotReadyErr;
    }
    // Only the first block is used. It is taken off the list before the rest is released, and so
    // keeps its reference.
    r->mixEffectBlock = blocks.front();
    blocks.erase(blocks.begin());
    releaseAll(blocks);

    // Runs left to right, so the players are read only after the inputs succeeded, and status
    // holds the result of the step that failed.
    if ((status = fillInputs(r)) != kAtemNoErr || (status = fillMediaPlayers(r)) != kAtemNoErr) {
        disconnect(r);
        return status;
    }
    // Callbacks are added once both tables are filled, so no step that can fail comes after them.
    switcher->AddCallback(switcherMonitorOf(r));
    r->mixEffectBlock->AddCallback(blockMonitorOf(r));
    // Set last: until then checkState refuses the functions that need the tables.
    storeFlag(r->connected, 1u);
    return kAtemNoErr;
}

// Follows the flag, so it turns to 0 when the switcher reports a disconnect, even before the host
// calls disconnect. A null record counts as not connected.
int32_t isConnected(AtemSwitcher *r) { return r && loadFlag(r->connected) ? 1 : 0; }

int32_t getCurrentProgramId(AtemSwitcher *r, int64_t *id) { return getInput(r, kSwitcherPropertyProgramInput, id); }
int32_t getCurrentPreviewId(AtemSwitcher *r, int64_t *id) { return getInput(r, kSwitcherPropertyPreviewInput, id); }
int32_t setCurrentProgramId(AtemSwitcher *r, int64_t id) { return setInput(r, kSwitcherPropertyProgramInput, id); }
int32_t setCurrentPreviewId(AtemSwitcher *r, int64_t id) { return setInput(r, kSwitcherPropertyPreviewInput, id); }
// The index is the input's place in the record's table, not its id.
int32_t setIndCurrentProgram(AtemSwitcher *r, int32_t index) {
    return setInputByIndex(r, index, kSwitcherPropertyProgramInput);
}
int32_t setIndCurrentPreview(AtemSwitcher *r, int32_t index) {
    return setInputByIndex(r, index, kSwitcherPropertyPreviewInput);
}
int32_t setCurrentProgramByShortName(AtemSwitcher *r, const char *name) {
    return setInputByName(r, name, &SwitcherInput::GetShortName, kSwitcherPropertyProgramInput);
}
int32_t setCurrentPreviewByShortName(AtemSwitcher *r, const char *name) {
    return setInputByName(r, name, &SwitcherInput::GetShortName, kSwitcherPropertyPreviewInput);
}
int32_t setCurrentPreviewByName(AtemSwitcher *r, const char *name) {
    return setInputByName(r, name, &SwitcherInput::GetLongName, kSwitcherPropertyPreviewInput);
}

// Despite the word program, this takes the id of any input; getCurrentProgramName looks up the id
// on program by itself.
int32_t getProgramName(AtemSwitcher *r, int64_t id, char *buffer, int32_t size) {
    return copyInputName(r, id, buffer, size, &SwitcherInput::GetLongName);
}
int32_t getProgramShortName(AtemSwitcher *r, int64_t id, char *buffer, int32_t size) {
    return copyInputName(r, id, buffer, size, &SwitcherInput::GetShortName);
}
int32_t getCurrentProgramName(AtemSwitcher *r, char *buffer, int32_t size) {
    return copyProgramName(r, buffer, size, &SwitcherInput::GetLongName);
}
int32_t getCurrentProgramShortName(AtemSwitcher *r, char *buffer, int32_t size) {
    return copyProgramName(r, buffer, size, &SwitcherInput::GetShortName);
}

int32_t performCut(AtemSwitcher *r) {
    return withBlock(r, [](SwitcherMixEffectBlock *b) { return b->PerformCut(); });
}
int32_t performAutoTransition(AtemSwitcher *r) {
    return withBlock(r, [](SwitcherMixEffectBlock *b) { return b->PerformAutoTransition(); });
}
int32_t performFadeToBlack(AtemSwitcher *r) {
    return withBlock(r, [](SwitcherMixEffectBlock *b) { return b->PerformFadeToBlack(); });
}

int32_t setMediaPlayerPlaying(AtemSwitcher *r, int32_t player, int32_t playing) {
    // Only the lowest bit counts: 1 and 3 start the player, 0 and 2 stop it.
    return withPlayer(r, player, [=](SwitcherMediaPlayer *p) { return p->SetPlaying(playing & 1); });
}
int32_t setMediaPlayerLoop(AtemSwitcher *r, int32_t player, int32_t loop) {
    return withPlayer(r, player, [=](SwitcherMediaPlayer *p) { return p->SetLoop(loop & 1); });
}
int32_t setMediaPlayerSource(AtemSwitcher *r, int32_t player, int32_t sourceType, int32_t sourceIndex) {
    return withPlayer(r, player,
                      [=](SwitcherMediaPlayer *p) { return p->SetSource(uint32_t(sourceType), uint32_t(sourceIndex)); });
}
int32_t setMediaPlayerAtBeginning(AtemSwitcher *r, int32_t player) {
    return withPlayer(r, player, [](SwitcherMediaPlayer *p) { return p->SetAtBeginning(); });
}
int32_t setMediaPlayerClipFrame(AtemSwitcher *r, int32_t player, int32_t frame) {
    // The frame is converted in the same way, and the kit's status tells whether it was accepted.
    return withPlayer(r, player, [=](SwitcherMediaPlayer *p) { return p->SetClipFrame(uint32_t(frame)); });
}

} // extern "C"
