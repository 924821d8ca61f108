// Drawing frames in a configured engine on a headless Mesa context: the field
// passes in the order of the output's interlace mode, hidden and disabled
// tracks, and the direct video drawing of script-graphic mode ('2vuy'
// pictures in the frame's video slots, bars where a clip leaves the frame).
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestSetUp.h"
#include "engine/tests/RenderContextRig.h"
#include "engine/tests/EngineTestClip.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVBundle.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

using namespace enginetest;

namespace {

struct YCbCr {
    uint8_t y, cb, cr;
};
const YCbCr kBlue601{41, 240, 110}, kGrey{180, 128, 128};

// A '2vuy' picture, its rows above split (default: half the height) of one colour and the others of another.
ZUVPixelBufferRef picture2vuy(int32_t width, int32_t height, YCbCr top, YCbCr bottom, int32_t split = -1) {
    if (split < 0) split = height / 2;
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferSuccess);
    zuv::media::PixelBufferLock lock(buffer);
    for (int32_t row = 0; row < height; ++row) {
        const YCbCr c = row < split ? top : bottom;
        uint8_t *p = lock.bytes() + size_t(row) * ZUVPixelBufferGetBytesPerRow(buffer);
        for (int32_t pair = 0; pair < width / 2; ++pair, p += 4) {
            p[0] = c.cb;
            p[1] = c.y;
            p[2] = c.cr;
            p[3] = c.y;
        }
    }
    return buffer;
}

// Draws the whole viewport red in the first pass of a frame, green in the
// second, and notes the field arguments of each render.
class FieldRenderer : public zuv::CompositionRenderer {
  public:
    std::vector<std::string> inputKeys() const override { return {}; }
    std::vector<std::string> outputKeys() const override { return {}; }
    bool setValue(const zuv::Value &, const std::string &) override { return false; }
    zuv::Value valueForInputKey(const std::string &) const override { return {}; }
    zuv::Value valueForOutputKey(const std::string &) const override { return {}; }
    bool renderAtTime(double, const zuv::Value &arguments) override {
        const bool first = arguments.find("firstField")->toBool();
        passes.emplace_back(first, int32_t(arguments.find("interlaceField")->toInteger()));
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
        rendertest::fullQuad(first ? 1.0f : 0.0f, first ? 0.0f : 1.0f, 0.0f);
        return true;
    }
    std::vector<std::pair<bool, int32_t>> passes; // firstField, interlaceField
};

// Draws a quad of its colour over the middle of the viewport and notes the
// time of each render and whether the target had a depth buffer. One that
// uses depth draws the quad nearer than a second, yellow one, which the depth
// test hides only where the depth buffer was cleared for the frame.
class TraitRenderer : public zuv::CompositionRenderer {
  public:
    TraitRenderer(bool depth, bool alike, float red, float green) : depth_(depth), alike_(alike), red_(red), green_(green) {}
    std::vector<std::string> inputKeys() const override { return {}; }
    std::vector<std::string> outputKeys() const override { return {}; }
    bool setValue(const zuv::Value &, const std::string &) override { return false; }
    zuv::Value valueForInputKey(const std::string &) const override { return {}; }
    zuv::Value valueForOutputKey(const std::string &) const override { return {}; }
    bool usesDepthOrStencil() const override { return depth_; }
    bool drawsBothFieldsAlike() const override { return alike_; }
    bool renderAtTime(double time, const zuv::Value &) override {
        times.push_back(time);
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        depthTargets.push_back(type != GL_NONE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
        if (depth_) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
        }
        glColor4f(red_, green_, 0, 1);
        quad(0.0);
        if (depth_) {
            glColor4f(1, 1, 0, 1);
            quad(0.5);
            glDisable(GL_DEPTH_TEST);
        }
        return true;
    }
    std::vector<double> times;
    std::vector<bool> depthTargets;

  private:
    static void quad(double z) {
        glBegin(GL_QUADS);
        glVertex3d(-0.5, -0.5, z);
        glVertex3d(0.5, -0.5, z);
        glVertex3d(0.5, 0.5, z);
        glVertex3d(-0.5, 0.5, z);
        glEnd();
    }
    const bool depth_, alike_;
    const float red_, green_;
};

using RGBA = std::array<int, 4>;

struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

