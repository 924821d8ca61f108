// Texture unpacking on a headless Mesa context: the kinds of picture taken,
// uploads through unpack buffers and direct ones (each showing its own
// picture), padded rows, the '2vuy' texel order of 'yuvs', and the
// performance timer.
#include "preview/tests/TestRenderContext.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "preview/ZUVPerformanceTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Exercises the unpacker by filling small pictures with known bytes, unpacking them and comparing
// the texture's contents with the picture's own rows. Picture owns the pixel buffer and produces
// both the pattern and the expected bytes; readTexture fetches what GL holds. The fixture builds a
// headless context per test, or per upload mode where both are covered. In each test the context
// is declared before the unpackers made from it, so it is destroyed after them. One test draws
// through a shader instead of reading back, and the timer test needs no GL.
struct Picture {
    ZUVPixelBufferRef ref = nullptr;
    // A row length of 0 leaves allocation to the pixel buffer library. Otherwise the buffer wraps
    // this object's own zeroed storage, which is how a test forces padded rows. No release
    // callback is given, so the storage has to outlive the buffer.
    Picture(int32_t width, int32_t height, uint32_t format, size_t bytesPerRow = 0) {
        if (bytesPerRow == 0) {
            EXPECT_EQ(ZUVPixelBufferCreate(width, height, format, &ref), ZUVPixelBufferSuccess);
        } else {
            storage.assign(bytesPerRow * size_t(height), 0);
            EXPECT_EQ(ZUVPixelBufferCreateWithBytes(width, height, format, storage.data(), bytesPerRow,
                                                    nullptr, nullptr, &ref),
                      ZUVPixelBufferSuccess);
        }
    }
    // The release runs before the storage member is destroyed, so a wrapped buffer never outlasts
    // its bytes.
    ~Picture() { ZUVPixelBufferRelease(ref); }
    // Byte i of row r: seed + r * 16 + i.
    void fill(uint8_t seed) {
        zuv::media::PixelBufferLock lock(ref);
        const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(ref);
        // Padding bytes are filled too, so reading with the wrong row length shows up. With seed 7
        // and 12 pixel bytes in rows of 64, row 1 starts with 7 + 16 = 23, whereas taking rows as
        // tightly packed would give 7 + 12 = 19. Values wrap at 256, which is harmless because
        // tightRows reads the same buffer back.
        for (int32_t r = 0; r < ZUVPixelBufferGetHeight(ref); ++r)
            for (size_t i = 0; i < rowBytes; ++i)
                lock.bytes()[size_t(r) * rowBytes + i] = uint8_t(seed + r * 16 + i);
    }
    // The bytes the texture must hold: each row cut to width x bytes per pixel.
    std::vector<uint8_t> tightRows(size_t rowLength) const {
        zuv::media::PixelBufferLock lock(ref);
        std::vector<uint8_t> out;
        const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(ref);
        for (int32_t r = 0; r < ZUVPixelBufferGetHeight(ref); ++r)
            out.insert(out.end(), lock.bytes() + size_t(r) * rowBytes,
                       lock.bytes() + size_t(r) * rowBytes + rowLength);
        return out;
    }
    std::vector<uint8_t> storage;
};

// The texture's level 0 as the unpacker uploaded it.
std::vector<uint8_t> readTexture(TestRenderContext &context, const ZUVCendroUnpacker &u, GLenum format,
                                 GLenum type, size_t bytes) {
    zuv::GLContext::Lock lock(*context.CGLContextObj());
    // glGetTexImage writes the whole level whatever the vector's size, so the byte count must be
    // texels times bytes per texel.
    std::vector<uint8_t> out(bytes);
    glBindTexture(GL_TEXTURE_2D, u.currentTexture());
    // Rows come back without padding, to match tightRows for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

class Unpacker : public testing::Test {
  protected:
    std::unique_ptr<TestRenderContext> makeContext(bool unpackBuffers = true) {
        auto context = std::make_unique<TestRenderContext>(
            TestRenderContext::Options{.openGL = true, .unpackBuffers = unpackBuffers});
        // ADD_FAILURE does not leave the function, so the context is returned even without GL and
        // each test has to assert hasGL() itself.
        if (!context->hasGL()) ADD_FAILURE() << context->glError();
        return context;
    }
};

} // namespace

