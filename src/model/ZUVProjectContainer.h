// ZUVProjectContainer: a playlist of a day; its children are its tracks.
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectContainer : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectContainer>;
    static Ptr create();
    ZUVProjectContainer() : ZUVProjectNode(ZUVProjectNodeTypeContainer) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassContainer; }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectContainer>(); }
};
