// The video renderer on Mesa: colour spaces from texture sizes, studio-range
// white and black, pixel-for-pixel drawing, and the field rebuild of
// interlaced textures.
#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace zuv;
using namespace zuv::test;

namespace {

Value sizeAttributes(int64_t width, int64_t height) {
    Value attributes{Value::Dictionary{}};
    attributes["textureWidth"] = Value(width);
    attributes["textureHeight"] = Value(height);
    return attributes;
}

// A '2vuy' picture of the given size whose rows have the luma lumaOfRow(row) and neutral chroma.
template <typename Luma> GLuint upload2vuy(GLenum target, int width, int height, Luma lumaOfRow) {
    // A texel holds two neighbouring pixels as U, Y', V, Y', so the texture is half as wide as the
    // picture: a picture 8 pixels wide becomes 4 texels, and an odd width would lose its last
    // pixel.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t luma = uint8_t(lumaOfRow(y));
            bytes.insert(bytes.end(), {128, luma, 128, luma});
        }
    return makeTexture(target, width / 2, height, bytes.data());
}

// Rec. 601 red of a grey with this luma, as the shader computes it.
double red601(double luma) { return std::clamp((1.164 * (luma / 255.0 - 0.0627) + 1.596 * (128 / 255.0 - 0.5)) * 255, 0.0, 255.0); }

// Gives each test its own context, locked for the whole test, and a renderer without programs; a
// test calls createWithContext itself to choose the texture target. Members are destroyed in
// reverse order, so the lock is released before the fixture drops its context.
class VideoRenderer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        context = GLContext::create(&error);
        ASSERT_TRUE(context) << error;
        lock = std::make_unique<GLContext::Lock>(*context);
        renderer = ZUVCendroVideoRenderer::create();
    }
    void TearDown() override {
        // Runs while the lock is still held, as deleting programs needs the context. The renderer
        // is null when SetUp stopped at its assertion, because GoogleTest calls TearDown even
        // then.
        if (renderer) renderer->cleanUp();
    }
    std::shared_ptr<GLContext> context;
    std::unique_ptr<GLContext::Lock> lock;
    std::shared_ptr<ZUVCendroVideoRenderer> renderer;
};

} // namespace

// Needs no GL context, since guessing only compares two numbers and stores the request. Both
// limits must be met: 1280 x 576 is wide enough but too low, so it gives 0. The closing 1920 x
// 1080 shows that an earlier 0 does not stick.
TEST(VideoRendererColorSpace, ChosenFromTheTextureSize) {
    auto renderer = ZUVCendroVideoRenderer::create();
    EXPECT_EQ(renderer->requestedColorSpace(), 0);
    struct Case {
        int64_t width, height;
        int space;
    };
    for (const Case &c : {Case{1920, 1080, 1}, Case{1280, 720, 1}, Case{1024, 576, 0}, Case{1280, 576, 0}, Case{1920, 1080, 1}}) {
        renderer->guessColorSpaceFromAttributes(sizeAttributes(c.width, c.height));
        EXPECT_EQ(renderer->requestedColorSpace(), c.space) << c.width << " x " << c.height;
    }
    // The request is still 1 from the last case. A width of 720 on its own would give 0 if it were
    // judged, so the 1 proves that an incomplete dictionary is ignored.
    Value onlyWidth{Value::Dictionary{}};
    onlyWidth["textureWidth"] = Value(int64_t(720));
    renderer->guessColorSpaceFromAttributes(onlyWidth);
    EXPECT_EQ(renderer->requestedColorSpace(), 1);
    EXPECT_EQ(ZUVCendroVideoRendererVersionNumber, 1.0);
}

