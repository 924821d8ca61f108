/*
 * Checks the caption packet functions in both directions: CDP bytes are pulled out of 291M and
 * 436M streams, and CDPs are built from 608 pairs or 708 triplets and then read back. The two
 * extraction helpers wrap a byte vector in a memory stream, call the function under test, free the
 * stream and shrink the output to the reported size only on success. Other helpers build the input
 * by hand and work out parity and checksums themselves, so the expected values do not come from
 * the code under test. Finished CDPs are checked by summing their bytes, which must give zero
 * modulo 256.
 */
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSMemoryStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the 291M extraction over the given bytes.
ZUVErr extract291M(const Bytes &packet, uint32_t format, int32_t atom, Bytes &out, uint32_t inSize = 256) {
    // data() of an empty vector may be null, so the empty-packet case passes a real address with
    // length 0 and tests the extraction, not the stream's handling of a null pointer.
    static const uint8_t none = 0;
    ZUVCSMemoryStream m;
    EXPECT_EQ(zuvCSMemoryStream_initWithBytes(&m, packet.empty() ? &none : packet.data(), packet.size()),
              ZUVPLUGIN_NOERR);
    // The 0xEE fill makes bytes that the extraction never wrote recognisable; the unknown-format
    // test relies on it.
    out.assign(inSize, 0xEE);
    uint32_t size = inSize;
    ZUVErr err = zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(
        &m.m_genericStream, format, atom, out.data(), &size);
    // After an error the vector keeps its full inSize length, so only a successful call gives a
    // result that can be compared with expected bytes.
    if (!ZUV_FAILED(err)) out.resize(size);
    zuvCSStream_free(&m.m_genericStream);
    return err;
}

// Takes the whole element, including the two-byte packet count that add436MPacket does not write.
// There is no guard for an empty vector here, so callers pass at least one byte.
ZUVErr extract436M(const Bytes &element, Bytes &out) {
    ZUVCSMemoryStream m;
    EXPECT_EQ(zuvCSMemoryStream_initWithBytes(&m, element.data(), element.size()), ZUVPLUGIN_NOERR);
    out.assign(256, 0);
    uint32_t size = 256;
    ZUVErr err = zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(&m.m_genericStream, 0,
                                                                                    out.data(), &size);
    if (!ZUV_FAILED(err)) out.resize(size);
    zuvCSStream_free(&m.m_genericStream);
    return err;
}

// 10-bit words as 16-bit big-endian units whose top 6 bits are padding.
Bytes tenBitWords(const std::vector<uint16_t> &words) {
    Bytes out;
    for (uint16_t w : words) {
        // The word 0x161 becomes the bytes 0x01 0x61: bits 9 and 8 go into the first byte and its
        // six upper bits stay zero.
        out.push_back(uint8_t((w >> 8) & 0x03));
        out.push_back(uint8_t(w));
    }
    return out;
}

// A 10-bit caption packet from DID to checksum with the words' even parity in b8 and its inverse in b9.
std::vector<uint16_t> tenBitCaptionPacket(const Bytes &cdp) {
    // Bit 8 makes the number of ones in bits 0 to 8 even, and bit 9 is its opposite. 0x96 has four
    // ones and becomes 0x296; 0x07 has three and becomes 0x107.
    auto word = [](uint8_t v) -> uint16_t {
        uint16_t b8 = __builtin_popcount(v) & 1;
        return uint16_t(((b8 ^ 1) << 9) | (b8 << 8) | v);
    };
    // 0x161 and 0x101 are 0x61 and 0x01 already carrying these bits, since both have an odd number
    // of ones. The count word holds the number of CDP bytes, so a CDP must stay below 256 bytes.
    std::vector<uint16_t> words = {0x161, 0x101, word(uint8_t(cdp.size()))};
    for (uint8_t b : cdp)
        words.push_back(word(b));
    uint32_t sum = std::accumulate(words.begin(), words.end(), 0u);
    // The checksum is the sum of the words from DID to the last data word, cut to nine bits, which
    // also drops each word's bit 9. For the CDP in the 10-bit test the nine-bit values add up to
    // 0x96B, leaving 0x16B.
    uint16_t low9 = sum & 0x1FF;
    // In the checksum word bit 8 belongs to the sum and is not parity; only bit 9 is derived, as
    // the inverse of bit 8. 0x16B has bit 8 set, so bit 9 stays clear.
    words.push_back(uint16_t(((((low9 >> 8) & 1) ^ 1) << 9) | low9));
    return words;
}

