// The patches that read the host's per-frame arguments, the image loader and
// the sprite, run in real compositions on a Mesa context and read back.
#include "composer-patches/ZUVCompositionRendererPlugIns.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/media/ZUVImageFile.h"
#include "composer-patches/ZUVImageLoaderPlugIn.h"
#include "composer-patches/ZUVOutputImageProvider.h"
#include "composer-patches/ZUVQuartzComposerPlugIns.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "composer-patches/ZUVTexturedSquarePlugIn.h"
#include "composer-patches/ZUVWindowGeometry.h"
#include "platform/base/RunLoop.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;
using RGBA = std::array<int, 4>;

// The registry is shared by the whole process while SetUp() runs before each test, so the
// registration sits in the initializer of a function-local static: the first call runs it and
// later calls find it done.
void registerBundleClasses() {
    static const bool once = [] {
        for (QCPlugInClass &c : zuvQuartzComposerPlugInClasses()) registerPlugInClass(QCPatchRegistry::shared(), c);
        return true;
    }();
    (void)once;
}

// Builds the saved form of a plug-in node. Each input is wrapped in a dictionary of its own, so
// inputWidth = 2.0 ends up as ivarInputPortStates / inputWidth / value = 2.0. Inputs left out get
// no entry, which leaves the patch with its own defaults.
Value plugInNode(const std::string &key, const std::string &identifier, const D &inputs = {}) {
    D ports;
    for (const auto &[port, value] : inputs) ports[port] = Value(D{{"value", value}});
    return Value(D{{"class", Value("QCPlugInPatch")},
                   {"identifier", Value(identifier)},
                   {"key", Value(key)},
                   {"state", Value(D{{"ivarInputPortStates", Value(ports)}})}});
}

// Wraps the nodes in a root patch. The publishedOutputPorts key is written only when there is
// something to publish, so a composition without published outputs has no such key at all.
Value compositionOf(A nodes, D connections = {}, A publishedOutputs = {}) {
    D state{{"nodes", Value(std::move(nodes))}, {"connections", Value(std::move(connections))}};
    if (!publishedOutputs.empty()) state["publishedOutputPorts"] = Value(std::move(publishedOutputs));
    return Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")}, {"state", Value(std::move(state))}})}});
}

// One entry for the publishedOutputs list of compositionOf(): the node's port becomes visible on
// the root patch under the key.
Value published(const std::string &key, const std::string &node, const std::string &port) {
    return Value(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value(port)}});
}

// The R G B A pixels as a PNG file.
bool writePNG(const std::string &path, const std::vector<uint8_t> &rgba, int32_t width, int32_t height) {
    // The rows are handed over tightly packed, width * 4 bytes each; a picture 101 wide has rows
    // of 404 bytes. A failed encoding returns false before anything is written to the path.
    const auto encoded = media::encodeImageRGBA(ZUVImageFile_PNG, rgba.data(), width, height, size_t(width) * 4);
    return encoded && replaceFileContents(path, *encoded);
}

// Fixture with one GL context for each test. Renderers made in a test body share that context, and
// tests that call GL themselves hold a GLContext::Lock on it meanwhile.
class RenderPatches : public testing::Test {
  protected:
    // A failed ASSERT in SetUp() makes gtest skip the test body, so the tests may use the context
    // without checking it again.
    void SetUp() override {
        registerBundleClasses();
        context = GLContext::create(&error);
        ASSERT_TRUE(context) << error;
    }

    // Loads the composition dictionary and builds a renderer on the fixture's context. A load
    // failure is recorded without ending the test and gives nullptr, so the caller has to check
    // the result. The path stands for the file the composition came from; it is passed on only
    // when given, and relative paths inside the composition are resolved against it.
    std::shared_ptr<QCRenderer> renderer(const Value &file, const std::string &path = {}) {
        QCComposition::Ptr loaded = QCComposition::compositionWithDictionary(file, &error);
        EXPECT_TRUE(loaded) << error;
        if (!loaded) return nullptr;
        D info;
        if (!path.empty()) info[kCompositionUserInfoFileKey] = Value(path);
        return std::make_shared<QCRenderer>(loaded, context, info);
    }
    // Both casts are unchecked: the key must name an existing plug-in node and P must be the class
    // of its plug-in. The reference belongs to the renderer's node and must not outlive the
    // renderer.
    template <typename P> P &plugIn(QCRenderer &r, const std::string &key) {
        return static_cast<P &>(static_cast<QCPlugInPatch *>(r.rootPatch().nodeForKey(key))->plugIn());
    }
    // Renders over a cleared target (viewport over it, identity matrices); the pixels, top row first.
    std::vector<RGBA> draw(QCRenderer &r, test::GLTarget &target, const Value &arguments,
                           std::array<float, 4> clear = {0, 0, 1, 1}) {
        // The viewport, matrices and clear colour are set again for each draw because tests draw
        // several times and some change this state in between. The depth buffer is cleared too, so
        // anything put into it before the call is lost.
        glViewport(0, 0, target.width(), target.height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A failed render is recorded but the pixels are still read and returned, so the caller's
        // own checks run as well.
        EXPECT_TRUE(r.renderAtTime(0, arguments));
        const std::vector<uint8_t> bottomUp = target.read();
        std::vector<RGBA> pixels(size_t(target.width()) * size_t(target.height()));
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                // GL reads the bottom row first, so the rows are turned over here. With a target
                // 20 high, y = 0 takes row 19 of the data and y = 19 takes row 0.
                const uint8_t *p = &bottomUp[(size_t(target.height() - 1 - y) * size_t(target.width()) + size_t(x)) * 4];
                pixels[size_t(y) * size_t(target.width()) + size_t(x)] = {p[0], p[1], p[2], p[3]};
            }
        return pixels;
    }

