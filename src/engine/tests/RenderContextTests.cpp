// The engine's render context on a headless Mesa context: profiles, set-up
// counts and coordinate units, the field pattern and field drawing, the
// delayed read-back, colour programs, the proxy, the aspect table, the
// unpacker pool and '2vuy' pictures through the shared sampling function.
#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVCendroRenderContext.h"
#include "preview/ZUVCendroUnpacker.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/base/ZUVPropertyList.h"
#include "engine/tests/RenderContextRig.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <fstream>
#include <thread>

using namespace rendertest;

namespace {

// Fixture for the tests below. Each test runs on a fresh object, so it gets its own temp folder
// and files such as program.txt can't leak from one test to another. Contexts are not shared
// either: a test builds a Rig, or a bare context where no drawing is needed.
class RenderContext : public testing::Test {
  protected:
    // Runs once before the suite's first test, not once per test.
    static void SetUpTestSuite() { zuvCS_initXPL(); }
    // "Standard" with read-backs through pixel-pack buffers (GL_STREAM_READ, mapped GL_READ_ONLY).
    std::string profileWithPackBuffers() {
        // Starts from the shipped "Standard" profile and overrides just two keys, so a run with
        // pack buffers differs from the shipped one in the read-back path alone.
        auto plist = zuv::readPropertyListFile(kResources + "Standard.profile");
        EXPECT_TRUE(plist);
        // EXPECT_TRUE records a failure but carries on, so the null case needs its own way out
        // before the dereference. The empty path makes Rig fall back to the shipped profile named
        // in its setup.
        if (!plist) return {};
        (*plist)["packTextureAttributes"]["pboUsage"] = int64_t(GL_STREAM_READ);
        (*plist)["packTextureAttributes"]["pboAccess"] = int64_t(GL_READ_ONLY);
        // The name is fixed, so a second call in the same test rewrites the same file. That does
        // no harm, since a Rig loads its profile while it is being constructed.
        const std::string path = temp.file("PackBuffers.profile");
        EXPECT_TRUE(zuv::writePropertyListFile(path, *plist));
        return path;
    }
    zuv::test::TempFolder temp;
};

} // namespace

// Loading a profile needs no GL context: createContext is not called here, and the attributes are
// read straight after the load.
TEST_F(RenderContext, ShippedProfilesReadBackInTheOutputFormat) {
    for (const char *name : {"Standard", "StandardTex2D"}) {
        SCOPED_TRACE(name);
        auto context = ZUVCendroRenderContext::create();
        ASSERT_TRUE(context->loadProfileFromFileAtPath(kResources + name + std::string(".profile")));
        // The names are wrapped in std::string because comparing two const char pointers would
        // compare addresses, not text.
        const uint32_t target = std::string(name) == "Standard" ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        EXPECT_EQ(context->textureTarget(), target);
        const auto pack = context->packTextureAttributes(), unpack = context->unpackTextureAttributes();
        EXPECT_EQ(pack.target, target);
        EXPECT_EQ(unpack.target, target);
        EXPECT_EQ(pack.format, uint32_t(GL_BGRA));
        // The packed type decides the byte order: _REV puts the first component, blue, in the
        // lowest bits, which a little-endian machine stores first. Without _REV blue lands in the
        // highest bits, and the same GL_BGRA reads A, R, G, B in memory.
        EXPECT_EQ(pack.type, uint32_t(GL_UNSIGNED_INT_8_8_8_8_REV)); // bytes B, G, R, A
        EXPECT_EQ(unpack.type, uint32_t(GL_UNSIGNED_INT_8_8_8_8));   // bytes A, R, G, B
        // read back from the render texture, without pack buffers
        EXPECT_EQ(pack.pboUsage, 0u);
        EXPECT_EQ(context->multiSamples(), 0);
    }
}

