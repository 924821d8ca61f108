// The engine object and its control protocol: configuration values, and a
// channel server's connection on loopback that configures the engine, binds
// its channel and creates its tracks.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "engine/tests/EngineTestSetUp.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "engine/tests/plugins/TestTimecodePlugIn.h"
#include "engine/ZUVAudioPlayThrough.h"
#include "core/cs/ZUVCSTimecode.h"
#include "preview/ZUVFrame.h"
#include "platform/media/ZUVImageFile.h"
#include "network/ZUVChannelSecret.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVPortNames.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVSocketStream.h"
#include "engine/ZUVVantor.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"
#include "preview/ZUVVideoController.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

using namespace enginetest;

namespace {

// The condition is tested before the deadline and before each turn of the run loop, so one that
// already holds returns true without running anything. The loop is turned in slices of at most
// 0.02 s, which lets stream and delegate callbacks arrive between two tests. After the deadline it
// returns false. A condition that is constantly false therefore just turns the loop for the given
// time, which some tests use to show that nothing happens.
bool runMainUntil(const std::function<bool()> &done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.02, true);
    }
    return true;
}

// A loopback port nobody listens on now.
uint16_t freePort() {
    // The address starts zeroed, so its port is 0 and bind lets the kernel pick an unused one.
    // getsockname then writes that choice back into the same struct. The socket is closed before
    // returning, because the engine has to bind the port itself; the number is in network order
    // and is converted for the caller.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The channel server's end of the connection: records what the engine sends.
struct ChannelServer : ZUVNetworkStreamDelegate {
    ZUVNetworkStream::Ptr stream = ZUVNetworkStream::create();
    std::vector<std::string> strings;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    // Counts ready callbacks instead of holding a flag, so that waiting for exactly 1 also shows
    // the handshake was reported once.
    int ready = 0;

    // The delegate and the channel proof are in place before the stream gets its socket pair, so
    // no part of the handshake can run without them. The proof is checked with EXPECT because
    // gtest's fatal assertions return from the function and cannot be used in a constructor.
    explicit ChannelServer(uint16_t port) {
        stream->setDelegate(this);
        EXPECT_TRUE(ZUVChannelSecret::proveChannel(*stream, "Test"));
        stream->setStreamPair(zuv::SocketStreamPair::createToAddresses(zuv::SocketStreamPair::resolve("127.0.0.1", port)));
    }
    // The stream is a shared pointer and may outlive this object for a while. Clearing the
    // delegate before disconnecting keeps a late callback from reaching a destroyed server.
    ~ChannelServer() override {
        stream->setDelegate(nullptr);
        stream->disconnect();
    }
    bool wantsBinaryData() const override { return true; }
    // Strings and binary blocks go to separate lists. The order inside each list is the order of
    // arrival, but the order between a string and a block is not kept; only their sum is used for
    // waiting.
    void networkStreamReceivedString(const ZUVNetworkStream::Ptr &, const std::string &text) override {
        strings.push_back(text);
    }
    void networkStreamReceivedBinaryData(const ZUVNetworkStream::Ptr &, const std::vector<uint8_t> &data,
                                         const std::string &type) override {
        blocks.emplace_back(type, data);
    }
    void networkStreamIsReady(const ZUVNetworkStream::Ptr &) override { ++ready; }

    // Sends the command and waits until count answers (strings and blocks) have come.
    bool send(const std::string &command, size_t answers) {
        // The count is the total since this server connected, not the number for this command: the
        // first answered command waits for 1, the next for 2. With 0 the call returns right after
        // writing. More answers than asked for also end the wait, so tests that must rule out
        // extra answers compare the whole list of strings.
        stream->writeString(command);
        // The first answer waits for the render context: slow under ThreadSanitizer on a busy machine.
        return runMainUntil([&] { return strings.size() + blocks.size() >= answers; }, 90.0);
    }
};

// Records what the engine reports to its owner. The tests read these fields after turning the main
// run loop, or after an answer that came later than the command in question.
struct Delegate : ZUVVantorDelegate {
    int quits = 0, options = 0;
    std::string channel;
    int32_t offset = 0;
    // One number holds both kinds of request: a plain quit adds 1 and a restart adds 100. A value
    // of 100 thus means exactly one restart and no quit, and 200 would mean that the restart was
    // asked for twice.
    void requestTerminateWithRestart(bool restart) override { quits += restart ? 100 : 1; }
    void onOptionsChanged() override { ++options; }
    void onChannelNameChanged(const std::string &name) override { channel = name; }
    void onMasterTimecodeOffsetChanged(int32_t frames) override { offset = frames; }
};

// A key that is absent gives a marker text instead of an empty string, so a failed comparison
// shows whether the record had no such key or an empty value.
std::string text(const zuv::Value &record, const char *key) {
    const zuv::Value *value = record.find(key);
    return value ? value->toString("") : "<none>";
}

// Builds the 27 comma-separated items of a valid configuration, "0" wherever a test does not need
// more. Several expected numbers come from here: 0.5 s of video buffer in item 20 gives 13 frames
// at 25 fps, 2 s in item 18 gives a restart drift of 50 frames, and items 25 and 26 are the proxy
// size of 320 by 180.
std::string configurationList(const std::string &format = "HD 1080i25") {
    std::vector<std::string> list(27, "0");
    list[0] = format;
    list[1] = "2";
    list[7] = "1";
    list[14] = "YES";
    list[18] = "2"; // restartEngineMasterDrift
    list[20] = "0.5";
    list[21] = "2";
    list[22] = "3";
    list[24] = "1.5";
    list[25] = "320";
    list[26] = "180";
    std::string text;
    // The comma is left out as long as the text is still empty. The first item must therefore not
    // be empty, or the list would lose a comma and each later item would move down one position.
    for (const auto &item : list) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The same list cut back into items, for tests that change single positions and call
// configureWithArguments directly, without a connection. Deriving it from the text keeps both
// routes on the same values. No item contains a comma, so the indexes match those in
// configurationList.
std::vector<std::string> configurationItems(const std::string &format = "HD 1080i25") {
    std::vector<std::string> list;
    std::istringstream items(configurationList(format));
    for (std::string item; std::getline(items, item, ',');) list.push_back(item);
    return list;
}

// Gives each test an engine that serves on its own loopback port and one channel server that is
// already connected, but no configuration yet. The members are declared in order of dependence:
// the engine holds a pointer to the delegate and the server is connected to the engine, so
// destruction in reverse order is the right one too.
class VantorControl : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
        // The port has to be in the settings before the engine starts its service. The server
        // below asks the service for its port instead of reusing this number, so it connects to
        // what is really being listened on.
        zuv::UserDefaults::standard().set("tcpPort", int64_t(freePort()));
        engine = std::make_unique<ZUVVantor>(&delegate);
        std::string error;
        ASSERT_TRUE(engine->startNetworkService(&error)) << error;
        server = std::make_unique<ChannelServer>(engine->netService()->port());
        // Waiting for the handshake here means the tests may send commands at once. It also means
        // one connection is already open when a test begins, which the tests on connection limits
        // and reconnects count on.
        ASSERT_TRUE(runMainUntil([&] { return server->ready == 1; }));
    }
    void TearDown() override {
        // The peer goes first, then the engine it is connected to, while the delegate still
        // exists. Tests may have reset either pointer already; resetting an empty one does
        // nothing. The port setting is shared by the whole process and is removed so that it does
        // not reach the next test.
        server.reset();
        engine.reset();
        zuv::UserDefaults::standard().remove("tcpPort");
        CardsTest::TearDown();
    }
    Delegate delegate;
    std::unique_ptr<ZUVVantor> engine;
    std::unique_ptr<ChannelServer> server;
};

} // namespace