    // Passed to each renderer made by renderer() and to the locks the tests take.
    std::shared_ptr<GLContext> context;
    // Receives the message both from creating the context and from loading a composition, and is
    // printed with the failed check.
    std::string error;
    test::TempFolder temp;
};

// Compares channel by channel, so a failure names the channel that is off. A tolerance of 0 asks
// for the exact colour.
void expectNear(const RGBA &got, const RGBA &expected, int tolerance, const std::string &where) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << where << " channel " << c;
}

// ---- render time ------------------------------------------------------------------------------

TEST_F(RenderPatches, RenderTimeFollowsTheHostArgumentsAndSetsNamesOnlyWhenTheyChange) {
    auto r = renderer(compositionOf(A{plugInNode("t", "ZUVRenderTimePlugIn")}));
    ASSERT_TRUE(r);
    QCPatch &node = *r->rootPatch().nodeForKey("t");
    const auto out = [&](const char *key) { return node.outputPort(key)->value(); };
    // The render time patch is a provider: a published output pulls it.
    auto &patch = plugIn<ZUVRenderTimePlugIn>(*r, "t");
    // Calls execute() directly instead of rendering, so the arguments reach the patch exactly as
    // given, including none at all, and the outputs can be read straight afterwards. The time
    // passed is 0, which keeps it apart from the clock values checked below.
    const auto run = [&](const Value &arguments) {
        QCPlugInContext ctx(static_cast<QCPlugInPatch &>(node));
        EXPECT_TRUE(patch.execute(ctx, 0, arguments));
    };

    // No arguments at all: the system time and the placeholder names.
    const double before = ZUVAbsoluteTimeGetCurrent();
    // An empty Value means the host gave no arguments, which the patch treats differently from the
    // empty dictionary further down: here the next names are One, Two, Three. The reported time
    // must lie between a clock reading taken before the call and one taken after it.
    run(Value());
    EXPECT_GE(out("outputTime").toReal(), before);
    EXPECT_LE(out("outputTime").toReal(), ZUVAbsoluteTimeGetCurrent());
    EXPECT_EQ(out("outputNextNames"), Value(A{Value("One"), Value("Two"), Value("Three")}));

    // An empty dictionary: numbers 0, names none, the fade levels kept.
    run(Value(D{{"elapsedTime", Value(5.0)}, {"opacity", Value(0.25)}, {"texture", Value(7)}}));
    EXPECT_EQ(out("outputVideoOpacity").toReal(), 0.25);
    EXPECT_TRUE(out("outputVideoActive").toBool());
    // The run before gave an opacity of 0.25 and a texture so that this one can tell what is kept
    // from what is reset: the opacity stays 0.25, while the video turns inactive because no
    // texture is given.
    run(Value(D{}));
    for (const char *key : {"outputElapsedTime", "outputAbsoluteElapsedTime", "outputRemainingTime",
                            "outputCurrentDuration", "outputPercentageElapsed"})
        EXPECT_EQ(out(key).toReal(-1), 0.0) << key;
    EXPECT_GE(out("outputTime").toReal(), before) << "without a reference time the system clock";
    EXPECT_TRUE(out("outputCurrentName").toString().empty());
    EXPECT_FALSE(out("outputVideoActive").toBool(true));
    EXPECT_EQ(out("outputVideoOpacity").toReal(), 0.25);
    // No run so far has given an alpha, so this is the level the patch starts with.
    EXPECT_EQ(out("outputVideoAlpha").toReal(), 1.0);

    // Equal next names in new arrays set the output once; a change in count or one item sets it again.
    const auto names = [](std::initializer_list<const char *> items) {
        // Builds a new array on each call. Two calls with the same items therefore share no
        // storage, and the patch can find them equal only by comparing contents.
        A list;
        for (const char *item : items) list.push_back(Value(item));
        return Value(D{{"nextNames", Value(list)}, {"currentName", Value("News")}, {"referenceTime", Value(42.0)}});
    };
    // The earlier runs may have set the names too, so the counts below are relative to this one.
    const uint64_t sets = patch.nextNamesSets();
    run(names({"A", "B"}));
    run(names({"A", "B"}));
    EXPECT_EQ(patch.nextNamesSets(), sets + 1);
    EXPECT_EQ(out("outputTime").toReal(), 42.0);
    EXPECT_EQ(out("outputCurrentName").toString(), "News");
    run(names({"A", "B", "C"}));
    run(names({"A", "X", "C"}));
    run(names({"A", "X", "C"}));
    // Counted from the start: A B sets once and its repeat does not, A B C is the second set, A X
    // C the third, and its repeat adds nothing.
    EXPECT_EQ(patch.nextNamesSets(), sets + 3);
    EXPECT_EQ(out("outputNextNames"), Value(A{Value("A"), Value("X"), Value("C")}));
}

// ---- the host's picture -------------------------------------------------------------------------

