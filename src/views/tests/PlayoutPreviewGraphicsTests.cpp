// The local playout preview's compositions and script graphics offscreen, on
// its own OpenGL context: a composition from the renderer registry with its
// input ports, stop frames and trigger pulse, one that no renderer takes, and
// the script-graphic layer on the real script plug-in (transparent frames
// without a program, a resize reaching the graphic once).
#include "views/PlayoutPreviewView.h"

#include "core/tests/PlugInTestSupport.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "model/ZUVProjectPlay.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using TC = ZUVProjectTimecode;

// Clears to the colour of its "red" input; reports a stop frame while told to.
class ColourRenderer : public zuv::CompositionRenderer {
  public:
    // The test node carries attributes under "red" and "notAPort"; "red" alone is among these
    // keys, which is what lets the test tell an input port from a plain attribute.
    std::vector<std::string> inputKeys() const override { return {"trigger", "red"}; }
    std::vector<std::string> outputKeys() const override { return {"waitingForTrigger"}; }
    // Each call is logged before it is interpreted, so the tests can check order and repeats. A
    // true "trigger" ends the waiting state; the false that ends the pulse is logged and changes
    // nothing.
    bool setValue(const zuv::Value &value, const std::string &key) override {
        sets.emplace_back(key, value);
        if (key == "red") red = value.toReal();
        if (key == "trigger" && value.toBool()) waiting = false;
        return true;
    }
    zuv::Value valueForInputKey(const std::string &) const override { return {}; }
    // The waiting flag is set by the tests from outside, standing for a composition that has
    // reached a stop frame. Any other key gets an empty value.
    zuv::Value valueForOutputKey(const std::string &key) const override {
        return key == "waitingForTrigger" ? zuv::Value(waiting) : zuv::Value();
    }
    // Blue stays at full while red follows the input, so a drawn picture is magenta at red 1 and
    // blue at red 0. The logged times let a test count the renders.
    bool renderAtTime(double time, const zuv::Value &) override {
        times.push_back(time);
        glClearColor(float(red), 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return true;
    }
    std::vector<std::pair<std::string, zuv::Value>> sets;
    std::vector<double> times;
    double red = 0;
    bool waiting = false;
};

// Takes only files named "colour.qtz".
class ColourProvider : public zuv::CompositionRendererProvider {
  public:
    std::shared_ptr<zuv::CompositionRenderer> rendererForFile(const std::string &path, zuv::GLContext &) override {
        // The suffix is ten characters long; the size test comes first because a shorter path
        // would make the unsigned subtraction wrap. The decision rests on the path alone, the file
        // is not opened.
        if (path.size() < 10 || path.substr(path.size() - 10) != "colour.qtz") return nullptr;
        // Every accepted file gets a new renderer. The shared pointer kept here gives the tests
        // access to the one opened last, and a changed pointer shows that the composition was
        // opened again.
        last = std::make_shared<ColourRenderer>();
        return last;
    }
    std::shared_ptr<zuv::CompositionRenderer> rendererForData(const zuv::Value::Data &, zuv::GLContext &) override {
        return nullptr;
    }
    std::shared_ptr<ColourRenderer> last;
};

// Keeps the order of the calls and any duplicates, so a port set twice would show in the
// comparison.
std::vector<std::string> setKeys(const ColourRenderer &renderer) {
    std::vector<std::string> keys;
    for (const auto &set : renderer.sets) keys.push_back(set.first);
    return keys;
}

class PlayoutPreviewGraphicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests count in frames at 25 per second: one tick of the frame timer is 0.04 s and a
        // stop frame at 1.0 s is frame 25.
        TC::fps25();
        zuv::CompositionRendererRegistry::registerProvider(provider);
        view.resize(400, 300);
    }
    void TearDown() override {
        // The view is a member and outlives this method, so its node is taken away first, while
        // the provider is still registered. The registry is shared by the whole process; without
        // the second step the provider would stay in it for later tests.
        view.setNode(nullptr);
        zuv::CompositionRendererRegistry::unregisterProvider(provider);
    }

    // The duration is given in frames and stored as a timecode, so SetUp must have chosen the
    // frame rate before. At 25 per second, 100 frames are 4 s.
    ZUVProjectPlay::Ptr graphicNode(const std::string &file, int32_t type, uint32_t durationFrames) {
        auto node = ZUVProjectPlay::create();
        node->setStoredResource(file, type);
        node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(durationFrames), 1),
                           zuvNodeDurationKey);
        return node;
    }
    // The picture's colour at its centre.
    static QColor centre(const QImage &picture) { return picture.pixelColor(picture.width() / 2, picture.height() / 2); }

    std::shared_ptr<ColourProvider> provider = std::make_shared<ColourProvider>();
    zuv::test::TempFolder folder;
    PlayoutPreviewView view;
};

} // namespace

