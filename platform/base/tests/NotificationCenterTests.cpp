/*
 * Exercises a notification center by posting by hand and comparing what each observer collected,
 * in order. Observers are registered either for a token or under an owner's address, and are
 * removed the same way. Expected lists hold both what was delivered and, by omission, what a
 * filter or a removal kept back.
 */
#include "platform/base/ZUVNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zuv::Notification;
using zuv::NotificationCenter;

TEST(NotificationCenter, ObserversGetTheirNameOrEveryNameUntilRemoved)
{
    NotificationCenter center;
    std::vector<std::string> named, all;
    const uint64_t a = center.addObserver("Changed", [&](const Notification &n) {
        // Relies on each "Changed" post carrying a filename; the "Other" post has none but does
        // not reach this observer.
        named.push_back(n.object.find("filename")->toString());
    });
    // An empty name matches every post, so this observer also hears the one sent after the first
    // was removed.
    center.addObserver("", [&](const Notification &n) { all.push_back(n.name); });
    zuv::Value object;
    object["filename"] = "/tmp/a.mov";
    center.post({"Changed", object, {}});
    center.post({"Other", {}, {}});
    center.removeObserver(a);
    center.post({"Changed", object, {}});
    EXPECT_EQ(named, std::vector<std::string>{"/tmp/a.mov"});
    EXPECT_EQ(all, (std::vector<std::string>{"Changed", "Other", "Changed"}));
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileItIsCalled)
{
    NotificationCenter center;
    int calls = 0;
    // Declared ahead and captured by reference, because the callback needs the value that
    // addObserver returns only afterwards.
    uint64_t token = 0;
    token = center.addObserver("N", [&](const Notification &) {
        ++calls;
        center.removeObserver(token);
    });
    center.post({"N", {}, {}});
    center.post({"N", {}, {}});
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversByOwnerHearTheirSenderAndAreRemovedByOwner)
{
    NotificationCenter center;
    // Only the addresses matter: they identify the owner and the senders.
    int owner = 0, sender = 0, otherSender = 0;
    std::vector<std::string> heard;
    center.addObserver(&owner, "Changed", &sender, [&](const Notification &n) { heard.push_back("sender " + n.name); });
    center.addObserver(&owner, "Closed", nullptr, [&](const Notification &n) { heard.push_back("any " + n.name); });
    const uint64_t token = center.addObserver("Closed", [&](const Notification &n) { heard.push_back("token " + n.name); });
    Notification changed{"Changed", {}, {}};
    changed.sender = &otherSender;
    // Not heard, since the observer asked for another sender.
    center.post(changed);
    changed.sender = &sender;
    center.post(changed);
    // A null sender matches the registration made for a particular one, so the post that follows
    // goes unheard.
    center.removeObserver(&owner, "Changed", nullptr);
    center.post(changed);
    center.post({"Closed", {}, {}});
    center.removeObserver(&owner);
    center.removeObserver(static_cast<const void *>(nullptr)); // owners only: the token's observer stays
    center.post({"Closed", {}, {}});
    EXPECT_EQ(heard, (std::vector<std::string>{"sender Changed", "any Closed", "token Closed", "token Closed"}));
    center.removeObserver(token);
}