TEST(VantorValues, PipelineLengthRenderGuardAndDriftFrames) {
    // The length is seconds times frame rate, rounded to the nearest frame, but a buffer of 0
    // seconds still gives 5 frames. At 29.97 fps one second gives 30.
    EXPECT_EQ(ZUVVantor::pipelineLength(0.0f, 25.0f), 5u);
    EXPECT_EQ(ZUVVantor::pipelineLength(0.5f, 25.0f), 13u); // 12.5 rounds away from zero
    EXPECT_EQ(ZUVVantor::pipelineLength(1.0f, 29.97f), 30u);
    // Each row is a setting, a pipeline length and the three expected thresholds. Setting 3 gives
    // zeros throughout, and 7, which lies outside 0 to 3, gives the same as 0. The last row shows
    // that the length matters too: setting 1 gives 50, 125 and 6 with 13 frames but only zeros
    // with 5.
    struct Case {
        int32_t setting;
        uint32_t frames;
        ZUVVantor::RenderGuard guard;
    } cases[] = {
        {0, 13, {25, 75, 6}}, {1, 13, {50, 125, 6}}, {2, 13, {75, 200, 6}},
        {3, 13, {0, 0, 0}},   {7, 13, {25, 75, 6}},  {1, 5, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        const auto guard = ZUVVantor::renderGuardFor(c.setting, c.frames, 25.0f);
        EXPECT_EQ(guard.graphicEjectThreshold, c.guard.graphicEjectThreshold) << c.setting;
        EXPECT_EQ(guard.graphicEjectAllThreshold, c.guard.graphicEjectAllThreshold) << c.setting;
        EXPECT_EQ(guard.graphicEjectPipelineCheck, c.guard.graphicEjectPipelineCheck) << c.setting;
    }
    // Unlike the pipeline length, this product is cut off and not rounded: 2 s at 29.97 fps is
    // 59.94 frames and gives 59. A setting of 0 gives 0.
    EXPECT_EQ(ZUVVantor::restartDriftFramesFor(2, 29.97f), 59);
    EXPECT_EQ(ZUVVantor::restartDriftFramesFor(0, 25.0f), 0);
}

// Serving only local channel servers, the port listens on loopback alone, and
// it serves at most its limit of connections at once.
TEST_F(VantorControl, TheControlPortListensOnLoopbackForLocalServersAndServesFewConnections) {
    EXPECT_EQ(engine->netService()->listenAddress(), "localhost");
    std::vector<std::unique_ptr<ChannelServer>> others;
    // Counting starts at 1 because the fixture's server already holds one connection. The loop
    // opens the rest, so the engine is then exactly at its limit.
    for (size_t i = 1; i < ZUVVantor::kControlConnectionLimit; ++i)
        others.push_back(std::make_unique<ChannelServer>(engine->netService()->port()));
    // All of these must be ready before the extra one connects. Otherwise the extra connection
    // could take a place ahead of one of them and be accepted.
    ASSERT_TRUE(runMainUntil([&] {
        return std::all_of(others.begin(), others.end(), [](const auto &other) { return other->ready == 1; });
    }));
    ChannelServer beyond(engine->netService()->port());
    // A refusal brings no callback to wait for, so the loop is simply turned for half a second. An
    // accepted connection would have time to become ready in it, and the result of the wait
    // carries no information.
    runMainUntil([] { return false; }, 0.5);
    EXPECT_EQ(beyond.ready, 0);
    EXPECT_FALSE(beyond.stream->hasStreams() && beyond.stream->isReady());
    EXPECT_EQ(engine->netService()->streams().size(), ZUVVantor::kControlConnectionLimit);
    // One that goes makes room.
    others.pop_back();
    // The engine learns of the closed connection only while the loop runs. The next server
    // connects after the count has dropped, since before that it would meet a full service.
    ASSERT_TRUE(runMainUntil([&] { return engine->netService()->streams().size() < ZUVVantor::kControlConnectionLimit; }));
    ChannelServer next(engine->netService()->port());
    EXPECT_TRUE(runMainUntil([&] { return next.ready == 1; }));

    // An engine that also serves a channel server elsewhere listens on every interface.
    zuv::UserDefaults::standard().set("allowedServerAddresses", "127.0.0.1,192.0.2.7");
    ZUVVantor open(&delegate);
    EXPECT_EQ(open.netService()->listenAddress(), "");
    zuv::UserDefaults::standard().remove("allowedServerAddresses");
}

TEST_F(VantorControl, PlayAndTracksWaitForTheConfiguration) {
    // With 0 answers this returns right after writing. That the command got no answer is shown
    // further down, where the complete list of strings holds none for it.
    ASSERT_TRUE(server->send("play", 0));
    ASSERT_TRUE(server->send("channel XYZ", 1));
    EXPECT_EQ(server->strings.back(), "ackChannel");
    EXPECT_EQ(delegate.channel, "XYZ");
    ASSERT_TRUE(server->send("tracks v0T", 1));
    // Two answers in total are expected by now, one for the channel and one for this text. Since
    // "play" and "tracks" were sent earlier on the same connection, a reply to either would stand
    // in the list before "ackPlaylist".
    ASSERT_TRUE(server->send("not xml", 2)); // the reply to this one comes after any earlier reply
    EXPECT_EQ(server->strings, (std::vector<std::string>{"ackChannel", "ackPlaylist"}));
    EXPECT_EQ(engine->mode(), uint32_t(ZUVVantor::kModeBuilt));
    EXPECT_TRUE(engine->tracks().empty());
    // The conflict check is static and follows the engine's life: it is false before a
    // configuration, true once one has succeeded, and false again after cleanUp, as the
    // configuration test below shows.
    EXPECT_FALSE(ZUVVantor::checkEngineConflict());
}

TEST_F(VantorControl, PlainCommandsOfTheChannelServerAreNoErrorsAndBrokenXMLIs) {
    LogCapture log;
    size_t answers = 0;
    for (const char *command : {"format HD 1080i25", "channelConnected", "playlistRepository /media/lists"}) {
        // The total grows by one with each command, so every command here must be answered, even
        // one the engine has no use for. They all get "ackPlaylist", the same answer as a schedule
        // text.
        ASSERT_TRUE(server->send(command, ++answers)) << command;
        EXPECT_EQ(server->strings.back(), "ackPlaylist");
    }
    EXPECT_TRUE(log.contains("<Debug>: Ignored command channelConnected"));
    EXPECT_FALSE(log.contains("<Error>")) << log.text();
    // The broken document is answered like any other, so the answer does not tell that reading
    // failed. The error line is waited for separately, because nothing here says it is written
    // before the answer is sent.
    ASSERT_TRUE(server->send("<playlist><track", ++answers));
    EXPECT_TRUE(runMainUntil([&] { return log.contains("<Error>: Error reading schedule update"); }));
}

// Follows one engine from configuration through channel, tracks and play to clean-up. The numbers
// given to send are running totals over strings and blocks, so inserting an answered command means
// raising every later number by one.
TEST_F(VantorControl, ConfigurationChannelTracksAndDiagnostics) {
    LogCapture log;
    // A successful configuration is answered with a binary block and not with a string, which is
    // why one answer is awaited while the list of strings stays empty.
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    ASSERT_EQ(server->blocks.size(), 1u);
    EXPECT_EQ(server->blocks[0].first, "configuration");
    // This refers into the vector of blocks, which may move its elements when another block
    // arrives. It must not be used after the next configuration command; the comparison further
    // down therefore reads the blocks afresh.
    const auto &bytes = server->blocks[0].second;
    auto record = zuv::parseBinaryPropertyList(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    ASSERT_TRUE(record);
    EXPECT_EQ(text(*record, "videoOutput"), "Screen");
    EXPECT_EQ(text(*record, "videoMode"), "HD 1080i25");
    EXPECT_EQ(text(*record, "referenceTimecodeInput"), "Computer (NTP)");
    // A record without this key counts as 0 and fails the comparison, instead of dereferencing a
    // null pointer.
    EXPECT_GT((record->find("processorCount") ? record->find("processorCount")->toInteger() : 0), 0);
    EXPECT_TRUE(engine->configured());
    // The list asks for 0.5 s at 25 fps, which is 12.5 frames and rounds to 13. The pipeline's own
    // count and the number of frames in stage 0 have to agree with it further down.
    EXPECT_EQ(engine->pipelineFrames(), 13u);

    // The render context for the mode and the proxy size of the list, with the
    // standard profile; its GL strings are in the record.
    ZUVCendroRenderContext *context = engine->renderContext();
    ASSERT_TRUE(context && context->CGLContextObj());
    EXPECT_FALSE(context->renderer().empty());
    EXPECT_EQ(text(*record, "graphicsVendor"), context->vendor());
    EXPECT_EQ(text(*record, "graphicsRenderer"), context->renderer());
    EXPECT_EQ(text(*record, "graphicsVersion"), context->version());
    EXPECT_EQ(context->frameWidth(), 1920);
    EXPECT_EQ(context->frameHeight(), 1080);
    EXPECT_EQ(context->virtualWidth(), 1920);
    EXPECT_EQ(context->proxyWidth(), 320);
    EXPECT_EQ(context->proxyHeight(), 180);
    EXPECT_TRUE(context->proxyIs16to9());
    EXPECT_EQ(context->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(context->interlaceMode(), 0);
    EXPECT_EQ(context->outputPixelFormat(), uint32_t(ZUVPixelFormat_BGRA));
    EXPECT_TRUE(context->prepared());
    EXPECT_DOUBLE_EQ(engine->contextHalfWidth(), context->glCoordWidth() / 2);
    EXPECT_GT(engine->contextHalfHeight(), 0.0);
    // The pipeline: 13 frames of the mode's size with the context's output and proxy pictures.
    ASSERT_TRUE(engine->pipeline());
    EXPECT_EQ(engine->pipeline()->count(), 13u);
    const ZUVFrame *first = engine->pipeline()->frameAtIndex(0);
    ASSERT_TRUE(first->pixelBufferOut() && first->proxyPixelBufferOut());
    EXPECT_EQ(ZUVPixelBufferGetWidth(first->pixelBufferOut()), 1920);
    EXPECT_EQ(ZUVPixelBufferGetHeight(first->proxyPixelBufferOut()), 180);
    EXPECT_EQ(engine->pipeline()->framesForStage(0), 13u);
    // Item 18 asks for 2 s, and 2 times 25 fps is 50 frames. The log line checked next carries the
    // same number.
    EXPECT_EQ(engine->restartDriftFrames(), 50);
    EXPECT_TRUE(log.contains("Will restart on master time drift of 50 frames"));
    EXPECT_EQ(delegate.options, 1);
    EXPECT_TRUE(ZUVVantor::checkEngineConflict());
    // Interlaced output renders two fields a frame.
    EXPECT_DOUBLE_EQ(engine->compositionRate(), 1.0 / 50);
    EXPECT_NE(engine->smpteColorProgram(), 0u);
    EXPECT_TRUE(context->fullRangeRGB());
    ASSERT_TRUE(engine->videoRenderer());
    // The two video compositions come from the application's resources, with their renderers.
    ASSERT_TRUE(engine->renderVideoStandard() && engine->renderVideoScaled());
    EXPECT_NE(engine->renderVideoStandard()->file().find("Render Quicktime.qtz"), std::string::npos);
    EXPECT_NE(engine->renderVideoScaled()->file().find("Render Scaled.qtz"), std::string::npos);
    EXPECT_TRUE(engine->renderVideoStandard()->renderer() && engine->renderVideoScaled()->renderer());
    EXPECT_FALSE(log.contains("Could not load Quartz Composition Render"));
    // The audio output on the built-in (null) device runs from the configuration on.
    ASSERT_TRUE(engine->audioOutput());
    EXPECT_TRUE(engine->audioOutput()->isRunning());
    EXPECT_EQ(engine->mode(), uint32_t(ZUVVantor::kModeBuilt));

    // A second configuration answers the first one's record.
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList("HD 720p50"), 2));
    EXPECT_EQ(server->blocks.size(), 2u);
    EXPECT_EQ(server->blocks[1].second, server->blocks[0].second);

    // The first name binds the engine to its channel. Another name is then refused with an answer
    // that repeats it, "nackChannelABC", while the bound name is accepted again, as a channel
    // server that reconnects would send it.
    ASSERT_TRUE(server->send("channel XYZ", 3));
    ASSERT_TRUE(server->send("channel ABC", 4));
    ASSERT_TRUE(server->send("channel XYZ", 5));
    // Each item is a track identifier followed by T or F for its visibility, as the checks on v0
    // and g0 below show. The order of the list is the order of the engine's tracks.
    ASSERT_TRUE(server->send("tracks v0T,g0F,e0T", 6));
    // Track commands are queued for the decode stage (which takes them once playing).
    server->stream->writeString("playtrack v0");
    server->stream->writeString("blockTime 10:00:00:00");
    // Serves two purposes. Its answer shows that the two unanswered commands before it were
    // handled, and the later count of three tracks shows that a second track list is acknowledged
    // without adding a0.
    ASSERT_TRUE(server->send("tracks a0T", 7));
    // The events are taken here, before "play", because the decode stage would take them
    // afterwards. They come out in the order in which they were sent.
    EXPECT_EQ(engine->takeTrackEvents(), (std::vector<std::string>{"playtrack v0", "blockTime 10:00:00:00"}));
    ASSERT_TRUE(server->send("play", 8));
    // Six strings and the two configuration blocks make the eight answers awaited so far.
    EXPECT_EQ(server->strings, (std::vector<std::string>{"ackChannel", "nackChannelABC", "ackChannel", "ackTracks",
                                                         "ackTracks", "ackPlay"}));
    EXPECT_EQ(engine->mode(), uint32_t(ZUVVantor::kModePlay));
    // The screen has no card, so there is no card sink.
    ASSERT_TRUE(engine->audioOutput());
    EXPECT_EQ(engine->audioOutput()->device()->deviceID(), zuv::AudioDevices::nullDeviceID());
    EXPECT_EQ(engine->audioOutput()->format()->channels(), uint32_t(engine->preferences().audioChannels()));
    EXPECT_TRUE(engine->audioOutput()->isRunning());
    EXPECT_EQ(engine->audioOutput()->engine(), engine.get());
    EXPECT_TRUE(engine->frameSinks().empty());
    const auto tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0]->identifier(), "v0");
    EXPECT_EQ(tracks[1]->identifier(), "g0");
    EXPECT_EQ(tracks[2]->identifier(), "e0");
    EXPECT_TRUE(tracks[0]->visible());
    EXPECT_FALSE(tracks[1]->visible());
    EXPECT_TRUE(engine->hasVideoTracks());
    EXPECT_FLOAT_EQ(engine->backgroundAlpha(), 1.0f);

    // Commands without an answer; the next answered one shows they were handled.
    for (const char *command : {"visibleTracks g0", "hideTracks e0", "enablediagnostics 5,80", "enablediagnostics 0,30",
                                "timeOffset 12", "timeOffset", "requestInfiniteGraphicUpdate g0", "resync YES,4"})
        server->stream->writeString(command);
    // The second codec has no fourcc and a strategy that is not a number; both are expected to
    // read as 0, and the entry is still kept.
    server->stream->writeString("decodeStrategies <?xml version=\"1.0\"?><strategies><codec fourcc=\"1635148593\" "
                                "name=\"H.264\" strategy=\"2\"/><codec name=\"ProRes\" strategy=\"x\"/></strategies>");
    // A document that cannot be read is logged and must not clear the strategies set just before:
    // two are still expected below.
    server->stream->writeString("decodeStrategies <broken");
    server->stream->writeString("defaultGapMovie <node id=\"gap\"/>");
    // At 25 fps, 900000 frames are 36000 s, so both tracks are blocked until 10:00:00:00.
    // "unblockedTime" names no track and has to clear the block on both of them.
    tracks[0]->setBlockTimecode(std::make_shared<ZUVProjectTimecode>(ZUVProjectTimecode::withFrames(900000)));
    tracks[2]->setBlockTimecode(std::make_shared<ZUVProjectTimecode>(ZUVProjectTimecode::withFrames(900000)));
    server->stream->writeString("unblockedTime");
    ZUVProjectResource::setVerifyRepositories(false);
    server->stream->writeString("videoRepository /media/clips");
    // Sent between the two repository commands, so that the result tells them apart: the video
    // path added before the reset is gone and the graphic path added after it remains. The
    // workflow list then holds the application's resource folder.
    server->stream->writeString("resetRepositories");
    server->stream->writeString("graphicRepository /media/graphics");
    // The engine is playing already, but "play" is answered again. That makes it the marker that
    // all the unanswered commands before it were handled; the states checked below may not be read
    // before this point.
    ASSERT_TRUE(server->send("play", 9));
    EXPECT_TRUE(ZUVProjectResource::videoRepositories().empty());
    EXPECT_EQ(ZUVProjectResource::graphicRepositories(), ZUVProjectResource::List{"/media/graphics"});
    EXPECT_EQ(ZUVProjectResource::workflowRepositories(),
              ZUVProjectResource::List{zuv::Bundle::main()->resourcePath()});
    // Repositories, their verification and the decode strategies are held in static state and
    // would outlive this engine, so the test puts each of them back itself.
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::setVerifyRepositories(true);
    const zuv::Value::Array strategies = ZUVVideoController::decodeStrategies();
    ASSERT_EQ(strategies.size(), 2u);
    EXPECT_EQ(strategies[0].find("fourcc")->toInteger(), 1635148593);
    EXPECT_EQ(strategies[0].find("name")->toString(""), "H.264");
    EXPECT_EQ(strategies[0].find("strategy")->toInteger(), 2);
    EXPECT_EQ(strategies[1].find("fourcc")->toInteger(), 0);
    EXPECT_EQ(strategies[1].find("strategy")->toInteger(), 0);
    EXPECT_TRUE(log.contains("Error reading decode strategies  <broken ("));
    ZUVVideoController::setDecodeStrategies({});
    ASSERT_TRUE(tracks[0]->defaultElement());
    EXPECT_EQ(*tracks[0]->defaultElement()->attribute("id"), "gap");
    EXPECT_FALSE(tracks[1]->defaultElement());
    EXPECT_FALSE(tracks[0]->blockTimecode());
    EXPECT_FALSE(tracks[2]->blockTimecode());
    EXPECT_TRUE(log.contains("Unblocked time"));
    EXPECT_TRUE(tracks[1]->visible());
    EXPECT_FALSE(tracks[2]->visible());
    EXPECT_FALSE(engine->diagnostics().enabled());
    EXPECT_EQ(engine->diagnostics().frameProxySend(), 5u);
    EXPECT_EQ(engine->diagnostics().frameProxyQuality(), 80u);
    EXPECT_EQ(delegate.offset, 12);
    EXPECT_EQ(engine->masterClock()->frameOffset(), 12);
    EXPECT_TRUE(log.contains("Ignoring command without its argument: timeOffset"));
    EXPECT_TRUE(log.contains("Ignoring command without its argument: requestInfiniteGraphicUpdate g0"));
    EXPECT_TRUE(engine->preferences().synchronizeTimecode());
    EXPECT_EQ(engine->preferences().maximumResyncFrames(), 4);

    EXPECT_EQ(engine->threadsActive(), 6); // schedule, event and, since "play", the four stages
    ASSERT_TRUE(engine->scheduleThread() && engine->eventThread());
    std::atomic<bool> ranOnSchedule{false};
    // performSync returns after the block has run on the schedule thread, so the flag can be
    // checked at once. It is atomic because another thread writes it.
    engine->scheduleThread()->runLoop->performSync([&] { ranOnSchedule = true; });
    EXPECT_TRUE(ranOnSchedule);

    // "quit" only asks the delegate to terminate, here without a restart, hence 1 and not 100.
    // Taking the engine down is left to its owner, which the test plays with the call that
    // follows.
    server->stream->writeString("quit");
    ASSERT_TRUE(runMainUntil([&] { return delegate.quits == 1; }));
    engine->cleanUp();
    // The second call has to find nothing left to do. An owner may clean up explicitly and again
    // on another way out, so cleanUp must bear being repeated.
    engine->cleanUp();
    EXPECT_EQ(engine->threadsActive(), 0);
    EXPECT_FALSE(engine->scheduleThread());
    EXPECT_FALSE(engine->renderContext());
    EXPECT_FALSE(engine->pipeline());
    EXPECT_FALSE(engine->videoRenderer());
    EXPECT_EQ(engine->smpteColorProgram(), 0u);
    EXPECT_FALSE(engine->audioOutput());
    EXPECT_TRUE(log.contains("Thread schedule landing"));
    EXPECT_TRUE(log.contains("Thread event exiting"));
    EXPECT_TRUE(log.contains("All threads exited"));
    EXPECT_FALSE(ZUVVantor::checkEngineConflict());
}

