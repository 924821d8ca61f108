// Feeds arbitrary documents to the MOS settings' reader. Whatever the safe
// parser accepts must give settings whose element reads back to the same
// element, and whose properties file holds exactly one "key=value" line per
// setting: no value may end a line or start another.
#include "server/ZUVAutomatorMOS.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const zuv::XMLNodePtr root = zuv::parseXML(bytes);
    if (!root) return 0;
    const ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(root);
    const std::string element = mos->encodeToXML()->XMLString();
    const zuv::XMLNodePtr reread = zuv::parseXML(element);
    if (!reread || ZUVAutomatorMOS::initWithXML(reread)->encodeToXML()->XMLString() != element) abort();

    const std::string properties = mos->propertiesText();
    const size_t expected = mos->ncsBuddyServerHost().empty() ? 9 : 12;
    size_t lines = 0;
    for (size_t start = 0; start < properties.size();) {
        const size_t end = properties.find('\n', start);
        if (end == std::string::npos) abort(); // every line ends in a line feed
        const std::string_view line(properties.data() + start, end - start);
        if (!line.starts_with("mos.") || line.find('=') == std::string_view::npos ||
            line.find('\r') != std::string_view::npos)
            abort();
        ++lines;
        start = end + 1;
    }
    if (lines != expected) abort();
    // The arguments keep every value in one argument of its own.
    if (mos->gatewayArguments("/MOS").size() != 6) abort();
    return 0;
}