class VantorRender : public CardsTest {
  protected:
    std::vector<std::string> configuration(const std::string &format, bool scriptGraphic) const {
        std::vector<std::string> list(27, "0");
        list[0] = format;
        list[1] = "2";
        list[7] = "1"; // 16:9
        list[13] = scriptGraphic ? "1" : "0";
        list[14] = "YES";
        list[20] = "0.2";
        list[21] = "2";
        return list;
    }
    void configure(const std::string &format, bool scriptGraphic, const char *tracks) {
        configureWithList(configuration(format, scriptGraphic), tracks);
    }
    void configureWithList(const std::vector<std::string> &list, const char *tracks) {
        setUpEngineAt25fps();
        engine = std::make_unique<ZUVVantor>(&delegate);
        const auto failure = engine->configureWithArguments(list);
        ASSERT_FALSE(failure) << *failure;
        for (const std::string &command : {std::string("channel C"), std::string("tracks ") + tracks})
            engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, command);
    }
    // The format with its frame rate code and interlace mode.
    void configureFormat(const char *format, const char *rate, const char *interlace, const char *tracks) {
        std::vector<std::string> list = configuration(format, false);
        list[1] = rate;
        list[2] = interlace;
        configureWithList(list, tracks);
    }
    void TearDown() override {
        if (engine) engine->cleanUp();
        engine.reset();
        CardsTest::TearDown();
    }
    ZUVFrame *frameAt(uint32_t index) const { return engine->pipeline()->frameAtIndex(index); }
    // Frames 0 to count - 1 drawn, after which the pixels of all but the last two are in their buffers.
    void renderFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> render(engine->renderMutex());
            engine->renderFrame(frameAt(i));
        }
    }
    void renderFrameZero() { renderFrames(3); }
    // A pixel of a frame's output as red, green, blue, alpha.
    RGBA pixel(const ZUVFrame *frame, int32_t x, int32_t y) const {
        ZUVPixelBufferRef out = frame->pixelBufferOut();
        const auto *p = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(out)) +
                        size_t(y) * ZUVPixelBufferGetBytesPerRow(out) + size_t(x) * 4;
        if (engine->renderContext()->outputPixelFormat() == ZUVPixelFormat_32ARGB) return {p[1], p[2], p[3], p[0]};
        return {p[2], p[1], p[0], p[3]};
    }
    static void expectNear(const RGBA &actual, const RGBA &expected, int tolerance, const std::string &where) {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " channel " << c;
    }
    // A graphics composition drawn by a FieldRenderer.
    static std::shared_ptr<FieldRenderer> attachFieldRenderer(ZUVVantorTrack &track) {
        return attach(track, std::make_shared<FieldRenderer>());
    }
    template <typename Renderer>
    static std::shared_ptr<Renderer> attach(ZUVVantorTrack &track, std::shared_ptr<Renderer> renderer) {
        auto composition = ZUVQuartzLocalComposition::create("/graphics/drawing.qtz", nullptr);
        composition->setRenderer(renderer);
        track.setComposition(composition);
        return renderer;
    }
    // The clip's picture in the frame's next slot, for the track.
    void putPicture(ZUVFrame *frame, const std::shared_ptr<SlotClip> &clip, const ZUVVantorTrack::Ptr &track,
                    ZUVPixelBufferRef picture) {
        VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
        ASSERT_NE(slot, nullptr);
        slot->videoController = clip;
        slot->track = track;
        slot->clipOpacity = 1;
        slot->setPixelBufferIn(picture);
    }

    QuietDelegate delegate;
    std::unique_ptr<ZUVVantor> engine;
};

} // namespace

TEST_F(VantorRender, InterlaceModeOneDrawsFieldOneFirstModeZeroFieldTwoAndProgressiveOnePass) {
    configure("SD PAL", false, "g0T");
    const auto track = engine->tracks().at(0);
    const auto renderer = attachFieldRenderer(*track);
    struct Case {
        int32_t mode;
        std::vector<std::pair<bool, int32_t>> passes;
        RGBA evenRows, oddRows;
    };
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (const Case &c : {Case{1, {{true, 1}, {false, 0}}, green, red}, Case{0, {{true, 0}, {false, 1}}, red, green},
                          Case{2, {{true, 0}}, red, red}}) {
        engine->outputComponent()->setInterlaceMode(c.mode);
        engine->renderContext()->setInterlaceMode(c.mode, {});
        renderer->passes.clear();
        renderFrameZero();
        EXPECT_EQ(std::vector(renderer->passes.begin(), renderer->passes.begin() + long(c.passes.size())), c.passes)
            << "interlace mode " << c.mode;
        EXPECT_EQ(renderer->passes.size(), 3 * c.passes.size()) << "interlace mode " << c.mode;
        for (int32_t row : {100, 101, 300, 301})
            expectNear(pixel(frameAt(0), 360, row), row % 2 ? c.oddRows : c.evenRows, 1,
                       "mode " + std::to_string(c.mode) + " row " + std::to_string(row));
    }
}

