// The frame pipeline: ring geometry, hand-over and watermarks, the rewind
// with its parked stages, and clean-up while a rewind waits.
#include "engine/tests/EngineTestLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "engine/ZUVFramePipeline.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<ZUVFramePipeline> makePipeline(uint32_t frames, int32_t logLevel = 0) {
    return std::make_unique<ZUVFramePipeline>(frames, 0.0f, 0.0f, zuv::Value(), nullptr, logLevel, 25.0);
}

uint32_t indexOf(const ZUVFramePipeline &pipeline, const ZUVFrame *frame) {
    for (uint32_t i = 0; i < pipeline.count(); ++i)
        if (pipeline.frameAtIndex(i) == frame) return i;
    return ~0u;
}

// Moves n frames through one stage on the calling thread (the permits are there).
void pass(ZUVFramePipeline &pipeline, uint32_t stage, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        ZUVFrame *frame = pipeline.beginFrameForStage(stage, 0);
        ASSERT_NE(frame, nullptr);
        pipeline.endFrame(frame, stage);
    }
}

// A stage thread that keeps asking for a frame it will not get (its
// watermark is above what it holds) until the pipeline is cleaned up.
std::future<ZUVFrame *> waitingStage(ZUVFramePipeline &pipeline, uint32_t stage, uint32_t watermark) {
    return std::async(std::launch::async,
                      [&pipeline, stage, watermark] { return pipeline.beginFrameForStage(stage, watermark); });
}

// An 8-frame ring whose stages hold 2, 1, 0 and 5 frames (head 6), with
// stage 0 working on the frame at the head.
std::unique_ptr<ZUVFramePipeline> ringBeforeRewind(int32_t logLevel = 0) {
    auto pipeline = makePipeline(8, logLevel);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 6);
    pass(*pipeline, 1, 5);
    pass(*pipeline, 2, 5);
    EXPECT_EQ(pipeline->beginFrameForStage(0, 0), pipeline->frameAtIndex(6));
    return pipeline;
}

// Stages 1 to 3 waiting in their begin, each with a watermark above what it
// holds, until the pipeline is cleaned up.
struct WaitingStages {
    WaitingStages(ZUVFramePipeline &p, uint32_t w1, uint32_t w2, uint32_t w3)
        : pipeline(p), stages{waitingStage(p, 1, w1), waitingStage(p, 2, w2), waitingStage(p, 3, w3)} {}
    // Cleans up; every stage ends without a frame.
    void end() {
        pipeline.preCleanUp();
        for (auto &stage : stages) {
            ASSERT_EQ(stage.wait_for(10s), std::future_status::ready);
            EXPECT_EQ(stage.get(), nullptr);
        }
    }
    ZUVFramePipeline &pipeline;
    std::future<ZUVFrame *> stages[3];
};

class FramePipeline : public ::testing::Test {
  protected:
    void SetUp() override { zuvCS_initXPL(); }
};

} // namespace

