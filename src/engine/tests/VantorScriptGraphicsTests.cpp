// Script graphics in a configured engine with the real script plug-in and
// OpenGL plug-in: an infinite graphic sent with "infiniteTrack", graphics of
// script-graphic nodes started and finished with their node, attribute
// requests to a channel server on loopback, and the delegate's answers.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestSetUp.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "engine/ZUVGapInput.h"
#include "network/ZUVChannelSecret.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVSocketStream.h"
#include "engine/ZUVVantor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

// The termination request is answered with nothing, so an engine that asks for a restart cannot
// end the test process.
struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

// The address is zero-initialised, so the bind asks for port 0 and the system picks a free one.
// The socket is closed before returning so that the engine can bind the port itself.
uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // After the bind, this overwrites the address with the port actually assigned, in network byte
    // order, hence the conversion on return.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Runs the main run loop in slices of 0.02 s and tests the condition between them, because the
// stream callbacks arrive through that loop and a plain sleep would hold them back. A condition
// that already holds returns true without running the loop; passing the deadline returns false.
bool runMainUntil(const std::function<bool()> &done, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.02, true);
    }
    return true;
}

// The channel server's end: what the engine writes to it.
struct ChannelServer : ZUVNetworkStreamDelegate {
    ZUVNetworkStream::Ptr stream = ZUVNetworkStream::create();
    std::vector<std::string> strings;
    // A count rather than a flag: connectServer() waits for exactly 1.
    int ready = 0;
    explicit ChannelServer(uint16_t port) {
        // The delegate is set before the stream gets its socket pair, so the ready callback and
        // the first strings have a receiver.
        stream->setDelegate(this);
        // EXPECT and not ASSERT, since the fatal macros return from the function and cannot be
        // used in a constructor. The proof is set up before the connection is made.
        EXPECT_TRUE(ZUVChannelSecret::proveChannel(*stream, "Test"));
        stream->setStreamPair(zuv::SocketStreamPair::createToAddresses(zuv::SocketStreamPair::resolve("127.0.0.1", port)));
    }
    // The delegate is cleared first so that disconnecting cannot call back into an object that is
    // being destroyed.
    ~ChannelServer() override {
        stream->setDelegate(nullptr);
        stream->disconnect();
    }
    void networkStreamReceivedString(const ZUVNetworkStream::Ptr &, const std::string &text) override {
        strings.push_back(text);
    }
    void networkStreamIsReady(const ZUVNetworkStream::Ptr &) override { ++ready; }
    // Keeps the attribute requests in order of arrival and skips whatever else the engine writes
    // to its server, so tests can compare the whole list exactly.
    std::vector<std::string> requests() const {
        std::vector<std::string> found;
        for (const std::string &text : strings)
            if (text.starts_with("<requestAttribute")) found.push_back(text);
        return found;
    }
};

