// ZUVProjectPlay: the leaf of a schedule, one clip on a track or one entry of a
// live folder. It names its media by a resource name and a resource type, and
// its rules keep duration, in and out points and speed consistent.
#pragma once

#include "model/ZUVProjectNode.h"

#include <optional>

typedef int32_t ZUVProjectResourceType;
enum : int32_t {
    ZUVProjectResourceMovie = 0,
    ZUVProjectResourceComposition = 1,
    ZUVProjectResourceLiveInput = 2,
    ZUVProjectResourceImage = 3,
    ZUVProjectResourceGraphicMovie = 4,
    ZUVProjectResourceGap = 5,
    ZUVProjectResourceEventScript = 6,
    ZUVProjectResourceScriptGraphic = 7,
    ZUVProjectResourceGraphicMovieScripted = 8,
    ZUVProjectResourcePlaceholder = 9,
    ZUVProjectResourceAudio = 10,
    ZUVProjectResourceWorkflow = 11,
    ZUVProjectResourceIngestEvent = 12,
    // The resource name is the id of another node, not a file name.
    ZUVProjectResourceNodeIdFlag = 0x100,
};

typedef uint32_t ZUVProjectNextAction;
enum : uint32_t {
    ZUVProjectNextActionNone = 0,
    ZUVProjectNextActionPlayNext = 1,
    ZUVProjectNextActionCueNext = 2,
    ZUVProjectNextActionHoldLast = 3,
    ZUVProjectNextActionReload = 4,
    ZUVProjectNextActionRecue = 5,
    ZUVProjectNextActionHoldAndCueNext = 6,
    ZUVProjectNextActionHoldAndPlayNext = 7,
    ZUVProjectNextActionHoldOrPlayNext = 8,
};

class ZUV_EXPORT ZUVProjectPlay : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectPlay>;
    // A play starting today at 00:00:00:00 with a zero duration and no resource.
    static Ptr create();
    static Ptr playNode() { return create(); }
    // A gap: "Gap", clear colour, no resource, type 5.
    static Ptr gapOfDuration(const ZUVProjectTimecode &duration);
    static const std::vector<std::string> &nextActionNames();
    static const std::vector<std::string> &emvarTypeNames();
    ZUVProjectPlay() : ZUVProjectNode(ZUVProjectNodeTypePlay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassPlay; }

    // ---- resource ---------------------------------------------------------------------------------
    // Stores the path relative to its repositories and the type (bit 0x100 cleared).
    void setResource(const std::string &path, ZUVProjectResourceType type);
    // The resource is the id of another node (bit 0x100 set, type byte kept).
    void setResourceAsUID(const std::string &id);
    // The stored name made absolute against the repositories; none without a resource.
    std::optional<std::string> resourceFile() const;
    // The type byte (bits 0-7).
    ZUVProjectResourceType resourceType() const { return resourceType_ & 0xFF; }
    // The stored name and the whole type word, as node XML holds them.
    const std::optional<std::string> &storedResourceFile() const { return resourceFile_; }
    ZUVProjectResourceType storedResourceType() const { return resourceType_; }
    void setStoredResource(std::optional<std::string> name, ZUVProjectResourceType type) {
        resourceFile_ = std::move(name);
        resourceType_ = type;
    }
    // "v", "g", "e" or "a"; none above 12.
    static std::optional<std::string> trackPrefixForResourceType(ZUVProjectResourceType type);
    std::optional<std::string> resourceTrackPrefix() const { return trackPrefixForResourceType(resourceType()); }
    bool isResourceVideoTrack() const;
    bool isResourceEventTrack() const;

    // ---- timing and requests ----------------------------------------------------------------------
    void setStartTime(const ZUVProjectTimecode::Ptr &start) override;
    void adjustStartTimeTo(const ZUVProjectTimecode::Ptr &newStart, const ZUVProjectTimecode::Ptr &oldStart,
                           const ZUVProjectTimecode &offset, bool isFuture) override;
    // By resource type: movies scale by their speed; live inputs and
    // placeholders shift the playlist's graphics; graphics with a natural length
    // cannot become shorter; event scripts never change.
    bool setDuration(const ZUVProjectTimecode::Ptr &duration) override;
    bool isLockedForAttribute(const ZUVProjectAttribute &attribute) const override;
    bool requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) override;
    bool requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) override;
    bool requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) override;
    // The next clip on the same track, across playlists.
    ZUVProjectNode::Ptr absoluteNextNode() const override;
    ZUVProjectNode::Ptr absolutePreviousNode() const override;
    // Places the stop-frame triggers and shares the extra length among them as holds.
    void layoutTriggers();
    // The colour of the resource file's first tag that is a label; clear without one.
    void setColor();

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectPlay>(); }
    void copyFieldsTo(ZUVProjectNode &copy) const override;
    void encodeXMLChildren(zuv::XMLNode &element, uint32_t flags) const override;
    void readXML(const zuv::XMLNode &element) override;
    void initialisePlay();

  private:
    ZUVProjectNode::Ptr playlist() const;
    ZUVProjectNode::Ptr clipAtSameTrack(bool next) const;

    ZUVProjectResourceType resourceType_ = 0;
    std::optional<std::string> resourceFile_;
};
