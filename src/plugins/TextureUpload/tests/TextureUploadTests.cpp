// The TextureUpload bundle over the OpenGLContext bundle, both loaded by the
// plug-in engine: uploads through the unpack buffers and directly, '2vuy'
// pictures as half-width textures, the texture pairs of render passes, and
// the refusals and errors that reach the caller.
#include "core/tests/PlugInTestSupport.h"
#include "plugins/TextureUpload/TextureUploadPlugIn.h"
#include "platform/gl/ZUVGL2vuy.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace zuv;
using namespace zuv::test;

namespace {

// Shortens the block type the tests pass to selectors: the header, then the parameter record as
// member p.
template <typename P> using Block = SelectorBlock<P>;

constexpr uint32_t kStreamDraw = GL_STREAM_DRAW, kWriteOnly = GL_WRITE_ONLY;

// Usage and access are the two values the tests vary. Usage 0 makes the plug-in upload directly,
// without unpack buffers, and access 0 gives buffers that cannot be mapped.
OpenGLUnpackAttributes attributes(uint32_t usage = kStreamDraw, uint32_t access = kWriteOnly) {
    return {GL_RGBA8, GL_TEXTURE_2D, GL_RGBA, 0, GL_UNSIGNED_BYTE, 0, usage, access};
}

// Lets unique_ptr drop the reference the create call handed out; unique_ptr does not call it for a
// null pointer, as after a failed creation.
struct BufferDeleter {
    void operator()(ZUVPixelBuffer *buffer) const { ZUVPixelBufferRelease(buffer); }
};
using PixelBuffer = std::unique_ptr<ZUVPixelBuffer, BufferDeleter>;

// A buffer over its own bytes with the given row length; byte i of row y is (seed + 7 y + i) & 0xFF.
struct Frame {
    // The pixel buffer refers to this storage instead of holding a copy, so the vector must not be
    // resized once the buffer exists. Declared first, it is destroyed last, after the buffer that
    // points into it.
    std::vector<uint8_t> bytes;
    PixelBuffer buffer;
};
Frame makeFrame(uint32_t format, int32_t width, int32_t height, size_t bytesPerRow, int seed) {
    Frame f;
    // Sized once, before data() is taken. Returning the frame moves the vector at most, which
    // keeps its heap block, so the address in the pixel buffer stays right.
    f.bytes.resize(bytesPerRow * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < bytesPerRow; ++i) f.bytes[size_t(y) * bytesPerRow + i] = uint8_t(seed + 7 * y + int(i));
    ZUVPixelBufferRef ref = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one. On failure ref stays null and the frame has no buffer.
    EXPECT_EQ(ZUVPixelBufferCreateWithBytes(width, height, format, f.bytes.data(), bytesPerRow, nullptr, nullptr, &ref),
              ZUVPixelBufferSuccess);
    f.buffer.reset(ref);
    return f;
}

// The texels of a texture, tightly packed (4 bytes each).
std::vector<uint8_t> textureBytes(GLenum target, GLuint texture, GLint *width = nullptr, GLint *height = nullptr) {
    // Needs the context current on this thread, so callers hold a GLContext::Lock. The size comes
    // from the texture itself, which for '2vuy' is half the picture's width.
    GLint w = 0, h = 0;
    glBindTexture(target, texture);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    // Leaves nothing bound to the target. A test that looks at the binding a selector made must do
    // so before calling this.
    glBindTexture(target, 0);
    if (width) *width = w;
    if (height) *height = h;
    return bytes;
}

// The frame's pixels without the padding of its rows.
std::vector<uint8_t> visibleBytes(const Frame &f, size_t rowBytes) {
    // With 32-byte rows and rowBytes 20, row 1 contributes bytes 32 to 51, and three rows give 60
    // bytes. That is the layout textureBytes returns, so the two vectors compare directly.
    const int32_t height = ZUVPixelBufferGetHeight(f.buffer.get());
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(f.buffer.get());
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y)
        out.insert(out.end(), f.bytes.begin() + long(size_t(y) * bytesPerRow),
                   f.bytes.begin() + long(size_t(y) * bytesPerRow + rowBytes));
    return out;
}