class VantorScriptGraphics : public CardsTest {
  protected:
    // The order matters: the plug-ins are loaded before the engine is built on them, and the port
    // is stored before the network service starts.
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
        // The setting outlives the fixture within the process, so TearDown() removes it again. A
        // fresh port for each test keeps runs from colliding on a fixed one.
        zuv::UserDefaults::standard().set("tcpPort", int64_t(freeLoopbackPort()));
        engine = std::make_unique<ZUVVantor>(&delegate, &plugIns.engine);
        std::string error;
        ASSERT_TRUE(engine->startNetworkService(&error)) << error;
        // The arguments are positional: all 27 start as "0" and only the slots assigned below
        // differ, so shifting an index would change another setting.
        std::vector<std::string> list(27, "0");
        list[0] = "SD PAL";
        list[1] = "2";
        list[14] = "YES";
        list[20] = "0.4";
        list[21] = "2";
        // An empty result means success; otherwise it holds the message that the assertion prints.
        const auto failure = engine->configureWithArguments(list);
        ASSERT_FALSE(failure) << *failure;
        // Progressive: one render of every graphic a frame.
        engine->outputComponent()->setInterlaceMode(2);
        // The render context is given the same mode as the output component, so that both agree on
        // one render per frame. The recorded frame indices and render counts below rely on it.
        engine->renderContext()->setInterlaceMode(2, {});
    }
    // This also runs when SetUp() stopped at a failed assertion, so the engine may be null. The
    // server goes first, disconnecting while the engine's network service still exists.
    void TearDown() override {
        server.reset();
        if (engine) engine->cleanUp();
        engine.reset();
        zuv::UserDefaults::standard().remove("tcpPort");
        CardsTest::TearDown();
    }
    // Hands the text straight to the engine's receive handler with a null stream, on the calling
    // thread. Commands therefore need no connected server.
    void command(const std::string &text) {
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, text);
    }
    // Needed only by tests that look at what the engine sends. It returns once the stream has
    // reported ready, so later requests have somewhere to go.
    void connectServer() {
        server = std::make_unique<ChannelServer>(engine->netService()->port());
        ASSERT_TRUE(runMainUntil([&] { return server->ready == 1; }));
    }
    // A graphic package whose "composition.js" is the program.
    std::string graphicFolder(const std::string &name, const std::string &program) {
        const std::string path = folder.file(name + ".jscomposition");
        ::mkdir(path.c_str(), 0755);
        // The temporary stream is closed at the end of this statement, so the program is fully
        // written before the path is returned.
        std::ofstream(path + "/composition.js") << program;
        return path;
    }
    // One frame through the four stages as their threads take it: decoded, rendered, handed on.
    ZUVFrame *step() {
        // Plays all stages on the calling thread, each ended before the next begins, which makes
        // the effect of every frame visible when step() returns. Tests pre-roll the pipeline
        // before their first step.
        ZUVFramePipeline *pipeline = engine->pipeline();
        ZUVFrame *decoded = engine->decodeFrame(pipeline->beginFrameForStage(0, 0));
        pipeline->endFrame(decoded, 0);
        ZUVFrame *rendered = pipeline->beginFrameForStage(1, 0);
        engine->stages().renderStageFrame(rendered);
        pipeline->endFrame(rendered, 1);
        // The last two stages have no work here, but the frame must still pass through them to
        // complete its way through the pipeline.
        for (uint32_t stage : {2u, 3u}) pipeline->endFrame(pipeline->beginFrameForStage(stage, 0), stage);
        return rendered;
    }
    // The program's text of an expression.
    static std::string eval(ZUVScriptGraphic &graphic, const std::string &expression) {
        // Evaluates in the graphic's own script instance, so the expression sees the program's
        // globals, such as calls and renders. A failed evaluation gives "<error>" and a missing
        // text "<null>", neither of which matches an expected value.
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(graphic.scriptInstance(), expression.c_str(), uint32_t(expression.size()),
                                          "probe.js", 1, &value) != ZUVPLUGIN_NOERR)
            return "<error>";
        char *text = ZUVJavaScript_valueToString(graphic.scriptInstance(), value);
        std::string copy = text ? text : "<null>";
        // The text was allocated on the plug-in side, so it is copied first and then given back
        // through the plug-in engine's own release function.
        if (text) ZUVPlugInEngine_memFree(graphic.scriptInstance(), text);
        return copy;
    }
    // Null both when the track shows nothing and when its graphic is of another type.
    static std::shared_ptr<ZUVScriptGraphic> shownOn(const ZUVVantorTrack &track) {
        return std::dynamic_pointer_cast<ZUVScriptGraphic>(track.scriptGraphic());
    }

    // Members are destroyed in reverse order, so the plug-ins and the delegate, which the engine
    // is given by pointer, must stay declared before it.
    zuv::test::EngineFixture plugIns;
    zuv::test::TempFolder folder;
    QuietDelegate delegate;
    std::unique_ptr<ZUVVantor> engine;
    std::unique_ptr<ChannelServer> server;
};

// Notes its calls: "init <track>", "free", "<key>=<value>" of its inputs, and counts its renders.
const char *const kRecordingProgram =
    "var calls = [], renders = 0, frames = [];\n"
    "function init(track) { calls.push('init ' + track); }\n"
    "function free() { calls.push('free'); }\n"
    "function onUIEvent(e) { calls.push(e.m_key + '=' + e.m_value); }\n"
    "function render(p) { renders++; frames.push(p.m_frameIndex); }\n";

} // namespace