TEST_F(VantorControl, ConfigurationFailureIsAnsweredAndLeavesTheEngineUnconfigured) {
    // Both failures are answered with strings and not with blocks: a format that does not exist,
    // and a list of 2 items instead of 27. For the first only the start of the answer is fixed,
    // for the second the whole text.
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList("No Such Format"), 1));
    ASSERT_TRUE(server->send("retRequestFormat 1,2", 2));
    ASSERT_EQ(server->strings.size(), 2u);
    EXPECT_EQ(server->strings[1], "nackConfig Invalid configuration list");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The answer is printed when it differs.
    EXPECT_EQ(server->strings[0].rfind("nackConfig ", 0), 0u) << server->strings[0];
    EXPECT_FALSE(engine->configured());
    EXPECT_FALSE(engine->renderContext());
    EXPECT_FALSE(engine->pipeline());
    EXPECT_FALSE(ZUVVantor::checkEngineConflict());
}

TEST_F(VantorControl, ScriptGraphicsProfileAndAListWithoutProxySize) {
    std::vector<std::string> list = configurationItems();
    list[13] = "1";  // script graphics
    list[20] = "0";  // no video buffer seconds: 5 frames
    // Only the height is unusable, while the width stays at 320. The context must nevertheless
    // report 0 for both, since half a size gives no picture.
    list[26] = "-5"; // no usable proxy size: no proxy picture
    // The function returns an optional failure text, so an empty result means success. This holds
    // for all the direct calls in these tests.
    ASSERT_FALSE(engine->configureWithArguments(list));
    ZUVCendroRenderContext *context = engine->renderContext();
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->scriptGraphic());
    EXPECT_EQ(context->textureTarget(), uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(context->proxyWidth(), 0);
    EXPECT_EQ(context->proxyHeight(), 0);
    ASSERT_TRUE(engine->pipeline());
    EXPECT_EQ(engine->pipeline()->count(), 5u);
    EXPECT_FALSE(engine->pipeline()->frameAtIndex(0)->proxyPixelBufferOut());
    EXPECT_EQ(engine->renderGuard().graphicEjectThreshold, 0);
    engine->cleanUp();
    EXPECT_FALSE(engine->pipeline());
}

