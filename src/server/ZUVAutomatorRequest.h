// ZUVAutomatorRequest: one schedule request on its way through a channel:
// the request document, who asked and where the replies go, and what the
// request handler found it changed (the range, the block, attribute updates
// and resources for the engines).
#pragma once

#include "server/ZUVAutomatorUser.h"
#include "network/ZUVNetworkServer.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVAutomatorRequest {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorRequest>;
    // The longest request text taken from a peer.
    static constexpr size_t kMaximumRequestLength = size_t(16) << 20;

    static Ptr requestWithNetService(ZUVNetworkServer::Ptr netService, ZUVNetworkStream::Ptr stream,
                                     ZUVAutomatorUser::Ptr user, zuv::XMLNodePtr document);
    // Parses the text first; a text that does not parse (logged) gives a request without document.
    static Ptr requestWithNetService(ZUVNetworkServer::Ptr netService, ZUVNetworkStream::Ptr stream,
                                     ZUVAutomatorUser::Ptr user, const std::string &text);

    // The answer that carries a warning for the client to show.
    static zuv::XMLNodePtr warningReply(const std::string &warning);

    const zuv::XMLNodePtr &document() const { return document_; }
    const ZUVAutomatorUser::Ptr &user() const { return user_; }
    const ZUVNetworkServer::Ptr &netService() const { return netService_; }
    const ZUVNetworkStream::Ptr &stream() const { return stream_; }

    ZUVProjectTimecode::Ptr updateFrom() const;
    void setUpdateFrom(ZUVProjectTimecode::Ptr time);
    ZUVProjectTimecode::Ptr updateTo() const;
    void setUpdateTo(ZUVProjectTimecode::Ptr time);
    ZUVProjectTimecode::Ptr blockTimecode() const;
    void setBlockTimecode(ZUVProjectTimecode::Ptr time);

    // What the request's saving is: nothing, the changed days, or every day in memory.
    enum Saving : int32_t { SaveNothing = 0, SaveChangedDays = 1, SaveAllDays = 2 };
    // With deferSaving the stored schedule leaves the saving to the caller
    // and only records it in saving; it leaves the answers in answer, for the
    // caller to write once the save is done, told whether it stored the
    // schedule (an edit that was not stored is answered as failed).
    bool deferSaving = false;
    Saving saving = SaveNothing;
    std::function<void(bool stored)> answer;

    bool needsUpdate = false;
    bool requestRealtime = false;
    bool clearBlockTimecode = false;
    std::vector<zuv::XMLNodePtr> &updateNodeAttributes() { return updateNodeAttributes_; }
    std::vector<ZUVProjectNode::Ptr> &loadResources() { return loadResources_; }
    std::vector<ZUVProjectNode::Ptr> &removeResources() { return removeResources_; }

    // Marks the request as needing a new window when the node lies in its
    // range (or after its block, or has no start time).
    void updateNode(const ZUVProjectNode &node);

  private:
    ZUVAutomatorRequest() = default;
    zuv::XMLNodePtr document_;
    ZUVAutomatorUser::Ptr user_;
    ZUVNetworkServer::Ptr netService_;
    ZUVNetworkStream::Ptr stream_;
    mutable std::mutex mutex_; // the three times
    ZUVProjectTimecode::Ptr updateFrom_, updateTo_, blockTimecode_;
    std::vector<zuv::XMLNodePtr> updateNodeAttributes_;
    std::vector<ZUVProjectNode::Ptr> loadResources_, removeResources_;
};
