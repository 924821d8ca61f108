/*
 * Keeps a list of observers and calls those that match a posted notification by name and sender.
 * Both ways of adding draw tokens from one counter and fill one list, so a token also removes an
 * observer that has an owner. mutex_ guards the list and the counter, but is never held while an
 * observer runs.
 */
#include "platform/base/ZUVNotificationCenter.h"

#include <algorithm>
#include <memory>

namespace zuv {

NotificationCenter &NotificationCenter::defaultCenter() {
    // Allocated and never deleted, so code that runs during process exit can still reach it.
    static NotificationCenter *center = new NotificationCenter; // used until the process ends
    return *center;
}

uint64_t NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t token = nextToken_++;
    // The shared pointer lets post copy a handle instead of the function, and keeps the function
    // alive if its entry is removed before its turn.
    entries_.push_back({token, std::move(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.token == token; }),
                   entries_.end());
}

uint64_t NotificationCenter::addObserver(const void *owner, std::string name, const void *sender, Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t token = nextToken_++;
    entries_.push_back({token, std::move(name), std::make_shared<Observer>(std::move(observer)), owner, sender});
    return token;
}

void NotificationCenter::removeObserver(const void *owner) {
    if (!owner) return; // observers added by token have no owner
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.owner == owner; }),
                   entries_.end());
}

void NotificationCenter::removeObserver(const void *owner, std::string_view name, const void *sender) {
    // As the platform does: an empty name or no sender matches every one.
    if (!owner) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry &e) {
                                      return e.owner == owner && (name.empty() || e.name == name) &&
                                             (!sender || e.sender == sender);
                                  }),
                   entries_.end());
}

// Observers run in the order they were added. The targets are fixed before the first call: one
// added by an observer hears only later posts, and one removed by an earlier observer still hears
// this one. An observer that asks for a sender is skipped when the notification carries none.
void NotificationCenter::post(const Notification &notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry &e : entries_)
            if ((e.name.empty() || e.name == notification.name) && (!e.sender || e.sender == notification.sender))
                targets.push_back(e.observer);
    }
    // Called without the lock: an observer may post, add or remove.
    for (const auto &observer : targets)
        (*observer)(notification);
}

} // namespace zuv
