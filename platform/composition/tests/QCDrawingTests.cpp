// Drawing compositions with OpenGL: the built-ins that draw, images from
// file data, the offline renderer and the runtime's renderer provider, on a
// real Mesa context, checked by reading the pixels back.
#include "platform/composition/tests/CompositionLogCapture.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/media/ZUVImageFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/composition/ZUVQCOfflineRenderer.h"
#include "platform/composition/ZUVQCRendererProvider.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

// Fontconfig and Pango keep process-wide caches until exit (text patches lay out with them).
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name, so it needs C linkage and default visibility.
    // Each line of the string is one pattern, and a leak whose stack passes through a matching
    // library is left out of the report.
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libexpat.so\n";
}

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;
using zuv::test::LogCapture;

// Components run from 0 to 1, and a colour is opaque unless the caller gives an alpha.
Value color(double red, double green, double blue, double alpha = 1) {
    return Value(D{{"red", Value(red)}, {"green", Value(green)}, {"blue", Value(blue)}, {"alpha", Value(alpha)}});
}

// A patch of the class with its input port values and further state.
Value patch(const std::string &key, const std::string &className, D inputs = {}, D state = {}, A nodes = {},
            D connections = {}) {
    // Each input value is wrapped in a dictionary of its own under "value", so an input inputX =
    // 0.25 becomes ivarInputPortStates.inputX.value = 0.25. The result replaces whatever the
    // caller's state holds under ivarInputPortStates.
    D ports;
    for (auto &[port, value] : inputs) ports[port] = Value(D{{"value", value}});
    state["ivarInputPortStates"] = Value(std::move(ports));
    // Nodes and connections are written when there are some, so a plain patch carries neither key
    // and a macro carries its children in the same state dictionary.
    if (!nodes.empty()) state["nodes"] = Value(std::move(nodes));
    if (!connections.empty()) state["connections"] = Value(std::move(connections));
    return Value(D{{"key", Value(key)}, {"class", Value(className)}, {"state", Value(std::move(state))}});
}

// A connection names its ends by patch key and port key. Both patches have to be nodes of the same
// list as the connection, as in the compositions built below.
Value connection(const std::string &from, const std::string &fromPort, const std::string &to, const std::string &toPort) {
    return Value(D{{"sourceNode", Value(from)},
                   {"sourcePort", Value(fromPort)},
                   {"destinationNode", Value(to)},
                   {"destinationPort", Value(toPort)}});
}

// The root is a QCPatch like any macro. Nodes and connections are written even when empty,
// published ports when given. The keys of the connections dictionary just name the connections.
Value composition(A nodes, D connections = {}, A publishedInputs = {}, A publishedOutputs = {}) {
    D state{{"nodes", Value(std::move(nodes))}, {"connections", Value(std::move(connections))}};
    if (!publishedInputs.empty()) state["publishedInputPorts"] = Value(std::move(publishedInputs));
    if (!publishedOutputs.empty()) state["publishedOutputPorts"] = Value(std::move(publishedOutputs));
    return Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")}, {"state", Value(std::move(state))}})}});
}

// Publishes a port of an inner node under a key of the composition. Tests then use that key with
// setValue, valueForOutputKey or imageForOutputKey.
Value published(const std::string &key, const std::string &node, const std::string &port) {
    return Value(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value(port)}});
}

// Blue everywhere, a red sprite of 0.5 x 0.5 units at (0.25, 0).
Value clearAndSprite() {
    // The clear stands before the sprite because nodes draw in this order; the other way round it
    // would wipe the sprite out.
    return composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
                         patch("Sprite_1", "QCSprite",
                               D{{"inputX", Value(0.25)},
                                 {"inputWidth", Value(0.5)},
                                 {"inputHeight", Value(0.5)},
                                 {"inputColor", color(1, 0, 0)}})});
}

using RGBA = std::array<int, 4>;

// Fixture for the tests that draw. Each test gets a GL context of its own, builds a renderer from
// a dictionary, takes the context's lock, makes a target and then calls draw.
class QCDrawing : public testing::Test {
  protected:
    void SetUp() override {
        context = GLContext::create(&error);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can dereference
        // the context without a check.
        ASSERT_TRUE(context) << error;
    }

    // A composition that does not load is reported here with its error text and gives null, so
    // callers still have to assert on the result before using it.
    std::shared_ptr<QCRenderer> renderer(const Value &file) {
        QCComposition::Ptr loaded = QCComposition::compositionWithDictionary(file, &error);
        EXPECT_TRUE(loaded) << error;
        return loaded ? std::make_shared<QCRenderer>(loaded, context) : nullptr;
    }

    // Renders into a target of the size (viewport over it, identity matrices) and reads it back.
    std::vector<uint8_t> draw(QCRenderer &renderer, test::GLTarget &target, double time = 0) {
        // The viewport and both matrices are set anew for each call, so nothing an earlier frame
        // or test step left there shifts the picture. With identity matrices x spans -1 to 1 over
        // the target's width. GL calls need the context current, so the caller holds the lock and
        // keeps the target alive.
        glViewport(0, 0, target.width(), target.height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // A failed render is recorded but does not stop the read, so the pixel checks that follow
        // still tell what was drawn.
        EXPECT_TRUE(renderer.renderAtTime(time, Value(D{})));
        return target.read();
    }

    // Pixels are four bytes each in rows without padding, and row 0 is the bottom one, as OpenGL
    // reads them. A larger y is therefore higher in the picture; snapshots and bitmaps further
    // down count from the top instead.
    static RGBA at(const std::vector<uint8_t> &pixels, int width, int x, int y) {
        const uint8_t *p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Compares component by component, so a failure names the place and which of red, green, blue
    // or alpha is off. A tolerance of 0 asks for exact bytes.
    static void expectNear(const RGBA &got, const RGBA &expected, int tolerance, const std::string &where) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[size_t(i)], expected[size_t(i)], tolerance) << where << " component " << i;
    }

