/*
 * Checks the message assembler and the endpoint parser directly, without opening a socket. Tables
 * of named cases go through feed, which hands pieces to an assembler until it answers something
 * other than NeedMore; the tests then compare that status and the frames taken. The first byte of
 * each websocket message is its lead byte: 1 when more frames follow, 0 for the last frame. The
 * frame and byte limits are tried both at their defaults and with small constructor values.
 */
#include "wsbridge/ZWSMessageAssembler.h"
#include "wsbridge/ZWSEndpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Status = ZWSMessageAssembler::Status;

// A websocket message may be spread over several pieces, and ends marks the last of them. The
// bytes may be empty whether ends is set or not.
struct Piece {
    std::string bytes;
    bool ends;
};

// Feeds the pieces; answers the last status and, for Complete, the frames.
Status feed(ZWSMessageAssembler &assembler, const std::vector<Piece> &pieces, std::vector<std::string> *frames = nullptr) {
    Status status = Status::NeedMore;
    for (const Piece &piece : pieces) {
        status = assembler.addPiece(reinterpret_cast<const uint8_t *>(piece.bytes.data()), piece.bytes.size(), piece.ends);
        // Pieces after a Complete or a Violation are not fed, so a case that settles early ignores
        // the rest of its list.
        if (status != Status::NeedMore) break;
    }
    // Without a frames argument the finished message is left in the assembler for the caller to
    // take.
    if (status == Status::Complete && frames) *frames = assembler.takeFrames();
    return status;
}

// lead(0, "") is a message of one byte, which makes a valid empty frame; a message of no bytes at
// all is a violation.
std::string lead(int byte, const std::string &body) { return std::string(1, char(byte)) + body; }

