// Script graphics on the real script plug-in: programs written by the tests
// into temporary folders, a recording delegate, the tests' render context and
// a recording stand-in for the plug-in that gives scripts OpenGL.
#include "beam/testsupport/ClipMaker.h"
#include "core/tests/PlugInTestSupport.h"
#include "preview/scriptgraphictests/gl/RecordingScriptedGL.h"
#include "preview/tests/TestRenderContext.h"
#include "preview/ZUVFrame.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "preview/ZUVScriptGraphic.h"
#include "platform/base/ZUVUserDefaults.h"
#include "preview/ZUVVideoController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace zuv::test;

namespace {

// A converter that keeps what it is given.
class RecordingConverter : public ZUVAudioStreamInput {
  public:
    // The count is in frames, not bytes, so the length copied is count × bytesPerFrame. Widening
    // to size_t first keeps the product from overflowing 32 bits.
    void fillBuffersIncoming(const void *samples, uint32_t count) override {
        const auto *bytes = static_cast<const uint8_t *>(samples);
        received.insert(received.end(), bytes, bytes + size_t(count) * bytesPerFrame);
    }
    bool isAudioMediaActive() const override { return false; }
    uint32_t fillBuffersOutgoing(ZUVAudioBufferList *) override { return 0; }
    uint32_t startAudio() override { return 0; }
    void stopAudio() override {}
    void skipAudioFrames(uint32_t) override {}
    void skipAudioSamples(uint32_t) override {}
    void fillAudioFrames(uint32_t) override {}
    void fillAudioSamples(uint32_t) override {}
    float currentVolume() const override { return 1; }
    bool getMasterVolume(float *) const override { return false; }
    bool taskAudioOutput(ZUVFrame *, float *) override { return false; }
    void executeAudioEvent(const ZUVAudioEvent &, uint64_t) override {}

    // Stays 0, which would record no bytes, until RecordingDelegate copies the value from the
    // stream's description right after making the converter.
    uint32_t bytesPerFrame = 0;
    std::vector<uint8_t> received;
};

// A movie of a fixed size and texture that notes where it was asked to read from.
class StandInMovie : public ZUVVideoController {
  public:
    void prepareToReadAtTimecode(const ZUVProjectTimecode &at, const ZUVTrackElementPtr &) override {
        readFrom = int(at.frames());
    }
    void updateSizeRenderAttributes(zuv::Value &attributes) override {
        attributes["movieWidth"] = zuv::Value(720);
        attributes["movieHeight"] = zuv::Value(576);
    }
    // Hands out fixed texture values that a test can find again in the script, and keeps the frame
    // index it was called with.
    void updateRenderAttributes(zuv::Value &attributes, VideoFrameSlot *, uint64_t frameIndex) override {
        attributes["texture"] = zuv::Value(7);
        attributes["textureWidth"] = zuv::Value(720);
        attributes["textureHeight"] = zuv::Value(576);
        attributes["textureTarget"] = zuv::Value(0x84F5);
        attributes["textureFormat"] = zuv::Value(0x1908);
        renderedIndex = int64_t(frameIndex);
    }
    // The -1 in both fields means "not asked yet" and is distinct from a request for frame 0.
    int readFrom = -1;
    int64_t renderedIndex = -1;
};

// Plays the host for the graphic. It answers from fields that a test fills beforehand and keeps
// the requests in the order they came, so a test can check both the answers' effect and the number
// of calls.
class RecordingDelegate : public ZUVScriptGraphicDelegate {
  public:
    ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *, const std::string &key) override {
        const auto found = attributes.find(key);
        return found == attributes.end() ? nullptr : found->second;
    }
    void scriptGraphicChangedAttribute(ZUVScriptGraphic *, const ZUVProjectAttribute::Ptr &attribute,
                                       const std::string &key) override {
        // The change is just noted and not stored in attributes, which lets a test see that the
        // graphic worked on a copy.
        changed.emplace_back(key, attribute);
    }
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *,
                                                                                  const std::string &path) override {
        // Counted before the factory runs, so attempts that open nothing count as well.
        ++moviesAsked;
        return movieFactory ? movieFactory(path) : nullptr;
    }
    std::shared_ptr<ZUVAudioStreamInput>
    scriptGraphicCreateAudioStreamWithDescription(ZUVScriptGraphic *, const ZUVAudioStreamDescription &d) override {
        // Description and converter are added together and share an index. The script numbers its
        // streams from 1, so in these tests stream 2 is found at index 1 of both lists.
        descriptions.push_back(d);
        auto converter = std::make_shared<RecordingConverter>();
        converter->bytesPerFrame = d.bytesPerFrame;
        converters.push_back(converter);
        return converter;
    }
    void scriptGraphicAddAudioEvent(ZUVScriptGraphic *, const ZUVAudioEvent::Ptr &event) override {
        audioEvents.push_back(event);
    }
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForTrack(ZUVScriptGraphic *,
                                                                            const std::string &track) override {
        // The track is noted even when there is no controller to return, so a test can tell "asked
        // and got nothing" from "not asked".
        tracksAsked.push_back(track);
        return trackController;
    }
    ZUVProjectTimecode::Ptr scriptGraphicGetMasterTimecode(ZUVScriptGraphic *) override { return masterTimecode; }

    std::map<std::string, ZUVProjectAttribute::Ptr> attributes;
    std::vector<std::pair<std::string, ZUVProjectAttribute::Ptr>> changed;
    std::function<std::shared_ptr<ZUVVideoController>(const std::string &)> movieFactory;
    int moviesAsked = 0;
    std::vector<ZUVAudioStreamDescription> descriptions;
    std::vector<std::shared_ptr<RecordingConverter>> converters;
    std::vector<ZUVAudioEvent::Ptr> audioEvents;
    std::shared_ptr<ZUVVideoController> trackController;
    std::vector<std::string> tracksAsked;
    ZUVProjectTimecode::Ptr masterTimecode;
};