// Appends the low bytes of v, most significant first: put(b, 0x0102, 2) adds 0x01 0x02. At most
// four bytes may be asked for, because a larger shift of a 32-bit value is undefined.
void put(Bytes &b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One 436M packet: line, wrapping, coding, sample count, array count, element size, payload.
void add436MPacket(Bytes &element, uint16_t line, uint8_t coding, const Bytes &payload,
                   uint32_t arrayCount = 0, uint32_t elementSize = 1) {
    // The header is 2 + 1 + 1 + 2 + 4 + 4 = 14 bytes, followed directly by the payload without
    // padding. The caller must first have put the element's packet count, and that count has to
    // match the number of calls unless the mismatch is the point of the test.
    put(element, line, 2);
    element.push_back(1);
    element.push_back(coding);
    put(element, uint32_t(payload.size()), 2);
    // An arrayCount of 0 stands for the payload's real size, so with elementSize 1 the product
    // matches the bytes that follow. Tests pass other values to announce more data than there is.
    put(element, arrayCount ? arrayCount : uint32_t(payload.size()), 4);
    put(element, elementSize, 4);
    element.insert(element.end(), payload.begin(), payload.end());
}

Bytes packed608(const Bytes &pairs, uint16_t sequence, int32_t twoServices = 0) {
    // 100 bytes leave room for both sizes expected below, 82 with one service and 89 with two; the
    // call then reports how many it used.
    Bytes out(100);
    uint32_t size = uint32_t(out.size());
    EXPECT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(
                  pairs.data(), uint32_t(pairs.size()), out.data(), &size, sequence, twoServices),
              ZUVPLUGIN_NOERR);
    out.resize(size);
    return out;
}

// Adds in 32 bits and keeps the low byte. It serves both to make an 8-bit 291M checksum and to
// show that a complete CDP sums to 0.
uint8_t sumOf(const uint8_t *p, size_t n) {
    return uint8_t(std::accumulate(p, p + n, 0u));
}

} // namespace

