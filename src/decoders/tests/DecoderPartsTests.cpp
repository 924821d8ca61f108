// The streaming decoder's parts in process: its memory stream, the 436M
// callback, the MXF kit's stand-in and the side-car caption readers.
#include "decoders/tests/AncillaryClip.h"
#include "beam/testsupport/ClipMaker.h"
#include "decoders/SMemoryStream.h"
#include "decoders/ZUVBeamDecoder.h"
#include "preview/ZUVCSClosedCaptionMedia.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "platform/media/movie/ZUVMXFDemux.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The capacity limit is inclusive: 1023 is refused with -1 by Init and with a null pointer by
// Create, while 1024 is accepted. The refused Init leaves the object usable, so the second Init on
// the same stream succeeds.
TEST(SMemoryStream, NeedsACapacityOfAtLeast1024) {
    SMemoryStream stream;
    EXPECT_EQ(stream.Init(nullptr, nullptr, 1023), -1);
    EXPECT_EQ(SMemoryStream::Create(nullptr, nullptr, 1023), nullptr);
    EXPECT_EQ(stream.Init(nullptr, nullptr, 1024), 0);
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    EXPECT_EQ(stream.RequestData(&bytes, &size), 1) << "empty";
    EXPECT_EQ(stream.Notify(1, nullptr, 0), -1) << "no callback";
}

// Traced with a capacity of 1024: 900 and 80 bytes fill it to 980, and releasing 850 leaves 130
// bytes (50 of the first block, 80 of the second) lying near the end. The held bytes must stay
// contiguous because RequestData hands out a single pointer and size.
TEST(SMemoryStream, KeepsItsBytesTogetherAndMovesThemFrontWhenTheEndIsNear) {
    SMemoryStream stream;
    ASSERT_EQ(stream.Init(nullptr, nullptr, 1000 + 24), 0);
    Bytes first(900, 0x11), second(80, 0x22);
    EXPECT_EQ(stream.CopyData(first.data(), int32_t(first.size())), 900);
    EXPECT_EQ(stream.CopyData(second.data(), int32_t(second.size())), 80);
    // Only 1024 - 980 = 44 bytes are free behind the data, and a copy that does not fit is refused
    // as a whole: the 130 bytes found later show that nothing of it was kept.
    EXPECT_EQ(stream.CopyData(second.data(), 80), -5) << "no room behind the data";
    EXPECT_EQ(stream.ReleaseData(981), -1) << "more than held";
    EXPECT_EQ(stream.ReleaseData(850), 0);
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    ASSERT_EQ(stream.RequestData(&bytes, &size), 0);
    EXPECT_EQ(size, 130);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[50], 0x22);
    EXPECT_EQ(stream.CopyData(second.data(), 80), 80) << "the held bytes moved to the front";
    // The count is now 130 + 80 + 1 = 211, so the added byte must lie at index 210.
    EXPECT_EQ(stream.AddByte(0x33), 1);
    ASSERT_EQ(stream.RequestData(&bytes, &size), 0);
    EXPECT_EQ(size, 211);
    EXPECT_EQ(bytes[210], 0x33);
    // Releasing the last byte has to bring the write position back to the start. Otherwise the
    // request for all 1024 bytes below would fail although nothing is held.
    EXPECT_EQ(stream.ReleaseData(211), 0);
    EXPECT_EQ(stream.held(), 0);
    EXPECT_NE(stream.RequestFree(1024), nullptr) << "empty again: the whole buffer";
    EXPECT_EQ(stream.RequestFree(1025), nullptr);
}

// A frame offset has to stay exact over long clips, so the check uses frame 36000, where a rounded
// frame duration would have added up. Index 2 is 25 frames per second: 36000 / 25 = 1440 s. Index
// 6 is 59.94: 36000 x 1001 / 60000 = 600.6 s.
TEST(BeamDecoderFrameTimes, FrameNLiesAtExactlyNFrameDurations) {
    // Frame 36000 of each rate lies at 36000 x 1001 / 30000 s at 29.97, and so on.
    const double seconds[] = {1501.5, 1500, 1440, 1201.2, 1200, 720, 600.6, 600};
    for (int32_t index = 0; index < 8; ++index) {
        const ZUVMediaTime offset = zuvBeamDecoderFrameOffset(index, 36000);
        EXPECT_DOUBLE_EQ(double(offset.value) / offset.timescale, seconds[index]) << index;
    }
    // The rate indices run from 0 to 7. An index past them gives a time without the valid flag,
    // which callers can test.
    EXPECT_EQ(zuvBeamDecoderFrameOffset(8, 1).flags & ZUVMediaTimeFlag_Valid, 0u);
}

