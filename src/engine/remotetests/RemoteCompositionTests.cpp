// Compositions drawn by a renderer program of their own: the picture comes
// through the shared surface at each render request; a program that does not
// answer, makes no surface, cannot start or ends costs the frames their
// picture, never more than the time limit, and is reported once.
#include "engine/tests/EngineTestLog.h"
#include "core/cs/ZUVCSTask.h"
#include "engine/ZUVCendroRenderContext.h"
#include "engine/ZUVQuartzRemoteComposition.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace enginetest;

namespace {

constexpr int32_t kWidth = 8, kHeight = 4;
// Time limit of the waits in these tests.
constexpr double kLimit = 0.5;

size_t occurrences(const std::string &text, const std::string &line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

bool waitUntil(const std::function<bool()> &done, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The program has put its surface's id in the segment. On a loaded machine
// that can take longer than a test's short time limit; the composition then
// takes the surface at its first frame.
bool surfaceMade(const ZUVQuartzRemoteComposition &composition) {
    const auto *word = static_cast<const int32_t *>(composition.sharedMemory().m_pointer);
    return word && waitUntil([word] { return __atomic_load_n(word, __ATOMIC_ACQUIRE) != 0; });
}

uint32_t tasksRunning() {
    uint32_t count = 0;
    zuvCSTaskServer_tasksRunning(&count);
    return count;
}

class RemoteComposition : public ::testing::Test {
  protected:
    void SetUp() override {
        becomeLogHost();
        for (ZUVPixelBufferRef *buffer : {&out, &scratch}) {
            ASSERT_EQ(ZUVPixelBufferCreate(kWidth, kHeight, ZUVPixelFormat_BGRA, buffer), ZUVPixelBufferSuccess);
            ZUVPixelBufferLockBaseAddress(*buffer, 0);
        }
        context = ZUVCendroRenderContext::create();
        context->setFrameWidth(kWidth);
        context->setFrameHeight(kHeight);
        context->setVirtualWidth(kWidth);
        context->setVirtualHeight(kHeight);
        ASSERT_TRUE(context->loadProfileFromFileAtPath(std::string(ZUV_TEST_SOURCE_DIR) + "/Resources/Standard.profile"));
        ASSERT_TRUE(context->createContext());
        context->prepareContextWithBackingPixelBuffer(out, nullptr);
        context->setInterlaceMode(2, {});
        context->finalizeContext();
    }
    void TearDown() override {
        context.reset();
        for (ZUVPixelBufferRef buffer : {out, scratch}) {
            ZUVPixelBufferUnlockBaseAddress(buffer, 0);
            ZUVPixelBufferRelease(buffer);
        }
    }

    std::string compositionFile(const std::string &text) {
        const std::string path = folder.file("graphic.qtz");
        std::ofstream(path) << text;
        return path;
    }
    ZUVQuartzRemoteComposition::Ptr make(const std::string &text, double limit = kLimit) {
        return ZUVQuartzRemoteComposition::create(compositionFile(text), context, program, limit);
    }
    // One frame as the render stage draws it: blue underneath, then the
    // composition; answers the first pixel (B, G, R, A). The read-back of a
    // frame completes two frames later: two empty frames follow.
    std::array<uint8_t, 4> renderFrame(ZUVQuartzComposition &composition) {
        context->lock();
        context->clearBufferToRed(0, 0, 1, 1);
        composition.prerender();
        composition.renderForFramerate(0.04, nullptr, 0);
        context->renderToPixelBuffer(out, nullptr, 0);
        for (int i = 0; i < 2; ++i) {
            context->clearBufferToRed(0, 0, 1, 1);
            context->renderToPixelBuffer(scratch, nullptr, 0);
        }
        context->unlock();
        const auto *pixels = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(out));
        return {pixels[0], pixels[1], pixels[2], pixels[3]};
    }

    zuv::test::TempFolder folder;
    std::string program = ZUVQuartzRemoteComposition::defaultRendererProgram();
    ZUVPixelBufferRef out = nullptr, scratch = nullptr;
    std::shared_ptr<ZUVCendroRenderContext> context;
};

constexpr std::array<uint8_t, 4> kBlue{255, 0, 0, 255};
constexpr std::array<uint8_t, 4> kRed{0, 0, 255, 255};

} // namespace

TEST_F(RemoteComposition, DrawsTheProgramsPictureAtEachRequestAndEndsTheProgramWithIt) {
    LogCapture log;
    auto composition = make("color 255 0 0 255\n", 30);
    ASSERT_TRUE(composition->ioSurface()) << log.text();
    EXPECT_TRUE(composition->rendererRunning());
    // The program made its surface of the frame size, on a key from 0xDEADBEEF on.
    EXPECT_EQ(composition->ioSurface()->textureWidth(), uint32_t(kWidth));
    EXPECT_EQ(composition->ioSurface()->textureHeight(), uint32_t(kHeight));
    EXPECT_GE(uint32_t(composition->sharedMemory().m_key), 0xDEADBEEFu);
    EXPECT_EQ(tasksRunning(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(renderFrame(*composition), kRed) << i;
    EXPECT_NEAR(composition->currentTime(), 0.12, 1e-9);
    composition.reset();
    EXPECT_EQ(tasksRunning(), 0u);
    EXPECT_FALSE(log.contains("renderer program")) << log.text();
}

TEST_F(RemoteComposition, AProgramThatStopsAnsweringCostsTheFramesTheirPictureAndOneErrorLine) {
    // A wait long enough that five frames which each waited again could
    // not pass for five that did not, however busy the machine.
    constexpr double kStallLimit = 2.0;
    LogCapture log;
    auto composition = make("color 255 0 0 255\nanswers 2\n", kStallLimit);
    ASSERT_TRUE(surfaceMade(*composition)) << log.text();
    EXPECT_EQ(renderFrame(*composition), kRed);
    ASSERT_TRUE(composition->ioSurface());
    EXPECT_EQ(renderFrame(*composition), kRed);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(renderFrame(*composition), kBlue);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::duration<double>(kStallLimit * 0.9));
    // Later frames do not wait for the program again while it is behind.
    const auto later = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(renderFrame(*composition), kBlue);
    EXPECT_LT(std::chrono::steady_clock::now() - later, std::chrono::duration<double>(kStallLimit));
    EXPECT_NEAR(composition->currentTime(), 8 * 0.04, 1e-9); // the clock goes on
    EXPECT_EQ(occurrences(log.text(), "gave no picture within 2 seconds"), 1u) << log.text();
    EXPECT_TRUE(composition->rendererRunning());
}

TEST_F(RemoteComposition, AProgramThatEndsIsReportedOnceAndNotWaitedFor) {
    LogCapture log;
    auto composition = make("color 255 0 0 255\nexit-after 1\n", 30);
    ASSERT_TRUE(composition->ioSurface());
    EXPECT_EQ(renderFrame(*composition), kRed);
    ASSERT_TRUE(waitUntil([&] { return !composition->rendererRunning(); }));
    EXPECT_TRUE(log.contains("exited with status 3 (")) << log.text();
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderFrame(*composition), kBlue);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(occurrences(log.text(), "has ended: the composition draws nothing"), 1u) << log.text();
}

TEST_F(RemoteComposition, NoSurfaceOrNoProgramLeavesTheCompositionWithoutPicture) {
    {
        LogCapture log;
        auto composition = make("no-surface\n");
        EXPECT_FALSE(composition->ioSurface());
        EXPECT_TRUE(log.contains("made no surface within 0.5 seconds")) << log.text();
        EXPECT_EQ(renderFrame(*composition), kBlue);
        EXPECT_NEAR(composition->currentTime(), 0.04, 1e-9);
    }
    {
        LogCapture log;
        program = folder.file("no such renderer");
        auto composition = make("color 255 0 0 255\n", 30);
        EXPECT_FALSE(composition->ioSurface());
        EXPECT_FALSE(composition->rendererRunning());
        EXPECT_TRUE(log.contains("Could not start the renderer program")) << log.text();
        EXPECT_EQ(renderFrame(*composition), kBlue);
    }
    EXPECT_TRUE(waitUntil([] { return tasksRunning() == 0; }));
}
