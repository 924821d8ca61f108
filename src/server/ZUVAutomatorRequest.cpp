/*
 * Builds the object that carries a request's document, its user and its reply stream, and keeps
 * the times that decide whether the request needs an update. The text form parses and then hands
 * over to the document form, so both fill the same fields. updateNode tests one node at a time
 * against the block and the range, which it reads through the locked getters, and leaves
 * needsUpdate alone once it is true.
 */
#include "server/ZUVAutomatorRequest.h"

#include "core/cs/ZUVCSLog.h"

ZUVAutomatorRequest::Ptr ZUVAutomatorRequest::requestWithNetService(ZUVNetworkServer::Ptr netService,
                                                                    ZUVNetworkStream::Ptr stream,
                                                                    ZUVAutomatorUser::Ptr user, zuv::XMLNodePtr document) {
    Ptr request(new ZUVAutomatorRequest());
    request->netService_ = std::move(netService);
    request->stream_ = std::move(stream);
    request->user_ = std::move(user);
    request->document_ = std::move(document);
    return request;
}

ZUVAutomatorRequest::Ptr ZUVAutomatorRequest::requestWithNetService(ZUVNetworkServer::Ptr netService,
                                                                    ZUVNetworkStream::Ptr stream,
                                                                    ZUVAutomatorUser::Ptr user, const std::string &text) {
    std::string error;
    zuv::XMLParseLimits limits;
    // Caps the parse at 16 << 20 = 16777216 bytes.
    limits.maxBytes = kMaximumRequestLength;
    zuv::XMLNodePtr document = zuv::parseXML(text, &error, limits);
    if (!document) ZUVCSLog("%s", error.c_str());
    // A failed parse still yields a request, with a null document, so callers have to check
    // document() before using it.
    return requestWithNetService(std::move(netService), std::move(stream), std::move(user), std::move(document));
}

zuv::XMLNodePtr ZUVAutomatorRequest::warningReply(const std::string &warning) {
    zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestWarnings");
    reply->addChild(zuv::XMLNode::element("warning", warning));
    return reply;
}

ZUVProjectTimecode::Ptr ZUVAutomatorRequest::updateFrom() const {
    std::lock_guard lock(mutex_);
    return updateFrom_;
}

void ZUVAutomatorRequest::setUpdateFrom(ZUVProjectTimecode::Ptr time) {
    std::lock_guard lock(mutex_);
    updateFrom_ = std::move(time);
}

ZUVProjectTimecode::Ptr ZUVAutomatorRequest::updateTo() const {
    std::lock_guard lock(mutex_);
    return updateTo_;
}

void ZUVAutomatorRequest::setUpdateTo(ZUVProjectTimecode::Ptr time) {
    std::lock_guard lock(mutex_);
    updateTo_ = std::move(time);
}

ZUVProjectTimecode::Ptr ZUVAutomatorRequest::blockTimecode() const {
    std::lock_guard lock(mutex_);
    return blockTimecode_;
}

void ZUVAutomatorRequest::setBlockTimecode(ZUVProjectTimecode::Ptr time) {
    std::lock_guard lock(mutex_);
    blockTimecode_ = std::move(time);
}

void ZUVAutomatorRequest::updateNode(const ZUVProjectNode &node) {
    if (needsUpdate) return;
    const ZUVProjectTimecode::Ptr start = node.startTime();
    if (!start) {
        needsUpdate = true;
        return;
    }
    const ZUVProjectTimecode::Ptr end = node.endTime();
    // A node without an end counts as a point in time at its start.
    const uint64_t endTicks = end ? end->ticks() : start->ticks();
    const ZUVProjectTimecode::Ptr block = blockTimecode();
    // The block has no upper bound: with a block at 500 ticks, a node ending at 500 or later sets
    // the flag, whatever the range says.
    if (block && endTicks >= block->ticks()) {
        needsUpdate = true;
        return;
    }
    // Without both bounds the flag stays false. Nodes that merely touch the range do not count:
    // for 100 to 200, a node from 50 to 100 or from 200 to 250 is outside, while one from 150 to
    // 300 overlaps.
    const ZUVProjectTimecode::Ptr from = updateFrom(), to = updateTo();
    needsUpdate = from && to && from->ticks() < endTicks && start->ticks() < to->ticks();
}
