/*
 * Checks that NotificationHelper's two registries, one for key-value observations and one for
 * notifications, agree with what is really registered on the objects and on the notification
 * centre. The tests register through the helper, then compare the registry's entry with the
 * observation count or with the calls that arrived after a change or a post. Entries are found by
 * a text made of class name and address, which keyOf builds in the form the registry uses. The
 * registries and the default centre outlive a single test, so what a test adds must go again by
 * removal or with its objects.
 */
#include "apps/Ivrent/model/NotificationHelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using zuv::KeyValueObject;
using zuv::Value;

namespace {

// Announces a change of "name" without storing anything: the will/did pair alone makes the
// observers hear it, so one touch() is one call per observation.
struct Thing : KeyValueObject {
    void touch() {
        willChangeValueForKey("name");
        didChangeValueForKey("name");
    }
};

struct Listener : KeyValueObject {
    int heard = 0;
    void observeValueForKeyPath(const std::string &, KeyValueObject &, const zuv::KeyValueChange &, void *) override {
        ++heard;
    }
};

// Must stay equal to the registry's own key, or the lookups find nothing and checks for a missing
// entry pass for the wrong reason. Two objects of one class differ only in the address part.
std::string keyOf(const KeyValueObject &object) {
    char address[32];
    std::snprintf(address, sizeof address, "-%p", static_cast<const void *>(&object));
    return object.className() + address;
}

// Gives 0 both for an object without a list and for one whose list is empty; a test that must tell
// them apart calls find() itself. The registry stays in a local because the found pointer points
// into it.
size_t entriesFor(const KeyValueObject &observed) {
    const Value registry = NotificationHelper::keyValueRegistry();
    const Value *list = registry.find(keyOf(observed));
    return list ? list->size() : 0;
}

TEST(NotificationHelper, AnObservationIsAddedOnceAndRemovedOnce) {
    Thing thing;
    Listener listener;
    NotificationHelper::addObserver(listener, "name", 0, nullptr, thing);
    NotificationHelper::addObserver(listener, "name", 0, nullptr, thing);
    EXPECT_EQ(thing.observationCount(listener, "name"), 1u);
    EXPECT_EQ(entriesFor(thing), 1u);
    thing.touch();
    EXPECT_EQ(listener.heard, 1);
    // The second removal finds no entry and must pass quietly.
    NotificationHelper::removeObserver(listener, "name", thing);
    NotificationHelper::removeObserver(listener, "name", thing);
    EXPECT_EQ(thing.observationCount(listener, "name"), 0u);
    // The list stays, empty.
    EXPECT_TRUE(NotificationHelper::keyValueRegistry().find(keyOf(thing)));
    EXPECT_EQ(entriesFor(thing), 0u);
}

TEST(NotificationHelper, ARemovalThatWasNeverAddedDoesNothing) {
    Thing thing;
    Listener listener;
    // Added directly, not through the registry: the registry does not touch it.
    thing.addObserver(listener, "name", 0, nullptr);
    // Both forms, without and with a context pointer, must leave the direct observation alone, so
    // the count stays 1.
    NotificationHelper::removeObserver(listener, "name", thing);
    NotificationHelper::removeObserver(listener, "name", &listener, thing);
    EXPECT_EQ(thing.observationCount(listener, "name"), 1u);
    // Taken off directly, as it was added; the listener is destroyed before the thing, which would
    // otherwise still hold it.
    thing.removeObserver(listener, "name");
}

TEST(NotificationHelper, ObjectsOfOneClassKeepSeparateLists) {
    Thing first, second;
    Listener listener;
    NotificationHelper::addObserver(listener, "name", 0, nullptr, first);
    NotificationHelper::addObserver(listener, "other", 0, nullptr, first);
    NotificationHelper::addObserver(listener, "name", 0, nullptr, second);
    EXPECT_EQ(entriesFor(first), 2u);
    EXPECT_EQ(entriesFor(second), 1u);
}

TEST(NotificationHelper, EntriesGoWithTheObjects) {
    Listener listener;
    std::string observedKey;
    {
        Thing thing;
        // Taken while the object lives, since the key is built from its address and is needed
        // after the object has gone.
        observedKey = keyOf(thing);
        NotificationHelper::addObserver(listener, "name", 0, nullptr, thing);
    }
    // A new object at the same address starts without the old entries.
    EXPECT_FALSE(NotificationHelper::keyValueRegistry().find(observedKey));
    Thing kept;
    {
        // Now the observer dies first, and the list of the surviving object must shrink from 1 to
        // 0.
        Listener gone;
        NotificationHelper::addObserver(gone, "name", 0, nullptr, kept);
        EXPECT_EQ(entriesFor(kept), 1u);
    }
    EXPECT_EQ(entriesFor(kept), 0u);
    kept.touch(); // nothing may reach the freed observer
    {
        Listener gone;
        NotificationHelper::addObserver(gone, [](const zuv::Notification &) { FAIL() << "a freed observer was called"; },
                                        "Ping", nullptr);
    }
    zuv::NotificationCenter::defaultCenter().post({"Ping", {}, {}, nullptr});
}

TEST(NotificationHelper, NotificationsAreListedOnceAndRemovedByNameOrWhole) {
    Listener observer;
    // Only the addresses of these two matter; they stand for senders.
    int sender = 0, otherSender = 0;
    int calls = 0;
    auto handler = [&](const zuv::Notification &) { ++calls; };
    NotificationHelper::addObserver(observer, handler, "Changed", &sender);
    NotificationHelper::addObserver(observer, handler, "Changed", &sender);
    NotificationHelper::addObserver(observer, handler, "Closed", nullptr);
    const Value registry = NotificationHelper::notificationRegistry();
    const Value *names = registry.find(keyOf(observer));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, Value(Value::Array{Value("Changed"), Value("Closed")}));
    auto &center = zuv::NotificationCenter::defaultCenter();
    center.post({"Changed", {}, {}, &otherSender});
    EXPECT_EQ(calls, 0);
    center.post({"Changed", {}, {}, &sender});
    EXPECT_EQ(calls, 2); // registered twice with the centre, as the platform does
    // One removal ends both registrations: the next "Changed" adds nothing and "Closed",
    // registered for any sender, adds one, so 2 becomes 3.
    NotificationHelper::removeObserver(observer, "Changed", &sender);
    center.post({"Changed", {}, {}, &sender});
    center.post({"Closed", {}, {}, &sender});
    EXPECT_EQ(calls, 3);
    NotificationHelper::removeObserver(observer);
    EXPECT_FALSE(NotificationHelper::notificationRegistry().find(keyOf(observer)));
    center.post({"Closed", {}, {}, nullptr});
    EXPECT_EQ(calls, 3);
    NotificationHelper::dump();
}

} // namespace
