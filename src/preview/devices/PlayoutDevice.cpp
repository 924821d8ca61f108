/*
 * Translates device codes into manager keys through a table with one code per key, and passes
 * key-downs and key-ups to the delegate. The table starts unmapped, and setMapping replaces it
 * whole, with either the given table or a custom map from the user defaults. reportKey then
 * searches it for the reported code and drops a code it does not find.
 */
#include "preview/devices/PlayoutDevice.h"

#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVValue.h"

#include <charconv>

PlayoutKeySender::~PlayoutKeySender() = default;
PlayoutKeyResponderProtocol::~PlayoutKeyResponderProtocol() = default;

void PlayoutKeyResponderProtocol::heldKeyUsedElsewhere(PlayoutKeySender *) {}

PlayoutDevice::PlayoutDevice() : keyMap_(unmappedTable()) {}
PlayoutDevice::~PlayoutDevice() = default;

// The fill is needed because 0 is a usable code: a zeroed table would give code 0 to manager key
// 0.
PlayoutKeyMap PlayoutDevice::unmappedTable() {
    PlayoutKeyMap table;
    table.fill(kPlayoutKeyUnmapped);
    return table;
}

uint32_t PlayoutDevice::mapKeyToManagerKey(uint32_t code) const {
    if (code == kPlayoutKeyUnmapped) return kManagerKeyNone; // the mark of unmapped entries is no code
    for (uint32_t key = 0; key < kManagerKeyCount; ++key)
        if (keyMap_[key] == code) return key;
    return kManagerKeyNone;
}

void PlayoutDevice::setMapping(const PlayoutKeyMap &table) { keyMap_ = table; }

namespace {

// A stored code: a number, or a string holding a whole number.
std::optional<int64_t> storedCode(const zuv::Value &value) {
    if (value.isNumber()) return value.toInteger();
    if (const std::string *text = value.string()) {
        int64_t code = 0;
        const char *end = text->data() + text->size();
        // The number must use up the whole string: "12" gives 12, while "12a" and " 12" give
        // nothing.
        if (auto [ptr, ec] = std::from_chars(text->data(), end, code); ec == std::errc() && ptr == end) return code;
    }
    return std::nullopt;
}

} // namespace

std::optional<zuv::Value> PlayoutDevice::setMapping(const PlayoutKeyMap &table, const std::string &customKey,
                                                    const zuv::UserDefaults &defaults) {
    std::optional<zuv::Value> stored = defaults.object(customKey);
    if (!stored) {
        setMapping(table);
        return stored;
    }
    for (uint32_t key = 0; key < kManagerKeyCount; ++key) {
        // Cleared first, so that a missing or unreadable entry ends unmapped instead of keeping
        // its old code. A stored object holding only "2": "0" maps code 0 to key 2 and leaves the
        // other 38 keys unmapped.
        keyMap_[key] = kPlayoutKeyUnmapped;
        if (const zuv::Value *entry = stored->find(std::to_string(key)))
            if (std::optional<int64_t> code = storedCode(*entry)) keyMap_[key] = uint32_t(*code);
    }
    return stored;
}

// Goes through the virtual overload, so a subclass's override runs for this call too.
std::optional<zuv::Value> PlayoutDevice::setMapping(const PlayoutKeyMap &table, const std::string &customKey) {
    return setMapping(table, customKey, zuv::UserDefaults::standard());
}

void PlayoutDevice::reportKey(uint32_t code, bool down) {
    const uint32_t key = mapKeyToManagerKey(code);
    if (key == kManagerKeyNone || !delegate_) return;
    if (down) delegate_->keyDown(this, key);
    else delegate_->keyUp(this, key);
}