TEST_F(PlayoutPreviewGraphicsTest, ACompositionDrawsWithItsInputPortsAndStopsOnItsStopFrames) {
    auto node = graphicNode(folder.file("colour.qtz"), ZUVProjectResourceComposition, 100);
    node->setAttribute(ZUVProjectAttribute::doubleAttribute(1.0, 0, 1, 0x2), "red");
    node->setAttribute(ZUVProjectAttribute::doubleAttribute(0.5, 0, 1, 0x0), "notAPort");
    // Stop frames are stored in seconds: 1.0 and 3.0 are frames 25 and 75.
    node->setAttribute(ZUVProjectAttribute::arrayAttribute(ZUVProjectArray{1.0, 3.0}, 0), zuvNodeStopFramesKey);
    view.setNode(node);
    view.setPreviewSpeed(0);
    EXPECT_FALSE(view.previewingQuartz()) << "speed 0 opens no graphic";
    view.setPreviewSpeed(1);
    ASSERT_TRUE(view.previewingQuartz());
    ASSERT_TRUE(provider->last);
    // Opening hands over the port that the node has a value for. "notAPort" is held back because
    // the renderer does not list it, and "trigger" because the node has no such attribute.
    EXPECT_EQ(setKeys(*provider->last), std::vector<std::string>{"red"});
    EXPECT_EQ(centre(view.contentPicture()), QColor(255, 0, 255));
    EXPECT_EQ(view.contentPicture().size(), view.previewFrame().size());
    EXPECT_TRUE(view.overlay().showingQuartz());

    for (int i = 0; i < 5; ++i) view.frameTimer();
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), 5u);
    // Six renders for five ticks, as opening the composition already draws one at time 0. The last
    // is therefore at frame 5, 5 * 0.04 = 0.2 s.
    ASSERT_EQ(provider->last->times.size(), 6u);
    EXPECT_NEAR(provider->last->times[5], 5 * 0.04, 1e-9);

    // A stop frame: the indicator goes to the node's first stop frame and stays there.
    provider->last->waiting = true;
    // The first tick takes the elapsed time from frame 5 to the stop at frame 25; the second shows
    // that it does not run on while the composition waits.
    view.frameTimer();
    view.frameTimer();
    EXPECT_TRUE(view.waitingForTrigger());
    EXPECT_TRUE(view.overlay().onStopframe());
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), 25u);

    // The trigger pulse: true now, false a tenth of a second later.
    provider->last->sets.clear();
    // At a stop frame, asking for speed 1 triggers the open composition instead of opening it
    // again; a new opening would have set "red" first.
    view.setPreviewSpeed(1);
    EXPECT_FALSE(view.waitingForTrigger());
    ASSERT_EQ(provider->last->sets.size(), 1u);
    EXPECT_EQ(provider->last->sets[0].first, "trigger");
    EXPECT_TRUE(provider->last->sets[0].second.toBool());
    // The falling half comes from a timer, so the event loop has to run. Waiting on the condition,
    // with 2 s as the limit, keeps the test from depending on exact timing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider->last->sets.size() == 2; }, 2000));
    EXPECT_FALSE(provider->last->sets[1].second.toBool());
    const uint32_t released = view.elapsed()->framesSinceMidnight(); // the frame timer ran meanwhile
    view.frameTimer();
    EXPECT_FALSE(view.overlay().onStopframe());
    // The time goes on from the stop frame or from wherever the timer has carried it: a reading of
    // 27 gives 28, one of 25 or less gives 26.
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), std::max(released, 25u) + 1);

    // A changed input port reaches the composition; a changed plain attribute does not.
    node->setAttribute(ZUVProjectAttribute::doubleAttribute(0.0, 0, 1, 0x2), "red");
    // The view is told of the change by hand here, and the new value is seen in the picture drawn
    // by the next tick.
    view.attributeChanged(node, "red");
    view.frameTimer();
    EXPECT_EQ(centre(view.contentPicture()), QColor(0, 0, 255));
}

TEST_F(PlayoutPreviewGraphicsTest, AThirdStopFrameOfANodeWithTwoKeepsItsElapsedTime) {
    auto node = graphicNode(folder.file("colour.qtz"), ZUVProjectResourceComposition, 200);
    node->setAttribute(ZUVProjectAttribute::arrayAttribute(ZUVProjectArray{1.0, 2.0}, 0), zuvNodeStopFramesKey);
    view.setNode(node);
    view.setPreviewSpeed(1);
    ASSERT_TRUE(provider->last);
    // The renderer reports a stop three times, but the node names two. With one frame per tick
    // after each trigger, the passes go from 0 to 25, from 26 to 50, and then stay at 51, as there
    // is no third time to jump to.
    for (int stop = 0; stop < 3; ++stop) {
        const uint32_t before = view.elapsed()->framesSinceMidnight();
        provider->last->waiting = true;
        view.frameTimer();
        EXPECT_EQ(view.elapsed()->framesSinceMidnight(), stop == 0 ? 25u : stop == 1 ? 50u : before) << stop;
        // The trigger clears the renderer's waiting flag through setValue; the tick after it moves
        // the time off the stop, so the next pass begins on a running graphic.
        view.sendTrigger();
        view.frameTimer();
    }
}

