#include "platform/base/ZUVKeyValueObserving.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace zuv {

KeyValueObject::~KeyValueObject() {
    // Hooks first: they may still look at the object's observations.
    auto hooks = std::move(hooks_);
    for (auto &[token, hook] : hooks)
        hook(*this);
    // End the observations this object holds as an observer ...
    for (KeyValueObject *observed : std::vector<KeyValueObject *>(observing_)) {
        auto &list = observed->observations_;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Observation &o) { return o.observer == this; }),
                   list.end());
    }
    // ... and those others hold on it.
    for (const Observation &o : observations_)
        o.observer->forgetObserved(this);
}

std::string KeyValueObject::className() const {
    const char *mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

Value KeyValueObject::valueForKey(std::string_view) const { return Value(); }

std::vector<std::string> KeyValueObject::keyPathsForValuesAffectingValueForKey(std::string_view) const { return {}; }

void KeyValueObject::observeValueForKeyPath(const std::string &, KeyValueObject &, const KeyValueChange &, void *) {}

void KeyValueObject::addObserver(KeyValueObject &observer, const std::string &keyPath, unsigned options,
                                 void *context) {
    const uint64_t id = nextId_++;
    observations_.push_back({id, &observer, keyPath, options, context});
    observer.observing_.push_back(this);
    if (options & KeyValueObservingOptionInitial) {
        KeyValueChange change;
        if (options & KeyValueObservingOptionNew) change.newValue = valueForKey(keyPath);
        observer.observeValueForKeyPath(keyPath, *this, change, context);
    }
}

bool KeyValueObject::removeObserver(KeyValueObject &observer, std::string_view keyPath) {
    return removeObservation(observer, keyPath, true, nullptr);
}

bool KeyValueObject::removeObserver(KeyValueObject &observer, std::string_view keyPath, void *context) {
    return removeObservation(observer, keyPath, false, context);
}

bool KeyValueObject::removeObservation(KeyValueObject &observer, std::string_view keyPath, bool anyContext,
                                       void *context) {
    for (auto it = observations_.rbegin(); it != observations_.rend(); ++it) {
        if (it->observer != &observer || it->keyPath != keyPath || (!anyContext && it->context != context)) continue;
        observations_.erase(std::next(it).base());
        auto &list = observer.observing_;
        list.erase(std::find(list.begin(), list.end(), this));
        return true;
    }
    return false;
}

void KeyValueObject::forgetObserved(KeyValueObject *observed) {
    observing_.erase(std::remove(observing_.begin(), observing_.end(), observed), observing_.end());
}

size_t KeyValueObject::observationCount(const KeyValueObject &observer, std::string_view keyPath) const {
    return std::count_if(observations_.begin(), observations_.end(),
                         [&](const Observation &o) { return o.observer == &observer && o.keyPath == keyPath; });
}

bool KeyValueObject::affects(const Observation &observation, std::string_view key) const {
    if (observation.keyPath == key) return true;
    const auto affecting = keyPathsForValuesAffectingValueForKey(observation.keyPath);
    return std::find(affecting.begin(), affecting.end(), key) != affecting.end();
}

bool KeyValueObject::stillObserves(uint64_t id) const {
    return std::any_of(observations_.begin(), observations_.end(), [&](const Observation &o) { return o.id == id; });
}

void KeyValueObject::willChangeValueForKey(std::string_view key) {
    PendingChange pending{std::string(key), {}};
    std::vector<Observation> priors;
    for (const Observation &o : observations_) {
        if (!affects(o, key)) continue;
        if (o.options & KeyValueObservingOptionOld) pending.oldValues.emplace_back(o.id, valueForKey(o.keyPath));
        if (o.options & KeyValueObservingOptionPrior) priors.push_back(o);
    }
    pending_.push_back(std::move(pending));
    for (const Observation &o : priors) {
        if (!stillObserves(o.id)) continue;
        KeyValueChange change;
        change.prior = true;
        for (const auto &[id, value] : pending_.back().oldValues)
            if (id == o.id) change.oldValue = value;
        o.observer->observeValueForKeyPath(o.keyPath, *this, change, o.context);
    }
}

void KeyValueObject::didChangeValueForKey(std::string_view key) {
    // The innermost pending change of this key supplies the old values.
    PendingChange pending;
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (it->key != key) continue;
        pending = std::move(*it);
        pending_.erase(std::next(it).base());
        break;
    }
    std::vector<Observation> targets;
    for (const Observation &o : observations_)
        if (affects(o, key)) targets.push_back(o);
    for (const Observation &o : targets) {
        // An observer called earlier may have ended this observation.
        if (!stillObserves(o.id)) continue;
        KeyValueChange change;
        if (o.options & KeyValueObservingOptionNew) change.newValue = valueForKey(o.keyPath);
        for (const auto &[id, value] : pending.oldValues)
            if (id == o.id) change.oldValue = value;
        o.observer->observeValueForKeyPath(o.keyPath, *this, change, o.context);
    }
}

uint64_t KeyValueObject::addDestructionHook(DestructionHook hook) {
    const uint64_t token = nextId_++;
    hooks_.emplace_back(token, std::move(hook));
    return token;
}

void KeyValueObject::removeDestructionHook(uint64_t token) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](const auto &h) { return h.first == token; }),
                 hooks_.end());
}

} // namespace zuv
