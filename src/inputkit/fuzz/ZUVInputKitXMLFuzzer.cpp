// Feeds arbitrary bytes to the safe XML parser and every document it accepts
// to the kit's XML readers. The dictionary's keys must be names of the root's
// child elements, the array must hold one text per child node, and what the
// writers make of the results must parse again with the same keys.
#include "inputkit/ZUVAdditions.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

std::set<std::string> keysOf(const zuv::Value::Dictionary &dictionary) {
    std::set<std::string> keys;
    for (const auto &entry : dictionary) keys.insert(entry.first);
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!root) return 0;

    const zuv::Value::Dictionary dictionary = ZUVAdditions::dictionaryWithXMLElement(*root);
    std::set<std::string> childNames;
    for (const zuv::XMLNodePtr &child : root->children())
        if (child->isElement()) childNames.insert(child->name());
    if (keysOf(dictionary) != childNames) abort();

    const zuv::Value::Array array = ZUVAdditions::arrayWithXMLElement(*root);
    if (array.size() != root->children().size()) abort();

    const zuv::XMLNodePtr written = ZUVAdditions::XMLWithRootTag(dictionary, root->name());
    const zuv::XMLNodePtr reread = zuv::parseXML(zuv::XMLDocumentString(*written));
    if (!reread || keysOf(ZUVAdditions::dictionaryWithXMLElement(*reread)) != childNames) abort();
    if (!zuv::parseXML(ZUVAdditions::encodeToXMLWithRootName(array, root->name())->XMLString())) abort();
    return 0;
}
