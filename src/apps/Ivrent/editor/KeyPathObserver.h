// An observer of key paths for the editor's views: every change it is told
// of goes to one function with the key path.
#pragma once

#include "platform/base/ZUVKeyValueObserving.h"

#include <functional>
#include <string>
#include <utility>

class KeyPathObserver : public zuv::KeyValueObject {
  public:
    explicit KeyPathObserver(std::function<void(const std::string &)> changed) : changed_(std::move(changed)) {}
    void observeValueForKeyPath(const std::string &keyPath, zuv::KeyValueObject &, const zuv::KeyValueChange &,
                                void *) override {
        changed_(keyPath);
    }

  private:
    std::function<void(const std::string &)> changed_;
};