TEST_F(VantorScriptGraphics, AnInfiniteScriptGraphicRendersOncePerFrameTakesUpdatesAndGoesOffAirAlone) {
    LogCapture log;
    command("channel C");
    command("tracks g0T,g1T");
    engine->pipeline()->preRollWithFrames(0);
    const ZUVVantorTrack::Ptr g0 = engine->tracks().at(0);
    const std::string path = graphicFolder("Ticker", kRecordingProgram);
    command("infiniteTrack g0 " + path);
    ASSERT_TRUE(g0->infinite());
    EXPECT_EQ(g0->infiniteGraphicFile(), path);
    // Repeating the same file must not restart the graphic: the single "init g0" checked after
    // five frames proves it as well as the log line.
    command("infiniteTrack g0 " + path);
    EXPECT_TRUE(log.contains("Ignore infinite graphic " + path + " on track g0 as it has already been loaded."));

    for (int i = 0; i < 5; ++i) step();
    // This shared pointer keeps the script instance alive after the track lets go of it, so the
    // checks at the end can still read its variables.
    const std::shared_ptr<ZUVScriptGraphic> graphic = shownOn(*g0);
    ASSERT_TRUE(graphic) << log.text();
    EXPECT_EQ(eval(*graphic, "calls.join()"), "init g0");
    // Five steps give the indices 1 to 5: the count starts at 1 and no frame is rendered twice or
    // left out.
    EXPECT_EQ(eval(*graphic, "frames.join()"), "1,2,3,4,5");
    EXPECT_FALSE(shownOn(*engine->tracks().at(1)));

    // An inspector's change reaches the graphic's input at the next frame.
    const std::string attribute =
        ZUVProjectAttribute::stringAttribute("Breaking", ZUVProjectAttributeFlagInput)->encodeToXMLWithKey("Headline", 0)->XMLString();
    command("requestInfiniteGraphicUpdate g0 " + attribute);
    step();
    EXPECT_EQ(eval(*graphic, "calls.join()"), "init g0,Headline=Breaking");

    // Alone, the command takes it off the air at the next frame.
    command("infiniteTrack g0");
    step();
    step();
    EXPECT_FALSE(g0->infinite());
    EXPECT_FALSE(g0->scriptGraphic());
    EXPECT_EQ(eval(*graphic, "calls.join()"), "init g0,Headline=Breaking,free");
    // Five renders from the loop and one from the update step make 6, so neither of the last two
    // steps drew the graphic.
    EXPECT_EQ(eval(*graphic, "renders"), "6");
}

TEST_F(VantorScriptGraphics, ANodesGraphicIsInitialisedWhenItStartsAndFreedWhenTheNextOneDoes) {
    LogCapture log;
    command("channel C");
    command("tracks g0T");
    engine->pipeline()->preRollWithFrames(0);
    const std::string path = graphicFolder("Lower", kRecordingProgram);
    // This step consumes one frame, whose timecode becomes the origin for the nodes' start times.
    ZUVProjectTimecode start = *step()->timecode();
    // Builds the same node text for the resource list and the playlist. The timecode is copied, so
    // the shared origin stays put; each node lasts 3 frames.
    const auto node = [&](const std::string &id, uint32_t from) {
        ZUVProjectTimecode at = start;
        at.addFrames(from);
        return "<node id=\"" + id + "\"><resource type=\"7\">" + path + "</resource>" +
               "<attribute key=\"zuvStart\" type=\"7\">" + at.XMLRepresentation() + "</attribute>" +
               "<attribute key=\"zuvDuration\" type=\"7\">3</attribute></node>";
    };
    engine->scheduleUpdate(zuv::parseXML("<loadResources>" + node("A", 2) + node("B", 5) + "</loadResources>"));
    ASSERT_TRUE(engine->resourceForUID("A") && engine->resourceForUID("B"));
    const std::shared_ptr<ZUVScriptGraphic> a = engine->resourceForUID("A")->scriptGraphic;
    const std::shared_ptr<ZUVScriptGraphic> b = engine->resourceForUID("B")->scriptGraphic;
    ASSERT_TRUE(a && b);
    // Both nodes name the same file, yet each has a graphic of its own, so their recorded calls
    // cannot mix.
    EXPECT_NE(a, b);
    EXPECT_TRUE(log.contains("Loading Script Graphic file " + path + " with ID A"));
    engine->scheduleUpdate(zuv::parseXML("<playlist action=\"replace\"><track id=\"g0\">" + node("A", 2) + node("B", 5) +
                                         "</track></playlist>"));
    const ZUVVantorTrack::Ptr g0 = engine->tracks().at(0);

    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        step();
        // Pass i plays frame i + 1 after the origin. A covers frames 2 to 4, passes 1 to 3; B
        // covers frames 5 to 7, passes 4 to 6. Each entry shows A's calls left of the bar and B's
        // right.
        seen.push_back(eval(*a, "calls.join('+')") + "|" + eval(*b, "calls.join('+')"));
    }
    // A starts at frame 2 and B at frame 5 (the step after the one that read the start).
    EXPECT_EQ(seen[0], "|");
    EXPECT_EQ(seen[1], "init g0|");
    EXPECT_EQ(seen[3], "init g0|");
    // Pass 4 is frame 5, where A's time has ended and B's begins: the one is freed and the other
    // initialised within the same step.
    EXPECT_EQ(seen[4], "init g0+free|init g0");
    // Pass 7 is frame 8, past B's last frame. Nothing follows B, so a node's end alone is enough
    // to free its graphic.
    EXPECT_EQ(seen[7], "init g0+free|init g0+free");
    EXPECT_EQ(eval(*a, "renders"), "3");
    // A finished node's graphic leaves the resources and the track.
    EXPECT_FALSE(engine->resourceForUID("A"));
    EXPECT_FALSE(engine->resourceForUID("B"));
    EXPECT_FALSE(g0->scriptGraphic());
}

