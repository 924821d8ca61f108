// The ingest application client against a fake ingest application on
// loopback that speaks the channel stream: the lock, the preset and naming
// convention requests and their replies, recordings and the unlock.
#include "network/tests/support/FakeIngestApplication.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVEmvarClient.h"
#include "network/ZUVNetworkServer.h"

#include <gtest/gtest.h>

using namespace zuv::test;

namespace {

class EmvarClientTest : public ::testing::Test {
  protected:
    EmvarClientTest() { ZUVNetworkStream::setAppID("cendro"); }
    ~EmvarClientTest() override {
        if (client) client->disconnect();
        runMainFor(0.05);
    }

    // A client connected to the fake and holding its lock.
    void connectLocked() {
        ASSERT_TRUE(ingest.started());
        client = ZUVEmvarClient::clientWithName("cendro", "127.0.0.1", ingest.port());
        client->connect([this](int status) { statuses.push_back(status); });
        ASSERT_TRUE(runMainUntil([&] { return !statuses.empty(); }));
        ASSERT_EQ(statuses, std::vector<int>{ZUVEmvarClient::kStatusLocked});
    }

    FakeIngestApplication ingest;
    ZUVEmvarClient::Ptr client;
    std::vector<int> statuses;
};

} // namespace

TEST_F(EmvarClientTest, ConnectingLocksTheRecorderForTheChannel) {
    connectLocked();
    auto locks = ingest.requestsNamed("requestLock");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->XMLString(), "<requestLock channel=\"cendro\"><lock>1</lock>"
                                     "<channelIdentifier>cendro</channelIdentifier></requestLock>");
    EXPECT_EQ(client->heartbeatDisconnectTimeout(), 0);
    EXPECT_EQ(client->heartbeatProblemTimeout(), 0);
    EXPECT_EQ(client->maxRetryAttempts(), 0);
}

TEST_F(EmvarClientTest, LockRepliesGiveTheirStatus) {
    ingest.answerLocks = false;
    ASSERT_TRUE(ingest.started());
    client = ZUVEmvarClient::clientWithName("cendro", "127.0.0.1", ingest.port());
    client->connect([this](int status) { statuses.push_back(status); });
    ASSERT_TRUE(runMainUntil([&] { return !ingest.requestsNamed("requestLock").empty(); }));
    // Locked for another channel: nothing; occupied: 1; locked for this one: 0.
    ingest.reply("<retConfirmLock><channelIdentifier>dravik</channelIdentifier><lock>1</lock></retConfirmLock>");
    ingest.reply("<channelOccupied/>");
    ASSERT_TRUE(runMainUntil([&] { return !statuses.empty(); }));
    ingest.reply("<retConfirmLock><channelIdentifier>cendro</channelIdentifier><lock>1</lock></retConfirmLock>");
    ASSERT_TRUE(runMainUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<int>{ZUVEmvarClient::kStatusOccupied, ZUVEmvarClient::kStatusLocked}));
}

TEST_F(EmvarClientTest, AFailedConnectionReportsTwo) {
    uint16_t port = 0;
    {
        Listener closed; // a port nobody answers on once the listener is gone
        port = closed.port();
    }
    client = ZUVEmvarClient::clientWithName("cendro", "127.0.0.1", port);
    client->connect([this](int status) { statuses.push_back(status); });
    ASSERT_TRUE(runMainUntil([&] { return !statuses.empty(); }));
    runMainFor(0.2);
    EXPECT_EQ(statuses, std::vector<int>{ZUVEmvarClient::kStatusConnectionFailed});
}

TEST_F(EmvarClientTest, ListRepliesLeaveOutTheDashAndKeepTheOrder) {
    connectLocked();
    std::vector<std::vector<std::string>> first, capture, destination, conventions;
    client->requestCapturePresets([&](const auto &list) { first.push_back(list); });
    client->requestCapturePresets([&](const auto &list) { capture.push_back(list); }); // replaces the first
    client->requestDestinationPresets([&](const auto &list) { destination.push_back(list); });
    client->requestNamingConventions([&](const auto &list) { conventions.push_back(list); });
    ASSERT_TRUE(runMainUntil([&] { return ingest.requests.size() == 5; }));
    EXPECT_EQ(ingest.requests[1]->XMLString(), "<requestSettingFileNames channel=\"cendro\"/>");
    EXPECT_EQ(ingest.requests[3]->XMLString(), "<requestDestinationSettingFileNames channel=\"cendro\"/>");
    EXPECT_EQ(ingest.requests[4]->XMLString(), "<requestNamingConventions channel=\"cendro\"/>");
    ingest.reply("<retRequestSettingFileNames><preset>HD</preset><preset>-</preset><preset>SD</preset>"
                 "</retRequestSettingFileNames>");
    ingest.reply("<destinationPresets><preset>-</preset><preset>Archive</preset></destinationPresets>");
    ingest.reply("<namingConventions><namingConventionName>News</namingConventionName>"
                 "<preset>ignored</preset></namingConventions>");
    ASSERT_TRUE(runMainUntil([&] { return !conventions.empty(); }));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(capture, (std::vector<std::vector<std::string>>{{"HD", "SD"}}));
    EXPECT_EQ(destination, (std::vector<std::vector<std::string>>{{"Archive"}}));
    EXPECT_EQ(conventions, (std::vector<std::vector<std::string>>{{"News"}}));
}