TEST_F(VantorControl, TimecodeSourceThatNeverAnswersEndsTheWaitAndTheComputerClockRuns) {
    LogCapture log;
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.load({"TestTimecodeClockTimecodePlugIn"}), ZUVPLUGIN_NOERR);
    // The test plug-in reads this variable from the environment of the process, so it is set
    // before the engine opens the plug-in and removed at the end of the test.
    setenv(kTestTimecodeFailEnvironment, "1", 1);
    server.reset();
    engine.reset();
    Delegate quiet;
    // Declared after the plug-ins and the delegate it points to, so it is destroyed before them.
    // The fixture's own engine and server were dropped first, because this engine needs the
    // plug-ins from its construction on.
    ZUVVantor waiting(&quiet, &plugIns.engine);
    waiting.setTimecodeWaitSeconds(0.5);
    const std::vector<std::string> list = configurationItems();
    const auto started = std::chrono::steady_clock::now();
    // Running out of time is not a configuration failure: no text comes back and the engine counts
    // as configured. The elapsed time checked next proves that it really waited the full half
    // second and did not give up at once.
    EXPECT_FALSE(waiting.configureWithArguments(list));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_TRUE(waiting.configured());
    ASSERT_TRUE(waiting.masterClock()->timecodePlugin()); // the source was opened, it only never answered
    EXPECT_TRUE(log.contains("Waiting for timecode source...."));
    EXPECT_TRUE(log.contains("No timecode from the timecode source after 0.5 seconds, using the computer clock"));
    const auto computer = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true);
    // Both counts are widened to signed 64 bits before the subtraction, so that a master clock
    // slightly behind gives a small negative number. The two clocks are read one after the other,
    // and 50 frames, 2 s at 25 fps, are allowed between them.
    const int64_t difference = int64_t(waiting.masterClock()->currentTimecode().framesSinceMidnight()) -
                               int64_t(computer.framesSinceMidnight());
    EXPECT_LE(std::llabs(difference), 50);
    unsetenv(kTestTimecodeFailEnvironment);
    waiting.cleanUp();
}

