// The "Blackmagic ATEM" bundle: one production switcher per instance, through
// the maker's switcher kit. Selectors run on the caller's thread; the kit
// reports property changes of the inputs and of the first mix-effect block to
// the monitors on its own threads, and they pass them to the host's callback
// and the observer instance. A monitor reaches its instance only through the
// instance's guard, which 'conn' and 'tpfi' detach, so a monitor still held by
// the kit after its connection is gone reports nothing.
#include "core/plugin/interfaces/SwitcherPlugIn.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"
#include "platform/devices/ZUVSwitcherKit.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zuv::plugin;
using namespace zuv::devices;

namespace {

// What monitors of an instance share with it: the instance while it can be
// reported to, and the lock that reports, 'scba', 'sobs', 'conn' and 'tpfi'
// take.
struct Guard {
    // The mutex is not recursive and is held while the callback and the observer run. Neither may
    // therefore set the callback or the observer of the same instance, or free it, from inside a
    // report on that thread: each of those takes this lock again.
    std::mutex mutex;
    // Null means detached: GuardHold::report then returns before it touches any instance memory.
    // initInstance sets the pointer and freeInstance clears it under the lock.
    ZUVPlugInEntry *instance = nullptr;
};

class InputMonitor;

// The instance's list of input monitors, with the guard the monitors share.
struct InputMonitorList {
    // Shared ownership lets the guard outlive this list. freeInstance deletes the list, but a
    // monitor that still has references keeps its copy, so a late Notify can still lock the mutex
    // and find the instance gone.
    std::shared_ptr<Guard> guard = std::make_shared<Guard>();
    // The list owns one reference to each monitor, and through the monitor one to its input.
    // disconnectSwitcher gives both back. A monitor's place in the vector is the index it reports,
    // so the order must stay that in which the kit hands out the inputs.
    std::vector<InputMonitor *> monitors;
};

class SwitcherMonitor;
class MixEffectBlockMonitor;

// The instance's private block, zeroed by initInstance rather than constructed, which is why it
// holds raw pointers and keeps the list with its shared_ptr behind one. Reports touch callback,
// userData, event and observer, and those are the fields the guard's lock covers; selectors use
// the kit pointers without taking it.
struct Locals {
    SwitcherPlugInCallback callback;
    void *userData;
    // One record serves all monitors of the instance. It is filled and handed out under the same
    // lock, so a receiver sees it unchanged for the length of its call, but must copy what it
    // wants to keep.
    SwitcherEventRecord event;
    ZUVPlugInEntry *observer;
    SwitcherDiscovery *discovery;
    Switcher *switcher;
    SwitcherMonitor *switcherMonitor;
    // Allocated by the engine's allocator in connectTo, and so given back through
    // ZUVPlugInEngine_memFree, not delete. 'getName' hands out this very pointer.
    char *deviceName;
    SwitcherMixEffectBlock *block;
    InputMonitorList *inputMonitors;
    MixEffectBlockMonitor *blockMonitor;
    SwitcherDownstreamKey *downstreamKeys[2];
    SwitcherMediaPlayer *mediaPlayers[2];
};
// The numbers pin the layout: two pointers take bytes 0 to 15, the event record 16 to 39, and the
// twelve pointers from observer on fill 40 to 135. A field added, moved or resized stops the build
// here.
static_assert(sizeof(Locals) == 136 && offsetof(Locals, event) == 16 && offsetof(Locals, observer) == 40);

Locals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<Locals>(entry);
}

// Called with the guard held and the instance present: the change goes to
// the callback, then to the observer.
void reportChange(ZUVPlugInEntry *instance) {
    // A failure of the callback is reported to the engine and does not keep the observer from
    // being called. Nothing goes back to the monitor, so the kit is told kSwitcherOK either way.
    Locals *l = localsOf(instance);
    if (l->callback) {
        const ZUVErr err = l->callback(instance, &l->event, l->userData);
        if (int32_t(err) < 0) ZUV_REPORT(instance->m_engine, instance, err, 0);
    }
    if (l->observer) {
        // The observer gets its own copy of the event, together with the reporting instance as
        // caller, so that one observer can tell several switchers apart.
        Block<SwitcherEventRecord> block;
        block.p = l->event;
        block.caller = instance;
        const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(
            instance->m_engine, instance, l->observer, kSwitcherObserveATEM, reinterpret_cast<ZUVPlugInParams *>(&block));
        if (int32_t(err) < 0) ZUV_REPORT(instance->m_engine, instance, err, 0);
    }
}

// A monitor's way to its instance.
class GuardHold {
  public:
    explicit GuardHold(std::shared_ptr<Guard> guard) : guard_(std::move(guard)) {}
    // setEvent runs after the lock is taken and the instance is known to be there, because it
    // writes into the instance's locals. Filling the event and delivering it under one lock keeps
    // two kit threads from mixing their changes in the shared record.
    template <typename F> void report(F setEvent) {
        std::lock_guard lock(guard_->mutex);
        if (!guard_->instance) return;
        setEvent(localsOf(guard_->instance)->event);
        reportChange(guard_->instance);
    }

  private:
    std::shared_ptr<Guard> guard_;
};

// Switcher events are not acted on.
class SwitcherMonitor final : public SwitcherObject<SwitcherCallback, kSwitcherIIDCallback> {
  public:
    // The monitor is registered all the same, and disconnectSwitcher removes and releases it like
    // the others.
    int32_t Notify(uint32_t) override { return kSwitcherOK; }
};