// Packs a single 608 byte pair into a caption packet. The size goes in as the buffer's 100 bytes
// and comes back as the packet's length, to which the result is cut, so that whole packets can be
// compared.
Bytes packed608(uint8_t first, uint8_t second) {
    Bytes out(100);
    uint32_t size = uint32_t(out.size());
    const uint8_t pairs[2] = {first, second};
    EXPECT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 2, out.data(), &size, 3), 0);
    out.resize(size);
    return out;
}

// Drives the callback by hand. The state is the stream's context, so a Notify on the stream ends
// up writing the caption record of this same state.
TEST(MXFSampleDemuxed, AnAncillarySampleBecomesTheFramesC708Record) {
    ZUVBeamDecoderState state;
    state.memoryStream = SMemoryStream::Create(&state, mxfSampleDemuxed, 4096);
    ASSERT_NE(state.memoryStream, nullptr);
    const Bytes cdp = packed608(0x94, 0x2c);
    const Bytes element = zuv::decoders::test::ancillaryElement(cdp);
    ASSERT_EQ(state.memoryStream->CopyData(element.data(), int32_t(element.size())), int32_t(element.size()));
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    ASSERT_EQ(state.memoryStream->RequestData(&bytes, &size), 0);
    // The callback runs inside Notify: the record is filled and the bytes are released by the time
    // it returns, which is why the checks can follow directly.
    state.memoryStream->Notify(kSMediaStreamSampleReady, bytes, size);
    EXPECT_TRUE(state.ccParams.bUseCC);
    EXPECT_EQ(state.ccParams.type, kCCParamsType708);
    EXPECT_EQ(Bytes(state.ccParams.data, state.ccParams.data + state.ccParams.dataSize), cdp);
    EXPECT_EQ(state.memoryStream->held(), 0) << "the sample's bytes are released";

    // Other events are ignored; a sample without a caption line leaves the record alone.
    state.ccParams = CCParams{};
    // An element without a caption packet is two bytes long. They are still held after event 2,
    // which shows that the ignored event did not release them either.
    const Bytes empty = zuv::decoders::test::ancillaryElement({});
    state.memoryStream->CopyData(empty.data(), int32_t(empty.size()));
    state.memoryStream->RequestData(&bytes, &size);
    state.memoryStream->Notify(2, bytes, size);
    EXPECT_EQ(state.memoryStream->held(), 2);
    state.memoryStream->Notify(kSMediaStreamSampleReady, bytes, size);
    EXPECT_FALSE(state.ccParams.bUseCC);
    delete state.memoryStream;
}

// Keeps the error messages so that a test can tell whether a failure was reported, and drops the
// other levels.
struct QuietLogger : CSnitcher {
    std::vector<std::string> errors;
    void DoLogError(const char *message) override { errors.emplace_back(message); }
    void DoLogWarning(const char *) override {}
    void DoLogInfo(const char *) override {}
    void DoLogDebug(const char *) override {}
};

