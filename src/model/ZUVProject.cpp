/*
 * Answers lookups in a show's schedule, builds new nodes for it, and reads and writes the XML
 * documents that lie beside media files. Time lookups find a day by its date and then ask that day
 * for the node at the time, while the live folder stands outside this chain and is searched on its
 * own. New playlists draw on the track identifiers and output flags, so these settings must be in
 * place first. Reading and writing a sidecar both rest on one classification of what lies at the
 * path, which decides between using, replacing and refusing it.
 */
#include "model/ZUVProject.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"

#include <filesystem>

ZUVProjectAttributeReader::~ZUVProjectAttributeReader() = default;
ZUVProjectAttributeReaderExtendedAttributes::~ZUVProjectAttributeReaderExtendedAttributes() = default;

namespace {
using TC = ZUVProjectTimecode;

// Packs the first character into the highest byte, so "dvcp" becomes 0x64766370; a codec number
// given to isDVCodec must have that order. The uint8_t casts keep a negative char from spreading
// its sign over the higher bytes.
constexpr uint32_t fourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}
} // namespace

ZUVProject::~ZUVProject() {
    // The folder is held by a shared pointer and may outlive the project, so its tie to this
    // parent is undone first.
    if (realTimeContainer_) releaseAdopted(*realTimeContainer_);
}

// ---- settings ---------------------------------------------------------------------------------------

void ZUVProject::setFormat(std::string format) {
    format_ = std::move(format);
    // 8 lies just outside the accepted codes 0 to 7, so if the lookup leaves it untouched the
    // present rate stays. The rate is set through a static function and is not kept per project.
    uint32_t code = 8;
    ZUVProjectFormat::getFrameRate(&code, nullptr, nullptr, format_);
    TC::setFrameRateCode(code); // a code above 7 changes nothing
}

void ZUVProject::setRealTimeContainer(std::shared_ptr<ZUVProjectRTContainer> container) {
    // The old folder is released while the pointer still leads to it. Null is allowed and leaves
    // the project without a live folder, after which isLivePlayout answers false.
    if (realTimeContainer_) releaseAdopted(*realTimeContainer_);
    realTimeContainer_ = std::move(container);
    if (realTimeContainer_) adoptWithoutLinking(*realTimeContainer_);
}

ZUVProjectNode::Ptr ZUVProject::realTimePlaylistContainer() const {
    const ZUVProjectNode::Ptr contents = realTimeContainer_ ? realTimeContainer_->firstChildNode() : nullptr;
    return contents ? contents->firstChildNode() : nullptr;
}

const std::vector<std::string> &ZUVProject::movieTypes() {
    static const std::vector<std::string> types{"mov", "mpg", "mpeg", "m4v", "f4v", "dv", "mxf", "avi", "mp4", "3gp", "mkv"};
    return types;
}

const std::vector<std::string> &ZUVProject::audioTypes() {
    static const std::vector<std::string> types{"mp3", "m4a", "wav"};
    return types;
}

bool ZUVProject::isDVCodec(uint32_t codec) {
    return codec == fourCC("dvcp") || codec == fourCC("dvpp") || codec == fourCC("dv5p");
}

// ---- finding nodes -------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProject::findNodeWithId(std::string_view id) {
    // The live folder is no child of the project, so it is asked separately; an id present in both
    // places yields the live node.
    if (realTimeContainer_) {
        if (ZUVProjectNode::Ptr found = realTimeContainer_->findNodeWithId(id)) return found;
    }
    return ZUVProjectNode::findNodeWithId(id);
}

ZUVProjectNode::Ptr ZUVProject::dayNodeForDate(const TC &date) const {
    for (ZUVProjectNode::Ptr day = firstChildNode(); day; day = day->nextNode()) {
        // Days without a start time are passed over, and the first day that matches wins.
        const TC::Ptr start = day->startTime();
        if (start && start->isSameDay(date)) return day;
    }
    return nullptr;
}

