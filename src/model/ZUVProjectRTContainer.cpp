#include "model/ZUVProjectRTContainer.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTNode.h"

#include <algorithm>
#include <set>

namespace {

using A = ZUVProjectAttribute;

// One preset: its key, its switch, the play attribute it drives and the items it applies to.
struct Preset {
    const char *presetKey;
    const char *enableKey;
    const char *playKey;
    ZUVProjectNodeFilter filter;
};

const Preset kPresets[] = {
    {zuvNodeDefaultVideoTrackKey, zuvNodeEnableDefaultVideoTrackKey, zuvNodeTrackKey, _filterVideoNodes},
    {zuvNodeDefaultGraphicTrackKey, zuvNodeEnableDefaultGraphicTrackKey, zuvNodeTrackKey, _filterGraphicNodes},
    {zuvNodeDefaultVideoNextActionKey, zuvNodeEnableDefaultVideoNextActionKey, zuvNodeNextActionKey, _filterVideoNodes},
    {zuvNodeDefaultGraphicNextActionKey, zuvNodeEnableDefaultGraphicNextActionKey, zuvNodeNextActionKey,
     _filterGraphicNodes},
};

bool contains(const std::vector<std::string> &list, const std::string &text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

bool _filterVideoNodes(const ZUVProjectNode &node) {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(&node);
    return play && play->isResourceVideoTrack();
}

bool _filterGraphicNodes(const ZUVProjectNode &node) {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(&node);
    return play && !play->isResourceVideoTrack();
}

// ---- making ---------------------------------------------------------------------------------------

ZUVProjectRTContainer::Ptr ZUVProjectRTContainer::create() {
    auto container = std::make_shared<ZUVProjectRTContainer>();
    container->setStandardAttributesWithStart(nullptr, nullptr);
    return container;
}

ZUVProjectRTContainer::Ptr ZUVProjectRTContainer::realTimeContainerWithContents() {
    auto root = create();
    auto contents = create();
    contents->insertChildNode(realTimeFolder());
    root->insertChildNode(contents);
    root->insertChildNode(create());
    return root;
}

ZUVProjectRTContainer::Ptr ZUVProjectRTContainer::realTimeFolder() {
    auto folder = create();
    const uint32_t readOnly = ZUVProjectAttributeFlagReadOnly;
    folder->setAttribute(A::stringAttribute("New Folder", 0), zuvNodeNameKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeLiveFolderTypeKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeEnableDefaultVideoTrackKey);
    folder->setAttribute(A::stringAttribute("v0", readOnly), zuvNodeDefaultVideoTrackKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeEnableDefaultGraphicTrackKey);
    folder->setAttribute(A::stringAttribute("g0", readOnly), zuvNodeDefaultGraphicTrackKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeEnableDefaultVideoNextActionKey);
    // Without a limit: a maximum of 0 would refuse every next action but None.
    folder->setAttribute(A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, readOnly), zuvNodeDefaultVideoNextActionKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeEnableDefaultGraphicNextActionKey);
    folder->setAttribute(A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, readOnly), zuvNodeDefaultGraphicNextActionKey);
    folder->setAttribute(A::boolAttribute(false, 0), zuvNodeContainerLockedKey);
    return folder;
}

// ---- status and queue ------------------------------------------------------------------------------

ZUVProjectRTNode::Ptr ZUVProjectRTContainer::scheduledNodeForNode(const ZUVProjectNode &item) const {
    const ZUVProjectNode::Ptr schedule = scheduleContainer();
    if (!schedule || item.uid().empty()) return nullptr;
    for (ZUVProjectNode::Ptr c = schedule->firstChildNode(); c; c = c->nextNode()) {
        auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(c);
        if (entry && entry->referenceNode() == item.uid()) return entry;
    }
    return nullptr;
}

namespace {
// The entries before this one queued on the same track.
uint32_t entriesAheadOnTrack(const ZUVProjectRTNode &entry) {
    uint32_t count = 0;
    for (ZUVProjectNode::Ptr p = entry.previousNode(); p; p = p->previousNode()) {
        const auto *earlier = dynamic_cast<const ZUVProjectRTNode *>(p.get());
        if (earlier && earlier->trackIdentifier() == entry.trackIdentifier()) ++count;
    }
    return count;
}
} // namespace

uint32_t ZUVProjectRTContainer::queueStatusForNode(const ZUVProjectNode &item) const {
    const ZUVProjectRTNode::Ptr entry = scheduledNodeForNode(item);
    return entry ? 1 + entriesAheadOnTrack(*entry) : 0;
}

ZUVLiveNodeStatus ZUVProjectRTContainer::statusForNode(const ZUVProjectNode &item) const {
    return statusForScheduledNode(scheduledNodeForNode(item).get(), item);
}

