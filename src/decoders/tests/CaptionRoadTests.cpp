// A clip's captions on every decode road: the movie decoder (strategy 0), the
// AVFoundation decoder (strategy 1) and the in-process reader that serves it
// and the in-process clip controller (strategy 2) give each frame the same
// caption record: from a caption track whose samples each hold the pairs of
// four frames, from its start and from the middle of a sample, and from the
// side-car files beside the movie, which take the track's place.
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "core/cs/ZUVCSTimecode.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "preview/ZUVAVFoundationAsset.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// A frame's caption record: its type and its bytes; (0, none) when the frame has none.
using Record = std::pair<uint32_t, Bytes>;

Record recordOf(const CCParams &captions) {
    if (!captions.bUseCC || captions.dataSize < 0) return {0, {}};
    return {captions.type, Bytes(captions.data, captions.data + captions.dataSize)};
}

// The records of `count` frames from frame `from` on, read by a decoder child at 25 frames per second.
std::vector<Record> childRecords(const char *program, const std::string &clip, uint32_t from, int count) {
    ZUVRemoteDecoderChild child(program, clip, nullptr, 2);
    std::vector<Record> records;
    uint8_t status = 9;
    if (!child.prepare(from, status)) {
        ADD_FAILURE() << program << " did not prepare: " << child.log();
        return records;
    }
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < count; ++i) {
        if (!child.next(frame)) {
            ADD_FAILURE() << program << " gave no frame " << i << ": " << child.log();
            break;
        }
        records.push_back(frame.hasCaptions ? recordOf(frame.captions) : Record{});
    }
    return records;
}

// The same from the in-process reader, as the in-process clip controller reads it.
std::vector<Record> inProcessRecords(const std::string &clip, uint32_t from, int count) {
    std::vector<Record> records;
    auto asset = ZUVAVFoundationAsset::initWithURL(clip, true, nullptr, nullptr, 25, false);
    if (!asset) {
        ADD_FAILURE() << "no asset for " << clip;
        return records;
    }
    asset->prepareToReadFromFrame(from);
    for (int i = 0; i < count; ++i) {
        const bool handed = asset->outputFrame([&](ZUVAVFoundationFrame &frame) {
            records.push_back(asset->hasClosedCaptions() ? recordOf(frame.ccParams()) : Record{});
        });
        if (!handed) {
            ADD_FAILURE() << "the in-process reader gave no frame " << i;
            break;
        }
    }
    return records;
}

Record pair608(uint8_t first, uint8_t second) {
    return {kCCParamsType608, {first, second}};
}

const Record kNullPairs{kCCParamsType608, {0x80, 0x80, 0x80, 0x80}};

} // namespace

TEST(CaptionRoads, EveryDecodeRoadGivesEachFrameTheCaptionOfStrategyZero) {
    zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    zuv::test::TempFolder folder;
    // Eight frames from 10:00:00:00; caption samples of four frames, frame i's pair is 0x80|i twice.
    zuv::media::test::MovieSpec spec;
    spec.frames = 8;
    spec.gopSize = 4;
    spec.timecode = "10:00:00:00";
    spec.captions = true;
    spec.framesPerCaption = 4;
    const std::string track = folder.file("track.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(track, spec, &error)) << error;
    const std::string scc = folder.file("scc.mov"), mcc = folder.file("mcc.mov");
    ASSERT_EQ(link(track.c_str(), scc.c_str()), 0);
    ASSERT_EQ(link(track.c_str(), mcc.c_str()), 0);
    // Two pairs from the first frame on, one pair at the fourth.
    std::ofstream(folder.file("scc.scc")) << "Scenarist_SCC V1.0\n\n10:00:00:00\t9420 94ae\n\n10:00:00:03\t942c\n";
    std::ofstream(folder.file("mcc.scc")) << "Scenarist_SCC V1.0\n\n10:00:00:00\t9420\n";
    std::ofstream(folder.file("mcc.mcc"))
        << "File Format=MacCaption_MCC V1.0\n\nUUID=1\nTime Code Rate=25\n\n10:00:00:00\t"
           "6101529669524F67123472F4FC942CFD8080FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000"
           "FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA00007391E1000000C13FFF74123462B4\n";

    std::vector<Record> fromTheTrack;
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t pair = oddParityByte(uint8_t(0x80 | i));
        fromTheTrack.push_back(pair608(pair, pair));
    }
    struct Case {
        const char *what;
        std::string clip;
        uint32_t from;
        std::vector<Record> expected; // empty: only the first frame's type and size are known
    };
    const Case cases[] = {
        {"caption track", track, 0, fromTheTrack},
        {"caption track from the middle of a sample", track, 2,
         std::vector<Record>(fromTheTrack.begin() + 2, fromTheTrack.end())},
        {"SCC side-car", scc, 0,
         {pair608(0x94, 0x20), pair608(0x94, 0xae), kNullPairs, pair608(0x94, 0x2c), kNullPairs}},
        {"MCC side-car before the SCC one", mcc, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int count = c.expected.empty() ? 2 : int(c.expected.size());
        const std::vector<Record> movieDecoder = childRecords(ZUV_MOVIE_DECODER_PATH, c.clip, c.from, count);
        if (!c.expected.empty()) {
            EXPECT_EQ(movieDecoder, c.expected);
        } else {
            ASSERT_FALSE(movieDecoder.empty());
            EXPECT_EQ(movieDecoder[0].first, kCCParamsType708);
            EXPECT_EQ(movieDecoder[0].second.size(), 0x52u);
        }
        EXPECT_EQ(childRecords(ZUV_AVFOUNDATION_DECODER_PATH, c.clip, c.from, count), movieDecoder)
            << "the AVFoundation decoder";
        EXPECT_EQ(inProcessRecords(c.clip, c.from, count), movieDecoder) << "the in-process reader";
    }
}
