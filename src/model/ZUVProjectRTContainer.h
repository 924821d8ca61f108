// ZUVProjectRTContainer: a folder of the live part of a project (and the live
// part's root with its contents and schedule folders).
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectRTContainer : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectRTContainer>;
    static Ptr create();
    ZUVProjectRTContainer() : ZUVProjectNode(ZUVProjectNodeTypeContainer) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassRTContainer; }

    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    using ZUVProjectNode::setDirty;

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectRTContainer>(); }
    void markDirty() override { dirty_ = true; }

  private:
    bool dirty_ = false;
};
