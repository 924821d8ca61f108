// The distribution pipeline of the FrameSession bundle and its raw-frame
// delivery, with recording test plug-ins standing in for sources,
// compressors, outputs, the event observer, the timecode source and the input.
#include "plugins/FrameSession/FrameSession.h"
#include "plugins/FrameSession/tests/peer/FrameSessionTestPeer.h"
#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zuv::test;

namespace {

template <typename P> using Block = SelectorBlock<P>;

// The session under test comes from the base fixture as instance, and the tests surround it with
// peers, each with a PeerLog the test reads back. The peers in peers_ belong to the fixture; an
// input handed to kFrameSessionStart belongs to the session instead.
class FrameSessionPeers : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        // The peer bundle goes into the engine's folder before the session is loaded, so that
        // peer() can create instances of it by name.
        for (const char *bundle : {"FrameSessionTestPeer"})
            installBundle(engine.folder.path(), bundle);
        loadInstance({"FrameSession"}, "FrameSession");
    }
    void TearDown() override {
        // The base class tears down before the peers are freed, so a session that still holds
        // their pointers at that point finds them alive. Freeing the peers first would leave those
        // pointers dangling.
        BuiltPlugInTest::TearDown();
        instance = nullptr;
        for (ZUVPlugInEntry *peer : peers_)
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, peer), ZUVPLUGIN_NOERR);
        // Checked last, when the peers are gone too, so memory still held through a peer is
        // reported by then.
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    // A new peer and its record; the session may own it (an input), else the test frees it.
    ZUVPlugInEntry *peer(PeerLog *&log, const PeerConfiguration &configuration = {}, bool owned = true) {
        // The log belongs to the peer and is deleted when the peer is freed, so a test may read it
        // only while the peer lives.
        ZUVPlugInEntry *entry = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "FrameSessionTestPeer", &entry),
                  ZUVPLUGIN_NOERR);
        Block<const PeerConfiguration *> configure;
        // The block carries just the address of the configuration. The peer copies the contents
        // during the call, so the temporary made by the default argument lives long enough.
        configure.p = &configuration;
        EXPECT_EQ(callSelector(&engine.engine, entry, kPeerConfigure, configure), ZUVPLUGIN_NOERR);
        Block<PeerLogParams> get;
        EXPECT_EQ(callSelector(&engine.engine, entry, kPeerGetLog, get), ZUVPLUGIN_NOERR);
        log = copyOf(get.p.m_log);
        // An input passed to kFrameSessionStart must be created with owned false, otherwise both
        // the session and TearDown would free it.
        if (owned) peers_.push_back(entry);
        return entry;
    }
    ZUVErr withInstance(uint32_t selector, ZUVPlugInEntry *entry) {
        Block<FrameSessionInstanceParams> b;
        b.p.m_instance = entry;
        return call(selector, b);
    }
    ZUVErr link(uint32_t selector, ZUVPlugInEntry *compressor, ZUVPlugInEntry *output) {
        Block<FrameSessionLinkParams> b;
        b.p = {compressor, output};
        return call(selector, b);
    }
    ZUVErr frameArrives(uint32_t selector, ZUVPlugInEntry *source, void *data, int32_t size, void *context,
                        ZUVCSTimecodeValue timecode, int32_t flags = 0) {
        Block<FrameSessionSourceFrameParams> b;
        b.p = {source, data, size, 0, timecode, context, flags};
        return call(selector, b);
    }
    // Addresses 16 bytes apart that are never null: fake(0) is 0x1000 and fake(1) is 0x1010. There
    // is no plug-in behind them, so they suit only tests in which the session stores and compares
    // entries; a call sent to one would read invalid memory.
    static ZUVPlugInEntry *fake(uintptr_t n) { return reinterpret_cast<ZUVPlugInEntry *>(0x1000 + 16 * n); }

    std::vector<ZUVPlugInEntry *> peers_;
};