// Ties one input to its zero-based place in the list and turns the kit's property changes into
// events. It does not release the input itself: disconnectSwitcher fetches it through input() and
// does so.
class InputMonitor final : public SwitcherObject<SwitcherInputCallback, kSwitcherIIDInputCallback> {
  public:
    InputMonitor(SwitcherInput *input, std::shared_ptr<Guard> guard, int32_t index)
        : input_(input), hold_(std::move(guard)), index_(index) {}
    int32_t Notify(uint32_t eventType, uint32_t propertyId) override {
        if (eventType != kSwitcherEventPropertyChanged) return kSwitcherOK;
        hold_.report([&](SwitcherEventRecord &e) {
            // Only the input fields are set. The mix-effect field keeps whatever an earlier event
            // left in it, so a receiver must look at m_event before it reads the rest.
            e.m_event = kSwitcherEventInputPropertyChanged;
            // This is the position in the kit's enumeration, 0 for the first input, and not the
            // 64-bit id that getInputID returns. The two must not be used for each other.
            e.m_input_id = index_;
            e.m_input_property = int32_t(propertyId);
        });
        return kSwitcherOK;
    }
    SwitcherInput *input() const { return input_; }

  private:
    SwitcherInput *input_; // the reference the monitor keeps
    GuardHold hold_;
    int32_t index_;
};

// The counterpart of InputMonitor for the one block the instance uses. It carries no index and
// needs no pointer to the block, since the locals hold that reference.
class MixEffectBlockMonitor final
    : public SwitcherObject<SwitcherMixEffectBlockCallback, kSwitcherIIDMixEffectBlockCallback> {
  public:
    explicit MixEffectBlockMonitor(std::shared_ptr<Guard> guard) : hold_(std::move(guard)) {}
    int32_t Notify(uint32_t eventType, uint32_t propertyId) override {
        if (eventType != kSwitcherEventPropertyChanged) return kSwitcherOK;
        hold_.report([&](SwitcherEventRecord &e) {
            e.m_event = kSwitcherEventMixEffectBlockPropertyChanged;
            // The input fields of the shared record are left as they were and mean nothing for
            // this event.
            e.m_mixeffectblock_property = int32_t(propertyId);
        });
        return kSwitcherOK;
    }

  private:
    GuardHold hold_;
};

// Nulling the pointer after the release makes teardown repeatable: disconnectSwitcher can run on
// an instance that never connected, connected halfway or was already disconnected, and no
// reference is given back twice.
template <typename T> void release(T *&object) {
    if (object) object->Release();
    object = nullptr;
}

// Lets go of the connection. The kit takes no report to a removed monitor,
// and one already running finishes before this returns (it holds the guard).
void disconnectSwitcher(ZUVPlugInEntry *entry, Locals *l) {
    for (auto *&player : l->mediaPlayers) release(player);
    for (auto *&key : l->downstreamKeys) release(key);
    // Removal needs the live switcher, so it comes before the switcher's release. The same order
    // holds below for the inputs and the block: remove the callback, then drop the object, then
    // the monitor.
    if (l->switcherMonitor && l->switcher) l->switcher->RemoveCallback(l->switcherMonitor);
    release(l->switcher);
    release(l->switcherMonitor);
    if (l->inputMonitors) {
        for (InputMonitor *monitor : l->inputMonitors->monitors) {
            // The pointer is fetched first because the monitor holds the list's only copy of it,
            // and the monitor may be gone after its Release.
            SwitcherInput *input = monitor->input();
            input->RemoveCallback(monitor);
            input->Release();
            monitor->Release();
        }
        l->inputMonitors->monitors.clear();
    }
    if (l->blockMonitor && l->block) l->block->RemoveCallback(l->blockMonitor);
    release(l->block);
    release(l->blockMonitor);
    if (l->deviceName) ZUVPlugInEngine_memFree(entry, l->deviceName);
    l->deviceName = nullptr;
}

// The first object an iterator of the owner hands out; null at the end.
template <typename Iterator, typename Element, typename Owner>
int32_t firstOf(Owner *owner, SwitcherIID iid, Element **element, Iterator **keep = nullptr) {
    *element = nullptr;
    void *made = nullptr;
    const int32_t status = owner->CreateIterator(iid, &made);
    // A non-negative status without an object is turned into kSwitcherFail, so that a caller which
    // looks only at the status does not take a missing iterator for success.
    if (status < 0 || !made) return status < 0 ? status : kSwitcherFail;
    auto *iterator = static_cast<Iterator *>(made);
    const int32_t next = iterator->Next(element);
    if (keep) {
        *keep = iterator;
    } else {
        iterator->Release();
    }
    // The status of Next is passed on as it is. A non-negative value other than kSwitcherOK is
    // possible, so connectTo compares with kSwitcherOK and also checks the element.
    return next;
}

// Fills two slots from one iterator, whose type is picked from the slot type: media players get
// the media player iterator, anything else the downstream key iterator. A third slot type would
// need its own branch. The slots must be null on entry, as disconnectSwitcher leaves them, or
// their references would be lost.
void takeTwo(ZUVPlugInEntry *entry, Switcher *switcher, SwitcherIID iid, auto *(&slots)[2], const char *iteratorFailure,
             const char *firstFailure, const char *secondFailure) {
    using Element = std::remove_pointer_t<std::remove_reference_t<decltype(slots[0])>>;
    using Iterator = std::conditional_t<std::is_same_v<Element, SwitcherMediaPlayer>, SwitcherMediaPlayerIterator,
                                        SwitcherDownstreamKeyIterator>;
    void *made = nullptr;
    if (switcher->CreateIterator(iid, &made) < 0 || !made) {
        ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogError, iteratorFailure);
        return;
    }
    auto *iterator = static_cast<Iterator *>(made);
    // A switcher with fewer than two such objects still connects. The gap is only logged, and the
    // selectors that use a slot check it for null.
    if (iterator->Next(&slots[0]) != kSwitcherOK) ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogError, firstFailure);
    if (iterator->Next(&slots[1]) != kSwitcherOK) ZUVPlugInEngine_logPlugInMessage(entry, kZUVLogError, secondFailure);
    iterator->Release();
}

