// ZUVProjectRTNode: an entry of the live schedule queue, pointing by id at a
// play of the live contents and naming the track it is queued on.
#pragma once

#include "model/ZUVProjectNode.h"

#include <string>
#include <vector>

class ZUV_EXPORT ZUVProjectRTNode : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectRTNode>;
    // Node type 4, no start, no duration, a fresh id, no reference.
    static Ptr create();
    static Ptr realTimeNodeReferencing(const ZUVProjectNode &item, std::string trackIdentifier);
    ZUVProjectRTNode() : ZUVProjectNode(ZUVProjectNodeTypePlay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassRTNode; }

    bool onStopframe() const { return onStopframe_; }
    void setOnStopframe(bool on) { onStopframe_ = on; }
    const std::string &referenceNode() const { return referenceNode_; }
    void setReferenceNode(std::string id) { referenceNode_ = std::move(id); }
    const std::string &trackIdentifier() const { return trackIdentifier_; }
    void setTrackIdentifier(std::string identifier) { trackIdentifier_ = std::move(identifier); }
    // An entry on a removed track moves to track 0 of the same kind.
    void removeTracks(const std::vector<std::string> &identifiers);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectRTNode>(); }
    // The reference and the track go along; a copy is never on a stop frame.
    void copyFieldsTo(ZUVProjectNode &copy) const override;
    void encodeXMLAttributes(zuv::XMLNode &element) const override;
    void readXML(const zuv::XMLNode &element) override;

  private:
    bool onStopframe_ = false;
    std::string referenceNode_;
    std::string trackIdentifier_;
};

// The identifier's kind letter followed by "0" (track 0 of that kind).
ZUV_EXPORT std::string ZUVProjectFirstTrackOfKind(std::string_view identifier);
