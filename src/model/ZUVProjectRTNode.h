// ZUVProjectRTNode: an entry of the live schedule queue, pointing by id at a
// play of the live contents and naming the track it is queued on.
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectRTNode : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectRTNode>;
    static Ptr create();
    ZUVProjectRTNode() : ZUVProjectNode(ZUVProjectNodeTypePlay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassRTNode; }

    bool onStopframe() const { return onStopframe_; }
    void setOnStopframe(bool on) { onStopframe_ = on; }
    const std::string &referenceNode() const { return referenceNode_; }
    void setReferenceNode(std::string id) { referenceNode_ = std::move(id); }
    const std::string &trackIdentifier() const { return trackIdentifier_; }
    void setTrackIdentifier(std::string identifier) { trackIdentifier_ = std::move(identifier); }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectRTNode>(); }
    void copyFieldsTo(ZUVProjectNode &copy) const override;
    void encodeXMLAttributes(zuv::XMLNode &element) const override;
    void readXML(const zuv::XMLNode &element) override;

  private:
    bool onStopframe_ = false;
    std::string referenceNode_;
    std::string trackIdentifier_;
};
