// The simulated switcher kit module: serves the switchers declared in the
// simulated-cards file, keeps a journal of what it was asked, and lets tests
// raise what a real switcher reports (a program change made on another panel,
// an input property change, the lost connection). Reports run on a thread of
// the kit's own, as the maker's kit calls its callbacks. Built as
// BMDSwitcherAPI.bundle; tests install it under their temporary system root.
#include "platform/devices/simulated/SimulatedKitJournal.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "platform/devices/ZUVSwitcherKit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zuv::devices;

namespace {

// One journal serves the whole module. It locks itself and calls nothing back, so lines can be
// added while a State's mutex is held.
zuv::devices::simulated::Journal journal;

// Spells a four-character code as text, highest byte first: 0x70676970 is shifted by 24, 16, 8 and
// 0 and gives "pgip". Journal lines use it for property ids and media source types.
std::string code(uint32_t c) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = char((c >> (24 - 8 * i)) & 0xff);
    return text;
}

// The interface objects below all derive from this and define no reference counting of their own.
template <typename Base> using Counted = SwitcherObject<Base, kSwitcherIIDUnknown>;

// Callbacks registered with an object: each held by a reference while it is
// registered and while a report runs.
template <typename C> class Callbacks {
  public:
    // Registrations nobody removed still own a reference, which is given back when the State or
    // InputState holding the list goes.
    ~Callbacks() {
        for (C *c : list_) c->Release();
    }
    // The list takes no lock itself; callers hold the State's mutex. A callback added twice is
    // listed twice with two references, and needs two removals.
    int32_t add(C *callback) {
        if (!callback) return kSwitcherInvalidArgument;
        callback->AddRef();
        list_.push_back(callback);
        return kSwitcherOK;
    }
    int32_t remove(C *callback) {
        // A null or unregistered callback is not found here, so it is refused without a Release
        // that no AddRef had matched.
        auto it = std::find(list_.begin(), list_.end(), callback);
        if (it == list_.end()) return kSwitcherInvalidArgument;
        // The entry goes before the reference does, since that Release may be the last one and the
        // list must not keep a pointer to a destroyed object.
        list_.erase(it);
        callback->Release();
        return kSwitcherOK;
    }
    // Answers a copy of the list with one extra reference per entry, which the caller must
    // release. The copy lets the caller drop the mutex before notifying, and a callback that
    // unregisters itself meanwhile stays alive until its report is over.
    std::vector<C *> referenced() const {
        for (C *c : list_) c->AddRef();
        return list_;
    }

  private:
    std::vector<C *> list_;
};

// The source type and index have no defaults: makeState gives them in braces, and the other
// members start as a stopped clip at frame 0.
struct PlayerState {
    uint32_t sourceType, sourceIndex;
    bool playing = false, loop = false, atBeginning = true;
    uint32_t frame = 0;
};

// Held through unique_ptr so that a growing inputs vector moves pointers only. Copying a Callbacks
// list would release its references twice, once for each copy destroyed.
struct InputState {
    zuv::SimulatedSwitcherInput declared;
    Callbacks<SwitcherInputCallback> callbacks;
};

// One switcher: shared by every object of a connection, and by the test hooks.
struct State {
    // Guards the members that change after makeState. It must be free while callbacks run, because
    // a callback may call back into the switcher.
    std::mutex mutex;
    std::string address, productName;
    // Only the transition commands look at this; properties can still be read and set after a
    // disconnect. Connecting again builds a new State, which starts out connected.
    bool connected = true;
    std::vector<std::unique_ptr<InputState>> inputs;
    // The entries makeState puts into these three maps decide which properties exist. Setters look
    // an id up and never insert one.
    std::map<uint32_t, int64_t> ints;
    std::map<uint32_t, double> floats;
    std::map<uint32_t, bool> flags;
    // The sizes are fixed in makeState, so an index handed out by an iterator stays valid for the
    // life of the State.
    std::vector<bool> keys, downstreamKeys;
    std::vector<PlayerState> players;
    Callbacks<SwitcherCallback> switcherCallbacks;
    Callbacks<SwitcherMixEffectBlockCallback> blockCallbacks;

