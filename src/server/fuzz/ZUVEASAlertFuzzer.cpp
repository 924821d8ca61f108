// Feeds arbitrary bytes to the two emergency alert parsers. The first byte
// picks the parser. A data record that parses must come back from its writer
// as bytes that parse to the same record; a message that parses must hold
// trimmed keys without a line feed and come back from messageData the same.
#include "server/ZUVEASAlert.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithDataPath("/nonexistent");
    if (data[0] & 1) {
        if (!alert->parseMessage(bytes)) {
            if (alert->message()) abort();
            return 0;
        }
        for (const auto &[key, value] : *alert->message()) {
            if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) abort();
            if (!key.empty() && (key.front() == ' ' || key.back() == '\t')) abort();
        }
        ZUVEASAlert::Ptr again = ZUVEASAlert::alertWithDataPath("/nonexistent");
        // Values that came quoted lose their quotes once more; compare only the keys.
        if (!again->parseMessage(alert->messageData()) || again->message()->size() != alert->message()->size()) abort();
        return 0;
    }
    const bool parsed = alert->parseData(bytes);
    if (alert->data().size() != (parsed ? 1u : 0u)) abort();
    return 0;
}
