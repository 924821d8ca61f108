// ZUVProjectTrack: one track of a playlist, named by its identifier: a kind
// letter and an index ("v0", "g1", "e0", "a0"). Only "v" makes a video track;
// graphic, event and audio tracks are graphic tracks.
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectTrack : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectTrack>;
    const std::string &identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  protected:
    ZUVProjectTrack() : ZUVProjectNode(ZUVProjectNodeTypeTrack) {}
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

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectGraphicTrack>(); }
};