    // Called with the mutex held, so the journal shows one switcher's changes in the order they
    // took effect.
    void note(const std::string &line) { journal.add(address + " " + line); }
};

// Guards the map only, not the States it points to.
std::mutex registryMutex;
std::map<std::string, std::weak_ptr<State>> registry; // the switchers connected now

// Answers an owning pointer, so the State outlives the hook that asked even if the client lets go
// of its last object meanwhile. An entry whose State has died remains in the map, but lock() then
// yields null, the same answer as for an unknown address.
std::shared_ptr<State> connectedSwitcher(const char *address) {
    std::lock_guard lock(registryMutex);
    auto it = registry.find(address ? address : "");
    return it == registry.end() ? nullptr : it->second.lock();
}

// Runs a report on a thread of the kit's and waits for it.
template <typename F> void report(F f) { std::thread(std::move(f)).join(); }

// A view of one input by its index. Several Input objects may stand for the same input; they share
// its names, port type and callbacks through the State.
class Input final : public Counted<SwitcherInput> {
  public:
    Input(std::shared_ptr<State> s, size_t i) : s_(std::move(s)), i_(i) {}
    int32_t GetLongName(std::string *name) override { return text(name, &zuv::SimulatedSwitcherInput::longName); }
    int32_t GetShortName(std::string *name) override { return text(name, &zuv::SimulatedSwitcherInput::shortName); }
    // Needs no lock: the id is written in makeState, before the State is shared, and not
    // afterwards. The port type, by contrast, can be changed by a test hook.
    int32_t GetInputId(int64_t *id) override {
        if (!id) return kSwitcherInvalidArgument;
        *id = s_->inputs[i_]->declared.id;
        return kSwitcherOK;
    }
    int32_t GetInt(uint32_t propertyId, int64_t *value) override {
        if (!value) return kSwitcherInvalidArgument;
        // The port type is the one property an input has here. Any other id gives kSwitcherFail,
        // where a mix-effect block answers kSwitcherInvalidArgument.
        if (propertyId != kSwitcherInputPropertyPortType) return kSwitcherFail;
        std::lock_guard lock(s_->mutex);
        *value = s_->inputs[i_]->declared.portType;
        return kSwitcherOK;
    }
    int32_t AddCallback(SwitcherInputCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->inputs[i_]->callbacks.add(callback);
    }
    int32_t RemoveCallback(SwitcherInputCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->inputs[i_]->callbacks.remove(callback);
    }

  private:
    // Both name getters come here; the member pointer picks the string to copy.
    int32_t text(std::string *out, std::string zuv::SimulatedSwitcherInput::*field) {
        if (!out) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *out = s_->inputs[i_]->declared.*field;
        return kSwitcherOK;
    }
    std::shared_ptr<State> s_;
    size_t i_;
};

// An upstream or a downstream key: its on-air flag in the switcher's list of that kind.
template <typename Base, std::vector<bool> State::*List> class OnAirKey final : public Counted<Base> {
  public:
    OnAirKey(std::shared_ptr<State> s, size_t i) : s_(std::move(s)), i_(i) {}
    int32_t GetOnAir(bool *onAir) override {
        if (!onAir) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *onAir = ((*s_).*List)[i_];
        return kSwitcherOK;
    }
    int32_t SetOnAir(bool onAir) override {
        std::lock_guard lock(s_->mutex);
        ((*s_).*List)[i_] = onAir;
        // Indexes count from 0 but the journal counts from 1: switching on the upstream key with
        // i_ 0 adds the switcher's address and "key 1 on".
        s_->note(std::string(List == &State::keys ? "key " : "downstream key ") + std::to_string(i_ + 1) +
                 (onAir ? " on" : " off"));
        return kSwitcherOK;
    }

  private:
    std::shared_ptr<State> s_;
    size_t i_;
};
using Key = OnAirKey<SwitcherKey, &State::keys>;
using DownstreamKey = OnAirKey<SwitcherDownstreamKey, &State::downstreamKeys>;