// In an interlaced frame the tracks from the bottom up to the first whose
// fields differ are drawn once, for both fields; the others in each field.
// Every track's clock moves on by both fields, and the picture is the one the
// field passes would draw.
TEST_F(VantorRender, AnInterlacedFrameDrawsTheTracksAlikeInBothFieldsBelowAllOthersOnce) {
    configure("SD PAL", false, "g0T,g1T");
    const auto tracks = engine->tracks();
    const double rate = engine->compositionRate();
    ASSERT_DOUBLE_EQ(rate, 1.0 / 50);

    // Alike below, fields differing above: one drawing for the first, two for the second.
    auto alike = attach(*tracks[0], std::make_shared<TraitRenderer>(false, true, 1, 0));
    auto fields = attachFieldRenderer(*tracks[1]);
    renderFrameZero();
    EXPECT_EQ(alike->times, (std::vector<double>{0, 2 * rate, 4 * rate})) << "the first field's time of each frame";
    EXPECT_EQ(fields->passes.size(), 6u);
    const auto composition = std::dynamic_pointer_cast<ZUVQuartzComposition>(tracks[0]->composition());
    EXPECT_DOUBLE_EQ(composition->currentTime(), 6 * rate) << "the clock moved on by both fields";

    // Above a track whose fields differ it is drawn in each field.
    alike = attach(*tracks[1], std::make_shared<TraitRenderer>(false, true, 1, 0));
    fields = attachFieldRenderer(*tracks[0]);
    renderFrameZero();
    EXPECT_EQ(alike->times.size(), 6u);
    EXPECT_EQ(fields->passes.size(), 6u);
    for (int32_t row : {200, 201}) {
        expectNear(pixel(frameAt(0), 360, row), {255, 0, 0, 255}, 0, "the quad, row " + std::to_string(row));
        expectNear(pixel(frameAt(0), 20, row), row % 2 ? RGBA{0, 255, 0, 255} : RGBA{255, 0, 0, 255}, 0,
                   "the fields beside it, row " + std::to_string(row));
    }

    // Alone, it is drawn once and shows in the rows of both fields.
    tracks[0]->setVisible(false);
    renderFrameZero();
    EXPECT_EQ(alike->times.size(), 9u);
    for (int32_t row : {200, 201}) {
        expectNear(pixel(frameAt(0), 360, row), {255, 0, 0, 255}, 0, "row " + std::to_string(row));
        expectNear(pixel(frameAt(0), 20, row), {0, 0, 0, 255}, 0, "row " + std::to_string(row));
    }
}

// Tracks that need neither depth nor stencil are drawn into the frame's
// colour alone; a drawing that may use depth gets the depth buffer, cleared
// for every frame.
TEST_F(VantorRender, ADrawingThatUsesDepthGetsADepthBufferClearedEveryFrameAndOthersTheColourAlone) {
    configure("SD PAL", false, "g0T,g1T");
    engine->outputComponent()->setInterlaceMode(2);
    const auto tracks = engine->tracks();
    auto plain = attach(*tracks[0], std::make_shared<TraitRenderer>(false, true, 1, 0));
    auto depth = attach(*tracks[1], std::make_shared<TraitRenderer>(true, true, 0, 1));
    tracks[1]->setVisible(false);
    renderFrameZero();
    EXPECT_EQ(plain->depthTargets, std::vector<bool>(3, false));
    tracks[1]->setVisible(true);
    renderFrames(4);
    EXPECT_EQ(depth->depthTargets, std::vector<bool>(4, true));
    // In each frame the nearer green quad hides the yellow one.
    for (uint32_t i = 0; i < 2; ++i)
        expectNear(pixel(frameAt(i), 360, 288), {0, 255, 0, 255}, 0, "the nearer quad, frame " + std::to_string(i));
}

TEST_F(VantorRender, AHiddenOrDisabledTrackIsNeitherDrawnNorUpdated) {
    configure("SD PAL", false, "g0T");
    const auto track = engine->tracks().at(0);
    const auto renderer = attachFieldRenderer(*track);
    track->setVisible(false);
    renderFrameZero();
    track->setVisible(true);
    track->setEnabled(false);
    renderFrameZero();
    EXPECT_TRUE(renderer->passes.empty());
    expectNear(pixel(frameAt(0), 360, 288), {0, 0, 0, 255}, 0, "empty frame");
    track->setEnabled(true);
    renderFrameZero();
    EXPECT_EQ(renderer->passes.size(), 6u); // SD PAL is interlaced: two passes a frame
}