// With an AJA card: the card sink is the first frame sink, the audio output
// plays on the card's audio device, and live input 1 plays its input through.
TEST_F(VantorControl, ACardGetsTheCardSinkAndLiveInputPlaysThroughItsAudioDevice) {
    // The card has two modes that differ in pixel format only, and an audio device of its own.
    // They are declared before the new engine is made, as the fixture's engine was built without
    // them.
    declareCards({card("AJA", "AjaV",
                       {mode("AJA 1080i 25 8 Bit", 1, 1920, 1080, 25), mode("AJA 1080i 25 8 Bit RGBA", 2, 1920, 1080, 25, {"raw "})},
                       {audio("AJA Audio", 2, 2)})});
    // the engine's settings find the devices when they are made
    server.reset();
    // The new engine is constructed before the assignment destroys the old one, so both exist for
    // a moment. This one does not start its network service and is configured by a direct call.
    engine = std::make_unique<ZUVVantor>(&delegate);
    std::vector<std::string> list = configurationItems();
    list[10] = "1"; // live input keyed by the card, its sound played through
    list[19] = "1"; // the AJA card and audio device
    const auto failure = engine->configureWithArguments(list);
    ASSERT_FALSE(failure) << *failure;
    ASSERT_EQ(engine->frameSinks().size(), 1u);
    EXPECT_EQ(engine->frameSinks()[0]->expectedFormat(), 32u);
    // The colour program of an RGBA mode swaps the picture's components for 32-bit ARGB.
    ASSERT_EQ(engine->renderContext()->outputPixelFormat(), uint32_t(ZUVPixelFormat_32ARGB));
    // The GL query needs the engine's context to be current, hence the lock around it. The
    // position starts at 0, which would count as an error, so a query that wrote nothing could not
    // pass; -1 means the last program string was loaded without one.
    engine->renderContext()->lock();
    GLint errorPosition = 0;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    engine->renderContext()->unlock();
    EXPECT_EQ(errorPosition, -1);
    ASSERT_TRUE(engine->audioOutput());
    EXPECT_EQ(engine->audioOutput()->device()->name(), "AJA Audio");
    ASSERT_TRUE(engine->audioOutput()->playThrough());
    EXPECT_EQ(engine->audioOutput()->playThrough()->setupError(), 0);
    EXPECT_TRUE(engine->audioOutput()->playThrough()->isRunning());
    // The play-through runs but starts silent. A volume of 0 is therefore the expected state here
    // and no sign that it has failed.
    EXPECT_EQ(engine->audioOutput()->playThrough()->volume(), 0.0f);
    engine->cleanUp();
    EXPECT_TRUE(engine->frameSinks().empty());
    EXPECT_FALSE(engine->audioOutput());
}

// "asRunLog" makes the log in the folder of the setting arlFolderPath, its
// files kept for arlRetentionDays; a document that does not parse is ignored.
TEST_F(VantorControl, TheAsRunLogCommandMakesTheLog) {
    zuv::test::TempFolder logs;
    // The settings are written before the command that makes the log. The folder and the number of
    // days come from here, while the format and the hour of a new file come from the command's
    // document.
    zuv::UserDefaults::standard().set("arlFolderPath", logs.path());
    zuv::UserDefaults::standard().set("arlRetentionDays", 30);
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    server->stream->writeString("asRunLog <asRunLog arlFormat=\"0\" arlNewFileHour=\"6\"/>");
    ASSERT_TRUE(server->send("channel ABC", 2));
    ASSERT_TRUE(engine->asRunLog());
    EXPECT_EQ(engine->asRunLog()->folder(), logs.path());
    EXPECT_EQ(engine->asRunLog()->format(), ZUVAsRunLog::kFormatFixedWidth);
    EXPECT_EQ(engine->asRunLog()->newFileHour(), 6);
    // The age is kept in seconds: 30 days of 86400 s.
    EXPECT_EQ(engine->asRunLog()->maxFileAge(), 30 * 86400.0);
    // The address is remembered so that the later comparison shows more than an existing log: the
    // broken document must leave the very same object in place.
    const ZUVAsRunLog *first = engine->asRunLog();
    server->stream->writeString("asRunLog <broken");
    ASSERT_TRUE(server->send("channel ABC", 3));
    EXPECT_EQ(engine->asRunLog(), first);
    zuv::UserDefaults::standard().remove("arlFolderPath");
    zuv::UserDefaults::standard().remove("arlRetentionDays");
}

