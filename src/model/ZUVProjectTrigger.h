// ZUVProjectTrigger: one stop frame of a graphic play, placed under the play.
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectTrigger : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectTrigger>;
    static Ptr create();
    ZUVProjectTrigger() : ZUVProjectNode(ZUVProjectNodeTypeTrigger) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassTrigger; }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectTrigger>(); }
};
