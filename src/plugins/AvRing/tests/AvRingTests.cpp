// The AvRing bundle loaded by the plug-in engine: audio in pieces completing
// frames, audio-only rings, drift correction, overwriting the oldest entry,
// the full / not full reports, jumps of the read index, and a producer and a
// consumer on threads of their own.
#include "plugins/AvRing/AvRing.h"
#include "plugins/common/tests/observer/RecordingObserverTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zuv::test;

namespace {

// Each test gets a fresh engine holding one ring instance. The fixture keeps one reference of its
// own to each frame it creates, so at teardown a count above 1 means that the ring still retains
// the frame.
class AvRing : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        installRecordingObserver(engine);
        loadInstance({"AvRing"}, "AvRing");
    }
    void TearDown() override {
        // The base teardown has to run before the counts are checked, because entries still in the
        // ring at the end of a test hold references until the instance is gone.
        BuiltPlugInTest::TearDown();
        for (ZUVPixelBufferRef frame : frames_) {
            EXPECT_EQ(ZUVPixelBufferGetRetainCount(frame), 1) << "the ring gave every frame up";
            ZUVPixelBufferRelease(frame);
        }
    }

    // Reaches straight into the instance's memory without taking the ring's mutex, so use it only
    // while no other thread calls the ring. ring() also needs a successful 'avib' first, since
    // m_ring is null until then.
    AvRingLocals &locals() { return *static_cast<AvRingLocals *>(instance->m_locals); }
    const AvRingBuffer &ring() { return *locals().m_ring; }

    ZUVErr setValue(uint32_t selector, int32_t value) {
        SelectorBlock<AvRingValueParams> b;
        b.p.m_value = value;
        return call(selector, b);
    }
    // A failed ASSERT in a void helper leaves only the helper. The test itself runs on, with the
    // failure recorded.
    void expect(bool video, bool audio) {
        SelectorBlock<AvRingExpectationsParams> b;
        b.p = {video ? 1 : 0, audio ? 1 : 0};
        ASSERT_EQ(call(kAvRingSetDataExpectations, b), ZUVPLUGIN_NOERR);
    }
    // The reference from the creation belongs to frames_ and is released in TearDown, so callers
    // must not release the frame themselves.
    ZUVPixelBufferRef newFrame() {
        ZUVPixelBufferRef frame = nullptr;
        EXPECT_EQ(ZUVPixelBufferCreate(4, 2, ZUVPixelFormat_BGRA, &frame), ZUVPixelBufferSuccess);
        frames_.push_back(frame);
        return frame;
    }
    // The full-frame flag of the addition; -1 when it failed.
    int32_t addVideo(int64_t stamp, ZUVPixelBufferRef frame = nullptr) {
        // The flag starts as 7, so an addition that succeeds without writing it returns 7, which
        // matches neither 0 nor 1. The record is packed, so the field is read by value through
        // copyOf, not bound to a reference.
        SelectorBlock<AvRingAddVideoParams> b;
        b.p = {frame ? frame : newFrame(), stamp, 7};
        return call(kAvRingAddVideoFrame, b) == ZUVPLUGIN_NOERR ? copyOf(b.p.m_bIsFullAVFrame) : -1;
    }
    int32_t addAudio(uint32_t size, int64_t stamp = 0, uint8_t fill = 0x11) {
        // These bytes are gone when the helper returns, so the ring must have copied whatever it
        // keeps.
        std::vector<uint8_t> bytes(size, fill);
        SelectorBlock<AvRingAddAudioParams> b;
        b.p = {bytes.data(), size, stamp, 7};
        return call(kAvRingAddAudioFrame, b) == ZUVPLUGIN_NOERR ? copyOf(b.p.m_bIsFullAVFrame) : -1;
    }
    // 'avgd' with outputs set beforehand to marks.
    struct Taken {
        ZUVErr err;
        struct {
            ZUVPixelBufferRef m_videoFrame;
            const void *m_audioDataPtr;
            uint32_t m_audioDataSize;
            int64_t m_timestamp;
        } p; // unpacked, for the checks
    };
    // An empty ring answers without an error, so the error code can't show whether a frame came
    // out. Tests look at the marks instead: a size of 3 or a timestamp of 4 means that nothing was
    // written.
    Taken take() {
        SelectorBlock<AvRingFrameParams> b;
        b.p = {reinterpret_cast<ZUVPixelBufferRef>(uintptr_t(0x1)), reinterpret_cast<void *>(uintptr_t(0x2)), 3, 4};
        const ZUVErr err = call(kAvRingGetAVFrame, b);
        return {err, {copyOf(b.p.m_videoFrame), copyOf(b.p.m_audioDataPtr), copyOf(b.p.m_audioDataSize),
                      copyOf(b.p.m_timestamp)}};
    }
    void release(uint32_t selector = kAvRingReleaseAVFrame) {
        SelectorBlock<int32_t> b;
        ASSERT_EQ(call(selector, b), ZUVPLUGIN_NOERR);
    }

    std::vector<ZUVPixelBufferRef> frames_;
};

} // namespace