TEST_F(VantorRender, ScriptGraphicModeDrawsTheClipOfTheVideoSlotWithBarsBesideA4to3Clip) {
    configure("SD PAL Widescreen", true, "v0T");
    ZUVCendroRenderContext *context = engine->renderContext();
    ASSERT_TRUE(context->scriptGraphic());
    const auto track = engine->tracks().at(0);
    auto clip = std::make_shared<SlotClip>(context);
    clip->convertAspect(3); // a 4:3 clip in a 16:9 frame: full height, three quarters of the width
    ASSERT_DOUBLE_EQ(clip->glWidth(), 1.5);
    ASSERT_DOUBLE_EQ(clip->glHeight(), 2.0);
    track->setVideoController(clip);
    // Rec. 601 blue, and a transparent background around what is drawn. The
    // clip delivers it for frames 0 and 1, and frame 1 is looked at.
    ZUVPixelBufferRef blue = picture2vuy(720, 576, kBlue601, kBlue601);
    for (uint32_t i = 0; i < 5; ++i) frameAt(i)->setFrameAlpha(0);
    putPicture(frameAt(0), clip, track, blue);
    putPicture(frameAt(1), clip, track, blue);
    ZUVPixelBufferRelease(blue);
    renderFrames(5);

    ZUVFrame *frame = frameAt(1);
    EXPECT_EQ(frame->renderAttributes().find("glCoordPerYPixel")->toReal(), context->glCoordPerYPixel());
    for (int32_t y : {10, 288, 560}) {
        for (int32_t x : {100, 360, 610}) expectNear(pixel(frame, x, y), {0, 0, 255, 255}, 3, "clip");
        for (int32_t x : {5, 80, 640, 715}) expectNear(pixel(frame, x, y), {0, 0, 0, 255}, 0, "bar");
    }
    // Frame 2 has no picture: nothing is drawn and the background stays transparent.
    EXPECT_EQ(frameAt(2)->renderAttributes().find("texture"), nullptr);
    expectNear(pixel(frameAt(2), 5, 288), {0, 0, 0, 0}, 0, "no clip");
    expectNear(pixel(frameAt(2), 360, 288), {0, 0, 0, 0}, 0, "no clip");
}

TEST_F(VantorRender, ScriptGraphicModeDrawsBarsAboveAndBelowAWideClipAndOpacityFadesIt) {
    configure("SD PAL", true, "v0T");
    ZUVCendroRenderContext *context = engine->renderContext();
    const auto track = engine->tracks().at(0);
    auto clip = std::make_shared<SlotClip>(context);
    clip->convertAspect(0); // a 16:9 clip in a 4:3 frame: full width, three quarters of the height
    ASSERT_DOUBLE_EQ(clip->glHeight(), 1.5);
    track->setVideoController(clip);
    ZUVPixelBufferRef grey = picture2vuy(720, 576, kGrey, kGrey);
    for (uint32_t i = 0; i < 4; ++i) frameAt(i)->setFrameAlpha(0);
    for (uint32_t i = 0; i < 2; ++i) {
        putPicture(frameAt(i), clip, track, grey);
        frameAt(i)->videoFrameAtIndex(0)->clipOpacity = 0.5f;
    }
    ZUVPixelBufferRelease(grey);
    renderFrames(4);
    // (180 - 16) x 1.164 = 191, at half opacity 95 over black.
    for (int32_t x : {5, 360, 715}) {
        expectNear(pixel(frameAt(1), x, 288), {95, 95, 95, 255}, 3, "clip");
        for (int32_t y : {10, 60, 520, 570}) expectNear(pixel(frameAt(1), x, y), {0, 0, 0, 255}, 0, "bar");
    }
}

TEST_F(VantorRender, AVideoTrackDrawsTheClipOfTheVideoSlotThroughTheVideoComposition) {
    configure("SD PAL", false, "v0T");
    ZUVCendroRenderContext *context = engine->renderContext();
    ASSERT_TRUE(engine->renderVideoStandard());
    const auto track = engine->tracks().at(0);
    auto clip = std::make_shared<SlotClip>(context);
    track->setVideoController(clip);
    ZUVPixelBufferRef picture = picture2vuy(720, 576, kBlue601, kGrey);
    for (uint32_t i = 0; i < 2; ++i) putPicture(frameAt(i), clip, track, picture);
    ZUVPixelBufferRelease(picture);
    renderFrames(4);
    EXPECT_EQ(track->composition(), engine->renderVideoStandard());
    // The upper half blue, the lower half grey, row 0 at the top; the whole frame.
    for (int32_t x : {2, 360, 717}) {
        for (int32_t y : {1, 100, 286}) expectNear(pixel(frameAt(1), x, y), {0, 0, 255, 255}, 3, "upper half");
        for (int32_t y : {289, 400, 574}) expectNear(pixel(frameAt(1), x, y), {191, 191, 191, 255}, 3, "lower half");
    }
}