// Attribute changes of a graphic before it has drawn a frame (its pre-flight,
// its "init") are its own set-up and are not sent; one from a drawn frame is.
TEST_F(VantorScriptGraphics, AnAttributeChangeIsRequestedOnlyOnceTheGraphicHasRendered) {
    connectServer();
    command("channel C");
    command("tracks g0T");
    engine->pipeline()->preRollWithFrames(0);
    // The program changes the same attribute at three moments with three different texts, so the
    // text that arrives tells which change was sent.
    const std::string path = graphicFolder(
        "Score", "function preFlight() { setInputPort('zuvName', 'preflight'); }\n"
                 "function init(track) { setInputPort('zuvName', 'init'); }\n"
                 "function render(p) { if (p.m_frameIndex == 1) setInputPort('zuvName', 'drawn ' + p.m_frameIndex); }\n");
    ZUVProjectTimecode start = *step()->timecode();
    start.addFrames(2);
    const std::string node = "<node id=\"S\"><resource type=\"7\">" + path + "</resource>" +
                             "<attribute key=\"zuvName\" type=\"0\">Score</attribute>" +
                             "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() + "</attribute>" +
                             "<attribute key=\"zuvDuration\" type=\"7\">50</attribute></node>";
    engine->scheduleUpdate(zuv::parseXML("<loadResources>" + node + "</loadResources>"));
    const std::shared_ptr<ZUVScriptGraphic> graphic = engine->resourceForUID("S")->scriptGraphic;
    ASSERT_TRUE(graphic);
    engine->scheduleUpdate(zuv::parseXML("<playlist action=\"replace\"><track id=\"g0\">" + node + "</track></playlist>"));
    // The node starts 2 frames after the origin and lasts 50, so after six steps it is on air and
    // still the track's current node.
    for (int i = 0; i < 6; ++i) step();
    ASSERT_EQ(engine->tracks().at(0)->currentNodeUID(), "S");

    // A change the engine is told of for a graphic on air that has not drawn yet is not sent either.
    const ZUVProjectAttribute::Ptr name = ZUVProjectAttribute::stringAttribute("by hand", 0);
    // Built directly and never stepped, so it has drawn nothing. It takes the place of the node's
    // graphic only for the one call, so that being undrawn is what keeps the change from being
    // sent; then the shown one is put back.
    const auto fresh = std::make_shared<ZUVScriptGraphic>(path, engine->renderContext(), &plugIns.engine);
    const ZUVVantorTrack::Ptr g0 = engine->tracks().at(0);
    const std::shared_ptr<ZUVGraphicRenderProtocol> shown = g0->scriptGraphic();
    g0->setScriptGraphic(fresh);
    engine->scriptGraphics().scriptGraphicChangedAttribute(fresh.get(), name, "zuvName");
    g0->setScriptGraphic(shown);

    const std::string expected = "<requestAttribute continuous=\"F\"><node>S</node>" +
                                 ZUVProjectAttribute::stringAttribute("drawn 1", 0)->encodeToXMLWithKey("zuvName", 0)->XMLString() +
                                 "</requestAttribute>";
    ASSERT_TRUE(runMainUntil([&] { return !server->requests().empty(); }));
    // The condition never holds, so this just runs the loop for 0.3 s and its result is ignored.
    // An unwanted second request would arrive in that time and fail the exact comparison.
    runMainUntil([] { return false; }, 0.3); // nothing else comes
    EXPECT_EQ(server->requests(), std::vector<std::string>{expected});
}