// The expected sizes hold only for packed records. 'avav' is 8 + 8 + 4 = 20 bytes, 'avaa' 8 + 4 +
// 8 + 4 = 24 and 'avgd' 8 + 8 + 4 + 8 = 28; natural alignment on a 64-bit platform would make them
// 24, 32 and 32.
TEST_F(AvRing, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "AvRing", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"AvRing", "An Audio/Video Ringbuffer", ZUV_FOURCC('A', 'V', 'D', 'T'), ZUV_FOURCC('R', 'I', 'N', 'G'),
                    4, uint32_t(sizeof(AvRingLocals)), "34ADA231-03CE-4DD1-983C-F7C9661484E6"},
                   {{kAvRingInitBuffer, 4},
                    {kAvRingAddVideoFrame, 20},
                    {kAvRingAddAudioFrame, 24},
                    {kAvRingGetAVFrame, 28},
                    {kAvRingAddFullAVFrame, 28},
                    {kAvRingSetObserver, 8},
                    {kAvRingSetDataExpectations, 8},
                    {kAvRingJumpReadIndex, 4}});
    // These defaults are in place before any 'avib'. They are written as literals, so changing a
    // constant in the header fails here.
    EXPECT_EQ(locals().m_audioFrameSize, 7680u);
    EXPECT_EQ(locals().m_asyncThreshold, 15);
    EXPECT_EQ(locals().m_expectVideo, 1);
    EXPECT_EQ(locals().m_expectAudio, 1);
}

TEST_F(AvRing, AudioInPiecesCompletesAnEntryOnTheThirdAdditionAndKeepsTheRest) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(addVideo(100), 0) << "no audio yet";
    EXPECT_EQ(addAudio(3000), 0);
    EXPECT_EQ(addAudio(3000), 0);
    EXPECT_EQ(addAudio(3000), 1) << "the entry had its video frame";
    // Of the 9000 bytes added, 7680 fill entry 0 and the other 1320 start entry 1. The audio write
    // index moves on only when an entry is complete, so it now stands at 1, and the partial entry
    // is not counted as filled.
    EXPECT_EQ(ring().m_entries[0].m_audioLength, 7680u);
    EXPECT_EQ(ring().m_entries[1].m_audioLength, 1320u);
    EXPECT_EQ(ring().m_audioWriteIndex, 1u);
    EXPECT_EQ(locals().m_audioFilled, 1u);
    EXPECT_EQ(locals().m_lastFullFrameIndex, 0u);

    const Taken first = take();
    ASSERT_EQ(first.err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(first.p.m_videoFrame, frames_[0]);
    EXPECT_EQ(first.p.m_audioDataSize, 7680u);
    // The stamp is the video's: the audio pieces were added with stamp 0.
    EXPECT_EQ(first.p.m_timestamp, 100);
    release();
    EXPECT_EQ(ZUVPixelBufferGetRetainCount(frames_[0]), 1);
    EXPECT_EQ(locals().m_videoFilled, 0u);
    EXPECT_EQ(locals().m_audioFilled, 0u);

    // the next entry has no video yet: completing its audio is no full frame
    EXPECT_EQ(addAudio(7680 - 1320), 0);
    // The 6360 bytes just added bring entry 1 to 7680. Whichever half arrives last is the one
    // whose addition reports the full frame.
    EXPECT_EQ(addVideo(200), 1) << "the video completes the frame";
}

