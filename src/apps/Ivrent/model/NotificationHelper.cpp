/*
 * Wraps key-value observing and the notification center with two process-wide registries that
 * record who observes what. A key-value registration is filed under the observed object, a
 * notification registration under the observer. The key-value record also decides what happens: a
 * repeated add or a removal without an entry stops there. Destruction hooks clear an object's
 * entries when it goes, and the snapshots serve the debug dump.
 */
#include "apps/Ivrent/model/NotificationHelper.h"

#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Joins a name and an address, so two objects of one class get different keys. Where %p prints a
// 0x prefix, key path "title" and an observer at 0x5000 give "title-0x5000".
std::string objectKey(const std::string &name, const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "-%p", address);
    return name + text;
}

// One registry: lists by object key, and the destruction hooks that clear
// an object's entries when it goes.
struct Registry {
    // Guards both maps. A thread that holds it can enter again, which matters because it stays
    // held while the observed object's addObserver and removeObserver run.
    std::recursive_mutex mutex;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<const zuv::KeyValueObject *, uint64_t> hooked;

    // Runs clear (under the lock) with the object's address and key when the
    // object is destroyed; the key is made now, while the object's class is
    // still its own.
    using Clear = void (*)(const void *address, const std::string &key);
    // The caller must hold the mutex, as the map is read and changed here without locking. An
    // object gets one hook per registry, however many registrations it has; the hook stays when
    // these are removed, so adding again needs no second one.
    void watch(zuv::KeyValueObject &object, Clear clear) {
        if (hooked.count(&object)) return;
        const std::string key = objectKey(object.className(), &object);
        hooked[&object] = object.addDestructionHook([this, clear, key](zuv::KeyValueObject &gone) {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // Without this, a later object at the same address would count as hooked already and
            // its entries would outlive it.
            hooked.erase(&gone);
            clear(&gone, key);
        });
    }

    // Copies the lists under the lock, so the result can be read without it. An object whose last
    // entry was removed singly still appears, with an empty list.
    zuv::Value snapshot() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        zuv::Value::Dictionary all;
        for (const auto &[key, list] : lists) {
            zuv::Value::Array entries(list.begin(), list.end());
            all[key] = zuv::Value(std::move(entries));
        }
        return zuv::Value(std::move(all));
    }
};

Registry &keyValues() {
    // Allocated and not destroyed, because the hooks hold a pointer to the registry and may still
    // run for objects that are destroyed during exit.
    static Registry *registry = new Registry; // used until the process ends
    return *registry;
}

Registry &notifications() {
    static Registry *registry = new Registry;
    return *registry;
}

bool removeEntry(std::vector<std::string> &list, const std::string &entry) {
    auto it = std::find(list.begin(), list.end(), entry);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Clears what the registry holds of a destroyed object: its own list, and
// the entries in which it is the observer.
void forgetKeyValueObject(const void *gone, const std::string &key) {
    auto &registry = keyValues();
    registry.lists.erase(key);
    // Entries end in the observer's address, so this suffix finds them whatever their key path is.
    // Every list has to be searched, as nothing maps an observer to the objects it observes.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%p", gone);
    for (auto &[key, list] : registry.lists)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string &entry) {
                                      // The size test comes first: for a shorter entry the
                                      // unsigned subtraction below would wrap.
                                      return entry.size() > std::strlen(suffix) &&
                                             entry.compare(entry.size() - std::strlen(suffix), std::string::npos,
                                                           suffix) == 0;
                                  }),
                   list.end());
}

// Shared by both key-value removals. The entry is the gate: without one the object is not touched,
// so removing twice does no harm.
void removeKeyValueObservation(zuv::KeyValueObject &observer, const std::string &keyPath, bool withContext,
                               void *context, zuv::KeyValueObject &object) {
    auto &registry = keyValues();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto it = registry.lists.find(objectKey(object.className(), &object));
    if (it == registry.lists.end() || !removeEntry(it->second, objectKey(keyPath, &observer))) return;
    const bool removed =
        withContext ? object.removeObserver(observer, keyPath, context) : object.removeObserver(observer, keyPath);
    if (!removed) zuv::systemlog::log(3, "Ivrent", "Remove observer: no observation of " + keyPath);
}

} // namespace