TEST_F(FrameSessionPeers, DescribesItselfWithItsRecordSizes) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "FrameSession", &plugIn), ZUVPLUGIN_NOERR);
    // The sizes are those of the parameter records with 8-byte pointers: one instance takes 8, a
    // link's compressor and output take 16. A record that grows or shrinks needs its number
    // changed here as well.
    expectIdentity(&engine.engine, plugIn,
                   {"FrameSession", "TODO", ZUV_FOURCC('V', 'I', 'N', 'P'), ZUV_FOURCC('V', 'I', 'F', 'S'), 0, 10976,
                    "3E71D1E9-7DAC-4786-9042-FD8CBE1C67C5"},
                   {{kFrameSessionStart, 16},
                    {kFrameSessionGetDecodedFrame, 16},
                    {kFrameSessionFreeEncodedFrame, 8},
                    {kFrameSessionFreeDecodedFrame, 8},
                    {kFrameSessionAddOutput, 8},
                    {kFrameSessionRemoveOutput, 8},
                    {kFrameSessionSetEventObserver, 8},
                    {kFrameSessionSetTimecodeSource, 8},
                    {kFrameSessionAddCompressor, 8},
                    {kFrameSessionAddLink, 16},
                    {kFrameSessionVideoFrameAvailable, 48},
                    {kFrameSessionAudioFrameAvailable, 48},
                    {kFrameSessionOutputFrameAvailable, 40},
                    {kFrameSessionOutputFull, 8},
                    {kFrameSessionFrameAvailable, 16}});
}

