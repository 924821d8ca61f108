// A live show on the network tests' loopback channel server: a project client
// logged in as "astrel" with the channel's format and tracks, a live
// container with one live folder, and the show access the responder and the
// devices reach it through. The channel records every message it receives.
#pragma once

#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "network/ZUVNetworkClient.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devicestest {

class RecordingChannel : public zuv::test::LoopbackChannelServer {
  public:
    RecordingChannel() : LoopbackChannelServer("channel") {}
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override { stream = s; }
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                   const std::string &text) override {
        received.push_back(text);
    }
    ZUVNetworkStream::Ptr stream;
    std::vector<std::string> received;
};

struct ShowAccess : PlayoutKeyResponderDelegate {
    ZUVProjectClient *client = nullptr;
    ZUVProjectClient *project() override { return client; }
    ZUVNetworkClient *netClient() override { return client ? client->netClient().get() : nullptr; }
};

class LiveShowTest : public ::testing::Test {
  protected:
    explicit LiveShowTest(const std::vector<std::string> &tracks) {
        using zuv::test::runMainUntil;
        modeltest::TC::fps25();
        ZUVNetworkStream::setAppID("astrel");
        EXPECT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() == 5; }));
        channel.stream->writeString("retRequestFormat HD 1080i25");
        EXPECT_TRUE(runMainUntil([&] { return !project->format().empty(); }));
        std::string list = "<retRequestTracks>";
        for (const std::string &id : tracks)
            list += "<track><identifier>" + id + "</identifier><name>" + id + "</name><visible>1</visible></track>";
        channel.stream->writeString(list + "</retRequestTracks>");
        EXPECT_TRUE(runMainUntil([&] { return !project->playingContext().empty(); }));
        live = ZUVProjectRTContainer::realTimeContainerWithContents();
        project->setRealTimeContainer(live);
        folder = live->contentsContainer()->firstChildNode();
        show.client = project.get();
    }
    ~LiveShowTest() override {
        net->setClientDelegate(nullptr);
        net->disconnect();
        zuv::test::runMainFor(0.05);
        ZUVProjectEvent::deregisterAll();
    }

    // The messages the channel received since the last call (before the marker this call sends).
    std::vector<std::string> receivedSinceLastCall() {
        const size_t seen = consumed;
        net->writeString("marker");
        const bool marked = zuv::test::runMainUntil(
            [&] { return channel.received.size() > seen && channel.received.back() == "marker"; });
        EXPECT_TRUE(marked);
        if (!marked) return {};
        std::vector<std::string> out(channel.received.begin() + long(seen), channel.received.end() - 1);
        consumed = channel.received.size();
        return out;
    }

    RecordingChannel channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
    ZUVProjectRTContainer::Ptr live;
    ZUVProjectNode::Ptr folder;
    ShowAccess show;
    size_t consumed = 0; // messages handed out
};

} // namespace devicestest