// Holds settings only. Nothing advances the frame while a player is playing; it moves only through
// SetClipFrame and SetAtBeginning.
class MediaPlayer final : public Counted<SwitcherMediaPlayer> {
  public:
    MediaPlayer(std::shared_ptr<State> s, size_t i) : s_(std::move(s)), i_(i) {}
    int32_t GetSource(uint32_t *sourceType, uint32_t *sourceIndex) override {
        if (!sourceType || !sourceIndex) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *sourceType = player().sourceType;
        *sourceIndex = player().sourceIndex;
        return kSwitcherOK;
    }
    int32_t SetSource(uint32_t sourceType, uint32_t sourceIndex) override {
        // Only the type is checked. The index is stored and journaled as given, whatever the
        // number.
        if (sourceType != kSwitcherMediaPlayerSourceStill && sourceType != kSwitcherMediaPlayerSourceClip)
            return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        player().sourceType = sourceType;
        player().sourceIndex = sourceIndex;
        note("source " + code(sourceType) + " " + std::to_string(sourceIndex));
        return kSwitcherOK;
    }
    int32_t GetPlaying(bool *playing) override { return get(playing, &PlayerState::playing); }
    int32_t SetPlaying(bool playing) override { return set(&PlayerState::playing, playing, "playing"); }
    int32_t GetLoop(bool *loop) override { return get(loop, &PlayerState::loop); }
    int32_t SetLoop(bool loop) override { return set(&PlayerState::loop, loop, "loop"); }
    int32_t GetAtBeginning(bool *atBeginning) override { return get(atBeginning, &PlayerState::atBeginning); }
    // Sets the frame along with the flag, as SetClipFrame does, so that atBeginning is true
    // exactly when the frame is 0.
    int32_t SetAtBeginning() override {
        std::lock_guard lock(s_->mutex);
        player().atBeginning = true;
        player().frame = 0;
        note("at beginning");
        return kSwitcherOK;
    }
    int32_t GetClipFrame(uint32_t *frame) override {
        if (!frame) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *frame = player().frame;
        return kSwitcherOK;
    }
    int32_t SetClipFrame(uint32_t frame) override {
        std::lock_guard lock(s_->mutex);
        player().frame = frame;
        // Frame 12 clears the flag and frame 0 sets it again, just as SetAtBeginning would.
        player().atBeginning = frame == 0;
        note("clip frame " + std::to_string(frame));
        return kSwitcherOK;
    }

  private:
    // Answers a reference into the shared State, so it is used only with the mutex held. The same
    // goes for note below.
    PlayerState &player() { return s_->players[i_]; }
    void note(const std::string &what) { s_->note("media player " + std::to_string(i_ + 1) + " " + what); }
    int32_t get(bool *out, bool PlayerState::*field) {
        if (!out) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *out = player().*field;
        return kSwitcherOK;
    }
    // Serves playing and loop, with what as the word in the journal: SetLoop(true) on the first
    // player adds "media player 1 loop on" after the address.
    int32_t set(bool PlayerState::*field, bool value, const char *what) {
        std::lock_guard lock(s_->mutex);
        player().*field = value;
        note(std::string(what) + (value ? " on" : " off"));
        return kSwitcherOK;
    }
    std::shared_ptr<State> s_;
    size_t i_;
};

// An iterator over count objects made by make(state, index).
template <typename Interface, typename Object, typename Element> class Iterator final : public Counted<Interface> {
  public:
    Iterator(std::shared_ptr<State> s, size_t count) : s_(std::move(s)), count_(count) {}
    // The element is cleared first, so it is null at the end of the walk. With a count of 2, the
    // calls give objects 0 and 1, then kSwitcherFalse and null. Each call makes a new object, so
    // two walks give different objects over the same state.
    int32_t Next(Element **element) override {
        if (!element) return kSwitcherInvalidArgument;
        *element = nullptr;
        if (next_ >= count_) return kSwitcherFalse;
        *element = new Object(s_, next_++);
        return kSwitcherOK;
    }

  private:
    std::shared_ptr<State> s_;
    // The count is taken when the iterator is made.
    size_t count_, next_ = 0;
};

