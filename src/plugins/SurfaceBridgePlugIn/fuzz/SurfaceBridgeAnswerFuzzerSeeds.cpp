// Writes one well-formed answer of every kind the surface bridge reads, and
// a few that run past their bytes, into the folder given, as seeds of
// SurfaceBridgeAnswerFuzzer.
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The size must be at least 4, as the kind word is copied in without a check; the rest stays zero.
std::vector<uint8_t> answer(uint32_t kind, size_t size = sizeof(SurfaceBridgeGenericPayload)) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &kind, 4);
    return bytes;
}

void put(std::vector<uint8_t> &bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, 4); }

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::vector<std::vector<uint8_t>> seeds;
    auto format = answer(kSurfaceBridgeKindAudioFormat);
    // The numbers agree with each other: two channels of 16 bits make 4 bytes a frame, and one
    // frame a packet makes 4 bytes a packet.
    const SurfaceBridgeAudioDescription description{48000.0, 0x6C70636D, 4, 4, 1, 4, 2, 16, 0};
    std::memcpy(format.data() + 4, &description, sizeof description);
    seeds.push_back(format);
    seeds.push_back(answer(kSurfaceBridgeKindTerminated));
    auto pid = answer(kSurfaceBridgeKindProcessID);
    put(pid, 4, 4242);
    seeds.push_back(pid);
    auto frame = answer(kSurfaceBridgeKindFrame);
    put(frame, 4, 77);
    seeds.push_back(frame);
    auto headAndBody = answer(kSurfaceBridgeKindHeadAndBody);
    // Four letters go in without a terminator; the zero fill behind them ends the text. The body
    // starts at 4 + 128 = 132.
    std::memcpy(headAndBody.data() + 4, "head", 4);
    std::memcpy(headAndBody.data() + 4 + kSurfaceBridgeHeadSize, "body", 4);
    seeds.push_back(headAndBody);
    auto text = answer(kSurfaceBridgeKindText);
    put(text, 4, 5);
    std::memcpy(text.data() + 8, "hello", 5);
    seeds.push_back(text);
    auto longText = text;
    put(longText, 4, 5000); // runs past the answer
    seeds.push_back(longText);
    auto withAudio = answer(kSurfaceBridgeKindFrameWithAudio, 4 + 20 + 7680);
    put(withAudio, 4, 77);
    // The audio length sits after the kind word, the surface ID and three reserved words: 4 + 4 +
    // 12 = 20. Audio starts at 24, so 7680 bytes end exactly with the block, and 7681 below is one
    // too many.
    put(withAudio, 20, 7680);
    seeds.push_back(withAudio);
    auto pastAudio = withAudio;
    put(pastAudio, 20, 7681);
    seeds.push_back(pastAudio);
    seeds.push_back(answer(kSurfaceBridgeKindFrame, 100)); // short
    // Files are named by position, so inserting a seed in the middle renames those after it.
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file) return 1;
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        std::fclose(file);
    }
    return 0;
}
