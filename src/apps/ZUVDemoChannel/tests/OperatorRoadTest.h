// The road of the operator devices' end-to-end tests: generated clips, Cendro
// and Dravik as child processes with a live channel (type 1, with an operator
// client record), and an operator client logged in with the app id "astrel"
// through the project client, once the engine sends frames.
#pragma once

#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "model/ZUVProjectRTContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuv::demo::test {

// The show as the key responder and the devices reach it: the client's project and connection.
struct ShowAccess : PlayoutKeyResponderDelegate {
    explicit ShowAccess(ZUVProjectClient &client) : client(client) {}
    ZUVProjectClient *project() override { return &client; }
    ZUVNetworkClient *netClient() override { return client.netClient().get(); }
    ZUVProjectClient &client;
};

class OperatorRoadTest : public RoadTest {
  protected:
    static constexpr double kStartupSeconds = 120;

    void TearDown() override {
        releaseDevices();
        client.reset();
        dravik.end();
        engine.end();
        counter.reset();
        RoadTest::TearDown();
        expectCleanOutputs(folder, {"dravik.out", "cendro.out"});
    }
    // Where the engine writes its as-run log.
    std::string asRunFolder() const { return folder.file("AsRun"); }
    // What a test holds on the client goes before the client and the programs end.
    virtual void releaseDevices() {}

    // Makes the clips in the folder's "Media" (their paths in clips) and brings the channel up.
    void startLiveChannel(const std::vector<ClipRequest> &requests) {
        std::string error;
        const std::string media = folder.file("Media");
        auto made = makeClips(media, requests, 180, 144, &error);
        ASSERT_TRUE(made) << error;
        clips = *made;

        const uint16_t enginePort = freeLoopbackPort();
        const std::string pipe = roots.userRoot() + "/card-frames";
        ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
        counter = std::make_unique<FrameCounter>(pipe, cardInspector);
        ASSERT_TRUE(engine.start(binary("Cendro"),
                                 {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1",
                                  "-startupDelay", "0", "-preRollSeconds", "1", "-arlFolderPath", asRunFolder()},
                                 folder.file("cendro.out"), &error));
        ChannelSetup setup;
        setup.port = channelPort = freeLoopbackPort();
        setup.masterPort = enginePort;
        setup.videoRepository = media;
        setup.graphicRepository = graphicRepository;
        setup.channelType = 1;
        setup.operatorClient = true;
        setup.proxySize = proxySize;
        setup.passwordUser = passwordUser;
        setup.templateTracks = templateTracks;
        setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
        ASSERT_TRUE(createChannel(setup, &error)) << error;
        ASSERT_TRUE(
            dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
            << error;
        ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
        client = std::make_unique<ChannelClient>(setup.port, setup.userName, "astrel");
        client->connect();
        ASSERT_TRUE(runMainUntil([&] { return client->ready() && client->live() && counter->frames() > 0; },
                                 kStartupSeconds))
            << "ready " << client->ready() << ", live " << client->live() << ", frames " << counter->frames();
    }
    // Plays the live item with press until the engine starts the clip. The
    // client's "next" comes from the schedule alone, and the engine takes a
    // play only once its track holds the loaded entry: on a slow machine the
    // first press can come before that and is dropped, so the operator
    // presses again while the clip is still next.
    bool pressPlayUntilStarted(const ZUVProjectNode &item, const std::string &clipName,
                               const std::function<void()> &press) {
        auto started = [&] { return engineLog().find("Starting " + clipName + " at ") != std::string::npos; };
        const auto live = [&] { return client->project()->realTimeContainer(); };
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0 && live()->statusForNode(item) != ZUVLiveNodeStatusNext)
                return runMainUntil(started, kStartupSeconds);
            press();
            if (runMainUntil(started, kStartupSeconds / 6)) return true;
        }
        return false;
    }
    // Whether the engine reported the state for the node.
    bool reported(const char *state, const std::string &id) const {
        for (const NodeState &s : client->states())
            if (s.state == state && s.id == id) return true;
        return false;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::unique_ptr<FrameCounter> counter;
    ChildProcess dravik, engine;
    std::unique_ptr<ChannelClient> client;
    std::vector<std::string> clips;
    uint16_t channelPort = 0; // where the channel takes its clients
    std::string graphicRepository; // the channel's graphic repository, when set before it starts
    // The engine's proxy picture size, when set before the channel starts (else the channel's default).
    std::optional<std::pair<int32_t, int32_t>> proxySize;
    // A further user who logs in with a password (name, password), when set before the channel starts.
    std::optional<std::pair<std::string, std::string>> passwordUser;
    // The template's tracks (graphics layers over the video track) in place of the video track alone, when set
    // before the channel starts.
    bool templateTracks = false;
    // What sees each of the card's frames on the reader's thread, when set before the channel starts; it
    // must outlive the counter.
    FrameCounter::Inspector cardInspector;
};

} // namespace zuv::demo::test
