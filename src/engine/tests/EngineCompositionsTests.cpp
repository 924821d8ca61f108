// The engine's own compositions drawn into a render context on a headless
// Mesa context and read back: which files get a renderer, the clip
// compositions with and without field reconstruction, a PNG with alpha (drawn
// over the part of it that shows), and a movie at the composition's time.
#include "engine/tests/EngineTestLog.h"
#include "engine/tests/RenderContextRig.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/composition/ZUVCompositionSpace.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/media/ZUVImageFile.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/base/ZUVPropertyList.h"
#include "engine/ZUVQuartzLocalComposition.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "preview/ZUVVideoQuad.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace rendertest;

namespace {

using BGRA = std::array<int, 4>;

std::string resource(const std::string &name) { return kResources + name + ".qtz"; }

void expectNear(const std::array<uint8_t, 4> &actual, const BGRA &expected, int tolerance, const std::string &where) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " byte " << c;
}

class EngineCompositions : public testing::Test {
  protected:
    static void SetUpTestSuite() { zuvCS_initXPL(); }

    // A 16:9 frame: composition units run from -0.5625 to +0.5625 upwards.
    Rig rig{[] {
        RigSetup setup;
        setup.width = 64;
        setup.height = 36;
        return setup;
    }()};
    Buffer out{64, 36, ZUVPixelFormat_BGRA};
    zuv::test::TempFolder temp;

    std::shared_ptr<zuv::CompositionRenderer> renderer(const std::string &name) {
        return rig.context->quartzComposerRendererForFile(resource(name));
    }
    // One frame over opaque blue with the renderer drawn at the time; answers
    // what the renderer answered. The frame's pixels are in out afterwards.
    bool drawOverBlue(zuv::CompositionRenderer &drawing, double time, const zuv::Value &arguments = zuv::Value()) {
        bool drawn = false;
        rig.frame(out, nullptr, 0, [&] {
            glDisable(GL_TEXTURE_RECTANGLE);
            fullQuad(0, 0, 1);
            drawn = drawing.renderAtTime(time, arguments);
        });
        rig.finish();
        return drawn;
    }
};

// A '2vuy' picture whose even rows are one colour and odd rows another.
ZUVPixelBufferRef rowPicture(int32_t width, int32_t height, const uint8_t even[3], const uint8_t odd[3]) {
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferSuccess);
    zuv::media::PixelBufferLock lock(buffer);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *c = row % 2 ? odd : even; // Y', Cb, Cr
        uint8_t *p = lock.bytes() + size_t(row) * ZUVPixelBufferGetBytesPerRow(buffer);
        for (int32_t pair = 0; pair < width / 2; ++pair, p += 4) {
            p[0] = c[1];
            p[1] = c[0];
            p[2] = c[2];
            p[3] = c[0];
        }
    }
    return buffer;
}

// The R G B A pixels as a PNG file; true when it was written whole.
bool writePNG(const std::string &path, const std::vector<uint8_t> &rgba, int32_t width, int32_t height) {
    std::ofstream file(path, std::ios::binary);
    const int32_t written = ZUVImageFileWriteRGBA(
        ZUVImageFile_PNG, rgba.data(), width, height, size_t(width) * 4,
        [](void *context, const void *bytes, size_t length) {
            static_cast<std::ofstream *>(context)->write(static_cast<const char *>(bytes), long(length));
            return int32_t(0);
        },
        &file);
    file.close();
    return written == 0 && file.good();
}

} // namespace

