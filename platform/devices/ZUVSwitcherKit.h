// The production switcher maker's kit, as far as the suite uses it: a
// discovery object that connects to a switcher by address; the switcher with
// its product name, its callbacks and iterators of its inputs, mix-effect
// blocks, downstream keys and media players; inputs with names, ids and
// properties; mix-effect blocks with integer, float and flag properties,
// transitions, upstream keys and callbacks; keys that go on air; media
// players. Every object is reference counted and answers interface queries;
// the callbacks are objects of the caller's that the kit calls on its own
// threads.
//
// The kit is a bundle the maker installs:
//   "/Library/Application Support/Blackmagic Design/Switchers/BMDSwitcherAPI.bundle"
// (mapped by ZUVFolders), opened once per process under a lock; its exported
// function "CreateSwitcherDiscoveryInstance" makes a discovery object.
// Texts are UTF-8.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zuv::devices {

constexpr uint32_t switcherCode(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Results: 0 success, 1 an iterator's end, negative failures.
enum : int32_t {
    kSwitcherOK = 0,
    kSwitcherFalse = 1,
    kSwitcherFail = int32_t(0x80004005),
    kSwitcherNoInterface = int32_t(0x80004002),
    kSwitcherInvalidArgument = int32_t(0x80070057),
    kSwitcherOutOfMemory = int32_t(0x8007000E),
};

// Interface ids.
using SwitcherIID = uint32_t;
enum : SwitcherIID {
    kSwitcherIIDUnknown = switcherCode("unkn"),
    kSwitcherIIDCallback = switcherCode("swcb"),
    kSwitcherIIDInputCallback = switcherCode("incb"),
    kSwitcherIIDMixEffectBlockCallback = switcherCode("mecb"),
    kSwitcherIIDInputIterator = switcherCode("itin"),
    kSwitcherIIDMixEffectBlockIterator = switcherCode("itme"),
    kSwitcherIIDDownstreamKeyIterator = switcherCode("itdk"),
    kSwitcherIIDMediaPlayerIterator = switcherCode("itmp"),
    kSwitcherIIDKeyIterator = switcherCode("itky"),
};

// Events and properties.
enum : uint32_t {
    kSwitcherEventDisconnected = switcherCode("sedi"),
    kSwitcherEventPropertyChanged = switcherCode("pchg"),
    kSwitcherPropertyProgramInput = switcherCode("pgip"),
    kSwitcherPropertyPreviewInput = switcherCode("pvip"),
    kSwitcherPropertyInTransition = switcherCode("iits"),
    kSwitcherPropertyTransitionPosition = switcherCode("tsps"),
    kSwitcherPropertyTransitionFramesRemaining = switcherCode("tfrm"),
    kSwitcherPropertyFadeToBlackFullyBlack = switcherCode("ftbf"),
    kSwitcherInputPropertyPortType = switcherCode("prtp"),
    kSwitcherMediaPlayerSourceStill = switcherCode("smps"),
    kSwitcherMediaPlayerSourceClip = switcherCode("smpc"),
};

class SwitcherUnknown {
  public:
    virtual int32_t QueryInterface(SwitcherIID iid, void **object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    virtual ~SwitcherUnknown() = default;
};

// ---- callbacks the caller implements -------------------------------------------------
class SwitcherCallback : public SwitcherUnknown {
  public:
    virtual int32_t Notify(uint32_t eventType) = 0;
};
class SwitcherInputCallback : public SwitcherUnknown {
  public:
    virtual int32_t Notify(uint32_t eventType, uint32_t propertyId) = 0;
};
class SwitcherMixEffectBlockCallback : public SwitcherUnknown {
  public:
    virtual int32_t Notify(uint32_t eventType, uint32_t propertyId) = 0;
};

// ---- the kit's objects -------------------------------------------------------------------
class SwitcherInput : public SwitcherUnknown {
  public:
    virtual int32_t GetLongName(std::string *name) = 0;
    virtual int32_t GetShortName(std::string *name) = 0;
    virtual int32_t GetInputId(int64_t *id) = 0;
    virtual int32_t GetInt(uint32_t propertyId, int64_t *value) = 0;
    virtual int32_t AddCallback(SwitcherInputCallback *callback) = 0;
    virtual int32_t RemoveCallback(SwitcherInputCallback *callback) = 0;
};

class SwitcherKey : public SwitcherUnknown {
  public:
    virtual int32_t GetOnAir(bool *onAir) = 0;
    virtual int32_t SetOnAir(bool onAir) = 0;
};

class SwitcherDownstreamKey : public SwitcherUnknown {
  public:
    virtual int32_t GetOnAir(bool *onAir) = 0;
    virtual int32_t SetOnAir(bool onAir) = 0;
};

class SwitcherMediaPlayer : public SwitcherUnknown {
  public:
    virtual int32_t GetSource(uint32_t *sourceType, uint32_t *sourceIndex) = 0;
    virtual int32_t SetSource(uint32_t sourceType, uint32_t sourceIndex) = 0;
    virtual int32_t GetPlaying(bool *playing) = 0;
    virtual int32_t SetPlaying(bool playing) = 0;
    virtual int32_t GetLoop(bool *loop) = 0;
    virtual int32_t SetLoop(bool loop) = 0;
    virtual int32_t GetAtBeginning(bool *atBeginning) = 0;
    virtual int32_t SetAtBeginning() = 0;
    virtual int32_t GetClipFrame(uint32_t *frame) = 0;
    virtual int32_t SetClipFrame(uint32_t frame) = 0;
};

// Iterators answer kSwitcherOK with a new reference, kSwitcherFalse at the end.
class SwitcherInputIterator : public SwitcherUnknown {
  public:
    virtual int32_t Next(SwitcherInput **input) = 0;
};
class SwitcherKeyIterator : public SwitcherUnknown {
  public:
    virtual int32_t Next(SwitcherKey **key) = 0;
};
class SwitcherDownstreamKeyIterator : public SwitcherUnknown {
  public:
    virtual int32_t Next(SwitcherDownstreamKey **key) = 0;
};
class SwitcherMediaPlayerIterator : public SwitcherUnknown {
  public:
    virtual int32_t Next(SwitcherMediaPlayer **player) = 0;
};

class SwitcherMixEffectBlock : public SwitcherUnknown {
  public:
    virtual int32_t GetInt(uint32_t propertyId, int64_t *value) = 0;
    virtual int32_t SetInt(uint32_t propertyId, int64_t value) = 0;
    virtual int32_t GetFloat(uint32_t propertyId, double *value) = 0;
    virtual int32_t SetFloat(uint32_t propertyId, double value) = 0;
    virtual int32_t GetFlag(uint32_t propertyId, bool *value) = 0;
    virtual int32_t SetFlag(uint32_t propertyId, bool value) = 0;
    virtual int32_t PerformCut() = 0;
    virtual int32_t PerformAutoTransition() = 0;
    virtual int32_t PerformFadeToBlack() = 0;
    // kSwitcherIIDKeyIterator: a SwitcherKeyIterator of the upstream keys.
    virtual int32_t CreateIterator(SwitcherIID iid, void **iterator) = 0;
    virtual int32_t AddCallback(SwitcherMixEffectBlockCallback *callback) = 0;
    virtual int32_t RemoveCallback(SwitcherMixEffectBlockCallback *callback) = 0;
};
class SwitcherMixEffectBlockIterator : public SwitcherUnknown {
  public:
    virtual int32_t Next(SwitcherMixEffectBlock **block) = 0;
};

class Switcher : public SwitcherUnknown {
  public:
    virtual int32_t GetProductName(std::string *name) = 0;
    virtual int32_t AddCallback(SwitcherCallback *callback) = 0;
    virtual int32_t RemoveCallback(SwitcherCallback *callback) = 0;
    // kSwitcherIIDInputIterator, kSwitcherIIDMixEffectBlockIterator,
    // kSwitcherIIDDownstreamKeyIterator, kSwitcherIIDMediaPlayerIterator.
    virtual int32_t CreateIterator(SwitcherIID iid, void **iterator) = 0;
};

class SwitcherDiscovery : public SwitcherUnknown {
  public:
    // On success *switcher holds a new reference.
    virtual int32_t ConnectTo(const char *address, Switcher **switcher) = 0;
};

// The reference counting and interface query of an object of the kit's
// model (callbacks of the caller's, or the kit's own objects): the count
// starts at 1 and the object deletes itself at 0; it answers its own
// interface id and the base id.
template <typename Interface, SwitcherIID kIID> class SwitcherObject : public Interface {
  public:
    int32_t QueryInterface(SwitcherIID iid, void **object) override {
        if (!object) return kSwitcherInvalidArgument;
        *object = nullptr;
        if (iid != kIID && iid != kSwitcherIIDUnknown) return kSwitcherNoInterface;
        this->AddRef();
        *object = static_cast<Interface *>(this);
        return kSwitcherOK;
    }
    uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = count_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<uint32_t> count_{1};
};

using SwitcherDiscoveryConstructor = SwitcherDiscovery *(*)();

// A function the installed kit's module exports, looked up by name (the
// module is loaded on first use); null without the kit.
ZUV_EXPORT void *SwitcherKitFunction(const char *name);
// A new discovery object (count 1) from the installed kit; null without it.
ZUV_EXPORT SwitcherDiscovery *CreateSwitcherDiscoveryInstance();

// The kit's UTF-8 text as Mac Roman (through iconv's "MACINTOSH"); a
// character Mac Roman lacks becomes '?'.
ZUV_EXPORT std::string macRomanFromSwitcherText(const std::string &text);

} // namespace zuv::devices