// The single block of a switcher. Its setters store and journal a value but do not notify the
// block's callbacks; those hear only of changes made through
// ZUVSimulatedSwitcher_changeBlockProperty.
class MixEffectBlock final : public Counted<SwitcherMixEffectBlock> {
  public:
    // The index is unused and is there because Iterator constructs each object from a state and an
    // index.
    MixEffectBlock(std::shared_ptr<State> s, size_t) : s_(std::move(s)) {}
    int32_t GetInt(uint32_t p, int64_t *value) override { return get(s_->ints, p, value); }
    int32_t SetInt(uint32_t p, int64_t value) override {
        return set(s_->ints, p, value, "int " + code(p) + " " + std::to_string(value));
    }
    int32_t GetFloat(uint32_t p, double *value) override { return get(s_->floats, p, value); }
    int32_t SetFloat(uint32_t p, double value) override {
        // The journal gets four decimals, so 0.33333 is noted as 0.3333 while the State keeps the
        // value as given. snprintf cuts a longer text to fit the buffer.
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        return set(s_->floats, p, value, "float " + code(p) + " " + text);
    }
    int32_t GetFlag(uint32_t p, bool *value) override { return get(s_->flags, p, value); }
    int32_t SetFlag(uint32_t p, bool value) override {
        return set(s_->flags, p, value, "flag " + code(p) + (value ? " 1" : " 0"));
    }
    int32_t PerformCut() override { return perform("cut"); }
    int32_t PerformAutoTransition() override { return perform("auto"); }
    int32_t PerformFadeToBlack() override { return perform("fade to black"); }
    // The iterator is cast to its interface before it becomes a void pointer, because the caller
    // can only cast back to that interface. Keys belong to the block, so their iterator is made
    // here and not by SimulatedSwitcher.
    int32_t CreateIterator(SwitcherIID iid, void **iterator) override {
        if (!iterator) return kSwitcherInvalidArgument;
        *iterator = nullptr;
        if (iid != kSwitcherIIDKeyIterator) return kSwitcherNoInterface;
        std::lock_guard lock(s_->mutex);
        *iterator = static_cast<SwitcherKeyIterator *>(
            new Iterator<SwitcherKeyIterator, Key, SwitcherKey>(s_, s_->keys.size()));
        return kSwitcherOK;
    }
    int32_t AddCallback(SwitcherMixEffectBlockCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->blockCallbacks.add(callback);
    }
    int32_t RemoveCallback(SwitcherMixEffectBlockCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->blockCallbacks.remove(callback);
    }

  private:
    // An id that is not in the map is refused and leaves the caller's value untouched.
    template <typename T> int32_t get(std::map<uint32_t, T> &values, uint32_t p, T *value) {
        if (!value) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        auto it = values.find(p);
        if (it == values.end()) return kSwitcherInvalidArgument;
        *value = it->second;
        return kSwitcherOK;
    }
    template <typename T> int32_t set(std::map<uint32_t, T> &values, uint32_t p, T value, const std::string &line) {
        std::lock_guard lock(s_->mutex);
        auto it = values.find(p);
        // A refused property leaves no journal line, so the lines with int, float or flag tell
        // only of values that were stored.
        if (it == values.end()) return kSwitcherInvalidArgument;
        it->second = value;
        s_->note(line);
        return kSwitcherOK;
    }
    // The command is journaled even after a disconnect, and only then fails. It changes no
    // property: after a cut, the program and preview inputs read as before.
    int32_t perform(const char *what) {
        std::lock_guard lock(s_->mutex);
        s_->note(what);
        return s_->connected ? kSwitcherOK : kSwitcherFail;
    }
    std::shared_ptr<State> s_;
};

