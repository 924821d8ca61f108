/*
 * Runs byte buffers through the RLS encoder and decoder and checks return codes, sizes and the
 * exact stream layout. encode() and decode() expect success, so cases that need an error code call
 * the codec directly. parse() walks a stream without the decoder, so a mistake shared by encoder
 * and decoder can still show up.
 */
#include "core/xpl/xplCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes &in)
{
    // One work area serves all calls, so later inputs are encoded with scratch memory that earlier
    // ones have used.
    static auto work = std::make_unique<xplRLSWork>();
    Bytes out(xplCodec_RLS_MaxEncodedSize(in.size()));
    size_t size = 0;
    EXPECT_EQ(xplCodec_RLS_Encode(in.data(), in.size(), out.data(), &size, work.get()), XPL_NOERR);
    EXPECT_LE(size, out.size());
    out.resize(size);
    return out;
}

Bytes decode(const Bytes &stream)
{
    Bytes out(xplCodec_RLS_DecodedSize(stream.data(), stream.size()));
    EXPECT_EQ(xplCodec_RLS_Decode(stream.data(), stream.size(), out.data(), out.size()), XPL_NOERR);
    return out;
}

struct Item {
    bool reference;
    int value;    // literal byte or distance
    int length;   // back references only
};
// One control word with the items it describes, up to 30; the last block may hold fewer.
struct Block {
    int mode;
    std::vector<Item> items;
};

// Reads a stream the way the format describes it, independent of the decoder.
std::vector<Block> parse(const Bytes &s)
{
    std::vector<Block> blocks;
    // The length is 24 bits, low byte first; the fourth header byte is skipped. Control words and
    // references are read high byte first.
    size_t length = s[0] | (s[1] << 8) | (s[2] << 16), done = 0, at = 4;
    while (done < length) {
        uint32_t control = (uint32_t)s[at] << 24 | s[at + 1] << 16 | s[at + 2] << 8 | s[at + 3];
        at += 4;
        Block b{(int)(control & 3), {}};
        for (int i = 0; i < 30 && done < length; ++i) {
            // Item 0 is bit 31 and item 29 is bit 2, which leaves the two lowest bits for the
            // mode.
            if (control & (0x80000000u >> i)) {
                unsigned v = s[at] << 8 | s[at + 1];
                at += 2;
                // The mode moves bits from distance to length. Mode 0 reaches back 16384 bytes
                // with lengths 3 to 6, mode 3 only 2048 bytes with lengths 3 to 34.
                Item it{true, (int)(v & (0x3FFFu >> b.mode)) + 1, (int)(v >> (14 - b.mode)) + 3};
                done += it.length;
                b.items.push_back(it);
            } else {
                b.items.push_back({false, s[at++], 1});
                ++done;
            }
        }
        blocks.push_back(b);
    }
    EXPECT_EQ(at, s.size());
    return blocks;
}

Bytes noise(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto &c : b) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        c = (uint8_t)(seed >> 24);
    }
    return b;
}

} // namespace