TEST_F(EngineCompositions, TheResourcesRunInTheRuntime) {
    ASSERT_TRUE(rig.ok());
    struct Case {
        const char *name;
        std::vector<std::string> inputs;
    };
    for (const Case &c : {Case{"Render Quicktime", {"height", "pixelsHigh", "pixelsWide", "width"}},
                          Case{"Render Scaled", {"height", "width"}}, Case{"Image", {"Image_Location"}},
                          Case{"GraphicMovie", {"Movie_Path"}}}) {
        auto made = renderer(c.name);
        ASSERT_TRUE(made) << c.name;
        auto runtime = std::dynamic_pointer_cast<zuv::QCRenderer>(made);
        ASSERT_TRUE(runtime) << c.name;
        EXPECT_TRUE(runtime->composition().unknownClasses().empty()) << c.name;
        auto inputs = made->inputKeys();
        std::sort(inputs.begin(), inputs.end());
        EXPECT_EQ(inputs, c.inputs) << c.name;
        EXPECT_TRUE(made->outputKeys().empty());
        // The file publishes the same inputs for whoever reads it without running it.
        auto file = zuv::CompositionFile::compositionWithFile(resource(c.name));
        ASSERT_TRUE(file);
        auto published = file->inputKeys();
        std::sort(published.begin(), published.end());
        EXPECT_EQ(published, c.inputs) << c.name;
    }
    auto image = renderer("Image");
    EXPECT_TRUE(image->setValue(zuv::Value(""), "Image_Location"));
    EXPECT_FALSE(image->setValue(zuv::Value(1.0), "width"));
    EXPECT_EQ(image->valueForInputKey("Image_Location"), zuv::Value(""));
    // The same from the file's bytes.
    const auto bytes = zuv::readFileBytes(resource("GraphicMovie"));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(rig.context->quartzComposerRendererForData(zuv::Value::Data(bytes->begin(), bytes->end())));

    // Any composition runs in the composition runtime, whatever else its file
    // holds; a property list without a root patch is no composition and gets
    // no renderer.
    zuv::Value::Dictionary plain{{"rootPatch", zuv::Value::Dictionary{{"class", "QCPatch"}}}};
    ASSERT_TRUE(zuv::writePropertyListFile(temp.file("plain.qtz"), zuv::Value(plain)));
    plain["ZUVRenderer"] = "GraphicMovie";
    ASSERT_TRUE(zuv::writePropertyListFile(temp.file("other.qtz"), zuv::Value(plain)));
    plain.erase("rootPatch");
    ASSERT_TRUE(zuv::writePropertyListFile(temp.file("none.qtz"), zuv::Value(plain)));
    for (const char *file : {"plain.qtz", "other.qtz"}) {
        auto runtime = rig.context->quartzComposerRendererForFile(temp.file(file));
        EXPECT_TRUE(std::dynamic_pointer_cast<zuv::QCRenderer>(runtime)) << file;
    }
    EXPECT_FALSE(rig.context->quartzComposerRendererForFile(temp.file("none.qtz")));
    EXPECT_FALSE(rig.context->quartzComposerRendererForFile(temp.file("missing.qtz")));
    // What the clip and image compositions ask of the frame: none draws with
    // depth; only the scaled clip, rebuilt from the field drawn, differs between fields.
    for (const char *name : {"Render Quicktime", "Render Scaled", "Image"}) {
        auto made = renderer(name);
        ASSERT_TRUE(made) << name;
        EXPECT_FALSE(made->usesDepthOrStencil()) << name;
        EXPECT_EQ(made->drawsBothFieldsAlike(), std::string(name) != "Render Scaled") << name;
    }
}