    std::string error;
    std::shared_ptr<GLContext> context;
};

TEST_F(QCDrawing, AClearUnderASpriteFillsTheSpritesRectangleAtFullHD) {
    auto drawn = renderer(clearAndSprite());
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(1920, 1080);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    // x from 0 to 0.5 of -1 ... 1 is columns 960 to 1439; y from -0.25 to 0.25
    // of -0.5625 ... 0.5625 is rows 300 to 779.
    size_t wrong = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            // Both ends are inclusive: 960 to 1439 and 300 to 779 are 480 pixels each. Every pixel
            // is compared exactly, so an edge off by a single row or column fails.
            const bool inside = x >= 960 && x <= 1439 && y >= 300 && y <= 779;
            const RGBA expected = inside ? RGBA{255, 0, 0, 255} : RGBA{0, 0, 255, 255};
            // The count goes up for a wrong pixel only, because the comparison comes first. The
            // first five are reported one by one and the rest are merely counted, which keeps a
            // wholly wrong picture from giving two million messages.
            if (at(pixels, 1920, x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is not " << (inside ? "red" : "blue");
        }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(QCDrawing, TheCallersGLStateIsLeftAsFound) {
    auto drawn = renderer(clearAndSprite());
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 36);
    target.setUpProjection();
    // These values differ from OpenGL's defaults (culling off, clear colour zero, current colour
    // white), so a renderer that reset the state to defaults instead of restoring it would be
    // caught.
    glEnable(GL_CULL_FACE);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    GLfloat projectionBefore[16], projectionAfter[16], clearAfter[4], colorAfter[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    // Rendered directly and not through draw, which would load identity matrices and so replace
    // the projection this test compares.
    EXPECT_TRUE(drawn->renderAtTime(0, Value(D{})));
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearAfter);
    glGetFloatv(GL_CURRENT_COLOR, colorAfter);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Blending and texturing were off before the render and must be off after it, even though
    // drawing a sprite may switch them on.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(std::vector<float>(projectionBefore, projectionBefore + 16), std::vector<float>(projectionAfter, projectionAfter + 16));
    EXPECT_FLOAT_EQ(clearAfter[0], 0.25f);
    EXPECT_FLOAT_EQ(clearAfter[2], 0.75f);
    EXPECT_FLOAT_EQ(colorAfter[3], 0.5f);
    // The matrix mode counts as state too: were it left on GL_PROJECTION, the caller's next matrix
    // calls would change the wrong matrix without any error.
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A render in image of 64 x 32 with a green sprite over its left half, drawn
// by a billboard one unit wide (so half a unit high) blended over blue.
Value renderInImageOnBillboard(int64_t width, int64_t height) {
    // The image is 2 units wide and, at 64 x 32, 1 unit high. A sprite 1 unit square centred at x
    // -0.5 thus covers x from -1 to 0 over the full height, the left half exactly, and the right
    // half stays transparent.
    const Value inner = patch("Sprite_1", "QCSprite",
                              D{{"inputX", Value(-0.5)},
                                {"inputWidth", Value(1.0)},
                                {"inputHeight", Value(1.0)},
                                {"inputColor", color(0, 1, 0)}});
    // The billboard comes first: it pulls the image, which renders on demand.
    return composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
                         patch("Billboard_1", "QCBillboard", D{{"inputWidth", Value(1.0)}, {"inputBlending", Value(1)}}),
                         patch("RenderInImage_1", "QCRenderInImage",
                               D{{"inputWidth", Value(width)}, {"inputHeight", Value(height)}},
                               D{{"width", Value(width)}, {"height", Value(height)}, {"target", Value("GL_TEXTURE_RECTANGLE_EXT")},
                                 {"pixelFormat", Value("RGBA8")}},
                               A{inner}),
                         patch("Dimensions_1", "QCImageDimensions")},
                       D{{"connection_1", connection("RenderInImage_1", "outputImage", "Billboard_1", "inputImage")},
                         {"connection_2", connection("RenderInImage_1", "outputImage", "Dimensions_1", "inputImage")}},
                       A{}, A{published("wide", "Dimensions_1", "outputPixelsWide")});
}