// The same clip is written in two containers, so the refusal of the .ts file is due to its
// container and not to its content. One handle serves the whole test: a failed open must leave it
// fit for a later one.
TEST(MXFDemux, OpensMXFOnlyAndDescribesItsStreams) {
    zuv::test::TempFolder folder;
    zuv::beam::test::ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frames = 5;
    spec.videoCodec = "mpeg2video";
    spec.audioStreams = 0;
    ASSERT_TRUE(zuv::beam::test::makeClip(folder.file("clip.mxf"), spec));
    ASSERT_TRUE(zuv::beam::test::makeClip(folder.file("clip.ts"), spec));
    const int32_t configuration[21] = {10, 1, 0, 1};
    QuietLogger logger;

    MXFDemuxHandle demux = mxfDemuxNew();
    ASSERT_NE(demux, nullptr);
    EXPECT_LT(mxfDemuxOpen(demux, folder.file("clip.ts").c_str(), configuration, &logger), 0);
    EXPECT_FALSE(logger.errors.empty());
    MXFFileInfo info;
    EXPECT_LT(mxfDemuxGetFileInfo(demux, &info), 0) << "nothing open";

    ASSERT_EQ(mxfDemuxOpen(demux, folder.file("clip.mxf").c_str(), configuration, &logger), 0);
    ASSERT_EQ(mxfDemuxGetFileInfo(demux, &info), 0);
    ASSERT_GE(info.streamCount, 1);
    EXPECT_EQ(info.streams[0].formatType, 1);
    EXPECT_TRUE(info.hasStartTimecode);
    EXPECT_EQ(info.startHours + info.startMinutes + info.startSeconds + info.startFrames, 0u);
    int32_t parser = -1;
    // Stream 0 is the clip's video, for which no parser is made. The push that follows therefore
    // fails for want of a parser.
    EXPECT_EQ(mxfDemuxCreateParser(demux, 0, &parser), kMXFDemuxErrorNoStream) << "video is no ancillary data";
    EXPECT_EQ(mxfDemuxPush(demux), kMXFDemuxErrorParameter) << "no parser";
    mxfDemuxFree(demux);
}

// The temporary stream is closed at the end of the statement, so the text is complete on disk
// before a reader opens the file.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// A reader that failed to load still answers each request, so its caller needs no special case.
// The answer is two 608 pairs of 0x80, which is a zero byte with its odd parity bit set.
TEST(SideCarCaptions, AnUnreadableSideCarGivesTheDefaultPacketForEveryFrame) {
    zuv::test::TempFolder folder;
    // The frame rate comes first because timecodes are built from plain frame counts below, and a
    // count means nothing without a rate.
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), 0);
    writeText(folder.file("bad.mcc"), "not a caption file\n");
    writeText(folder.file("bad.scc"), "Scenarist_SCC V9\n");
    ZUVMCCClosedCaptionMedia badMCC(folder.file("bad.mcc"));
    ZUVSCCClosedCaptionMedia badSCC(folder.file("bad.scc"));
    ZUVSCCClosedCaptionMedia missing(folder.file("missing.scc"));
    for (ZUVCSClosedCaptionMedia *media :
         std::initializer_list<ZUVCSClosedCaptionMedia *>{&badMCC, &badSCC, &missing}) {
        EXPECT_LT(media->error(), 0);
        for (uint32_t frame : {0u, 1u}) {
            CCParams record{};
            ZUVCSTimecodeValue timecode = 0;
            zuvCSTimecode_initWithFrames(&timecode, frame);
            media->getClosedCaption(&record, &timecode);
            EXPECT_TRUE(record.bUseCC);
            EXPECT_EQ(record.type, kCCParamsType608);
            EXPECT_EQ(Bytes(record.data, record.data + record.dataSize), (Bytes{0x80, 0x80, 0x80, 0x80}));
        }
    }
}

// The file has captions at frames 2 and 6. Asking for frame 3 yields the default packet without
// using up the caption of frame 6, but once frame 6 has been read, frame 2 can be had again only
// after a rewind.
TEST(SideCarCaptions, AnSccReaderRewindsToItsFirstCaption) {
    zuv::test::TempFolder folder;
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), 0);
    writeText(folder.file("clip.scc"), "Scenarist_SCC V1.0\n\n00:00:00:02\t9420\n\n00:00:00:06\t942c\n");
    ZUVSCCClosedCaptionMedia media(folder.file("clip.scc"));
    ASSERT_EQ(media.error(), 0);
    auto captionAt = [&](uint32_t frame) {
        CCParams record{};
        ZUVCSTimecodeValue timecode = 0;
        zuvCSTimecode_initWithFrames(&timecode, frame);
        media.getClosedCaption(&record, &timecode);
        return Bytes(record.data, record.data + record.dataSize);
    };
    EXPECT_EQ(captionAt(2), (Bytes{0x94, 0x20}));
    EXPECT_EQ(captionAt(3), (Bytes{0x80, 0x80, 0x80, 0x80})) << "nothing for the timecode";
    EXPECT_EQ(captionAt(6), (Bytes{0x94, 0x2c}));
    EXPECT_EQ(captionAt(2), (Bytes{0x80, 0x80, 0x80, 0x80})) << "reading goes forward only";
    media.rewindFrames(0);
    EXPECT_EQ(captionAt(2), (Bytes{0x94, 0x20}));
}

} // namespace