TEST_F(Unpacker, TakesFourKindsOfPictureAndRefusesTheRest) {
    auto context = makeContext();
    ASSERT_TRUE(context->hasGL());
    struct Case {
        uint32_t format;
        bool taken;
        uint32_t bytesPerPixel, textureFormat;
    } cases[] = {
        {ZUVPixelFormat_2vuy, true, 2, 0x8A1F},  {ZUVPixelFormat_yuvs, true, 2, 0x8A1F},
        {ZUVPixelFormat_BGRA, true, 4, GL_BGRA}, {ZUVPixelFormat_32ARGB, true, 4, GL_BGRA},
        {ZUVPixelFormat_420v, false, 0, 0},      {ZUVPixelFormat_v210, false, 0, 0},
        {ZUVPixelFormat_24RGB, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        Picture picture(16, 4, c.format);
        auto u = ZUVCendroUnpacker::create(context.get(), picture.ref);
        // An assertion rather than an expectation, because the checks below dereference the
        // unpacker.
        ASSERT_EQ(u != nullptr, c.taken);
        if (!u) continue;
        EXPECT_EQ(u->bytesPerPixel(), c.bytesPerPixel);
        zuv::Value attributes = DictionaryCreateEmpty();
        u->writeAttributes(attributes);
        EXPECT_EQ(attributes.find("textureFormat")->toInteger(), int64_t(c.textureFormat));
        // A 4:2:2 texel holds two pixels, so this can differ from the width in texels, which is 8
        // for 16 pixels.
        EXPECT_EQ(attributes.find("textureWidth")->toInteger(), 16)
            << "the picture's width, whatever the texels";
        EXPECT_EQ(attributes.find("textureHeight")->toInteger(), 4);
        EXPECT_EQ(attributes.find("textureTarget")->toInteger(), GL_TEXTURE_2D);
        EXPECT_EQ(attributes.find("texture")->toInteger(), int64_t(u->currentTexture()));
        EXPECT_NE(u->currentTexture(), 0u);
    }
    // Setting a key on a value that is not a dictionary has to report failure, not turn the value
    // into one.
    zuv::Value notADictionary = 3;
    EXPECT_FALSE(DictionarySetValue(notADictionary, "texture", 1));
}

TEST_F(Unpacker, AHighDefinitionPictureGetsTwoUnpackBuffersOfItsSize) {
    auto context = makeContext();
    ASSERT_TRUE(context->hasGL());
    Picture picture(1920, 1080, ZUVPixelFormat_2vuy);
    // 1920 pixels at 2 bytes give 3840 with no padding; the buffer size expected below rests on
    // this.
    ASSERT_EQ(ZUVPixelBufferGetBytesPerRow(picture.ref), 3840u);
    auto u = ZUVCendroUnpacker::create(context.get(), picture.ref);
    ASSERT_TRUE(u);
    zuv::GLContext::Lock lock(*context->CGLContextObj());
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(u->unpackBuffers()[i], 0u);
        // Starts at 0 so that a failed query cannot pass the comparison.
        GLint size = 0;
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, u->unpackBuffers()[i]);
        glGetBufferParameteriv(GL_PIXEL_UNPACK_BUFFER, GL_BUFFER_SIZE, &size);
        // 3840 bytes a row times 1080 rows.
        EXPECT_EQ(size, 4147200);
    }
    // While a buffer stays bound here, GL takes texture upload pointers as offsets into it, so it
    // must be unbound before other uploads.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    EXPECT_EQ(u->bytesPerRow() / u->bytesPerPixel(), 1920u);
}