TEST_F(FramePipeline, StageZeroWaitsForThePreRollAlthoughItHoldsEveryFrame) {
    auto pipeline = makePipeline(5);
    EXPECT_EQ(pipeline->count(), 5u);
    EXPECT_EQ(pipeline->waitTime(), 40000000);
    EXPECT_EQ(pipeline->framesForStage(0), 5u);
    EXPECT_EQ(pipeline->pipelineStatusForStage(0), 5u);
    EXPECT_EQ(pipeline->pipelineStatusForStage(1), 0u);
    auto begin = waitingStage(*pipeline, 0, 0);
    EXPECT_EQ(begin.wait_for(200ms), std::future_status::timeout); // several frame periods
    pipeline->preRollWithFrames(3);
    ASSERT_EQ(begin.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(begin.get(), pipeline->frameAtIndex(0));
    EXPECT_EQ(pipeline->permitsForStage(0), 4);
    EXPECT_TRUE(pipeline->isPrerollingForStage(0));
    pipeline->endFrame(nullptr, 0);
    pass(*pipeline, 0, 2);
    EXPECT_FALSE(pipeline->isPrerollingForStage(0));
    EXPECT_TRUE(pipeline->isPrerollingForStage(1));
    EXPECT_EQ(pipeline->currentHead(), 3u);
    EXPECT_EQ(pipeline->pipelineStatusForStage(1), 3u);
    EXPECT_EQ(pipeline->pipelineStatusForStage(4), 0u);
}

TEST_F(FramePipeline, EachStageWorksOnItsOldestFrameCountedBackFromTheHead) {
    auto pipeline = makePipeline(4);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 3); // head 3, stage 1 holds 0, 1, 2
    pass(*pipeline, 1, 2); // stage 2 holds 0, 1
    pass(*pipeline, 2, 1); // stage 3 holds 0
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(pipeline->framesForStage(s), 1u) << s;
    EXPECT_EQ(pipeline->currentHead(), 3u);
    EXPECT_EQ(pipeline->frameForStage(0), pipeline->frameAtIndex(3));
    EXPECT_EQ(pipeline->frameForStage(1), pipeline->frameAtIndex(2));
    EXPECT_EQ(pipeline->frameForStage(2), pipeline->frameAtIndex(1));
    EXPECT_EQ(pipeline->frameForStage(3), pipeline->frameAtIndex(0)); // head - 3 (mod 4)
    EXPECT_EQ(pipeline->frameAtIndex(7), pipeline->frameAtIndex(3));

    ZUVFrame *current = pipeline->beginFrameForStage(3, 0);
    EXPECT_EQ(current, pipeline->frameAtIndex(0));
    EXPECT_EQ(pipeline->currentFrameForStage(3), current);
    EXPECT_EQ(pipeline->previousFrameForStage(3, 1), pipeline->frameAtIndex(3)); // wraps
    EXPECT_EQ(pipeline->previousFrameForStage(3, 0), current);
    EXPECT_EQ(makePipeline(2)->currentFrameForStage(1), nullptr); // no begin yet
}

TEST_F(FramePipeline, TheOutputStagesEndMakesAFrameAvailableToStageZero) {
    auto pipeline = makePipeline(2);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 2);
    pass(*pipeline, 1, 2);
    pass(*pipeline, 2, 2);
    EXPECT_EQ(pipeline->framesForStage(0), 0u);
    EXPECT_EQ(pipeline->permitsForStage(0), 0);
    EXPECT_EQ(pipeline->frameForStage(0), nullptr);
    ZUVFrame *out = pipeline->beginFrameForStage(3, 0);
    ASSERT_EQ(out, pipeline->frameAtIndex(0));
    pipeline->endFrame(out, 3);
    EXPECT_EQ(pipeline->framesForStage(0), 1u);
    EXPECT_EQ(pipeline->permitsForStage(0), 1);
    EXPECT_EQ(pipeline->totalFramesForStage(3), 1u);
    EXPECT_EQ(pipeline->beginFrameForStage(0, 0), out); // the head wrapped to it
}