ZUVLiveNodeStatus ZUVProjectRTContainer::statusForScheduledNode(const ZUVProjectRTNode *entry,
                                                                const ZUVProjectNode &item) const {
    if (!entry) return ZUVLiveNodeStatusNotScheduled;
    if (item.startTime()) {
        if (item.attributeForKey(zuvNodePausedKey)) return ZUVLiveNodeStatusPaused;
        return entry->onStopframe() ? ZUVLiveNodeStatusStopFrame : ZUVLiveNodeStatusPlaying;
    }
    return entriesAheadOnTrack(*entry) > 0 ? ZUVLiveNodeStatusQueued : ZUVLiveNodeStatusNext;
}

// ---- deletions and event locks ----------------------------------------------------------------------

void ZUVProjectRTContainer::cleanUpScheduleForNode(const ZUVProjectNode::Ptr &node, bool before) {
    if (!node) return;
    if (node->type() == ZUVProjectNodeTypePlay) {
        if (!before) {
            updateEventNodes();
        } else if (const ZUVProjectRTNode::Ptr entry = scheduledNodeForNode(*node)) {
            if (const ZUVProjectNode::Ptr schedule = scheduleContainer()) schedule->removeChild(entry);
        }
    } else if (node->type() == ZUVProjectNodeTypeContainer) {
        for (const ZUVProjectNode::Ptr &child : node->childNodes()) cleanUpScheduleForNode(child, before);
    }
}

void ZUVProjectRTContainer::updateEventNodes() {
    std::set<std::string, std::less<>> started;
    for (ZUVProjectNode::Ptr c = firstChildNode(); c; c = c->nextNode()) {
        if (c->type() == ZUVProjectNodeTypeContainer) {
            if (auto folder = std::dynamic_pointer_cast<ZUVProjectRTContainer>(c)) folder->updateEventNodes();
            continue;
        }
        for (const char *key : {zuvNodeStartEventKey, zuvNodeEndEventKey}) {
            const auto attribute = c->attributeForKey(key);
            const auto id = attribute ? attribute->stringValue() : std::nullopt;
            if (id && !id->empty()) started.insert(*id);
        }
    }
    for (ZUVProjectNode::Ptr c = firstChildNode(); c; c = c->nextNode()) {
        const bool locked = started.count(c->uid()) > 0;
        if (locked != c->isLocked())
            c->setFlags(locked ? c->flags() | ZUVProjectNodeFlagLocked : c->flags() & ~ZUVProjectNodeFlagLocked);
    }
}

// ---- presets ---------------------------------------------------------------------------------------------

bool ZUVProjectRTContainer::getDefaultAttribute(ZUVProjectAttribute::Ptr *enableAttribute, std::string *playAttributeKey,
                                                ZUVProjectNodeFilter *filter, const ZUVProjectAttribute &attribute) const {
    const std::string key = keyForAttribute(&attribute);
    for (const Preset &preset : kPresets) {
        if (key != preset.presetKey) continue;
        if (enableAttribute) *enableAttribute = attributeForKey(preset.enableKey);
        if (playAttributeKey) *playAttributeKey = preset.playKey;
        if (filter) *filter = preset.filter;
        return true;
    }
    if (enableAttribute) enableAttribute->reset();
    if (playAttributeKey) playAttributeKey->clear();
    return false;
}

bool ZUVProjectRTContainer::requestSetAttributeWithAttributeForNode(const ZUVProjectAttribute::Ptr &attribute,
                                                                    const ZUVProjectAttribute &preset,
                                                                    const ZUVProjectNode::Ptr &node,
                                                                    const std::string &key) {
    if (!node) return false;
    const bool applied = node->requestSetAttributeWithAttribute(attribute, preset);
    if (key == zuvNodeNextActionKey) {
        auto *project = dynamic_cast<ZUVProject *>(enclosingNodeOfType(ZUVProjectNodeTypeProject).get());
        if (project && project->respondsToRequestUpdateNextAction())
            project->requestUpdateNextAction(preset.indexValue(), {node});
    }
    return applied;
}

void ZUVProjectRTContainer::applyPresetToChildren(const ZUVProjectAttribute &preset, const std::string &playKey,
                                                  ZUVProjectNodeFilter filter) {
    for (const ZUVProjectNode::Ptr &child : childNodes()) {
        if (!filter(*child)) continue;
        if (const auto attribute = child->attributeForKey(playKey))
            requestSetAttributeWithAttributeForNode(attribute, preset, child, playKey);
    }
}

