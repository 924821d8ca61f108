// The main window joined to a channel server on loopback that records every
// message, as the offscreen window tests start it: once the window has greeted
// the channel, the channel answers the format (HD 1080i25) and the tracks,
// and the window's project has its playing context.
#pragma once

#include "apps/Astrel/AstrelAppController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "model/ZUVProjectTimecode.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace astreltest {

// `greeting`: how many messages the window sends on joining before the channel answers.
template <typename Channel>
void joinLoopbackChannel(ManagerWindowController &window, Channel &channel, ZUVNetworkClient::Ptr &net,
                         const std::vector<std::string> &tracks, const std::string &name = "channel",
                         size_t greeting = 5) {
    using zuv::test::runMainUntil;
    net = zuv::test::loopbackChannelClient(channel, name, nullptr);
    window.setNetClient(net);
    net->connect();
    ASSERT_TRUE(runMainUntil([&] { return channel.stream && channel.received.size() >= greeting; }));
    channel.stream->writeString("retRequestFormat HD 1080i25");
    ASSERT_TRUE(runMainUntil([&] { return !window.projectClient()->format().empty(); }));
    std::string list = "<retRequestTracks>";
    for (const std::string &id : tracks)
        list += "<track><identifier>" + id + "</identifier><name>" + id + "</name><visible>1</visible></track>";
    channel.stream->writeString(list + "</retRequestTracks>");
    ASSERT_TRUE(runMainUntil([&] { return !window.projectClient()->playingContext().empty(); }));
}

// A main window of Astrel with preferences of its own, and the recording
// channel on loopback it joins; the window closes when the test is over.
class WindowOnRecordingChannel : public ::testing::Test {
  protected:
    WindowOnRecordingChannel() : defaults("Astrel", preferences.file("Astrel.plist")) {
        ZUVProjectTimecode::fps25();
        AppController::initialize(defaults);
        EXPECT_TRUE(channel.started());
        window = new ManagerWindowController;
    }
    ~WindowOnRecordingChannel() override {
        window->closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void join(const std::vector<std::string> &tracks) { joinLoopbackChannel(*window, channel, net, tracks); }
    ZUVProjectClient *project() const { return window->projectClient().get(); }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder preferences;
    zuv::UserDefaults defaults;
    devicestest::RecordingChannel channel;
    ManagerWindowController *window = nullptr;
    ZUVNetworkClient::Ptr net;
};

} // namespace astreltest