// With restartEngineReconnects 3 the fourth connection within a minute restarts the engine.
TEST_F(VantorControl, ReconnectsWithinAMinuteRestartTheEngine) {
    std::vector<std::string> list = configurationItems();
    // Item 17 is the number of reconnects allowed before the engine restarts.
    list[17] = "3";
    ASSERT_FALSE(engine->configureWithArguments(list));
    EXPECT_EQ(engine->preferences().restartEngineReconnects(), 3);
    // The fixture's connection is the first, so three more make the fourth, the one that goes
    // beyond the allowed three. Each pass waits until the engine has no pending stream, since two
    // connections in quick succession might otherwise not both be counted.
    for (int i = 0; i < 3; ++i) {
        server = std::make_unique<ChannelServer>(engine->netService()->port());
        // A connection counts once its proof reached the engine, which may be after the handshake reached us.
        ASSERT_TRUE(runMainUntil(
            [&] { return server->ready == 1 && engine->netService()->pendingStreamCount() == 0; }));
    }
    ASSERT_TRUE(runMainUntil([&] { return delegate.quits == 100; }));
}

// The buffer level: the share of the pipeline at or beyond stage 2.
TEST_F(VantorControl, TheBufferLevelOfAFreshPipelineIsZero) {
    EXPECT_EQ(engine->frameBufferStatus(), 0.0f); // no pipeline yet
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    // None of the 13 frames has left stage 0 yet, so the share is 0 of 13. This differs from the
    // check above only in its cause, as a pipeline now exists.
    EXPECT_EQ(engine->frameBufferStatus(), 0.0f);
    engine->sendHeartbeat(); // not in Play mode: nothing is sent, nothing breaks
}

// "streamingOutput" appends the streaming sink once; after the start delay it
// takes the engine's audio and copies frames.
TEST_F(VantorControl, StreamingOutputAddsTheSinkThatStartsAfterItsDelay) {
    LogCapture log;
    zuv::test::TempFolder folder;
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    ASSERT_TRUE(engine->configured());
    ASSERT_TRUE(engine->audioOutput());
    // A broken document that carries a password comes first, because an error message that quotes
    // its input would put the password in the log. Neither the log nor the sink's description may
    // contain it.
    server->stream->writeString("streamingOutput <broken><password>hidden-pw</password>");
    const std::string document = "streamingOutput <streaming><container>0</container><destination>" +
                                 folder.file("program.ts") + "</destination><videoResolution>2</videoResolution>"
                                 "<user>u</user><password>hidden-pw</password></streaming>";
    server->stream->writeString(document);
    server->stream->writeString(document); // a second one is ignored
    // The three streaming commands have no answer of their own. This one shows they were handled:
    // the broken one made nothing, the first good one made the sink and its repetition added no
    // second.
    ASSERT_TRUE(server->send("channel ABC", 2));
    auto sink = engine->streamingOutput();
    ASSERT_TRUE(sink);
    EXPECT_EQ(engine->frameSinks().size(), 1u); // the screen has no card sink
    EXPECT_EQ(engine->frameSinks()[0], sink);
    EXPECT_EQ(sink->outputVideoDimensions().width, 640);
    EXPECT_EQ(sink->outputDescription().find("hidden-pw"), std::string::npos);
    EXPECT_TRUE(log.contains("Error reading streaming configuration"));
    EXPECT_EQ(log.text().find("hidden-pw"), std::string::npos);
    const int32_t delay = engine->streamingStartDelay();
    ASSERT_GE(delay, 1);
    auto frame = ZUVFrame::create(64, 36, zuv::Value(), nullptr);
    frame->timecode()->takeValues(*ZUVProjectTimecode::timecodeWithHours(10, 0, 0, 12));
    // Stops one call short of the delay. With a delay of 3 it runs twice, and the third call, made
    // further down, starts the stream. With a delay of 1 it does not run at all.
    for (int32_t i = 1; i < delay; ++i) engine->advanceStreamingStart(frame.get());
    EXPECT_NE(engine->audioOutput()->delegate(), sink.get());
    EXPECT_FALSE(log.contains("Streaming started at"));
    // Frames that pass the sink before its start are not the stream's.
    for (int i = 0; i < 3; ++i) sink->sendFrame(frame.get());
    engine->advanceStreamingStart(frame.get());
    EXPECT_EQ(engine->audioOutput()->delegate(), sink.get());
    EXPECT_EQ(engine->streamingStartDelay(), 0);
    // The stream's first frame is named in the log by its timecode.
    EXPECT_TRUE(log.contains("Streaming started at 10:00:00:12 with frame 0 of the stream"));
    engine->advanceStreamingStart(frame.get());
    // The first and the last occurrence are at the same place, so the message was written exactly
    // once although the function was called again after the start.
    EXPECT_EQ(log.text().find("Streaming started at"), log.text().rfind("Streaming started at"));
    engine->cleanUp();
    EXPECT_FALSE(engine->streamingOutput());
}

// A drift of restartDriftFrames (2 s at 25 fps) restarts the engine once.
TEST_F(VantorControl, DriftFromTheHouseClockRestartsOnce) {
    LogCapture log;
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    ASSERT_EQ(engine->restartDriftFrames(), 50);
    // One frame below the limit in either direction does nothing; the limit itself, reached below
    // with -50, does. The sign plays no part, only the distance from the house clock.
    engine->status().checkMasterDrift(49);
    engine->status().checkMasterDrift(-49);
    EXPECT_FALSE(engine->status().restartedOnDrift());
    engine->status().checkMasterDrift(-50);
    EXPECT_TRUE(engine->status().restartedOnDrift());
    ASSERT_TRUE(runMainUntil([&] { return delegate.quits == 100; }));
    // A larger drift after the restart was requested must not ask again. The loop is turned for
    // 0.2 s so that a second request would reach the delegate and make the number 200.
    engine->status().checkMasterDrift(80);
    runMainUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate.quits, 100);
    EXPECT_TRUE(log.contains("Reference to master timecode drifted by -50 frames, will re-start cendro"));
}

// The colour program for each setting of SMPTE colour correction compiles
// with its resource text; the render context is full range only without one,
// and the frame is read back through the program only when it changes pixels.
TEST_F(VantorControl, ColourCorrectionProgramForEachSetting) {
    // The loop replaces the engine in each pass, so the server connected to the fixture's engine
    // goes first. The engines below are configured directly and need no connection.
    server.reset();
    for (int32_t setting : {0, 1, 2, 3}) {
        SCOPED_TRACE(setting);
        // A new capture for each pass, so that a message belongs to the setting being tested. The
        // trace line adds the setting to any failure.
        LogCapture log;
        engine = std::make_unique<ZUVVantor>(&delegate);
        std::vector<std::string> list = configurationItems();
        list[12] = std::to_string(setting);
        ASSERT_FALSE(engine->configureWithArguments(list));
        ZUVCendroRenderContext *context = engine->renderContext();
        // Only settings 1 and 2 correct colours, and they take the context out of full range; 0
        // and 3 leave the pixels as they are. A program is loaded in all four cases, which is why
        // its existence alone does not tell whether it has to be run.
        EXPECT_EQ(context->fullRangeRGB(), setting != 1 && setting != 2);
        EXPECT_NE(engine->smpteColorProgram(), 0u);
        ASSERT_EQ(context->outputPixelFormat(), uint32_t(ZUVPixelFormat_BGRA));
        EXPECT_EQ(engine->colorProgramChangesPixels(), setting == 1 || setting == 2) << "a plain copy is not run";
        // The program is the last one loaded: its error position tells whether it compiled.
        context->lock();
        GLint errorPosition = 0;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
        context->unlock();
        EXPECT_EQ(errorPosition, -1);
        EXPECT_FALSE(log.contains("Could not read the colour correction"));
        engine->cleanUp();
        EXPECT_EQ(engine->smpteColorProgram(), 0u);
    }
}