TEST_F(PlayoutPreviewGraphicsTest, AGraphicRunsToItsDurationAndPlayStopThenRestartsIt) {
    auto node = graphicNode(folder.file("colour.qtz"), ZUVProjectResourceComposition, 3);
    view.setNode(node);
    view.setPreviewSpeed(1);
    ASSERT_TRUE(provider->last);
    // Holding the old renderer keeps its memory in use, so the new one cannot get the same address
    // and the pointer comparison below is reliable.
    const auto first = provider->last;
    // Two ticks more than the duration of 3 frames: the time must stop at 3 and the speed fall to
    // 0 by itself.
    for (int i = 0; i < 5; ++i) view.frameTimer();
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), 3u);
    EXPECT_EQ(view.previewSpeed(), 0);
    // At the end of the graphic this starts over from frame 0 rather than resuming at the last
    // frame.
    view.playStop();
    EXPECT_TRUE(view.previewingQuartz());
    EXPECT_NE(provider->last, first) << "the composition was opened afresh";
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), 0u);
}

TEST_F(PlayoutPreviewGraphicsTest, ACompositionThatNoRendererTakesShowsTheBackgroundOnly) {
    // The provider turns this name down, so the registry has no renderer for it from this fixture.
    auto node = graphicNode(folder.file("other.qtz"), ZUVProjectResourceComposition, 100);
    view.setNode(node);
    QImage before(view.size(), QImage::Format_ARGB32), after(view.size(), QImage::Format_ARGB32);
    view.render(&before);
    view.setPreviewSpeed(1);
    EXPECT_FALSE(view.previewingQuartz());
    EXPECT_FALSE(view.previewing());
    EXPECT_TRUE(view.contentPicture().isNull());
    view.render(&after);
    // The comparison leaves out the strip at the bottom, which is free to look different once a
    // speed has been asked for.
    const QRect above(0, 0, view.width(), view.overlay().barRect().top() - 60); // over the strip and its pop-up
    EXPECT_EQ(after.copy(above), before.copy(above)) << "the chessboard only";
}

// ---- script graphics ---------------------------------------------------------------------------------------

class PlayoutPreviewZUVGFXTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        // Both plug-ins are needed, one to run JavaScript and one for the drawing side. A fatal
        // failure in SetUp keeps the test body from running, so the tests may use the engine and
        // the surface without checking them.
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
        surface = PlayoutPreviewSurface::create(&error);
        ASSERT_TRUE(surface) << error;
    }
    // With a null program the folder is made but stays empty, the case of a graphic that has
    // nothing to run.
    std::string graphicFolder(const char *program) {
        const std::string path = folder.file("graphic.jscomposition");
        ::mkdir(path.c_str(), 0755);
        // The stream is a temporary and closes at the end of this statement, so the program is
        // completely written before a layer opens the folder.
        if (program) std::ofstream(path + "/composition.js") << program;
        return path;
    }
    // Runs the expression in the graphic's own script instance, so it sees the globals of its
    // program, such as "seen". Failures come back as marker texts, which then show up in the
    // failed comparison.
    static std::string eval(ZUVScriptGraphic &graphic, const std::string &expression) {
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(graphic.scriptInstance(), expression.c_str(), uint32_t(expression.size()),
                                          "probe.js", 1, &value) != ZUVPLUGIN_NOERR)
            return "<error>";
        char *text = ZUVJavaScript_valueToString(graphic.scriptInstance(), value);
        std::string copy = text ? text : "<null>";
        // The text belongs to the engine's allocator and has to go back to it; it is copied before
        // that.
        if (text) ZUVPlugInEngine_memFree(graphic.scriptInstance(), text);
        return copy;
    }
    // Paints the framebuffer opaque red, as a previous frame could have left it.
    void paintRed(QSize size) {
        // The lock covers the raw GL calls and ends with this method, before the layer draws on
        // the same context.
        zuv::GLContext::Lock lock(surface->context());
        // A fatal failure in a helper leaves just the helper; the calling test goes on.
        ASSERT_TRUE(surface->bind(size));
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Unbinding makes the next draw bind its own target instead of finding this one still
        // bound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Members are destroyed in reverse order, so the surface goes before the plug-ins. The layers
    // are locals of the tests and are gone before either.
    zuv::test::EngineFixture plugIns;
    zuv::test::TempFolder folder;
    std::string error;
    std::unique_ptr<PlayoutPreviewSurface> surface;
};