// Options and context are not part of the entry, so a repeat with the same observer, key path and
// object changes nothing and the first registration stands.
void NotificationHelper::addObserver(zuv::KeyValueObject &observer, const std::string &keyPath, unsigned options,
                                     void *context, zuv::KeyValueObject &object) {
    auto &registry = keyValues();
    std::lock_guard<std::recursive_mutex> lock(registry.mutex);
    auto &list = registry.lists[objectKey(object.className(), &object)];
    const std::string entry = objectKey(keyPath, &observer);
    if (std::find(list.begin(), list.end(), entry) != list.end()) return;
    // Both ends are watched, since either may go first: the object takes its list along, the
    // observer its entries in the lists of others.
    registry.watch(object, forgetKeyValueObject);
    registry.watch(observer, forgetKeyValueObject);
    object.addObserver(observer, keyPath, options, context);
    // Recorded after the object has accepted the observer, so an exception from addObserver leaves
    // no entry.
    list.push_back(entry);
}

void NotificationHelper::removeObserver(zuv::KeyValueObject &observer, const std::string &keyPath,
                                        zuv::KeyValueObject &object) {
    removeKeyValueObservation(observer, keyPath, false, nullptr, object);
}

void NotificationHelper::removeObserver(zuv::KeyValueObject &observer, const std::string &keyPath, void *context,
                                        zuv::KeyValueObject &object) {
    removeKeyValueObservation(observer, keyPath, true, context, object);
}

// The list holds each name once and without its sender, but the center gets every call: one name
// with two senders makes one entry and two calls to the center.
void NotificationHelper::addObserver(zuv::KeyValueObject &observer, Handler handler, const std::string &name,
                                     const void *sender) {
    auto &registry = notifications();
    {
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        auto &list = registry.lists[objectKey(observer.className(), &observer)];
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
        // A destroyed observer leaves neither entries nor handlers behind.
        registry.watch(observer, [](const void *gone, const std::string &key) {
            // No lock is taken here because the hook that calls this already holds it.
            notifications().lists.erase(key);
            zuv::NotificationCenter::defaultCenter().removeObserver(gone);
        });
    }
    zuv::NotificationCenter::defaultCenter().addObserver(&observer, name, sender, std::move(handler));
}

// Drops all names of the observer at once. Its destruction hook remains and serves later
// registrations.
void NotificationHelper::removeObserver(zuv::KeyValueObject &observer) {
    auto &registry = notifications();
    {
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        registry.lists.erase(objectKey(observer.className(), &observer));
    }
    zuv::NotificationCenter::defaultCenter().removeObserver(&observer);
}

void NotificationHelper::removeObserver(zuv::KeyValueObject &observer, const std::string &name, const void *sender) {
    auto &registry = notifications();
    {
        std::lock_guard<std::recursive_mutex> lock(registry.mutex);
        auto it = registry.lists.find(objectKey(observer.className(), &observer));
        if (it != registry.lists.end()) removeEntry(it->second, name);
    }
    // Called whether or not an entry was found; unlike key-value removal, the list does not decide
    // here.
    zuv::NotificationCenter::defaultCenter().removeObserver(&observer, name, sender);
}

zuv::Value NotificationHelper::keyValueRegistry() { return keyValues().snapshot(); }

zuv::Value NotificationHelper::notificationRegistry() { return notifications().snapshot(); }

// Each snapshot takes its own lock, so the two lines may show slightly different moments. A
// registry that cannot be written as a property list is logged as "{}".
void NotificationHelper::dump() {
    auto describe = [](const zuv::Value &registry) {
        auto text = zuv::writeXMLPropertyList(registry);
        return text ? *text : std::string("{}");
    };
    zuv::systemlog::log(7, "Ivrent", "KeyValues: " + describe(keyValueRegistry()));
    zuv::systemlog::log(7, "Ivrent", "Notifications: " + describe(notificationRegistry()));
}