TEST_F(EngineCompositions, TheClipCompositionsDrawTheTextureOfTheAttributesAndRenderScaledOneField) {
    ASSERT_TRUE(rig.ok());
    const uint8_t blue[3] = {41, 240, 110}, grey[3] = {180, 128, 128};
    ZUVPixelBufferRef picture = rowPicture(64, 36, blue, grey);
    zuv::Value attributes = zuv::Value::Dictionary{};
    {
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        auto unpacker = rig.context->unpackerForPixelBuffer(picture);
        ASSERT_TRUE(unpacker);
        // The texture shows the picture of the upload before.
        unpacker->unpackBuffer(picture);
        unpacker->unpackBuffer(picture);
        unpacker->writeAttributes(attributes);
        rig.context->releaseUnpacker(unpacker);
    }
    // What the engine writes besides for every frame it draws.
    attributes["firstField"] = true;
    attributes["opacity"] = 1.0;
    attributes["alpha"] = 1.0;
    ZUVPixelBufferRelease(picture);
    const BGRA blueOut{255, 0, 0, 255}, greyOut{191, 191, 191, 255};
    struct Case {
        const char *name;
        int interlaceField;
        BGRA even, odd;
    };
    for (const Case &c : {Case{"Render Quicktime", 1, blueOut, greyOut}, Case{"Render Scaled", 1, greyOut, greyOut},
                          Case{"Render Scaled", 0, blueOut, blueOut}}) {
        SCOPED_TRACE(std::string(c.name) + " field " + std::to_string(c.interlaceField));
        auto clip = renderer(c.name);
        ASSERT_TRUE(clip);
        // The whole frame, as the engine leaves the sizes.
        attributes["interlaceField"] = c.interlaceField;
        ASSERT_TRUE(drawOverBlue(*clip, 0, attributes));
        for (int32_t row : {4, 5, 20, 21})
            for (int32_t x : {1, 32, 62})
                expectNear(out.at(x, row), row % 2 ? c.odd : c.even, 3, "row " + std::to_string(row));
    }

    // A quarter of the width, centred, at half opacity: the clip's colours at
    // half their value replace what was drawn (its alpha stays 1).
    auto clip = renderer("Render Quicktime");
    clip->setValue(zuv::Value(0.5), "width");
    clip->setValue(zuv::Value(1.125), "height");
    attributes["opacity"] = 0.5;
    ASSERT_TRUE(drawOverBlue(*clip, 0, attributes));
    for (int32_t x : {25, 31, 38}) {
        expectNear(out.at(x, 4), {127, 0, 0, 255}, 3, "even row");
        expectNear(out.at(x, 5), {95, 95, 95, 255}, 3, "odd row");
    }
    for (int32_t x : {2, 22, 41, 62}) expectNear(out.at(x, 5), {255, 0, 0, 255}, 0, "beside the clip");
    // Without a texture nothing is drawn.
    drawOverBlue(*clip, 0, zuv::Value::Dictionary{});
    expectNear(out.at(31, 5), {255, 0, 0, 255}, 0, "no texture");
}

// The clip compositions give the frame the engine's own video drawing gives
// (the plain renderer they replace): every pixel, in both fields, and with
// the picture faded.
TEST_F(EngineCompositions, TheClipCompositionsDrawAsTheEnginesOwnVideoDrawing) {
    ASSERT_TRUE(rig.ok());
    const uint8_t blue[3] = {41, 240, 110}, grey[3] = {180, 128, 128};
    ZUVPixelBufferRef picture = rowPicture(64, 36, blue, grey);
    zuv::Value attributes = zuv::Value::Dictionary{};
    {
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        auto unpacker = rig.context->unpackerForPixelBuffer(picture);
        ASSERT_TRUE(unpacker);
        unpacker->unpackBuffer(picture);
        unpacker->unpackBuffer(picture);
        unpacker->writeAttributes(attributes);
        rig.context->releaseUnpacker(unpacker);
    }
    ZUVPixelBufferRelease(picture);
    attributes["firstField"] = true;
    attributes["glCoordPerYPixel"] = 1.125 / 36;
    std::shared_ptr<ZUVCendroVideoRenderer> plain;
    struct Case {
        const char *name;
        int field;
        double opacity;
    };
    for (const Case &c : {Case{"Render Quicktime", 1, 1.0}, Case{"Render Quicktime", 0, 0.5},
                          Case{"Render Scaled", 1, 1.0}, Case{"Render Scaled", 0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.name << " field " << c.field << " opacity " << c.opacity);
        attributes["interlaceField"] = c.field;
        attributes["opacity"] = c.opacity;
        attributes["alpha"] = 1.0;
        auto clip = renderer(c.name);
        ASSERT_TRUE(drawOverBlue(*clip, 0, attributes));
        std::vector<std::array<uint8_t, 4>> composed;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 64; ++x) composed.push_back(out.at(x, y));
        const bool scaled = std::string(c.name) == "Render Scaled";
        rig.frame(out, nullptr, 0, [&] {
            glDisable(GL_TEXTURE_RECTANGLE);
            fullQuad(0, 0, 1);
            const ZUVVideoTexture texture = ZUVVideoTexture::fromAttributes(attributes);
            if (!plain) {
                plain = ZUVCendroVideoRenderer::create();
                plain->createWithContext(rig.context->CGLContextObj(), texture.target);
            }
            zuv::CompositionSpace space;
            const ZUVVideoQuadPlacement at =
                ZUVVideoQuadPlacement::forTexture(texture, 2.0, 2 * space.halfHeight(), 1.125 / 36);
            const int mode = ZUVVideoRenderModeForPlacement(
                ZUVVideoRenderMode(scaled, texture.invertFields, c.field == 1 ? 1 : 2), texture, at, 2.0,
                2 * space.halfHeight(), space.viewportWidth(), space.viewportHeight());
            ZUVDrawVideoTexture(texture, attributes, plain.get(), mode, at);
        });
        rig.finish();
        int differing = 0, notExactly = 0;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 64; ++x)
                for (size_t b = 0; b < 4; ++b) {
                    const int difference = std::abs(int(composed[size_t(y) * 64 + size_t(x)][b]) - int(out.at(x, y)[b]));
                    differing += difference > 3;
                    notExactly += difference > 0;
                }
        EXPECT_EQ(differing, 0);
        // Unscaled, the picture is read pixel for pixel as the engine reads it: the very same pixels.
        if (!scaled) EXPECT_EQ(notExactly, 0);
    }
    zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
    if (plain) plain->cleanUp();
}