// Replaces the current connection with a new one, built up in the order switcher, name, monitors,
// block, keys and players. A failure on the way leaves the parts made so far in the locals; the
// next connect or freeInstance releases them. Until the block is there ready() is false, so
// property access is refused after such a failure.
ZUVErr connectTo(ZUVPlugInEntry *entry, Locals *l, ZUVPlugInParams *params) {
    if (!l->discovery) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    const auto p = readParam<SwitcherConnectToParams>(params, 0);
    if (!p.m_address) return ZUVPLUGIN_PARAM_ERR;
    // The address is copied before the old connection goes, because disconnectSwitcher frees the
    // device name and a caller could pass in the pointer it got from 'getName'.
    const std::string address(p.m_address);
    // The old connection is given up before the new one is tried, so a failed attempt leaves the
    // instance disconnected, not on its former switcher.
    disconnectSwitcher(entry, l);

    Switcher *switcher = nullptr;
    if (l->discovery->ConnectTo(address.c_str(), &switcher) < 0 || !switcher) {
        // Covers a kit that reports failure and still hands out an object; release ignores null.
        release(switcher);
        return ZUVPLUGIN_CONNECT_ERR;
    }
    l->switcher = switcher;

    std::string product;
    if (switcher->GetProductName(&product) < 0) return ZUVPLUGIN_DEVICE_FAILED_ERR;
    const std::string name = macRomanFromSwitcherText(product);
    void *memory = nullptr;
    // The extra byte is for the terminating zero, which the memcpy below takes along from c_str().
    // An empty product name thus becomes an empty string, not a null pointer.
    if (ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(name.size() + 1), &memory, __FILE__, __LINE__))
        return err;
    std::memcpy(memory, name.c_str(), name.size() + 1);
    l->deviceName = static_cast<char *>(memory);

    l->switcherMonitor = new SwitcherMonitor();
    switcher->AddCallback(l->switcherMonitor);

    const std::shared_ptr<Guard> &guard = l->inputMonitors->guard;
    void *made = nullptr;
    // Input monitoring is optional: without an iterator the list stays empty and the connection
    // goes on, whereas a missing mix-effect block below fails the call.
    if (switcher->CreateIterator(kSwitcherIIDInputIterator, &made) >= 0 && made) {
        auto *inputs = static_cast<SwitcherInputIterator *>(made);
        SwitcherInput *input = nullptr;
        while (inputs->Next(&input) == kSwitcherOK && input) {
            // The size is read before the push, so the first input gets index 0. The reference
            // from Next is not released in this loop, since the monitor's entry in the list now
            // stands for it.
            auto *monitor = new InputMonitor(input, guard, int32_t(l->inputMonitors->monitors.size()));
            l->inputMonitors->monitors.push_back(monitor);
            input->AddCallback(monitor);
        }
        inputs->Release();
    }

    // Only the first mix-effect block is used. All transition, cut and upstream key selectors act
    // on it, even if the switcher has more.
    if (firstOf<SwitcherMixEffectBlockIterator>(switcher, kSwitcherIIDMixEffectBlockIterator, &l->block) !=
            kSwitcherOK ||
        !l->block)
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    l->blockMonitor = new MixEffectBlockMonitor(guard);
    l->block->AddCallback(l->blockMonitor);

    takeTwo(entry, switcher, kSwitcherIIDDownstreamKeyIterator, l->downstreamKeys,
            "failed to create downstream key iterator", "failed to create downstream key #1",
            "failed to create downstream key #2");
    takeTwo(entry, switcher, kSwitcherIIDMediaPlayerIterator, l->mediaPlayers, "failed to create media player iterator",
            "failed to create media player #1", "failed to create media player #2");
    return ZUVPLUGIN_NOERR;
}

// True once connectTo has got as far as the block. The name, monitors, keys and players are not
// part of the test: the last two have their own null checks.
bool ready(const Locals *l) { return l->discovery && l->switcher && l->block; }

// Any non-negative status counts as success here. The loops over iterators are stricter and go on
// only while Next gives exactly kSwitcherOK.
ZUVErr fromKit(int32_t result) { return result < 0 ? ZUVPLUGIN_DEVICE_FAILED_ERR : ZUVPLUGIN_NOERR; }