bool ZUVProjectRTContainer::requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) {
    const bool applied = ZUVProjectNode::requestSetAttributeWithBOOL(attribute, value);
    if (!applied) return false;
    const std::string key = keyForAttribute(attribute.get());
    for (const Preset &row : kPresets) {
        if (key != row.enableKey) continue;
        const auto preset = attributeForKey(row.presetKey);
        if (!preset) break;
        const uint32_t flags = preset->flags();
        preset->setFlags(value ? flags & ~ZUVProjectAttributeFlagReadOnly : flags | ZUVProjectAttributeFlagReadOnly);
        ZUVProjectEvent::sendAttributeFlagsChangedEvent(preset, self());
        if (value) applyPresetToChildren(*preset, row.playKey, row.filter);
        break;
    }
    return applied;
}

void ZUVProjectRTContainer::applyPresetWhenSwitchedOn(const ZUVProjectAttribute::Ptr &attribute) {
    ZUVProjectAttribute::Ptr enable;
    std::string playKey;
    ZUVProjectNodeFilter filter = nullptr;
    if (getDefaultAttribute(&enable, &playKey, &filter, *attribute) && enable && enable->boolValue())
        applyPresetToChildren(*attribute, playKey, filter);
}

bool ZUVProjectRTContainer::requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) {
    const bool applied = ZUVProjectNode::requestSetAttributeWithInteger(attribute, value);
    if (applied) applyPresetWhenSwitchedOn(attribute);
    return applied;
}

bool ZUVProjectRTContainer::requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) {
    const bool applied = ZUVProjectNode::requestSetAttributeWithObject(attribute, std::move(value));
    if (applied) applyPresetWhenSwitchedOn(attribute);
    return applied;
}

void ZUVProjectRTContainer::checkDefault(std::string_view presetKey, std::string_view enableKey,
                                         const std::string &playNodeKey, ZUVProjectNodeFilter filter,
                                         const ZUVProjectNode::Ptr &node) {
    if (!node || !filter(*node)) return;
    const auto attribute = node->attributeForKey(playNodeKey);
    const auto enable = attributeForKey(enableKey);
    const auto preset = attributeForKey(presetKey);
    if (attribute && enable && enable->boolValue() && preset)
        requestSetAttributeWithAttributeForNode(attribute, *preset, node, playNodeKey);
}

void ZUVProjectRTContainer::verifyNodeDefaultsForNode(const ZUVProjectNode::Ptr &node) {
    if (!dynamic_cast<ZUVProjectPlay *>(node.get())) return;
    for (const Preset &row : kPresets) checkDefault(row.presetKey, row.enableKey, row.playKey, row.filter, node);
}

void ZUVProjectRTContainer::resetAllNodesToPreset() {
    for (const ZUVProjectNode::Ptr &child : childNodes()) verifyNodeDefaultsForNode(child);
}

ZUVProjectNode::Ptr ZUVProjectRTContainer::insertChildNode(ZUVProjectNode::Ptr node) {
    ZUVProjectNode::Ptr inserted = ZUVProjectNode::insertChildNode(std::move(node));
    if (inserted) verifyNodeDefaultsForNode(inserted);
    return inserted;
}

ZUVProjectNode::Ptr ZUVProjectRTContainer::insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before) {
    ZUVProjectNode::Ptr inserted = ZUVProjectNode::insertChildNode(std::move(node), before);
    if (inserted) verifyNodeDefaultsForNode(inserted);
    return inserted;
}

// ---- removed tracks ---------------------------------------------------------------------------------------

void ZUVProjectRTContainer::removeTracks(const std::vector<std::string> &identifiers,
                                         std::string_view presetKey, std::string_view enableKey) {
    const auto preset = attributeForKey(presetKey);
    const auto track = preset ? preset->stringValue() : std::nullopt;
    if (!track || !contains(identifiers, *track)) return;
    preset->setStringValue(ZUVProjectFirstTrackOfKind(*track));
    preset->setFlags(preset->flags() | ZUVProjectAttributeFlagReadOnly);
    if (const auto enable = attributeForKey(enableKey)) enable->setBoolValue(false);
}

void ZUVProjectRTContainer::removeTracks(const std::vector<std::string> &identifiers) {
    removeTracks(identifiers, zuvNodeDefaultVideoTrackKey, zuvNodeEnableDefaultVideoTrackKey);
    removeTracks(identifiers, zuvNodeDefaultGraphicTrackKey, zuvNodeEnableDefaultGraphicTrackKey);
    for (const ZUVProjectNode::Ptr &child : childNodes()) {
        if (auto folder = std::dynamic_pointer_cast<ZUVProjectRTContainer>(child)) {
            folder->removeTracks(identifiers);
        } else if (auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child)) {
            entry->removeTracks(identifiers);
        } else if (const auto track = child->attributeForKey(zuvNodeTrackKey)) {
            const auto id = track->stringValue();
            if (id && contains(identifiers, *id)) track->setStringValue(ZUVProjectFirstTrackOfKind(*id));
        }
    }
}