TEST_F(EngineCompositions, ImageDrawsThePictureOverTheWholeFrameWithItsAlpha) {
    ASSERT_TRUE(rig.ok());
    // 8 x 8: the upper half opaque red, the lower half green at half alpha.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int i = 0; i < 64; ++i) {
        uint8_t *p = &rgba[size_t(i) * 4];
        const bool upper = i < 32;
        p[0] = upper ? 255 : 0;
        p[1] = upper ? 0 : 255;
        p[2] = 0;
        p[3] = upper ? 255 : 128;
    }
    const std::string path = temp.file("picture.png");
    ASSERT_TRUE(writePNG(path, rgba, 8, 8));

    auto image = renderer("Image");
    ASSERT_TRUE(image);
    drawOverBlue(*image, 0);
    expectNear(out.at(32, 2), {255, 0, 0, 255}, 0, "nothing drawn before a picture is set");
    ASSERT_TRUE(image->setValue(zuv::Value(path), "Image_Location"));
    ASSERT_TRUE(drawOverBlue(*image, 0));
    for (int32_t x : {1, 32, 62}) {
        expectNear(out.at(x, 2), {0, 0, 255, 255}, 1, "upper half");
        expectNear(out.at(x, 33), {127, 128, 0, 255}, 2, "lower half");
    }

    // A path that breaks leaves the picture shown.
    ASSERT_TRUE(image->setValue(zuv::Value(temp.file("missing.png")), "Image_Location"));
    ASSERT_TRUE(drawOverBlue(*image, 0));
    expectNear(out.at(32, 2), {0, 0, 255, 255}, 1, "the picture stays");
}

// An image is drawn only over the part of it that shows, and looks as it
// does drawn over the whole frame: pixel for pixel, scaled up and down (where
// the filter reaches a texel beyond that part), and not at all when nothing
// of it shows.
TEST_F(EngineCompositions, ImageDrawnOverWhereItShowsLooksAsDrawnOverTheWholeFrame) {
    ASSERT_TRUE(rig.ok());
    struct Case {
        int32_t width, height;
        bool showing;
    };
    for (const Case &c : {Case{64, 36, true}, Case{8, 8, true}, Case{200, 120, true}, Case{16, 16, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Transparent green, with a red block at alpha 200 from a third to a half of each side.
        std::vector<uint8_t> rgba(size_t(c.width) * size_t(c.height) * 4);
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x) {
                uint8_t *p = &rgba[(size_t(row) * size_t(c.width) + size_t(x)) * 4];
                const bool block = c.showing && row >= c.height / 3 && row < c.height / 2 && x >= c.width / 3 &&
                                   x < c.width / 2;
                p[0] = block ? 255 : 0;
                p[1] = block ? 0 : 255;
                p[2] = 0;
                p[3] = block ? 200 : 0;
            }
        const std::string path = temp.file("block.png");
        ASSERT_TRUE(writePNG(path, rgba, c.width, c.height));
        auto image = renderer("Image");
        ASSERT_TRUE(image->setValue(zuv::Value(path), "Image_Location"));
        ASSERT_TRUE(drawOverBlue(*image, 0));
        std::vector<std::array<uint8_t, 4>> drawn;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 64; ++x) drawn.push_back(out.at(x, y));

        // The whole frame's quad, as the picture was drawn before.
        GLuint texture = 0;
        rig.frame(out, nullptr, 0, [&] {
            glDisable(GL_TEXTURE_RECTANGLE);
            fullQuad(0, 0, 1);
            const GLint filter = c.width == 64 && c.height == 36 ? GL_NEAREST : GL_LINEAR;
            glGenTextures(1, &texture);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.width, c.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glColor4f(1, 1, 1, 1);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glBegin(GL_QUADS);
            glTexCoord2d(0, 1);
            glVertex2d(-1, -1);
            glTexCoord2d(0, 0);
            glVertex2d(-1, 1);
            glTexCoord2d(1, 0);
            glVertex2d(1, 1);
            glTexCoord2d(1, 1);
            glVertex2d(1, -1);
            glEnd();
            glDisable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        });
        rig.finish();
        {
            zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
            glDeleteTextures(1, &texture);
        }
        int differing = 0, shown = 0;
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const std::array<uint8_t, 4> &mine = drawn[size_t(y) * 64 + size_t(x)];
                differing += mine != out.at(x, y);
                shown += mine != std::array<uint8_t, 4>{255, 0, 0, 255};
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(shown > 0, c.showing);
    }
}