// The property access selectors: read or write one property of the block.
ZUVErr propertyAccess(Locals *l, uint32_t selector, ZUVPlugInParams *params) {
    // May be null at this point; it is used only after a ready() check in each of the two
    // switches.
    SwitcherMixEffectBlock *b = l->block;
    switch (selector) {
    case kSwitcherGetFlag:
    case kSwitcherGetInTransition: {
        // Both selectors write a 32-bit flag, but to different places: getFlag behind its property
        // number, getInTransition at the start of the block, as it takes no input.
        const uint32_t offset = selector == kSwitcherGetFlag ? offsetof(SwitcherFlagParams, m_flag) : 0;
        if (!ready(l)) {
            // These two getters clear the caller's flag even when not connected. The other getters
            // leave the block untouched in that case.
            writeParam(params, offset, int32_t(0));
            return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
        }
        const uint32_t property = selector == kSwitcherGetFlag ? uint32_t(readParam<int32_t>(params, 0))
                                                                : kSwitcherPropertyInTransition;
        bool flag = false;
        const int32_t result = b->GetFlag(property, &flag);
        writeParam(params, offset, int32_t(flag ? 1 : 0));
        return fromKit(result);
    }
    }
    // From here on one check serves all remaining selectors. A selector that matches no case below
    // ends as ZUVPLUGIN_NOERR when connected, so a new one without a case would seem to succeed.
    if (!ready(l)) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    switch (selector) {
    case kSwitcherSetInt: {
        const auto p = readParam<SwitcherIntParams>(params, 0);
        return fromKit(b->SetInt(uint32_t(p.m_property), p.m_value));
    }
    case kSwitcherGetInt: {
        // The value starts at 0 and is written back whatever the kit answers, so the caller's slot
        // never passes on an uninitialised number. The returned error, not the value, tells
        // whether the read worked. The other getters below work alike.
        int64_t value = 0;
        const int32_t result = b->GetInt(uint32_t(readParam<int32_t>(params, 0)), &value);
        writeParam(params, offsetof(SwitcherIntParams, m_value), value);
        return fromKit(result);
    }
    case kSwitcherSetFloat: {
        const auto p = readParam<SwitcherFloatParams>(params, 0);
        return fromKit(b->SetFloat(uint32_t(p.m_property), p.m_value));
    }
    case kSwitcherGetFloat: {
        double value = 0;
        const int32_t result = b->GetFloat(uint32_t(readParam<int32_t>(params, 0)), &value);
        writeParam(params, offsetof(SwitcherFloatParams, m_value), value);
        return fromKit(result);
    }
    case kSwitcherSetFlag: {
        const auto p = readParam<SwitcherFlagParams>(params, 0);
        return fromKit(b->SetFlag(uint32_t(p.m_property), p.m_flag != 0));
    }
    case kSwitcherSetProgramInput:
        // The block holds nothing but the 64-bit input id, hence offset 0. It is the kind of id
        // that getInputID gives, not the index found in input events.
        return fromKit(b->SetInt(kSwitcherPropertyProgramInput, readParam<int64_t>(params, 0)));
    case kSwitcherSetPreviewInput:
        return fromKit(b->SetInt(kSwitcherPropertyPreviewInput, readParam<int64_t>(params, 0)));
    case kSwitcherGetProgramInput:
    case kSwitcherGetPreviewInput:
    case kSwitcherGetTransitionFramesRemaining: {
        const uint32_t property = selector == kSwitcherGetProgramInput   ? kSwitcherPropertyProgramInput
                                  : selector == kSwitcherGetPreviewInput ? kSwitcherPropertyPreviewInput
                                                                          : kSwitcherPropertyTransitionFramesRemaining;
        int64_t value = 0;
        const int32_t result = b->GetInt(property, &value);
        writeParam(params, 0, value);
        return fromKit(result);
    }
    case kSwitcherGetTransitionPosition: {
        double value = 0;
        const int32_t result = b->GetFloat(kSwitcherPropertyTransitionPosition, &value);
        writeParam(params, 0, value);
        return fromKit(result);
    }
    }
    return ZUVPLUGIN_NOERR;
}

// A manual transition of frames at fps, set in steps; blocks the caller for
// its length.
ZUVErr performTransition(Locals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SwitcherPerformTransitionParams>(params, 0);
    if (p.m_frames == 0 || p.m_fps == 0) return ZUVPLUGIN_PARAM_ERR;
    if (!ready(l)) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    // A failed step is remembered but does not stop the run, so the transition is still driven to
    // its end and the error is returned afterwards.
    bool failed = l->block->SetFloat(kSwitcherPropertyTransitionPosition, 0.0) < 0;
    // Positions per frame; zero or a negative value means two.
    const double sampling = p.m_sampling > 0 ? p.m_sampling : 2.0;
    // For 25 frames at 25 fps with the default sampling of 2 there are 50 steps of 0.02, each 20
    // ms long. The loop sets 0.02 to 0.98 in 49 steps, about 0.98 s, and the line after it sets
    // 1.0.
    const auto steps = int64_t(p.m_frames * sampling);
    const double step = 1.0 / (p.m_frames * sampling);
    const std::chrono::duration<double> period(1.0 / (p.m_fps * sampling));
    // With fewer than two steps there is no position between the ends: one frame at a sampling of
    // 1 goes from 0.0 straight to 1.0 without a wait.
    for (int64_t i = 1; steps >= 2 && i < steps; ++i) {
        if (!ready(l)) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
        const auto started = std::chrono::steady_clock::now();
        failed |= l->block->SetFloat(kSwitcherPropertyTransitionPosition, double(i) * step) < 0;
        // The time the kit call took is taken off the sleep, which keeps the pace near the wanted
        // length. A call longer than the period is followed at once by the next step; the lost
        // time is not caught up.
        const auto took = std::chrono::steady_clock::now() - started;
        if (took < period) std::this_thread::sleep_for(period - took);
    }
    // The end is set as exactly 1.0 and not as a sum of steps, so rounding cannot leave the
    // transition short of completion.
    failed |= l->block->SetFloat(kSwitcherPropertyTransitionPosition, 1.0) < 0;
    return failed ? ZUVPLUGIN_DEVICE_FAILED_ERR : ZUVPLUGIN_NOERR;
}