class SimulatedSwitcher final : public Counted<Switcher> {
  public:
    explicit SimulatedSwitcher(std::shared_ptr<State> s) : s_(std::move(s)) {}
    int32_t GetProductName(std::string *name) override {
        if (!name) return kSwitcherInvalidArgument;
        std::lock_guard lock(s_->mutex);
        *name = s_->productName;
        return kSwitcherOK;
    }
    int32_t AddCallback(SwitcherCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->switcherCallbacks.add(callback);
    }
    int32_t RemoveCallback(SwitcherCallback *callback) override {
        std::lock_guard lock(s_->mutex);
        return s_->switcherCallbacks.remove(callback);
    }
    // The output is cleared first, so an unknown iid answers kSwitcherNoInterface with a null
    // iterator. The mutex is held while the sizes are read; the iterators' constructors take no
    // lock themselves.
    int32_t CreateIterator(SwitcherIID iid, void **iterator) override {
        if (!iterator) return kSwitcherInvalidArgument;
        *iterator = nullptr;
        std::lock_guard lock(s_->mutex);
        switch (iid) {
        case kSwitcherIIDInputIterator:
            *iterator = static_cast<SwitcherInputIterator *>(
                new Iterator<SwitcherInputIterator, Input, SwitcherInput>(s_, s_->inputs.size()));
            return kSwitcherOK;
        case kSwitcherIIDMixEffectBlockIterator:
            *iterator = static_cast<SwitcherMixEffectBlockIterator *>(
                new Iterator<SwitcherMixEffectBlockIterator, MixEffectBlock, SwitcherMixEffectBlock>(s_, 1));
            return kSwitcherOK;
        case kSwitcherIIDDownstreamKeyIterator:
            *iterator = static_cast<SwitcherDownstreamKeyIterator *>(
                new Iterator<SwitcherDownstreamKeyIterator, DownstreamKey, SwitcherDownstreamKey>(
                    s_, s_->downstreamKeys.size()));
            return kSwitcherOK;
        case kSwitcherIIDMediaPlayerIterator:
            *iterator = static_cast<SwitcherMediaPlayerIterator *>(
                new Iterator<SwitcherMediaPlayerIterator, MediaPlayer, SwitcherMediaPlayer>(s_, s_->players.size()));
            return kSwitcherOK;
        }
        return kSwitcherNoInterface;
    }

  private:
    std::shared_ptr<State> s_;
};

// Works without the lock, since nobody else can see the State until ConnectTo registers it.
std::shared_ptr<State> makeState(const zuv::SimulatedSwitcher &declared) {
    auto s = std::make_shared<State>();
    s->address = declared.address;
    s->productName = declared.productName;
    for (const auto &input : declared.inputs) {
        s->inputs.push_back(std::make_unique<InputState>());
        s->inputs.back()->declared = input;
    }
    // Program starts on the first input and preview on the second: ids 1 and 2 give program 1,
    // preview 2. A single input with id 5 is on both, and without inputs both read 0.
    const int64_t first = declared.inputs.empty() ? 0 : declared.inputs[0].id;
    s->ints = {{kSwitcherPropertyProgramInput, first},
               {kSwitcherPropertyPreviewInput, declared.inputs.size() > 1 ? declared.inputs[1].id : first},
               {kSwitcherPropertyTransitionFramesRemaining, 0}};
    s->floats = {{kSwitcherPropertyTransitionPosition, 0.0}};
    s->flags = {{kSwitcherPropertyInTransition, false}, {kSwitcherPropertyFadeToBlackFullyBlack, false}};
    // Every key starts off air.
    s->keys.assign(declared.keys, false);
    s->downstreamKeys.assign(declared.downstreamKeys, false);
    for (const auto &p : declared.mediaPlayers)
        s->players.push_back({p.clip ? kSwitcherMediaPlayerSourceClip : kSwitcherMediaPlayerSourceStill,
                              p.sourceIndex});
    return s;
}

// The journal lines written on construction and destruction let a test see whether the client
// released its discovery object.
class Discovery final : public Counted<SwitcherDiscovery> {
  public:
    Discovery() { journal.add("discovery"); }
    ~Discovery() override { journal.add("discovery released"); }
    int32_t ConnectTo(const char *address, Switcher **switcher) override {
        if (!address || !switcher) return kSwitcherInvalidArgument;
        *switcher = nullptr;
        // Noted before the lookup, so attempts at undeclared addresses appear in the journal too.
        journal.add("connect " + std::string(address));
        for (const zuv::SimulatedSwitcher &declared : zuv::simulatedSwitchers()) {
            if (declared.address != address) continue;
            // Each connection gets a State of its own with the declared starting values; nothing
            // carries over from an earlier one.
            std::shared_ptr<State> s = makeState(declared);
            {
                std::lock_guard lock(registryMutex);
                // The registry holds a weak pointer, so it does not keep a released switcher
                // alive. A second connection to the address replaces the entry: the test hooks
                // then reach the newer State, while the older objects go on with theirs. This has
                // to come before s is moved into the switcher, which leaves it null.
                registry[declared.address] = s;
            }
            *switcher = new SimulatedSwitcher(std::move(s));
            return kSwitcherOK;
        }
        return kSwitcherFail;
    }
};

} // namespace