TEST_F(EngineCompositions, GraphicMovieShowsThePictureOfTheCompositionsTime) {
    ASSERT_TRUE(rig.ok());
    zuv::media::test::MovieSpec spec; // 64 x 48 at 25 frames a second, each showing its index
    spec.frames = 50;
    const std::string path = temp.file("graphic.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
    auto movie = renderer("GraphicMovie");
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->setValue(zuv::Value(path), "Movie_Path"));

    // The index in the frame's eight bars, bit 7 at the left, white for 1.
    const auto shownIndex = [&] {
        int index = 0;
        for (int bit = 0; bit < 8; ++bit) index = index * 2 + (out.at(bit * 8 + 4, 18)[1] > 128 ? 1 : 0);
        return index;
    };
    const auto drawAt = [&](double seconds) { return drawOverBlue(*movie, seconds); };
    struct Step {
        double seconds;
        int index;
    };
    for (const Step &step : {Step{0.0, 0}, Step{0.04, 1}, Step{0.4, 10}, Step{0.41, 10}, Step{1.0, 25},
                             Step{0.2, 5}, Step{1.96, 49}, Step{5.0, 49}}) {
        ASSERT_TRUE(drawAt(step.seconds)) << step.seconds;
        EXPECT_EQ(shownIndex(), step.index) << "at " << step.seconds << " seconds";
    }
}

namespace {

// A composition as the designer exports one with stop frames: the stop-frame
// patch on an external time base fed by the "Stop Frame Timer" patch time,
// its trigger and two outputs published, its own time published as "time",
// and a clear drawing every frame.
zuv::Value exportedComposition(const zuv::Value::Array &stopframes) {
    using D = zuv::Value::Dictionary;
    using A = zuv::Value::Array;
    using V = zuv::Value;
    auto plugIn = [](const char *identifier, const char *key, D state) {
        return V(D{{"class", V("QCPlugInPatch")}, {"identifier", V(identifier)}, {"key", V(key)}, {"state", V(std::move(state))}});
    };
    const V timer = plugIn("ZUVPatchTimePlugIn", "Stop_Frame_Timer", D{{"plugInState", V(D{{"savedVersion", V(0)}})}});
    const V stops = plugIn("ZUVStopframesPlugIn", "Stopframes",
                           D{{"timebase", V("external")},
                             {"plugInState", V(D{{"savedVersion", V(0)},
                                                 {"compositionDuration", V(10.0)},
                                                 {"enableStopframesInZUVApps", V(true)},
                                                 {"stopframes", V(stopframes)}})}});
    const V clear(D{{"class", V("QCClear")}, {"key", V("Clear")}});
    const V connection(D{{"sourceNode", V("Stop_Frame_Timer")}, {"sourcePort", V("outputTime")},
                         {"destinationNode", V("Stopframes")}, {"destinationPort", V("_time")}});
    auto port = [](const char *key, const char *portKey) {
        return V(D{{"key", V(key)}, {"node", V("Stopframes")}, {"port", V(portKey)}});
    };
    return V(D{{"rootPatch",
                V(D{{"class", V("QCPatch")},
                    {"state", V(D{{"nodes", V(A{clear, timer, stops})},
                                  {"connections", V(D{{"connection_1", connection}})},
                                  {"publishedInputPorts", V(A{port("trigger", "inputTrigger")})},
                                  {"publishedOutputPorts", V(A{port("waitingForTrigger", "outputWaitingForTrigger"),
                                                               port("active", "outputActive"),
                                                               port("time", "outputTime")})}})}})}});
}

zuv::Value stopAt(double time) {
    return zuv::Value(zuv::Value::Dictionary{{"time", zuv::Value(time)}, {"name", zuv::Value("Stop")}});
}

} // namespace