TEST(ZWSMessageAssembler, AssemblesFramesFromWholeAndPiecewiseMessages) {
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
        std::vector<std::string> frames;
    };
    // In the case of the lone lead byte, {1} arrives first and "ab" ends that message, giving a
    // frame with more to come; {0} and "cd" then complete the list as {"ab", "cd"}. The binary
    // bodies are built with an explicit length because a plain literal would stop at its first
    // zero byte.
    const Case cases[] = {
        {"one frame", {{lead(0, "only"), true}}, {"only"}},
        {"an empty frame", {{lead(0, ""), true}}, {""}},
        {"three frames", {{lead(1, "a"), true}, {lead(1, ""), true}, {lead(0, "c"), true}}, {"a", "", "c"}},
        {"a frame in pieces", {{"", false}, {lead(0, "he"), false}, {"", false}, {"llo", true}}, {"hello"}},
        {"the lead byte alone", {{lead(1, ""), false}, {"ab", true}, {lead(0, ""), false}, {"cd", true}}, {"ab", "cd"}},
        {"binary bodies", {{lead(0, std::string("\0\1\2", 3)), true}}, {std::string("\0\1\2", 3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZWSMessageAssembler assembler;
        std::vector<std::string> frames;
        ASSERT_EQ(feed(assembler, c.pieces, &frames), Status::Complete);
        EXPECT_EQ(frames, c.frames);
        // It starts afresh after a message.
        ASSERT_EQ(feed(assembler, {{lead(0, "next"), true}}, &frames), Status::Complete);
        EXPECT_EQ(frames, std::vector<std::string>{"next"});
    }
}

TEST(ZWSMessageAssembler, ViolationsAreFinal) {
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
    };
    // A lead must be the byte 0 or 1, so the character '0', which is 0x30, fails. An empty piece
    // does no harm while its message goes on; the violation comes when the message ends without
    // having brought a lead byte.
    const Case cases[] = {
        {"lead byte 2", {{lead(2, "x"), true}}},
        {"lead byte 255 after a frame", {{lead(1, "a"), true}, {lead(255, ""), true}}},
        {"an ASCII lead", {{"0text", true}}},
        {"an empty message", {{"", true}}},
        {"an empty message in pieces", {{"", false}, {"", true}}},
        {"an empty message after a frame", {{lead(1, "a"), true}, {"", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZWSMessageAssembler assembler;
        EXPECT_EQ(feed(assembler, c.pieces), Status::Violation);
        EXPECT_TRUE(assembler.violated());
        // A well-formed message must not revive the assembler, and the frame "a" collected before
        // some of these violations must not come out either.
        EXPECT_EQ(feed(assembler, {{lead(0, "after"), true}}), Status::Violation);
        EXPECT_TRUE(assembler.takeFrames().empty());
    }
}

TEST(ZWSMessageAssembler, AMessageOfMoreThanAThousandFramesIsAViolation) {
    ZWSMessageAssembler assembler;
    // 999 frames with more to come and one last frame make exactly 1000, the largest count that
    // passes.
    std::vector<Piece> thousand(999, Piece{lead(1, "f"), true});
    thousand.push_back({lead(0, "last"), true});
    std::vector<std::string> frames;
    ASSERT_EQ(feed(assembler, thousand, &frames), Status::Complete);
    EXPECT_EQ(frames.size(), 1000u);

    // The count starts again after the completed message. The 1000th frame still gives NeedMore
    // although it promises another; the violation comes with frame 1001.
    std::vector<Piece> tooMany(1000, Piece{lead(1, "f"), true});
    EXPECT_EQ(feed(assembler, tooMany), Status::NeedMore);
    EXPECT_EQ(feed(assembler, {{lead(0, "1001st"), true}}), Status::Violation);
}

TEST(ZWSMessageAssembler, AMessageOfMoreThan64MiBIsAViolation) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "single-threaded and slow under ThreadSanitizer; the plain and AddressSanitizer runs cover it";
#endif
    constexpr size_t kMiB = size_t(1) << 20;
    const std::vector<uint8_t> mebibyte(kMiB, 'm');
    const uint8_t more = 1, last = 0;
    // Frames of 32 MiB, each a lead byte and 32 pieces of 1 MiB.
    auto addFrame = [&](ZWSMessageAssembler &assembler, const uint8_t &lead) {
        EXPECT_EQ(assembler.addPiece(&lead, 1, false), Status::NeedMore);
        Status status = Status::NeedMore;
        for (int i = 0; i < 32 && status == Status::NeedMore; ++i) status = assembler.addPiece(mebibyte.data(), kMiB, i == 31);
        return status;
    };
    // 64 MiB in all pass (the limits' edges are tested small below); one
    // byte more fails as it arrives, before its message ends.
    ZWSMessageAssembler assembler;
    EXPECT_EQ(addFrame(assembler, more), Status::NeedMore);
    EXPECT_EQ(addFrame(assembler, more), Status::NeedMore);
    // Two frames have used up the 64 MiB, yet a third lead byte is accepted: lead bytes do not
    // count towards the limit.
    EXPECT_EQ(assembler.addPiece(&last, 1, false), Status::NeedMore);
    const uint8_t byte = 'x';
    EXPECT_EQ(assembler.addPiece(&byte, 1, false), Status::Violation);
}

TEST(ZWSMessageAssembler, LimitsAreTheConstructors) {
    // At most 2 frames and 4 bytes: "ab" and "cd" just fit, as their lead bytes are not counted,
    // while "ab" and "cde" make 5 bytes and fail.
    ZWSMessageAssembler assembler(2, 4);
    EXPECT_EQ(feed(assembler, {{lead(1, "ab"), true}, {lead(0, "cd"), true}}), Status::Complete);
    assembler.takeFrames();
    EXPECT_EQ(feed(assembler, {{lead(1, "ab"), true}, {lead(0, "cde"), true}}), Status::Violation);
    // A byte limit far out of reach leaves the frame count as the reason for the violation: three
    // empty frames against a limit of 2.
    ZWSMessageAssembler frames(2, 100);
    EXPECT_EQ(feed(frames, {{lead(1, ""), true}, {lead(1, ""), true}, {lead(0, ""), true}}), Status::Violation);
}

TEST(ZWSEndpoint, ReadsTcpEndpoints) {
    struct Case {
        const char *text;
        bool ok;
        const char *address;
        int port;
    };
    // Port "*" reads as 0 and host "*" as an empty address. An IPv6 address needs brackets, which
    // are stripped, and an IPv4 address must not have them. Host names, signs before the port and
    // a scheme in capitals are refused.
    const Case cases[] = {
        {"tcp://127.0.0.1:5555", true, "127.0.0.1", 5555},
        {"tcp://127.0.0.1:*", true, "127.0.0.1", 0},
        {"tcp://127.0.0.1:0", true, "127.0.0.1", 0},
        {"tcp://*:80", true, "", 80},
        {"tcp://[::1]:65535", true, "::1", 65535},
        {"tcp://127.0.0.1:65536", false, "", 0},
        {"tcp://127.0.0.1:-5", false, "", 0},
        {"tcp://127.0.0.1:+5", false, "", 0},
        {"tcp://127.0.0.1:", false, "", 0},
        {"tcp://127.0.0.1", false, "", 0},
        {"tcp://127.0.0.1:%", false, "", 0},
        {"tcp://%s:1", false, "", 0},
        {"tcp://::1:80", false, "", 0},
        {"tcp://[127.0.0.1]:80", false, "", 0},
        {"tcp://example.org:80", false, "", 0},
        {"ws://127.0.0.1:80", false, "", 0},
        {"TCP://127.0.0.1:80", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        ZWSEndpoint endpoint;
        // No valid endpoint yields -7, so finding it afterwards shows that a refused text left the
        // port alone.
        endpoint.port = -7;
        EXPECT_EQ(parseZWSEndpoint(c.text, endpoint), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(endpoint.port, -7) << c.text << ": unchanged";
            continue;
        }
        EXPECT_EQ(endpoint.address, c.address) << c.text;
        EXPECT_EQ(endpoint.port, c.port) << c.text;
    }
}

} // namespace
