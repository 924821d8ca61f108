// The Deinterlacer bundle loaded by the plug-in engine, drawing on Mesa: the
// output texture's size, the rows each field setting takes, the shader's
// switches, and new GL objects for another context.
#include "plugins/Deinterlacer/DeinterlacerPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zuv;
using namespace zuv::test;

namespace {

// Checks a loaded plug-in from the outside: fixture helpers pack a parameter record into a block,
// send it by selector and hand back the error code with whatever was written. The picture checks
// paint an input whose red value names its row, render it, read the output texture back and
// compare it with values worked out on the CPU. Settings and the current context stay in the
// instance between calls, so the steps inside a test depend on their order. Raw GL calls run under
// a GLContext::Lock on the context that owns the names.
template <typename P> using Block = SelectorBlock<P>;

// An input picture whose rows differ: red 10 + 20 x row, green 250 - 20 x row.
constexpr int kInputWidth = 4, kInputHeight = 10, kOutputSize = 8;
// Steps of 20 keep neighbouring rows far outside the comparison tolerance of 1, and the last row,
// 9, gives 190, which still fits a byte.
int redOfRow(int row) { return 10 + 20 * row; }

// The caller must hold the lock of the context that is to own the texture, and deletes the texture
// itself.
GLuint makeRowsTexture() {
    std::vector<uint8_t> rgba;
    for (int row = 0; row < kInputHeight; ++row)
        for (int x = 0; x < kInputWidth; ++x)
            rgba.insert(rgba.end(), {uint8_t(redOfRow(row)), uint8_t(250 - 20 * row), 128, 255});
    GLuint texture = makeTexture(GL_TEXTURE_2D, kInputWidth, kInputHeight, rgba.data());
    // Clamping keeps samples past an edge on the edge row; with repeat wrapping the last output
    // row would mix in rows from the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The red the output row (counted from the top) must show, by the field
// formula over the output's rows and nearest sampling of the input.
double expectedRed(int outputRow, bool shader, float fieldOffset) {
    // Example for output row 1 with offset 0.25: t is 1.5 / 8 = 0.1875, ty is 0.75 and tz is 1.25.
    // Their floors 0 and 1 give y1 = 0.0625 and y2 = 0.3125, which fall in input rows 0 and 3, so
    // the red is (10 + 70) / 2 = 40. Offset 0.75 takes rows 1 and 4 instead and gives 60.
    const double S = kOutputSize;
    // The clamp matters at the bottom: output row 7 with offset 0.25 has y2 = 1.0625, which would
    // be input row 10 and becomes row 9.
    auto inputRow = [](double t) { return std::clamp(int(std::floor(t * kInputHeight)), 0, kInputHeight - 1); };
    const double t = (outputRow + 0.5) / S;
    // A plain copy takes one input row and ignores the offset: output row 1 falls in input row 1
    // and gives 30.
    if (!shader) return redOfRow(inputRow(t));
    const double ty = t * S / 2, tz = ty + 0.5;
    const double y1 = (std::floor(ty) + fieldOffset) * 2 / S, y2 = (std::floor(tz) + fieldOffset) * 2 / S;
    return (redOfRow(inputRow(y1)) + redOfRow(inputRow(y2))) / 2.0;
}

struct TextureImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // bottom row first
    // Turns a row counted from the top into GL's bottom-first order: in an image 8 rows high, row
    // 0 from the top is stored row 7.
    int red(int rowFromTop, int x) const { return rgba[size_t(((height - 1 - rowFromTop) * width + x) * 4)]; }
};

// Needs the lock of the context that owns the texture. The size comes from GL and not from the
// caller, so tests can check what the plug-in really allocated. Binding 0 at the end leaves no
// texture bound for the next render.
TextureImage readTexture(GLuint texture) {
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    // Rows must follow each other without padding, because red() computes its index from the width
    // alone.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

// Each test gets a fresh instance and a fresh context, so settings changed in one test do not
// reach the next.
class DeinterlacerPlugIn : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        loadInstance({"Deinterlacer"}, "Deinterlacer");
        std::string error;
        context = GLContext::create(&error);
        // Without a context no test body can run, so a failure here is fatal and shows the reason
        // GLContext::create reported.
        ASSERT_TRUE(context) << error;
    }
    ZUVErr set(uint32_t selector, int32_t value) {
        Block<int32_t> b;
        b.p = value;
        return call(selector, b);
    }
    // 'dfdr'; the output texture, or -1 when none was written.
    std::pair<ZUVErr, int32_t> render(GLContext *in, GLuint texture, int32_t height) {
        Block<DeinterlacerRenderParams> b;
        // The -1 in the output field lets a test tell an untouched field from a written one. The
        // width is kInputWidth for larger pictures too, since the plug-in does not use that field.
        b.p = {in, int32_t(texture), kInputWidth, height, -1};
        ZUVErr err = call(kDeinterlacerRender, b);
        return {err, copyOf(b.p.m_textureOut)};
    }
    // Renders the row picture in the context and checks every output row against the formula.
    void expectRows(GLContext &in, bool shader, float fieldOffset) {
        GLuint input;
        {
            // The lock covers only the making of the input and is released before the render, so
            // here the plug-in takes the lock by itself.
            GLContext::Lock lock(in);
            input = makeRowsTexture();
        }
        auto [err, output] = render(&in, input, kInputHeight);
        ASSERT_EQ(err, ZUVPLUGIN_NOERR);
        ASSERT_GT(output, 0);
        GLContext::Lock lock(in);
        TextureImage image = readTexture(GLuint(output));
        // The output is a square with four fifths of the input height: 10 rows give 8, just as
        // 1080 give 864. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(image.width, kOutputSize);
        ASSERT_EQ(image.height, kOutputSize);
        // Looking at both the first and the last column shows that the drawing spans the full
        // width.
        for (int row = 0; row < kOutputSize; ++row)
            for (int x : {0, kOutputSize - 1})
                EXPECT_NEAR(image.red(row, x), expectedRed(row, shader, fieldOffset), 1.0) << "row " << row << " x " << x;
        glDeleteTextures(1, &input);
    }
    // Hands the instance a context without drawing, which activate() relies on when no render came
    // before it.
    ZUVErr sgInit(GLContext *in) {
        Block<DeinterlacerSGInitParams> b;
        b.p.m_context = in;
        return call(kDeinterlacerSGInit, b);
    }
    // Takes no context, so the instance uses the one it got last from sgInit() or render().
    ZUVErr activate(int32_t height, int32_t field) {
        Block<DeinterlacerActivateParams> b;
        b.p = {height, field};
        return call(kDeinterlacerActivate, b);
    }
    // The current program is state of one context, so the query has to run with that context
    // locked.
    GLint currentProgram(GLContext &in) {
        GLContext::Lock lock(in);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }
    // Reads from whichever program is current, so it is meaningful only between activate and
    // deactivate. The start value -1 survives a rejected query and matches none of the expected
    // values.
    float uniform(GLContext &in, const char *name) {
        GLContext::Lock lock(in);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        float value = -1;
        glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), name), &value);
        return value;
    }

    // The instance record holds only a raw pointer to a context, so this owner has to keep it
    // alive while the instance may still use it.
    std::shared_ptr<GLContext> context;
};

} // namespace