// Finds an upstream key by its place in the iterator, counted from 1. For m_id 2 the first key is
// released unused, the second is switched and released, and the loop ends. Zero, negative or too
// large numbers run through all keys and give ZUVPLUGIN_NOT_FOUND_ERR.
ZUVErr setKeyOnAir(Locals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SwitcherOnAirParams>(params, 0);
    if (!l->block) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    void *made = nullptr;
    if (l->block->CreateIterator(kSwitcherIIDKeyIterator, &made) < 0 || !made) return ZUVPLUGIN_DEVICE_FAILED_ERR;
    auto *keys = static_cast<SwitcherKeyIterator *>(made);
    ZUVErr err = ZUVPLUGIN_NOT_FOUND_ERR;
    SwitcherKey *key = nullptr;
    for (int32_t position = 1; keys->Next(&key) == kSwitcherOK && key; ++position) {
        const bool wanted = position == p.m_id;
        if (wanted && key->SetOnAir(p.m_set != 0) >= 0) err = ZUVPLUGIN_NOERR;
        // Each key is released in its own round, also the wanted one, so the release has to stay
        // ahead of the break.
        key->Release();
        if (wanted) break;
    }
    keys->Release();
    return err;
}

// Works on the slots filled at connect time, with ids 1 and 2 for slots 0 and 1. An empty slot
// gives ZUVPLUGIN_PARAM_ERR just as a wrong id does, so that error also comes when nothing is
// connected.
ZUVErr setDownstreamKeyOnAir(Locals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SwitcherOnAirParams>(params, 0);
    if (p.m_id != 1 && p.m_id != 2) return ZUVPLUGIN_PARAM_ERR;
    SwitcherDownstreamKey *key = l->downstreamKeys[p.m_id - 1];
    if (!key) return ZUVPLUGIN_PARAM_ERR;
    return fromKit(key->SetOnAir(p.m_set != 0));
}

ZUVErr mediaPlayer(ZUVPlugInEntry *entry, Locals *l, uint32_t selector, ZUVPlugInParams *params) {
    const auto id = readParam<int32_t>(params, 0);
    // The id is checked before it is used as an index. A wrong id and a player that is not there
    // take the same path: a log line and a parameter error.
    SwitcherMediaPlayer *player = id == 1 || id == 2 ? l->mediaPlayers[id - 1] : nullptr;
    if (!player) {
        ZUVPlugInEngine_logPlugInMessageF(entry, kZUVLogError, "invalid media player index: %d", id);
        return ZUVPLUGIN_PARAM_ERR;
    }
    // Every selector but 'smpa' has a second slot.
    const auto second = selector == kSwitcherSetMediaPlayerAtBeginning ? 0 : readParam<int32_t>(params, 4);
    switch (selector) {
    // The second slot is read as a plain 32-bit value and gets its meaning here: a switch where
    // any non-zero value is on, a frame number or a source index.
    case kSwitcherSetMediaPlayerPlaying: return fromKit(player->SetPlaying(second != 0));
    case kSwitcherSetMediaPlayerLoop: return fromKit(player->SetLoop(second != 0));
    case kSwitcherSetMediaPlayerAtBeginning: return fromKit(player->SetAtBeginning());
    case kSwitcherSetMediaPlayerClipFrame: return fromKit(player->SetClipFrame(uint32_t(second)));
    case kSwitcherSetMediaPlayerSourceTypeStill:
        return fromKit(player->SetSource(kSwitcherMediaPlayerSourceStill, uint32_t(second)));
    case kSwitcherSetMediaPlayerSourceTypeClip:
        return fromKit(player->SetSource(kSwitcherMediaPlayerSourceClip, uint32_t(second)));
    }
    return ZUVPLUGIN_NOERR;
}

// Walks the inputs and counts those of the asked port type from 1. With port types A, B, A and a
// request for type A, index 2, the count goes to 1, stays, goes to 2, and the third input's id is
// written. When none matches, m_inputID is left as the caller had it.
ZUVErr getInputID(Locals *l, ZUVPlugInParams *params) {
    const auto p = readParam<SwitcherGetInputIDParams>(params, 0);
    if (!l->switcher) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    void *made = nullptr;
    if (l->switcher->CreateIterator(kSwitcherIIDInputIterator, &made) < 0 || !made)
        return ZUVPLUGIN_DEVICE_FAILED_ERR;
    auto *inputs = static_cast<SwitcherInputIterator *>(made);
    ZUVErr err = ZUVPLUGIN_NOT_FOUND_ERR;
    int32_t matching = 0;
    SwitcherInput *input = nullptr;
    while (err != ZUVPLUGIN_NOERR && inputs->Next(&input) == kSwitcherOK && input) {
        int64_t portType = 0, id = 0;
        // The order of the tests matters: the counter may only grow for an input of the right
        // type. The port type goes through uint32_t so that a value with its top bit set is
        // compared as a positive number and not sign-extended.
        if (input->GetInt(kSwitcherInputPropertyPortType, &portType) >= 0 && portType == int64_t(uint32_t(p.m_port_type)) &&
            ++matching == p.m_index && input->GetInputId(&id) >= 0) {
            writeParam(params, offsetof(SwitcherGetInputIDParams, m_inputID), id);
            err = ZUVPLUGIN_NOERR;
        }
        input->Release();
    }
    inputs->Release();
    return err;
}