TEST_F(FramePipeline, ABeginWithAWatermarkKeepsItsPermitsUntilEnoughFramesArrive) {
    auto pipeline = makePipeline(6);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 3);
    pass(*pipeline, 1, 2); // stage 2 holds 2 frames with 2 permits
    ASSERT_EQ(pipeline->framesForStage(2), 2u);
    auto begin = waitingStage(*pipeline, 2, 3);
    EXPECT_EQ(begin.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(zuv::test::waitUntil([&] { return pipeline->permitsForStage(2) == 0; })); // both kept
    pass(*pipeline, 1, 1); // the third frame
    ASSERT_EQ(begin.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(begin.get(), pipeline->frameAtIndex(0)); // the oldest
    // the kept permits were given back: frames minus the one begun
    EXPECT_EQ(pipeline->framesForStage(2), 3u);
    EXPECT_EQ(pipeline->permitsForStage(2), 2);
}

TEST_F(FramePipeline, RewindForStageZeroKeepsTheMinimumOutputFramesAndMovesTheRestBack) {
    LogCapture log;
    auto pipeline = ringBeforeRewind(1);
    for (uint32_t i = 0; i < 8; ++i) pipeline->frameAtIndex(i)->setFlags(0x37);
    ZUVFrame *current = pipeline->currentFrameForStage(0);
    // the other three stages wait in their begin and park for the rewind
    WaitingStages others(*pipeline, 2, 1, 6);
    std::vector<std::pair<ZUVFrame *, ZUVFrame *>> calls;
    ZUVFrame *redo = pipeline->rewindFrame(current, 0, 2, [&](ZUVFrame *first, ZUVFrame *frame) {
        calls.emplace_back(first, frame);
    });

    EXPECT_EQ(indexOf(*pipeline, redo), 2u);
    EXPECT_EQ(pipeline->currentFrameForStage(0), redo);
    EXPECT_EQ(pipeline->currentHead(), 2u); // back by 4
    EXPECT_EQ(pipeline->framesForStage(0), 6u);
    EXPECT_EQ(pipeline->framesForStage(1), 0u);
    EXPECT_EQ(pipeline->framesForStage(2), 0u);
    EXPECT_EQ(pipeline->framesForStage(3), 2u);
    EXPECT_EQ(pipeline->frameForStage(3), pipeline->frameAtIndex(0)); // the next to go out
    EXPECT_EQ(pipeline->totalFramesForStage(1), 4u);
    EXPECT_EQ(pipeline->totalFramesForStage(3), 0u);
    ASSERT_EQ(calls.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].first, redo);
        EXPECT_EQ(indexOf(*pipeline, calls[i].second), 3 + i);
    }
    for (uint32_t i = 0; i < 8; ++i) // the moved frames are converted again
        EXPECT_EQ(pipeline->frameAtIndex(i)->flags(), i >= 2 && i < 6 ? 0x07u : 0x37u) << i;
    EXPECT_EQ(pipeline->rewoundFrames(), 4u);
    EXPECT_EQ(pipeline->rewoundFrames(), 0u); // read and cleared
    EXPECT_FALSE(pipeline->suspended());

    // the parked stages went on waiting with their permits back in place
    EXPECT_TRUE(zuv::test::waitUntil([&] { return pipeline->permitsForStage(3) == 0; }));
    EXPECT_EQ(pipeline->permitsForStage(0), 5); // six frames, one begun
    others.end();
    EXPECT_EQ(pipeline->beginFrameForStage(0, 0), nullptr);
    pipeline->cleanUpWithEngine();

    for (const char *line : {"Suspending pipeline for stage 0 with minium frames 2", "Suspended pipeline for stage 0",
                             "Current pipeline head 6, stages: [2, 1, 0, 5]", "Restarting pipeline for stage 0",
                             "Current pipeline head 2, stages: [6, 0, 0, 2]",
                             "Pipeline stage 1 suspended, waiting for restart...", "Pipeline stage 3 restarted"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(FramePipeline, ARewindAtOrBelowTheMinimumMovesNothingButStillParksTheStages) {
    auto pipeline = makePipeline(4);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 2);
    pass(*pipeline, 1, 2);
    pass(*pipeline, 2, 2); // stage 3 holds 2
    ZUVFrame *current = pipeline->beginFrameForStage(0, 0);
    WaitingStages others(*pipeline, 1, 1, 3);
    int calls = 0;
    EXPECT_EQ(pipeline->rewindFrame(current, 0, 2, [&](ZUVFrame *, ZUVFrame *) { ++calls; }), current);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pipeline->rewoundFrames(), 0u);
    EXPECT_EQ(pipeline->framesForStage(3), 2u);
    EXPECT_EQ(pipeline->currentHead(), 2u);
    others.end();
}

TEST_F(FramePipeline, RewindForStageOneLeavesTheHead) {
    auto pipeline = ringBeforeRewind();
    ZUVFrame *decoding = pipeline->currentFrameForStage(0);
    // the decode stage rewinds the render stage: stages 1 to 3 park
    WaitingStages others(*pipeline, 5, 1, 6);
    ZUVFrame *redo = pipeline->rewindFrame(decoding, 1, 2, nullptr);
    EXPECT_EQ(indexOf(*pipeline, redo), 2u); // 6 - 4
    EXPECT_EQ(pipeline->currentHead(), 6u);
    EXPECT_EQ(pipeline->framesForStage(1), 4u);
    EXPECT_EQ(pipeline->framesForStage(3), 2u);
    EXPECT_EQ(pipeline->currentFrameForStage(0), decoding);
    EXPECT_EQ(pipeline->rewoundFrames(), 3u);
    others.end();
}