TEST_F(EmvarClientTest, ConventionsAreLoadedAndUpdated) {
    connectLocked();
    ZUVNamingConvention::Ptr loaded;
    std::string filename;
    client->requestLoadNamingConvention("News", [&](const ZUVNamingConvention::Ptr &c) { loaded = c; });
    auto convention = ZUVNamingConvention::create("News");
    convention->addEntry(ZUVNamingConventionEntry::defaultEntry());
    client->requestUpdateNamingConvention(*convention, true, [&](const std::string &text) { filename = text; });
    ASSERT_TRUE(runMainUntil([&] { return ingest.requests.size() == 3; }));
    EXPECT_EQ(ingest.requests[1]->XMLString(), "<requestNamingConvention channel=\"cendro\"><name>News</name>"
                                               "</requestNamingConvention>");
    EXPECT_EQ(ingest.requests[2]->XMLString(), "<updateNamingConvention channel=\"cendro\" resetCounter=\"1\">" +
                                                   convention->encodeToXML()->XMLString() + "</updateNamingConvention>");
    ingest.reply("<loadedNamingConvention>" + convention->encodeToXML()->XMLString() + "</loadedNamingConvention>");
    ingest.reply("<retRequestFilename>News_0001</retRequestFilename>");
    ASSERT_TRUE(runMainUntil([&] { return !filename.empty(); }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "News");
    ASSERT_EQ(loaded->entries().size(), 1u);
    EXPECT_EQ(loaded->entries()[0]->objectName(), "Name");
    EXPECT_EQ(filename, "News_0001");
}

TEST_F(EmvarClientTest, PresetsAndRecordingsAreRequested) {
    connectLocked();
    client->requestLoadCapturePreset("HD", 4);
    client->requestLoadDestinationPreset("Archive", 2);
    client->requestStartRecordingWithFilename("Take", {{"title", zuv::Value("Evening")}, {"take", zuv::Value(2)}});
    client->requestStopRecordingWithMetadata({{"reason", zuv::Value("end")}});
    ASSERT_TRUE(runMainUntil([&] { return ingest.requests.size() == 5; }));
    EXPECT_EQ(ingest.requests[1]->XMLString(), "<requestLoadCapturePreset channel=\"cendro\"><capturePresetName>HD"
                                               "</capturePresetName><capturePresetID>4</capturePresetID>"
                                               "</requestLoadCapturePreset>");
    EXPECT_EQ(ingest.requests[2]->XMLString(), "<requestLoadDestinationPreset channel=\"cendro\"><destinationPresetName>"
                                               "Archive</destinationPresetName><destinationPresetID>2"
                                               "</destinationPresetID></requestLoadDestinationPreset>");
    EXPECT_EQ(ingest.requests[3]->XMLString(), "<requestRecordingWithMetadata channel=\"cendro\"><proposedFilename>Take"
                                               "</proposedFilename><metadata><take>2</take><title>Evening</title>"
                                               "</metadata></requestRecordingWithMetadata>");
    EXPECT_EQ(ingest.requests[4]->XMLString(), "<stopRecordingWithMetadata channel=\"cendro\"><metadata><reason>end"
                                               "</reason></metadata></stopRecordingWithMetadata>");
}

TEST_F(EmvarClientTest, UnparsableAndUnaskedRepliesAreDropped) {
    connectLocked();
    LogCapture log;
    std::vector<std::vector<std::string>> lists;
    ingest.reply("<destinationPresets><preset>Lost</preset></destinationPresets>"); // no block yet
    ingest.reply("<retRequestSettingFileNames><preset>");
    ingest.reply("<somethingElse/>");
    client->requestCapturePresets([&](const auto &list) { lists.push_back(list); });
    ASSERT_TRUE(runMainUntil([&] { return log.contains("parsing incoming emvar response"); }));
    ingest.reply("<retRequestSettingFileNames><preset>A</preset></retRequestSettingFileNames>");
    ASSERT_TRUE(runMainUntil([&] { return !lists.empty(); }));
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{"A"}}));
    EXPECT_TRUE(log.contains("Error "));
}

TEST_F(EmvarClientTest, DisconnectClosesOnceTheUnlockIsConfirmedEvenWithoutAConnectBlock) {
    ASSERT_TRUE(ingest.started());
    ingest.answerLocks = false;
    client = ZUVEmvarClient::clientWithName("cendro", "127.0.0.1", ingest.port());
    client->connect(nullptr);
    ASSERT_TRUE(runMainUntil([&] { return !ingest.requestsNamed("requestLock").empty(); }));
    std::vector<std::vector<std::string>> lists;
    client->requestCapturePresets([&](const auto &list) { lists.push_back(list); });
    int done = 0;
    client->disconnect([&] { ++done; });
    ASSERT_TRUE(runMainUntil([&] { return ingest.requestsNamed("requestLock").size() == 2; }));
    EXPECT_EQ(ingest.requestsNamed("requestLock")[1]->textFromSingleChildElementWithName("lock"), "0");
    runMainFor(0.1);
    EXPECT_EQ(done, 0); // not before the confirmation
    EXPECT_TRUE(client->isReady());
    ingest.reply("<retRequestSettingFileNames><preset>A</preset></retRequestSettingFileNames>");
    ingest.reply("<retConfirmLock><channelIdentifier>cendro</channelIdentifier><lock>0</lock></retConfirmLock>");
    ASSERT_TRUE(runMainUntil([&] { return done == 1 && ingest.terminated == 1; }));
    EXPECT_FALSE(client->hasStreams());
    EXPECT_EQ(lists.size(), 1u);
}