ZUVErr setObserver(ZUVPlugInEntry *entry, Locals *l, ZUVPlugInParams *params) {
    auto *observer = readParam<ZUVPlugInEntry *>(params, 0);
    // Null is refused, so this selector can replace an observer but not clear it. setCallback does
    // accept null, which turns the callback off.
    if (!observer) return ZUVPLUGIN_PARAM_ERR;
    // The check runs before the lock is taken and the pointer stored, so a refused observer leaves
    // the former one in place.
    if (ZUVErr err = ZUVPlugInEngine_isPlugInInstance(entry->m_engine, observer)) return err;
    std::lock_guard lock(l->inputMonitors->guard->mutex);
    l->observer = observer;
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInEntry *entry, Locals *l) {
    // All later null checks, in disconnectSwitcher and in the selectors, rely on this zeroing. It
    // has to come first, as it would wipe anything set before it.
    std::memset(static_cast<void *>(l), 0, sizeof *l);
    l->inputMonitors = new InputMonitorList();
    l->inputMonitors->guard->instance = entry;
    // A null result does not fail the initialisation; connectTo then answers
    // ZUVPLUGIN_DEVICE_NOT_READY_ERR.
    l->discovery = CreateSwitcherDiscoveryInstance();
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry, Locals *l) {
    // Null when initInstance has not run or the instance was already freed; there is nothing to
    // give back then.
    if (!l->inputMonitors) return ZUVPLUGIN_NOERR;
    {
        // From here on a monitor the kit still holds reports nothing.
        std::lock_guard lock(l->inputMonitors->guard->mutex);
        // The lock ends with this block. It must not reach over disconnectSwitcher, since a
        // RemoveCallback that waits for a running Notify would wait for a thread that itself waits
        // for the lock, nor over the delete, which may destroy the guard and its mutex.
        l->inputMonitors->guard->instance = nullptr;
    }
    disconnectSwitcher(entry, l);
    release(l->discovery);
    delete l->inputMonitors;
    l->inputMonitors = nullptr;
    return ZUVPLUGIN_NOERR;
}

// Handles the selectors in two stages: the lifecycle pair first, then everything that needs a
// parameter block. What has no case here goes on to propertyAccess.
ZUVErr dispatchOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    Locals *l = localsOf(entry);
    switch (selector) {
    case kZUVPlugInSelectorInitInstance: return initInstance(entry, l);
    case kZUVPlugInSelectorFreeInstance: return freeInstance(entry, l);
    }
    // Comes after the first switch because init and free do not use the block. Every other
    // selector needs one, even cut and fade, which read nothing from it.
    if (!params) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kSwitcherSetCallback: {
        const auto p = readParam<SwitcherSetCallbackParams>(params, 0);
        // Function and user data change together under the lock, so a report on a kit thread
        // cannot pair the new function with the old data.
        std::lock_guard lock(l->inputMonitors->guard->mutex);
        l->callback = p.m_callback;
        l->userData = p.m_user_data;
        return ZUVPLUGIN_NOERR;
    }
    case kSwitcherSetObserver: return setObserver(entry, l, params);
    case kSwitcherConnectTo: return connectTo(entry, l, params);
    // The caller gets a pointer to the instance's own string, null while there is none. It holds
    // until the next accepted connectTo or until the instance is freed.
    case kSwitcherGetName: writeParam(params, 0, static_cast<const char *>(l->deviceName)); return ZUVPLUGIN_NOERR;
    case kSwitcherPerformTransition: return performTransition(l, params);
    case kSwitcherPerformAutoTransition:
    case kSwitcherPerformCut:
    case kSwitcherPerformFadeToBlack:
        // Only the block is needed here. ZUVPLUGIN_NOERR says that the request was passed to the
        // kit, not that the transition has finished.
        if (!l->block) return ZUVPLUGIN_DEVICE_FAILED_ERR;
        if (selector == kSwitcherPerformAutoTransition) l->block->PerformAutoTransition();
        if (selector == kSwitcherPerformCut) l->block->PerformCut();
        if (selector == kSwitcherPerformFadeToBlack) l->block->PerformFadeToBlack();
        return ZUVPLUGIN_NOERR;
    case kSwitcherSetDownstreamKeyOnAir: return setDownstreamKeyOnAir(l, params);
    case kSwitcherSetKeyOnAir: return setKeyOnAir(l, params);
    case kSwitcherSetMediaPlayerPlaying:
    case kSwitcherSetMediaPlayerLoop:
    case kSwitcherSetMediaPlayerAtBeginning:
    case kSwitcherSetMediaPlayerClipFrame:
    case kSwitcherSetMediaPlayerSourceTypeStill:
    case kSwitcherSetMediaPlayerSourceTypeClip: return mediaPlayer(entry, l, selector, params);
    case kSwitcherGetInputID: return getInputID(l, params);
    }
    return propertyAccess(l, selector, params);
}

// The fifth argument from the end of a row, after name and type, is the slot's size in bytes,
// followed by its direction: 0 for values the selector reads, 1 for those it writes. Rows stand in
// the order of the fields in the block.
#define SW_PARAM(a, b, c, d, name, type, size, direction, description) \
    ZUVPLUGIN_PARAM(ZUV_FOURCC(a, b, c, d), name, type, size, direction, description)

