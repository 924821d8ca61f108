// Headless contexts: creation on Mesa, locking across threads, drawing into a
// framebuffer object, and the shared '2vuy' sampling function.
#include "platform/gl/ZUVGL2vuy.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/gl/ZUVGLErrors.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zuv;
using namespace zuv::test;

TEST(GLContext, IsDesktopOpenGLWithTheExtensionsTheSuiteUses) {
    std::string error;
    auto context = GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    EXPECT_FALSE(context->vendor().empty());
    EXPECT_NE(context->version().find("Compatibility"), std::string::npos) << context->version();
    EXPECT_TRUE(context->hasExtension("GL_ARB_texture_rectangle"));
    // This name is only the beginning of the one above, so hasExtension() must match whole names
    // and not substrings.
    EXPECT_FALSE(context->hasExtension("GL_ARB_texture"));
    EXPECT_FALSE(context->isLockedByCurrentThread());
    // a limit below the driver's maximum texture size is what the context reports
    const int driver = context->maxTextureSize();
    EXPECT_GE(driver, 8192);
    context->limitMaxTextureSize(4096);
    EXPECT_EQ(context->maxTextureSize(), 4096);
    // A limit above the driver's maximum has no effect: the smaller of the two is reported.
    context->limitMaxTextureSize(driver * 2);
    EXPECT_EQ(context->maxTextureSize(), driver);
}

TEST(GLContext, IsCurrentOnlyOnTheThreadHoldingItsLock) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    {
        GLContext::Lock outer(*context);
        GLContext::Lock inner(*context); // locks nest
        EXPECT_TRUE(context->isLockedByCurrentThread());
        GLTarget target(4, 4);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear colour is red, so the first byte read back is 255.
        EXPECT_EQ(target.read()[0], 255);
    }
    // Both levels must be released by now, or the other thread would wait in lock() and join()
    // would never return.
    EXPECT_FALSE(context->isLockedByCurrentThread());
    uint8_t green = 0;
    std::thread other([&] {
        GLContext::Lock lock(*context);
        GLTarget target(2, 2);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        green = target.read()[1];
    });
    // join() also orders the thread's write to green before the read below.
    other.join();
    EXPECT_EQ(green, 255);
}

TEST(GLContext, AnotherContextLockedInsideALockLeavesTheOuterOneCurrent) {
    auto outer = GLContext::create(), inner = GLContext::create();
    ASSERT_TRUE(outer && inner);
    GLContext::Lock lock(*outer);
    // Made while outer is current, so its framebuffer belongs to outer. The clear after the nested
    // block reaches it only if the end of the inner lock made outer current again.
    GLTarget target(4, 4);
    {
        GLContext::Lock nested(*inner);
        EXPECT_TRUE(inner->isLockedByCurrentThread());
        EXPECT_FALSE(outer->isLockedByCurrentThread());
    }
    EXPECT_TRUE(outer->isLockedByCurrentThread());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(target.read()[2], 255); // the outer context's framebuffer is still the one drawn into
}

TEST(GLContext, ErrorHelpersReportAndClearTheErrorState) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    GLContext::Lock lock(*context);
    // Shows that the error state starts clear, so the 1 expected further down comes from the
    // glEnable() call.
    EXPECT_EQ(printOGLError(context.get(), __FILE__, __LINE__), 0);
    glEnable(0xFFFF); // an invalid enum
    testing::internal::CaptureStderr();
    EXPECT_EQ(printOGLError(context.get(), "here.cpp", 7), 1);
    // Program 0 is no program object, so the lookup gives -1 and may raise a GL error as well.
    // getUniLoc() finishes by draining the error state, which is why the last check finds none.
    EXPECT_EQ(getUniLoc(context.get(), 0, "missing", "here.cpp", 8), -1);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("OpenGL error in file 'here.cpp', line 7: invalid enumerant\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("No such uniform named \"missing\"\n"), std::string::npos) << printed;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 4 x 2 picture with its own Y' per pixel and Cb, Cr per pair, drawn through the function.
