// The one place through which the designer adds and removes observers:
// key-value observations of model objects and observers of the default
// notification centre. Every registration is recorded in a process-wide
// registry, so an observation is never added twice and a removal reaches the
// observed object only when a matching registration exists.
//
// Registries (listed by dump):
//   key-value:     "<class>-<address>" of the observed object -> ["<key path>-<observer address>"]
//   notifications: "<class>-<address>" of the observer -> [notification names]
// Objects are recorded by class and address only. An object's entries go
// when the object is destroyed, so a later object at the same address starts
// with none. Lists that become empty otherwise stay.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/base/ZUVKeyValueObserving.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVValue.h"

#include <functional>
#include <string>

class ZUV_EXPORT NotificationHelper {
  public:
    using Handler = std::function<void(const zuv::Notification &)>;

    static void addObserver(zuv::KeyValueObject &observer, const std::string &keyPath, unsigned options, void *context,
                            zuv::KeyValueObject &object);
    static void removeObserver(zuv::KeyValueObject &observer, const std::string &keyPath, zuv::KeyValueObject &object);
    static void removeObserver(zuv::KeyValueObject &observer, const std::string &keyPath, void *context,
                               zuv::KeyValueObject &object);

    // The handler stands for the selector; sender null: every sender.
    static void addObserver(zuv::KeyValueObject &observer, Handler handler, const std::string &name,
                            const void *sender);
    static void removeObserver(zuv::KeyValueObject &observer);
    static void removeObserver(zuv::KeyValueObject &observer, const std::string &name, const void *sender);

    // Logs "KeyValues: %@" and "Notifications: %@" with the two registries.
    static void dump();
    static zuv::Value keyValueRegistry();
    static zuv::Value notificationRegistry();
};