TEST_F(QCDrawing, ARenderInImageDrawnByABillboardShowsItsNodes) {
    auto drawn = renderer(renderInImageOnBillboard(64, 32));
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(128, 128);
    // The second frame, at time 1, has to look like the first, which covers a render in image
    // whose texture already exists from the frame before.
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<uint8_t> pixels = draw(*drawn, target, frame);
        // The billboard covers x 32 ... 96 and y 48 ... 80; the image's left half is green.
        expectNear(at(pixels, 128, 40, 64), {0, 255, 0, 255}, 2, "left half of the image");
        // The billboard begins at row 48 and the green ends at column 64, so this point lies two
        // pixels inside both edges and shows that the image fills its half up to them.
        expectNear(at(pixels, 128, 62, 50), {0, 255, 0, 255}, 2, "left half near the middle");
        // Inside the billboard, but the image has nothing there. Blending lets the blue clear
        // colour through; without it the texture's transparent texels would replace the blue.
        expectNear(at(pixels, 128, 88, 64), {0, 0, 255, 255}, 2, "transparent right half");
        expectNear(at(pixels, 128, 40, 44), {0, 0, 255, 255}, 2, "below the billboard");
        expectNear(at(pixels, 128, 40, 84), {0, 0, 255, 255}, 2, "above the billboard");
        expectNear(at(pixels, 128, 20, 64), {0, 0, 255, 255}, 2, "left of the billboard");
    }
    // The dimensions patch hangs on the same image output as the billboard, so one image feeds two
    // consumers and its width arrives as an integer.
    EXPECT_EQ(drawn->valueForOutputKey("wide"), Value(int64_t(64)));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QCDrawing, AThreeDTransformationMovesAndScalesWhatItsNodesDrawTurned) {
    // A red sprite of 0.5 x 0.25 units at x 0.5, turned on end (0.25 x 0.5), then squeezed to half
    // its width about the origin and moved up by 0.25: 0.125 x 0.5 units centred at (0.25, 0.25).
    const Value sprite = patch("Sprite_1", "QCSprite",
                               D{{"inputX", Value(0.5)},
                                 {"inputWidth", Value(0.5)},
                                 {"inputHeight", Value(0.25)},
                                 {"inputRZ", Value(90.0)},
                                 {"inputColor", color(1, 0, 0)}});
    // The sprite inside the macro goes through the macro's scale and translation, while Sprite_2
    // comes after it at the top level. Drawing the second one shows whether the macro's matrices
    // were taken back.
    auto drawn = renderer(composition(
        A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
          patch("Transformation_1", "QC3DTransformation",
                D{{"inputScaleX", Value(0.5)}, {"inputTranslationY", Value(0.25)}}, {}, A{sprite}),
          patch("Sprite_2", "QCSprite",
                D{{"inputX", Value(-0.5)},
                  {"inputWidth", Value(0.25)},
                  {"inputHeight", Value(0.25)},
                  {"inputColor", color(0, 1, 0)}})}));
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(128, 128);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    // 64 pixels a unit: columns 76 to 83, rows 64 to 95 from the bottom.
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // The centre (0.25, 0.25) falls on pixel 64 + 0.25 * 64 = 80 both ways. A width of 0.125 units
    // is 8 pixels and a height of 0.5 units is 32, which gives the columns and rows above.
    expectNear(at(pixels, 128, 80, 80), red, 2, "the middle");
    // The corner points show the quarter turn: unturned, the sprite would be wider than it is high
    // and these rows would be blue.
    expectNear(at(pixels, 128, 77, 66), red, 2, "near its bottom-left corner");
    expectNear(at(pixels, 128, 82, 93), red, 2, "near its top-right corner");
    // The four blue points lie two or three pixels outside the edges, so a sprite that is too
    // large or out of place by more than that is noticed.
    expectNear(at(pixels, 128, 73, 80), blue, 2, "left of it");
    expectNear(at(pixels, 128, 86, 80), blue, 2, "right of it");
    expectNear(at(pixels, 128, 80, 61), blue, 2, "below it");
    expectNear(at(pixels, 128, 80, 98), blue, 2, "above it");
    // After the macro the matrices are as before: the sprite after it, 0.25 units square at (-0.5, 0), is
    // drawn unmoved.
    expectNear(at(pixels, 128, 25, 57), {0, 255, 0, 255}, 2, "the next sprite's bottom-left corner");
    // Sprite_2 is 16 pixels square around (32, 64), so it covers columns 24 to 39 and rows 56 to
    // 71. The two points checked are one pixel inside opposite corners.
    expectNear(at(pixels, 128, 38, 70), {0, 255, 0, 255}, 2, "the next sprite's top-right corner");
    expectNear(at(pixels, 128, 42, 64), blue, 2, "right of the next sprite");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QCDrawing, ARenderInImageOfSizeZeroOrAboveTheLargestTextureGivesNoImageAndNoGLError) {
    // Zero has no texture at all, and 1 << 20 is 1048576 texels, beyond the largest side the
    // context can give. Both have to end as "no image" and not as a failed GL call.
    for (const int64_t width : {int64_t(0), int64_t(1) << 20}) {
        // The capture is made anew for each width, so the count below belongs to this width alone.
        LogCapture log;
        auto drawn = renderer(renderInImageOnBillboard(width, 32));
        ASSERT_TRUE(drawn);
        GLContext::Lock lock(*context);
        test::GLTarget target(128, 128);
        const std::vector<uint8_t> pixels = draw(*drawn, target);
        // Without an image the billboard is a plain white square.
        expectNear(at(pixels, 128, 40, 64), {255, 255, 255, 255}, 0, "no image, width " + std::to_string(width));
        // The dimensions patch answers 0 when no image reaches it, so the output still has an
        // integer value.
        EXPECT_EQ(drawn->valueForOutputKey("wide"), Value(int64_t(0)));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The renderer logs GL errors raised by a patch and clears them, as the test with the
        // faulty patch shows. An error could therefore be gone before glGetError is asked, and the
        // log has to be checked as well.
        EXPECT_EQ(log.count("OpenGL error"), 0u) << log.text();
    }
}

// A 16 x 16 PNG: the left half opaque red, the right half red at alpha 128.
Value::Data halfTransparentPNG() {
    // The vector starts at zero, so green and blue stay 0 and just red and alpha are set below.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t *p = &rgba[size_t(y * 16 + x) * 4];
            // Alpha is straight: red stays 255 in the half-transparent part too. Multiplying by
            // alpha is left to whoever loads or draws the image.
            p[0] = 255;
            p[3] = x < 8 ? 255 : 128;
        }
    const auto png = media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), 16, 16, 16 * 4);
    EXPECT_TRUE(png);
    // A failed encoding has been recorded by the expectation above, and the empty data lets the
    // calling test go on without dereferencing nothing.
    return png ? Value::Data(png->begin(), png->end()) : Value::Data{};
}

// On a square target 2 x 2 units are the whole picture, so every pixel shows the image blended
// over blue. The image goes in as the bytes of a file, which the sprite's port has to decode.
Value spriteWithImage(const Value::Data &image) {
    return composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
                         patch("Sprite_1", "QCSprite",
                               D{{"inputWidth", Value(2.0)},
                                 {"inputHeight", Value(2.0)},
                                 {"inputBlending", Value(1)},
                                 {"inputImage", Value(image)}})});
}