// Each call's own picture, from the first call on, with and without unpack
// buffers; the texture of the call before keeps its picture.
TEST_F(Unpacker, TheTextureShowsThePictureOfEachCallFromTheFirstOn) {
    for (bool unpackBuffers : {true, false}) {
        SCOPED_TRACE(unpackBuffers ? "unpack buffers" : "direct");
        auto context = makeContext(unpackBuffers);
        ASSERT_TRUE(context->hasGL());
        Picture first(8, 4, ZUVPixelFormat_BGRA), second(8, 4, ZUVPixelFormat_BGRA),
            third(8, 4, ZUVPixelFormat_BGRA);
        // The seeds keep the three pictures distinct, so a texture that lags one call behind
        // cannot compare equal.
        first.fill(1);
        second.fill(101);
        third.fill(201);
        auto u = ZUVCendroUnpacker::create(context.get(), first.ref);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->unpackBuffers()[0] != 0, unpackBuffers);
        // Reads whichever texture is current at the time of the call. BGRA with the reversed type
        // returns bytes in the picture's own memory order, so no conversion is needed before
        // comparing.
        const auto texture = [&] {
            return readTexture(*context, *u, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 8 * 4 * 4);
        };
        u->unpackBuffer(first.ref);
        EXPECT_EQ(texture(), first.tightRows(32)) << "the first call shows its own picture";
        const uint32_t firstTexture = u->currentTexture();
        u->unpackBuffer(second.ref);
        EXPECT_EQ(texture(), second.tightRows(32));
        EXPECT_NE(u->currentTexture(), firstTexture) << "the next picture goes into the other texture";
        u->unpackBuffer(third.ref);
        EXPECT_EQ(texture(), third.tightRows(32));
        // The third picture returns to the first texture, which shows that two textures take
        // turns.
        EXPECT_EQ(u->currentTexture(), firstTexture);
        EXPECT_EQ(u->uploadCount(), 3u);
        zuv::Value attributes = DictionaryCreateEmpty();
        u->writeAttributes(attributes);
        EXPECT_EQ(attributes.find("texture")->toInteger(), int64_t(u->currentTexture()));
    }
}

TEST_F(Unpacker, WithoutUnpackBuffersPaddedRowsGoStraightIntoTheTexture) {
    auto context = makeContext(false);
    ASSERT_TRUE(context->hasGL());
    Picture picture(6, 3, ZUVPixelFormat_2vuy, 64); // 12 bytes of pixels in rows of 64
    picture.fill(7);
    auto u = ZUVCendroUnpacker::create(context.get(), picture.ref);
    ASSERT_TRUE(u);
    // Confirms that the direct path is the one under test.
    EXPECT_EQ(u->unpackBuffers()[0], 0u);
    u->unpackBuffer(picture.ref);
    // Three texels a row, each Cb Y0 Cr Y1 of a pixel pair.
    EXPECT_EQ(readTexture(*context, *u, GL_RGBA, GL_UNSIGNED_BYTE, 3 * 3 * 4), picture.tightRows(12));
}

TEST_F(Unpacker, YuvsTexelsAreReadInTheOrderOf2vuy) {
    auto context = makeContext(false);
    ASSERT_TRUE(context->hasGL());
    Picture picture(4, 1, ZUVPixelFormat_yuvs);
    {
        zuv::media::PixelBufferLock lock(picture.ref);
        const uint8_t yuvs[8] = {10, 20, 30, 40, 50, 60, 70, 80}; // Y0 Cb Y1 Cr, twice
        std::memcpy(lock.bytes(), yuvs, 8);
    }
    auto u = ZUVCendroUnpacker::create(context.get(), picture.ref);
    ASSERT_TRUE(u);
    u->unpackBuffer(picture.ref);
    // Held to the end of the test, since building the program, drawing and reading the target all
    // need the context current. The target is declared later and so is destroyed while the lock is
    // still held.
    zuv::GLContext::Lock lock(*context->CGLContextObj());
    // One target pixel per texel: four 'yuvs' pixels make two texels. Drawing shows what a shader
    // samples, including any texture swizzle, which glGetTexImage would not apply.
    zuv::test::GLTarget target(2, 1);
    const std::string fragment = "#version 150 compatibility\nuniform sampler2D image;\n"
                                 "void main() { gl_FragColor = texture2D(image, gl_TexCoord[0].st); }\n";
    const std::string vertex =
        "#version 150 compatibility\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; "
        "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    std::string log;
    GLuint program = zuv::test::buildProgram(vertex, fragment, &log);
    ASSERT_NE(program, 0u) << log;
    glUseProgram(program);
    // The sampler uniform is left at its default of 0, so the shader reads texture unit 0.
    glBindTexture(GL_TEXTURE_2D, u->currentTexture());
    zuv::test::drawQuad(2, 1, 1, 1);
    glUseProgram(0);
    glDeleteProgram(program);
    // The first texel is stored as 10, 20, 30, 40 and has to be sampled as 20, 10, 40, 30: the
    // bytes of each pair change places.
    EXPECT_EQ(target.read(), (std::vector<uint8_t>{20, 10, 40, 30, 60, 50, 80, 70})); // Cb Y0 Cr Y1
}

