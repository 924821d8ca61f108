// The general pasteboard: data kept under type names, with the owner that
// declared them. Declaring types starts new contents: what was held before
// is dropped, and only the declared types can then be given data. The GUI
// programs back it with the desktop's clipboard; headless programs and tests
// use it as it is. Any thread may use it.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

class ZUV_EXPORT Pasteboard {
  public:
    using Data = std::vector<uint8_t>;
    static Pasteboard &general();

    // Starts new contents of these types for the owner (compared by identity
    // only, never used); answers the new change count.
    int64_t declareTypes(std::vector<std::string> types, const void *owner);
    // False when the type was not declared for the current contents.
    bool setData(Data data, const std::string &type);
    // The data under the type, or none.
    std::optional<Data> dataForType(const std::string &type) const;
    std::vector<std::string> types() const;
    const void *owner() const;
    // Grows with every declaration.
    int64_t changeCount() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> types_;
    std::map<std::string, Data, std::less<>> data_;
    const void *owner_ = nullptr;
    int64_t changeCount_ = 0;
};

} // namespace zuv