ZUVPlugInParamDesc setCallbackParams[] = {
    SW_PARAM('c', 'a', 'l', 'l', "m_callback", kZUVPlugInVarPointer, 8, 0, "callback function pointer"),
    SW_PARAM('u', 's', 'e', 'r', "m_user_data", kZUVPlugInVarPointer, 8, 0, "callback function user data"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setObserverParams[] = {
    SW_PARAM('o', 'b', 's', 'v', "m_observer", kZUVPlugInVarPlugIn, 8, 0, "observer plugin instance"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc connectToParams[] = {
    SW_PARAM('a', 'd', 'd', 'r', "m_address", kZUVPlugInVarString, 8, 0, "device address"),
    ZUVPLUGIN_PARAMS_END,
};
// The row lists the slot 'name' writes, so that a block copied by the row's
// size has room for it.
ZUVPlugInParamDesc getNameParams[] = {
    SW_PARAM('n', 'a', 'm', 'e', "m_name", kZUVPlugInVarString, 8, 1, "the name of the connected device"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setIntParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt64, 8, 0, "value"),
    ZUVPLUGIN_PARAMS_END,
};
// Same fields as setIntParams, but the value's direction is 1. Both selectors share
// SwitcherIntParams, so a change to that record concerns both tables.
ZUVPlugInParamDesc getIntParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt64, 8, 1, "value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setFloatParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarDouble, 8, 0, "value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getFloatParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarDouble, 8, 1, "value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setFlagParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('f', 'l', 'a', 'g', "m_flag", kZUVPlugInVarBool, 4, 0, "flag"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getFlagParams[] = {
    SW_PARAM('p', 'r', 'o', 'p', "m_property", kZUVPlugInVarInt32, 4, 0, "property"),
    SW_PARAM('f', 'l', 'a', 'g', "m_flag", kZUVPlugInVarBool, 4, 1, "flag"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setInputParams[] = {
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt64, 8, 0, "value"),
    ZUVPLUGIN_PARAMS_END,
};
// Used by the program input, preview input and remaining frames getters, which all write one
// 64-bit value at offset 0.
ZUVPlugInParamDesc getInputParams[] = {
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt64, 8, 1, "value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc inTransitionParams[] = {
    SW_PARAM('f', 'l', 'a', 'g', "m_flag", kZUVPlugInVarBool, 4, 1, "flag"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc transitionPositionParams[] = {
    SW_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarDouble, 8, 1, "value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc performTransitionParams[] = {
    SW_PARAM('f', 'r', 'm', 's', "m_frames", kZUVPlugInVarInt32, 4, 0, "duration in frames"),
    SW_PARAM('f', 'p', 's', ' ', "m_fps", kZUVPlugInVarInt32, 4, 0, "fps of duration"),
    SW_PARAM('s', 'm', 'p', 'l', "m_sampling", kZUVPlugInVarDouble, 8, 0, "positions per frame"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc downstreamKeyParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "key identifier (1 or 2)"),
    SW_PARAM('s', 'e', 't', ' ', "m_set", kZUVPlugInVarBool, 4, 0, "on (1) or off (0)"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc keyParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "key number (1 and up)"),
    SW_PARAM('s', 'e', 't', ' ', "m_set", kZUVPlugInVarBool, 4, 0, "on (1) or off (0)"),
    ZUVPLUGIN_PARAMS_END,
};
// mediaPlayer reads all its blocks by fixed offsets, the id at 0 and the second value at 4. The
// tables from here to sourceParams must keep two 4-byte slots in that order, or the id alone for
// atBeginningParams.
ZUVPlugInParamDesc playingParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "media player identifier (1 or 2)"),
    SW_PARAM('s', 'e', 't', ' ', "m_set", kZUVPlugInVarBool, 4, 0, "on (1) or off (0)"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc loopParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "media player identifier (1 or 2)"),
    SW_PARAM('s', 'e', 't', ' ', "m_set", kZUVPlugInVarBool, 4, 0, "loop on (1) or off (0)"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc atBeginningParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "media player identifier (1 or 2)"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc clipFrameParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "media player identifier (1 or 2)"),
    SW_PARAM('f', 'r', 'a', 'm', "m_frame", kZUVPlugInVarInt32, 4, 0, "clip frame index"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sourceParams[] = {
    SW_PARAM('i', 'd', ' ', ' ', "m_id", kZUVPlugInVarInt32, 4, 0, "media player identifier (1 or 2)"),
    SW_PARAM('i', 'n', 'd', 'x', "m_index", kZUVPlugInVarInt32, 4, 0, "index of the source"),
    ZUVPLUGIN_PARAMS_END,
};
// The only table here with two inputs ahead of an output. The id is written through offsetof, so
// the field may move within the record without a change to getInputID.
ZUVPlugInParamDesc inputIDParams[] = {
    SW_PARAM('p', 'r', 't', 'p', "m_port_type", kZUVPlugInVarInt32, 4, 0, "port type of the inputs to count"),
    SW_PARAM('i', 'n', 'd', 'x', "m_index", kZUVPlugInVarInt32, 4, 0, "one-based index of the input to query"),
    SW_PARAM('i', 'n', 'i', 'd', "m_inputID", kZUVPlugInVarInt64, 8, 1, "the input id identifying the input"),
    ZUVPLUGIN_PARAMS_END,
};

// The lifecycle selectors are routed by name. ZUVPlugIn_dispatch also passes dispatchOwn as the
// fallback, which is how the switcher's own selectors get there without a row.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, dispatchOwn},
    {kZUVPlugInSelectorFreeInstance, dispatchOwn},
};

} // namespace

extern "C" {

// sizeof(Locals) tells the engine how much private memory an instance needs. It must name the same
// type that localsOf casts to.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x10012,
    ZUV_FOURCC('D', 'E', 'V', 'I'),
    ZUV_FOURCC('B', 'M', 'A', 'T'),
    0,
    4,
    sizeof(Locals),
    {0},
    "Blackmagic ATEM",
    "Blackmagic ATEM PlugIn",
    nullptr,
};

// Each row ties a selector to its parameter table and to the record the handler reads, so the
// three have to change together. A new selector needs a row here and a case in dispatchOwn or
// propertyAccess. The end marker must stay last.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSwitcherSetCallback, "setCallback", setCallbackParams, SwitcherSetCallbackParams,
                  "set callback"),
    ZUVPLUGIN_ROW(kSwitcherSetObserver, "setObserver", setObserverParams, SwitcherSetObserverParams,
                  "set observer"),
    ZUVPLUGIN_ROW(kSwitcherConnectTo, "connectTo", connectToParams, SwitcherConnectToParams,
                  "connect to a ATEM device given its device address"),
    ZUVPLUGIN_ROW(kSwitcherGetName, "getName", getNameParams, SwitcherGetNameParams,
                  "return the name of the connected device"),
    ZUVPLUGIN_ROW(kSwitcherSetInt, "setInt", setIntParams, SwitcherIntParams, "set an integer property"),
    ZUVPLUGIN_ROW(kSwitcherGetInt, "getInt", getIntParams, SwitcherIntParams, "get an integer property"),
    ZUVPLUGIN_ROW(kSwitcherSetFloat, "setFloat", setFloatParams, SwitcherFloatParams,
                  "set an float property"),
    ZUVPLUGIN_ROW(kSwitcherGetFloat, "getFloat", getFloatParams, SwitcherFloatParams,
                  "get an float property"),
    ZUVPLUGIN_ROW(kSwitcherSetFlag, "setFlag", setFlagParams, SwitcherFlagParams,
                  "set an boolean property (flag)"),
    ZUVPLUGIN_ROW(kSwitcherGetFlag, "getFlag", getFlagParams, SwitcherFlagParams,
                  "get an boolean property (flag)"),
    ZUVPLUGIN_ROW(kSwitcherSetProgramInput, "setProgramInput", setInputParams, SwitcherInputParams,
                  "set active program input"),
    ZUVPLUGIN_ROW(kSwitcherGetProgramInput, "getProgramInput", getInputParams, SwitcherInputParams,
                  "get active program input"),
    ZUVPLUGIN_ROW(kSwitcherSetPreviewInput, "setPreviewInput", setInputParams, SwitcherInputParams,
                  "set active preview input"),
    ZUVPLUGIN_ROW(kSwitcherGetPreviewInput, "getPreviewInput", getInputParams, SwitcherInputParams,
                  "get active preview input"),
    ZUVPLUGIN_ROW(kSwitcherGetInTransition, "getInTransition", inTransitionParams, SwitcherInTransitionParams,
                  "get whether switcher is in transition"),
    ZUVPLUGIN_ROW(kSwitcherGetTransitionPosition, "getTransitionPosition", transitionPositionParams,
                  SwitcherTransitionPositionParams, "get transition position"),
    ZUVPLUGIN_ROW(kSwitcherGetTransitionFramesRemaining, "getTransitionFramesRemaining", getInputParams,
                  SwitcherTransitionFramesParams, "get remaining transition frames"),
    ZUVPLUGIN_SELECTOR_ROW(kSwitcherPerformAutoTransition, "performAutoTransition", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "perform auto transition"),
    ZUVPLUGIN_SELECTOR_ROW(kSwitcherPerformCut, "performCut", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "initiate a cut for the mix effect block"),
    ZUVPLUGIN_SELECTOR_ROW(kSwitcherPerformFadeToBlack, "performFadeToBlack", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "initiate a fade to black for the mix effect block"),
    ZUVPLUGIN_ROW(kSwitcherPerformTransition, "performTransition", performTransitionParams,
                  SwitcherPerformTransitionParams, "perform transition with given duration"),
    ZUVPLUGIN_ROW(kSwitcherSetDownstreamKeyOnAir, "setDownstreamKeyOnAir", downstreamKeyParams,
                  SwitcherOnAirParams, "set downstream key 1/2 to on/off"),
    ZUVPLUGIN_ROW(kSwitcherSetKeyOnAir, "setKeyOnAir", keyParams, SwitcherOnAirParams,
                  "set keyer 1/2 to on/off"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerPlaying, "setMediaPlayerPlaying", playingParams, SwitcherOnAirParams,
                  "set media player 1/2 playing to on/off"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerLoop, "setMediaPlayerLoop", loopParams, SwitcherOnAirParams,
                  "set media player 1/2 loop to on/off"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerAtBeginning, "setMediaPlayerAtBeginning", atBeginningParams,
                  SwitcherMediaPlayerParams, "set media player 1/2 at beginning"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerClipFrame, "setMediaPlayerClipFrame", clipFrameParams,
                  SwitcherClipFrameParams, "set media player 1/2 clip frame by index"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerSourceTypeStill, "setMediaPlayerSourceTypeStill", sourceParams,
                  SwitcherSourceParams, "set media player 1/2 source type to still, with index"),
    ZUVPLUGIN_ROW(kSwitcherSetMediaPlayerSourceTypeClip, "setMediaPlayerSourceTypeClip", sourceParams,
                  SwitcherSourceParams, "set media player 1/2 source type to clip, with index"),
    ZUVPLUGIN_ROW(kSwitcherGetInputID, "getInputID", inputIDParams, SwitcherGetInputIDParams,
                  "get a specific input's ID"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, dispatchOwn, entry, selector, params);
}

} // extern "C"
