// ZUVProjectPlay: the leaf of a schedule, one clip on a track or one entry of a
// live folder. It names its media by a resource name and a resource type.
#pragma once

#include "ZUVProjectNode.h"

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

class ZUV_EXPORT ZUVProjectPlay : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectPlay>;
    static Ptr create();
    ZUVProjectPlay() : ZUVProjectNode(ZUVProjectNodeTypePlay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassPlay; }

    ZUVProjectResourceType resourceType() const { return resourceType_; }
    void setResourceType(ZUVProjectResourceType type) { resourceType_ = type; }
    const std::optional<std::string> &resourceFile() const { return resourceFile_; }
    void setResourceFile(std::optional<std::string> file) { resourceFile_ = std::move(file); }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectPlay>(); }
    void copyFieldsTo(ZUVProjectNode &copy) const override;
    void encodeXMLChildren(zuv::XMLNode &element, uint32_t flags) const override;
    void readXML(const zuv::XMLNode &element) override;

  private:
    ZUVProjectResourceType resourceType_ = 0;
    std::optional<std::string> resourceFile_;
};