TEST(xplCodecRLS, EmptyInputIsTheHeaderAlone)
{
    Bytes s = encode({});
    EXPECT_EQ(s, (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(decode(s).empty());
}

TEST(xplCodecRLS, ThirtyEqualBytesAreOneLiteralAndOneReference)
{
    Bytes in(30, 0x41);
    Bytes s = encode(in);
    // header 30, control 0x40000003 (item 1 a reference, mode 3), 'A', (29 - 3) << 11 | (1 - 1)
    EXPECT_EQ(s, (Bytes{30, 0, 0, 0, 0x40, 0, 0, 3, 0x41, 0xD0, 0x00}));
    auto blocks = parse(s);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, 3);
    ASSERT_EQ(blocks[0].items.size(), 2u); // the block ends long before its 30th item
    EXPECT_EQ(blocks[0].items[1].length, 29);
    EXPECT_EQ(blocks[0].items[1].value, 1);
    EXPECT_EQ(decode(s), in);
}

TEST(xplCodecRLS, DataWithoutRepeatsTakesTheWorstCaseSize)
{
    for (size_t n : {1u, 2u, 3u, 29u, 30u, 31u, 60u, 61u, 256u}) {
        Bytes in(n);
        // With at most 256 ascending bytes no value occurs twice, so there is nothing to refer
        // back to.
        for (size_t i = 0; i < n; ++i)
            in[i] = (uint8_t)i;
        Bytes s = encode(in);
        // Each started group of 30 literals costs a control word: 31 bytes give 4 + 31 + 8 = 43.
        EXPECT_EQ(s.size(), 4 + n + 4 * ((n + 29) / 30)) << n;
        EXPECT_EQ(s.size(), xplCodec_RLS_MaxEncodedSize(n));
        EXPECT_EQ(decode(s), in) << n;
    }
}

TEST(xplCodecRLS, FarRepeatsNeedAModeWithMoreDistanceBits)
{
    Bytes in = noise(3000, 7);
    in.insert(in.end(), in.begin(), in.begin() + 60); // repeat at distance 3000
    Bytes s = encode(in);
    bool found = false;
    for (const auto &b : parse(s))
        for (const auto &it : b.items)
            if (it.reference && it.value == 3000) {
                found = true;
                // Mode 3 ends at distance 2048; mode 2 reaches 4096, enough for 3000.
                EXPECT_LE(b.mode, 2);
            }
    EXPECT_TRUE(found);
    EXPECT_LT(s.size(), xplCodec_RLS_MaxEncodedSize(in.size()) - 40);
    EXPECT_EQ(decode(s), in);
}

TEST(xplCodecRLS, EveryInputRoundTrips)
{
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes(100000, 0));
    inputs.push_back(noise(70000, 1));
    Bytes text;
    for (int i = 0; i < 4000; ++i)
        for (char c : std::string("the quick brown fox ") + std::to_string(i % 97))
            text.push_back((uint8_t)c);
    inputs.push_back(text);
    // The largest input: noise with long repeats near and far (beyond the ring).
    Bytes big = noise(XPL_RLS_MAX_LENGTH, 3);
    // The source lies at most 35999 bytes back, so starting at 40000 keeps it inside the buffer.
    for (size_t at = 40000; at + 5000 < big.size(); at += 65537)
        std::copy(big.begin() + (at - 20000 - at % 16000), big.begin() + (at - 20000 - at % 16000) + 4000,
                  big.begin() + at);
    inputs.push_back(std::move(big));
    for (const auto &in : inputs) {
        Bytes s = encode(in);
        EXPECT_LE(s.size(), xplCodec_RLS_MaxEncodedSize(in.size()));
        EXPECT_TRUE(decode(s) == in) << in.size();
    }
    Bytes tooLong(XPL_RLS_MAX_LENGTH + 1);
    // These 16 bytes suffice only because the length is refused before output is written.
    Bytes out(16);
    size_t size = 0;
    auto work = std::make_unique<xplRLSWork>();
    EXPECT_EQ(xplCodec_RLS_Encode(tooLong.data(), tooLong.size(), out.data(), &size, work.get()), XPL_PARAM_ERR);
}

TEST(xplCodecRLS, DecoderRefusesDamagedStreams)
{
    const Bytes good = encode(Bytes(30, 0x41)); // 30 0 0 0 | 40 00 00 03 | 41 | D0 00
    Bytes out(64);
    struct Case {
        const char *what;
        Bytes stream;
        size_t dstSize;
    } cases[] = {
        {"shorter than its header", {30, 0}, 64},
        {"cut in the control word", Bytes(good.begin(), good.begin() + 6), 64},
        {"cut in a reference", Bytes(good.begin(), good.end() - 1), 64},
        {"cut before the last item", Bytes(good.begin(), good.begin() + 8), 64},
        {"longer than the destination", good, 29},
        {"reference before the start", {4, 0, 0, 0, 0x80, 0, 0, 3, 0x00, 0x00}, 64},
        {"reference past the announced end", {4, 0, 0, 0, 0x40, 0, 0, 3, 0x41, 0x08, 0x00}, 64},
    };
    // In the last case 0x0800 means length 4 at distance 1; after one literal that makes 5 bytes
    // where 4 are announced.
    for (const auto &c : cases)
        EXPECT_EQ(xplCodec_RLS_Decode(c.stream.data(), c.stream.size(), out.data(), c.dstSize), XPL_PARAM_ERR)
            << c.what;
    // Exactly 30 bytes of room are enough, so the refusal at 29 comes from the missing byte.
    EXPECT_EQ(xplCodec_RLS_Decode(good.data(), good.size(), out.data(), 30), XPL_NOERR);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 30), Bytes(30, 0x41));
}