// Gives every test a fresh plug-in engine with the script plug-in and the recording OpenGL plug-in
// loaded. The helpers below write a program to disk, load it as a graphic, render frames and read
// the program's variables back as text.
class ScriptGraphicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: both bundles must be in the folder before it is enumerated, and the
        // plug-ins must be loaded before an instance can be created by name.
        installBundle(engine.folder.path(), "JavaScriptPlugIn", "", builtPlugInsFolder());
        installBundle(engine.folder.path(), "ScriptGraphicTestGL");
        ASSERT_EQ(engine.init(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, ZUVSCRIPTEDGL_PLUGIN_NAME, &recorder),
                  ZUVPLUGIN_NOERR);
        // Passes the plug-in the address of gl, so that its later calls are noted in a record the
        // tests can read.
        SelectorBlock<RecordedScriptedGL *> block;
        block.p = &gl;
        ASSERT_EQ(callSelector(&engine.engine, recorder, kRecordingScriptedGLSetRecord, block), ZUVPLUGIN_NOERR);
        // The profiling switch is static and outlives a single test. It is turned off here and
        // again in TearDown, so a test that turns it on and then stops early does not affect the
        // next one.
        ZUVScriptGraphic::setJavaScriptProfilingEnabled(false);
        // Tests depend on this rate of 25: the configuration and pre-flight tests expect the
        // number itself, and the output-time test counts 25 frames to a second.
        ZUVProjectTimecode::fps25();
    }
    void TearDown() override {
        ZUVScriptGraphic::setJavaScriptProfilingEnabled(false);
        // TearDown also runs when an ASSERT in SetUp has failed, and then there may be no instance
        // to free.
        if (recorder) ZUVPlugInEngine_freePlugInInstance(&engine.engine, recorder);
    }

    // A graphic folder holding the program (none when program is null).
    std::string folder(const char *program, const std::string &name = "graphic.jscomposition") {
        // Makes the last folder level alone, so a name such as "Shows/Ticker.jscomposition" needs
        // "Shows" to exist already. Using the same name again in one test replaces the earlier
        // program.
        const std::string path = scripts.file(name);
        ::mkdir(path.c_str(), 0755);
        // The stream is a temporary that closes at the end of this statement, so the program is
        // completely on disk before a graphic loads it.
        if (program) std::ofstream(path + "/composition.js") << program;
        return path;
    }
    std::unique_ptr<ZUVScriptGraphic> load(const char *program, ZUVCendroRenderProtocol *renderContext) {
        auto graphic = std::make_unique<ZUVScriptGraphic>(folder(program), renderContext, &engine.engine);
        // The delegate is a member of the fixture and therefore outlives the graphics that test
        // bodies hold in local variables.
        graphic->setDelegate(&delegate);
        return graphic;
    }
    // The program's text of an expression.
    static std::string eval(ZUVScriptGraphic &graphic, const char *expression) {
        // Runs the expression in the graphic's own script instance, so it sees the program's
        // global variables. A script that fails gives "<error>", which tests compare like any
        // other result.
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(graphic.scriptInstance(), expression, 0, "probe.js", 1, &value) !=
            ZUVPLUGIN_NOERR)
            return "<error>";
        // The text belongs to the engine's allocator: it is copied into a string first and then
        // given back with the engine's own free function.
        char *text = ZUVJavaScript_valueToString(graphic.scriptInstance(), value);
        std::string copy = text ? text : "<null>";
        if (text) ZUVPlugInEngine_memFree(graphic.scriptInstance(), text);
        return copy;
    }
    // The frame index moves on when firstField is true. A second field is rendered with firstField
    // false and field 1 and keeps the index of the first.
    static void render(ZUVScriptGraphic &graphic, ZUVFrame &frame, bool firstField, int32_t field) {
        frame.renderAttributes()["firstField"] = zuv::Value(firstField);
        graphic.renderForFramerate(0, &frame, field);
    }

    EngineFixture engine;
    TempFolder scripts;
    ZUVPlugInEntry *recorder = nullptr;
    RecordedScriptedGL gl;
    RecordingDelegate delegate;
    // Made without asking for OpenGL. Tests that upload textures or check the OpenGL plug-in make
    // their own context with that option.
    TestRenderContext context{TestRenderContext::Options{}};
};

// Notes each call as text: a render as "index:field", an input as "key=type:value". Joining seen
// then gives the whole history in call order.
const char *const kFrameProgram = "var seen = [];\n"
                                  "function render(p) { seen.push(p.m_frameIndex + ':' + p.m_field); }\n"
                                  "function onUIEvent(e) { seen.push(e.m_key + '=' + e.m_type + ':' + e.m_value); }\n";

} // namespace

TEST_F(ScriptGraphicTest, AFolderWithoutAProgramLoadsNothingAndRendersNothing) {
    HostLogCapture log;
    auto graphic = load(nullptr, &context);
    // keys() tells whether a program was loaded: 0 here, and 3 in the tests whose program loads.
    EXPECT_EQ(graphic->keys(), 0u);
    EXPECT_EQ(graphic->scriptInstance(), nullptr);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    render(*graphic, frame, true, 0);
    EXPECT_EQ(graphic->frameIndex(), ZUVScriptGraphic::kNoFrame) << "nothing was rendered";
    EXPECT_TRUE(log.contains("Error: could not load script graphic at " + scripts.file("graphic.jscomposition")))
        << log.text();
    EXPECT_FALSE(graphic->parseConfigXML());
    EXPECT_EQ(gl.setups, 0);
}

// A program need not define render. It loads and its global code runs, but the frame index stays
// at kNoFrame because no render took place.
TEST_F(ScriptGraphicTest, AProgramWithoutRenderLoadsAndRendersNothing) {
    auto graphic = load("var loaded = 'yes';\n", &context);
    EXPECT_EQ(graphic->keys(), 3u);
    EXPECT_EQ(eval(*graphic, "loaded"), "yes");
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    render(*graphic, frame, true, 0);
    EXPECT_EQ(graphic->frameIndex(), ZUVScriptGraphic::kNoFrame);
}

TEST_F(ScriptGraphicTest, FrameIndexFollowsRestartsPlayoutsFieldsAndRewinds) {
    auto graphic = load(kFrameProgram, &context);
    ASSERT_EQ(graphic->keys(), 3u);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // A restart at 0 makes the next first field frame 0.
    graphic->setTime(0.0);
    EXPECT_EQ(graphic->keysStatus(), 4u);
    render(*graphic, frame, true, 0);
    graphic->beforePlayoutOnTrack("g0", &frame);
    render(*graphic, frame, true, 0);
    render(*graphic, frame, false, 1);
    render(*graphic, frame, true, 0);
    // In order: the first field after the restart is 0:0, the first field after the start of
    // playout is 1:0, the second field keeps index 1 as 1:1, and the next first field is 2:0.
    EXPECT_EQ(eval(*graphic, "seen.join(' ')"), "0:0 1:0 1:1 2:0");
    graphic->setTime(0.5);
    EXPECT_EQ(graphic->frameIndex(), 2u) << "only a restart at 0 changes the index";
    // Rewinding one frame goes from 2 to 1. Rewinding five from there stops at 0; the index is
    // unsigned and must not wrap.
    graphic->rewindTime(0, 1);
    EXPECT_EQ(graphic->frameIndex(), 1u);
    graphic->rewindTime(0, 5);
    EXPECT_EQ(graphic->frameIndex(), 0u);
}