// A playlist belongs to the day it starts on. One that starts at 23:00 and runs two hours is
// therefore not found under the next day when t is 00:30 there, and the preceding node is asked
// with the same t.
ZUVProjectNode::Ptr ZUVProject::containerNodeAtTime(const TC &t) const {
    if (const ZUVProjectNode::Ptr day = dayNodeForDate(t)) {
        if (ZUVProjectNode::Ptr list = day->childNodeAtTime(t)) return list;
        const ZUVProjectNode::Ptr previous = day->absolutePreviousNode();
        return previous ? previous->childNodeAtTime(t) : nullptr;
    }
    // With no day node for t itself, the day before is sought by date. Only the copy is moved
    // back; the playlist is still looked up with the unshifted t.
    TC dayBefore = t;
    dayBefore.subtractDays(1);
    const ZUVProjectNode::Ptr day = dayNodeForDate(dayBefore);
    return day ? day->childNodeAtTime(t) : nullptr;
}

// ---- making nodes ----------------------------------------------------------------------------------------

std::shared_ptr<ZUVProjectContainer> ZUVProject::containerWithDuration(const TC &duration) const {
    auto list = ZUVProjectContainer::create();
    list->addTracksWithIdentifiers(trackIdentifiers_);
    // The values go into the list's own timecode object, so the list and the caller do not share
    // one.
    list->duration()->takeValues(duration);
    return list;
}

std::shared_ptr<ZUVProjectContainer> ZUVProject::containerAtTime(const TC &start, const TC &duration,
                                                                 const std::optional<zuv::Color> &color) const {
    using A = ZUVProjectAttribute;
    auto list = containerWithDuration(duration);
    list->startTime()->takeValues(start);
    list->setName("New Playlist");
    list->setAttribute(A::colorAttribute(color, 0), zuvNodeColorKey);
    // The maximum is the largest uint32_t, so setIndexValue accepts any later index; a maximum of
    // 0 would hold the attribute at 0.
    list->setAttribute(A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0), zuvNodeContainerTypeKey);
    list->setAttribute(A::boolAttribute(false, ZUVProjectAttributeFlagReadOnly), zuvNodeContainerAutoDurationKey);
    list->setAttribute(A::integerAttribute(1, 0), zuvNodeContainerLoopKey);
    list->setAttribute(A::boolAttribute(false, 0), zuvNodeContainerLockedKey);
    // Without the synchronize flag the key is absent, not false.
    if (synchronizeTimecode()) list->setAttribute(A::boolAttribute(true, 0), zuvNodeAllowResyncKey);
    return list;
}

std::shared_ptr<ZUVProjectPlay> ZUVProject::nodeWithReader(ZUVProjectAttributeReader *reader,
                                                           const std::optional<std::string> &trackPrefix) {
    if (!reader) return nullptr;
    const std::vector<std::string> prefixes = reader->trackPrefixes();
    // A missing prefix falls back to the reader's first one. An empty prefix passed explicitly
    // does not, and ends in null below.
    std::string prefix = trackPrefix.value_or(prefixes.empty() ? std::string() : prefixes.front());
    if (prefix.empty()) return nullptr;
    bool served = false;
    // Only the first characters are compared: "V2" is served by a reader that lists "V1". The
    // reader then receives the whole prefix and can still decline, which discards the new node.
    for (const std::string &p : prefixes) served = served || (!p.empty() && p[0] == prefix[0]);
    if (!served) return nullptr;
    auto play = ZUVProjectPlay::playNode();
    return reader->setAttributesForNode(*play, prefix) ? play : nullptr;
}

// ---- sidecars ----------------------------------------------------------------------------------------------

std::string ZUVProject::sidecarPathForFile(const std::string &mediaPath) {
    // "Clip.mov" and "Clip.mp4" in one folder both lead to "Clip.xml" and so share a sidecar. Only
    // the last extension is replaced: "Clip.v2.mov" gives "Clip.v2.xml".
    return std::filesystem::path(mediaPath).replace_extension("xml").string();
}

std::optional<std::string> ZUVProject::metadataPathForFile(const std::string &mediaPath, bool create) {
    const std::string path = sidecarPathForFile(mediaPath);
    std::error_code error;
    // With create set the disk is not consulted, so a path is certain to come back. The error_code
    // overload makes a failed check read as "no file" instead of throwing.
    if (create || std::filesystem::is_regular_file(path, error)) return path;
    return std::nullopt;
}

ZUVProject::SidecarState ZUVProject::sidecarAtPath(const std::string &path, zuv::XMLNodePtr *document,
                                                   std::string *error) {
    const auto bytes = zuv::readFileBytes(path);
    // The out parameters are written only in their own case: error for Malformed, document for
    // Sidecar.
    if (!bytes) return SidecarState::Missing;
    std::string message;
    zuv::XMLNodePtr root = zuv::parseXML(*bytes, &message);
    if (!root) {
        if (error) *error = message;
        return SidecarState::Malformed;
    }
    if (root->name() != "metadata") return SidecarState::Foreign;
    if (document) *document = std::move(root);
    return SidecarState::Sidecar;
}