TEST_F(AvRing, AnEmptyRingHandsOutNothingAndLeavesTheOutputs) {
    EXPECT_EQ(take().err, ZUVPLUGIN_BAD_MEM_ADDR_ERR) << "no ring yet";
    EXPECT_EQ(addVideo(1), -1) << "no ring to add to";
    // The call returns no error even for a size of 0, so only m_ring shows that no ring was made.
    ASSERT_EQ(setValue(kAvRingInitBuffer, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(locals().m_ring, nullptr) << "size 0 is refused";
    ASSERT_EQ(setValue(kAvRingInitBuffer, 4), ZUVPLUGIN_NOERR);
    const Taken none = take();
    EXPECT_EQ(none.err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(none.p.m_videoFrame, reinterpret_cast<ZUVPixelBufferRef>(uintptr_t(0x1)));
    EXPECT_EQ(none.p.m_audioDataSize, 3u);
    EXPECT_EQ(none.p.m_timestamp, 4);
    EXPECT_EQ(addVideo(1), 0);
    EXPECT_EQ(take().p.m_timestamp, 4) << "video without its audio is no frame yet";
    SelectorBlock<AvRingAddVideoParams> nullFrame;
    EXPECT_EQ(call(kAvRingAddVideoFrame, nullFrame), ZUVPLUGIN_FAILED_ERR);
    SelectorBlock<AvRingAddAudioParams> noBytes;
    EXPECT_EQ(call(kAvRingAddAudioFrame, noBytes), ZUVPLUGIN_FAILED_ERR);
}

TEST_F(AvRing, AudioOnlyRingsHandOutFullAudioFramesOnly) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 8), ZUVPLUGIN_NOERR);
    expect(false, true);
    EXPECT_EQ(addVideo(1), 0) << "ignored";
    EXPECT_EQ(locals().m_videoFilled, 0u);
    // One addition may span several entries: 23140 bytes fill entries 0 to 2 and leave 100 bytes
    // in entry 3. The flag is 1 because audio alone makes a full frame when no video is expected.
    EXPECT_EQ(addAudio(7680 * 3 + 100, 50), 1);
    EXPECT_EQ(locals().m_audioFilled, 3u);
    for (int i = 0; i < 3; ++i) {
        const Taken t = take();
        ASSERT_EQ(t.err, ZUVPLUGIN_NOERR);
        EXPECT_EQ(t.p.m_audioDataSize, 7680u) << i;
        EXPECT_EQ(t.p.m_videoFrame, nullptr);
        release();
    }
    EXPECT_EQ(take().p.m_audioDataSize, 3u) << "the partial entry is not handed out";
    EXPECT_EQ(addAudio(7680 - 100), 1);
    EXPECT_EQ(take().p.m_audioDataSize, 7680u);
    release();
}

TEST_F(AvRing, VideoFarAheadOfAudioIsPulledBackToTheLastCompleteAudio) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 40), ZUVPLUGIN_NOERR);
    EXPECT_EQ(addVideo(1), 0);
    EXPECT_EQ(addAudio(7680), 1);
    EXPECT_EQ(addVideo(2), 0);
    EXPECT_EQ(addAudio(7680), 1);
    // Entries 0 and 1 are complete, so these frames go to entries 2 to 17. That makes 18 video
    // frames against 2 of audio, a difference of 16. The last of them still found a difference of
    // 15, which is not beyond the threshold, so nothing is corrected yet.
    for (int i = 0; i < 16; ++i) addVideo(3 + i);
    EXPECT_EQ(locals().m_avDifference, 16);
    EXPECT_EQ(locals().m_lastCompleteAudioIndex, 1u);
    addVideo(100); // beyond the threshold of 15: back to entry 1
    EXPECT_EQ(locals().m_lastVideoIndex, 1u);
    // The new frame replaces the one in entry 1 and writing goes on at entry 2. Only entries 0 and
    // 1 still hold video, which matches the two complete audio frames, and the 16 frames that ran
    // ahead are given up.
    EXPECT_EQ(ring().m_videoWriteIndex, 2u);
    EXPECT_EQ(locals().m_videoFilled, 2u);
    EXPECT_EQ(locals().m_avDifference, 0);
    for (uint32_t i = 2; i < 40; ++i) EXPECT_EQ(ring().m_entries[i].m_videoFrame, nullptr) << i;
    EXPECT_EQ(ring().m_entries[1].m_videoTimeStamp, 100.0);
}