TEST_F(QCDrawing, APNGWithAlphaStoredInTheFileBlendsOverTheClearColour) {
    auto drawn = renderer(spriteWithImage(halfTransparentPNG()));
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 64);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    expectNear(at(pixels, 64, 10, 32), {255, 0, 0, 255}, 2, "opaque half");
    // Alpha 128 of 255 leaves 128 of the red and lets 255 - 128 = 127 of the blue through. Red
    // would stay at 255 if the colour were taken as already multiplied by its alpha.
    expectNear(at(pixels, 64, 54, 32), {128, 0, 127, 255}, 3, "half-transparent half");
}

TEST_F(QCDrawing, AnImageLargerThanTheLargestTextureSideIsRefusedWithALogLine) {
    // The picture's sides are 16, above this limit of 8. The limit is set before the renderer
    // exists so that it holds from the first upload on.
    context->limitMaxTextureSize(8);
    LogCapture log;
    auto drawn = renderer(spriteWithImage(halfTransparentPNG()));
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 64);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    // Untextured, the sprite is its plain white colour.
    expectNear(at(pixels, 64, 54, 32), {255, 255, 255, 255}, 0, "no image");
    EXPECT_EQ(log.count("The image of port inputImage of Sprite_1 was refused"), 1u) << log.text();
    // A second frame meets the same data again. The count stays at 1, so a refused image neither
    // costs a decode nor adds a log line in each frame.
    draw(*drawn, target);
    EXPECT_EQ(log.count("was refused"), 1u) << "the data is tried once";
    context->limitMaxTextureSize(0);
}

TEST_F(QCDrawing, ImagesConvertBetweenBufferTextureAndProvider) {
    GLContext::Lock lock(*context);
    // A 2 x 2 buffer in ARGB bytes, top row red then green, bottom row blue then white.
    const uint8_t argb[] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    // Set by the callback given to withBuffer. The image borrows the bytes, so the array has to
    // stay alive until this turns true.
    bool released = false;
    {
        // The descriptor gives the bytes, width 2, height 2 and 8 bytes a row, which is two pixels
        // of four bytes.
        QCImage::Ptr image = QCImage::withBuffer({argb, 2, 2, 8, QCImage::PixelFormat::ARGB8}, [&] { released = true; });
        ASSERT_TRUE(image);
        const QCImage::Texture *texture = image->lockTexture(*context);
        ASSERT_TRUE(texture);
        // The buffer starts with the top row, whereas OpenGL takes the first row of a texture as
        // the bottom one. The flag tells whoever draws the texture to turn it over.
        EXPECT_TRUE(texture->flipped);
        // A provider drawing the texture back, read back into memory, top row first, BGRA.
        QCImage::Ptr drawn = QCImage::withProvider(2, 2, [&](int32_t, int32_t, int32_t, int32_t) {
            // The provider runs in the middle of someone else's drawing, so it pushes the
            // projection before putting in its own of 1 x 1 units and pops it at the end.
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glOrtho(0, 1, 0, 1, -1, 1);
            // Binding comes first because the filter settings below apply to whichever texture is
            // bound.
            image->bindTexture(*context);
            // Nearest sampling gives each of the four pixels one texel's colour unmixed, which the
            // exact byte comparison below depends on.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // The current colour multiplies the texture, so anything but white would tint the
            // result.
            glColor4f(1, 1, 1, 1);
            test::drawQuad(1, 1, 1, 1);
            image->unbindTexture();
            // The mode is selected again because glPopMatrix acts on the current stack, and the
            // drawing in between may have chosen another one.
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            return true;
        });
        ASSERT_TRUE(drawn);
        const QCImage::Buffer *buffer = drawn->lockBuffer(*context);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->rowBytes, 8u);
        const std::vector<uint8_t> bgra(buffer->bytes, buffer->bytes + 16);
        // The first pixel goes in as A, R, G, B = 255, 255, 0, 0 and comes out as B, G, R, A = 0,
        // 0, 255, 255. The order of the pixels is unchanged, so the two flips, into the texture
        // and back out, cancel.
        EXPECT_EQ(bgra, (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}));
        // Making a texture from the buffer does not end the loan; the bytes are given back when
        // the last reference to the image goes at the end of this block.
        EXPECT_FALSE(released);
    }
    EXPECT_TRUE(released);
    // A '2vuy' texture is half the picture's width in texels and is not read back.
    QCImage::Ptr yuv = QCImage::withTexture({1, GL_TEXTURE_2D, false, 960, 1080, QCImage::k2vuyTextureFormat}, 1920, 1080);
    ASSERT_TRUE(yuv);
    // The size reported is the picture's, given separately, and not the 960 texels of the texture.
    EXPECT_EQ(yuv->pixelsWide(), 1920);
    EXPECT_FALSE(yuv->lockBuffer(*context));
}

// A patch that makes a GL error, for the renderer's report.
class FaultyPatch : public QCPatch {
  public:
    FaultyPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        // A consumer is run for its effect and not because another patch pulls its outputs, so
        // this patch executes without any connection.
        setModes(QCExecutionMode::Consumer, QCTimeMode::None);
    }
    bool usesGL() const override { return true; }

  protected:
    bool execute(double) override {
        // 0xFFFF names no capability, so OpenGL records GL_INVALID_ENUM and changes nothing else.
        glEnable(0xFFFF);
        // The patch reports success, so the error shows up in OpenGL's error flag alone and the
        // renderer has to look for it there.
        return true;
    }
};

