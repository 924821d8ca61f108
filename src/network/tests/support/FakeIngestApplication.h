// A stand-in for the outside ingest application on loopback: it speaks the
// channel stream, answers lock requests as the application does (unless
// told otherwise), records every request and replies as the test says.
#pragma once

#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVNetworkServer.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuv::test {

class FakeIngestApplication : public LoopbackChannelServer {
  public:
    FakeIngestApplication() : LoopbackChannelServer("ingest") {}

    // Answers "requestLock" as the ingest application does unless told otherwise.
    bool answerLocks = true;
    std::vector<zuv::XMLNodePtr> requests;
    ZUVNetworkStream::Ptr stream;
    int terminated = 0;

    void reply(const std::string &text) { stream->writeString(text); }
    // The requests that arrived so far with this root element.
    std::vector<zuv::XMLNodePtr> requestsNamed(const std::string &name) const {
        std::vector<zuv::XMLNodePtr> found;
        for (const auto &r : requests)
            if (r->name() == name) found.push_back(r);
        return found;
    }

    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override { stream = s; }
    void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) override {
        ++terminated;
    }
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s,
                                                   const std::string &text) override {
        zuv::XMLNodePtr request = zuv::parseXML(text);
        ASSERT_TRUE(request) << text;
        requests.push_back(request);
        if (request->name() == "requestLock" && answerLocks) {
            s->writeString("<retConfirmLock><channelIdentifier>" +
                           request->textFromSingleChildElementWithName("channelIdentifier", "") + "</channelIdentifier><lock>" +
                           request->textFromSingleChildElementWithName("lock", "") + "</lock></retConfirmLock>");
        }
    }
};

} // namespace zuv::test
