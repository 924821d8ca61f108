// Key-value observation without a toolkit: an object announces changes of its
// keys (willChangeValueForKey / didChangeValueForKey), and observers
// registered for a key hear of them with the new and old values and the
// context they gave. A key may depend on other keys: observers of it are told
// when any of those changes (keyPathsForValuesAffectingValueForKey).
//
// Key paths are single keys. Values are read through valueForKey, which the
// observed class answers for the keys it wants to report values of.
//
// Observations end by themselves when either side is destroyed, so an
// observer never hears from, and an observed object never calls, a freed
// object. Objects that want to know when another one goes away add a
// destruction hook. Used on one thread (the models' thread); no locking.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

enum KeyValueObservingOptions : unsigned {
    KeyValueObservingOptionNew = 0x01,
    KeyValueObservingOptionOld = 0x02,
    KeyValueObservingOptionInitial = 0x04,
    KeyValueObservingOptionPrior = 0x08,
};

struct KeyValueChange {
    Value newValue; // with KeyValueObservingOptionNew, after the change
    Value oldValue; // with KeyValueObservingOptionOld
    bool prior = false; // the notification sent before the change (KeyValueObservingOptionPrior)
};

class ZUV_EXPORT KeyValueObject {
  public:
    KeyValueObject() = default;
    KeyValueObject(const KeyValueObject &) = delete;
    KeyValueObject &operator=(const KeyValueObject &) = delete;
    virtual ~KeyValueObject();

    // The name of the object's class (the dynamic type's name).
    virtual std::string className() const;
    // The value reported for a key; null for keys the class does not report.
    virtual Value valueForKey(std::string_view key) const;
    // The keys whose changes also change this key's value.
    virtual std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key) const;
    // Called on the observer for every change of an observed key.
    virtual void observeValueForKeyPath(const std::string &keyPath, KeyValueObject &object,
                                        const KeyValueChange &change, void *context);

    // Every call adds an observation, also for an observer already registered.
    void addObserver(KeyValueObject &observer, const std::string &keyPath, unsigned options, void *context);
    // Removes the latest matching observation; false when there is none.
    bool removeObserver(KeyValueObject &observer, std::string_view keyPath);
    bool removeObserver(KeyValueObject &observer, std::string_view keyPath, void *context);
    // How many observations of the key path the observer holds on this object.
    size_t observationCount(const KeyValueObject &observer, std::string_view keyPath) const;

    void willChangeValueForKey(std::string_view key);
    void didChangeValueForKey(std::string_view key);

    // Hooks run at the start of the destructor, in the order they were added.
    using DestructionHook = std::function<void(KeyValueObject &)>;
    uint64_t addDestructionHook(DestructionHook hook);
    void removeDestructionHook(uint64_t token);

  private:
    struct Observation {
        uint64_t id;
        KeyValueObject *observer;
        std::string keyPath;
        unsigned options;
        void *context;
    };
    struct PendingChange {
        std::string key;
        std::vector<std::pair<uint64_t, Value>> oldValues; // by observation
    };
    bool affects(const Observation &observation, std::string_view key) const;
    bool removeObservation(KeyValueObject &observer, std::string_view keyPath, bool anyContext, void *context);
    void forgetObserved(KeyValueObject *observed);
    bool stillObserves(uint64_t id) const;

    std::vector<Observation> observations_;
    std::vector<KeyValueObject *> observing_; // the objects this one observes, once per observation
    std::vector<PendingChange> pending_;
    std::vector<std::pair<uint64_t, DestructionHook>> hooks_;
    uint64_t nextId_ = 1;
};

} // namespace zuv