TEST_F(VideoRenderer, StudioWhiteAndBlackDrawAsFullWhiteAndBlack) {
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE_ARB)}) {
        for (int space : {0, 1}) {
            // Luma 235 gives 1.164 * (235 / 255 - 0.0627) = 0.9997, which is stored as 255, and
            // luma 16 gives almost 0. Chroma byte 128 lies slightly above the 0.5 that the shader
            // subtracts, which lifts blue by about one level (2.112 * 0.00196 * 255 = 1.06 in Rec.
            // 709), hence the tolerance of 1.
            for (int luma : {235, 16}) {
                SCOPED_TRACE(testing::Message() << target << " space " << space << " luma " << luma);
                auto r = ZUVCendroVideoRenderer::create();
                ASSERT_TRUE(r->createWithContext(context.get(), target));
                r->setColorSpace(space);
                GLTarget out(8, 4);
                GLuint texture = upload2vuy(target, 8, 4, [&](int) { return luma; });
                r->beforeRenderWithMode(0, 4, int(kGLTextureFormat2vuy));
                EXPECT_EQ(r->currentColorSpace(), space);
                glColor4f(1, 1, 1, 1);
                // Rectangle coordinates count picture pixels, so s runs to 8 although the texture
                // has 4 texels across; GL_TEXTURE_2D coordinates run to 1 whatever the size.
                const bool rect = target != GL_TEXTURE_2D;
                drawQuad(8, 4, rect ? 8 : 1, rect ? 4 : 1);
                r->afterRender();
                auto pixels = out.read();
                const int expected = luma == 235 ? 255 : 0;
                for (size_t i = 0; i < pixels.size(); i += 4)
                    for (int c = 0; c < 3; ++c) ASSERT_NEAR(pixels[i + size_t(c)], expected, 1) << i / 4;
                glDeleteTextures(1, &texture);
                r->cleanUp();
            }
        }
    }
}

// Drawn pixel for pixel, mode 3 reads each pixel without filtering and draws
// what the filtered mode 0 draws, for both texture targets and both matrices.
TEST_F(VideoRenderer, PixelForPixelDrawsWhatTheFilteredModeDraws) {
    // Chroma and both lumas change from pair to pair or row to row, so a wrong pair, row or luma
    // half shows up in the result. The formulas stay within a byte: the first luma peaks at 30 +
    // 125 + 21 = 176 and the second falls no lower than 180 - 77 - 35 = 68.
    const int width = 16, height = 6;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int pair = 0; pair < width / 2; ++pair)
            bytes.insert(bytes.end(), {uint8_t(60 + 20 * pair), uint8_t(30 + 25 * y + 3 * pair), uint8_t(200 - 15 * y),
                                       uint8_t(180 - 11 * pair - 7 * y)});
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE_ARB)}) {
        for (int space : {0, 1}) {
            SCOPED_TRACE(testing::Message() << target << " space " << space);
            ASSERT_TRUE(renderer->createWithContext(context.get(), target));
            renderer->setColorSpace(space);
            GLuint texture = makeTexture(target, width / 2, height, bytes.data());
            const bool rect = target != GL_TEXTURE_2D;
            std::vector<uint8_t> drawn[2];
            for (int i = 0; i < 2; ++i) {
                GLTarget out(width, height);
                // Must come after the GLTarget, whose constructor leaves GL_TEXTURE_2D with no
                // texture bound.
                glBindTexture(target, texture);
                renderer->beforeRenderWithMode(i == 0 ? 0 : ZUVCendroVideoRenderer::kModePixelForPixel, height,
                                               int(kGLTextureFormat2vuy));
                glColor4f(1, 1, 1, 1);
                drawQuad(float(width), float(height), rect ? float(width) : 1, rect ? float(height) : 1);
                renderer->afterRender();
                drawn[i] = out.read();
            }
            // The match has to be exact, byte for byte. Comparing the first pixel with the last
            // then rules out two equal but uniform pictures, such as two blank ones.
            EXPECT_EQ(drawn[1], drawn[0]);
            EXPECT_NE(std::vector<uint8_t>(drawn[1].begin(), drawn[1].begin() + 4),
                      std::vector<uint8_t>(drawn[1].end() - 4, drawn[1].end()))
                << "the pixels differ";
            glDeleteTextures(1, &texture);
            renderer->cleanUp();
        }
    }
}

