// The reader of the companion's answers: every kind as sent, and the answers
// it refuses because they are short or their lengths or texts run past them.
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a zero-filled answer with its kind in the first word; a size below 4 would let the copy
// run past the vector.
std::vector<uint8_t> answer(uint32_t kind, size_t size = sizeof(SurfaceBridgeGenericPayload)) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &kind, 4);
    return bytes;
}
void put(std::vector<uint8_t> &bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, 4); }

using Status = SurfaceBridgeAnswer::Status;

} // namespace

// Builds blocks by hand at the offsets of the packed records, with data starting at byte 4, and
// checks the decoded fields.
TEST(SurfaceBridgeAnswer, EveryKindIsReadAsSent) {
    EXPECT_EQ(readSurfaceBridgeAnswer(nullptr, 0).status, Status::Empty);
    auto format = answer(kSurfaceBridgeKindAudioFormat);
    const SurfaceBridgeAudioDescription description{48000.0, 1, 4, 4, 1, 4, 2, 16, 0};
    std::memcpy(format.data() + 4, &description, sizeof description);
    const auto readFormat = readSurfaceBridgeAnswer(format.data(), format.size());
    ASSERT_EQ(readFormat.status, Status::Taken);
    EXPECT_EQ(readFormat.audioFormat.m_sampleRate, 48000.0);
    EXPECT_EQ(readFormat.audioFormat.m_channelsPerFrame, 2u);

    auto text = answer(kSurfaceBridgeKindText);
    put(text, 4, 5);
    std::memcpy(text.data() + 8, "hello", 5);
    // The length word takes bytes 4 to 7, so the letters start at 8.
    EXPECT_EQ(readSurfaceBridgeAnswer(text.data(), text.size()).text, "hello");

    auto headAndBody = answer(kSurfaceBridgeKindHeadAndBody);
    std::memcpy(headAndBody.data() + 4, "head", 4);
    std::memcpy(headAndBody.data() + 4 + kSurfaceBridgeHeadSize, "body", 4);
    const auto readHead = readSurfaceBridgeAnswer(headAndBody.data(), headAndBody.size());
    ASSERT_EQ(readHead.status, Status::Taken);
    EXPECT_EQ(readHead.head, "head");
    EXPECT_EQ(readHead.text, "body");

    auto withAudio = answer(kSurfaceBridgeKindFrameWithAudio, 4 + 20 + 7680);
    put(withAudio, 4, 77);
    put(withAudio, 20, 7680);
    const auto readFrame = readSurfaceBridgeAnswer(withAudio.data(), withAudio.size());
    ASSERT_EQ(readFrame.status, Status::Taken);
    EXPECT_EQ(readFrame.surfaceID, 77u);
    EXPECT_EQ(readFrame.audioLength, 7680u);
    // Compares addresses, not contents: the audio is handed out in place, after 4 bytes of kind
    // and 20 of frame head, so the block has to stay alive.
    EXPECT_EQ(readFrame.audio, withAudio.data() + 24);

    // The block has full size, so it passes the length check and reaches the kind switch, where 11
    // matches no case.
    auto unknown = answer(11);
    EXPECT_EQ(readSurfaceBridgeAnswer(unknown.data(), unknown.size()).status, Status::Ignored);
}

TEST(SurfaceBridgeAnswer, ShortAnswersAndLengthsOrTextsPastTheAnswerAreRefused) {
    std::vector<std::vector<uint8_t>> refused;
    // One byte less than the 1156 of the generic payload, so the kind is not even looked at.
    refused.push_back(answer(kSurfaceBridgeKindFrame, 1155)); // short
    auto audioPast = answer(kSurfaceBridgeKindFrameWithAudio, 4 + 20 + 100);
    put(audioPast, 20, 1133); // one past the end (1156 bytes hold 1132 after the frame head)
    refused.push_back(audioPast);
    auto audioWrapping = answer(kSurfaceBridgeKindFrameWithAudio);
    // Adding the 20 byte head to this length in 32 bits would wrap to 4 and look harmless; the
    // reader subtracts from the size instead.
    put(audioWrapping, 20, 0xFFFFFFF0u);
    refused.push_back(audioWrapping);
    auto textPast = answer(kSurfaceBridgeKindText);
    put(textPast, 4, 1149); // 1148 fit
    refused.push_back(textPast);
    auto headUnterminated = answer(kSurfaceBridgeKindHeadAndBody);
    // Fills all 128 bytes of the head. The zero that follows belongs to the body, and the search
    // must stop before it.
    std::memset(headUnterminated.data() + 4, 'h', kSurfaceBridgeHeadSize);
    refused.push_back(headUnterminated);
    auto bodyUnterminated = answer(kSurfaceBridgeKindHeadAndBody);
    // The head is left as an empty, terminated text, so the refusal comes from the 1024 body bytes
    // without a zero.
    std::memset(bodyUnterminated.data() + 4 + kSurfaceBridgeHeadSize, 'b', 1152 - kSurfaceBridgeHeadSize);
    refused.push_back(bodyUnterminated);
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(readSurfaceBridgeAnswer(refused[i].data(), refused[i].size()).status, Status::Refused) << i;

    auto textFits = answer(kSurfaceBridgeKindText);
    // The largest length that fits: 4 + 4 + 1148 = 1156. This text is measured by its length word,
    // so its zero bytes count too.
    put(textFits, 4, 1148);
    EXPECT_EQ(readSurfaceBridgeAnswer(textFits.data(), textFits.size()).text.size(), 1148u);
    auto audioFits = answer(kSurfaceBridgeKindFrameWithAudio);
    // Ends exactly with the answer: 4 + 20 + 1132 = 1156.
    put(audioFits, 20, 1132);
    EXPECT_EQ(readSurfaceBridgeAnswer(audioFits.data(), audioFits.size()).status, Status::Taken);
}