// The pool hands an unpacker only to pictures of its own kind; a picture that
// does not match is never read.
TEST_F(Unpacker, MatchesOnlyPicturesOfItsFormatAndGeometry) {
    auto context = makeContext(false);
    ASSERT_TRUE(context->hasGL());
    // The first three variants each change one property: format, width or row length. The BGRA and
    // ARGB pictures share size and bytes per pixel, so only their format can tell them apart.
    Picture picture(8, 2, ZUVPixelFormat_2vuy), yuvs(8, 2, ZUVPixelFormat_yuvs),
        wider(10, 2, ZUVPixelFormat_2vuy), padded(8, 2, ZUVPixelFormat_2vuy, 48),
        bgra(4, 2, ZUVPixelFormat_BGRA), argb(4, 2, ZUVPixelFormat_32ARGB);
    auto u = context->unpackerForPixelBuffer(picture.ref);
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->matchesPixelBuffer(picture.ref));
    for (ZUVPixelBufferRef other : {yuvs.ref, wider.ref, padded.ref})
        EXPECT_FALSE(u->matchesPixelBuffer(other));
    context->releaseUnpacker(u);
    // The test still holds u, so a new unpacker cannot reuse its address and the pointer
    // comparison is meaningful.
    EXPECT_NE(context->unpackerForPixelBuffer(yuvs.ref), u) << "a '2vuy' unpacker is not handed to 'yuvs'";
    auto forBGRA = context->unpackerForPixelBuffer(bgra.ref);
    ASSERT_TRUE(forBGRA);
    context->releaseUnpacker(forBGRA);
    EXPECT_NE(context->unpackerForPixelBuffer(argb.ref), forBGRA) << "nor a BGRA one to ARGB";
    EXPECT_EQ(context->unpackerForPixelBuffer(picture.ref), u) << "released, it serves its own kind again";

    // Goes round the pool's matching to hand u a picture that is too wide. The fill makes the
    // first byte 9, so a copied row would show against the zeros expected below.
    wider.fill(9);
    u->unpackBuffer(wider.ref);
    u->unpackBuffer(wider.ref);
    EXPECT_EQ(u->uploadCount(), 0u) << "refused";
    // Eight pixels make four texels a row, and two rows of four texels at 4 bytes give 32.
    EXPECT_EQ(readTexture(*context, *u, GL_RGBA, GL_UNSIGNED_BYTE, 4 * 2 * 4), std::vector<uint8_t>(32, 0));
}

TEST(PerformanceTimer, MeasuresFromItsStart) {
    ZUVPerformanceTimer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read before the other units, so each later reading can only be equal or larger. If this one
    // is 20,100,000 ns, the milliseconds read afterwards must be at least 20.
    const uint64_t ns = timer.elapsedTimeInNanoseconds();
    EXPECT_GE(ns, 20000000u);
    EXPECT_GE(timer.elsapsedTimeInMilliseconds(), 20u);
    EXPECT_GE(timer.elsapsedTimeInMilliseconds(), uint32_t(ns / 1000000u));
    EXPECT_GE(timer.elapsedTimeInSeconds(), 0.02);
    // Restarting drops the time slept, so the new reading falls below the old one.
    timer.startTimer();
    EXPECT_LT(timer.elapsedTimeInNanoseconds(), ns);
}

// 'BGRA' goes up as BGRA with the reversed 8-bit type, 32-bit ARGB with the
// context's format and type: both textures hold the same colour.
TEST_F(Unpacker, BGRAAndARGBPicturesGiveTheSameTexture) {
    auto context = makeContext(false);
    ASSERT_TRUE(context->hasGL());
    struct Case {
        uint32_t format;
        uint8_t bytes[4];
    } cases[] = {{ZUVPixelFormat_BGRA, {30, 20, 10, 255}}, {ZUVPixelFormat_32ARGB, {255, 10, 20, 30}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        Picture picture(2, 1, c.format);
        {
            zuv::media::PixelBufferLock lock(picture.ref);
            // The same four bytes fill both pixels of the row.
            std::memcpy(lock.bytes(), c.bytes, 4);
            std::memcpy(lock.bytes() + 4, c.bytes, 4);
        }
        auto u = ZUVCendroUnpacker::create(context.get(), picture.ref);
        ASSERT_TRUE(u);
        u->unpackBuffer(picture.ref);
        // Reading back as RGBA bytes removes the difference in upload order, so one expected value
        // serves both formats. Swapped channels would give 30, 20, 10 instead.
        EXPECT_EQ(readTexture(*context, *u, GL_RGBA, GL_UNSIGNED_BYTE, 8),
                  (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255}));
    }
}
