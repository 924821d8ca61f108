// A written stream read back as a player reads it, with FFmpeg's demuxer and
// decoder: its streams' codecs, its video packets and whether each stream's
// decode times grow, the pixels' aspect its video signals, and picture by
// picture in the stream's order whether it is a key frame, the frame index its
// bars show (as ZUVMovieMaker draws them) and the captions its SEI carries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zuv::media::test {

struct StreamPicture {
    int index = -1; // -1: the bars are unclear
    double seconds = 0; // its presentation time
    bool key = false;
    bool captioned = false;                                 // the picture has A/53 caption data
    std::vector<std::pair<uint8_t, uint8_t>> captionPairs; // its CEA-608 pairs of field 1
};

struct StreamReadBack {
    bool opened = false;
    std::vector<int> codecs; // FFmpeg's codec ids, stream by stream
    int64_t videoPackets = 0;
    bool increasingDecodeTimes = true; // in every stream
    int sampleAspectNum = 0, sampleAspectDen = 1; // 0:1 when the stream signals none
    std::vector<StreamPicture> pictures;
};

// barsRow: the picture row in which the bars are read; -1: the middle one.
StreamReadBack readBackStream(const std::string &path, int barsRow = -1);

} // namespace zuv::media::test
