// The RTF reader over any bytes; what it reads must write and read back as the same text.
#include "platform/text/ZUVRTF.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::optional<zuv::text::AttributedString> text = zuv::text::readRTF(bytes);
    if (!text) return 0;
    const std::optional<zuv::text::AttributedString> again = zuv::text::readRTF(zuv::text::writeRTF(*text));
    if (!again || again->string() != text->string()) std::abort();
    return 0;
}