// Each frame that reaches the simulated card shows its own picture, the first
// frame of a clip too, and so does the first frame of the next clip, whose
// controller takes the texture unpacker the first one gave back.
TEST_F(VantorRender, EveryFrameOnTheCardShowsItsOwnPictureFromTheFirstFrameOfEachClipOn) {
    zuv::test::TempFolder card;
    declareCards({enginetest::card("AJA", "AjaV", {mode("AJA 576p 25 8 Bit", 1, 720, 576, 25)},
                                   {audio("AJA Audio", 2)}, {{"FrameDestination", card.file("frames")}})});
    std::vector<std::string> list = configuration("SD PAL", false);
    list[2] = "2";    // progressive
    list[19] = "1";   // the AJA card
    list[20] = "0.4"; // ten frames in the pipeline
    configureWithList(list, "v0T");
    ASSERT_EQ(engine->outputComponent()->name(), "AJA");
    const auto track = engine->tracks().at(0);
    // Frames 0 and 1 from the first clip, 4 and 5 from the second: each a grey of its own.
    const uint8_t levels[] = {40, 80, 120, 160};
    const uint32_t frames[] = {0, 1, 4, 5};
    const auto sendToCard = [&](ZUVFrame *frame) {
        for (const auto &sink : engine->frameSinks()) {
            sink->compressFrame(engine->stages().pixelBufferForCompressor(*sink, frame), 0, 1);
            sink->sendFrame(frame);
        }
    };
    for (uint32_t clipIndex = 0; clipIndex < 2; ++clipIndex) {
        auto clip = std::make_shared<SlotClip>(engine->renderContext());
        track->setVideoController(clip);
        const uint32_t from = frames[clipIndex * 2];
        for (uint32_t i = 0; i < 2; ++i) {
            const uint8_t level = levels[clipIndex * 2 + i];
            ZUVPixelBufferRef picture = picture2vuy(720, 576, {level, 128, 128}, {level, 128, 128});
            putPicture(frameAt(from + i), clip, track, picture);
            ZUVPixelBufferRelease(picture);
        }
        // the pixels of the two frames are in their buffers two frames later
        for (uint32_t i = from; i < from + 4; ++i) {
            std::lock_guard<std::mutex> render(engine->renderMutex());
            engine->renderFrame(frameAt(i));
        }
        for (uint32_t i = from; i < from + 2; ++i) {
            sendToCard(frameAt(i));
            frameAt(i)->releaseVideoFrames();
        }
        track->setVideoController(nullptr);
    }
    EXPECT_EQ(engine->renderContext()->unpackerCount(), 1u) << "the second clip took the first one's unpacker";
    const std::vector<SentFrame> sent = readFrames(card.file("frames"));
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].pixels.size(), 720u * 576u * 2u);
        // The clip's studio range drawn full range, which the card's '2vuy' keeps.
        const double expected = (levels[i] - 16) * 1.164;
        for (const size_t row : {1u, 288u, 574u}) {
            const uint8_t luma = sent[i].pixels[row * 1440 + 721];
            EXPECT_NEAR(luma, expected, 2) << "card frame " << i << " row " << row;
        }
    }
}

TEST_F(VantorRender, ACompositionFileOfAClearAndASpriteDrawsTheSpritesRectangle) {
    configure("SD PAL", false, "g0T");
    zuv::test::TempFolder folder;
    const std::string path = folder.file("Box.qtz");
    using D = zuv::Value::Dictionary;
    const auto node = [](const char *key, const char *className, D inputs) {
        D ports;
        for (auto &[port, value] : inputs) ports[port] = D{{"value", value}};
        return zuv::Value(D{{"key", key}, {"class", className}, {"state", D{{"ivarInputPortStates", ports}}}});
    };
    const zuv::Value red = D{{"red", 1.0}, {"green", 0.0}, {"blue", 0.0}, {"alpha", 1.0}};
    const zuv::Value nodes = zuv::Value::Array{
        node("Clear_1", "QCClear", {}),
        node("Sprite_1", "QCSprite", {{"inputWidth", 1.0}, {"inputHeight", 0.5}, {"inputColor", red}})};
    ASSERT_TRUE(zuv::writePropertyListFile(
        path, zuv::Value(D{{"rootPatch", D{{"class", "QCPatch"}, {"state", D{{"nodes", nodes}}}}}})));
    LogCapture log;
    auto composition = engine->createCompositionForFile(path);
    engine->loadComposition(*composition);
    ASSERT_TRUE(composition->renderer());
    EXPECT_FALSE(log.contains("Could not load Quartz Composition"));
    engine->tracks().at(0)->setComposition(composition);
    renderFrameZero();
    // One unit wide is the middle half of the 720 columns.
    for (const auto &[x, y] : {std::pair{360, 288}, {190, 288}, {529, 288}, {360, 220}, {360, 356}})
        expectNear(pixel(frameAt(0), x, y), {255, 0, 0, 255}, 0, "inside at " + std::to_string(x) + "," + std::to_string(y));
    for (const auto &[x, y] : {std::pair{170, 288}, {550, 288}, {360, 150}, {360, 430}, {5, 5}}) {
        const RGBA outside = pixel(frameAt(0), x, y);
        EXPECT_EQ(outside[0], 0) << "outside at " << x << "," << y;
        EXPECT_EQ(outside[1], 0) << "outside at " << x << "," << y;
    }
}