TEST_F(QCDrawing, AGLErrorInAPatchIsLoggedWithItsKeyAndTheFrameGoesOn) {
    // The registry is shared by the whole process, and the class has to be in it before the
    // composition below is loaded, since loading looks classes up by name.
    QCPatchRegistry::shared().registerClass({"TestFaultyPatch", "Faulty", QCExecutionMode::Consumer, QCTimeMode::None,
                                             [](const Value &state) { return std::make_unique<FaultyPatch>("TestFaultyPatch", state); }});
    Value file = clearAndSprite();
    // Walks down to the root patch's nodes by reference, so the insertion changes the file itself
    // and not a copy.
    Value::Array &nodes = *(*(*file.dictionary())["rootPatch"].dictionary())["state"].dictionary()->at("nodes").array();
    // Placed between the clear and the sprite, so that there is a patch after the fault whose
    // drawing can prove that the frame went on.
    nodes.insert(nodes.begin() + 1, patch("Faulty_7", "TestFaultyPatch"));
    LogCapture log;
    auto drawn = renderer(file);
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 36);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    // 0x0500 is GL_INVALID_ENUM. One frame gives exactly one line, and it carries the key of the
    // node, not its class.
    EXPECT_EQ(log.count("OpenGL error 0x0500 in patch Faulty_7"), 1u) << log.text();
    // At 32 pixels a unit the sprite is 16 pixels square, centred on x = 32 + 0.25 * 32 = 40 and y
    // = 18, the point read here.
    expectNear(at(pixels, 64, 40, 18), {255, 0, 0, 255}, 0, "the sprite after the fault");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QCDrawing, WithoutAContextNothingDraws) {
    QCComposition::Ptr loaded = QCComposition::compositionWithDictionary(clearAndSprite());
    ASSERT_TRUE(loaded);
    // No context is passed, so the renderer just evaluates, and the test needs neither a lock nor
    // a target.
    QCRenderer evaluating(loaded);
    // Leaving out the drawing patches is not a failure: the frame still counts as rendered.
    EXPECT_TRUE(evaluating.renderAtTime(0, Value(D{})));
    // The sprite is loaded and can be found by its key, but it was not executed.
    EXPECT_EQ(loaded->rootPatch().nodeForKey("Sprite_1")->executions(), 0u);
    EXPECT_FALSE(evaluating.snapshot());
}

// What a composition's drawing asks of the frame follows from every patch
// that can run, those of nested macros too: patches that compute or read the
// viewport ask for nothing, a patch that draws keeps the safe side.
TEST_F(QCDrawing, DepthAndFieldNeedsComeFromEveryPatchThatCanRun) {
    // A function and not a constant, because the helpers take their arrays by value and two of the
    // cases need the same nodes.
    const auto dimensions = [] {
        return A{patch("Dimensions", "QCRenderingDimensions"),
                 patch("Half", "QCExpression", {}, D{{"expression", Value("frame / 2")}})};
    };
    // The expression's variable "frame" is an input port of that name, so the connection feeds the
    // viewport's width into it.
    const D toHalf{{"connection_1", connection("Dimensions", "outputWidth", "Half", "frame")}};
    struct Case {
        const char *name;
        Value file;
        // In these cases the two answers are opposites: a composition that may draw needs depth or
        // stencil and cannot promise that both fields look alike.
        bool depthOrStencil, fieldsAlike;
    };
    const Case cases[] = {
        {"computing only", composition(dimensions(), toHalf), false, true},
        {"computing in a macro", composition(A{patch("Macro", "QCPatch", {}, {}, dimensions(), toHalf)}),
         false, true},
        {"an unknown class never runs", composition(A{patch("Unknown", "NoSuchPatchClass")}), false, true},
        {"drawing", clearAndSprite(), true, false},
        {"drawing in a macro",
         composition(A{patch("Macro", "QCPatch", {}, {}, A{patch("Sprite_1", "QCSprite")})}), true, false},
    };
    for (const Case &c : cases) {
        // Puts the case's name into any failure message within this round, as the checks are the
        // same lines for all cases.
        SCOPED_TRACE(c.name);
        auto drawing = renderer(c.file);
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->usesDepthOrStencil(), c.depthOrStencil);
        EXPECT_EQ(drawing->drawsBothFieldsAlike(), c.fieldsAlike);
    }
    // Without a context nothing draws, so nothing asks for depth.
    QCRenderer evaluating(QCComposition::compositionWithDictionary(clearAndSprite()));
    EXPECT_FALSE(evaluating.usesDepthOrStencil());
}

TEST_F(QCDrawing, TheSnapshotIsThePictureJustDrawnUpright) {
    // The sprite fills the top half only.
    Value file = composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
                               patch("Sprite_1", "QCSprite",
                                     D{{"inputY", Value(0.25)}, {"inputWidth", Value(2.0)}, {"inputHeight", Value(0.5)},
                                       {"inputColor", color(1, 0, 0)}})});
    auto drawn = renderer(file);
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(32, 16);
    draw(*drawn, target);
    // The snapshot is taken right after draw, while the lock is held and the target still exists,
    // because it shows what that frame left there.
    const std::optional<Image> picture = drawn->snapshot();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 32);
    ASSERT_EQ(picture->height, 16);
    // BGRA, row 0 at the top.
    EXPECT_EQ(std::vector<uint8_t>(picture->bgra.begin(), picture->bgra.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Row 15 is the last of 16, so this is the byte offset of its first pixel, 15 * 32 * 4 = 1920.
    // It has to be blue, which tells an upright picture from a flipped one.
    const size_t bottom = size_t(15 * 32) * 4;
    EXPECT_EQ(std::vector<uint8_t>(picture->bgra.begin() + long(bottom), picture->bgra.begin() + long(bottom) + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
}

// ---- image filters ---------------------------------------------------------------------------

// 16 x 16, opaque: the left half red, the right half green.
Value::Data redGreenPNG() {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t *p = &rgba[size_t(y * 16 + x) * 4];
            // Picks the red byte for columns 0 to 7 and the green one for 8 to 15; the other
            // colour bytes keep their zero.
            p[x < 8 ? 0 : 1] = 255;
            p[3] = 255;
        }
    const auto png = media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), 16, 16, 16 * 4);
    EXPECT_TRUE(png);
    return png ? Value::Data(png->begin(), png->end()) : Value::Data{};
}