// The engine plays an exported composition with the suite's stop-frame patch:
// the stop is reported once, the trigger pulse releases it, and the time
// then lags by the time halted. The readers' user information is there before
// any frame.
TEST_F(EngineCompositions, AnExportedCompositionHaltsAtItsStopFrameUntilTheEngineTriggersIt) {
    ASSERT_TRUE(rig.ok());
    const std::string file = temp.file("Stops.qtz");
    ASSERT_TRUE(zuv::writePropertyListFile(file, exportedComposition({stopAt(0.98)})));
    auto renderer = rig.context->quartzComposerRendererForFile(file);
    auto runtime = std::dynamic_pointer_cast<zuv::QCRenderer>(renderer);
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(runtime->composition().unknownClasses().empty());
    EXPECT_EQ(runtime->userInfoValue(zuv::kCompositionUserInfoDurationKey), zuv::Value(10.0));
    EXPECT_EQ(runtime->userInfoValue(zuv::kCompositionUserInfoStopframesKey), zuv::Value(zuv::Value::Array{stopAt(0.98)}));

    auto composition = ZUVQuartzLocalComposition::create(file, rig.context);
    composition->setRenderer(renderer);
    EXPECT_EQ(composition->keys(), 0x7u); // trigger, waiting for trigger, active
    int stopsReported = 0;
    renderer->addOutputObserver("waitingForTrigger", [&](const std::string &, const zuv::Value &value) {
        stopsReported += value.toBool();
    });
    std::vector<double> times;
    auto play = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            rig.frame(out, nullptr, 0, [&] { composition->renderForFramerate(0.04, nullptr, -1); });
            times.push_back(renderer->valueForOutputKey("time").toReal());
        }
    };
    play(40); // 0 ... 1.56 s: halted from the frame at 1.0 s, the first past 0.98 s
    EXPECT_NEAR(times[24], 0.96, 1e-9);
    EXPECT_NEAR(times[25], 1.0, 1e-9);
    EXPECT_NEAR(times.back(), 1.0, 1e-9);
    EXPECT_EQ(stopsReported, 1);
    EXPECT_EQ(composition->messageStatus(), 0x1u);
    EXPECT_EQ(composition->keysStatus() & 0x6u, 0x6u);
    composition->setMessageStatus(0);
    play(10);
    EXPECT_EQ(composition->messageStatus(), 0u);

    composition->sendTrigger();
    play(12); // 2.0 ... 2.44 s: released at once, 1.0 s behind
    EXPECT_NEAR(times[50], 1.0, 1e-9);
    EXPECT_NEAR(times[51], 1.04, 1e-9);
    EXPECT_NEAR(times.back(), 1.44, 1e-9);
    EXPECT_EQ(composition->keysStatus() & 0x2u, 0u);
    EXPECT_EQ(stopsReported, 1);
    EXPECT_EQ(renderer->valueForInputKey("trigger"), zuv::Value(false));
    composition->setRenderer(nullptr);
}

TEST_F(EngineCompositions, AStopFrameAtZeroHaltsTheFirstFrameOfAFreshComposition) {
    ASSERT_TRUE(rig.ok());
    const std::string file = temp.file("StopAtZero.qtz");
    ASSERT_TRUE(zuv::writePropertyListFile(file, exportedComposition({stopAt(0.0)})));
    auto composition = ZUVQuartzLocalComposition::create(file, rig.context);
    composition->setRenderer(rig.context->quartzComposerRendererForFile(file));
    ASSERT_TRUE(composition->renderer());
    for (int i = 0; i < 3; ++i) rig.frame(out, nullptr, 0, [&] { composition->renderForFramerate(0.04, nullptr, -1); });
    EXPECT_EQ(composition->renderer()->valueForOutputKey("time"), zuv::Value(0.0));
    EXPECT_EQ(composition->messageStatus(), 0x1u);
    composition->setRenderer(nullptr);
}