// A graphic-movie node plays through the application's "GraphicMovie"
// composition: the clip's picture at the composition's time over the whole
// frame, once, its last picture staying past the end, and back again when
// the composition's time goes back.
TEST_F(VantorRender, AGraphicMovieNodeShowsTheClipsPictureAtTheCompositionsTime) {
    configure("SD PAL", false, "g0T");
    zuv::test::TempFolder folder;
    zuv::media::test::MovieSpec spec; // 64 x 48 at 25 frames a second, each showing its index
    spec.frames = 50;
    const std::string clip = folder.file("G.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(clip, spec, &error)) << error;
    LogCapture log;
    engine->scheduleUpdate(zuv::parseXML("<loadResources><node id=\"G\"><resource type=\"4\">" + clip +
                                         "</resource></node></loadResources>"));
    ASSERT_TRUE(engine->resourceForUID("G"));
    auto composition = std::dynamic_pointer_cast<ZUVQuartzLocalComposition>(engine->resourceForUID("G")->composition);
    ASSERT_TRUE(composition && composition->renderer()) << log.text();
    EXPECT_EQ(composition->file(), zuv::Bundle::main()->pathForResource("GraphicMovie", "qtz"));
    engine->tracks().at(0)->setComposition(composition);
    // The index in the eight bars across the 720 columns, bit 7 at the left, white for 1.
    const auto shownIndex = [&] {
        int index = 0;
        for (int bit = 0; bit < 8; ++bit) index = index * 2 + (pixel(frameAt(0), bit * 90 + 45, 288)[1] > 128 ? 1 : 0);
        return index;
    };
    struct Step {
        double seconds;
        int index;
    };
    for (const Step &step : {Step{0.0, 0}, Step{0.04, 1}, Step{0.4, 10}, Step{1.0, 25}, Step{0.2, 5},
                             Step{1.96, 49}, Step{5.0, 49}, Step{0.6, 15}}) {
        // Both fields of the frame at the step's time; the pipeline hands
        // frame 0's pixels out two frames later.
        for (uint32_t i = 0; i < 3; ++i) {
            composition->setTime(step.seconds);
            std::lock_guard<std::mutex> render(engine->renderMutex());
            engine->renderFrame(frameAt(i));
        }
        EXPECT_EQ(shownIndex(), step.index) << "at " << step.seconds << " seconds";
    }
}

TEST_F(VantorRender, ACompositionNoRendererTakesIsLoggedAndDrawsNothing) {
    configure("SD PAL", false, "g0T");
    zuv::test::TempFolder folder;
    const std::string path = folder.file("Lower Third.qtz");
    // A property list without a root patch is no composition.
    ASSERT_TRUE(zuv::writePropertyListFile(path, zuv::Value(zuv::Value::Dictionary{{"name", "Lower Third"}})));
    LogCapture log;
    auto composition = engine->createCompositionForFile(path);
    engine->loadComposition(*composition);
    EXPECT_FALSE(composition->renderer());
    EXPECT_TRUE(log.contains("Could not load Quartz Composition " + path));
    const auto track = engine->tracks().at(0);
    track->setComposition(composition);
    renderFrameZero();
    expectNear(pixel(frameAt(0), 360, 288), {0, 0, 0, 255}, 0, "empty frame");
}

TEST_F(VantorRender, AVideoTrackWithoutAPictureOfItsOwnDrawsNoneEvenAfterAnotherTracksClip) {
    configure("SD PAL", false, "v0T,v1T");
    const auto tracks = engine->tracks();
    auto first = std::make_shared<SlotClip>(engine->renderContext());
    auto second = std::make_shared<SlotClip>(engine->renderContext());
    second->convertAspect(0); // a quarter lower than the frame: bars would show where it is drawn
    tracks.at(0)->setVideoController(first);
    tracks.at(1)->setVideoController(second);
    // v1 drew its clip once, so it keeps its composition; from then on only v0
    // has pictures: its upper quarter blue, drawn over the whole frame. Drawn
    // again by v1, three quarters as high, the blue would reach row 180.
    ZUVPixelBufferRef quarter = picture2vuy(720, 576, kBlue601, kGrey, 144);
    ZUVPixelBufferRef grey = picture2vuy(720, 576, kGrey, kGrey);
    for (uint32_t i = 0; i < 2; ++i) putPicture(frameAt(i), second, tracks[1], grey);
    renderFrames(2);
    ASSERT_EQ(tracks[1]->composition(), engine->renderVideoStandard());
    for (uint32_t i = 2; i < 4; ++i) putPicture(frameAt(i), first, tracks[0], quarter);
    ZUVPixelBufferRelease(quarter);
    ZUVPixelBufferRelease(grey);
    for (uint32_t i = 2; i < 6; ++i) {
        std::lock_guard<std::mutex> render(engine->renderMutex());
        engine->renderFrame(frameAt(i));
    }
    EXPECT_EQ(frameAt(3)->renderAttributes().find("texture")->toInteger(), 0);
    expectNear(pixel(frameAt(3), 360, 100), {0, 0, 255, 255}, 3, "v0's upper quarter");
    for (int32_t y : {160, 300, 570}) expectNear(pixel(frameAt(3), 360, y), {191, 191, 191, 255}, 3, "v0's clip alone");
}

TEST_F(VantorRender, APictureOfAnotherHeightTakesRenderScaledOnATrackThatScalesInterlacedMaterial) {
    configure("SD PAL", false, "v0T");
    ASSERT_TRUE(engine->renderVideoScaled());
    const auto track = engine->tracks().at(0);
    auto clip = std::make_shared<SlotClip>(engine->renderContext());
    track->setVideoController(clip);
    struct Case {
        int32_t pictureHeight;
        bool scaling;
        bool scaled;
    };
    for (const Case &c : {Case{480, true, true}, Case{480, false, false}, Case{576, true, false}}) {
        ZUVPixelBufferRef picture = picture2vuy(720, c.pictureHeight, kGrey, kGrey);
        ZUVFrame *frame = frameAt(0);
        frame->releaseVideoFrames();
        putPicture(frame, clip, track, picture);
        ZUVPixelBufferRelease(picture);
        track->setInterlacedScaling(c.scaling);
        std::lock_guard<std::mutex> render(engine->renderMutex());
        engine->renderFrame(frame);
        EXPECT_EQ(track->composition(), c.scaled ? engine->renderVideoScaled() : engine->renderVideoStandard())
            << c.pictureHeight << " lines, scaling " << c.scaling;
    }
}

namespace {

// A 32-bit ARGB picture of one colour.
ZUVPixelBufferRef pictureARGB(int32_t width, int32_t height, std::array<uint8_t, 4> argb) {
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_32ARGB, &buffer), ZUVPixelBufferSuccess);
    zuv::media::PixelBufferLock lock(buffer);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t *p = lock.bytes() + size_t(row) * ZUVPixelBufferGetBytesPerRow(buffer);
        for (int32_t x = 0; x < width; ++x, p += 4) std::copy(argb.begin(), argb.end(), p);
    }
    return buffer;
}

} // namespace

