// ZUVProjectTrack: one track of a playlist, named by its identifier: a kind
// letter and an index ("v0", "g1", "e0", "a0"). Only "v" makes a video track,
// whose clips follow each other without gaps; graphic, event and audio tracks
// are graphic tracks, whose clips sit at free times. A track has no time of
// its own: it answers its playlist's.
#pragma once

#include "model/ZUVProjectNode.h"

class ZUVProjectContainer;

class ZUV_EXPORT ZUVProjectTrack : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectTrack>;
    // A video track for "v...", a graphic track for "g...", "e..." and "a...", else none.
    static Ptr trackWithIdentifier(const std::string &identifier);
    const std::string &identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    ZUVProjectTimecode::Ptr startTime() const override;
    ZUVProjectTimecode::Ptr duration() const override;
    ZUVProjectTimecode::Ptr endTime() const override;
    // Passed on to the clips (the track has no start of its own to move).
    void adjustStartTimeTo(const ZUVProjectTimecode::Ptr &newStart, const ZUVProjectTimecode::Ptr &oldStart,
                           const ZUVProjectTimecode &offset, bool isFuture) override;
    // The place of a clip of the duration near t on a track with free times, or none.
    ZUVProjectTimecode::Ptr childInsertionTimecodeAtTime(const ZUVProjectTimecode &t,
                                                        const ZUVProjectTimecode &duration) const override;
    // Copies the other track's clips in (nothing on the base class).
    virtual void mergeTrack(const ZUVProjectTrack &other, const ZUVProjectTimecode &fromStart,
                            const ZUVProjectTimecode &toStart, const ZUVProjectNode::Ptr &insertBefore,
                            std::vector<ZUVProjectNode::Ptr> *inserted);

  protected:
    ZUVProjectTrack() : ZUVProjectNode(ZUVProjectNodeTypeTrack) {}
    std::shared_ptr<ZUVProjectContainer> playlist() const;
    void copyFieldsTo(ZUVProjectNode &copy) const override;
    void encodeXMLAttributes(zuv::XMLNode &element) const override;
    void readXML(const zuv::XMLNode &element) override;

  private:
    std::string identifier_;
};

class ZUV_EXPORT ZUVProjectVideoTrack : public ZUVProjectTrack {
  public:
    using Ptr = std::shared_ptr<ZUVProjectVideoTrack>;
    static Ptr create(std::string identifier);
    ZUVProjectVideoTrack() = default;
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassVideoTrack; }
    // Set only while the track reorders its clips (not copied, not stored).
    bool shuffling() const { return shuffling_; }

    using ZUVProjectNode::insertChildNode;
    // Graphics and events behind the clip move by its length; the playlist's
    // auto duration follows.
    ZUVProjectNode::Ptr insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before,
                                        bool setStartTime) override;
    // Graphics and events under the clip go, those behind it move up.
    void removeChild(const ZUVProjectNode::Ptr &child) override;
    // The start of the clip covering t, else the end of the last clip, else the playlist's start.
    ZUVProjectTimecode::Ptr childInsertionTimecodeAtTime(const ZUVProjectTimecode &t,
                                                        const ZUVProjectTimecode &duration) const override;
    void mergeTrack(const ZUVProjectTrack &other, const ZUVProjectTimecode &fromStart,
                    const ZUVProjectTimecode &toStart, const ZUVProjectNode::Ptr &insertBefore,
                    std::vector<ZUVProjectNode::Ptr> *inserted) override;
    void enableAttributeIfDisabled(const ZUVProjectAttribute::Ptr &attribute, ZUVProjectNode &container);
    // Puts the plays in a uniformly random order, each starting at the previous one's end.
    void shuffle();

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectVideoTrack>(); }
    bool shuffling_ = false;
};

class ZUV_EXPORT ZUVProjectGraphicTrack : public ZUVProjectTrack {
  public:
    using Ptr = std::shared_ptr<ZUVProjectGraphicTrack>;
    static Ptr create(std::string identifier);
    ZUVProjectGraphicTrack() = default;
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassGraphicTrack; }

    using ZUVProjectNode::insertChildNode;
    // Refused (none) before a clip whose gap before it is missing or shorter than the node.
    ZUVProjectNode::Ptr insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before,
                                        bool setStartTime) override;
    // Copies keep their offset from the playlist start.
    void mergeTrack(const ZUVProjectTrack &other, const ZUVProjectTimecode &fromStart,
                    const ZUVProjectTimecode &toStart, const ZUVProjectNode::Ptr &insertBefore,
                    std::vector<ZUVProjectNode::Ptr> *inserted) override;

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectGraphicTrack>(); }
};