// A host texture 1 x rows: row n (from the top of the picture) has red n.
GLuint rowTexture(int rows) {
    // The row number is kept in one byte of red, so rows are distinguishable up to 256 of them.
    // The picture's top row comes first in memory.
    std::vector<uint8_t> rgba;
    for (int n = 0; n < rows; ++n) rgba.insert(rgba.end(), {uint8_t(n), 255, 0, 255});
    return test::makeTexture(GL_TEXTURE_2D, 1, rows, rgba.data());
}

TEST_F(RenderPatches, TheRendererPatchDrawsTheHostsPictureShortenedByTheOffsetAndOneRowLowerForInvertedFields) {
    // Held for the whole test, since the texture, the target and the matrices are handled with
    // direct GL calls besides the renderer's own.
    GLContext::Lock lock(*context);
    test::GLTarget target(20, 20); // 2 x 2 units: 0.1 units a row
    const GLuint texture = rowTexture(20);
    auto r = renderer(compositionOf(
        A{plugInNode("v", "ZUVCompositionRendererPatchPlugIn", D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}})}));
    ASSERT_TRUE(r);
    // This dictionary is changed step by step below, so each step inherits what the previous one
    // left in it. glCoordPerYPixel matches the target: 2 units over 20 rows is 0.1.
    D arguments{{"texture", Value(int64_t(texture))}, {"textureTarget", Value(GL_TEXTURE_2D)},
                {"textureWidth", Value(1.0)},        {"textureHeight", Value(20.0)},
                {"opacity", Value(1.0)},             {"alpha", Value(1.0)},
                {"glCoordPerYPixel", Value(0.1)}};
    // Whole: row n of the frame shows row n of the picture.
    std::vector<RGBA> px = draw(*r, target, Value(arguments));
    for (int y : {0, 7, 19}) expectNear(px[size_t(y) * 20 + 10], {y, 255, 0, 255}, 1, "row " + std::to_string(y));

    // Offset 3: three rows shorter at the top and at the bottom, the whole picture on what is left.
    arguments["textureOffset"] = Value(3.0);
    // Rows 0 to 2 and 17 to 19 keep the clear colour, leaving rows 3 to 16. The 20 picture rows
    // are squeezed into those 14, about 1.43 to a row: the middle of row 3 falls at 0.71, in
    // picture row 0, and the middle of row 16 at 19.28, in picture row 19.
    px = draw(*r, target, Value(arguments));
    for (int y : {0, 2, 17, 19}) expectNear(px[size_t(y) * 20 + 10], {0, 0, 255, 255}, 0, "uncovered row " + std::to_string(y));
    expectNear(px[3 * 20 + 10], {0, 255, 0, 255}, 1, "first row");
    expectNear(px[16 * 20 + 10], {19, 255, 0, 255}, 1, "last row");

    // Inverted fields: one row lower, a black line (with the alpha) over the uncovered row.
    arguments.erase("textureOffset");
    // The offset is removed first so that the shift seen here comes from the fields alone. Target
    // row 8 then shows picture row 7 and row 19 shows row 18; picture row 19 falls off the bottom.
    arguments["invertFields"] = Value(true);
    px = draw(*r, target, Value(arguments));
    expectNear(px[10], {0, 0, 0, 255}, 0, "black line");
    for (int y : {1, 8, 19}) expectNear(px[size_t(y) * 20 + 10], {y - 1, 255, 0, 255}, 1, "row " + std::to_string(y));

    // No texture: nothing drawn; the texture stays the host's.
    px = draw(*r, target, Value(D{{"opacity", Value(1.0)}}));
    expectNear(px[10 * 20 + 10], {0, 0, 255, 255}, 0, "nothing drawn");
    // GL still knows the name after several draws and after a frame without it, so the patch has
    // not deleted it. The test made the texture and deletes it itself.
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

