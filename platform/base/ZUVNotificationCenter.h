// The notification centre: named notifications with an object and user
// information, delivered synchronously, on the posting thread, to every
// observer of that name (or of every name) that is registered when it is posted.
// Observers may be added, removed and posted to from any thread; an observer
// removed while a post runs on another thread may still get that one post.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

struct Notification {
    std::string name;
    Value object;
    Value::Dictionary userInfo;
    // The object in memory that posted it, for observers that ask for one sender.
    const void *sender = nullptr;
};

class ZUV_EXPORT NotificationCenter {
  public:
    using Observer = std::function<void(const Notification &)>;
    static NotificationCenter &defaultCenter();

    // Registers the observer for the name (empty: every name); the token removes it.
    uint64_t addObserver(std::string name, Observer observer);
    void removeObserver(uint64_t token);
    // An observer that belongs to an owner and hears only notifications of
    // the sender (null: of every sender); removed by owner, with or without name.
    uint64_t addObserver(const void *owner, std::string name, const void *sender, Observer observer);
    void removeObserver(const void *owner);
    void removeObserver(const void *owner, std::string_view name, const void *sender);
    void post(const Notification &notification);

  private:
    struct Entry {
        uint64_t token;
        std::string name;
        std::shared_ptr<Observer> observer;
        const void *owner = nullptr;
        const void *sender = nullptr;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t nextToken_ = 1;
};

} // namespace zuv