TEST_F(AvRing, AudioFarAheadOfVideoWithoutAnyVideoDropsTheWaitingAudio) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 40), ZUVPLUGIN_NOERR);
    ASSERT_EQ(setValue(kAvRingSetAsyncThreshold, 2), ZUVPLUGIN_NOERR);
    // The difference is video minus audio, so four audio frames without video give -4. It already
    // exceeds the threshold of 2 in size, but stands until the next video frame arrives.
    EXPECT_EQ(addAudio(7680 * 4), 0);
    EXPECT_EQ(locals().m_avDifference, -4);
    addVideo(9);
    EXPECT_EQ(locals().m_audioFilled, 0u);
    EXPECT_EQ(locals().m_videoFilled, 1u);
    // With no earlier video to line up with, reading skips to entry 3, the last one the audio
    // completed, and the new frame is stored there.
    EXPECT_EQ(ring().m_readIndex, 3u);
    EXPECT_EQ(locals().m_lastVideoIndex, 3u);
}

TEST_F(AvRing, WritingPastTheReadIndexOverwritesTheOldestEntry) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 4), ZUVPLUGIN_NOERR);
    expect(true, false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(addVideo(10 + i), 1);
    // The fourth frame brings the write index round to the read index at 0, so entry 0 is dropped
    // and reading starts at 1. A ring of 4 therefore keeps at most 3 frames waiting.
    EXPECT_EQ(ring().m_readIndex, 1u);
    EXPECT_EQ(ZUVPixelBufferGetRetainCount(frames_[0]), 1) << "the oldest frame was given up";
    EXPECT_EQ(locals().m_videoFilled, 3u);
    EXPECT_EQ(take().p.m_timestamp, 11);
}

TEST_F(AvRing, TellsItsObserverWhenItBecomesFullAndWhenItIsNoLongerFull) {
    RecordingLog *observer = newRecordingObserver(&engine.engine);
    ASSERT_NE(observer, nullptr);
    SelectorBlock<AvRingObserverParams> b;
    b.p.m_observer = observer->instance;
    ASSERT_EQ(call(kAvRingSetObserver, b), ZUVPLUGIN_NOERR);
    ASSERT_EQ(setValue(kAvRingInitBuffer, 8), ZUVPLUGIN_NOERR);
    expect(true, false);
    addVideo(1); // thresholds 0: full at once
    ASSERT_EQ(observer->calls.size(), 1u);
    EXPECT_EQ(observer->calls[0].selector, kAvRingObserveBecameFull);
    EXPECT_EQ(observer->calls[0].caller, instance);

    ASSERT_EQ(setValue(kAvRingEmptyBuffer, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(setValue(kAvRingSetFilledThreshold, 3), ZUVPLUGIN_NOERR);
    ASSERT_EQ(setValue(kAvRingSetNotFilledThreshold, 2), ZUVPLUGIN_NOERR);
    addVideo(2); // 1 below 2
    ASSERT_EQ(observer->calls.size(), 2u);
    EXPECT_EQ(observer->calls[1].selector, kAvRingObserveNotFull);
    // Two filled entries are neither below 2 nor at 3, so this addition reports nothing; the next
    // one reaches 3 and reports full. The gap between the thresholds keeps the ring from reporting
    // at each small change.
    addVideo(3);
    addVideo(4);
    ASSERT_EQ(observer->calls.size(), 3u);
    EXPECT_EQ(observer->calls[2].selector, kAvRingObserveBecameFull);
    ASSERT_EQ(setValue(kAvRingSetFilledThreshold, 100), ZUVPLUGIN_NOERR);
    addVideo(5);
    EXPECT_EQ(locals().m_filledThreshold, 8u) << "clamped to the ring";
    // Four filled entries are under the new threshold of 8 but not below 2, so the ring stays full
    // and sends no report.
    EXPECT_EQ(observer->calls.size(), 3u);
    // an observer freed meanwhile is reported, not called
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, observer->instance), ZUVPLUGIN_NOERR);
    reportedErrors().clear();
    ASSERT_EQ(setValue(kAvRingEmptyBuffer, 0), ZUVPLUGIN_NOERR);
    // One entry is below 2, so the ring tries to report that it is no longer full. The observer is
    // gone, yet the addition succeeds and m_full still changes.
    EXPECT_EQ(addVideo(6), 1);
    EXPECT_EQ(locals().m_full, 0);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_NOT_AN_INSTANCE_ERR));
}