// A quad covers whole pixels only when its sides lie on pixel edges along the
// window's axes and it spans the picture's size (turned half round, fragment
// centres still meet texel centres); a corner behind the eye has no place.
TEST_F(RenderPatches, QuadsCoverWholePixelsOnlyWhenAlignedAndOfThePicturesSize) {
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 32);
    // Window corners depend on the current viewport as well as on both matrices, so it has to be
    // set before zuvWindowCorners() is called.
    glViewport(0, 0, 64, 32);
    struct Case {
        const char *name;
        double shiftX, rotation, pixelsWide, pixelsHigh;
        bool covers;
    };
    // The window is 64 pixels over 2 units, or 32 pixels a unit. A shift of 2/64 is thus one whole
    // pixel and the sides stay on pixel edges, while 1/64 is half a pixel and puts them in the
    // middle of pixels.
    for (const Case &c : {Case{"the whole window", 0, 0, 64, 32, true}, Case{"another size", 0, 0, 32, 32, false},
                          Case{"one pixel over", 2.0 / 64, 0, 64, 32, true},
                          Case{"half a pixel over", 1.0 / 64, 0, 64, 32, false},
                          Case{"turned half round", 0, 180, 64, 32, true},
                          Case{"turned a quarter", 0, 90, 64, 32, false}}) {
        SCOPED_TRACE(c.name);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(c.shiftX, 0, 0);
        glRotated(c.rotation, 0, 0, 1);
        const auto corners = zuvWindowCorners(-1, -1, 1, 1, 0);
        ASSERT_TRUE(corners);
        // Corners 0 and 2 are diagonally opposite, so they are 64 columns apart in each case, even
        // after a quarter turn. That turn still fills the window, but the picture's 64 columns
        // then run along the 32 rows, which is why it does not count as covering.
        EXPECT_NEAR(std::abs((*corners)[2].x - (*corners)[0].x), 64, 1e-3);
        EXPECT_EQ(zuvCoversWholePixels(*corners, c.pixelsWide, c.pixelsHigh), c.covers);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With this projection the eye looks along negative z and w equals -z. The quad at z = 1 gets
    // w = -1, behind the eye, and has no window corners; at z = -2 it gets w = 2 and has them.
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_FALSE(zuvWindowCorners(-1, -1, 1, 1, 1));
    EXPECT_TRUE(zuvWindowCorners(-1, -1, 1, 1, -2));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

TEST_F(RenderPatches, TheRendererImageHandsOnTheHostsTextureInTheFirstFieldOnly) {
    GLContext::Lock lock(*context);
    auto r = renderer(compositionOf(A{plugInNode("i", "ZUVCompositionRendererImagePlugIn")}));
    ASSERT_TRUE(r);
    QCPort *out = r->rootPatch().nodeForKey("i")->outputPort("outputImage");
    // The plug-in is run directly through its own context, so the test decides which field each
    // call belongs to.
    auto &patch = plugIn<ZUVCompositionRendererImagePlugIn>(*r, "i");
    QCPlugInContext ctx(static_cast<QCPlugInPatch &>(*r->rootPatch().nodeForKey("i")));
    const auto imageNow = [&] { return out->image(); };
    // No texture: the transparent 256 x 256 image.
    ASSERT_TRUE(patch.execute(ctx, 0, Value(D{{"firstField", Value(true)}})));
    ASSERT_TRUE(imageNow());
    EXPECT_EQ(imageNow()->pixelsWide(), 256);
    EXPECT_EQ(imageNow()->pixelsHigh(), 256);
    // A '2vuy' picture goes on as it is, with its texel size.
    D arguments{{"firstField", Value(true)},       {"texture", Value(5)},
                {"textureTarget", Value(GL_TEXTURE_2D)}, {"textureFormat", Value(0x8A1F)},
                {"textureWidth", Value(720.0)},    {"textureHeight", Value(576.0)}};
    // The texture name 5 is just a number here; no GL texture is made for it. The test checks the
    // description that is handed on and draws nothing with it.
    ASSERT_TRUE(patch.execute(ctx, 0, Value(arguments)));
    QCImage::Ptr first = imageNow();
    const QCImage::Texture *texture = first->lockTexture(*context);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->name, 5u);
    EXPECT_EQ(texture->format, 0x8A1Fu);
    // Two pixels share one texel in this format, so 720 pixels take 360 texels, while the image
    // itself still reports 720 pixels.
    EXPECT_EQ(texture->texelsWide, 360);
    EXPECT_TRUE(texture->flipped);
    EXPECT_EQ(first->pixelsWide(), 720);
    // The second pass of the frame leaves it.
    arguments["firstField"] = Value(false);
    arguments["texture"] = Value(6);
    ASSERT_TRUE(patch.execute(ctx, 0, Value(arguments)));
    // Compares the image objects, not their contents: although the arguments now name texture 6,
    // the output port still holds the very image set in the first field.
    EXPECT_EQ(imageNow(), first);
}

TEST_F(RenderPatches, TheTransparentProviderClearsAndAnInputImageGoesOnWithoutACopy) {
    GLContext::Lock lock(*context);
    ZUVOutputImageProvider provider("sRGB");
    EXPECT_EQ(provider.imageBounds().width, 256);
    EXPECT_EQ(provider.imageColorSpace(), "sRGB");
    const QCImage::Ptr transparent = provider.image();
    const QCImage::Buffer *pixels = transparent->lockBuffer(*context);
    ASSERT_TRUE(pixels);
    // Sampling one byte in 997 keeps this short. Since 997 leaves 1 when divided by 4, successive
    // samples move through the four channels in turn, so each channel is checked, not just one.
    for (int32_t i = 0; i < 256 * 256 * 4; i += 997) EXPECT_EQ(pixels->bytes[i], 0) << i;

    auto r = renderer(compositionOf(A{plugInNode("i", "ZUVCompositionRendererImagePlugIn")}));
    QCPlugInContext ctx(static_cast<QCPlugInPatch &>(*r->rootPatch().nodeForKey("i")));
    // No input image gives no output image, rather than the transparent one.
    EXPECT_FALSE(ZUVOutputImageProviderFromInputImage::outputImageProviderWithInputImage(
        nullptr, QCPlugInContext::PixelFormat::BGRA8, ctx, true));
    // The image made below points at these bytes, so the vector is declared before the images and
    // outlives them.
    std::vector<uint8_t> bgra(4 * 4 * 4, 200);
    // Watches the input image without keeping it alive. The inner block drops the test's own
    // reference, so afterwards the image lives only as long as an output image holds on to it.
    std::weak_ptr<QCImage> input;
    QCImage::Ptr viaBuffer, viaTexture;
    {
        QCImage::Ptr image = QCImage::withBuffer({bgra.data(), 4, 4, 16, QCImage::PixelFormat::BGRA8});
        input = image;
        viaBuffer = ZUVOutputImageProviderFromInputImage::outputImageProviderWithInputImage(
            image, QCPlugInContext::PixelFormat::BGRA8, ctx, false);
        viaTexture = ZUVOutputImageProviderFromInputImage::outputImageProviderWithInputImage(
            image, QCPlugInContext::PixelFormat::BGRA8, ctx, true);
    }
    ASSERT_TRUE(viaBuffer && viaTexture);
    EXPECT_EQ(viaBuffer->lockBuffer(*context)->bytes, bgra.data()) << "the same pixels, not a copy";
    EXPECT_TRUE(input.lock()) << "kept while an output image lives";
    viaBuffer.reset();
    viaTexture.reset();
    // Both output images have to go before the input is released; a reference left behind
    // elsewhere would make this fail.
    EXPECT_FALSE(input.lock());
}