// A clip that covers the whole frame opaquely (faded to black too) hides the
// video tracks below it: their clips are left out of the drawing and the
// frame is the one the upper clip alone gives. A clip that covers only part
// of the frame, fades out transparently or has alpha of its own lets the
// lower one show, and nothing is left out. In interlaced and in progressive
// frames.
TEST_F(VantorRender, AClipOverTheWholeFrameOpaquelyHidesTheVideoTracksBelowItAndOnlyThen) {
    enum class Upper { Opaque, FadedToBlack, QuarterLower, TransparentFade, Translucent };
    // Greys, the same in either matrix: the upper clip's, the lower one's, and the two blended half and half.
    const YCbCr kDark{64, 128, 128};
    const RGBA grey{191, 191, 191, 255}, dark{56, 56, 56, 255}, halfGrey{95, 95, 95, 255}, mixed{124, 124, 124, 255};
    struct Case {
        const char *name;
        Upper upper;
        size_t hidden;
        RGBA centre, top;
    };
    const Case cases[] = {
        {"opaque", Upper::Opaque, 1, grey, grey},
        {"faded to black", Upper::FadedToBlack, 1, halfGrey, halfGrey},
        {"a quarter lower than the frame", Upper::QuarterLower, 0, grey, dark},
        {"fading out transparently", Upper::TransparentFade, 0, mixed, mixed},
        {"with alpha of its own", Upper::Translucent, 0, mixed, mixed},
    };
    const auto expectColour = [](const RGBA &actual, const RGBA &expected, const std::string &where) {
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 3) << where << " channel " << c;
    };
    struct Format {
        const char *name, *rate, *interlace;
    };
    for (const Format &format : {Format{"SD PAL", "2", "0"}, Format{"HD 720p50", "5", "2"}}) {
        for (const Case &c : cases) {
            const std::string where = std::string(c.name) + ", " + format.name;
            configureFormat(format.name, format.rate, format.interlace, "v0T,v1T");
            const int32_t width = engine->renderContext()->frameWidth(), height = engine->renderContext()->frameHeight();
            const auto tracks = engine->tracks();
            auto lower = std::make_shared<SlotClip>(engine->renderContext());
            auto upper = std::make_shared<SlotClip>(engine->renderContext());
            tracks.at(0)->setVideoController(lower);
            tracks.at(1)->setVideoController(upper);
            if (c.upper == Upper::QuarterLower) upper->convertAspect(0);
            if (c.upper == Upper::TransparentFade) upper->setTransparentFade(true);
            ZUVPixelBufferRef below = picture2vuy(width, height, kDark, kDark);
            ZUVPixelBufferRef above = c.upper == Upper::Translucent ? pictureARGB(width, height, {128, 191, 191, 191})
                                                                    : picture2vuy(width, height, kGrey, kGrey);
            // Frames 0 and 1 with both clips, 4 and 5 with the upper one alone.
            for (uint32_t i : {0u, 1u, 4u, 5u}) {
                if (i < 4) putPicture(frameAt(i), lower, tracks[0], below);
                putPicture(frameAt(i), upper, tracks[1], above);
                const bool faded = c.upper == Upper::FadedToBlack || c.upper == Upper::TransparentFade;
                if (faded) frameAt(i)->videoFrameForTrack(tracks[1].get())->clipOpacity = 0.5f;
            }
            ZUVPixelBufferRelease(below);
            ZUVPixelBufferRelease(above);
            renderFrames(4);
            {
                std::lock_guard<std::mutex> render(engine->renderMutex());
                EXPECT_EQ(engine->render().hiddenClipsInFrame(frameAt(1)), c.hidden) << where;
            }
            expectColour(pixel(frameAt(1), width / 2, height / 2), c.centre, where + ": centre");
            expectColour(pixel(frameAt(1), width / 2, 10), c.top, where + ": top");
            if (c.hidden) {
                tracks[0]->setVisible(false);
                for (uint32_t i = 4; i < 8; ++i) {
                    std::lock_guard<std::mutex> render(engine->renderMutex());
                    engine->renderFrame(frameAt(i));
                }
                ZUVPixelBufferRef withLower = frameAt(1)->pixelBufferOut(), alone = frameAt(5)->pixelBufferOut();
                const size_t bytes = size_t(ZUVPixelBufferGetBytesPerRow(alone)) * size_t(ZUVPixelBufferGetHeight(alone));
                EXPECT_EQ(std::memcmp(ZUVPixelBufferGetBaseAddress(withLower), ZUVPixelBufferGetBaseAddress(alone), bytes), 0)
                    << where << ": the frame is the upper clip's alone";
            }
            engine->cleanUp();
            engine.reset();
        }
    }
}

