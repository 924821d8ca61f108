// ZUVProjectWorkflow: a play whose content is a workflow project run by a
// workflow daemon; stored exactly like a play. While it has a daemon client,
// every change of a "wkp<n>" attribute reaches input port n of the running
// workflow at once.
#pragma once

#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "model/ZUVProjectPlay.h"

class ZUV_EXPORT ZUVProjectWorkflow : public ZUVProjectPlay {
  public:
    using Ptr = std::shared_ptr<ZUVProjectWorkflow>;
    static Ptr create();
    ZUVProjectWorkflow() = default;
    // Tells the client to quit.
    ~ZUVProjectWorkflow() override;
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassWorkflow; }

    // Not stored and not copied.
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client() const { return client_; }
    void setClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client) { client_ = std::move(client); }

    // Stores as every node does, then passes the value to the workflow.
    void setAttribute(ZUVProjectAttribute::Ptr attribute, std::string_view key) override;
    void setAttributeOnWorkflow(const ZUVProjectAttribute &attribute, std::string_view key);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectWorkflow>(); }

  private:
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client_;
};