// ---- image loader -----------------------------------------------------------------------------

TEST_F(RenderPatches, TheImageLoaderPublishesTheFileAndKeepsItWhenThePathBreaks) {
    GLContext::Lock lock(*context);
    test::GLTarget target(200, 100); // 2 x 1 units
    // The width of 101 is chosen so that padding shows: 101 * 4 is 404 bytes, which is no multiple
    // of 16, and a loaded row takes 416.
    std::vector<uint8_t> rgba(101 * 50 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255;
        rgba[i + 3] = 255;
    }
    ASSERT_TRUE(writePNG(temp.file("pic.png"), rgba, 101, 50));
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the loader opens it.
    std::ofstream(temp.file("broken.png")) << "not a picture";
    // Rows are rounded up to a multiple of 16 bytes: 100 pixels need 400, which already is one,
    // and 3 pixels need 12, which becomes 16.
    EXPECT_EQ(ZUVImageLoaderPlugIn::rowBytesForWidth(100), 400u);
    EXPECT_EQ(ZUVImageLoaderPlugIn::rowBytesForWidth(3), 16u);

    // A relative path is found beside the composition's file.
    auto r = renderer(compositionOf(A{plugInNode("l", "ZUVImageLoaderPlugIn", D{{"inputPath", Value("pic.png")}})}, {},
                                    A{published("loaded", "l", "outputImageLoaded")}),
                      temp.file("show.qtz"));
    ASSERT_TRUE(r);
    QCPatch &node = *r->rootPatch().nodeForKey("l");
    const auto out = [&](const char *key) { return node.outputPort(key)->value(); };
    // The published output is what makes the renderer pull the loader. Without it nothing in this
    // composition would ask for the node's values.
    draw(*r, target, Value());
    EXPECT_TRUE(out("outputImageLoaded").toBool());
    EXPECT_EQ(out("outputPixelsWide").toInteger(), 101);
    EXPECT_EQ(out("outputPixelsHigh").toInteger(), 50);
    EXPECT_EQ(plugIn<ZUVImageLoaderPlugIn>(*r, "l").loadedRowBytes(), 416u);
    // The size in units follows from the target: 200 pixels over 2 units is 0.01 a pixel, so 101
    // by 50 pixels give 1.01 by 0.5.
    EXPECT_NEAR(out("outputWidth").toReal(), 1.01, 1e-6);
    EXPECT_NEAR(out("outputHeight").toReal(), 0.5, 1e-6);
    const QCImage::Ptr loaded = node.outputPort("outputImage")->image();
    ASSERT_TRUE(loaded);
    const QCImage::Buffer *buffer = loaded->lockBuffer(*context);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->rowBytes, 416u);
    EXPECT_EQ((std::array<int, 4>{buffer->bytes[0], buffer->bytes[1], buffer->bytes[2], buffer->bytes[3]}),
              (std::array<int, 4>{0, 0, 255, 255}))
        << "blue, green, red, alpha";

    // The paths fail in different ways: no such file, contents that are no picture, the folder
    // path, and one starting with a tilde. They are tried one after another with no good path
    // between, so the first image has to survive the whole series.
    for (const std::string &path : {temp.file("missing.png"), temp.file("broken.png"), temp.path(), std::string("~/pic.png")}) {
        node.inputPort("inputPath")->setValue(Value(path));
        draw(*r, target, Value());
        // The same image object is expected, so a reload of an equal picture would fail here too.
        EXPECT_EQ(node.outputPort("outputImage")->image(), loaded) << path;
        EXPECT_TRUE(out("outputImageLoaded").toBool()) << path;
        EXPECT_EQ(out("outputPixelsWide").toInteger(), 101) << path;
    }
}

// ---- sprite -----------------------------------------------------------------------------------

// An image of the size whose even rows (from the top) are one colour and odd rows another.
QCImage::Ptr rowsImage(int32_t width, int32_t height, RGBA even, RGBA odd) {
    // Colours are given as R G B A but stored as B G R A, so red 255, 0, 0, 255 is appended as 0,
    // 0, 255, 255. Rows are appended from the top down.
    Image picture;
    picture.width = width;
    picture.height = height;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const RGBA &c = y % 2 ? odd : even;
            picture.bgra.insert(picture.bgra.end(), {uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]), uint8_t(c[3])});
        }
    return QCImage::withImage(std::move(picture));
}