TEST_F(PlayoutPreviewZUVGFXTest, AFolderWithoutAProgramClearsToTransparentEveryFrame) {
    auto node = ZUVProjectPlay::create();
    PlayoutPreviewZUVGFX layer(node, graphicFolder(nullptr), *surface, QSize(64, 36), &plugIns.engine);
    // Red is painted again before each draw, so a transparent picture can only come from a clear
    // in that very frame.
    for (int i = 0; i < 3; ++i) {
        paintRed(QSize(64, 36));
        ASSERT_TRUE(layer.draw());
        const QImage &picture = layer.picture();
        ASSERT_EQ(picture.size(), QSize(64, 36));
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << i;
        // The opposite corner, the last pixel of 64 x 36, shows that the clear reaches the full
        // frame and not a part of it.
        EXPECT_EQ(picture.pixelColor(63, 35).alpha(), 0) << i;
        EXPECT_FALSE(layer.waitingForTrigger());
    }
    ASSERT_TRUE(layer.graphic());
    // The graphic object exists even with no program; a key mask of 0 is what tells the two cases
    // apart, since the next test expects a nonzero one.
    EXPECT_EQ(layer.graphic()->keys(), 0u);
}

TEST_F(PlayoutPreviewZUVGFXTest, AResizeBetweenDrawsReachesTheGraphicOnceBeforeTheNextFrame) {
    // The program logs its own calls in a global, which the test reads back afterwards through
    // eval.
    const char *program = "var seen = [];\n"
                          "function resize(w, h) { seen.push('resize ' + w + 'x' + h); }\n"
                          "function render(p) { seen.push('render'); }\n";
    auto node = ZUVProjectPlay::create();
    PlayoutPreviewZUVGFX layer(node, graphicFolder(program), *surface, QSize(64, 36), &plugIns.engine);
    ASSERT_TRUE(layer.draw());
    ASSERT_TRUE(layer.graphic());
    ASSERT_NE(layer.graphic()->keys(), 0u);
    // Two sizes before one draw: the first must be dropped and 120 x 68 alone handed on.
    layer.resizeFrame(QSize(100, 50));
    layer.resizeFrame(QSize(120, 68));
    ASSERT_TRUE(layer.draw());
    // A second draw at the same size shows that the resize is not repeated. The log also has no
    // resize before the first render, so the starting size is not announced.
    ASSERT_TRUE(layer.draw());
    EXPECT_EQ(eval(*layer.graphic(), "seen.join(',')"), "render,resize 120x68,render,render");
    EXPECT_EQ(layer.picture().size(), QSize(120, 68));
    EXPECT_EQ(layer.frameWidth(), 120);
    // GL coordinates run from -1 to 1, so the 2 units are spread over 68 pixels, about 0.0294
    // each.
    EXPECT_DOUBLE_EQ(layer.glCoordPerYPixel(), 2.0 / 68);
}

TEST_F(PlayoutPreviewZUVGFXTest, ThePreviewShowsAScriptGraphicAndTellsItOfTheContentSize) {
    const char *program = "var sizes = [];\n"
                          "function resize(w, h) { sizes.push(w + 'x' + h); }\n"
                          "function render(p) { }\n";
    auto node = ZUVProjectPlay::create();
    node->setStoredResource(graphicFolder(program), ZUVProjectResourceScriptGraphic);
    node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(50), 1), zuvNodeDurationKey);
    PlayoutPreviewView view;
    // The engine must be known before the speed is set, since that is when the script graphic is
    // opened.
    view.setScriptPlugInEngine(&plugIns.engine);
    view.resize(400, 300);
    view.setNode(node);
    view.setPreviewSpeed(1);
    ASSERT_TRUE(view.previewingZUVGFX());
    EXPECT_EQ(view.contentPicture().size(), view.previewFrame().size());
    view.frameTimer();
    EXPECT_EQ(view.elapsed()->framesSinceMidnight(), 1u);
    view.resize(500, 300); // the content keeps its 4:3 and is inset left and right
    view.frameTimer();
    const QSize content = view.previewFrame().size();
    EXPECT_EQ(content, QSize(402, 300));
    // A single entry: the size at opening is not reported, the changed one is reported once.
    EXPECT_EQ(eval(*view.zuvGfxLayer()->graphic(), "sizes.join(',')"), "402x300");
    EXPECT_EQ(view.contentPicture().size(), content);
    // Taking the node away closes the graphic while the engine and the view both still exist.
    view.setNode(nullptr);
    EXPECT_FALSE(view.previewingZUVGFX());
}