TEST_F(ScriptGraphicTest, InputsReachOnUIEventExceptAButtonBeforeTheFirstFrame) {
    auto graphic = load(kFrameProgram, &context);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // Starting playout puts the index at 0, the state in which a button press is dropped. The
    // render further down moves it to 1, and the same button then gets through.
    graphic->beforePlayoutOnTrack("g0", &frame);
    const auto button = ZUVProjectAttribute::buttonAttributeWithFlags(ZUVProjectAttributeFlagInput);
    graphic->setInput(button, "go");
    EXPECT_EQ(eval(*graphic, "seen.join(' ')"), "") << "a button at frame index 0 is dropped";
    render(*graphic, frame, true, 0);
    graphic->setInput(button, "go");
    graphic->setInput(ZUVProjectAttribute::stringAttribute(std::string("hello"), 0), "title");
    graphic->setInput(ZUVProjectAttribute::colorAttribute(zuv::Color::rgb(0.25f, 0.5f, 1, 1), 0), "tint");
    // The events share one script object. The button writes null as its value, the string writes
    // "hello", and the colour writes its type but leaves m_value alone, so "hello" still shows
    // there.
    EXPECT_EQ(eval(*graphic, "seen.join(' ')"), "1:0 go=button:null title=string:hello tint=color:hello")
        << "properties not written keep their values";
    // Only attributes marked as inputs are delivered.
    ZUVAttributeDictionary attributes{{"a", ZUVProjectAttribute::integerAttribute(7, ZUVProjectAttributeFlagInput)},
                                      {"b", ZUVProjectAttribute::integerAttribute(8, 0)}};
    graphic->setInputPortsFromAttributes(attributes);
    EXPECT_EQ(eval(*graphic, "seen[seen.length - 1]"), "a=int:7");
}

TEST_F(ScriptGraphicTest, AStopFrameIsReportedUntilATriggerReleasesIt) {
    auto graphic = load("var released = 0;\n"
                        "function render(p) { stoppedOnFrame(12); }\n"
                        "function releaseStopFrame() { released++; }\n",
                        &context);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    render(*graphic, frame, true, 0);
    // The mask picks out the one bit that reports the stop frame, as keysStatus can have others
    // set at the same time.
    EXPECT_EQ(graphic->keysStatus() & 2u, 2u);
    EXPECT_EQ(graphic->messageStatus() & 1u, 1u);
    // The trigger clears the reported stop and calls the program's releaseStopFrame once.
    graphic->sendTrigger();
    EXPECT_EQ(graphic->keysStatus() & 2u, 0u);
    EXPECT_EQ(graphic->messageStatus(), 0u);
    EXPECT_EQ(eval(*graphic, "released"), "1");
}

TEST_F(ScriptGraphicTest, CreateMovieWithAPathNoDelegateOpensAsksOncePerFreeSlot) {
    auto graphic = load("var m = 'not asked';\n", &context);
    ASSERT_EQ(graphic->keys(), 3u);
    // The expression ends in a plain string, so getting "asked" back shows that a movie that
    // cannot be opened does not end the script.
    EXPECT_EQ(eval(*graphic, "m = createMovie('/no/such/clip.mov'); 'asked'"), "asked");
    // There are 32 movie slots. The delegate has no factory and returns null, so it is asked once
    // for each of them.
    EXPECT_EQ(delegate.moviesAsked, 32);
    // The variable began as a string, so "undefined" is what createMovie returned and not a
    // leftover.
    EXPECT_EQ(eval(*graphic, "typeof m"), "undefined");
    // With slot 1 still empty, getMovieFrame gives undefined and setMovieLooped gives false;
    // joined as text they make "undefinedfalse".
    EXPECT_EQ(eval(*graphic, "String(getMovieFrame(1)) + setMovieLooped(1, true)"), "undefinedfalse");
}

TEST_F(ScriptGraphicTest, CreateMovieTakesTheFirstFreeSlotReadsFromTheStartAndGivesTheMoviesSize) {
    std::vector<std::shared_ptr<StandInMovie>> movies;
    // Opens one path and refuses others. The movies are kept so that the test can look at what the
    // graphic did with them.
    delegate.movieFactory = [&](const std::string &path) -> std::shared_ptr<ZUVVideoController> {
        if (path != "/clips/a.mov") return nullptr;
        movies.push_back(std::make_shared<StandInMovie>());
        return movies.back();
    };
    auto graphic = load("function open(path) { var m = createMovie(path);\n"
                        "  return m ? [m.m_index, m.m_width, m.m_height].join() : String(m); }\n",
                        &context);
    EXPECT_EQ(eval(*graphic, "open('/clips/a.mov')"), "1,720,576");
    EXPECT_EQ(eval(*graphic, "open('/clips/a.mov')"), "2,720,576");
    EXPECT_EQ(eval(*graphic, "open('/clips/missing.mov')"), "undefined");
    // Two calls succeed at the first slot tried. The third finds 32 - 2 = 30 free slots and asks
    // in each, which makes 32 requests.
    EXPECT_EQ(delegate.moviesAsked, 2 + 30) << "a movie that does not open is asked for in every free slot";
    ASSERT_EQ(movies.size(), 2u);
    EXPECT_EQ(movies[0]->readFrom, 0);
    EXPECT_EQ(movies[1]->readFrom, 0);
}

TEST_F(ScriptGraphicTest, GetMovieFrameGivesTheTextureOfTheMoviesPictureInTheCurrentFrame) {
    auto movie = std::make_shared<StandInMovie>();
    delegate.movieFactory = [&](const std::string &) { return movie; };
    auto graphic = load("var seen = [];\n"
                        "function look(n) { var m = getMovieFrame(n);\n"
                        "  return m ? [m.m_videoTexture, m.m_width, m.m_height, m.m_textureTarget,"
                        " m.m_textureFormat].join() : String(m); }\n"
                        "function render(p) { seen.push(look(1), look(2), look(0), look(33)); }\n",
                        &context);
    // The movie is opened before the first render, so that the first result below can come from
    // the frame alone: movie 1 exists, but this frame carries no picture of it.
    EXPECT_EQ(eval(*graphic, "createMovie('/clips/a.mov').m_index"), "1");
    ZUVFrame without(16, 16, zuv::Value(), nullptr);
    render(*graphic, without, true, 0);
    EXPECT_EQ(eval(*graphic, "seen.join(' ')"), "undefined undefined undefined undefined")
        << "no picture of the movie in the frame";
    ZUVFrame with(16, 16, zuv::Value(), nullptr);
    VideoFrameSlot *slot = with.nextAvailableVideoFrame();
    ASSERT_TRUE(slot);
    // Setting the controller is what marks the slot as holding this movie's picture; getMovieFrame
    // looks for that match in the frame being rendered.
    slot->videoController = movie;
    eval(*graphic, "seen = []");
    render(*graphic, with, true, 0);
    // Only number 1 gives a picture. Slot 2 is empty, and 0 and 33 lie outside the range of 1 to
    // 32.
    EXPECT_EQ(eval(*graphic, "seen.join(' ')"),
              std::to_string(7) + ",720,576," + std::to_string(0x84F5) + "," + std::to_string(0x1908) +
                  " undefined undefined undefined");
    // The movie is asked for its texture with the graphic's own frame index.
    EXPECT_EQ(movie->renderedIndex, int64_t(graphic->frameIndex()));
    slot->videoController = nullptr;
}