// Where a pixel's colour differs from the clear colour: the columns and rows covered.
struct Extent {
    // The start values describe an empty extent: the minimums are larger than any coordinate and
    // the maximums are -1. Nothing covered therefore shows as right == -1, and right - left + 1 is
    // a width only when something was found.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Extent extentOf(const std::vector<RGBA> &px, int width, const RGBA &clear) {
    Extent e;
    for (size_t i = 0; i < px.size(); ++i) {
        // The comparison is exact and includes alpha, so even a faint change at an edge counts as
        // covered.
        if (px[i] == clear) continue;
        const int x = int(i) % width, y = int(i) / width;
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
    }
    return e;
}

// Adds a composition holding a single sprite under the key s, and access to its ports.
class Sprite : public RenderPatches {
  protected:
    // Also points node at the new sprite, so setImage() works on the one made last. When loading
    // fails both the result and node are null.
    std::shared_ptr<QCRenderer> sprite(const D &inputs) {
        auto r = renderer(compositionOf(A{plugInNode("s", "ZUVTexturedSquarePlugIn", inputs)}));
        node = r ? r->rootPatch().nodeForKey("s") : nullptr;
        return r;
    }
    void setImage(const QCImage::Ptr &image) { node->inputPort("inputImage")->setImage(image); }
    // Owned by the renderer that sprite() returned, so it is valid only while that renderer lives.
    QCPatch *node = nullptr;
};

TEST_F(Sprite, AtSizeZeroItIsOneUnitHighWithTheImagesAspect) {
    GLContext::Lock lock(*context);
    test::GLTarget target(400, 400); // 200 pixels a unit both ways
    auto r = sprite(D{{"inputMipmapping", Value(false)}, {"inputInterlaced", Value(false)}});
    ASSERT_TRUE(r);
    // Without an image nothing is drawn.
    std::vector<RGBA> px = draw(*r, target, Value());
    EXPECT_EQ(extentOf(px, 400, {0, 0, 255, 255}).right, -1);
    setImage(rowsImage(1920, 1080, {255, 0, 0, 255}, {255, 0, 0, 255}));
    px = draw(*r, target, Value());
    EXPECT_FLOAT_EQ(plugIn<ZUVTexturedSquarePlugIn>(*r, "s").aspectRatio(), 1.7777778f);
    // The target has 200 pixels a unit, so one unit of height is 200 rows and the width is 200 *
    // 1920 / 1080 = 355.6 columns. The tolerances allow for the sides falling inside a pixel.
    const Extent e = extentOf(px, 400, {0, 0, 255, 255});
    EXPECT_NEAR(e.right - e.left + 1, 355.6, 1.5);
    EXPECT_NEAR(e.bottom - e.top + 1, 200, 1);
    expectNear(px[200 * 400 + 200], {255, 0, 0, 255}, 0, "centre");
    // The same size again reuses the copy; another size makes a new one.
    const GLuint copy = plugIn<ZUVTexturedSquarePlugIn>(*r, "s").textureName();
    draw(*r, target, Value());
    EXPECT_EQ(plugIn<ZUVTexturedSquarePlugIn>(*r, "s").textureName(), copy);
    setImage(rowsImage(64, 64, {255, 0, 0, 255}, {255, 0, 0, 255}));
    draw(*r, target, Value());
    EXPECT_FLOAT_EQ(plugIn<ZUVTexturedSquarePlugIn>(*r, "s").aspectRatio(), 1.0f);
}

TEST_F(Sprite, AnInterlacedSourceIsRebuiltFromTheFieldTheHostDrawsAndInvertedFieldsMoveItDown) {
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 32); // the image pixel for pixel
    // Two units by one fill this target, so image rows and target rows coincide. inputInterlaced
    // is left out, and the checks below show that the sprite then treats its source as interlaced.
    auto r = sprite(D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(1.0)}, {"inputMipmapping", Value(false)}});
    ASSERT_TRUE(r);
    const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255};
    setImage(rowsImage(64, 32, red, green));
    struct Case {
        int interlaceField;
        bool invert;
        RGBA rows;
    };
    // Field 1 holds the odd rows and gives green throughout, field 0 the even ones and gives red.
    // With inverted fields, field 0 gives green: the other field is taken besides the move down by
    // one row.
    for (const Case &c : {Case{1, false, green}, Case{0, false, red}, Case{0, true, green}}) {
        SCOPED_TRACE(testing::Message() << "field " << c.interlaceField << " invert " << c.invert);
        const std::vector<RGBA> px = draw(*r, target,
                                          Value(D{{"interlaceField", Value(c.interlaceField)},
                                                  {"invertFields", Value(c.invert)},
                                                  {"opacity", Value(1.0)},
                                                  {"alpha", Value(1.0)}}));
        const int first = c.invert ? 1 : 0;
        if (c.invert) expectNear(px[32], {0, 0, 0, 255}, 0, "black top row");
        // Neighbouring rows such as 15 and 16 are both checked, because a picture not rebuilt from
        // one field would alternate red and green there.
        for (int y : {first, first + 1, 15, 16, 30})
            for (int x : {0, 31, 63}) expectNear(px[size_t(y) * 64 + size_t(x)], c.rows, 1, "row " + std::to_string(y));
    }
    EXPECT_NE(plugIn<ZUVTexturedSquarePlugIn>(*r, "s").fieldProgram(), 0u);
    EXPECT_FALSE(r->drawsBothFieldsAlike());
    // A progressive source is copied whole, the same for both fields.
    node->inputPort("inputInterlaced")->setValue(Value(false));
    // Asked right after the port is set and before any draw, so the answer follows the input's
    // current value and not the last frame.
    EXPECT_TRUE(r->drawsBothFieldsAlike());
    // Field 1 is asked for, yet both the red and the green rows appear where the image has them.
    const std::vector<RGBA> px = draw(*r, target, Value(D{{"interlaceField", Value(1)}}));
    expectNear(px[4 * 64 + 5], red, 1, "even row");
    expectNear(px[5 * 64 + 5], green, 1, "odd row");
}