// Formats 0 and 1 are read as 8-bit data, with and without the leading 00 FF FF flag. A missing
// checksum byte is accepted, but one that is there has to match.
TEST(ZUVCSClosedCaptions291M, EightBitChecksumIsCheckedWhenPresent) {
    Bytes out;
    // 0x61 + 0x01 + 0x03 + 0xAA + 0xBB + 0xCC = 0x296, whose low byte is 0x96.
    EXPECT_EQ(extract291M({0x61, 0x01, 0x03, 0xAA, 0xBB, 0xCC, 0x96}, 1, 0, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(extract291M({0x61, 0x01, 0x03, 0xAA, 0xBB, 0xCC, 0x95}, 1, 0, out), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(extract291M({0x61, 0x01, 0x03, 0xAA, 0xBB, 0xCC}, 1, 0, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC}));
    // The flag bytes are left out of the sum: 0x61 + 0x01 + 0x01 + 0x42 = 0xA5. Had 00 FF FF been
    // counted, the result would be 0xA3.
    EXPECT_EQ(extract291M({0x00, 0xFF, 0xFF, 0x61, 0x01, 0x01, 0x42, 0xA5}, 0, 0, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, (Bytes{0x42}));
}

TEST(ZUVCSClosedCaptions291M, BadOrShortPacketsFailWithoutReadingPastTheEnd) {
    // The error tells running out of bytes apart from wrong contents. A flag cut off after 00 FF
    // is too little data, while a packet that begins with 0x61 where the flag should be is a
    // generic error.
    struct Case {
        Bytes packet;
        uint32_t format;
        ZUVErr err;
    } cases[] = {
        {{0x61, 0x01, 0x05, 0xAA, 0xBB}, 1, ZUVPLUGIN_NOT_ENOUGH_DATA_ERR}, // count beyond the data
        {{0x61, 0x02, 0x01, 0xAA}, 1, ZUVPLUGIN_GENERIC_ERR},               // wrong SDID
        {{0x60, 0x01, 0x01, 0xAA}, 1, ZUVPLUGIN_GENERIC_ERR},               // wrong DID
        {{0x61, 0x01, 0x01, 0xAA}, 0, ZUVPLUGIN_GENERIC_ERR},               // flag missing
        {{}, 1, ZUVPLUGIN_NOT_ENOUGH_DATA_ERR},
        {{0x00, 0xFF}, 0, ZUVPLUGIN_NOT_ENOUGH_DATA_ERR},
    };
    for (const auto &c : cases) {
        Bytes out;
        EXPECT_EQ(extract291M(c.packet, c.format, 0, out), c.err) << c.packet.size() << "/" << c.format;
    }
    Bytes out;
    EXPECT_EQ(extract291M({0x61, 0x01, 0x01, 0xAA}, 4, 0, out),
              ZUVPLUGIN_NOERR); // unknown format: nothing done
    // extract291M resizes to the reported size on success, so 256 shows that the size was left
    // alone, and 0xEE that the first output byte was too.
    EXPECT_EQ(out.size(), 256u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(ZUVCSClosedCaptions291M, AtomNeedsRoomForItsHeader) {
    const Bytes packet = {0x61, 0x01, 0x03, 0xAA, 0xBB, 0xCC, 0x96};
    Bytes out;
    // With the atom asked for, the output is 8 header bytes plus 3 CDP bytes, so 10 is one short.
    // The atom's length field counts its own header and therefore reads 11.
    EXPECT_EQ(extract291M(packet, 1, 1, out, 10), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    ASSERT_EQ(extract291M(packet, 1, 1, out, 11), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 11, 'c', 'c', 'd', 'p', 0xAA, 0xBB, 0xCC}));
}

// Formats 3 and 2 are the 10-bit counterparts of 1 and 0. Each damaged variant starts from a copy
// of the good words and changes one word, leaving the rest valid.
TEST(ZUVCSClosedCaptions291M, TenBitWordsWithAndWithoutFlag) {
    const Bytes cdp = {0x96, 0x69, 0x07, 0x4F, 0x67, 0x12, 0x34};
    auto words = tenBitCaptionPacket(cdp);
    Bytes out;
    ASSERT_EQ(extract291M(tenBitWords(words), 3, 0, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, cdp);
    auto flagged = words;
    // The flag in 10-bit words is 000 3FF 3FF. It goes in after the checksum was computed, since
    // it is not part of the sum.
    flagged.insert(flagged.begin(), {0x000, 0x3FF, 0x3FF});
    ASSERT_EQ(extract291M(tenBitWords(flagged), 2, 0, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, cdp);

    auto badChecksum = words;
    badChecksum.back() ^= 0x001;
    EXPECT_EQ(extract291M(tenBitWords(badChecksum), 3, 0, out), ZUVPLUGIN_GENERIC_ERR);
    auto badParityBits = words;
    // Copies bit 8 into bit 9 so that the two are equal: 0x16B becomes 0x36B. The nine checksum
    // bits remain right, so only the check of bit 9 can refuse this packet.
    badParityBits.back() = uint16_t((badParityBits.back() & 0x1FF) | ((badParityBits.back() & 0x100) << 1));
    EXPECT_EQ(extract291M(tenBitWords(badParityBits), 3, 0, out), ZUVPLUGIN_GENERIC_ERR);
    auto badDID = words;
    // The low byte is still 0x61, but bits 8 and 9 are swapped. Comparing only the low eight bits
    // of the DID would not notice.
    badDID[0] = 0x261;
    EXPECT_EQ(extract291M(tenBitWords(badDID), 3, 0, out), ZUVPLUGIN_GENERIC_ERR);
    // Changes words itself, so it has to come after the copies above were taken.
    words.pop_back(); // 10-bit packets need their checksum
    EXPECT_EQ(extract291M(tenBitWords(words), 3, 0, out), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
}

TEST(ZUVCSClosedCaptions436M, FindsTheCaptionLineAndSkipsOthers) {
    const Bytes cdp = {0x96, 0x69, 0x07, 0x4F, 0x67, 0xAB, 0xCD};
    Bytes packet8 = {0x61, 0x01, uint8_t(cdp.size())};
    packet8.insert(packet8.end(), cdp.begin(), cdp.end());
    // The sum is taken over DID, SDID, count and CDP before the checksum byte is appended.
    packet8.push_back(sumOf(packet8.data(), packet8.size()));

    Bytes onlyLine10;
    put(onlyLine10, 1, 2);
    add436MPacket(onlyLine10, 10, 4, packet8);
    Bytes out;
    EXPECT_EQ(extract436M(onlyLine10, out), ZUVPLUGIN_GENERIC_ERR);

    // Line 10, a bad packet on line 9, a wrong coding on line 21, then the 10-bit packet on line 21.
    Bytes element;
    put(element, 4, 2);
    add436MPacket(element, 10, 4, packet8);
    add436MPacket(element, 9, 4, {0x61, 0x02, 0x00});
    add436MPacket(element, 21, 1, packet8);
    // The CDP is seven bytes, so its packet has 7 + 4 = 11 words and 22 payload bytes. Coding 7
    // goes with these 16-bit units, coding 4 with the 8-bit packets above; getting the CDP back
    // proves that three earlier packets were stepped over by their exact lengths.
    add436MPacket(element, 21, 7, tenBitWords(tenBitCaptionPacket(cdp)), 0, 1);
    ASSERT_EQ(extract436M(element, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, cdp);
}

TEST(ZUVCSClosedCaptions436M, CountsAndSizesBeyondTheDataAreBadData) {
    Bytes out;
    // One byte cannot hold the two-byte packet count.
    EXPECT_EQ(extract436M({0x00}, out), ZUVPLUGIN_INVALID_DATA_ERR);
    Bytes shortHeader;
    put(shortHeader, 1, 2);
    // Only the line number of the 14-byte packet header is present.
    put(shortHeader, 21, 2);
    EXPECT_EQ(extract436M(shortHeader, out), ZUVPLUGIN_INVALID_DATA_ERR);
    // Array count and element size whose 32-bit product would wrap to a small number.
    Bytes wrapping;
    put(wrapping, 1, 2);
    // 0x10000 times 0x10000 is 2 to the power 32, which is 0 in 32 bits. A size check on the
    // wrapped product would accept the four bytes present.
    add436MPacket(wrapping, 21, 4, {0x61, 0x01, 0x00, 0x62}, 0x10000, 0x10000);
    EXPECT_EQ(extract436M(wrapping, out), ZUVPLUGIN_INVALID_DATA_ERR);
    Bytes huge;
    put(huge, 1, 2);
    add436MPacket(huge, 10, 4, {1, 2, 3}, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(extract436M(huge, out), ZUVPLUGIN_INVALID_DATA_ERR);
    // More packets announced than present.
    Bytes missing;
    put(missing, 3, 2);
    // The first packet is complete, with three payload bytes; reading fails when the second of the
    // three announced headers is due.
    add436MPacket(missing, 10, 4, {1, 2, 3});
    EXPECT_EQ(extract436M(missing, out), ZUVPLUGIN_INVALID_DATA_ERR);
}

// One service gives 7 header bytes, 2 + 60 for the cc data, 9 for the service information and 4
// for the footer, 82 in all. The sequence number stands both in the header and in the footer, and
// the last byte brings the sum to 0.
TEST(ZUVCSClosedCaptionsCDP, PackingSetsSequenceAndChecksum) {
    Bytes cdp = packed608({0x94, 0x2C}, 0x1234);
    ASSERT_EQ(cdp.size(), 82u);
    EXPECT_EQ(cdp[5], 0x12);
    EXPECT_EQ(cdp[6], 0x34);
    EXPECT_EQ(cdp[79], 0x12);
    EXPECT_EQ(cdp[80], 0x34);
    EXPECT_EQ(sumOf(cdp.data(), cdp.size()), 0);
    // Bytes 5 and 6 are left out because the sequence number was checked above. 0xF4 is 0xE0 with
    // a count of 20 triplets, and the first triplet carries the pair behind its 0xFC marker.
    EXPECT_EQ((Bytes{cdp[0], cdp[1], cdp[2], cdp[3], cdp[4], cdp[7], cdp[8], cdp[9], cdp[10], cdp[11]}),
              (Bytes{0x96, 0x69, 82, 0x4F, 0x67, 0x72, 0xF4, 0xFC, 0x94, 0x2C}));

    // A second service adds seven bytes, so the length grows from 82 to 89 (0x59) and the footer's
    // sequence number moves from 79 to 86. The second pair lies in the second triplet, at bytes 13
    // and 14.
    Bytes two = packed608({0x94, 0x2C, 0x15, 0x2F}, 0xBEEF, 1);
    ASSERT_EQ(two.size(), 89u);
    EXPECT_EQ(two[2], 0x59);
    EXPECT_EQ((Bytes{two[13], two[14], two[86], two[87]}), (Bytes{0x15, 0x2F, 0xBE, 0xEF}));
    EXPECT_EQ(sumOf(two.data(), two.size()), 0);
    // The service section is 2 + 2 * 7 = 16 bytes, from 69 up to the footer at 85.
    EXPECT_EQ((Bytes(two.begin() + 69, two.begin() + 85)),
              (Bytes{0x73, 0xF2, 0xE0, 0x20, 0x20, 0x20, 0x7E, 0x3F, 0xFF, 0xE1, 0x65, 0x6E, 0x67, 0xC1, 0x3F,
                     0xFF}));

    uint8_t buffer[89];
    // One byte less than the 82 needed.
    uint32_t size = 81;
    const uint8_t pairs[4] = {0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 2, buffer, &size, 1),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    size = sizeof buffer;
    // The buffer is big enough now, so it is the length of 3, which is not a whole number of
    // pairs, that is refused with this same error.
    EXPECT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 3, buffer, &size, 1),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    // Nine bytes are too few for a bare packet, and 17 are the same nine behind an eight-byte atom
    // header.
    EXPECT_EQ(zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(0, buffer, 9, 1),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(1, buffer, 17, 1),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
}

TEST(ZUVCSClosedCaptionsCDP, Extracts608PairsOfBothFields) {
    uint8_t pairs[4] = {};
    Bytes empty = packed608({0x80, 0x80}, 0);
    EXPECT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(empty.data(), 82, 0, pairs, 4),
              ZUVPLUGIN_NOERR);
    // Only one pair was packed, yet both fields come out; 0x80 0x80 is what the second field holds
    // when no pair was given for it.
    EXPECT_EQ(Bytes(pairs, pairs + 4), (Bytes{0x80, 0x80, 0x80, 0x80}));
    Bytes both = packed608({0x94, 0x2C, 0x15, 0x2F}, 7);
    EXPECT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(both.data(), 82, 0, pairs, 4),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(Bytes(pairs, pairs + 4), (Bytes{0x94, 0x2C, 0x15, 0x2F}));
    // Field 1 marked invalid: no field-1 pair, the field-2 pair still comes out.
    both[9] = 0xF8;
    // Changing byte 9 also breaks the packet's checksum, and extraction still goes on, so this
    // call does not depend on the sum. It returns ZUVPLUGIN_NO_DATA but has written all four
    // bytes: a caller must not discard field 2 on that code.
    EXPECT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(both.data(), 82, 0, pairs, 4),
              ZUVPLUGIN_NO_DATA);
    EXPECT_EQ(Bytes(pairs, pairs + 4), (Bytes{0x80, 0x80, 0x15, 0x2F}));
    // The output must hold two pairs, four bytes, even when one field has nothing to deliver.
    EXPECT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(both.data(), 82, 0, pairs, 3),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
}

TEST(ZUVCSClosedCaptionsCDP, MalformedPacketsAreRefused) {
    const Bytes good = packed608({0x94, 0x2C}, 1);
    // Each packet has one fault in its framing. In "section too long", 0xE2 announces two
    // triplets, six bytes, where three remain; in "service info too long", 0xE1 announces one
    // seven-byte service where one byte remains. "Length beyond data" says 82 and brings 81.
    struct Case {
        const char *what;
        Bytes cdp;
        int32_t atom;
        ZUVErr err;
    } cases[] = {
        {"two bytes", {0x96, 0x69}, 0, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"short atom", {0, 0, 0, 8, 'c', 'c', 'd'}, 1, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"identifier", {0x96, 0x68, 0x07, 0, 0, 0, 0}, 0, ZUVPLUGIN_GENERIC_ERR},
        {"length beyond data", Bytes(good.begin(), good.begin() + 81), 0, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"length below header", {0x96, 0x69, 0x06, 0, 0, 0, 0}, 0, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"unknown section", {0x96, 0x69, 0x09, 0x4F, 0x67, 0, 0, 0x75, 0}, 0, ZUVPLUGIN_GENERIC_ERR},
        {"section too long",
         {0x96, 0x69, 0x0C, 0x4F, 0x67, 0, 0, 0x72, 0xE2, 0xFC, 0x80, 0},
         0,
         ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"service info too long",
         {0x96, 0x69, 0x0A, 0x4F, 0x67, 0, 0, 0x73, 0xE1, 0},
         0,
         ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
        {"count byte missing",
         {0x96, 0x69, 0x09, 0x4F, 0x67, 0, 0, 0x72, 0},
         0,
         ZUVPLUGIN_BUFFER_TOO_SMALL_ERR},
    };
    for (const auto &c : cases) {
        uint8_t pairs[4];
        EXPECT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(
                      c.cdp.data(), uint32_t(c.cdp.size()), c.atom, pairs, 4),
                  c.err)
            << c.what;
        uint32_t size = 0;
        // A null output asks only for the size, but the packet is validated just as in a real
        // conversion, so both functions have to agree on the error.
        EXPECT_EQ(zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(
                      c.cdp.data(), uint32_t(c.cdp.size()), c.atom, nullptr, &size),
                  c.err)
            << c.what;
    }
}

TEST(ZUVCSClosedCaptionsCDP, ConvertsToCEA708CCData) {
    Bytes cdp = packed608({0x94, 0x2C}, 1);
    uint32_t size = 0;
    ASSERT_EQ(
        zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(cdp.data(), 82, 0, nullptr, &size),
        ZUVPLUGIN_NOERR);
    // Two leading bytes plus 20 triplets of three bytes.
    EXPECT_EQ(size, 62u);
    Bytes out(62);
    size = 61;
    EXPECT_EQ(
        zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(cdp.data(), 82, 0, out.data(), &size),
        ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    size = 62;
    ASSERT_EQ(
        zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(cdp.data(), 82, 0, out.data(), &size),
        ZUVPLUGIN_NOERR);
    // The low five bits of 0xD4 are the triplet count, 20. The second triplet, FD 80 80, is the
    // filler for the field that got no pair.
    EXPECT_EQ((Bytes(out.begin(), out.begin() + 8)), (Bytes{0xD4, 0xFF, 0xFC, 0x94, 0x2C, 0xFD, 0x80, 0x80}));
    EXPECT_EQ((Bytes(out.begin() + 2, out.end())), (Bytes(cdp.begin() + 9, cdp.begin() + 69)));
    // No cc-data section: the size stays as it was.
    const Bytes noCC = {0x96, 0x69, 0x0C, 0x4F, 0x67, 0, 0, 0xFF, 0x74, 0, 0, 0};
    // 99 is a marker value. Success alone does not mean that cc data was found, so a caller has to
    // set the size beforehand to tell the difference.
    size = 99;
    EXPECT_EQ(
        zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(noCC.data(), 12, 0, out.data(), &size),
        ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 99u);
}

TEST(ZUVCSClosedCaptionsCDP, Packs708CCDataOfAnyWholeTripletCount) {
    // 31 is the largest count that fits into the five bits beside 0xE0, and 0 gives a packet whose
    // cc-data section is empty.
    for (uint32_t triplets : {20u, 10u, 0u, 31u}) {
        Bytes ccData;
        for (uint32_t i = 0; i < triplets; ++i)
            ccData.insert(ccData.end(), {0xFC, uint8_t(0x90 + i), 0x80});
        Bytes out(200);
        uint32_t size = uint32_t(out.size());
        const uint32_t length = uint32_t(ccData.size());
        ASSERT_EQ(zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(ccData.data(), length,
                                                                              out.data(), &size, 0x1234),
                  ZUVPLUGIN_NOERR);
        // 30 is the 8-byte atom header plus 22 bytes of CDP around the triplets. With 31 triplets
        // that is 93 + 30 = 123, so the length still fits into one byte.
        ASSERT_EQ(size, length + 30);
        out.resize(size);
        EXPECT_EQ((Bytes(out.begin(), out.begin() + 8)),
                  (Bytes{0, 0, 0, uint8_t(length + 30), 'c', 'c', 'd', 'p'}))
            << triplets;
        EXPECT_EQ(out[8 + 2], length + 22) << triplets; // cdp_length
        EXPECT_EQ(out[8 + 8], 0xE0 | triplets);
        // The sum starts after the atom header, which the CDP checksum does not cover.
        EXPECT_EQ(sumOf(out.data() + 8, size - 8), 0);
        EXPECT_EQ(out[size - 3], 0x12);
        EXPECT_EQ(out[size - 2], 0x34);
        // The packet reads back whole.
        uint32_t ccSize = 0;
        ASSERT_EQ(zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(out.data(), size, 1, nullptr,
                                                                                 &ccSize),
                  ZUVPLUGIN_NOERR);
        // The two leading bytes are there even for zero triplets, giving 2.
        EXPECT_EQ(ccSize, length + 2);
    }
    uint8_t ccData[96] = {}, out[200];
    uint32_t size = sizeof out;
    // 61 is not a multiple of three, and 96 below would be 32 triplets, one more than the count
    // field can hold. Both are parameter errors, whereas the 89-byte buffer is one short of 60 +
    // 30.
    EXPECT_EQ(zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(ccData, 61, out, &size, 1),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(ccData, 96, out, &size, 1),
              ZUVPLUGIN_PARAM_ERR);
    size = 89;
    EXPECT_EQ(zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(ccData, 60, out, &size, 1),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
}

TEST(ZUVCSClosedCaptions608, OddParityAndAtomHeader) {
    // Bit 7 is set when the number of ones would otherwise be even: 0x00 becomes 0x80 and 0x03
    // becomes 0x83. Bytes that are already odd, such as 0x01 and 0x83, stay as they are.
    EXPECT_EQ(zuvCSClosedCaptions_oddParityByte(0x00), 0x80);
    EXPECT_EQ(zuvCSClosedCaptions_oddParityByte(0x01), 0x01);
    EXPECT_EQ(zuvCSClosedCaptions_oddParityByte(0x03), 0x83);
    EXPECT_EQ(zuvCSClosedCaptions_oddParityByte(0x83), 0x83);
    uint8_t buffer[8];
    uint8_t *cursor = buffer;
    // A length below the header's own eight bytes is refused and the cursor stays put.
    EXPECT_EQ(zuvCSClosedCaptions_writeQuickTimeAtom(&cursor, 7), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(cursor, buffer);
    // Only the header is written, so a length of 0x0102 works with an eight-byte buffer; providing
    // room for the rest is up to the caller.
    ASSERT_EQ(zuvCSClosedCaptions_writeQuickTimeAtom(&cursor, 0x0102), ZUVPLUGIN_NOERR);
    EXPECT_EQ(cursor, buffer + 8);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 1, 2, 'c', 'c', 'd', 'p'}));
}

TEST(ZUVCSClosedCaptions608, DescribesPairs) {
    struct Case {
        uint8_t c1, c2;
        const char *text;
    } cases[] = {
        {0x94, 0x2C, "Control channel 0 = command erase displayed memory, line 21"},
        {0x15, 0x2F, "Control channel 0 = command end of caption, line 284"},
        {0x91, 0x37, "Channel 0 special character Music note"},
        {0x91, 0x2E, "Midrow channel 0 = attribute italics, underline 0"},
        {0x19, 0x21, "Midrow channel 1 = attribute white, underline 1"},
        {0x11, 0x10, "Channel 0 unknown special character 10"},
        {0x92, 0x50, "Preamble channel 0 = row 3, attribute indent 0, underline 0"},
        {0x91, 0x40, "Channel 0 unknown special character 40"},
        {0x94, 0x70, "Preamble channel 0 = row 15, attribute indent 0, underline 0"},
        {0x12, 0x25, "Extended character 05"},
        {0x1B, 0x3F, "Extended character 3f"},
        {0x17, 0x22, "Tab channel 0 = 2"},
        {0xC8, 0xE5, "Character pair He"},
        {0x1C, 0x2D, "Control channel 1 = command carriage return, line 21"},
        {0x14, 0x28, "Control channel 0 = command flash on (0.25 seconds once per second), line 21"},
        {0x10, 0x10, "? 10 10"},
    };
    for (const auto &c : cases) {
        char text[ZUVCS_CEA608_DESCRIPTION_SIZE] = {};
        EXPECT_EQ(zuvCSClosedCaptions_decodeCEA608CCPair(c.c1, c.c2, text), ZUVPLUGIN_NOERR);
        EXPECT_STREQ(text, c.text);
    }
    char text[ZUVCS_CEA608_DESCRIPTION_SIZE] = "untouched";
    // Without parity this pair is 0 0, which has no description; the error leaves the caller's
    // text as it was.
    EXPECT_EQ(zuvCSClosedCaptions_decodeCEA608CCPair(0x80, 0x80, text), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_STREQ(text, "untouched");
}
