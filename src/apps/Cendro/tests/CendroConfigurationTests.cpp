// A channel server configures a running Cendro over the control port and
// ends it with "quit".
#include "apps/Cendro/tests/CendroProcess.h"
#include "platform/base/RunLoop.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVPropertyList.h"
#include "engine/ZUVVantor.h"

#include <algorithm>

using namespace cendrotest;

TEST_F(CendroTest, ConfiguredByTheChannelServerAndEndedByQuit) {
    const uint16_t port = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));

    Recorder recorder;
    const ZUVNetworkStream::Ptr stream = connectChannelServer(port, recorder);
    ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
    EXPECT_FALSE(ZUVVantor::checkEngineConflict());

    std::string list = "HD 1080i25,2,0";
    for (int i = 3; i < 27; ++i) list += i == 25 ? ",320" : i == 26 ? ",180" : ",0";
    stream->writeString("play");
    stream->writeString("retRequestFormat " + list);
    ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }));
    EXPECT_TRUE(recorder.strings.empty()); // "play" before the configuration is not answered
    const auto &bytes = recorder.configurations[0];
    auto record = zuv::parseBinaryPropertyList(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->find("videoOutput"));
    EXPECT_EQ(record->find("videoOutput")->toString(""), "Screen");
    // The render context's GL strings (Mesa here).
    for (const char *key : {"graphicsVendor", "graphicsRenderer", "graphicsVersion"}) {
        ASSERT_TRUE(record->find(key)) << key;
        EXPECT_FALSE(record->find(key)->toString("").empty()) << key;
    }

    // Another engine sees this one only once it is configured.
    EXPECT_TRUE(ZUVVantor::checkEngineConflict());

    // Playing, the engine sends a heartbeat with its buffer level once per second of output.
    EXPECT_TRUE(recorder.heartbeatLevels.empty());
    stream->writeString("play");
    ASSERT_TRUE(runMainUntil([&] { return recorder.heartbeatLevels.size() >= 2; }, 60));
    EXPECT_NE(std::find(recorder.strings.begin(), recorder.strings.end(), "ackPlay"), recorder.strings.end());
    EXPECT_NE(recorder.heartbeatLevels[0].find('.'), std::string::npos); // the level as "%f"

    stream->writeString("quit");
    EXPECT_EQ(cendro.waitForExit(), 0);
    EXPECT_TRUE(cendro.waitForLog("All threads exited"));
    EXPECT_FALSE(ZUVVantor::checkEngineConflict());
    stream->setDelegate(nullptr);
    stream->disconnect();
}