// Makes a fresh engine with one context instance and one upload instance for each test. The
// helpers wrap a selector call in its block and return the plug-in's error, so a test reads as
// create, unpack, then render passes. Checks on GL objects go through the context plug-in's own
// context, under its lock.
class TextureUploadPlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        // The context bundle and its instance come first, since create() hands that instance to
        // the upload plug-in. A fatal failure here skips the test body but not TearDown, hence the
        // null checks there.
        ASSERT_EQ(engine.loadBuilt({"OpenGLContext", "TextureUpload"}), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "OpenGLContext", &contextPlugIn),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "TextureUpload", &upload),
                  ZUVPLUGIN_NOERR);
        Block<OpenGLGetParams> get;
        ASSERT_EQ(callSelector(&engine.engine, contextPlugIn, kOpenGLContextGet, get), ZUVPLUGIN_NOERR);
        // The record is packed behind a 12-byte header, so this 8-byte pointer is not on an 8-byte
        // boundary. The value is copied out before a test macro takes a reference to it.
        context = copyOf(get.p.m_context);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // the upload instance goes first: its textures live in the context plug-in's context
        if (upload) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, upload), ZUVPLUGIN_NOERR);
        }
        if (contextPlugIn) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, contextPlugIn), ZUVPLUGIN_NOERR);
        }
    }
    template <typename P> ZUVErr call(uint32_t selector, Block<P> &block) {
        return callSelector(&engine.engine, upload, selector, block);
    }
    ZUVErr create(ZUVPixelBufferRef buffer, const OpenGLUnpackAttributes &attrs) {
        // The block carries only a pointer to the attributes. Keeping them in the fixture means
        // that pointer still refers to live data after this call returns; the next create()
        // overwrites them.
        attributes_ = attrs;
        Block<TextureUploadCreateParams> b;
        b.p = {contextPlugIn, buffer, &attributes_};
        return call(kTextureUploadCreate, b);
    }
    ZUVErr unpack(ZUVPixelBufferRef buffer) {
        Block<TextureUploadUnpackParams> b;
        b.p.m_pixelBuffer = buffer;
        return call(kTextureUploadUnpackBuffer, b);
    }
    Block<TextureUploadRenderTextureParams> renderTexture(ZUVErr expected = ZUVPLUGIN_NOERR) {
        Block<TextureUploadRenderTextureParams> b;
        // A refusal is checked by passing the expected error. The block is returned in either
        // case, so its fields mean something only after success.
        EXPECT_EQ(call(kTextureUploadGetRenderTexture, b), expected);
        return b;
    }
    // A copy of the whole state record, not a view: it does not follow later calls, and it can
    // still be read after the instance is freed.
    TextureUploadState state() const { return *static_cast<TextureUploadState *>(upload->m_locals); }
    uint32_t texture(int index) const { return state().textures[index].name; }

    EngineFixture engine;
    ZUVPlugInEntry *contextPlugIn = nullptr, *upload = nullptr;
    GLContext *context = nullptr;
    OpenGLUnpackAttributes attributes_{};
};

} // namespace

TEST_F(TextureUploadPlugIn, BothBundlesLoadWithTheirIdentitiesAndSixtyFourBitSizes) {
    // The block sizes are those the header asserts for the parameter records, and 140 is the size
    // of TextureUploadState. Changing a record means changing both places.
    expectIdentity(&engine.engine, upload->m_master,
                   {"TextureUpload", nullptr, ZUV_FOURCC('R', 'N', 'D', 'R'), ZUV_FOURCC('G', 'L', 'U', 'N'), 0, 140,
                    "1774550A-6ED1-4112-8FF9-27B66E426DCC"},
                   {{kTextureUploadCreate, 24},
                    {kTextureUploadUnpackBuffer, 8},
                    {kTextureUploadMatchesPixelBuffer, 12},
                    {kTextureUploadGetRenderFrameParams, 60},
                    {kTextureUploadGetRenderTexture, 20}});
    expectIdentity(&engine.engine, contextPlugIn->m_master,
                   {"OpenGLContext", "headless OpenGL context", ZUV_FOURCC('R', 'N', 'D', 'R'),
                    ZUV_FOURCC('G', 'L', 'C', 'X'), 0, 8, "BFCE6D43-598B-46A6-8871-DDB1E5D51490"},
                   {{kOpenGLContextGet, 8},
                    {kOpenGLContextCreateTextures, 36},
                    {kOpenGLContextCreateBuffers, 28},
                    {kOpenGLContextEnter, 32},
                    {kOpenGLContextDeleteTextures, 12},
                    {kOpenGLContextPreparePass, 8}});
}