// 56 is the size of the locals block, and the other sizes are those of the parameter records: an
// 8-byte pointer and four 4-byte integers make the 24 of 'dfdr'.
TEST_F(DeinterlacerPlugIn, LoadsWithItsIdentityAndSixtyFourBitSizes) {
    // the bundle stores a zero UUID; 'tpin' on the first instance fills in the factory UUID
    expectIdentity(&engine.engine, engine.plugIn(0),
                   {"Deinterlacer", "use certain filter settings for 'deinterlacing'", ZUV_FOURCC('O', 'G', 'L', ' '),
                    ZUV_FOURCC('D', 'I', 'T', 'F'), 4, 56, "710F4D8E-3A59-41ED-AE3F-1E87B780D5BE"},
                   {{kDeinterlacerRender, 24}, {kDeinterlacerSGInit, 8}, {kDeinterlacerActivate, 8},
                    {kDeinterlacerFieldOffset, 4}, {kDeinterlacerDeactivate, 4}});
}

// The input has one colour throughout, so every pixel that was drawn shows red 200 whichever rows
// were sampled, and the corners and the centre reveal any part left undrawn.
TEST_F(DeinterlacerPlugIn, AFirstRenderOf1080RowsMakesAnOutputOf864Square) {
    GLuint input;
    {
        GLContext::Lock lock(*context);
        std::vector<uint8_t> rgba(size_t(1920) * 1080 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], "\xC8\x64\x32\xFF", 4);
        input = makeTexture(GL_TEXTURE_2D, 1920, 1080, rgba.data());
    }
    // The messages belong to the first render of the instance, which builds its GL objects, so the
    // capture has to surround that call.
    testing::internal::CaptureStdout();
    auto [err, output] = render(context.get(), input, 1080);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(err, ZUVPLUGIN_NOERR);
    EXPECT_NE(printed.find("deinterlacerPlugin: compile vertex shader\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("deinterlacerPlugin: create FBO\n"), std::string::npos) << printed;
    GLContext::Lock lock(*context);
    TextureImage image = readTexture(GLuint(output));
    EXPECT_EQ(image.width, 864);
    EXPECT_EQ(image.height, 864);
    // drawn over the whole texture
    for (auto [row, x] : {std::pair{0, 0}, {0, 863}, {863, 0}, {863, 863}, {431, 431}}) EXPECT_NEAR(image.red(row, x), 200, 1);
    glDeleteTextures(1, &input);
}

// Field order 0 samples at offset 0.25 and field order 1 at 0.75. Turning mipmapping off must not
// change the rows.
TEST_F(DeinterlacerPlugIn, TheFieldOrderChoosesTheRowsAndLaterFramesDrawAtTheSameSize) {
    // after 'tpii' the even rows; the second render reuses the output at its size
    expectRows(*context, true, 0.25f);
    expectRows(*context, true, 0.25f);
    ASSERT_EQ(set(kDeinterlacerFieldOrder, 1), ZUVPLUGIN_NOERR);
    expectRows(*context, true, 0.75f);
    ASSERT_EQ(set(kDeinterlacerFieldOrder, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(set(kDeinterlacerMipMapping, 0), ZUVPLUGIN_NOERR);
    expectRows(*context, true, 0.25f);
    // without the shader the texture is copied with nearest filtering
    ASSERT_EQ(set(kDeinterlacerDoShader, 0), ZUVPLUGIN_NOERR);
    expectRows(*context, false, 0);
}

// Rendering in one context, then the other, then the first again makes the instance change
// contexts twice. GL names mean something only in their own context, so objects kept from the
// previous one would fail or hit a stranger's.
TEST_F(DeinterlacerPlugIn, AnotherContextGetsItsOwnProgramFramebufferAndTexture) {
    auto other = GLContext::create();
    ASSERT_TRUE(other);
    expectRows(*context, true, 0.25f);
    expectRows(*other, true, 0.25f);
    expectRows(*context, true, 0.25f);
    // 'sgin' brings the other context back for the shader around the host's draw
    ASSERT_EQ(sgInit(other.get()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(activate(540, 0), ZUVPLUGIN_NOERR);
    const GLint program = currentProgram(*other);
    ASSERT_NE(program, 0);
    {
        // Both contexts may hand out the same numbers, so the context itself is asked whether the
        // name is a program there.
        GLContext::Lock lock(*other);
        EXPECT_TRUE(glIsProgram(GLuint(program)));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_FLOAT_EQ(uniform(*other, "field_offset"), 0.75f);
    EXPECT_FLOAT_EQ(uniform(*other, "texture_height_px"), 540.0f);
    // the host drops the other context: the instance must not touch it again
    ASSERT_EQ(sgInit(context.get()), ZUVPLUGIN_NOERR);
    other.reset();
    expectRows(*context, true, 0.25f);
}

// With 'shac', field 1 gives offset 0.25 and field 0 gives 0.75, while for a render field order 1
// gives 0.75. The height reaches the shader unchanged.
TEST_F(DeinterlacerPlugIn, ActivateSetsTheFieldOfTheHostsDrawAndDoShaderLeavesTheProgramAlone) {
    ASSERT_EQ(sgInit(context.get()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(activate(1080, 1), ZUVPLUGIN_NOERR);
    EXPECT_FLOAT_EQ(uniform(*context, "field_offset"), 0.25f);
    EXPECT_FLOAT_EQ(uniform(*context, "texture_height_px"), 1080.0f);
    ASSERT_EQ(activate(1080, 0), ZUVPLUGIN_NOERR);
    EXPECT_FLOAT_EQ(uniform(*context, "field_offset"), 0.75f);
    Block<int32_t> pad;
    ASSERT_EQ(call(kDeinterlacerDeactivate, pad), ZUVPLUGIN_NOERR);
    EXPECT_EQ(currentProgram(*context), 0);

    ASSERT_EQ(set(kDeinterlacerDoShader, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(activate(1080, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(currentProgram(*context), 0);
    {
        // The lock is held across the plug-in call, as a host may do on the same thread. A program
        // of the host's own must still be current after 'shda' when the shader is switched off.
        GLContext::Lock lock(*context);
        glUseProgram(0);
        GLuint someProgram = glCreateProgram();
        // glUseProgram accepts only a program that was linked successfully, so even this empty one
        // is linked first.
        glLinkProgram(someProgram);
        glUseProgram(someProgram);
        ASSERT_EQ(call(kDeinterlacerDeactivate, pad), ZUVPLUGIN_NOERR);
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(GLuint(program), someProgram);
        // GL puts off deleting a program that is current, so it is released before
        // glDeleteProgram.
        glUseProgram(0);
        glDeleteProgram(someProgram);
    }
    // Only the result and the stamp are checked, since no drawing reads the stored value.
    Block<float> offset;
    offset.p = 0.5f;
    EXPECT_EQ(call(kDeinterlacerFieldOffset, offset), ZUVPLUGIN_NOERR);
    EXPECT_EQ(offset.stamp, ZUVPLUGIN_STAMP);
}

TEST_F(DeinterlacerPlugIn, MissingContextOrInputIsRefusedOrIgnored) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(render(nullptr, 1, 1080).first, ZUVPLUGIN_NO_OPENGL_CONTEXT_ERR);
    // 'shac' and 'shda' do not pass their results on
    EXPECT_EQ(activate(1080, 0), ZUVPLUGIN_NOERR);
    // Texture 0 and height 0 are skipped, not failed: the result is no error and the output field
    // keeps its -1.
    auto [none, output] = render(context.get(), 0, 1080);
    auto [flat, output2] = render(context.get(), 5, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none, ZUVPLUGIN_NOERR);
    EXPECT_EQ(output, -1);
    EXPECT_EQ(flat, ZUVPLUGIN_NOERR);
    EXPECT_EQ(output2, -1);
    EXPECT_NE(printed.find("cgl_ctx == NULL\ncgl_ctx == NULL\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("deinterlacerPlugin: no input texture\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("deinterlacerPlugin: input texture dimension error\n"), std::string::npos) << printed;
}

// GL rejects an anisotropy below 1 with GL_INVALID_VALUE, which is the 0501 in the message.
// Without the shader that error is still pending when the render checks for errors, so the render
// fails and writes no output.
TEST_F(DeinterlacerPlugIn, AGLErrorFailsTheRenderWithoutAnOutput) {
    GLuint input;
    {
        GLContext::Lock lock(*context);
        input = makeRowsTexture();
    }
    ASSERT_EQ(set(kDeinterlacerAnisotropy, 0), ZUVPLUGIN_NOERR); // below 1: invalid
    ASSERT_EQ(set(kDeinterlacerDoShader, 0), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStdout();
    auto [err, output] = render(context.get(), input, kInputHeight);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, ZUVPLUGIN_UNKNOWN_ERR);
    EXPECT_EQ(output, -1);
    EXPECT_NE(printed.find("deinterlacerPlugin: OpenGL error 0501\n"), std::string::npos) << printed;
    // with the shader the uniform look-ups report the error on standard error and clear it
    ASSERT_EQ(set(kDeinterlacerDoShader, 1), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStderr();
    auto [reported, output2] = render(context.get(), input, kInputHeight);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported, ZUVPLUGIN_NOERR);
    EXPECT_GT(output2, 0);
    EXPECT_NE(errors.find("OpenGL error in file"), std::string::npos) << errors;
    // A valid value makes the same instance render normally again, so the earlier failure left no
    // lasting damage.
    ASSERT_EQ(set(kDeinterlacerAnisotropy, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(render(context.get(), input, kInputHeight).first, ZUVPLUGIN_NOERR);
}