TEST(GL2vuy, TheSampleFunctionAnswersEachPixelsLumaAndItsPairsChroma) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    GLContext::Lock lock(*context);
    // texels: Cb Y0 Cr Y1
    const uint8_t picture[2][8] = {{10, 20, 30, 40, 50, 60, 70, 80}, {90, 100, 110, 120, 130, 140, 150, 160}};
    // Rectangle textures are addressed in texels and 2D textures in fractions from 0 to 1, so the
    // sampling function is built and tried for each target.
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE_ARB)}) {
        SCOPED_TRACE(target);
        GLTarget out(4, 2);
        // The texture is 2 texels wide for a picture 4 pixels wide, as one four-byte texel carries
        // a pair of pixels.
        GLuint texture = makeTexture(target, 2, 2, picture);
        const bool rect = target != GL_TEXTURE_2D;
        std::string fragment = "#version 150 compatibility\n" + glsl2vuySampleFunction(target) +
                               std::string("uniform ") + (rect ? "sampler2DRect" : "sampler2D") +
                               " image;\nvoid main() { gl_FragColor = vec4(zuvSample2vuy(image, gl_TexCoord[0].st), 1.0); }\n";
        const std::string vertex = "#version 150 compatibility\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; "
                                   "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
        std::string log;
        GLuint program = buildProgram(vertex, fragment, &log);
        ASSERT_NE(program, 0u) << log;
        glUseProgram(program);
        // The rectangle coordinates run to 4 and 2, the picture's size in pixels, although the
        // texture has only 2 texels across.
        drawQuad(4, 2, rect ? 4 : 1, rect ? 2 : 1);
        glUseProgram(0);
        auto pixels = out.read();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // For x = 3, y = 1 the pair index is 1, so texel points at 130, 140, 150, 160, and
                // the pixel read back starts at byte (1 * 4 + 3) * 4 = 28.
                const uint8_t *texel = picture[y] + (x / 2) * 4;
                const uint8_t *got = &pixels[size_t((y * 4 + x) * 4)];
                // The shader puts luma in red, Cb in green and Cr in blue. Even pixels take the
                // texel's second byte and odd ones its fourth: pixel 3 of row 1 expects 160, with
                // 130 and 150 shared with pixel 2.
                EXPECT_EQ(got[0], x % 2 ? texel[3] : texel[1]) << x << "," << y;
                EXPECT_EQ(got[1], texel[0]) << x << "," << y;
                EXPECT_EQ(got[2], texel[2]) << x << "," << y;
            }
        glDeleteProgram(program);
        glDeleteTextures(1, &texture);
    }
}

TEST(GLContext, ASharedContextSeesTheOthersTextures) {
    auto first = GLContext::create();
    ASSERT_TRUE(first);
    auto second = GLContext::create(nullptr, first.get());
    ASSERT_TRUE(second);
    GLuint texture = 0;
    {
        GLContext::Lock lock(*first);
        const uint8_t pixel[4] = {1, 2, 3, 4};
        texture = makeTexture(GL_TEXTURE_2D, 1, 1, pixel);
        // Completes the upload before the second context uses the texture; commands of two
        // contexts have no order between them otherwise.
        glFinish();
    }
    GLContext::Lock lock(*second);
    EXPECT_TRUE(glIsTexture(texture));
    uint8_t back[4] = {};
    // Binding the texture in this context is what makes changes made through the other one visible
    // here.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[2], 3);
    // The name is shared, so either context may delete the texture.
    glDeleteTextures(1, &texture);
}

TEST(GLContext, ALentContextIsTheBorrowersAloneAndComesBackCurrentAtTheSameDepth) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    context->lock();
    // Locked twice so that the end of the test can tell whether the depth of 2 came back, and not
    // merely the lock.
    context->lock();
    std::atomic<bool> thirdGotIt{false};
    // Declared outside the block because this thread stays blocked beyond the lend scope, until
    // the lender's last unlock().
    std::thread third;
    uint8_t drawn = 0;
    {
        std::mutex m;
        std::condition_variable cv;
        bool borrowerReady = false;
        // The scope needs the borrower's thread id, so the thread has to start first. It waits for
        // borrowerReady so that it does not try to lock before the context is lent.
        std::thread borrower([&] {
            std::unique_lock l(m);
            cv.wait(l, [&] { return borrowerReady; });
            GLContext::Lock lock(*context);
            GLContext::Lock nested(*context);
            GLTarget target(2, 2);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            drawn = target.read()[2];
        });
        GLContext::LendScope lend(borrower.get_id());
        EXPECT_FALSE(context->isLockedByCurrentThread());
        // Started while the context is lent, so it competes for the lock during the loan and after
        // the loan ends.
        third = std::thread([&] {
            GLContext::Lock lock(*context);
            thirdGotIt = true;
        });
        {
            std::lock_guard l(m);
            borrowerReady = true;
        }
        cv.notify_all();
        // The borrower must have unlocked before the scope ends; joining it here, inside the
        // block, ensures that.
        borrower.join();
        // The borrower has let go and the lender has not yet taken the context back. The pause
        // gives the third thread time to get in if the reservation did not hold it off.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(thirdGotIt.load()) << "only the borrower may take a lent context";
    }
    EXPECT_EQ(drawn, 255);
    ASSERT_TRUE(context->isLockedByCurrentThread());
    {
        GLTarget target(2, 2); // current again on the lender
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(target.read()[0], 255);
    }
    // Takes the depth from 2 to 1, so the lender still holds the context and the third thread
    // still waits. The next unlock() lets it in.
    context->unlock();
    EXPECT_TRUE(context->isLockedByCurrentThread()) << "the lender's depth came back";
    EXPECT_FALSE(thirdGotIt.load());
    context->unlock();
    third.join();
    EXPECT_TRUE(thirdGotIt.load());
}