TEST_F(Sprite, AddingWithReadOnlyDepthTestsDepthWithoutWritingItAndDropsLowAlpha) {
    GLContext::Lock lock(*context);
    test::GLTarget target(40, 40);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 40, 40);
    // Attaches to the framebuffer currently bound, the target's, which is why the target is made
    // first. The depth storage has the target's 40 by 40 size.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The left half of the image at alpha 0.4, the right half at 0.8; red 0.5 everywhere.
    Image picture;
    picture.width = 40;
    picture.height = 40;
    // Out of 255, 102 is alpha 0.4, 204 is 0.8 and 128 is half red, so the two halves differ in
    // nothing but alpha.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) picture.bgra.insert(picture.bgra.end(), {0, 0, 128, uint8_t(x < 20 ? 102 : 204)});
    auto r = sprite(D{{"inputWidth", Value(2.0)},
                      {"inputHeight", Value(2.0)},
                      {"inputBlending", Value(2)},
                      {"inputDepth", Value(2)},
                      {"inputMipmapping", Value(false)},
                      {"inputInterlaced", Value(false)}});
    setImage(QCImage::withImage(std::move(picture)));
    // Only a depth test asks for the depth buffer.
    EXPECT_TRUE(r->usesDepthOrStencil());
    node->inputPort("inputDepth")->setValue(Value(0));
    EXPECT_FALSE(r->usesDepthOrStencil());
    node->inputPort("inputDepth")->setValue(Value(2));
    // Something nearer covers the upper half in depth only.
    glViewport(0, 0, 40, 40);
    glClearDepth(1.0);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    // This frame is set up by hand because draw() clears the depth buffer and would wipe out the
    // quad placed below.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL writes depth only while the depth test is enabled. With the colour mask off the quad
    // leaves its depth and no colour.
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glBegin(GL_QUADS);
    // Under identity matrices z = -0.5 becomes depth 0.25, against 1.0 where nothing was drawn.
    // The quad runs from y = 0 to 1, the upper half of the target.
    glVertex3f(-1, 0, -0.5f);
    glVertex3f(1, 0, -0.5f);
    glVertex3f(1, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The sprite starts with the depth test off and has to turn it on by itself for its depth
    // setting to have an effect.
    glDisable(GL_DEPTH_TEST);
    ASSERT_TRUE(r->renderAtTime(0, Value()));
    const std::vector<uint8_t> bottomUp = target.read();
    const auto at = [&](int x, int yFromTop) {
        const uint8_t *p = &bottomUp[(size_t(39 - yFromTop) * 40 + size_t(x)) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    };
    // The background of 0.2 is 51. The sprite adds its red of 128 weighted by alpha 0.8, which is
    // 102, and leaves green and blue at 51.
    expectNear(at(30, 30), {51 + 102, 51, 51, 255}, 2, "added where the alpha passes");
    // Weighted by 0.4 this half would still have added 51 to red, so an unchanged pixel shows that
    // the low alpha was dropped and not just blended weakly.
    expectNear(at(10, 30), {51, 51, 51, 255}, 0, "alpha 0.4 dropped");
    expectNear(at(30, 10), {51, 51, 51, 255}, 0, "behind what is nearer");
    float written = 0;
    // glReadPixels counts rows from the bottom, so row 9 is row 30 from the top: the very pixel
    // where the sprite was added above. Its depth is still the cleared 1.0.
    glReadPixels(30, 9, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &written);
    EXPECT_FLOAT_EQ(written, 1.0f) << "depth is not written";
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depth);
}

// A host that passes arguments without the fade levels (a designer's preview) sees the image.
TEST_F(Sprite, ArgumentsWithoutOpacityAndAlphaDrawTheImage) {
    GLContext::Lock lock(*context);
    test::GLTarget target(16, 16);
    auto r = sprite(D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}, {"inputInterlaced", Value(false)},
                      {"inputBlending", Value(1)}});
    setImage(rowsImage(16, 16, {0, 255, 0, 255}, {0, 255, 0, 255}));
    // These arguments are not empty, but they name neither level. Taking a missing level as 0
    // would leave the picture black.
    std::vector<RGBA> px = draw(*r, target, Value(D{{"referenceTime", Value(3.0)}}));
    expectNear(px[8 * 16 + 8], {0, 255, 0, 255}, 1, "shown");
    // The fade levels the host gives apply.
    px = draw(*r, target, Value(D{{"opacity", Value(0.5)}, {"alpha", Value(1.0)}}));
    expectNear(px[8 * 16 + 8], {0, 128, 0, 255}, 2, "faded to black by half");
}

} // namespace