// MIDI timecode opens the plug-in named "MIDI" on the settings' device; a
// refused device is logged and leaves MIDI timecode off.
// The decoder children started after configuration read and decode as far ahead as the settings say.
TEST_F(VantorControl, ConfigurationSetsTheDecodersReadAhead) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Both settings are written before the new engine is made. The values are exact in binary, 3.5
    // and 1.25, so the comparison after the conversion to float needs no tolerance.
    defaults.set("decoderReadBufferSeconds", 3.5);
    defaults.set("decoderDecodeBufferSeconds", 1.25);
    engine = std::make_unique<ZUVVantor>(&delegate);
    ASSERT_FALSE(engine->configureWithArguments(configurationItems()));
    EXPECT_EQ(ZUVQuicktimeRemoteVideoController::bufferReadSeconds(), 3.5f);
    EXPECT_EQ(ZUVQuicktimeRemoteVideoController::bufferDecodeSeconds(), 1.25f);
    defaults.remove("decoderReadBufferSeconds");
    defaults.remove("decoderDecodeBufferSeconds");
}

TEST_F(VantorControl, MIDITimecodeOutputThroughThePlugInNamedMIDI) {
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.load({"TestMIDI", "TestTimecodeClockTimecodePlugIn"}), ZUVPLUGIN_NOERR);
    server.reset();
    // The three rows separate the reasons for having no plug-in: a known device opens, an unknown
    // one is refused and logged, and mode 0 opens nothing and logs nothing even though the device
    // exists. Configuration succeeds in all of them.
    struct Case {
        int64_t mode;
        const char *device;
        bool opened;
        bool failed;
    } cases[] = {{1, "Test MIDI Out", true, false}, {2, "Other Out", false, true}, {0, "Test MIDI Out", false, false}};
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        LogCapture log;
        defaults.set("broadcastMIDITimecode", c.mode);
        defaults.set("broadcastMIDIDevice", std::string(c.device));
        engine = std::make_unique<ZUVVantor>(&delegate, &plugIns.engine);
        ASSERT_FALSE(engine->configureWithArguments(configurationItems()));
        EXPECT_EQ(engine->midiOutputPlugin() != nullptr, c.opened);
        EXPECT_EQ(log.contains("MIDI Failed"), c.failed);
        // Cleaning up in each pass closes the plug-in before the next engine opens it and while
        // the plug-ins are still loaded.
        engine->cleanUp();
        EXPECT_FALSE(engine->midiOutputPlugin());
    }
    defaults.remove("broadcastMIDITimecode");
    defaults.remove("broadcastMIDIDevice");
}

namespace {

// A picture of one colour as a PNG file.
std::string writeOneColourPNG(const std::string &path, int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // The colour is written byte by byte from its top end, so the result does not depend on the
    // machine's byte order. For 0xff000080 the shifts 24, 16, 8 and 0 give ff, 00, 00 and 80: red
    // at about half opacity.
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 4; ++c) pixels[i + c] = uint8_t(rgba >> (24 - 8 * c));
    const std::optional<std::string> png =
        zuv::media::encodeImageRGBA(ZUVImageFile_PNG, pixels.data(), width, height, size_t(width) * 4);
    // The encoded data is used only if encoding succeeded, as the right side of the condition is
    // skipped otherwise. The path is returned in either case so that a call can stand inside an
    // expression.
    EXPECT_TRUE(png && zuv::test::writeFile(path, *png));
    return path;
}

} // namespace

TEST_F(VantorControl, InfiniteGraphicsLoadOnceGoAndTakeTheirAttributes) {
    LogCapture log;
    zuv::test::TempFolder folder;
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    ASSERT_TRUE(server->send("channel C", 2));
    ASSERT_TRUE(server->send("tracks v0T,g0T,g1T,g2T", 3));
    const auto tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 4u);
    // These are references into the local copy of the track list, so they stay valid for the whole
    // test whatever the engine does with its own list.
    const ZUVVantorTrack::Ptr &v0 = tracks[0], &g0 = tracks[1], &g1 = tracks[2], &g2 = tracks[3];
    // Commands without an answer, then one with, so that they were all handled.
    size_t answers = 3;
    // Sends an unanswered command and then a track list that only serves to get an answer. The
    // count starts from the three answers above. A fatal assertion in here leaves the lambda but
    // not the test, so the checks after it still run.
    auto command = [&](const std::string &text) {
        server->stream->writeString(text);
        ASSERT_TRUE(server->send("tracks -", ++answers));
    };

    // A picture: shown through the engine's own "Image" composition.
    const std::string picture = writeOneColourPNG(folder.file("Logo.PNG"), 8, 8, 0xff000080);
    command("infiniteTrack g0 " + picture);
    ASSERT_TRUE(g0->infinite());
    const auto logo = std::dynamic_pointer_cast<ZUVQuartzLocalComposition>(g0->composition());
    ASSERT_TRUE(logo && logo->renderer());
    EXPECT_EQ(logo->file(), zuv::Bundle::main()->pathForResource("Image", "qtz"));
    EXPECT_EQ(logo->renderer()->valueForInputKey("Image_Location"), zuv::Value(picture));
    EXPECT_EQ(g0->infiniteGraphicFile(), picture);
    EXPECT_FALSE(g0->fadeOut());
    // The same picture again is not loaded again.
    command("infiniteTrack g0 " + picture);
    // The same pointer, not merely an equal file, shows that the composition was kept.
    EXPECT_EQ(g0->composition(), logo);
    EXPECT_TRUE(log.contains("Ignore infinite graphic " + picture + " on track g0 as it has already been loaded."));

    // A changed attribute waits for the infinite track's next frame; other tracks take none.
    const std::string other = folder.file("Other.png");
    const std::string attribute = ZUVProjectAttribute::stringAttribute(other, 0)->encodeToXMLWithKey("Image_Location", 0)->XMLString();
    // Of these three, only the first may take effect. Track g1 has no infinite graphic yet, and
    // the broken document must not disturb the update already waiting on g0, which still holds one
    // attribute afterwards.
    command("requestInfiniteGraphicUpdate g0 " + attribute);
    command("requestInfiniteGraphicUpdate g1 " + attribute);
    command("requestInfiniteGraphicUpdate g0 <broken");
    EXPECT_TRUE(g0->updatedPlayingElement());
    const ZUVAttributeDictionary updated = g0->updatedAttributes();
    ASSERT_EQ(updated.size(), 1u);
    ASSERT_TRUE(updated.at("Image_Location"));
    EXPECT_EQ(updated.at("Image_Location")->stringValue(), other);
    EXPECT_FALSE(g1->updatedPlayingElement());

    // A designer's package: its "Composition.qtz", and a single stop frame
    // 4 s into 10 s fades the graphic out 6 s before its trigger.
    const std::string package = folder.file("Bug.composition");
    std::filesystem::create_directories(package);
    std::filesystem::copy_file(zuv::Bundle::main()->pathForResource("Image", "qtz"), package + "/Composition.qtz");
    // The stop frame lies at 4 s of 10 s, so 6 s remain to play out. At 25 fps that is the 150
    // frames expected of fadeOut.
    ASSERT_TRUE(zuv::writePropertyListFile(package + "/CompositionInfo.xml",
                                           zuv::Value::Dictionary{{"duration", 10.0}, {"stopframes", zuv::Value::Array{4.0}}}));
    command("infiniteTrack g1 " + package);
    ASSERT_TRUE(g1->infinite() && g1->composition());
    EXPECT_EQ(g1->composition()->file(), package + "/Composition.qtz");
    EXPECT_EQ(g1->infiniteGraphicFile(), package);
    ASSERT_TRUE(g1->fadeOut());
    EXPECT_EQ(g1->fadeOut()->framesSinceMidnight(), 150u);

    // A composition file the engine cannot draw is said and shows nothing;
    // a script graphic that cannot be read is said too, and replaces it.
    const std::string clock = folder.file("Clock.qtz");
    command("infiniteTrack g2 " + clock);
    ASSERT_TRUE(g2->infinite() && g2->composition());
    EXPECT_EQ(g2->composition()->file(), clock);
    EXPECT_TRUE(log.contains("Could not load Quartz Composition " + clock));
    const std::string ticker = folder.file("Ticker.jscomposition");
    command("infiniteTrack g2 " + ticker);
    EXPECT_EQ(g2->infiniteGraphicFile(), ticker);
    EXPECT_FALSE(g2->composition());
    EXPECT_TRUE(g2->infiniteScriptGraphic());
    EXPECT_TRUE(log.contains("Error: could not load script graphic at " + ticker));

    // Without a path the infinite graphic goes at the next render; a track
    // without one keeps what it plays.
    command("infiniteTrack g0");
    command("infiniteTrack v0");
    EXPECT_TRUE(g0->removeInfinite());
    EXPECT_FALSE(v0->removeInfinite());
    g0->renderForFramerate(0.04, nullptr, 0);
    EXPECT_FALSE(g0->infinite());
    EXPECT_FALSE(g0->composition());
    EXPECT_FALSE(g0->infiniteGraphicFile());
    // Sent again before that render, the picture stays: the removal is called off.
    command("infiniteTrack g1");
    command("infiniteTrack g1 " + package);
    EXPECT_FALSE(g1->removeInfinite());
    // Rendering once more proves that the mark is gone for good: a removal still pending would
    // take the graphic away here.
    g1->renderForFramerate(0.04, nullptr, 0);
    EXPECT_TRUE(g1->infinite() && g1->composition());
}