// Six frames in a ring of 8 put the write index at 6. Jumps wrap by the ring's size: -21 counts as
// -5, so 5 becomes 0, which lies below 6 and turns into 7. Likewise 21 counts as 5, so 1 becomes
// 6, which is allowed because it does not pass the write index.
TEST_F(AvRing, JumpsKeepTheReadIndexInsideTheRing) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 8), ZUVPLUGIN_NOERR);
    expect(true, false);
    for (int i = 0; i < 6; ++i) addVideo(i);
    struct Case {
        uint32_t from;
        int32_t jump;
        uint32_t to;
    };
    const Case cases[] = {
        {7, -1, 6},  {5, -2, 7},  // below the write index (6): one past it instead
        {7, -17, 6}, {5, -21, 7}, // more than the ring's size back
        {1, 3, 4},   {1, 6, 5},   // not past the write index: one before it
        {1, 21, 6},  {0, 16, 0},  // more than the ring's size ahead
    };
    for (const Case &c : cases) {
        // Set directly so that each case starts from a known place, whatever the jump before it
        // did.
        locals().m_ring->m_readIndex = c.from;
        ASSERT_EQ(setValue(kAvRingJumpReadIndex, c.jump), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ring().m_readIndex, c.to) << c.from << " " << c.jump;
        EXPECT_LT(ring().m_readIndex, 8u);
    }
}

TEST_F(AvRing, AProducerAConsumerAndJumpsOnThreadsOfTheirOwnKeepTheRingWhole) {
    ASSERT_EQ(setValue(kAvRingInitBuffer, 16), ZUVPLUGIN_NOERR);
    std::vector<ZUVPixelBufferRef> frames;
    // Created before the threads start, because newFrame changes frames_ without a lock. Eight
    // frames cycle through 16 entries, so one frame can sit in several entries at once, each with
    // its own reference; teardown then shows whether retains and releases balanced.
    for (int i = 0; i < 8; ++i) frames.push_back(newFrame());
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread producer([&] {
        std::vector<uint8_t> audio(7680, 0x22);
        for (int i = 0; i < 2000; ++i) {
            SelectorBlock<AvRingFrameParams> b;
            b.p = {frames[size_t(i) % frames.size()], audio.data(), uint32_t(audio.size()), i};
            EXPECT_EQ(callSelector(&engine.engine, instance, kAvRingAddFullAVFrame, b), ZUVPLUGIN_NOERR);
        }
        done = true;
    });
    std::thread consumer([&] {
        // on one core the producer may be through before the consumer's first turn: it then takes what is left
        for (int after = 0; !done || (taken == 0 && after++ < 100);) {
            SelectorBlock<AvRingFrameParams> b;
            EXPECT_EQ(callSelector(&engine.engine, instance, kAvRingGetAVFrame, b), ZUVPLUGIN_NOERR);
            // No marks are set here, so a null audio pointer means that nothing was handed out.
            // The release below is sent either way and must succeed even with no frame taken.
            if (copyOf(b.p.m_audioDataPtr)) ++taken;
            SelectorBlock<int32_t> r;
            EXPECT_EQ(callSelector(&engine.engine, instance, kAvRingReleaseAVFrame, r), ZUVPLUGIN_NOERR);
        }
    });
    std::thread jumper([&] {
        for (int i = 0; !done; ++i) {
            SelectorBlock<AvRingValueParams> b;
            // Both distances exceed the ring's 16 entries, so each jump has to wrap: 40 counts as
            // 8.
            b.p.m_value = (i % 2) ? 40 : -40;
            EXPECT_EQ(callSelector(&engine.engine, instance, kAvRingJumpReadIndex, b), ZUVPLUGIN_NOERR);
            std::this_thread::yield();
        }
    });
    // The producer ends the other two loops by setting done. All three must be joined before the
    // read index is read below, since ring() takes no lock.
    producer.join();
    consumer.join();
    jumper.join();
    EXPECT_GT(taken.load(), 0);
    EXPECT_LT(ring().m_readIndex, 16u);
}