zuv::XMLNodePtr ZUVProject::readMetadataForFile(const std::string &mediaPath, bool create) {
    const auto path = metadataPathForFile(mediaPath, create);
    if (!path) return nullptr;
    zuv::XMLNodePtr document;
    std::string error;
    switch (sidecarAtPath(*path, &document, &error)) {
    case SidecarState::Sidecar: return document;
    case SidecarState::Foreign: return nullptr; // another file of the same name is no sidecar
    case SidecarState::Malformed:
        // With create set, unparsable and missing files both lead to the fresh empty document at
        // the end; a foreign file gives null either way.
        if (!create) {
            ZUVCSLog("Error parsing XML Metadata file %s: %s", path->c_str(), error.c_str());
            return nullptr;
        }
        break;
    case SidecarState::Missing:
        if (!create) return nullptr;
        break;
    }
    return zuv::XMLNode::element("metadata");
}

bool ZUVProject::writeMetadata(const zuv::XMLNode &document, const std::string &mediaPath) {
    // The dereference relies on create being true, which rules out an empty result.
    const std::string path = *metadataPathForFile(mediaPath, true);
    // Only a foreign document blocks the write; a malformed sidecar is replaced.
    if (sidecarAtPath(path) == SidecarState::Foreign) {
        ZUVCSLog("Not writing metadata to %s: the file there is not a metadata sidecar", path.c_str());
        return false;
    }
    std::string error;
    if (!zuv::replaceFileContents(path, zuv::XMLDocumentString(document), &error)) {
        ZUVCSLog("Could not write metadata file %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

ZUVProjectAttribute::Ptr ZUVProject::metadataAttributeForKey(const zuv::XMLNode &document, std::string_view key) {
    // The elements' "key" attribute is compared: no XPath text is made from the key.
    if (document.isElement() && document.name() == "attribute") {
        const std::string *k = document.attribute("key");
        if (k && *k == key) return ZUVProjectAttribute::attributeWithXML(document);
    }
    // Searches depth first in document order, so the first element with the key wins at whatever
    // depth it lies.
    for (const zuv::XMLNodePtr &child : document.children())
        if (ZUVProjectAttribute::Ptr found = metadataAttributeForKey(*child, key)) return found;
    return nullptr;
}

std::optional<ZUVProjectFileMetadata> ZUVProject::metadataForFile(const std::string &path) const {
    const zuv::XMLNodePtr document = readMetadataForFile(path, false);
    // No usable sidecar gives nullopt, whereas a sidecar with none of the wanted keys gives an
    // empty set.
    if (!document) return std::nullopt;
    ZUVProjectFileMetadata values;
    for (const ZUVProjectMetadata::Ptr &entry : metadata_) {
        if (auto value = entry->valueFromDocument(*document)) values.emplace(entry->label(), std::move(*value));
    }
    for (const char *key : {zuvNodeInPointKey, zuvNodeOutPointKey, zuvNodePosterFrameKey, zuvNodeGrowingKey}) {
        if (auto attribute = metadataAttributeForKey(*document, key)) values.emplace(key, std::move(attribute));
    }
    return values;
}

ZUVProjectMetadata::Ptr ZUVProject::metadataForLabel(const std::string &label) const {
    for (const ZUVProjectMetadata::Ptr &entry : metadata_)
        if (entry->label() == label) return entry;
    return nullptr;
}

// ---- requests -------------------------------------------------------------------------------------------------

zuv::XMLNodePtr ZUVProject::xmlForChangedAttribute(const ZUVProjectAttribute &attribute, const std::string &key,
                                                   const std::vector<ZUVProjectNode::Ptr> &nodes, bool isContinuous) {
    auto root = zuv::XMLNode::element("requestAttribute");
    root->setAttribute("continuous", isContinuous ? "T" : "F");
    for (const ZUVProjectNode::Ptr &node : nodes)
        if (node) root->addChild(zuv::XMLNode::element("node", node->uid()));
    // An attribute that has no XML form, such as a dictionary, leaves a request with node ids
    // only.
    if (auto element = attribute.encodeToXMLWithKey(key, 0)) root->addChild(std::move(element));
    return root;
}