// C linkage keeps the names unmangled so they can be looked up by name in the loaded module, and
// default visibility exports them even when the module is built with hidden symbols.
#define SIMULATED_EXPORT extern "C" __attribute__((visibility("default")))

SIMULATED_EXPORT SwitcherDiscovery *CreateSwitcherDiscoveryInstance() { return new Discovery(); }

// What the kit was asked, one line each; answers the full length and copies
// what fits (zero-terminated).
SIMULATED_EXPORT size_t ZUVSimulatedSwitcher_journal(char *buffer, size_t size) { return journal.copy(buffer, size); }

// Another panel sets an integer property of the first mix-effect block (the
// program input 'pgip', say): the block's callbacks hear of it. 0, or -1 when
// no switcher at that address is connected or it has no such property.
SIMULATED_EXPORT int ZUVSimulatedSwitcher_changeBlockProperty(const char *address, uint32_t propertyId, int64_t value) {
    std::shared_ptr<State> s = connectedSwitcher(address);
    if (!s) return -1;
    std::vector<SwitcherMixEffectBlockCallback *> callbacks;
    {
        // The new value is stored before the callbacks run, so one that reads the property back
        // gets it. The lock ends with this scope, before report. Unlike SetInt, this leaves no
        // journal line.
        std::lock_guard lock(s->mutex);
        auto it = s->ints.find(propertyId);
        if (it == s->ints.end()) return -1;
        it->second = value;
        callbacks = s->blockCallbacks.referenced();
    }
    report([&] {
        for (auto *c : callbacks) {
            c->Notify(kSwitcherEventPropertyChanged, propertyId);
            // Gives back the reference that referenced() took for this report; the registration
            // keeps its own.
            c->Release();
        }
    });
    return 0;
}

// An input's property changes (its port type 'prtp' takes value): the
// input's callbacks hear of it. 0, or -1 without such a switcher or input.
SIMULATED_EXPORT int ZUVSimulatedSwitcher_changeInputProperty(const char *address, uint32_t inputIndex,
                                                              uint32_t propertyId, int64_t value) {
    std::shared_ptr<State> s = connectedSwitcher(address);
    if (!s) return -1;
    std::vector<SwitcherInputCallback *> callbacks;
    {
        std::lock_guard lock(s->mutex);
        // The index counts from 0 in declared order, and is not the input's id.
        if (inputIndex >= s->inputs.size()) return -1;
        // The port type keeps the low 32 bits of value. For another property nothing is stored,
        // yet the callbacks are still notified with its id.
        if (propertyId == kSwitcherInputPropertyPortType) s->inputs[inputIndex]->declared.portType = uint32_t(value);
        callbacks = s->inputs[inputIndex]->callbacks.referenced();
    }
    report([&] {
        for (auto *c : callbacks) {
            c->Notify(kSwitcherEventPropertyChanged, propertyId);
            c->Release();
        }
    });
    return 0;
}

// The switcher goes away: its callbacks hear the disconnected event and its
// transitions fail from then on. 0, or -1 without such a switcher.
SIMULATED_EXPORT int ZUVSimulatedSwitcher_disconnect(const char *address) {
    std::shared_ptr<State> s = connectedSwitcher(address);
    if (!s) return -1;
    std::vector<SwitcherCallback *> callbacks;
    {
        std::lock_guard lock(s->mutex);
        // Cleared before the callbacks run, so a transition tried from inside one already fails.
        // The registry entry stays, and the other hooks still find the switcher while a client
        // holds it.
        s->connected = false;
        s->note("disconnected");
        callbacks = s->switcherCallbacks.referenced();
    }
    report([&] {
        for (auto *c : callbacks) {
            c->Notify(kSwitcherEventDisconnected);
            c->Release();
        }
    });
    return 0;
}
