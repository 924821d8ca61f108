/*
 * Loads a saved node from an XML file and uses it as a template: readerWithFile checks and parses
 * the file, and the reader then copies the template's attributes and resource into nodes it is
 * given.
 */
#include "model/ZUVProjectNodeReader.h"

#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectPlay.h"

#include <filesystem>

namespace {
// Saved nodes are small; a larger file is no node file of the library.
constexpr size_t kMaxNodeFileBytes = 16u << 20;
} // namespace

std::unique_ptr<ZUVProjectNodeReader> ZUVProjectNodeReader::readerWithFile(const std::string &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (error || size > kMaxNodeFileBytes) return nullptr;
    const auto bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    zuv::XMLParseLimits limits;
    limits.maxBytes = kMaxNodeFileBytes;
    const zuv::XMLNodePtr root = zuv::parseXML(*bytes, nullptr, limits);
    if (!root || root->name() != "node") return nullptr;
    ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*root);
    if (!node) return nullptr;
    return std::unique_ptr<ZUVProjectNodeReader>(new ZUVProjectNodeReader(path, std::move(node)));
}

bool ZUVProjectNodeReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    for (const auto &[key, attribute] : templateNode_->attributes()) node.setAttribute(attribute->copy(), key);
    // Set after the copying loop, so the file's display name replaces the name stored in the
    // template.
    node.setAttribute(ZUVProjectAttribute::stringAttribute(ZUVProjectFileDisplayName(file_), 0), zuvNodeNameKey);
    if (const auto *play = dynamic_cast<const ZUVProjectPlay *>(templateNode_.get())) {
        // The stored name as it is (a node-id resource stays one).
        if (play->storedResourceFile()) node.setStoredResource(play->storedResourceFile(), play->storedResourceType());
    }
    return true;
}

ZUVProjectTimecode::Ptr ZUVProjectNodeReader::duration() const {
    const ZUVProjectTimecode::Ptr d = templateNode_->duration();
    // A copy keeps callers from changing the template through the result; a template without a
    // duration gives zero.
    return d ? d->copy() : ZUVProjectTimecode::create();
}