TEST_F(FramePipeline, TheFirstFrameToRedoIsPreparedBeforeItsStageCanBeginIt) {
    auto pipeline = ringBeforeRewind();
    ZUVFrame *decoding = pipeline->currentFrameForStage(0);
    // the render stage begins as soon as it holds the four frames moved back
    auto render = waitingStage(*pipeline, 1, 4);
    auto convert = waitingStage(*pipeline, 2, 1);
    auto output = waitingStage(*pipeline, 3, 6);
    ZUVFrame *prepared = nullptr;
    bool renderWaited = false;
    ZUVFrame *redo = pipeline->rewindFrame(decoding, 1, 2, nullptr, [&](ZUVFrame *first) {
        renderWaited = render.wait_for(100ms) == std::future_status::timeout;
        first->addTrackEvent("playtrack g0");
        prepared = first;
    });
    EXPECT_TRUE(renderWaited) << "the render stage went on during the preparation";
    EXPECT_EQ(prepared, redo);
    ASSERT_EQ(render.wait_for(10s), std::future_status::ready);
    ZUVFrame *begun = render.get();
    EXPECT_EQ(begun, redo);
    EXPECT_EQ(begun->trackEvents().items(), std::vector<std::string>{"playtrack g0"});
    pipeline->preCleanUp();
    for (auto *stage : {&convert, &output}) {
        ASSERT_EQ(stage->wait_for(10s), std::future_status::ready);
        EXPECT_EQ(stage->get(), nullptr);
    }
}

TEST_F(FramePipeline, TearDownDuringARewindEndsEveryStageThread) {
    // four stage threads as the engine runs them; the convert stage is busy
    // with a frame when the decode stage starts a rewind, and the engine
    // tears down while the rewind waits for it
    for (int round = 0; round < 3; ++round) {
        auto pipeline = makePipeline(8);
        std::atomic<bool> convertBusy{false}, releaseConvert{false}, rewindReturned{false};
        std::atomic<uint32_t> decoded{0};
        auto loop = [&](uint32_t stage, uint32_t watermark, std::function<void(ZUVFrame *)> work) {
            return std::async(std::launch::async, [&, stage, watermark, work] {
                while (ZUVFrame *frame = pipeline->beginFrameForStage(stage, watermark)) {
                    if (work) work(frame);
                    pipeline->endFrame(frame, stage);
                }
            });
        };
        auto decode = loop(0, 0, [&](ZUVFrame *frame) {
            if (decoded.fetch_add(1) == 6) {
                // wait until the convert stage holds a frame, then rewind
                while (!convertBusy.load()) std::this_thread::yield();
                pipeline->rewindFrame(frame, 0, 1, nullptr);
                rewindReturned = true;
            }
        });
        auto render = loop(1, 0, nullptr);
        auto convert = loop(2, 0, [&](ZUVFrame *) {
            if (!convertBusy.exchange(true))
                while (!releaseConvert.load()) std::this_thread::yield();
        });
        auto output = loop(3, 0, nullptr);
        pipeline->preRollWithFrames(0);

        ASSERT_TRUE(zuv::test::waitUntil([&] { return pipeline->suspended(); }));
        pipeline->preCleanUp();
        releaseConvert = true;
        for (auto *thread : {&decode, &render, &convert, &output})
            ASSERT_EQ(thread->wait_for(10s), std::future_status::ready) << "a stage thread did not end";
        EXPECT_TRUE(rewindReturned.load());
        uint32_t frames = 0;
        for (uint32_t s = 0; s < 4; ++s) frames += pipeline->framesForStage(s);
        EXPECT_EQ(frames, 8u); // nothing lost or counted twice
        pipeline->cleanUpWithEngine();
    }
}

TEST_F(FramePipeline, LogsEveryBeginAndEndAtLevelTwo) {
    LogCapture log;
    auto pipeline = makePipeline(4, 2);
    pipeline->preRollWithFrames(0);
    pass(*pipeline, 0, 1);
    pipeline->logStages();
    const std::string timecode = pipeline->frameAtIndex(0)->timecode()->debugDescription();
    for (const std::string &line : std::vector<std::string>{
             "Created frame pipeline with 4 frames and wait time 40000000", "Begin frame 0 (" + timecode + ") for stage 0",
             "End frame for stage 0, frames remaining 3", "Pipeline head at 1",
             "Current pipeline head 1, stages: [3, 1, 0, 0]"})
        EXPECT_TRUE(log.contains(line)) << line;
}