// Two rules for loading: a failed load returns false and keeps the values of the last good one,
// while a successful load replaces them all, with nothing carried over for keys the new file
// lacks.
TEST_F(RenderContext, AProfileThatCannotBeReadChangesNothingAndMissingKeysReadZero) {
    auto context = ZUVCendroRenderContext::create();
    ASSERT_TRUE(context->loadProfileFromFileAtPath(kResources + "Standard.profile"));
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load below reads it.
    std::ofstream(temp.file("broken.profile")) << "<plist><dict><key>textureTarget";
    // Well-formed this time, but the root is an array where a profile has to be a dictionary.
    std::ofstream(temp.file("array.profile")) << "<plist version=\"1.0\"><array/></plist>";
    EXPECT_FALSE(context->loadProfileFromFileAtPath(temp.file("broken.profile")));
    EXPECT_FALSE(context->loadProfileFromFileAtPath(temp.file("array.profile")));
    EXPECT_FALSE(context->loadProfileFromFileAtPath(temp.file("missing.profile")));
    EXPECT_EQ(context->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE));

    zuv::Value::Dictionary profile{{"multiSamples", zuv::Value(4)}, {"checkFBOStatus", zuv::Value(true)}};
    ASSERT_TRUE(zuv::writePropertyListFile(temp.file("small.profile"), zuv::Value(profile)));
    ASSERT_TRUE(context->loadProfileFromFileAtPath(temp.file("small.profile")));
    // The earlier load had set GL_TEXTURE_RECTANGLE. Reading 0 now shows that the small profile
    // was not merged into the old values.
    EXPECT_EQ(context->textureTarget(), 0u);
    EXPECT_EQ(context->multiSamples(), 4);
    EXPECT_TRUE(context->checkFBOStatus());
    EXPECT_FALSE(context->multiThreaded());
    EXPECT_EQ(context->packTextureAttributes().format, 0u);
    EXPECT_EQ(context->unpackTextureAttributes().pboUsage, 0u);
}

// The frame is 2 units wide in both cases. Normally the height keeps the units square, 2 * 1080 /
// 1920 = 1.125, while a script graphic spans 2 units vertically too. The units come from
// createContext and finalizeContext; no profile or backing buffer is involved.
TEST_F(RenderContext, PublishesCoordinateUnitsAndDriverStrings) {
    struct Case {
        bool scriptGraphic;
        int32_t virtualWidth;
        double height, perXPixel, perVirtualXPixel;
    };
    // In the second case the virtual width differs from the frame's: a frame pixel is still 2 /
    // 1920 = 1 / 960 wide, but a virtual pixel is 2 / 1024 = 1 / 512.
    for (const Case &c : {Case{false, 1920, 1.125, 1.0 / 960, 1.0 / 960}, Case{true, 1024, 2.0, 1.0 / 960, 1.0 / 512}}) {
        auto context = ZUVCendroRenderContext::create();
        context->setFrameWidth(1920);
        context->setFrameHeight(1080);
        context->setVirtualWidth(c.virtualWidth);
        context->setVirtualHeight(1080);
        context->setScriptGraphic(c.scriptGraphic);
        ASSERT_TRUE(context->createContext());
        context->finalizeContext();
        EXPECT_DOUBLE_EQ(context->glCoordWidth(), 2.0);
        EXPECT_DOUBLE_EQ(context->glCoordHeight(), c.height);
        EXPECT_DOUBLE_EQ(context->glCoordPerXPixel(), c.perXPixel);
        EXPECT_DOUBLE_EQ(context->glCoordPerYPixel(), c.height / 1080);
        EXPECT_DOUBLE_EQ(context->glCoordPerVirtualXPixel(), c.perVirtualXPixel);
        EXPECT_DOUBLE_EQ(context->aspectRatios()[2], 16.0 / 9.0);
        EXPECT_FALSE(context->vendor().empty());
        EXPECT_FALSE(context->renderer().empty());
        EXPECT_FALSE(context->version().empty());
        // The iterators come from separate calls and are compared with each other, which is only
        // valid if extensions() returns a reference to one container and not a copy.
        EXPECT_NE(std::find(context->extensions().begin(), context->extensions().end(), "GL_ARB_fragment_program"),
                  context->extensions().end());
    }
}

