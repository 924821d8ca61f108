// PlayoutDevice: the base of the operator's control devices. A device turns
// what its hardware reports (a key code, a MIDI note, a button, a GPI input)
// into one of 39 manager keys through its key map and reports key-downs,
// key-ups, jog steps and shuttle speeds to its delegate, the window's key
// responder.
#pragma once

#include "platform/base/zuv_export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zuv {
class UserDefaults;
class Value;
} // namespace zuv

// The device-independent operator actions (PlayoutKeyResponder says what each does).
enum ManagerKeys : uint32_t {
    kManagerKeyLoad = 0,
    kManagerKeyOnAir = 1,
    kManagerKeyPlayVideo1 = 2,
    kManagerKeyPlayGraphic1 = 3, // to 6: graphics 1 to 4
    kManagerKeySetIn = 7,
    kManagerKeySetOut = 8,
    kManagerKeyRewind = 9,
    kManagerKeyPlay = 10,
    kManagerKeyStop = 11,
    kManagerKeyFastForward = 12,
    kManagerKeyListUp = 13,
    kManagerKeyListDown = 14,
    kManagerKeySkipVideo1 = 15,
    kManagerKeySkipGraphic1 = 16, // to 19
    kManagerKeyNextVideo1 = 20,
    kManagerKeyNextGraphic1 = 21, // to 24
    kManagerKeyGotoIn = 25,
    kManagerKeyGotoOut = 26,
    kManagerKeyStartVideo1 = 27,
    kManagerKeyEndVideo1 = 28,
    kManagerKeyPlayVideo2 = 29,  // to 31: videos 2 to 4
    kManagerKeySkipVideo2 = 32,  // to 34
    kManagerKeyNextVideo2 = 35,  // to 37
    kManagerKeyUnblockOrReschedule = 38,
    kManagerKeyCount = 39,
    kManagerKeyNone = 39,
};

// A device code that no manager key has.
inline constexpr uint32_t kPlayoutKeyUnmapped = 0xFFFFFFFFu;

// One device code per manager key.
using PlayoutKeyMap = std::array<uint32_t, kManagerKeyCount>;

// Whatever reports to the responder: a device, or a view that drives the preview itself.
class ZUV_EXPORT PlayoutKeySender {
  public:
    virtual ~PlayoutKeySender();
};

// What every device calls on its delegate.
class ZUV_EXPORT PlayoutKeyResponderProtocol {
  public:
    virtual ~PlayoutKeyResponderProtocol();
    virtual void keyDown(PlayoutKeySender *sender, uint32_t managerKey) = 0;
    virtual void keyUp(PlayoutKeySender *sender, uint32_t managerKey) = 0;
    // Negative frames step backwards.
    virtual void jogFrames(PlayoutKeySender *sender, int32_t frames) = 0;
    // 0 stops.
    virtual void shuttleSpeed(PlayoutKeySender *sender, int32_t speed) = 0;
    // A held key (Load, On Air) went with a key that is no manager key, a
    // window's shortcut: letting it go must not act on the show. Nothing by default.
    virtual void heldKeyUsedElsewhere(PlayoutKeySender *sender);
};

class ZUV_EXPORT PlayoutDevice : public PlayoutKeySender {
  public:
    PlayoutDevice();
    ~PlayoutDevice() override;

    PlayoutKeyResponderProtocol *delegate() const { return delegate_; }
    // Not owned: the responder outlives its devices.
    void setDelegate(PlayoutKeyResponderProtocol *delegate) { delegate_ = delegate; }
    const PlayoutKeyMap &keyMap() const { return keyMap_; }

    // The lowest manager key whose entry holds the code, or kManagerKeyNone.
    uint32_t mapKeyToManagerKey(uint32_t code) const;
    void setMapping(const PlayoutKeyMap &table);
    // With a custom map stored under the key, it replaces the table entirely:
    // entry i is the integer stored under "i" (a number or a numeric string),
    // unmapped when there is none. Answers the stored object, if any.
    virtual std::optional<zuv::Value> setMapping(const PlayoutKeyMap &table, const std::string &customKey,
                                                 const zuv::UserDefaults &defaults);
    std::optional<zuv::Value> setMapping(const PlayoutKeyMap &table, const std::string &customKey);

    // A table with every manager key unmapped.
    static PlayoutKeyMap unmappedTable();

  protected:
    // Reports a code's key to the delegate; unmapped codes are dropped.
    void reportKey(uint32_t code, bool down);

  private:
    PlayoutKeyResponderProtocol *delegate_ = nullptr;
    PlayoutKeyMap keyMap_;
};