namespace {

// A still image is copied once; new contents of the same image are copied again.
TEST_F(Sprite, NewContentsOfTheSameImageReachTheCopy) {
    GLContext::Lock lock(*context);
    test::GLTarget target(8, 8);
    auto r = sprite(D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}, {"inputInterlaced", Value(false)}});
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    // A single texel stretched over the whole target, so the pixel in the middle shows the
    // texture's contents directly.
    const GLuint texture = test::makeTexture(GL_TEXTURE_2D, 1, 1, red);
    QCImage::Texture description;
    description.name = texture;
    description.texelsWide = description.texelsHigh = 1;
    QCImage::Ptr image = QCImage::withTexture(description, 1, 1);
    setImage(image);
    expectNear(draw(*r, target, Value())[4 * 8 + 4], {255, 0, 0, 255}, 1, "first contents");
    expectNear(draw(*r, target, Value())[4 * 8 + 4], {255, 0, 0, 255}, 1, "drawn again from the copy");
    glBindTexture(GL_TEXTURE_2D, texture);
    // Changes the texels under the same texture name and size, so nothing in the image's
    // description tells that its contents are different.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Announces the change. The sprite draws a still image from the copy it already made, so this
    // call is what leads it to copy again.
    image->textureChanged();
    expectNear(draw(*r, target, Value())[4 * 8 + 4], {0, 255, 0, 255}, 1, "new contents");
    glDeleteTextures(1, &texture);
}

// Over blending, the sprite draws only where its copy shows, and looks as it
// does drawn whole: an image held in memory against the same pixels as a bare
// texture, whose visible part the sprite does not know. Replacing, it draws
// the whole copy.
TEST_F(Sprite, OverBlendingDrawsOnlyWhereTheCopyShowsAndLooksTheSame) {
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 32);
    // Transparent green with a half-transparent red band, columns 10 to 29 of rows 20 to 23.
    Image picture;
    picture.width = 64;
    picture.height = 32;
    // The pixels outside the band have alpha 0 but full green, so drawing them without regard to
    // alpha would show at once.
    for (int32_t row = 0; row < 32; ++row)
        for (int32_t x = 0; x < 64; ++x) {
            const bool band = row >= 20 && row < 24 && x >= 10 && x < 30;
            picture.bgra.insert(picture.bgra.end(), {0, uint8_t(band ? 0 : 255), uint8_t(band ? 255 : 0),
                                                     uint8_t(band ? 128 : 0)});
        }
    std::vector<uint8_t> rgba(picture.bgra);
    // The held image is B G R A and the bare texture R G B A; swapping bytes 0 and 2 of each pixel
    // gives both the same picture.
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    const GLuint texture = test::makeTexture(GL_TEXTURE_2D, 64, 32, rgba.data());
    QCImage::Texture description;
    description.name = texture;
    description.texelsWide = 64;
    description.texelsHigh = 32;
    // The rows were uploaded from the top down, and this flag says so; otherwise the bare texture
    // would not match the held image.
    description.flipped = true;
    // 1 blends over the background and 0 replaces it.
    for (const int64_t blending : {1, 0}) {
        const D inputs{{"inputWidth", Value(2.0)}, {"inputHeight", Value(1.0)}, {"inputInterlaced", Value(false)},
                       {"inputMipmapping", Value(false)}, {"inputBlending", Value(blending)}};
        auto held = sprite(inputs);
        // Passed as a copy, since the picture is needed again in the second round of the loop.
        setImage(QCImage::withImage(picture));
        const std::vector<RGBA> cropped = draw(*held, target, Value());
        // The right and bottom edges are exclusive: columns 10 to 29 and rows 20 to 23 give 10,
        // 20, 30, 24. The box is the same for both blendings, though replacing draws beyond it.
        const auto &box = plugIn<ZUVTexturedSquarePlugIn>(*held, "s").visibleBox();
        EXPECT_EQ(std::vector<int32_t>({box.left, box.top, box.right, box.bottom}),
                  std::vector<int32_t>({10, 20, 30, 24}));
        // From here on node is the bare sprite's, so the next setImage() leaves the held one
        // alone.
        auto bare = sprite(inputs);
        setImage(QCImage::withTexture(description, 64, 32));
        const std::vector<RGBA> whole = draw(*bare, target, Value());
        EXPECT_EQ(plugIn<ZUVTexturedSquarePlugIn>(*bare, "s").visibleBox().right, 64);
        // Compares the whole frame without tolerance, so cropping must not shift or soften even
        // the band's edge pixels.
        EXPECT_EQ(cropped, whole) << "blending " << blending;
        // Over blue, alpha 128/255 gives red 128 and leaves 127 of the blue. Replacing, the colour
        // is still weighted by alpha, and so is alpha itself: 128 * 128 / 255 is 64.
        expectNear(cropped[22 * 64 + 20], blending == 1 ? RGBA{128, 0, 127, 255} : RGBA{128, 0, 0, 64}, 2, "the band");
        // Over blending leaves the blue background untouched here. Replacing writes the copy's
        // transparent pixels, whose green weighted by alpha 0 comes to nothing, so the blue is
        // gone.
        expectNear(cropped[5 * 64 + 5], blending == 1 ? RGBA{0, 0, 255, 255} : RGBA{0, 0, 0, 0}, 0, "outside");
    }
    glDeleteTextures(1, &texture);
}

} // namespace