// Fixture for the shipped filters. It loads a filter by name, sets its inputs, renders one frame
// and reads the output image from the published port, so the target's own pixels play no part.
class QCImageFilter : public QCDrawing {
  protected:
    // The filter composition of the name run on the red and green picture; its output as R, G, B, A rows, top first.
    std::vector<RGBA> filtered(const std::string &name, const std::vector<std::pair<std::string, Value>> &inputs) {
        const auto found = QCCompositionRepository::compositionWithName(name);
        EXPECT_TRUE(found) << name;
        // Failures end in an empty vector. The tests therefore check for 16 * 16 = 256 pixels
        // before they index into it.
        if (!found) return {};
        auto drawn = renderer(found->dictionary);
        if (!drawn) return {};
        // The inputs are set before the frame is drawn, as the output image follows from the
        // values the ports hold at that time. A key the filter does not publish makes setValue
        // false and fails the test.
        EXPECT_TRUE(drawn->setValue(Value(redGreenPNG()), "inputImage"));
        for (const auto &[key, value] : inputs) EXPECT_TRUE(drawn->setValue(value, key)) << key;
        GLContext::Lock lock(*context);
        test::GLTarget target(16, 16);
        draw(*drawn, target);
        const QCImage::Ptr image = drawn->imageForOutputKey("outputImage");
        EXPECT_TRUE(image) << name;
        const QCImage::Buffer *buffer = image ? image->lockBuffer(*context) : nullptr;
        if (!buffer) return {};
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<RGBA> pixels;
        for (int y = 0; y < buffer->height; ++y)
            for (int x = 0; x < buffer->width; ++x) {
                // Rows are stepped by rowBytes and not by width * 4, since a buffer may pad its
                // rows.
                const uint8_t *p = buffer->bytes + size_t(y) * buffer->rowBytes + size_t(x) * 4;
                // The buffer is B, G, R, A, so the first and third bytes change places.
                pixels.push_back({p[2], p[1], p[0], p[3]});
            }
        return pixels;
    }
};

TEST_F(QCImageFilter, GaussianBlurMixesTheHalvesNearTheirBorderOnly) {
    const std::vector<RGBA> pixels = filtered("Gaussian Blur", {{"inputRadius", Value(4.0)}});
    ASSERT_EQ(pixels.size(), 256u);
    // Row 8 is in the middle of the picture. Column 7 is the last red one before the border,
    // column 0 the red one farthest from it.
    const RGBA border = pixels[8 * 16 + 7], far = pixels[8 * 16 + 0];
    EXPECT_GT(border[0], 60);
    EXPECT_GT(border[1], 60) << "green has spread into the red half";
    // The bounds are loose on purpose of the check: the far column must stay mostly red, with a
    // little green allowed from the tail of the blur.
    EXPECT_GT(far[0], 200);
    EXPECT_LT(far[1], 30);
    EXPECT_EQ(border[3], 255);
}

TEST_F(QCImageFilter, ColorControlsWithoutSaturationGivesGrey) {
    const std::vector<RGBA> pixels = filtered("Color Controls", {{"inputSaturation", Value(0.0)}});
    ASSERT_EQ(pixels.size(), 256u);
    // Column 2 lies in the red half and column 13 in the green one, both well away from the
    // border.
    for (const RGBA &pixel : {pixels[8 * 16 + 2], pixels[8 * 16 + 13]}) {
        EXPECT_NEAR(pixel[0], pixel[1], 1);
        EXPECT_NEAR(pixel[1], pixel[2], 1);
        // Black would also have three equal components, so the grey must be visibly above it.
        EXPECT_GT(pixel[0], 20);
    }
    // Green is brighter than red, and stays so in grey.
    EXPECT_GT(pixels[8 * 16 + 13][0], pixels[8 * 16 + 2][0] + 50);
}

TEST_F(QCImageFilter, MonochromeTintsTheLuminance) {
    const std::vector<RGBA> pixels = filtered("Monochrome", {{"inputColor", color(1, 0.5, 0)}, {"inputIntensity", Value(1.0)}});
    ASSERT_EQ(pixels.size(), 256u);
    // Red's luminance is 0.2125, green's 0.7154, each times the tint.
    expectNear(pixels[8 * 16 + 2], {54, 27, 0, 255}, 2, "red half");
    // 0.7154 * 255 is about 182. The tint (1, 0.5, 0) keeps it for red, halves it to 91 for green
    // and leaves no blue; the red half gives 54 and 27 in the same way.
    expectNear(pixels[8 * 16 + 13], {182, 91, 0, 255}, 2, "green half");
}

