// ZUVProjectRTContainer: a folder of the live part of a project, and the live
// part's root. The root has exactly two children: the contents folder (child
// 0), whose live folders hold the plays played by hand, and the schedule folder
// (child 1), whose ZUVProjectRTNode entries queue those plays on tracks in order.
//
// A live folder carries four presets (default video and graphic track, default
// next action of video and graphic items), each with a switch: while a switch
// is on, the folder's matching items follow the preset, and items added later
// are brought to it.
#pragma once

#include "model/ZUVProjectNode.h"

#include <string>
#include <vector>

// Live status of a contents item.
typedef int32_t ZUVLiveNodeStatus;
enum : int32_t {
    ZUVLiveNodeStatusNotScheduled = 0,
    ZUVLiveNodeStatusQueued = 1,  // behind another entry on its track
    ZUVLiveNodeStatusNext = 2,    // next on its track
    ZUVLiveNodeStatusPlaying = 3,
    ZUVLiveNodeStatusStopFrame = 4, // playing and held on a stop frame
    ZUVLiveNodeStatusPaused = 5,
};

class ZUVProjectRTNode;

// The items a preset applies to: video plays (resource types of the video
// track), and every other play.
ZUV_EXPORT bool _filterVideoNodes(const ZUVProjectNode &node);
ZUV_EXPORT bool _filterGraphicNodes(const ZUVProjectNode &node);
using ZUVProjectNodeFilter = bool (*)(const ZUVProjectNode &);

class ZUV_EXPORT ZUVProjectRTContainer : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectRTContainer>;
    // Node type 2, no start, no duration, a fresh id.
    static Ptr create();
    static Ptr realTimeContainer() { return create(); }
    // The live root: a contents folder holding one new live folder, and an empty schedule folder.
    static Ptr realTimeContainerWithContents();
    // A live folder named "New Folder" with its presets, all switched off.
    static Ptr realTimeFolder();
    ZUVProjectRTContainer() : ZUVProjectNode(ZUVProjectNodeTypeContainer) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassRTContainer; }

    // Not stored and not copied; set when something inside changed.
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    using ZUVProjectNode::setDirty;

    // ---- the live root ---------------------------------------------------------------------
    ZUVProjectNode::Ptr contentsContainer() const { return childNode(0); }
    ZUVProjectNode::Ptr scheduleContainer() const { return childNode(1); }
    // The first schedule entry that refers to the item, or none.
    std::shared_ptr<ZUVProjectRTNode> scheduledNodeForNode(const ZUVProjectNode &item) const;
    // 0 when not scheduled, else 1 + the earlier entries on the same track.
    uint32_t queueStatusForNode(const ZUVProjectNode &item) const;
    ZUVLiveNodeStatus statusForNode(const ZUVProjectNode &item) const;
    ZUVLiveNodeStatus statusForScheduledNode(const ZUVProjectRTNode *entry, const ZUVProjectNode &item) const;
    // Before a deletion the schedule entries of the plays at and below the node
    // go; after a change the event locks are brought up to date.
    void cleanUpScheduleForNode(const ZUVProjectNode::Ptr &node, bool before);
    // Locks (0x400) every item that another item of the same folder starts by
    // event, and unlocks the others; folders below do the same for their own.
    void updateEventNodes();

    // ---- presets -----------------------------------------------------------------------------
    // For a preset attribute of this folder: its switch, the play attribute it
    // drives and the items it applies to. False (switch none, key empty) for any other attribute.
    bool getDefaultAttribute(ZUVProjectAttribute::Ptr *enableAttribute, std::string *playAttributeKey,
                             ZUVProjectNodeFilter *filter, const ZUVProjectAttribute &attribute) const;
    // The item takes the preset's value; a next action also reaches the
    // project's hold-time update when the project offers one.
    bool requestSetAttributeWithAttributeForNode(const ZUVProjectAttribute::Ptr &attribute,
                                                 const ZUVProjectAttribute &preset, const ZUVProjectNode::Ptr &node,
                                                 const std::string &key);
    bool requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) override;
    bool requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) override;
    bool requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) override;
    void checkDefault(std::string_view presetKey, std::string_view enableKey, const std::string &playNodeKey,
                      ZUVProjectNodeFilter filter, const ZUVProjectNode::Ptr &node);
    void verifyNodeDefaultsForNode(const ZUVProjectNode::Ptr &node);
    void resetAllNodesToPreset();
    // New items are brought to the presets.
    using ZUVProjectNode::insertChildNode;
    ZUVProjectNode::Ptr insertChildNode(ZUVProjectNode::Ptr node) override;
    ZUVProjectNode::Ptr insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before) override;

    // ---- removed tracks ------------------------------------------------------------------------
    // Presets, items and entries on a removed track go to track 0 of its kind.
    void removeTracks(const std::vector<std::string> &identifiers);
    void removeTracks(const std::vector<std::string> &identifiers, std::string_view presetKey,
                      std::string_view enableKey);

    // A play in a live folder finds the folder as its playlist: time shifting does nothing here.
    void insertTime(const ZUVProjectTimecode &, const ZUVProjectTimecode &) {}
    void deleteTime(const ZUVProjectTimecode &, const ZUVProjectTimecode &) {}

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectRTContainer>(); }
    void markDirty() override { dirty_ = true; }

  private:
    void applyPresetToChildren(const ZUVProjectAttribute &preset, const std::string &playKey, ZUVProjectNodeFilter filter);
    void applyPresetWhenSwitchedOn(const ZUVProjectAttribute::Ptr &attribute);
    bool dirty_ = false;
};