TEST_F(VantorControl, TheSnapshotHoldsTheLastPlaylistAndEveryTrack) {
    ASSERT_TRUE(server->send("retRequestFormat " + configurationList(), 1));
    ASSERT_TRUE(server->send("channel C", 2));
    ASSERT_TRUE(server->send("tracks v0T,g0F", 3));
    EXPECT_EQ(engine->referenceTimecodeName(), "Computer (NTP)");
    zuv::XMLNodePtr snapshot = engine->encodeToXML();
    EXPECT_EQ(snapshot->name(), "engine");
    // Before the first playlist the element is left out altogether, while the tracks are already
    // listed.
    EXPECT_FALSE(snapshot->firstElementForName("lastScheduleUpdate"));
    EXPECT_EQ(snapshot->elementsForName("track").size(), 2u);

    ASSERT_TRUE(server->send("<playlist action=\"replace\"><track id=\"v0\"/><track id=\"g0\"/></playlist>", 4));
    // The answer to a playlist does not say that the schedule has been taken over, so the snapshot
    // is made again and again until the element appears.
    ASSERT_TRUE(runMainUntil([&] { return engine->encodeToXML()->firstElementForName("lastScheduleUpdate") != nullptr; }));
    snapshot = engine->encodeToXML();
    const zuv::XMLNodePtr kept = snapshot->firstElementForName("lastScheduleUpdate");
    ASSERT_TRUE(kept->attribute("time"));
    EXPECT_FALSE(kept->attribute("time")->empty());
    const zuv::XMLNodePtr playlist = kept->firstElementForName("playlist");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(*playlist->attribute("action"), "replace");
    EXPECT_EQ(playlist->elementsForName("track").size(), 2u);
    // The count is 2 and not 4, so the tracks inside the kept playlist are not mixed with the
    // states of the engine's own tracks.
    const std::vector<zuv::XMLNodePtr> states = snapshot->elementsForName("track");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(*states[0]->attribute("id"), "v0");
    EXPECT_EQ(*states[1]->attribute("id"), "g0");
}

TEST(VantorDebugAids, APictureOfOneWordIsWrittenToANewFileOnly) {
    ZUVPixelBufferRef picture = ZUVVantorStatus::createPixelBufferWithSize(6, 3, 0x8010);
    ASSERT_TRUE(picture);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(picture), uint32_t(ZUVPixelFormat_2vuy));
    ZUVPixelBufferLockBaseAddress(picture, ZUVPixelBufferLock_ReadOnly);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(picture);
    // The copy covers the full rows with any padding at their ends and is made while the buffer is
    // locked, since the base address may be used only until the unlock.
    const std::string bytes(static_cast<const char *>(ZUVPixelBufferGetBaseAddress(picture)), bytesPerRow * 3);
    ZUVPixelBufferUnlockBaseAddress(picture, ZUVPixelBufferLock_ReadOnly);
    // The format takes 2 bytes a pixel, so a row of 6 needs at least 12 bytes. It may be longer,
    // and the loop below expects the word in the padding as well.
    ASSERT_GE(bytesPerRow, 12u);
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        uint16_t word;
        // Copying the two bytes avoids reading a 16-bit value through a character pointer, and
        // compares the word in the machine's own byte order.
        std::memcpy(&word, bytes.data() + at, 2);
        ASSERT_EQ(word, 0x8010) << at;
    }

    zuv::test::TempFolder folder;
    std::string error;
    ASSERT_TRUE(ZUVVantorStatus::writePixelBuffer(picture, folder.path(), "frame.raw", &error)) << error;
    EXPECT_EQ(zuv::test::readFile(folder.file("frame.raw")), bytes);
    // Never over a file that is there, never outside the folder.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("kept.raw"), "kept"));
    EXPECT_FALSE(ZUVVantorStatus::writePixelBuffer(picture, folder.path(), "kept.raw", &error));
    EXPECT_EQ(zuv::test::readFile(folder.file("kept.raw")), "kept");
    // A name must be a plain file name: one that climbs out of the folder, an empty one, the
    // parent folder itself and one with a subfolder are refused. The next check adds that a folder
    // which does not exist is not created.
    for (const char *name : {"../frame.raw", "", "..", "sub/frame.raw"})
        EXPECT_FALSE(ZUVVantorStatus::writePixelBuffer(picture, folder.path(), name, &error)) << name;
    EXPECT_FALSE(ZUVVantorStatus::writePixelBuffer(picture, folder.file("missing"), "frame.raw", &error));
    // The creating call hands its reference to the caller, so the test has to release it.
    ZUVPixelBufferRelease(picture);
}