// Lines that neither field draws keep what was drawn for both fields at once:
// a clip drawn in the field passes (above a graphic whose fields differ)
// hides no clip drawn once below that graphic. In a progressive frame,
// drawn in one pass, it hides it.
TEST_F(VantorRender, AClipDrawnInEachFieldPassHidesNoClipDrawnOnceForBothFields) {
    struct Format {
        const char *name, *rate, *interlace;
        size_t hidden;
    };
    for (const Format &format : {Format{"SD PAL", "2", "0", 0}, Format{"HD 720p50", "5", "2", 1}}) {
        configureFormat(format.name, format.rate, format.interlace, "v0T,g0T,v1T");
        const int32_t width = engine->renderContext()->frameWidth(), height = engine->renderContext()->frameHeight();
        const auto tracks = engine->tracks();
        auto lower = std::make_shared<SlotClip>(engine->renderContext());
        auto upper = std::make_shared<SlotClip>(engine->renderContext());
        tracks.at(0)->setVideoController(lower);
        attach(*tracks.at(1), std::make_shared<TraitRenderer>(false, false, 1.0f, 0.0f));
        tracks.at(2)->setVideoController(upper);
        ZUVPixelBufferRef below = picture2vuy(width, height, kBlue601, kBlue601);
        ZUVPixelBufferRef above = picture2vuy(width, height, kGrey, kGrey);
        for (uint32_t i = 0; i < 2; ++i) {
            putPicture(frameAt(i), lower, tracks[0], below);
            putPicture(frameAt(i), upper, tracks[2], above);
        }
        ZUVPixelBufferRelease(below);
        ZUVPixelBufferRelease(above);
        renderFrames(4);
        {
            std::lock_guard<std::mutex> render(engine->renderMutex());
            EXPECT_EQ(engine->render().hiddenClipsInFrame(frameAt(1)), format.hidden) << format.name;
        }
        for (int32_t y : {10, height / 2})
            expectNear(pixel(frameAt(1), width / 2, y), {191, 191, 191, 255}, 3, std::string(format.name) + ": the upper clip");
        engine->cleanUp();
        engine.reset();
    }
}
