// A setting of the program's standard user defaults for one test.
#pragma once

#include "platform/base/ZUVUserDefaults.h"

#include <string>
#include <utility>

namespace zuv::test {

// Set (in memory) while it lives, removed afterwards.
class StandardSetting {
  public:
    StandardSetting(std::string key, Value value) : key_(std::move(key)) {
        UserDefaults::standard().set(key_, std::move(value));
    }
    ~StandardSetting() { UserDefaults::standard().remove(key_); }
    StandardSetting(const StandardSetting &) = delete;
    StandardSetting &operator=(const StandardSetting &) = delete;

  private:
    std::string key_;
};

} // namespace zuv::test
