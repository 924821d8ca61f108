// Feeds arbitrary bytes to the workflow transport's JSON reader. Whatever it
// accepts must write back to a text that reads to the same text again.
#include "platform/base/ZUVNKJSON.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::optional<zuv::Value> value = zuv::json::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!value)
        return 0;
    std::string text = zuv::json::write(*value);
    std::optional<zuv::Value> again = zuv::json::parse(text);
    if (!again || zuv::json::write(*again) != text)
        std::abort();
    return 0;
}