// A graphic reads the engine's MIDI timecode mode and sets it as it renders.
TEST_F(VantorScriptGraphics, AGraphicReadsAndSetsTheEnginesMIDITimecodeMode) {
    command("channel C");
    command("tracks g0T");
    engine->pipeline()->preRollWithFrames(0);
    ASSERT_EQ(engine->broadcastTimecode(), 0);
    const std::string path = graphicFolder("Clock", "var modes = [];\n"
                                                    "function render(p) {\n"
                                                    "  modes.push(getBroadcastTimecode());\n"
                                                    "  if (p.m_frameIndex == 2) setBroadcastTimecode(2);\n"
                                                    "}\n");
    command("infiniteTrack g0 " + path);
    for (int i = 0; i < 3; ++i) step();
    const std::shared_ptr<ZUVScriptGraphic> graphic = shownOn(*engine->tracks().at(0));
    ASSERT_TRUE(graphic);
    // The program reads before it sets: frame 2 still notes 0 and then sets 2, which frame 3
    // reads.
    EXPECT_EQ(eval(*graphic, "modes.join()"), "0,0,2");
    EXPECT_EQ(engine->broadcastTimecode(), 2);
    // The other direction: a mode set on the engine is seen by the script at once, with no frame
    // rendered in between.
    engine->setBroadcastTimecode(3);
    EXPECT_EQ(eval(*graphic, "getBroadcastTimecode()"), "3");
    eval(*graphic, "setBroadcastTimecode(0)");
    EXPECT_EQ(engine->broadcastTimecode(), 0);
}

TEST_F(VantorScriptGraphics, TheDelegateAnswersTheFirstTrackOfAnIdentifierAndTheEnginesFigures) {
    command("channel C");
    command("tracks v0T,v0T");
    const std::vector<ZUVVantorTrack::Ptr> tracks = engine->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    // Two separate inputs, so comparing pointers shows which track answered.
    const auto first = ZUVGapInput::create(), second = ZUVGapInput::create();
    tracks[0]->setVideoController(first);
    tracks[1]->setVideoController(second);
    EXPECT_EQ(engine->scriptGraphics().scriptGraphicVideoControllerForTrack(nullptr, "v0"), first);
    // The second track shares the identifier "v0" and is not reachable as "v1"; an unknown
    // identifier gives null.
    EXPECT_EQ(engine->scriptGraphics().scriptGraphicVideoControllerForTrack(nullptr, "v1"), nullptr);
    EXPECT_EQ(engine->scriptGraphics().scriptGraphicGetVideoPipelineFrames(nullptr), engine->pipeline()->count());
    EXPECT_EQ(engine->scriptGraphics().scriptGraphicAttributeForKey(nullptr, "zuvName"), nullptr) << "no track shows it";
}

namespace {
// Keeps what the engine reports of failing scripts.
struct ScriptErrorDelegate : QuietDelegate {
    // Holds copies of the texts, because the failing graphic is not kept by the test that reads
    // the reports.
    struct Report {
        std::string description, filename;
        uint32_t line;
    };
    std::vector<Report> reports;
    void logScriptError(const ZUVScriptGraphic &graphic) override {
        reports.push_back({graphic.errorDescription(), graphic.errorFilename(), graphic.errorLineNumber()});
    }
};
} // namespace

TEST_F(VantorScriptGraphics, AScriptThatDoesNotCompileReachesTheDelegateWithItsErrorAndOneThatDoesDoesNot) {
    ScriptErrorDelegate errors;
    engine->setDelegate(&errors);
    const auto good = engine->createScriptGraphic(graphicFolder("Good", kRecordingProgram));
    // Checked before the bad script is loaded, so the single report counted later can only come
    // from that one.
    EXPECT_TRUE(errors.reports.empty());

    engine->createScriptGraphic(graphicFolder("Bad", "var a = 1;\nfunction render(p) {\n"));
    // The error delegate is a local of this test while the engine lives until TearDown(). The
    // fixture's delegate is put back before the first fatal assertion, which could leave the
    // function early.
    engine->setDelegate(&delegate);
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_NE(errors.reports[0].description.find("missing }"), std::string::npos) << errors.reports[0].description;
    EXPECT_GE(errors.reports[0].line, 2u);
    // Only the last path component is compared, so the check holds whether or not the reported
    // name includes its folder.
    EXPECT_EQ(std::filesystem::path(errors.reports[0].filename).filename(), "composition.js");
}