TEST_F(ScriptGraphicTest, AudioStreamsAreMadeFilledFromTypedArraysAndChecked) {
    auto graphic = load("var samples = new Int16Array([1, -2, 3, -4]);\n"
                        "function tryFill(n, what, count) { fillAudioStream(n, what, count); return 'ok'; }\n",
                        &context);
    ASSERT_EQ(graphic->keys(), 3u);
    // A failing native ends the script without an exception the script could catch.
    eval(*graphic, "var s = createAudioStream(48000, 12, 2, 2, true), t = createAudioStream(48000, 16, 2, 2, false)");
    // Stops the test here if a stream is missing, because the lines below index both lists.
    ASSERT_EQ(delegate.descriptions.size(), 2u);
    // 12 bits give 12 / 8 = 1 whole byte per channel, times 2 channels = 2 bytes per frame. 16
    // bits give 2 × 2 = 4.
    EXPECT_EQ(delegate.descriptions[0].bytesPerFrame, 2u) << "12 bits round down to one byte a channel";
    EXPECT_EQ(delegate.descriptions[0].formatFlags, 12u);
    EXPECT_EQ(delegate.descriptions[0].channelsPerFrame, 2u);
    EXPECT_EQ(delegate.descriptions[1].bytesPerFrame, 4u);
    EXPECT_EQ(eval(*graphic, "s + ',' + t"), "1,2");

    // Stream 2: four bytes a frame, two frames in the eight bytes.
    const char *const calls[][2] = {
        {"tryFill(2, samples, 2)", "ok"},           {"tryFill(2, samples, 3)", "<error>"},
        {"tryFill(2, samples.buffer, 1)", "ok"},   {"tryFill(2, 4096, 1)", "<error>"},
        {"tryFill(0, samples, 1)", "<error>"},     {"tryFill(33, samples, 1)", "<error>"},
        {"tryFill(5, samples, 1)", "ok"},          {"tryFill(2, samples, -1)", "<error>"},
    };
    // The samples are 8 bytes, or two frames of stream 2; three frames would need 12 and fail. A
    // plain number is no buffer, 0 and 33 are no stream numbers, and a negative count is refused.
    // Number 5 is in range but unused, so that call succeeds and does nothing.
    for (const auto &call : calls)
        EXPECT_EQ(eval(*graphic, call[0]), call[1]) << call[0];
    // Two of the fills reached stream 2: first both frames (1, -2, 3, -4), then one frame (1, -2)
    // from the raw buffer. Each value is two bytes with the low one first, so -2 is FE FF. The
    // refused calls added nothing.
    const std::vector<uint8_t> expected = {1, 0, 0xFE, 0xFF, 3, 0, 0xFC, 0xFF, 1, 0, 0xFE, 0xFF};
    EXPECT_EQ(delegate.converters[1]->received, expected);
    EXPECT_TRUE(delegate.audioEvents.empty()) << "stream 2 does not start by itself";

    // An auto-start stream starts with its first samples; release stops it.
    EXPECT_EQ(eval(*graphic, "tryFill(1, samples, 4)"), "ok");
    ASSERT_EQ(delegate.audioEvents.size(), 1u);
    EXPECT_EQ(delegate.audioEvents[0]->type(), ZUVAudioEvent::kClipStart);
    EXPECT_EQ(delegate.audioEvents[0]->controller().get(), delegate.converters[0].get());
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // The end of playout releases the streams. Stream 1, which had started, gets a silence event,
    // and its slot counts as unused from then on.
    graphic->afterPlayoutAtFrame(&frame);
    ASSERT_EQ(delegate.audioEvents.size(), 2u);
    EXPECT_EQ(delegate.audioEvents[1]->type(), ZUVAudioEvent::kSilence);
    EXPECT_EQ(eval(*graphic, "tryFill(1, samples, 1)"), "ok") << "a released slot is free: nothing happens";
}

TEST_F(ScriptGraphicTest, WithoutRenderContextOnlyTheMetadataIsThere) {
    auto graphic = load("function parseConfigXML(folder, fps) { return '<config fps=\"' + fps + '\"/>'; }\n"
                        "function getMovieList() { return 'a.mov,b.mov'; }\n"
                        "function getPosterImage() { return null; }\n"
                        "function getIsAlsoController() { return true; }\n",
                        nullptr);
    // With no render context the program still loads, and the calls that return a description of
    // the graphic work.
    ASSERT_EQ(graphic->keys(), 3u);
    EXPECT_EQ(graphic->parseConfigXML(), std::optional<std::string>("<config fps=\"25\"/>"));
    EXPECT_EQ(graphic->getMovieList(), std::optional<std::string>("a.mov,b.mov"));
    EXPECT_FALSE(graphic->getPosterImagePath()) << "null is no string";
    EXPECT_TRUE(graphic->getCanBeAlsoController());
    // Functions that need a render context are not defined for the script at all, so a program can
    // test for them with typeof.
    EXPECT_EQ(eval(*graphic, "typeof createMovie + ' ' + typeof getAppBundlePath + ' ' + typeof showAlert"),
              "undefined function function");
    // The answer 1 stands for the default button.
    EXPECT_EQ(eval(*graphic, "showAlert('hi', 'OK', 'null', 'null', 'text', 0)"), "1")
        << "without a presenter the default button answers at once";
    EXPECT_EQ(gl.setups, 0);
    EXPECT_EQ(gl.liveInstances, 0);
}

TEST_F(ScriptGraphicTest, TheOpenGLPlugInGetsTheInstanceAndTheContextAndGoesWithTheGraphic) {
    TestRenderContext glContext(TestRenderContext::Options{.openGL = true});
    // Without a working OpenGL context the checks below mean nothing, so the test stops here with
    // the reason.
    ASSERT_TRUE(glContext.hasGL()) << glContext.glError();
    {
        // The inner block ends the graphic's life while the OpenGL context still exists. The
        // plug-in instance has to be gone right after it.
        auto graphic = load("var x = 1;\n", &glContext);
        EXPECT_EQ(gl.setups, 1);
        EXPECT_EQ(gl.liveInstances, 1);
        EXPECT_EQ(gl.scriptInstance, graphic->scriptInstance());
        EXPECT_EQ(gl.context, glContext.CGLContextObj());
        EXPECT_EQ(gl.keptScript, uintptr_t(graphic->scriptInstance()));
        EXPECT_EQ(gl.keptContext, uintptr_t(glContext.CGLContextObj()));
    }
    EXPECT_EQ(gl.liveInstances, 0);
}

TEST_F(ScriptGraphicTest, SetInputPortChangesACopyByTheAttributesType) {
    // One attribute for each outcome: a text that is replaced, a colour that starts without a
    // value and receives one, and a timecode that is refused.
    delegate.attributes["title"] = ZUVProjectAttribute::stringAttribute(std::string("old"), 0);
    delegate.attributes["tint"] = ZUVProjectAttribute::colorAttribute(std::nullopt, 0);
    delegate.attributes["when"] = ZUVProjectAttribute::timecodeAttribute(nullptr, 0);
    auto graphic = load("function tryPort() { setInputPort.apply(null, arguments); return 'ok'; }\n", &context);
    EXPECT_EQ(eval(*graphic, "tryPort('title', 'new')"), "ok");
    EXPECT_EQ(eval(*graphic, "tryPort('tint', 1, 0.5, 0, 1)"), "ok");
    EXPECT_EQ(eval(*graphic, "tryPort('when', 3)"), "<error>") << "a timecode cannot be set";
    EXPECT_EQ(eval(*graphic, "tryPort('missing', 3)"), "<error>");
    // The two calls that failed reported no change to the delegate.
    ASSERT_EQ(delegate.changed.size(), 2u);
    EXPECT_EQ(delegate.changed[0].second->stringValue(), std::optional<std::string>("new"));
    // The delegate's own attribute still has the old text; the new one is in the copy that was
    // reported.
    EXPECT_EQ(delegate.attributes["title"]->stringValue(), std::optional<std::string>("old"));
    // The colour components arrive in the order red, green, blue, alpha, so 0.5 as the second
    // argument is the green value.
    EXPECT_EQ(delegate.changed[1].second->colorValue()->green, 0.5f);
}

