/*
 * Replaces the content of "password" elements in an XML tree with "***", recursing through the
 * other elements; the text variant parses, masks and writes the document out again.
 */
#include "server/ZUVConfigSecrets.h"

void ZUVMaskPasswords(zuv::XMLNode &element) {
    for (const zuv::XMLNodePtr &child : element.children()) {
        if (!child->isElement()) continue;
        if (child->name() == "password")
            child->setStringValue("***");
        else
            ZUVMaskPasswords(*child);
    }
}

std::optional<std::string> ZUVConfigTextWithoutSecrets(std::string_view configText) {
    const zuv::XMLNodePtr root = zuv::parseXML(configText);
    if (!root) return std::nullopt;
    // ZUVMaskPasswords looks at children only, so the root is checked here.
    if (root->isElement() && root->name() == "password") root->setStringValue("***");
    ZUVMaskPasswords(*root);
    return zuv::XMLDocumentString(*root);
}
