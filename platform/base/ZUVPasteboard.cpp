/*
 * Holds one set of contents in memory: the declared type names, the data given for them, the owner
 * and a change counter. declareTypes must come first, since setData accepts only names from the
 * latest declaration. Each method locks mutex_, and data and type lists are handed out as copies,
 * so a result stays valid when the contents are replaced.
 */
#include "platform/base/ZUVPasteboard.h"

#include <algorithm>

namespace zuv {

Pasteboard &Pasteboard::general() {
    static Pasteboard *pasteboard = new Pasteboard; // used until the process ends
    return *pasteboard;
}

int64_t Pasteboard::declareTypes(std::vector<std::string> types, const void *owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    types_ = std::move(types);
    data_.clear();
    owner_ = owner;
    return ++changeCount_;
}

bool Pasteboard::setData(Data data, const std::string &type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(types_.begin(), types_.end(), type) == types_.end()) return false;
    // Setting a type again replaces its data and leaves the change count alone.
    data_[type] = std::move(data);
    return true;
}

std::optional<Pasteboard::Data> Pasteboard::dataForType(const std::string &type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = data_.find(type);
    // Also the answer for a type that was declared but has no data yet.
    if (found == data_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return types_;
}

const void *Pasteboard::owner() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return owner_;
}

int64_t Pasteboard::changeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changeCount_;
}

} // namespace zuv