TEST_F(ScriptGraphicTest, ShowAlertHandsItsTextsToThePresenterAndAnswersItsChoice) {
    std::vector<ZUVScriptAlert> shown;
    // The presenter is static and shared by all graphics, and this one refers to a local vector.
    // It is removed before the first ASSERT, so an early return cannot leave it behind with a dead
    // reference.
    ZUVScriptGraphic::setAlertPresenter([&](const ZUVScriptAlert &alert) {
        shown.push_back(alert);
        return 3;
    });
    auto graphic = load("var x = 1;\n", &context);
    // Arguments in order: message, default button, alternate button, other button, informative
    // text, icon type. The script passes the word "null" for a text it does not want, and the
    // presenter sees an empty string.
    EXPECT_EQ(eval(*graphic, "showAlert('Clip missing', 'OK', 'null', 'Retry', 'null', 2)"), "3");
    EXPECT_EQ(eval(*graphic, "showAlert('Again', 'OK', '', '', 'Details', 1)"), "3");
    ZUVScriptGraphic::setAlertPresenter(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Clip missing");
    EXPECT_EQ(shown[0].defaultButton, "OK");
    EXPECT_EQ(shown[0].alternateButton, "") << "\"null\" is an absent button";
    EXPECT_EQ(shown[0].otherButton, "Retry");
    EXPECT_EQ(shown[0].informativeText, "");
    EXPECT_EQ(shown[0].iconType, 2);
    EXPECT_EQ(shown[1].informativeText, "Details");
    EXPECT_EQ(shown[1].iconType, 1);
}

TEST_F(ScriptGraphicTest, SetVolumeFadesTheFirstVideoTracksAudioAndNothingWithoutIt) {
    auto graphic = load("function tryVolume(v, s) { setVolume(v, s); return 'ok'; }\n", &context);
    EXPECT_EQ(eval(*graphic, "tryVolume(0.5, 2)"), "ok");
    EXPECT_TRUE(delegate.audioEvents.empty()) << "no controller on the track: no event";
    delegate.trackController = std::make_shared<StandInMovie>();
    EXPECT_EQ(eval(*graphic, "tryVolume(0.25, 1.5)"), "ok");
    EXPECT_EQ(eval(*graphic, "tryVolume(Symbol(), 1)"), "<error>") << "a volume that is no number fails";
    // Two entries for three calls: a value that cannot become a number fails before the delegate
    // is asked for the track.
    EXPECT_EQ(delegate.tracksAsked, (std::vector<std::string>{"v0", "v0"}));
    ASSERT_EQ(delegate.audioEvents.size(), 1u);
    const ZUVAudioEvent &fade = *delegate.audioEvents[0];
    EXPECT_EQ(fade.type(), ZUVAudioEvent::kFadeToVolume);
    // Both numbers are exact in binary floating point, so comparing them for equality is sound.
    EXPECT_EQ(fade.clipVolume(), 0.25f);
    EXPECT_EQ(fade.duration(), 1.5f);
    EXPECT_EQ(fade.controller(), delegate.trackController);
}

TEST_F(ScriptGraphicTest, TimeUntilFrameOutputCountsFramesFromTheMasterClockToTheFramesTimecode) {
    auto graphic = load("var waits = [];\n"
                        "function render(p) { waits.push(getTimeUntilFrameOutput()); }\n",
                        &context);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // The frame is due at 10:00:01:05. The master clock is then moved from absent, to before, to
    // equal, to past that time.
    frame.timecode()->setHours(10, 0, 1, 5);
    render(*graphic, frame, true, 0); // no master clock
    delegate.masterTimecode = ZUVProjectTimecode::timecodeWithHours(10, 0, 0, 0);
    render(*graphic, frame, true, 0);
    delegate.masterTimecode = ZUVProjectTimecode::timecodeWithHours(10, 0, 1, 5);
    render(*graphic, frame, true, 0); // the same time
    delegate.masterTimecode = ZUVProjectTimecode::timecodeWithHours(10, 0, 2, 0);
    render(*graphic, frame, true, 0); // already past
    // From 10:00:00:00 to 10:00:01:05 is 1 × 25 + 5 = 30 frames. A missing clock gives 0, and a
    // time already 20 frames past gives 0 as well, not a negative number.
    EXPECT_EQ(eval(*graphic, "waits.join()"), "0,30,0,0");
}

TEST_F(ScriptGraphicTest, ASelfReferringKeyframesObjectConvertsAndDictionariesBecomeObjects) {
    auto graphic = load("function getKeyframesObject() {\n"
                        "  var k = { count: 2, name: 'intro', on: true, inner: { at: 0.5 } };\n"
                        "  k.self = k; k.inner.back = k; k['say\"hi'] = 'x';\n"
                        "  return k;\n"
                        "}\n"
                        "function getObjectAsJSON(o) { return JSON.stringify(o); }\n",
                        nullptr);
    // Simple properties become entries with a type and a value, while inner objects become plain
    // dictionaries without a type. In this test a number has type 4 and a boolean type 5.
    const std::optional<zuv::Value> keyframes = graphic->getKeyframes();
    ASSERT_TRUE(keyframes);
    const zuv::Value *count = keyframes->find("count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->find("type")->toInteger(), 4);
    EXPECT_EQ(count->find("value")->toReal(), 2.0);
    EXPECT_EQ(keyframes->find("name")->find("value")->toString(), "intro");
    EXPECT_EQ(keyframes->find("on")->find("type")->toInteger(), 5);
    EXPECT_EQ(keyframes->find("inner")->find("at")->find("value")->toReal(), 0.5);
    // The object contains itself twice, directly and through inner. Skipping a reference to an
    // object still being converted is what lets the conversion end.
    EXPECT_FALSE(keyframes->find("self")) << "a property back to an object being converted is skipped";
    EXPECT_FALSE(keyframes->find("inner")->find("back"));
    // The script's key was say"hi; the quote is removed and the rest is kept as the key.
    EXPECT_TRUE(keyframes->find("sayhi")) << "double quotes leave the key";

    // Entry dictionaries come back as properties named by their "name".
    zuv::Value entry = zuv::Value::Dictionary{};
    entry["type"] = zuv::Value(int64_t(4));
    // The entry sits under the key "ignored" but is named "b", and the name decides the property
    // in the script.
    entry["name"] = zuv::Value("b");
    // The value passes through single precision and back: 0.1 becomes 0.10000000149011612, which
    // is the number expected in the JSON text.
    entry["value"] = zuv::Value(0.1);
    zuv::Value dictionary = zuv::Value::Dictionary{};
    dictionary["ignored"] = entry;
    dictionary["text"] = zuv::Value("t");
    dictionary["nested"] = zuv::Value(zuv::Value::Dictionary{{"n", zuv::Value(int64_t(3))}});
    // Has a type but neither name nor value, so it cannot become a property and leaves no trace in
    // the result.
    zuv::Value broken = zuv::Value::Dictionary{};
    broken["type"] = zuv::Value(int64_t(3));
    dictionary["broken"] = broken;
    EXPECT_EQ(graphic->getDictionaryAsJSON(dictionary),
              std::optional<std::string>("{\"b\":0.10000000149011612,\"nested\":{\"n\":3},\"text\":\"t\"}"))
        << "an entry of type 4 is a single-precision number; one without name and value is skipped";
}

TEST_F(ScriptGraphicTest, AMovieFramesTextureReachesTheProgram) {
    TestRenderContext glContext(TestRenderContext::Options{.openGL = true});
    ASSERT_TRUE(glContext.hasGL()) << glContext.glError();
    std::string error;
    // A transport stream plays in the streaming decoder's child, which hands 4:2:2 pictures for upload.
    const std::string clip = scripts.file("clip.ts");
    zuv::beam::test::ClipSpec ts;
    ts.width = 64;
    ts.height = 48;
    ts.frames = 10;
    ts.videoCodec = "mpeg2video";
    ts.audioCodec = "mp2";
    // A group size of 1 makes every picture a key frame, so decoding does not depend on earlier
    // pictures.
    ts.gopSize = 1;
    ASSERT_TRUE(zuv::beam::test::makeClip(clip, ts, &error)) << error;
    std::shared_ptr<ZUVVideoController> opened;
    // The controller is kept in opened as well, because the test itself must find its slot in a
    // frame and upload the picture, work that the graphic does not do here.
    delegate.movieFactory = [&](const std::string &path) {
        opened = ZUVVideoController::controllerForPath(path, std::nullopt, false, nullptr, false, &glContext, nullptr,
                                                       0, true);
        return opened;
    };
    auto graphic = load(("var sizes = 'none', textures = [];\n"
                         "function init(track) { var movie = createMovie('" + clip + "');\n"
                         "  sizes = movie ? [movie.m_index, movie.m_width, movie.m_height].join() : 'none'; }\n"
                         "function render(p) { var m = getMovieFrame(1); textures.push(m ? m.m_videoTexture : -1); }\n")
                            .c_str(),
                        &glContext);
    ZUVFrame start(16, 16, zuv::Value(), nullptr);
    // The start of playout calls the program's init, which opens the movie; before this line
    // opened is empty.
    graphic->beforePlayoutOnTrack("g0", &start);
    ASSERT_TRUE(opened);
    EXPECT_EQ(delegate.moviesAsked, 1);
    EXPECT_EQ(eval(*graphic, "sizes").substr(0, 2), "1,") << "the movie is number 1";
    // Frames whose picture has come are uploaded and rendered.
    std::vector<std::string> uploaded;
    // The decoder works in another process, so a frame may come without a picture. Up to 50 frames
    // are tried until three pictures have been rendered.
    for (int i = 0; i < 50 && uploaded.size() < 3; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        graphic->taskVideoMediaForFrame(&frame, nullptr, nullptr);
        // The context stays locked from the upload to the end of this pass, so the script's render
        // and the release of the frame's pictures happen under the same lock.
        zuv::GLContext::Lock lock(*glContext.CGLContextObj());
        VideoFrameSlot *slot = frame.videoFrameForController(opened.get());
        if (slot && slot->pixelBufferIn) {
            // The picture must be uploaded first, because the texture that updateRenderAttributes
            // reports is the result of this step.
            opened->prepareVideoFrameForRendering(slot, 0);
            zuv::Value attributes = zuv::Value::Dictionary{};
            opened->updateRenderAttributes(attributes, slot, 0);
            const zuv::Value *texture = attributes.find("texture");
            ASSERT_TRUE(texture) << i;
            uploaded.push_back(std::to_string(texture->toInteger()));
            render(*graphic, frame, true, 0);
        }
        frame.releaseVideoFrames();
    }
    ASSERT_EQ(uploaded.size(), 3u);
    // OpenGL uses 0 for "no texture", so another number means that an upload took place.
    EXPECT_NE(uploaded[0], "0");
    // The script saw the same textures, in the same order, as the test read from the movie. A
    // render without a picture would have added -1.
    EXPECT_EQ(eval(*graphic, "textures.join()"), uploaded[0] + "," + uploaded[1] + "," + uploaded[2]);
    // Graphic and movie hold OpenGL objects, so they are destroyed here with the context locked,
    // not at the end of the function. The movie's last owner in the test goes after the graphic
    // that used it.
    zuv::GLContext::Lock lock(*glContext.CGLContextObj());
    graphic.reset();
    opened.reset();
}

namespace {

// Reads a profile file as a plain array of entries, with no header before them. The entry count is
// the file size divided by the entry size.
std::vector<ZUVJSProfileEntry> readProfile(const std::string &path) {
    std::vector<ZUVJSProfileEntry> entries;
    const std::string bytes = readFile(path);
    entries.resize(bytes.size() / sizeof(ZUVJSProfileEntry));
    std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(ZUVJSProfileEntry));
    return entries;
}

bool exists(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

TEST_F(ScriptGraphicTest, AProfiledPlayoutWritesEveryCallInTwoBlocksWithItsDepth) {
    // The profiler's record of 12,000 calls outlasts ten frame periods under a
    // sanitizer on a busy machine; the render's time limit is not this test's concern.
    zuv::UserDefaults::standard().set(ZUVJAVASCRIPT_GRAPHIC_TIME_LIMIT_FRAMES_KEY, zuv::Value(int64_t(10000)));
    // Removes the setting when the test ends in whatever way, including an early return from an
    // ASSERT. The defaults are shared by the process and would otherwise change the time limit of
    // later tests.
    struct RestoreLimit {
        ~RestoreLimit() { zuv::UserDefaults::standard().remove(ZUVJAVASCRIPT_GRAPHIC_TIME_LIMIT_FRAMES_KEY); }
    } restoreLimit;
    ZUVScriptGraphic::setJavaScriptProfilingEnabled(true);
    // Profiles are written next to the graphic's folder, not into it, so the graphic gets a parent
    // folder of its own.
    const std::string shows = scripts.file("Shows");
    ASSERT_EQ(::mkdir(shows.c_str(), 0755), 0);
    auto graphic = std::make_unique<ZUVScriptGraphic>(
        folder("var n = 0;\n"
               "function tick() { n++; }\n"
               "function outer() { inner(); }\n"
               "function inner() { }\n"
               "function render(p) { if (p.m_frameIndex == 1) { for (var i = 0; i < 12000; i++) tick(); }"
               " else outer(); }\n",
               "Shows/Ticker.jscomposition"),
        &context, &engine.engine);
    graphic->setDelegate(&delegate);
    ASSERT_EQ(graphic->keys(), 3u);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // Ending a playout that did not begin writes no file and does not use up a run number.
    graphic->afterPlayoutAtFrame(&frame);
    EXPECT_FALSE(exists(shows + "/Ticker (profile run 0).jsprofile")) << "nothing was recorded before playout";
    EXPECT_EQ(graphic->profileRun(), 0u);

    // After the start of playout the first render has frame index 1, which sends the program into
    // its loop of 12000 calls.
    graphic->beforePlayoutOnTrack("g0", &frame);
    render(*graphic, frame, true, 0);
    graphic->afterPlayoutAtFrame(&frame);
    const std::string first = shows + "/Ticker (profile run 0).jsprofile";
    ASSERT_TRUE(exists(first));
    // One entry for render and 12000 for tick make 12001; at 92 bytes each that is 1104092 bytes.
    EXPECT_EQ(readFile(first).size(), 1104092u);
    const std::vector<ZUVJSProfileEntry> entries = readProfile(first);
    ASSERT_EQ(entries.size(), 12001u);
    // Entries stand in the order in which the calls began. So render comes first at depth 0,
    // although it finishes last, and the tick calls follow at depth 1.
    EXPECT_STREQ(entries[0].name, "render");
    EXPECT_EQ(copyOf(entries[0].depth), 0);
    EXPECT_EQ(copyOf(entries[0].frame), 1);
    EXPECT_STREQ(entries[12000].name, "tick");
    EXPECT_EQ(copyOf(entries[12000].depth), 1);
    EXPECT_GE(copyOf(entries[0].duration), copyOf(entries[1].duration)) << "the outer call lasts longest";
    EXPECT_EQ(graphic->profileRun(), 1u);

    graphic->beforePlayoutOnTrack("g0", &frame);
    // The restart at 0 gives this render frame index 0, so the program takes its other branch:
    // render calls outer, which calls inner.
    graphic->setTime(0.0);
    render(*graphic, frame, true, 0);
    graphic->afterPlayoutAtFrame(&frame);
    const std::vector<ZUVJSProfileEntry> second = readProfile(shows + "/Ticker (profile run 1).jsprofile");
    // Three entries at depths 0, 1 and 2. Anything left from the first run's 12001 would show up
    // here.
    ASSERT_EQ(second.size(), 3u) << "a released profile starts empty";
    EXPECT_STREQ(second[0].name, "render");
    EXPECT_STREQ(second[1].name, "outer");
    EXPECT_STREQ(second[2].name, "inner");
    EXPECT_EQ(copyOf(second[0].depth), 0);
    EXPECT_EQ(copyOf(second[1].depth), 1);
    EXPECT_EQ(copyOf(second[2].depth), 2);
    EXPECT_EQ(graphic->profileRun(), 2u);
}

// One thread renders while another delivers inputs: every call sees whole
// script objects, written under the instance's lock.
TEST_F(ScriptGraphicTest, RenderingAndInputsFromTwoThreadsSeeWholeScriptObjects) {
    auto graphic = load("var renders = 0, events = 0, torn = 0;\n"
                        "function render(p) { renders++; if (p.m_frameIndex % 2 !== p.m_field) torn++; }\n"
                        "function onUIEvent(e) { events++; if ('k' + e.m_value !== e.m_key) torn++; }\n",
                        &context);
    ASSERT_EQ(graphic->keys(), 3u);
    // The first render gets index 0 and field 0, and both then step together: render i has index i
    // and field i % 2. A mismatch in the script means that it saw values from two different calls.
    graphic->setTime(0.0);
    std::atomic<bool> rendering{true};
    std::atomic<int> delivered{0};
    std::thread inputs([&] {
        // The loop makes at least ten deliveries, even if the rendering thread finishes before
        // this one really gets going.
        for (int i = 0; rendering.load() || i < 10; ++i) {
            // Key and value carry the same number, for example "k7" and "7", so the script can
            // recognise an event put together from two inputs.
            graphic->setInput(ZUVProjectAttribute::stringAttribute(std::to_string(i), 0), "k" + std::to_string(i));
            ++delivered;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        render(*graphic, frame, true, i % 2);
    }
    // The flag ends the loop, and the join makes sure that the last delivery is complete before
    // the script's counters are compared with delivered.
    rendering = false;
    inputs.join();
    EXPECT_EQ(eval(*graphic, "renders"), "1000");
    EXPECT_EQ(eval(*graphic, "events"), std::to_string(delivered.load()));
    EXPECT_EQ(eval(*graphic, "torn"), "0");
    // 1000 renders counted from 0 end at index 999, so none was lost or counted twice.
    EXPECT_EQ(graphic->frameIndex(), 999u);
}

TEST_F(ScriptGraphicTest, PreFlightGetsTheOutputAndScheduleInformationComesFromTheFrame) {
    TestRenderContext glContext(TestRenderContext::Options{.openGL = true});
    ASSERT_TRUE(glContext.hasGL()) << glContext.glError();
    auto graphic = load("var flight = '', info = [];\n"
                        "function preFlight(gl, w, h, fps, folder) { flight = [w, h, fps, folder].join(); }\n"
                        "function render(p) { var s = getScheduleInformation();\n"
                        "  info.push([s.m_valid, s.m_currentName, s.m_nextNames && s.m_nextNames.length,"
                        " s.m_remainingTime].join('|')); }\n",
                        &glContext);
    graphic->preFlight();
    // The program receives the output's width, height and frame rate, and the path of the
    // graphic's own folder.
    EXPECT_EQ(eval(*graphic, "flight"), "1920,1080,25," + scripts.file("graphic.jscomposition"));
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    zuv::Value::Array next;
    // Twenty names are offered, four more than the 16 that the script gets to see.
    for (int i = 0; i < 20; ++i)
        next.push_back(zuv::Value("item " + std::to_string(i)));
    frame.renderAttributes()["currentName"] = zuv::Value("News");
    frame.renderAttributes()["nextNames"] = zuv::Value(next);
    frame.renderAttributes()["remainingTime"] = zuv::Value(12.5);
    render(*graphic, frame, true, 0);
    ZUVFrame empty(16, 16, zuv::Value(), nullptr);
    render(*graphic, empty, true, 0);
    // The second frame has no schedule data. Its m_valid is false, and the other properties still
    // show the values of the first frame, so a program has to check m_valid before using them.
    EXPECT_EQ(eval(*graphic, "info.join(' ')"), "true|News|16|12.5 false|News|16|12.5")
        << "at most 16 names; without schedule data only m_valid changes";
}

TEST_F(ScriptGraphicTest, ARenderThatRunsAwayIsEndedAfterTenFramePeriodsAndTakenOffAirOnce) {
    HostLogCapture log;
    auto graphic = load("var calls = 0;\n"
                        "function render(p) { if (++calls == 2) for (;;) {} }\n",
                        &context);
    ASSERT_EQ(graphic->keys(), 3u);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    frame.renderAttributes()["firstField"] = zuv::Value(true);
    // 250 frames a second: a render gets ten periods, 40 ms.
    const double period = 0.004;
    // The first call of render returns at once; the second one loops forever and is the one being
    // timed.
    graphic->renderForFramerate(period, &frame, 0);
    const auto start = std::chrono::steady_clock::now();
    graphic->renderForFramerate(period, &frame, 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 40);
    // The upper bound is 10 × 40 + 1000 = 1400 ms. It is wide so that a slow machine passes, yet
    // an endless loop would still be noticed.
    EXPECT_LT(took, 10 * 40 + 1000);
    EXPECT_TRUE(graphic->errorFlags() & kZUVJavaScriptReportTimeLimit);
    // A graphic taken off air accepts further render requests without running its script, so the
    // counter stays at 2.
    for (int i = 0; i < 3; ++i)
        graphic->renderForFramerate(period, &frame, 0);
    EXPECT_EQ(eval(*graphic, "calls"), "2") << "off air: render is called no more";
    const std::string text = log.text();
    const std::string offAir = "took longer than 40 ms to render and is taken off air";
    const size_t first = text.find(offAir);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from just after the first match shows that the three later requests did not log
    // the message again.
    EXPECT_EQ(text.find(offAir, first + 1), std::string::npos) << "logged once: " << text;
    EXPECT_NE(text.find("Script ran longer than 40 ms"), std::string::npos) << text;
}

// A sound template's render may wait for a movie to open or a person to answer an alert,
// longer than its limit: those waits are not its time, and it is not ended.
TEST_F(ScriptGraphicTest, ARenderThatWaitsForAMovieOrAnAlertIsNotEndedAtItsLimit) {
    // Two and a half times the render limit of 40 ms, so a wait that counted as the script's own
    // time would end the render.
    constexpr auto kWait = std::chrono::milliseconds(100);
    delegate.movieFactory = [&](const std::string &) -> std::shared_ptr<ZUVVideoController> {
        std::this_thread::sleep_for(kWait);
        return std::make_shared<StandInMovie>();
    };
    ZUVScriptGraphic::setAlertPresenter([&](const ZUVScriptAlert &) {
        std::this_thread::sleep_for(kWait);
        return 2;
    });
    // Removes the static presenter when the test ends, also after an early return.
    struct RestorePresenter {
        ~RestorePresenter() { ZUVScriptGraphic::setAlertPresenter(nullptr); }
    } restorePresenter;
    // The done text is what the program's variable holds after a complete render: the number of
    // the opened movie, or the presenter's answer. It is set after the wait, so an ended render
    // would leave it undefined.
    struct Case {
        const char *name, *render, *done;
    };
    const Case cases[] = {
        {"movie", "var done; function render(p) { done = createMovie('/clips/a.mov').m_index; }\n", "1"},
        {"alert", "var done; function render(p) { done = showAlert('Go on?', 'OK', 'null', 'null', 'null', 0); }\n",
         "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = load(c.render, &context);
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        frame.renderAttributes()["firstField"] = zuv::Value(true);
        // 250 frames a second: a render gets ten periods, 40 ms; it waits 100.
        graphic->renderForFramerate(0.004, &frame, 0);
        EXPECT_FALSE(graphic->errorFlags() & kZUVJavaScriptReportTimeLimit) << graphic->errorDescription();
        EXPECT_EQ(eval(*graphic, "done"), c.done);
    }
}

// A render that fails every frame logs its error the first time and then at the 10th, 100th…
// time in a row; another error is logged at once and starts its own count.
TEST_F(ScriptGraphicTest, AnErrorRepeatedEveryFrameIsLoggedAtPowersOfTen) {
    HostLogCapture log;
    auto graphic = load("var calls = 0;\n"
                        "function render(p) { if (++calls == 121) throw new Error('other'); throw new Error('bad'); }\n",
                        &context);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    // Calls 1 to 120 throw "bad", call 121 throws "other" and call 122 throws "bad" again.
    for (int i = 0; i < 122; ++i) render(*graphic, frame, i % 2 == 0, 0);
    const std::string text = log.text();
    std::vector<std::string> lines;
    // Collects each logged error from its marker to the end of that line, which leaves out any
    // text the log puts in front.
    for (size_t at = text.find("JavaScript Error"); at != std::string::npos; at = text.find("JavaScript Error", at + 1))
        lines.push_back(text.substr(at, text.find('\n', at) - at));
    const std::string bad = "JavaScript Error [line: 2, file: " + scripts.file("graphic.jscomposition/composition.js") +
                            "]: Error: bad";
    const std::string other = "JavaScript Error [line: 2, file: " +
                              scripts.file("graphic.jscomposition/composition.js") + "]: Error: other";
    // Five lines from 122 failures: "bad" at its 1st, 10th and 100th time, "other" at once, and
    // then "bad" as new, because the different error in between ended its count.
    EXPECT_EQ(lines, (std::vector<std::string>{bad, bad + " (the same error 10 times)", bad + " (the same error 100 times)",
                                               other, bad}))
        << text;
    EXPECT_EQ(graphic->errorDescription(), "Error: bad") << "every error is still the graphic's last";
}

// Set-up calls open movies and textures, which a busy machine makes slow:
// they run under the loading limit, and a render after them under its frame's again.
TEST_F(ScriptGraphicTest, InitRunsUnderTheLoadingLimitAndRenderUnderItsFramesAfterIt) {
    TestRenderContext glContext(TestRenderContext::Options{.openGL = true});
    ASSERT_TRUE(glContext.hasGL()) << glContext.glError();
    auto graphic = load("var initDone = false, calls = 0;\n"
                        "function init(track) { var t = Date.now(); while (Date.now() - t < 200) {} initDone = true; }\n"
                        "function render(p) { if (++calls == 2) for (;;) {} }\n",
                        &glContext);
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    frame.renderAttributes()["firstField"] = zuv::Value(true);
    // 250 frames a second: a render gets ten periods, 40 ms; init takes 200.
    const double period = 0.004;
    // This first render puts the 40 ms limit in force before init runs. An init still under that
    // limit would be cut off long before its 200 ms are over.
    graphic->renderForFramerate(period, &frame, 0);
    graphic->beforePlayoutOnTrack("g0", &frame);
    EXPECT_EQ(eval(*graphic, "initDone"), "true") << "init was ended at a frame's limit";
    EXPECT_FALSE(graphic->errorFlags() & kZUVJavaScriptReportTimeLimit);
    const auto start = std::chrono::steady_clock::now();
    graphic->renderForFramerate(period, &frame, 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The second call of render loops forever, so how soon it ends shows which limit applied: the
    // frame's limit has to be back in force after init.
    EXPECT_LT(took, 10 * 40 + 1000) << "the render after init ran under the loading limit";
    EXPECT_TRUE(graphic->errorFlags() & kZUVJavaScriptReportTimeLimit);
}