TEST(QCCompositionRepositoryTest, ListsTheShippedFiltersThenTheLibraryFolders) {
    // Gives the test a user root of its own, so the lists below hold nothing from the folders of
    // the person running it.
    test::TempRoots roots;
    const std::string user = roots.userRoot() + "/Compositions";
    ASSERT_TRUE(folders::makeFolders(user));
    // A copy of a shipped filter under a name of its own follows the protocol; a plain composition does not.
    const auto blur = QCCompositionRepository::compositionWithName("Gaussian Blur");
    ASSERT_TRUE(blur);
    ASSERT_TRUE(writePropertyListFile(user + "/Soft.qtz", blur->dictionary));
    ASSERT_TRUE(writePropertyListFile(user + "/Plain.qtz", clearAndSprite()));
    // A readable property list without a rootPatch. It appears in neither list below.
    ASSERT_TRUE(writePropertyListFile(user + "/Broken.qtz", Value(D{{"name", Value("no root")}})));
    std::vector<std::string> filters, all;
    for (const auto &entry : QCCompositionRepository::compositionsWithProtocol(kQCImageFilterProtocol)) filters.push_back(entry.name);
    for (const auto &entry : QCCompositionRepository::allCompositions()) all.push_back(entry.name);
    // The copy is listed as "Soft", after its file, although its dictionary came from "Gaussian
    // Blur". The shipped filters come first, in an order of their own.
    EXPECT_EQ(filters, (std::vector<std::string>{"Gaussian Blur", "Color Controls", "Monochrome", "Soft"}));
    // Plain comes before Soft although it was written after it, so the order of writing does not
    // decide.
    EXPECT_EQ(all, (std::vector<std::string>{"Gaussian Blur", "Color Controls", "Monochrome", "Plain", "Soft"}));
    EXPECT_EQ(QCCompositionRepository::compositionWithName("Soft")->path, user + "/Soft.qtz");
}

// ---- text ------------------------------------------------------------------------------------

TEST_F(QCDrawing, ATextImageOfHelloGrowsWithItsGlyphSize) {
    Value file = composition(A{patch("Text_1", "QCTextImage", D{{"inputString", Value("Hello")}}), patch("Dimensions_1", "QCImageDimensions")},
                             D{{"connection_1", connection("Text_1", "outputImage", "Dimensions_1", "inputImage")}},
                             A{published("size", "Text_1", "inputGlyphSize")},
                             A{published("image", "Text_1", "outputImage"), published("wide", "Dimensions_1", "outputPixelsWide"),
                               published("high", "Dimensions_1", "outputPixelsHigh")});
    auto drawn = renderer(file);
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(640, 360);
    std::vector<int64_t> wide, high;
    for (const double size : {0.05, 0.1, 0.2}) {
        // The size goes in through the published input before each frame, and the outputs read
        // after draw belong to that size.
        EXPECT_TRUE(drawn->setValue(Value(size), "size"));
        draw(*drawn, target);
        wide.push_back(drawn->valueForOutputKey("wide").toInteger());
        high.push_back(drawn->valueForOutputKey("high").toInteger());
        // Something is drawn: some pixel of the image is not transparent.
        const QCImage::Ptr image = drawn->imageForOutputKey("image");
        ASSERT_TRUE(image) << size;
        const QCImage::Buffer *buffer = image->lockBuffer(*context);
        ASSERT_TRUE(buffer);
        // One pixel with alpha above 128 is enough, and both loops stop at it. Alpha is the fourth
        // byte, hence the + 3.
        bool inked = false;
        for (int y = 0; y < buffer->height && !inked; ++y)
            for (int x = 0; x < buffer->width && !inked; ++x) inked = buffer->bytes[size_t(y) * buffer->rowBytes + size_t(x) * 4 + 3] > 128;
        EXPECT_TRUE(inked) << size;
    }
    EXPECT_GT(wide[0], 0);
    // The sizes double each time, but the test asks just for growth, because the exact extents
    // depend on the font found on the machine.
    EXPECT_LT(wide[0], wide[1]);
    EXPECT_LT(wide[1], wide[2]);
    EXPECT_LT(high[0], high[1]);
    EXPECT_LT(high[1], high[2]);
}

TEST_F(QCDrawing, TheFrameRateDisplayDrawsItsTextInTheTopLeftCorner) {
    Value file = composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 0, 1)}}), patch("FPS_1", "QCFPSDisplay", D{{"inputMode", Value(1)}})});
    auto drawn = renderer(file);
    ASSERT_TRUE(drawn);
    GLContext::Lock lock(*context);
    test::GLTarget target(320, 180);
    const std::vector<uint8_t> pixels = draw(*drawn, target);
    size_t topLeft = 0, bottomRight = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            // The background is black, so a red value of 100 or more marks a pixel of the text and
            // the faint edges of glyphs are passed over.
            if (at(pixels, 320, x, y)[0] < 100) continue;
            // Rows count from the bottom, so y >= 90 is the upper half. The second counter takes
            // bright pixels from all three other quarters, and it must stay at 0.
            if (x < 160 && y >= 90) ++topLeft;
            else ++bottomRight;
        }
    EXPECT_GT(topLeft, 20u);
    EXPECT_EQ(bottomRight, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- offline renderer ------------------------------------------------------------------------

class QCOffline : public testing::Test {
  protected:
    // Every call writes to the same file name, so a second composition in one test replaces the
    // first.
    std::string write(const Value &file) {
        const std::string path = folder.file("Composition.qtz");
        EXPECT_TRUE(writePropertyListFile(path, file));
        return path;
    }
    test::TempFolder folder;
};

TEST_F(QCOffline, SidesBelowSixteenOrAnEmptyPathGiveNoRenderer) {
    const std::string path = write(clearAndSprite());
    LogCapture log;
    EXPECT_FALSE(QCOfflineRenderer::create(path, 15, 100));
    EXPECT_FALSE(QCOfflineRenderer::create(path, 100, 15));
    EXPECT_FALSE(QCOfflineRenderer::create("", 100, 100));
    // A bad size or an empty path is turned down without a word in the log, unlike a file that is
    // no composition, which is logged in a test below.
    EXPECT_EQ(log.text(), "");
    // 16 itself is allowed, so the refusals above come from the size and not from the file.
    EXPECT_TRUE(QCOfflineRenderer::create(path, 16, 16));
}

TEST_F(QCOffline, ScratchRowsAreTheSmallestMultipleOfSixtyFourNotBelowTheRow) {
    // 1000 pixels are 4000 bytes, which is 62.5 times 64, so the row goes up to 63 * 64 = 4032. A
    // width of 16 is 64 bytes and stays, while 17 is 68 and needs 128.
    EXPECT_EQ(QCOfflineRenderer::rowBytesForWidth(1000), 4032u);
    EXPECT_EQ(QCOfflineRenderer::rowBytesForWidth(16), 64u);
    EXPECT_EQ(QCOfflineRenderer::rowBytesForWidth(17), 128u);
    auto renderer = QCOfflineRenderer::create(write(clearAndSprite()), 1000, 20);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->scratchBufferRowBytes(), 4032u);
}