// A plain context has one framebuffer and four textures. Multisampling adds a framebuffer, and a
// proxy adds a framebuffer and two textures.
TEST_F(RenderContext, CreatesFramebuffersPerMultisamplingAndProxy) {
    struct Case {
        int32_t samples, proxyWidth;
        uint32_t framebuffers, textures;
    };
    // The shipped profile reads back without pack buffers; one with them has one per read-back texture.
    const Case cases[] = {{0, 0, 1, 4}, {4, 0, 2, 4}, {0, 16, 2, 6}, {4, 16, 3, 6}};
    // One counter covers both dimensions: run % 4 picks the case and the upper half turns pack
    // buffers on. Run 6 is case 2 with them: a proxy 16 wide, 2 framebuffers, 6 textures and 6 - 2
    // = 4 pixel buffers.
    for (int run = 0; run < 8; ++run) {
        const bool packBuffers = run >= 4;
        const Case &c = cases[run % 4];
        SCOPED_TRACE(testing::Message() << c.samples << " samples, proxy " << c.proxyWidth << ", pack buffers "
                                        << packBuffers);
        RigSetup s;
        if (packBuffers) s.profilePath = profileWithPackBuffers();
        s.multiSamples = c.samples;
        s.proxyWidth = c.proxyWidth;
        // Keeps the 64 by 16 shape of the frame, so a width of 16 gives a height of 4. Without a
        // proxy both stay 0.
        s.proxyHeight = c.proxyWidth / 4;
        Rig rig(s);
        // Rig's constructor returns early when no context can be created, leaving output null.
        // Checking ok() first keeps the rest of the test from dereferencing it.
        ASSERT_TRUE(rig.ok());
        EXPECT_TRUE(rig.context->prepared());
        EXPECT_EQ(rig.context->frameBufferCount(), c.framebuffers);
        EXPECT_EQ(rig.context->renderBufferCount(), c.framebuffers);
        EXPECT_EQ(rig.context->textureBufferCount(), c.textures);
        // Two of the textures are not read-back targets, so 4 textures mean 2 pack buffers and 6
        // mean 4.
        EXPECT_EQ(rig.context->pixelBufferCount(), packBuffers ? c.textures - 2 : 0);
        EXPECT_EQ(rig.context->proxyShaderProgram() != 0, c.proxyWidth > 0);
        // Held to the end of the loop body, while rig.frame takes the same lock again. The
        // context's lock therefore has to be re-entrant on one thread.
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        for (uint32_t i = 0; i < c.framebuffers; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, rig.context->frameBuffer(i));
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << i;
        }
        // the frame drawn with multisampling reads back like any other
        rig.frame(*rig.output, nullptr, 0, [] { fullQuad(1, 0, 0); });
        rig.finish();
        EXPECT_EQ(rig.output->at(5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The stencil holds 1 on odd lines, 2 on even lines and 0 on protected ones, which then belong to
// neither field.
TEST_F(RenderContext, FieldPatternMarksOddAndEvenLinesAndSparesProtectedOnes) {
    auto stencil = [](Rig &rig) {
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        glBindFramebuffer(GL_FRAMEBUFFER, rig.context->frameBuffer(0));
        std::vector<uint8_t> values(size_t(rig.setup.height));
        // Each row read is a single byte. With the default alignment of 4 the rows would be
        // padded, and six of them would take 5 * 4 + 1 = 21 bytes, running past the 6-byte vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(3, 0, 1, rig.setup.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values.data());
        return values;
    };
    RigSetup s;
    s.height = 6;
    s.interlaceMode = 0;
    s.protectedLines = {1, 2};
    Rig rig(s);
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(stencil(rig), (std::vector<uint8_t>{2, 0, 0, 1, 2, 1}));

    // progressive: the stencil is left as it was
    s.interlaceMode = 2;
    Rig progressive(s);
    ASSERT_TRUE(progressive.ok());
    {
        zuv::GLContext::Lock lock(*progressive.context->CGLContextObj());
        glBindFramebuffer(GL_FRAMEBUFFER, progressive.context->frameBuffer(0));
        // glClear respects the stencil mask, so the mask is opened first to make sure every bit of
        // the 7 is written.
        glStencilMask(0xFF);
        // The field pattern uses 0, 1 and 2, so 7 can't be mistaken for it: a line touched by
        // setInterlaceMode would show.
        glClearStencil(7);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    progressive.context->setInterlaceMode(2, {1});
    EXPECT_EQ(progressive.context->interlaceMode(), 2);
    EXPECT_EQ(stencil(progressive), std::vector<uint8_t>(6, 7));
}

TEST_F(RenderContext, FieldsDrawOnlyTheirLines) {
    for (int32_t field : {1, 2}) {
        SCOPED_TRACE(field);
        RigSetup s;
        s.height = 8;
        s.interlaceMode = 0;
        s.protectedLines = {5};
        Rig rig(s);
        ASSERT_TRUE(rig.ok());
        {
            zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
            // Cleared before a field is selected, so all lines start black and a white one can
            // only come from the quad.
            rig.context->clearBufferToRed(0, 0, 0, 1);
            rig.context->renderInterlacedField(field);
            fullQuad(1, 1, 1);
            // Ends field drawing before the read-back, in the same order as Rig::frame.
            rig.context->renderInterlacedField(0);
            rig.context->renderToPixelBuffer(rig.output->ref, nullptr, 0);
        }
        rig.finish();
        for (int32_t line = 0; line < 8; ++line) {
            const bool inField = field == 1 ? line % 2 == 1 : line % 2 == 0;
            const uint8_t expected = inField && line != 5 ? 255 : 0;
            EXPECT_EQ(rig.output->at(10, line)[1], expected) << "line " << line;
        }
    }
}

// Read-backs alternate between two slots: frame n uses slot n % 2 for the output and 2 + n % 2 for
// the proxy. A slot is emptied into its buffer when its next turn comes, two frames later, so a
// buffer has to stay alive and locked until then.
TEST_F(RenderContext, AFramesPixelsArriveWhenTheSecondFrameAfterItStarts) {
    for (const char *profile : {"Standard", "StandardTex2D", "PackBuffers"}) {
        SCOPED_TRACE(profile);
        RigSetup s;
        if (std::string(profile) == "PackBuffers") s.profilePath = profileWithPackBuffers();
        else s.profile = profile;
        s.proxyWidth = 32;
        s.proxyHeight = 8;
        Rig rig(s);
        ASSERT_TRUE(rig.ok());
        std::vector<std::unique_ptr<Buffer>> outputs, proxies;
        // Gives 40, 80, 120 and 160: all different, so a frame landing in the wrong buffer shows,
        // and none of them 0, which stands for "not arrived yet". That reading relies on new pixel
        // buffers starting out zeroed.
        auto gray = [](int n) { return uint8_t(40 * (n + 1)); };
        for (int n = 0; n < 4; ++n) {
            outputs.push_back(rig.newOutput());
            proxies.push_back(rig.newProxy());
        }
        for (int n = 0; n < 4; ++n) {
            // frames 0 and 1 find nothing to finish; frame n finishes frame n - 2
            EXPECT_EQ(rig.context->readBackPending(n % 2), n >= 2) << n;
            rig.frame(*outputs[n], proxies[n].get(), 0, [&] { fullQuad(gray(n) / 255.f, 0, 0); });
            EXPECT_TRUE(rig.context->readBackPending(n % 2));
            EXPECT_TRUE(rig.context->readBackPending(2 + n % 2));
            // frames before n - 1 are complete; n - 1 and n are not yet
            for (int m = 0; m <= n; ++m) {
                // After frame 2 only frame 0 is complete; after frame 3, frames 0 and 1 are.
                const bool done = m < n - 1;
                EXPECT_EQ(outputs[m]->at(7, 3)[2], done ? gray(m) : 0) << "frame " << m << " after " << n;
                EXPECT_EQ(proxies[m]->at(7, 3)[2], done ? gray(m) : 0) << "proxy " << m << " after " << n;
            }
        }
        // The index counts frames and does not wrap with the two slots.
        EXPECT_EQ(rig.context->textureBufferIndex(), 4u);
    }
}

// The context is prepared with a proxy, but the frames pass none. Three frames use both proxy
// slots, 2 and 3, and neither may become pending.
TEST_F(RenderContext, WithoutAProxyBufferTheProxySlotsStayEmpty) {
    RigSetup s;
    s.proxyWidth = 32;
    s.proxyHeight = 8;
    Rig rig(s);
    ASSERT_TRUE(rig.ok());
    auto proxy = rig.newProxy();
    for (int n = 0; n < 3; ++n) {
        rig.frame(*rig.output, nullptr, 0, [] { fullQuad(1, 1, 1); });
        EXPECT_FALSE(rig.context->readBackPending(2));
        EXPECT_FALSE(rig.context->readBackPending(3));
    }
    EXPECT_EQ(proxy->at(4, 4)[0], 0);
}

TEST_F(RenderContext, ColourProgramsChangeThePixelsAsTheirTextSays) {
    // The StandardTex2D case uses this same RECT text on a context with GL_TEXTURE_2D textures and
    // expects the right colours, so one program file serves both profiles.
    const std::string head = "!!ARBfp1.0\nTEMP tmp;\nTEX tmp, fragment.texcoord[0], texture[0], RECT;\n";
    struct Case {
        const char *profile;
        uint32_t format;
        std::string tail;
        std::array<uint8_t, 4> expected; // bytes of a (0.2, 0.4, 0.6, 1.0) picture
    };
    // The picture is 51, 102, 153, 255 as R, G, B, A. With .grab the result's red is 102, green
    // 51, blue 255 and alpha 153; read back as B, G, R, A that is 255, 51, 102, 153, which is
    // ARGB. The SUB case inverts the colours, 255 - 153 = 102 for blue, and copies alpha. An empty
    // tail means no program at all.
    const Case cases[] = {
        {"Standard", ZUVPixelFormat_BGRA, "", {153, 102, 51, 255}},
        {"Standard", ZUVPixelFormat_BGRA, "MOV result.color, tmp;\nEND", {153, 102, 51, 255}},
        // the engine's program for 32-bit ARGB output
        {"Standard", ZUVPixelFormat_32ARGB, "MOV result.color, tmp.grab;\nEND", {255, 51, 102, 153}},
        {"StandardTex2D", ZUVPixelFormat_32ARGB, "MOV result.color, tmp.grab;\nEND", {255, 51, 102, 153}},
        {"Standard", ZUVPixelFormat_BGRA, "SUB result.color.rgb, 1.0, tmp;\nMOV result.color.a, tmp.a;\nEND",
         {102, 153, 204, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile + (" " + c.tail));
        RigSetup s;
        s.profile = c.profile;
        s.outputPixelFormat = c.format;
        Rig rig(s);
        ASSERT_TRUE(rig.ok());
        uint32_t program = 0;
        if (!c.tail.empty()) {
            std::ofstream(temp.file("program.txt")) << head << c.tail;
            // Compiling and the GL queries need the context current. The lock ends with this
            // block, before the frame takes its own.
            zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
            program = rig.context->compileARBFragmentProgramWithContentsOfFile(temp.file("program.txt"));
            ASSERT_NE(program, 0u);
            GLint position = 0;
            glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
            // GL reports -1 when the last program text loaded without an error, otherwise the
            // offset of the mistake.
            EXPECT_EQ(position, -1) << glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        }
        rig.frame(*rig.output, nullptr, program, [] { fullQuad(0.2f, 0.4f, 0.6f); });
        rig.finish();
        EXPECT_EQ(rig.output->at(3, 3), c.expected);
        // The last pixel of the 64 by 16 frame, where texture coordinates of the wrong scale would
        // show first.
        EXPECT_EQ(rig.output->at(63, 15), c.expected);
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        rig.context->deleteARBFragmentProgram(program);
    }
    // This context was never given a GL context, so a missing file has to be noticed before any GL
    // call is needed.
    auto context = ZUVCendroRenderContext::create();
    EXPECT_EQ(context->compileARBFragmentProgramWithContentsOfFile(temp.file("none.txt")), 0u);
}

// Two colours split at mid-height show both orientation and channel order. The rows checked, 2 and
// 29 of 32 and 2 and 13 of 16, lie well away from the seam, where scaling could mix red and blue.
TEST_F(RenderContext, TheFrameReadsBackUprightAndTheProxyHoldsItScaledDown) {
    for (bool sixteenByNine : {false, true}) {
        for (uint32_t format : {uint32_t(ZUVPixelFormat_BGRA), uint32_t(ZUVPixelFormat_32ARGB)}) {
            SCOPED_TRACE(testing::Message() << "16:9 " << sixteenByNine << " format " << format);
            RigSetup s;
            s.width = 64;
            s.height = 32;
            s.proxyWidth = 32;
            s.proxyHeight = 16;
            s.proxyIs16to9 = sixteenByNine;
            s.outputPixelFormat = format;
            Rig rig(s);
            ASSERT_TRUE(rig.ok());
            // top half red, bottom half blue (y = +1 is the top)
            rig.frame(*rig.output, rig.proxy.get(), 0, [] {
                glColor4f(1, 0, 0, 1);
                quad(-1, 0, 1, 1);
                glColor4f(0, 0, 1, 1);
                quad(-1, -1, 1, 0);
            });
            rig.finish();
            EXPECT_EQ(rig.output->at(10, 2)[2], 255); // 'BGRA' bytes without a colour program
            EXPECT_EQ(rig.output->at(10, 29)[0], 255);
            // the proxy program puts the channels in the output's order
            const int red = format == ZUVPixelFormat_BGRA ? 2 : 1, blue = format == ZUVPixelFormat_BGRA ? 0 : 3;
            // Byte positions follow the output format: alpha is last in BGRA and first in ARGB.
            const int alpha = format == ZUVPixelFormat_BGRA ? 3 : 0;
            EXPECT_EQ(rig.proxy->at(16, 2)[red], 255);
            EXPECT_EQ(rig.proxy->at(16, 2)[blue], 0);
            EXPECT_EQ(rig.proxy->at(16, 2)[alpha], 255);
            EXPECT_EQ(rig.proxy->at(16, 13)[blue], 255);
            EXPECT_EQ(rig.proxy->at(16, 13)[red], 0);
            // a 16:9 proxy shows the picture over the middle three quarters only
            EXPECT_EQ(rig.proxy->at(1, 2)[alpha], sixteenByNine ? 0 : 255);
            // Three quarters of 32 columns are 24, so a 16:9 proxy has its picture in columns 4 to
            // 27. Column 5 is inside it in both runs, while column 1 above falls in the
            // transparent bar.
            EXPECT_EQ(rig.proxy->at(5, 2)[red], 255);
        }
    }
}

TEST_F(RenderContext, AspectConversionsRunTheirModesSteps) {
    struct Case {
        int32_t mode, width, height, virtualWidth;
        int32_t inWidth, inHeight; // the clip's pixel size handed in
        int32_t pixelWidth, pixelHeight;
        double glWidth; // -1: unchanged
    };
    // The GL width is the pixel width times 2 / virtualWidth: in mode 3, 768 * 2 / 1024 = 1.5.
    // Pixel sizes are whole numbers, so mode 2 drops the fraction of 1365.33. Mode 13 hands back
    // everything as it came in.
    const Case cases[] = {
        {1, 720, 576, 720, 720, 576, 1024, 576, 1024 * 2.0 / 720},
        {0, 1920, 1080, 1920, 0, 0, 1920, 810, 2.0},
        {2, 720, 576, 720, 0, 0, 1365, 576, 1365 * 2.0 / 720},
        {3, 720, 576, 1024, 0, 0, 768, 576, 1.5},
        {5, 1920, 1080, 1920, 0, 0, 1920, 1920, 2.0},
        {7, 720, 576, 1024, 0, 0, 1024, 768, 2.0},
        {10, 720, 576, 720, 0, 0, 960, 576, 960 * 2.0 / 720},
        {11, 720, 576, 720, 0, 0, 960, 768, 960 * 2.0 / 720},
        {13, 720, 576, 720, 10, 20, 10, 20, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        auto context = ZUVCendroRenderContext::create();
        context->setFrameWidth(c.width);
        context->setFrameHeight(c.height);
        context->setVirtualWidth(c.virtualWidth);
        context->setVirtualHeight(c.height);
        ASSERT_TRUE(context->createContext());
        context->finalizeContext();
        // Starting values no conversion would produce, so an output left alone, as in mode 13, can
        // be told from one that was set.
        double w = -1, h = -1;
        int32_t pw = c.inWidth, ph = c.inHeight;
        context->calculateDimensionsForAspectConversion(c.mode, &w, &h, &pw, &ph);
        EXPECT_EQ(pw, c.pixelWidth);
        EXPECT_EQ(ph, c.pixelHeight);
        EXPECT_DOUBLE_EQ(w, c.glWidth);
        // Heights use the frame's vertical unit: in mode 0, 810 * 1.125 / 1080 = 0.84375.
        EXPECT_DOUBLE_EQ(h, c.mode == 13 ? -1 : c.pixelHeight * context->glCoordPerYPixel());
    }
}

// Two nested pushes come before the changes, so the counter must follow the depth and both pops
// are needed to empty the stack.
TEST_F(RenderContext, StateStackRestoresAttributesAndMatrices) {
    Rig rig(RigSetup{});
    ASSERT_TRUE(rig.ok());
    zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
    glMatrixMode(GL_MODELVIEW);
    double before[16], after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, before);
    rig.context->pushState();
    rig.context->pushState();
    EXPECT_EQ(rig.context->stateStack(), 2);
    glEnable(GL_BLEND);
    // Selected again because pushState may leave another matrix stack current, and the translation
    // has to hit the modelview matrix compared below.
    glMatrixMode(GL_MODELVIEW);
    glTranslated(0.5, 0, 0);
    rig.context->popState();
    rig.context->popState();
    EXPECT_EQ(rig.context->stateStack(), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    // Compared exactly: a matrix restored from the stack is bit for bit the old one, with no
    // rounding from undoing the translation.
    EXPECT_EQ(std::vector<double>(before, before + 16), std::vector<double>(after, after + 16));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An unpacker stays locked from the moment it is handed out until releaseUnpacker. A request
// reuses a free one that fits the buffer, otherwise the pool grows; releasing never shrinks it.
TEST_F(RenderContext, UnpackerPoolHandsOutFreeMatchingUnpackersAndOnlyGrows) {
    Rig rig(RigSetup{});
    ASSERT_TRUE(rig.ok());
    Buffer picture(32, 8, ZUVPixelFormat_2vuy), other(16, 8, ZUVPixelFormat_2vuy);
    auto first = rig.context->unpackerForPixelBuffer(picture.ref);
    auto second = rig.context->unpackerForPixelBuffer(picture.ref);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second); // the first is still taken
    EXPECT_TRUE(first->locked() && second->locked());
    rig.context->releaseUnpacker(first);
    EXPECT_FALSE(first->locked());
    // The first is free again and fits, so it comes back and the pool stays at two.
    EXPECT_EQ(rig.context->unpackerForPixelBuffer(picture.ref), first);
    auto third = rig.context->unpackerForPixelBuffer(other.ref);
    EXPECT_NE(third, first);
    EXPECT_EQ(rig.context->unpackerCount(), 3u);
    Buffer unsupported(16, 8, ZUVPixelFormat_v210);
    // A format the unpacker can't handle gives null and adds nothing to the pool.
    EXPECT_EQ(rig.context->unpackerForPixelBuffer(unsupported.ref), nullptr);
    EXPECT_EQ(rig.context->unpackerCount(), 3u);

    // two stages taking and giving back unpackers at once, one of them
    // drawing; the two each needs are there already
    auto fourth = rig.context->unpackerForPixelBuffer(other.ref);
    EXPECT_EQ(rig.context->unpackerCount(), 4u);
    // Both 16 by 8 unpackers are now free, one for each thread. Neither loop should have to create
    // another, so the count must still be 4 at the end.
    rig.context->releaseUnpacker(third);
    rig.context->releaseUnpacker(fourth);
    // Takes no GL lock, so handing out and releasing existing unpackers has to be thread-safe by
    // itself. Don't put an ASSERT_ before the join: its early return would destroy a running
    // std::thread, which terminates the program.
    std::thread decode([&] {
        for (int i = 0; i < 200; ++i) rig.context->releaseUnpacker(rig.context->unpackerForPixelBuffer(other.ref));
    });
    for (int i = 0; i < 200; ++i) {
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        auto u = rig.context->unpackerForPixelBuffer(other.ref);
        u->unpackBuffer(other.ref);
        rig.context->releaseUnpacker(u);
    }
    // Joined before the count is read and before rig and other, captured by reference, go out of
    // scope.
    decode.join();
    EXPECT_EQ(rig.context->unpackerCount(), 4u);
}

// Y', Cb, Cr of each pixel pair; drawn through zuvSample2vuy and the Rec. 601
// matrix for video-range pictures.
TEST_F(RenderContext, A2vuyPictureDrawsAsRec601RGB) {
    // Four groups of two pixels make 16 bytes, exactly one row of 8 pixels at 2 bytes each. The
    // width below has to change along with the number of groups, as the copy writes the whole
    // table into each row.
    const uint8_t pairs[][4] = {// Cb Y0 Cr Y1
                                {128, 16, 128, 235},
                                {90, 81, 240, 145},
                                {54, 210, 34, 170},
                                {240, 41, 110, 60}};
    const int32_t width = 8, height = 4;
    for (const char *profile : {"Standard", "StandardTex2D"}) {
        SCOPED_TRACE(profile);
        RigSetup s;
        s.profile = profile;
        s.width = width;
        s.height = height;
        Rig rig(s);
        ASSERT_TRUE(rig.ok());
        Buffer picture(width, height, ZUVPixelFormat_2vuy);
        // Copies from x = 0 only, because Buffer::pixel steps 4 bytes per pixel and '2vuy' has 2.
        // All rows are the same, so this test says nothing about orientation.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(const_cast<uint8_t *>(picture.pixel(0, y)), pairs, sizeof pairs);
        auto unpacker = rig.context->unpackerForPixelBuffer(picture.ref);
        ASSERT_TRUE(unpacker);
        // uploaded through unpack buffers: the texture shows the picture of the call before
        unpacker->unpackBuffer(picture.ref);
        unpacker->unpackBuffer(picture.ref);
        const uint32_t target = rig.context->unpackTextureAttributes().target;
        const bool rectangle = target == GL_TEXTURE_RECTANGLE;
        const std::string sampler = rectangle ? "sampler2DRect" : "sampler2D";
        // The #version line must come first, so the sampling function goes in after it. The
        // compatibility profile keeps gl_TexCoord and the fixed matrices used by the
        // immediate-mode drawing. The image uniform is never set and so reads texture unit 0.
        const std::string fragment = "#version 150 compatibility\n" + zuv::glsl2vuySampleFunction(target) +
                                     "uniform " + sampler + " image;\n" + R"(
void main()
{
    vec3 ycc = zuvSample2vuy(image, gl_TexCoord[0].st) * 255.0 - vec3(16.0, 128.0, 128.0);
    float y = 1.164 * ycc.x;
    vec3 rgb = vec3(y + 1.596 * ycc.z, y - 0.392 * ycc.y - 0.813 * ycc.z, y + 2.017 * ycc.y);
    gl_FragColor = vec4(clamp(rgb / 255.0, 0.0, 1.0), 1.0);
}
)";
        const std::string vertex = "#version 150 compatibility\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; "
                                   "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
        GLuint program = 0;
        {
            zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
            std::string log;
            program = zuv::test::buildProgram(vertex, fragment, &log);
            ASSERT_NE(program, 0u) << log;
        }
        // Rectangle textures are addressed in texels, 2D textures from 0 to 1.
        const float s1 = rectangle ? float(width) : 1.f, t1 = rectangle ? float(height) : 1.f;
        rig.frame(*rig.output, nullptr, 0, [&] {
            glUseProgram(program);
            glBindTexture(target, unpacker->currentTexture());
            glBegin(GL_QUADS); // texture row 0 at the top (y = +1)
            glTexCoord2f(0, t1);
            glVertex2f(-1, -1);
            glTexCoord2f(s1, t1);
            glVertex2f(1, -1);
            glTexCoord2f(s1, 0);
            glVertex2f(1, 1);
            glTexCoord2f(0, 0);
            glVertex2f(-1, 1);
            glEnd();
            glBindTexture(target, 0);
            // The frame's own conversion and read-back follow on the same context, and a GLSL
            // program left in use would take precedence over an ARB fragment program.
            glUseProgram(0);
        });
        rig.finish();
        // Held until the drawing is done; once released, another request could get this unpacker
        // and overwrite its texture.
        rig.context->releaseUnpacker(unpacker);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *pair = pairs[x / 2];
            // The shader's sums repeated on the CPU. For x = 2 the group is 90, 81, 240, 145: y =
            // 1.164 * 65 = 75.66, red = 75.66 + 1.596 * 112 = 254.4, and green and blue come out
            // just below 0.
            const double y = 1.164 * ((x % 2 ? pair[3] : pair[1]) - 16.0), cb = pair[0] - 128.0, cr = pair[2] - 128.0;
            const double rgb[3] = {y + 1.596 * cr, y - 0.392 * cb - 0.813 * cr, y + 2.017 * cb};
            for (int channel = 0; channel < 3; ++channel) {
                // Clamped as in the shader, since sums can leave the byte range. The tolerance of
                // 1 below allows for rounding to 8 bits.
                const double expected = std::clamp(rgb[channel], 0.0, 255.0);
                // 'BGRA' bytes: red is byte 2
                EXPECT_NEAR(rig.output->at(x, 1)[2 - channel], expected, 1.0) << "x " << x << " channel " << channel;
            }
        }
        zuv::GLContext::Lock lock(*rig.context->CGLContextObj());
        glDeleteProgram(program);
    }
}

// Output and proxy are both smaller than the frame's sizes, 64 by 16 and 32 by 8. Neither
// read-back may start, as it would write past the end of the buffer.
TEST_F(RenderContext, APixelBufferTooSmallForTheFrameIsSkipped) {
    RigSetup s;
    s.proxyWidth = 32;
    s.proxyHeight = 8;
    Rig rig(s);
    ASSERT_TRUE(rig.ok());
    Buffer small(32, 8, ZUVPixelFormat_BGRA), smallProxy(16, 4, ZUVPixelFormat_BGRA);
    rig.frame(small, &smallProxy, 0, [] { fullQuad(1, 1, 1); });
    EXPECT_FALSE(rig.context->readBackPending(0));
    EXPECT_FALSE(rig.context->readBackPending(2));
    // Two more frames are enough for any read-back to have arrived, so zeros after this mean the
    // buffers were never written.
    rig.finish();
    EXPECT_EQ(small.at(31, 7)[0], 0);
    EXPECT_EQ(smallProxy.at(15, 3)[0], 0);
}