TEST_F(FrameSessionPeers, TablesOfOutputsCompressorsAndLinksAreBounded) {
    EXPECT_EQ(withInstance(kFrameSessionAddOutput, nullptr), ZUVPLUGIN_PARAM_ERR);
    // The output table has 32 places: fake(0) to fake(31) fill it and fake(32) is turned away.
    for (uintptr_t i = 0; i < 32; ++i)
        ASSERT_EQ(withInstance(kFrameSessionAddOutput, fake(i)), ZUVPLUGIN_NOERR) << i;
    EXPECT_EQ(withInstance(kFrameSessionAddOutput, fake(32)), ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR);

    EXPECT_EQ(withInstance(kFrameSessionAddCompressor, nullptr), ZUVPLUGIN_PARAM_ERR);
    // Numbers from 100 on keep the compressors distinct from the outputs 0 to 31 added above.
    for (uintptr_t i = 0; i < 32; ++i)
        ASSERT_EQ(withInstance(kFrameSessionAddCompressor, fake(100 + i)), ZUVPLUGIN_NOERR) << i;
    EXPECT_EQ(withInstance(kFrameSessionAddCompressor, fake(132)), ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR);

    EXPECT_EQ(link(kFrameSessionAddLink, nullptr, fake(1)), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(link(kFrameSessionAddLink, fake(1), nullptr), ZUVPLUGIN_PARAM_ERR);
    // Each pair is new, as the compressor number differs every time, while i % 32 runs through the
    // outputs twice. The numbers 200 to 263 were never added as compressors, so linking does not
    // depend on that.
    for (uintptr_t i = 0; i < 64; ++i)
        ASSERT_EQ(link(kFrameSessionAddLink, fake(200 + i), fake(i % 32)), ZUVPLUGIN_NOERR) << i;
    // A full link table answers with a different error than the full output and compressor tables
    // do.
    EXPECT_EQ(link(kFrameSessionAddLink, fake(264), fake(0)), ZUVPLUGIN_BUFFER_FULL_ERR_ERR);
    // A removed pair is reused; the others stay.
    EXPECT_EQ(link(kFrameSessionRemoveLink, fake(210), fake(10)), ZUVPLUGIN_NOERR);
    // The pair is gone after the first removal, so the same call now finds nothing.
    EXPECT_EQ(link(kFrameSessionRemoveLink, fake(210), fake(10)), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(link(kFrameSessionRemoveLink, nullptr, fake(10)), ZUVPLUGIN_PARAM_ERR);
    // One removal frees exactly one place: this link fits and the next one does not.
    EXPECT_EQ(link(kFrameSessionAddLink, fake(300), fake(3)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(link(kFrameSessionAddLink, fake(301), fake(3)), ZUVPLUGIN_BUFFER_FULL_ERR_ERR);
    // Pair 211 was made right after 210 with i = 11, hence output 11. That it can still be removed
    // shows that its neighbour's removal and reuse left it alone.
    EXPECT_EQ(link(kFrameSessionRemoveLink, fake(211), fake(11)), ZUVPLUGIN_NOERR);
}

TEST_F(FrameSessionPeers, RemovingAnOutputTellsItThatNoMoreFramesCome) {
    PeerLog *log = nullptr;
    ZUVPlugInEntry *output = peer(log);
    // An output that was never added is refused. The count of one kFrameSessionOutputFinished
    // below also proves that this refused removal did not notify it.
    EXPECT_EQ(withInstance(kFrameSessionRemoveOutput, output), ZUVPLUGIN_UNKNOWN_ERR);
    ASSERT_EQ(withInstance(kFrameSessionAddOutput, output), ZUVPLUGIN_NOERR);
    ASSERT_EQ(link(kFrameSessionAddLink, fake(1), output), ZUVPLUGIN_NOERR);
    EXPECT_EQ(withInstance(kFrameSessionRemoveOutput, output), ZUVPLUGIN_NOERR);
    EXPECT_EQ(log->callsOf(kFrameSessionOutputFinished).size(), 1u);
    EXPECT_EQ(link(kFrameSessionRemoveLink, fake(1), output), ZUVPLUGIN_GENERIC_ERR) << "its links went with it";
}

TEST_F(FrameSessionPeers, FramesGoThroughEveryCompressorToTheLinkedOutputs) {
    ZUVCSVideoFormat format = 0;
    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("SD PAL", &format), ZUVPLUGIN_NOERR);
    ZUVCSVideoFormatDescription description{};
    ASSERT_EQ(zuvCSVideoFormat_getDescription(format, &description), ZUVPLUGIN_NOERR);
    Block<FrameSessionVideoFormatParams> setFormat;
    // The format is set before any frame arrives, and the video buffer below is sized from the
    // same description's frameBytes.
    setFormat.p.m_video_format = int32_t(format);
    ASSERT_EQ(call(kFrameSessionSetVideoFormat, setFormat), ZUVPLUGIN_NOERR);

    PeerLog *sourceLog, *firstLog, *secondLog, *plainLog, *fullLog, *observerLog, *clockLog;
    ZUVPlugInEntry *source = peer(sourceLog);
    ZUVPlugInEntry *first = peer(firstLog), *second = peer(secondLog);
    ZUVPlugInEntry *plain = peer(plainLog);
    PeerConfiguration full;
    full.fullOutput = 1;
    ZUVPlugInEntry *fullOutput = peer(fullLog, full);
    ZUVPlugInEntry *observer = peer(observerLog);
    PeerConfiguration clock;
    // Chosen to differ from the 0x77 that the frames carry, so the value an output receives tells
    // which of the two timecodes was used.
    clock.timecode = 0x1234;
    ZUVPlugInEntry *timecodeSource = peer(clockLog, clock);
    ASSERT_EQ(withInstance(kFrameSessionAddCompressor, first), ZUVPLUGIN_NOERR);
    ASSERT_EQ(withInstance(kFrameSessionAddCompressor, second), ZUVPLUGIN_NOERR);
    ASSERT_EQ(withInstance(kFrameSessionAddOutput, plain), ZUVPLUGIN_NOERR);
    ASSERT_EQ(withInstance(kFrameSessionAddOutput, fullOutput), ZUVPLUGIN_NOERR);
    // One output per compressor, so a frame that reaches the wrong output shows by the compressor
    // address in its data pointer.
    ASSERT_EQ(link(kFrameSessionAddLink, first, plain), ZUVPLUGIN_NOERR);
    ASSERT_EQ(link(kFrameSessionAddLink, second, fullOutput), ZUVPLUGIN_NOERR);
    ASSERT_EQ(withInstance(kFrameSessionSetEventObserver, observer), ZUVPLUGIN_NOERR);

    std::vector<uint8_t> video(size_t(description.frameBytes), 0x10), audio(1920 * 4, 0);
    // Only the addresses of these two matter: they are the contexts the source must get back on
    // release.
    int videoContext = 0, audioContext = 0;
    // The first frame keeps its own timecode (bit 2); the second has none of
    // its own: it comes without video data and takes the timecode source's.
    ASSERT_EQ(frameArrives(kFrameSessionVideoFrameAvailable, source, video.data(), int32_t(video.size()),
                           &videoContext, 0x77, 4),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(frameArrives(kFrameSessionAudioFrameAvailable, source, audio.data(), int32_t(audio.size()),
                           &audioContext, 0x77, 4),
              ZUVPLUGIN_NOERR);
    // Compressors deliver from threads of their own, so a frame may still be under way when
    // frameArrives returns. Waiting for the release lets the first frame pass before the timecode
    // source is set.
    ASSERT_TRUE(sourceLog->waitFor(kFrameSessionReleaseAudioFrame, 1));
    ASSERT_EQ(withInstance(kFrameSessionSetTimecodeSource, timecodeSource), ZUVPLUGIN_NOERR);
    // Even without picture data the frame carries a context, so it too must be released; that
    // makes two video releases to wait for.
    ASSERT_EQ(frameArrives(kFrameSessionVideoFrameAvailable, source, nullptr, 0, &videoContext, 0x77), ZUVPLUGIN_NOERR);
    ASSERT_EQ(frameArrives(kFrameSessionAudioFrameAvailable, source, audio.data(), int32_t(audio.size()),
                           &audioContext, 0x77),
              ZUVPLUGIN_NOERR);
    // The checks below count calls exactly, so they may start only once both frames have come back
    // to the source.
    ASSERT_TRUE(sourceLog->waitFor(kFrameSessionReleaseVideoFrame, 2));
    ASSERT_TRUE(sourceLog->waitFor(kFrameSessionReleaseAudioFrame, 2));

    // Each compressor compressed both frames, the second from the first's picture.
    for (PeerLog *log : {firstLog, secondLog}) {
        const auto compressed = log->callsOf(kFrameSessionCompressFrame);
        ASSERT_EQ(compressed.size(), 2u);
        EXPECT_NE(compressed[0].pointer, nullptr);
        EXPECT_EQ(compressed[1].pointer, compressed[0].pointer);
        EXPECT_EQ(log->callsOf(kFrameSessionReleaseCompressedFrame).size(), 2u) << "every compressed frame released";
    }
    // Each output has the frames of its own compressor, with the audio and the timecode.
    const auto plainFrames = plainLog->callsOf(kFrameSessionOutputFrameAvailable);
    ASSERT_EQ(plainFrames.size(), 2u);
    // A peer compressor delivers its own address plus one as data, which identifies the compressor
    // without any real compressed bytes.
    EXPECT_EQ(plainFrames[0].pointer, reinterpret_cast<uint8_t *>(first) + 1);
    // The same address as the source's buffer: the audio reaches the output without being copied.
    EXPECT_EQ(plainFrames[0].pointer2, audio.data());
    // The first frame keeps 0x77 because flag 4 was set; the second arrived with flags 0 and has
    // the 0x1234 of the timecode source.
    EXPECT_EQ(plainFrames[0].value, 0x77);
    EXPECT_EQ(plainFrames[1].value, 0x1234);
    const auto fullFrames = fullLog->callsOf(kFrameSessionOutputFrameAvailable);
    // This output answered the first frame with a full error and was still offered the second, so
    // being full does not unlink it.
    ASSERT_EQ(fullFrames.size(), 2u);
    EXPECT_EQ(fullFrames[0].pointer, reinterpret_cast<uint8_t *>(second) + 1);
    // The observer heard of each frame and of the full output each time.
    const auto available = observerLog->callsOf(kFrameSessionFrameAvailable);
    ASSERT_EQ(available.size(), 2u);
    EXPECT_EQ(available[0].pointer, instance);
    const auto fullReports = observerLog->callsOf(kFrameSessionOutputFull);
    ASSERT_EQ(fullReports.size(), 2u);
    EXPECT_EQ(fullReports[0].pointer, fullOutput);
    // The sources got their frames back with their contexts.
    EXPECT_EQ(sourceLog->callsOf(kFrameSessionReleaseVideoFrame)[0].pointer, &videoContext);
    EXPECT_EQ(sourceLog->callsOf(kFrameSessionReleaseAudioFrame)[0].pointer, &audioContext);
}

TEST_F(FrameSessionPeers, ACompressedFrameWithoutDataOrRecordIsRefused) {
    Block<FrameSessionCompressedFrameParams> b;
    int marker = 0;
    // Data is missing here and the record in the next case. The third case has both, but its
    // record is the address of a local int that the session never handed to a compressor.
    b.p = {fake(1), nullptr, 4, nullptr, &marker, nullptr};
    EXPECT_EQ(call(kFrameSessionOutputFrameAvailable, b), ZUVPLUGIN_PARAM_ERR);
    b.p = {fake(1), &marker, 4, nullptr, nullptr, nullptr};
    EXPECT_EQ(call(kFrameSessionOutputFrameAvailable, b), ZUVPLUGIN_PARAM_ERR);
    b.p = {fake(1), &marker, 4, nullptr, &marker, nullptr};
    EXPECT_EQ(call(kFrameSessionOutputFrameAvailable, b), ZUVPLUGIN_PARAM_ERR) << "a record the session does not know";
}

TEST_F(FrameSessionPeers, RawFramesAreWrappedWithoutCopying) {
    PeerLog *log = nullptr;
    ZUVPlugInEntry *input = peer(log, {}, false);
    Block<FrameSessionStartParams> start;
    // The last value is the in point: the session's frame 0 is the input's frame 1.
    start.p = {input, 2, 1};
    ASSERT_EQ(call(kFrameSessionStart, start), ZUVPLUGIN_NOERR);
    for (int64_t i = 0; i < 2; ++i) {
        Block<FrameSessionGetDecodedParams> get;
        get.p = {i, nullptr};
        ASSERT_EQ(call(kFrameSessionGetDecodedFrame, get), ZUVPLUGIN_NOERR) << i;
        FrameSessionDecodedFrame *frame = copyOf(get.p.m_decodedFrame);
        auto *buffer = static_cast<ZUVPixelBufferRef>(copyOf(frame->m_pixelBuffer));
        EXPECT_EQ(ZUVPixelBufferGetWidth(buffer), 8);
        EXPECT_EQ(ZUVPixelBufferGetHeight(buffer), 4);
        // 2vuy takes 2 bytes a pixel, so 8 pixels make a row of 16 bytes, and 4 rows make the 64
        // bytes the peer supplies for a frame.
        EXPECT_EQ(ZUVPixelBufferGetBytesPerRow(buffer), 16u);
        EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(buffer), ZUVPixelFormat_2vuy);
        ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
        EXPECT_EQ(ZUVPixelBufferGetBaseAddress(buffer), copyOf(frame->m_frameData)) << "the input's own bytes";
        ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
        // The peer fills a frame with its own index and uses that index as the timecode, so
        // session frames 0 and 1 must show 1 and 2 in both.
        EXPECT_EQ(*static_cast<uint8_t *>(copyOf(frame->m_frameData)), uint8_t(1 + i)) << "from the in point on";
        EXPECT_EQ(copyOf(frame->m_timecode), ZUVCSTimecodeValue(1 + i));
        // Taken before the release, since the frame record may not be read afterwards.
        void *data = copyOf(frame->m_frameData);
        Block<FrameSessionFrameParams> release;
        release.p.m_frame = frame;
        ASSERT_EQ(call(kFrameSessionFreeDecodedFrame, release), ZUVPLUGIN_NOERR);
        bool returned = false;
        // The peer keeps every frame's bytes until its log is deleted, so two frames never share
        // an address and a match cannot stem from the earlier round.
        for (const auto &c : log->callsOf(kMovieInputFreeData))
            returned = returned || c.pointer == data;
        EXPECT_TRUE(returned) << "the data went back to the input";
    }
    Block<FrameSessionGetDecodedParams> get;
    // Frame 2 counted from in point 1 is input frame 3, one past the input's last, as its three
    // frames are 0 to 2.
    get.p = {2, nullptr};
    EXPECT_EQ(call(kFrameSessionGetDecodedFrame, get), ZUVPLUGIN_NO_FRAME_ERR) << "the input has three frames";
    Block<FrameSessionFrameParams> release;
    // What the failed call left in m_decodedFrame is handed back as well, and the release has to
    // accept it.
    release.p.m_frame = copyOf(get.p.m_decodedFrame);
    EXPECT_EQ(call(kFrameSessionFreeDecodedFrame, release), ZUVPLUGIN_NOERR);
}

TEST_F(FrameSessionPeers, ADescriptionOfHeightZeroIsASessionError) {
    PeerLog *log = nullptr;
    PeerConfiguration flat;
    flat.rawHeight = 0;
    ZUVPlugInEntry *input = peer(log, flat, false);
    Block<FrameSessionStartParams> start;
    start.p = {input, 2, 0};
    // Starting succeeds despite the flat picture; the error comes with the first request for a
    // frame.
    ASSERT_EQ(call(kFrameSessionStart, start), ZUVPLUGIN_NOERR);
    Block<FrameSessionGetDecodedParams> get;
    get.p = {0, nullptr};
    EXPECT_EQ(call(kFrameSessionGetDecodedFrame, get), ZUVPLUGIN_PARAM_ERR);
    // The peer records a frame request even if it refuses it, so an empty list means the height
    // was rejected before the input was asked for any frame.
    EXPECT_TRUE(log->callsOf(kMovieInputGetVideoFrame).empty());
}

} // namespace