TEST_F(QCOffline, TheTopRowOfTheBitmapShowsTheTopOfTheComposition) {
    // Red over the top half, blue below, 1000 wide so that scratch rows are padded.
    Value file = composition(A{patch("Clear_1", "QCClear", D{{"inputColor", color(0, 0, 1)}}),
                               patch("Sprite_1", "QCSprite",
                                     D{{"inputY", Value(0.025)}, {"inputWidth", Value(2.0)}, {"inputHeight", Value(0.05)},
                                       {"inputColor", color(1, 0, 0)}})});
    // At 500 pixels a unit the height of 50 is 0.1 units. The sprite, 0.05 high around y 0.025,
    // reaches from the middle to the top edge, which is 25 rows.
    auto renderer = QCOfflineRenderer::create(write(file), 1000, 50);
    ASSERT_TRUE(renderer);
    const std::optional<Image> picture = renderer->bitmapImageForTime(0);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 1000);
    ASSERT_EQ(picture->height, 50);
    // The picture's rows are packed at 4000 bytes, so the 32 bytes of padding in each scratch row
    // must have been dropped in copying.
    ASSERT_EQ(picture->bgra.size(), 1000u * 50u * 4u);
    auto pixel = [&](int x, int y) {
        const uint8_t *p = picture->bgra.data() + (size_t(y) * 1000 + size_t(x)) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    // The first, middle and last columns are read because padding left in the copy would shift
    // each row further than the one before.
    for (const int x : {0, 500, 999}) {
        EXPECT_EQ(pixel(x, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << x;
        // Rows 24 and 25 are the two sides of the border between red and blue, so a picture that
        // is off by one row fails.
        EXPECT_EQ(pixel(x, 24), (std::vector<uint8_t>{0, 0, 255, 255})) << x;
        EXPECT_EQ(pixel(x, 25), (std::vector<uint8_t>{255, 0, 0, 255})) << x;
        EXPECT_EQ(pixel(x, 49), (std::vector<uint8_t>{255, 0, 0, 255})) << x;
    }
}

TEST_F(QCOffline, InputsAndOutputsPassThroughTheRenderer) {
    Value file = composition(A{patch("Splitter_1", "QCSplitter", {}, D{{"portClass", Value("QCNumberPort")}})}, {},
                             A{published("in", "Splitter_1", "input")}, A{published("out", "Splitter_1", "output")});
    auto renderer = QCOfflineRenderer::create(write(file), 16, 16);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->inputKeys(), std::vector<std::string>{"in"});
    EXPECT_EQ(renderer->outputKeys(), std::vector<std::string>{"out"});
    EXPECT_TRUE(renderer->setValue(Value(4.5), "in"));
    // An unknown key is answered with false, and the value set before it is untouched, as the next
    // check shows.
    EXPECT_FALSE(renderer->setValue(Value(1.0), "missing"));
    // The splitter hands its input on, so 4.5 comes back once the composition is evaluated at the
    // time given, here 0.
    EXPECT_EQ(renderer->outputValueForKey("out", 0), Value(4.5));
}

TEST_F(QCOffline, AFileThatIsNoCompositionLogsThatNoRendererCouldBeMade) {
    const std::string path = folder.file("Plain.qtz");
    // The file reads well as a property list but has no rootPatch, so it is the composition that
    // fails and not the reading.
    ASSERT_TRUE(writePropertyListFile(path, Value(D{{"name", Value("no root patch")}})));
    LogCapture log;
    EXPECT_FALSE(QCOfflineRenderer::create(path, 32, 32));
    EXPECT_EQ(log.count("Cannot create QCRenderer"), 1u) << log.text();
}

// ---- the provider ----------------------------------------------------------------------------

TEST(QCRendererProviderTest, EveryCompositionGetsARendererAndAnythingElseNone) {
    test::TempFolder folder;
    std::string error;
    auto context = GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    const std::string good = folder.file("Good.qtz"), plain = folder.file("Plain.qtz");
    ASSERT_TRUE(writePropertyListFile(good, clearAndSprite()));
    ASSERT_TRUE(writePropertyListFile(plain, Value(D{{"name", Value("x")}})));
    QCRendererProvider provider;
    // Three ways to end up without a renderer follow the good file: a property list that is no
    // composition, a path with no file, and further down data that is no property list.
    EXPECT_TRUE(provider.rendererForFile(good, *context));
    EXPECT_FALSE(provider.rendererForFile(plain, *context));
    EXPECT_FALSE(provider.rendererForFile(folder.file("missing.qtz"), *context));
    // The same composition as XML text, to show that data in memory is accepted like a file.
    const std::string xml = writeXMLPropertyList(clearAndSprite()).value();
    EXPECT_TRUE(provider.rendererForData(Value::Data(xml.begin(), xml.end()), *context));
    EXPECT_FALSE(provider.rendererForData(Value::Data{'x'}, *context));
    // Registered once, after whatever came before.
    QCRendererProvider::registerOnce();
    // The second call must be harmless, as several parts of a program may each ask for the
    // registration.
    QCRendererProvider::registerOnce();
    // Now the lookup goes through the shared registry instead of the provider object, which shows
    // that the registration took effect.
    EXPECT_TRUE(CompositionRendererRegistry::rendererForFile(good, *context));
}

} // namespace