TEST_F(VideoRenderer, FieldModesRebuildThePictureFromOneField) {
    ASSERT_TRUE(renderer->createWithContext(context.get(), GL_TEXTURE_2D));
    const int height = 540;
    // Neighbouring rows get very different lumas: rows 10 to 13 have 190, 27, 64 and 101. In mode
    // 2, row 11 must therefore show (190 + 64) / 2 = 127, far from its own 27, so a row taken from
    // the wrong field cannot pass.
    auto luma = [](int row) { return 20 + (row * 37) % 200; };
    GLuint texture = upload2vuy(GL_TEXTURE_2D, 4, height, luma);
    struct Case {
        int mode;
        int row;
        int from1, from2;
    };
    // mode 2: even rows (row 10 shows 10, row 11 the average of 10 and 12); mode 1: odd rows
    for (const Case &c : {Case{2, 10, 10, 10}, Case{2, 11, 10, 12}, Case{1, 10, 11, 11}, Case{1, 11, 11, 13}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
        GLTarget out(4, height);
        glBindTexture(GL_TEXTURE_2D, texture);
        renderer->beforeRenderWithMode(c.mode, height, int(kGLTextureFormat2vuy));
        glColor4f(1, 1, 1, 1);
        drawQuad(4, float(height), 1, 1);
        renderer->afterRender();
        auto pixels = out.read();
        // Averaging the lumas before the conversion equals averaging the colours, because the
        // conversion is linear and lumas from 20 to 219 never reach the clamp.
        const double expected = red601((luma(c.from1) + luma(c.from2)) / 2.0);
        // Reads the red byte of column 0; a row is 4 pixels of 4 bytes, so row 10 starts at byte
        // 160. Texture row 0 is drawn at the bottom and read back first, so the row numbers agree.
        EXPECT_NEAR(pixels[size_t(c.row * 4 * 4)], expected, 1.0);
    }
    glDeleteTextures(1, &texture);
}

// The red of a pixel of luma 128 and Cr 200 drawn with the matrix of the space.
double redOfSpace(int space) {
    // The two matrices give clearly different reds here: about 246 for Rec. 601, and 255 for Rec.
    // 709 after clamping from about 260. A tolerance of 1 can therefore tell which one was used.
    const double matrixRed = space == 1 ? 1.793 : 1.596;
    return std::clamp((1.164 * (128 / 255.0 - 0.0627) + matrixRed * (200 / 255.0 - 0.5)) * 255, 0.0, 255.0);
}

// The program bound for a '2vuy' draw carries the matrix asked for; a mode
// keeps its matrix while the request names none.
TEST_F(VideoRenderer, OtherFormatsLeaveTheStateAloneAndTheRequestedMatrixDraws) {
    ASSERT_TRUE(renderer->createWithContext(context.get(), GL_TEXTURE_RECTANGLE_ARB));
    GLint program = -1;
    // This format makes beforeRenderWithMode return before it binds anything, so program 0 stays
    // current and the colour space keeps the -1 that createWithContext set.
    renderer->beforeRenderWithMode(0, 480, GL_RGBA8);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(renderer->currentColorSpace(), -1);
    renderer->afterRender();

    // One texel is a picture of two pixels, both with luma 128, U 128 and V 200.
    const uint8_t texel[4] = {128, 128, 200, 128};
    GLuint texture = makeTexture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, texel);
    // Draws into a fresh target each time and checks on the way that a program is bound for the
    // draw and released by afterRender.
    const auto drawnRed = [&] {
        GLTarget out(2, 1);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
        renderer->beforeRenderWithMode(0, 1, int(kGLTextureFormat2vuy));
        GLint bound = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        EXPECT_NE(bound, 0);
        glColor4f(1, 1, 1, 1);
        drawQuad(2, 1, 2, 1);
        renderer->afterRender();
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        EXPECT_EQ(bound, 0);
        return double(out.read()[0]);
    };
    EXPECT_NEAR(drawnRed(), redOfSpace(0), 1.0);
    EXPECT_EQ(renderer->currentColorSpace(), 0);
    renderer->setColorSpace(1);
    EXPECT_NEAR(drawnRed(), redOfSpace(1), 1.0);
    EXPECT_EQ(renderer->currentColorSpace(), 1);
    // 7 names no matrix, so mode 0 stays with the Rec. 709 matrix of its previous draw; falling
    // back to Rec. 601 would give a red about 9 levels lower.
    renderer->setColorSpace(7);
    EXPECT_NEAR(drawnRed(), redOfSpace(1), 1.0);
    EXPECT_EQ(renderer->currentColorSpace(), 1);
    glDeleteTextures(1, &texture);
}