TEST_F(TextureUploadPlugIn, A2vuyFrameUploadsAsItsHalfWidthTextureOneFrameLate) {
    // '2vuy' takes 2 bytes per pixel, so 1920 pixels fill a 3840-byte row without padding. The
    // seeds make the two frames differ from the first byte on, 1 against 99, so a mix-up of frames
    // cannot pass.
    Frame first = makeFrame(ZUVPixelFormat_2vuy, 1920, 1080, 3840, 1);
    Frame second = makeFrame(ZUVPixelFormat_2vuy, 1920, 1080, 3840, 99);
    testing::internal::CaptureStderr();
    ASSERT_EQ(create(first.buffer.get(), attributes()), ZUVPLUGIN_NOERR);
    // Compared as a whole, so create must print exactly this one line: width, height and bytes per
    // row.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unpack 1920 1080 3840\n");
    const TextureUploadState s = state();
    // 3840 / 2 = 1920: the row length counts picture pixels here, not the 960 texels of the
    // texture.
    EXPECT_EQ(s.bytesPerRow / s.bytesPerPixel, 1920); // the unpack row length
    EXPECT_EQ(s.inputAttributes.format, kGLFormatYCbCr422);
    EXPECT_EQ(s.inputAttributes.type, kGLTypeUnsignedShort88);
    EXPECT_EQ(s.outputAttributes.format, uint32_t(GL_RGBA)); // the caller's, unchanged
    EXPECT_EQ(s.textures[0].internalFormat, kGLTextureFormat2vuy);
    EXPECT_EQ(s.textures[1].internalFormat, uint32_t(GL_RGBA8));
    EXPECT_NE(s.unpackBuffers[0], 0u);
    EXPECT_NE(s.unpackBuffers[1], 0u);
    EXPECT_EQ(s.textureCount, 3u);

    // With two unpack buffers an upload fills one and feeds the texture from the other, so the
    // first call stores the frame but shows none of it.
    ASSERT_EQ(unpack(first.buffer.get()), ZUVPLUGIN_NOERR);
    {
        GLContext::Lock lock(*context);
        GLint width = 0, height = 0;
        auto shown = textureBytes(GL_TEXTURE_2D, texture(0), &width, &height);
        EXPECT_EQ(width, 960);
        EXPECT_EQ(height, 1080);
        // Still all zero after one upload: the first frame is waiting in its buffer.
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint8_t b) { return b == 0; }));
    }
    ASSERT_EQ(unpack(second.buffer.get()), ZUVPLUGIN_NOERR);
    {
        GLContext::Lock lock(*context);
        // The second upload brings out the first frame. A texel holds 4 bytes, two pixels, so 960
        // texels give the same 3840 bytes per row as the source and the data compares without
        // conversion.
        EXPECT_TRUE(textureBytes(GL_TEXTURE_2D, texture(0)) == first.bytes);
        GLint rowLength = -1;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        // The row length is state of the shared context. Left at 1920, it would skew the next
        // upload by other code that expects tightly packed rows.
        EXPECT_EQ(rowLength, 0);
    }
    EXPECT_EQ(state().frameCounter, 2u);
}

TEST_F(TextureUploadPlugIn, PaddedRowsUploadWithTheRowLengthOfThePaddedRow) {
    struct Case {
        uint32_t format;
        int32_t width;
        size_t bytesPerRow, rowBytes;
        uint32_t usage;
    };
    // Every row is 32 bytes with a shorter visible part: 5 RGBA pixels are 20 bytes, 6 pixels of
    // the 2-byte formats are 12. The row length must therefore be 8 or 16 pixels, not the width,
    // or the second row would start inside the padding.
    for (const Case &c : {Case{ZUVPixelFormat_32RGBA, 5, 32, 20, 0}, Case{ZUVPixelFormat_32RGBA, 5, 32, 20, kStreamDraw},
                          Case{ZUVPixelFormat_2vuy, 6, 32, 12, kStreamDraw}, Case{ZUVPixelFormat_yuvu, 6, 32, 12, 0}}) {
        SCOPED_TRACE(testing::Message() << c.format << " usage " << c.usage);
        Frame frame = makeFrame(c.format, c.width, 3, c.bytesPerRow, 40);
        ASSERT_EQ(create(frame.buffer.get(), attributes(c.usage)), ZUVPLUGIN_NOERR);
        // Usage alone decides whether unpack buffers exist.
        EXPECT_EQ(state().unpackBuffers[0] != 0, c.usage != 0);
        // with buffers the frame shows one upload later
        for (int i = 0; i < (c.usage ? 2 : 1); ++i) ASSERT_EQ(unpack(frame.buffer.get()), ZUVPLUGIN_NOERR);
        GLContext::Lock lock(*context);
        EXPECT_TRUE(textureBytes(GL_TEXTURE_2D, texture(0)) == visibleBytes(frame, c.rowBytes));
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, upload), ZUVPLUGIN_NOERR);
        // Cleared before the new instance is made, so that TearDown does not free the old one
        // again if that creation fails.
        upload = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "TextureUpload", &upload), ZUVPLUGIN_NOERR);
    }
}

