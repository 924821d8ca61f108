// Feeds arbitrary bytes through the safe XML parse, the node reader and the
// encoder: every input must give a node or none, never a crash, a read outside a
// buffer, unbounded recursion or network access.
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProjectNode.h"

#include <stddef.h>
#include <stdint.h>

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL();
    ZUVProjectTimecode::fps2997();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!root) return 0;
    if (ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*root)) {
        // Everything read must write again and parse again.
        const std::string text = zuv::XMLDocumentString(*node->encodeToXMLWithFlags(ZUVProjectXMLEncodeEndTimes));
        if (!zuv::parseXML(text)) __builtin_trap();
        node->copy();
    }
    return 0;
}
