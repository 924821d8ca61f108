// The message encoding of the workflow transport: one JSON text per message,
// read into and written from the dynamic Value. Texts come from the network
// and are untrusted: the reader checks every byte, limits nesting and
// answers none for anything that is not one complete JSON value.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv::json {

// Deepest nesting of arrays and objects the reader takes.
constexpr int kMaxDepth = 64;

// The value of the text (whitespace around it allowed), or none with *error
// set. Integers that fit 64 bits stay integers, other numbers become reals.
ZUV_EXPORT std::optional<Value> parse(std::string_view text, std::string *error = nullptr);

// The compact JSON text of the value: booleans, numbers, strings, arrays and
// dictionaries as themselves; null, data, dates and reals that are no finite
// number as null.
ZUV_EXPORT std::string write(const Value &value);

} // namespace zuv::json