TEST_F(TextureUploadPlugIn, RenderPassesAlternateBetweenTheTwoOutputsUntilTheNextUpload) {
    Frame frame = makeFrame(ZUVPixelFormat_32RGBA, 16, 8, 64, 3);
    ASSERT_EQ(create(frame.buffer.get(), attributes()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(unpack(frame.buffer.get()), ZUVPLUGIN_NOERR);
    // Names are read once and used throughout: passes and uploads change the contents and roles of
    // these three textures, not their names.
    const uint32_t input = texture(0), a = texture(1), b = texture(2);
    ASSERT_TRUE(input && a && b && input != a && a != b);

    auto renderFrameName = [&] {
        Block<TextureUploadRenderFrameParams> r;
        // A marker in a field the selector leaves alone; finding 0.5 afterwards shows that the
        // caller's value was kept.
        r.p.m_opacity = 0.5f;
        EXPECT_EQ(call(kTextureUploadGetRenderFrameParams, r), ZUVPLUGIN_NOERR);
        EXPECT_EQ(copyOf(r.p.m_opacity), 0.5f); // not written
        EXPECT_EQ(copyOf(r.p.m_textureWidth), 16);
        EXPECT_EQ(copyOf(r.p.m_textureHeight), 8);
        EXPECT_EQ(copyOf(r.p.m_textureTarget), GL_TEXTURE_2D);
        return uint32_t(copyOf(r.p.m_textureName));
    };
    // Before any pass the newest picture is the input texture itself.
    EXPECT_EQ(renderFrameName(), input);
    // The render state goes 0, 1, 2, 1, 2. Each pass reads what the one before wrote, so effects
    // can be chained without reading and writing the same texture. The list ends on b, which
    // matters for the upload below.
    const std::pair<uint32_t, uint32_t> passes[] = {{input, a}, {a, b}, {b, a}, {a, b}};
    for (auto [from, to] : passes) {
        auto r = renderTexture();
        EXPECT_EQ(uint32_t(copyOf(r.p.m_textureIn)), from);
        EXPECT_EQ(uint32_t(copyOf(r.p.m_textureOut)), to);
        EXPECT_EQ(copyOf(r.p.m_textureWidth), 16);
        EXPECT_EQ(copyOf(r.p.m_textureTarget), GL_TEXTURE_2D);
        // Asking for the frame reports the output written last and does not advance the state;
        // otherwise the next pair in the list would be wrong.
        EXPECT_EQ(renderFrameName(), to);
        // the context plug-in set the pass up: drawing goes into the output, the input on unit 0
        GLContext::Lock lock(*context);
        GLint attached = 0, bound = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(uint32_t(attached), to);
        EXPECT_EQ(uint32_t(bound), from);
    }
    // An upload puts the render state back to 0. Without that the next pass would read b and write
    // a, instead of reading the new picture from the input.
    ASSERT_EQ(unpack(frame.buffer.get()), ZUVPLUGIN_NOERR);
    auto r = renderTexture();
    EXPECT_EQ(uint32_t(copyOf(r.p.m_textureIn)), input);
    EXPECT_EQ(uint32_t(copyOf(r.p.m_textureOut)), a);
}

TEST_F(TextureUploadPlugIn, OtherFormatsAreRefusedAtCreateAndMatchingComparesTheGeometryOnly) {
    PixelBuffer v210;
    {
        ZUVPixelBufferRef ref = nullptr;
        ASSERT_EQ(ZUVPixelBufferCreate(64, 4, ZUVPixelFormat_v210, &ref), ZUVPixelBufferSuccess);
        v210.reset(ref);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(v210.get(), attributes()), ZUVPLUGIN_INVALID_PIXEL_FORMAT_ERR);
    testing::internal::GetCapturedStderr();
    // The format is checked before anything is stored or created, so the refused instance still
    // has an empty state and can be used for the successful create below.
    const TextureUploadState refused = state();
    EXPECT_EQ(refused.context, nullptr);
    EXPECT_EQ(refused.textures[0].name, 0u);
    EXPECT_EQ(refused.unpackBuffers[0], 0u);

    Frame rgba = makeFrame(ZUVPixelFormat_32RGBA, 8, 4, 32, 0);
    ASSERT_EQ(create(rgba.buffer.get(), attributes()), ZUVPLUGIN_NOERR);
    struct Case {
        uint32_t format;
        int32_t width, height;
        size_t bytesPerRow;
        int32_t matches;
    };
    // The first case matches despite its other format, because width, height and bytes per row
    // agree. The last three each change one of those values: 48 bytes per row, height 5, width 7.
    for (const Case &c : {Case{ZUVPixelFormat_2vuy, 8, 4, 32, 1}, Case{ZUVPixelFormat_32RGBA, 8, 4, 32, 1},
                          Case{ZUVPixelFormat_32RGBA, 8, 4, 48, 0}, Case{ZUVPixelFormat_32RGBA, 8, 5, 32, 0},
                          Case{ZUVPixelFormat_32RGBA, 7, 4, 32, 0}}) {
        Frame other = makeFrame(c.format, c.width, c.height, c.bytesPerRow, 0);
        Block<TextureUploadMatchesParams> m;
        // Starts at -1, which is neither answer, so a result that was not written fails the
        // comparison.
        m.p = {other.buffer.get(), -1};
        ASSERT_EQ(call(kTextureUploadMatchesPixelBuffer, m), ZUVPLUGIN_NOERR);
        EXPECT_EQ(copyOf(m.p.m_matches), c.matches) << c.format << " " << c.width << "x" << c.height;
    }
    Block<TextureUploadMatchesParams> none;
    EXPECT_EQ(call(kTextureUploadMatchesPixelBuffer, none), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(unpack(nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(create(nullptr, attributes()), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(TextureUploadPlugIn, ErrorsOfTheContextPlugInReachTheCaller) {
    Frame frame = makeFrame(ZUVPixelFormat_32RGBA, 8, 4, 32, 0);
    OpenGLUnpackAttributes bad = attributes();
    // The upload plug-in does not check the target itself; the error comes from the context
    // plug-in's texture creation and is passed on.
    bad.target = 0x1234; // no texture target
    testing::internal::CaptureStderr();
    EXPECT_EQ(create(frame.buffer.get(), bad), ZUVPLUGIN_UNKNOWN_ERR);
    testing::internal::GetCapturedStderr();

    // a buffer that cannot be mapped is reported and the frame is not copied
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, upload), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "TextureUpload", &upload), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStderr();
    // Creation succeeds since access matters only when a buffer is mapped, which happens in
    // unpack.
    ASSERT_EQ(create(frame.buffer.get(), attributes(kStreamDraw, 0)), ZUVPLUGIN_NOERR);
    // The failed mapping is reported as text only; the selector still returns no error.
    EXPECT_EQ(unpack(frame.buffer.get()), ZUVPLUGIN_NOERR);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, because create prints its own line into the same
    // capture.
    EXPECT_NE(printed.find("Error: Could not map unpack buffer!\n"), std::string::npos) << printed;

    // a pass between textures the context plug-in did not make
    Block<OpenGLPreparePassParams> pass;
    // One real texture and one unknown name, so the refusal is due to the second.
    pass.p = {texture(0), 9999};
    EXPECT_EQ(callSelector(&engine.engine, contextPlugIn, kOpenGLContextPreparePass, pass), ZUVPLUGIN_PARAM_ERR);
    // entering needs the context's lock on the calling thread
    Block<OpenGLEnterParams> enter;
    enter.p.m_attributes = attributes();
    EXPECT_EQ(callSelector(&engine.engine, contextPlugIn, kOpenGLContextEnter, enter), ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR);
    GLContext::Lock lock(*context);
    EXPECT_EQ(callSelector(&engine.engine, contextPlugIn, kOpenGLContextEnter, enter), ZUVPLUGIN_NOERR);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(TextureUploadPlugIn, FreeingTheInstanceDeletesItsTexturesAndBuffers) {
    Frame frame = makeFrame(ZUVPixelFormat_2vuy, 8, 4, 16, 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(create(frame.buffer.get(), attributes()), ZUVPLUGIN_NOERR);
    testing::internal::GetCapturedStderr();
    // Taken before the free, because the locals block with the names goes away with the instance.
    const TextureUploadState s = state();
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, upload), ZUVPLUGIN_NOERR);
    upload = nullptr;
    GLContext::Lock lock(*context);
    // The context instance is still alive here, so the names can be asked about in the context
    // they belonged to.
    for (const auto &t : s.textures) EXPECT_FALSE(glIsTexture(t.name)) << t.name;
    for (uint32_t b : s.unpackBuffers) EXPECT_FALSE(glIsBuffer(b)) << b;
}
