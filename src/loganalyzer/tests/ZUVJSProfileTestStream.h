// Script-graphics profile streams for tests: 92-byte records in call order.
#pragma once

#include "loganalyzer/ZUVJSProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zuv::jsprofiletest {

struct Call {
    uint16_t depth;
    std::string name;
    uint64_t nanoseconds = 0;
};

// A profile stream of 92-byte records, little-endian.
inline std::string profileOf(const std::vector<Call> &calls) {
    std::string stream;
    for (const Call &call : calls) {
        char record[ZUVJSProfile::kRecordBytes] = {};
        std::memcpy(record, &call.nanoseconds, 8);
        std::memcpy(record + 8, &call.depth, 2);
        std::memcpy(record + 12, call.name.data(), std::min<size_t>(call.name.size(), 80));
        stream.append(record, sizeof record);
    }
    return stream;
}

} // namespace zuv::jsprofiletest
