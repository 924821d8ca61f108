/*
 * Builds, unwraps and reads SMPTE 334 caption packets (CDPs) and puts CEA-608 byte pairs into
 * words. On the way in, a SMPTE 436M stream is searched for a caption payload, which is handed
 * through a memory stream to the 291M extractor; that one strips the ancillary words and leaves a
 * bare or atom-wrapped CDP in the caller's buffer. Both CDP readers share one section walker and
 * differ in what they do with the cc-data triplets. On the way out, packets are laid down from
 * fixed byte layouts, the captions are inserted, and the sequence number and checksum are written
 * last, because the checksum covers every byte before it. No state is kept between calls, so the
 * caller supplies the sequence number.
 */
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/cs/ZUVCSMemoryStream.h"
#include "core/xpl/xplBase.h"

#include <cstdio>

// ---- packet templates -------------------------------------------------------

namespace {

// CDP header for 29.97 frames per second with cc data, service info complete
// and the caption service active; the sequence counter is filled in per packet.
constexpr uint8_t kCDPIdentifier0 = 0x96, kCDPIdentifier1 = 0x69;
constexpr uint8_t kFrameRateAndFlags[] = {0x4F, 0x67};

// The first byte of a section, from which walkCDP derives the section's length. The packers here
// emit only cc data, service information and footer; time code and filler are known so that
// packets holding them can be walked.
constexpr uint8_t kSectionTimeCode = 0x71;
constexpr uint8_t kSectionCCData = 0x72;
constexpr uint8_t kSectionServiceInfo = 0x73;
constexpr uint8_t kSectionFooter = 0x74;
constexpr uint8_t kSectionFiller = 0xFF;

// Two identifier bytes, the length, the rate and flags bytes, and a two-byte sequence counter: 2 +
// 1 + 2 + 2 = 7. The first section starts at this offset.
constexpr uint32_t kHeaderSize = 7;

// The 608 packets: 20 triplets, of which the first two carry field 1 and field 2.
struct Template608 {
    // Sized for the longer variant; in the one-service template the bytes after size stay zero and
    // are not copied out.
    uint8_t bytes[ZUVCS_CDP608_TWO_SERVICES_SIZE];
    uint32_t size;
};

// Lays out a whole packet at compile time. The one-service form adds up to 15 opening bytes, 18 *
// 3 = 54 filler bytes, 9 of service information and 4 of footer, 82 in all; the two-service form
// has 16 bytes of service information and so 89. Sequence and checksum bytes stay zero until a
// packet is packed.
constexpr Template608 make608Template(bool twoServices) {
    Template608 t{};
    uint32_t n = 0;
    const uint8_t length = twoServices ? ZUVCS_CDP608_TWO_SERVICES_SIZE : ZUVCS_CDP608_SIZE;
    // The seven header bytes, the cc-data opener and the first two triplets. The opener's low five
    // bits hold the triplet count, 20. The triplets begin at offsets 9 and 12, so their caption
    // bytes lie at 10, 11 and 13, 14, where the 608 packer writes; moving anything here means
    // changing those offsets too.
    const uint8_t head[] = {kCDPIdentifier0,
                            kCDPIdentifier1,
                            length,
                            kFrameRateAndFlags[0],
                            kFrameRateAndFlags[1],
                            0x00,
                            0x00,
                            kSectionCCData,
                            0xE0 | 20,
                            0xFC,
                            0x80,
                            0x80,
                            0xFD,
                            0x80,
                            0x80};
    for (uint8_t b : head)
        t.bytes[n++] = b;
    // Pads the section to its announced 20 triplets. 0xFA has bit 2 clear, so the 608 reader here
    // skips these as not valid.
    for (int i = 0; i < 18; ++i) {
        t.bytes[n++] = 0xFA;
        t.bytes[n++] = 0x00;
        t.bytes[n++] = 0x00;
    }
    // The low four bits of the second byte count the seven-byte service entries: 0x91 gives 2 + 7
    // * 1 = 9 bytes, and 0xF2 below gives 2 + 7 * 2 = 16. walkCDP relies on this count to step
    // over the section.
    const uint8_t oneService[] = {kSectionServiceInfo, 0x91, 0xE1, 0x00, 0x00, 0x00, 0xC1, 0x3F, 0xFF};
    const uint8_t twoServicesInfo[] = {kSectionServiceInfo,
                                       0xF2,
                                       0xE0,
                                       0x20,
                                       0x20,
                                       0x20,
                                       0x7E,
                                       0x3F,
                                       0xFF,
                                       0xE1,
                                       0x65,
                                       0x6E,
                                       0x67,
                                       0xC1,
                                       0x3F,
                                       0xFF};
    if (twoServices)
        for (uint8_t b : twoServicesInfo)
            t.bytes[n++] = b;
    else
        for (uint8_t b : oneService)
            t.bytes[n++] = b;
    const uint8_t footer[] = {kSectionFooter, 0x00, 0x00, 0x00};
    for (uint8_t b : footer)
        t.bytes[n++] = b;
    t.size = n;
    return t;
}

constexpr Template608 kTemplate608 = make608Template(false);
constexpr Template608 kTemplate608TwoServices = make608Template(true);
// The length byte in the header comes from these constants, not from the bytes written, so a
// change to the layout that makes the two disagree fails to compile.
static_assert(kTemplate608.size == ZUVCS_CDP608_SIZE &&
              kTemplate608TwoServices.size == ZUVCS_CDP608_TWO_SERVICES_SIZE);

// The 708 frame around the caller's cc_data: CDP header and cc-data section
// opener (after the atom header), then service information and footer.
constexpr uint8_t kFrame708Head[] = {kCDPIdentifier0,
                                     kCDPIdentifier1,
                                     0x00,
                                     kFrameRateAndFlags[0],
                                     kFrameRateAndFlags[1],
                                     0x00,
                                     0x00,
                                     kSectionCCData,
                                     0x00};
// The footer has to stay at the very end: the sequence writer finds the second counter and the
// checksum by counting back from the packet's last byte.
constexpr uint8_t kFrame708Tail[] = {kSectionServiceInfo, 0x91, 0xE1, 0x00, 0x00, 0x00, 0xC1, 0x3F, 0xFF,
                                     kSectionFooter,      0x00, 0x00, 0x00};
static_assert(ZUVCS_CAPTION_ATOM_HEADER_SIZE + sizeof kFrame708Head + sizeof kFrame708Tail ==
              ZUVCS_CDP708_FRAME_OVERHEAD);

void putBigEndian32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

// Writes the size and then the type, both big-endian, and moves the cursor past the header so the
// caller can go on with the payload. The size counts the header itself, which is why a smaller
// value is refused; the cursor is then left where it was.
ZUVErr zuvCSClosedCaptions_writeQuickTimeAtom(uint8_t **cursor, uint32_t size) {
    ZUVCS_REQUIRE(cursor);
    ZUVCS_REQUIRE(*cursor);
    if (size < ZUVCS_CAPTION_ATOM_HEADER_SIZE) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    putBigEndian32(*cursor, size);
    putBigEndian32(*cursor + 4, ZUVCS_CAPTION_ATOM_TYPE);
    *cursor += ZUVCS_CAPTION_ATOM_HEADER_SIZE;
    return ZUVPLUGIN_NOERR;
}

// Replaces bit 7 so that the number of set bits is odd, whatever bit 7 was before. 0x14 has two
// bits set and becomes 0x94; 0x20 has one and stays; 0x00 becomes 0x80.
uint8_t zuvCSClosedCaptions_oddParityByte(uint8_t byte) {
    int bits = __builtin_popcount(byte & 0x7F);
    return (bits & 1) ? uint8_t(byte & 0x7F) : uint8_t(byte | 0x80);
}

// ---- 291M word readers ------------------------------------------------------

ZUVErr zuvCSClosedCaptions_read8BitWord(ZUVCSStream *stream, uint8_t *outByte, uint32_t *sum) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outByte);
    ZUVErr err = zuvCSStream_readBits(stream, 8, outByte);
    if (ZUV_FAILED(err)) return err;
    // The sum is optional and grows only after a successful read. Callers pass null for words that
    // are outside the checksum.
    if (sum) *sum += *outByte;
    return ZUVPLUGIN_NOERR;
}

// Reads the two top bits and then the low eight. With padding, a word fills 16 bits, of which the
// first six are skipped. The sum takes the full ten-bit value: top bits 1 and byte 0x61 add 0x161.
ZUVErr zuvCSClosedCaptions_read10BitParityWord(ZUVCSStream *stream, int32_t padded, uint8_t *outByte,
                                               uint8_t *outTopBits, uint32_t *sum) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outByte);
    ZUVCS_REQUIRE(outTopBits);
    ZUVErr err = padded ? zuvCSStream_skipBits(stream, 6) : ZUVPLUGIN_NOERR;
    if (!ZUV_FAILED(err)) err = zuvCSStream_readBits(stream, 2, outTopBits);
    if (!ZUV_FAILED(err)) err = zuvCSStream_readBits(stream, 8, outByte);
    if (ZUV_FAILED(err)) return err;
    if (sum) *sum += uint32_t(*outTopBits) * 256 + *outByte;
    return ZUVPLUGIN_NOERR;
}

// A word that was read but doesn't match has still been consumed and added to the sum; there is no
// way back to it here.
ZUVErr zuvCSClosedCaptions_validate8BitWord(ZUVCSStream *stream, uint8_t expected, uint32_t *sum) {
    uint8_t byte = 0;
    ZUVErr err = zuvCSClosedCaptions_read8BitWord(stream, &byte, sum);
    if (ZUV_FAILED(err)) return err;
    return byte == expected ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

ZUVErr zuvCSClosedCaptions_validate10BitParityWord(ZUVCSStream *stream, int32_t padded, uint8_t expected,
                                                   uint8_t expectedTopBits, uint32_t *sum) {
    uint8_t byte = 0, top = 0;
    ZUVErr err = zuvCSClosedCaptions_read10BitParityWord(stream, padded, &byte, &top, sum);
    if (ZUV_FAILED(err)) return err;
    return byte == expected && top == expectedTopBits ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

// ---- 291M extraction ----------------------------------------------------------

namespace {

// One word of either width: checked against a value, or read.
struct WordReader {
    ZUVCSStream *stream;
    bool tenBit;

    ZUVErr expect(uint8_t value, uint8_t topBits, uint32_t *sum) const {
        return tenBit ? zuvCSClosedCaptions_validate10BitParityWord(stream, 1, value, topBits, sum)
                      : zuvCSClosedCaptions_validate8BitWord(stream, value, sum);
    }
    ZUVErr read(uint8_t *byte, uint8_t *topBits, uint32_t *sum) const {
        *topBits = 0;
        return tenBit ? zuvCSClosedCaptions_read10BitParityWord(stream, 1, byte, topBits, sum)
                      : zuvCSClosedCaptions_read8BitWord(stream, byte, sum);
    }
};

// The two words that mark a caption packet. Each has an odd number of set bits, so in ten bits
// both carry top bits 01, the value 1 passed to expect.
constexpr uint8_t kCaptionDID = 0x61, kCaptionSDID = 0x01;

} // namespace

// Needs the stream to stand at the start of the packet. On success ioSize holds the bytes written,
// the atom header included if asked for. The buffer and ioSize may already have changed when a
// later word or the checksum fails, so a caller that wants to try again must keep its own copy of
// the capacity.
ZUVErr zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(ZUVCSStream *stream,
                                                                          uint32_t format, int32_t atom,
                                                                          uint8_t *buffer, uint32_t *ioSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(ioSize);
    if (format > ZUVCSClosedCaptions_10BIT) return ZUVPLUGIN_NOERR;
    // The comparison depends on the numbering of the formats: both ten-bit values must come after
    // the eight-bit ones, and the one without flag must stay the highest.
    const WordReader words{stream, format >= ZUVCSClosedCaptions_10BIT_WITH_FLAG};
    const bool withFlag =
        format == ZUVCSClosedCaptions_8BIT_WITH_FLAG || format == ZUVCSClosedCaptions_10BIT_WITH_FLAG;

    ZUVErr err = zuvCSStream_beginReadBits(stream);
    if (ZUV_FAILED(err)) return err;
    if (withFlag) {
        // 00 FF FF, or in 10 bits 000 3FF 3FF.
        if (ZUV_FAILED(err = words.expect(0x00, 0, nullptr))) return err;
        if (ZUV_FAILED(err = words.expect(0xFF, 3, nullptr))) return err;
        if (ZUV_FAILED(err = words.expect(0xFF, 3, nullptr))) return err;
    }
    // The sum starts after the flag words and covers DID, SDID, count and the payload, as the
    // checksum does.
    uint32_t sum = 0;
    if (ZUV_FAILED(err = words.expect(kCaptionDID, 1, &sum))) return err;
    if (ZUV_FAILED(err = words.expect(kCaptionSDID, 1, &sum))) return err;
    uint8_t count = 0, top = 0;
    if (ZUV_FAILED(err = words.read(&count, &top, &sum))) return err;

    // The count is a single byte, so the payload is at most 255 bytes. The capacity is checked
    // once here, which is what lets the loop below write without further checks.
    uint32_t outLength = count + (atom ? ZUVCS_CAPTION_ATOM_HEADER_SIZE : 0);
    if (outLength > *ioSize) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    *ioSize = outLength;
    uint8_t *cursor = buffer;
    // The result needs no check: outLength includes the header size, and the cursor is not null.
    if (atom) zuvCSClosedCaptions_writeQuickTimeAtom(&cursor, outLength);
    for (uint32_t i = 0; i < count; ++i)
        if (ZUV_FAILED(err = words.read(&cursor[i], &top, &sum))) return err;

    uint8_t checksum = 0;
    if (!words.tenBit) {
        // An 8-bit packet may end without its checksum.
        if (zuvCSStream_isEndOfBits(stream)) return ZUVPLUGIN_NOERR;
        if (ZUV_FAILED(err = words.read(&checksum, &top, nullptr))) return err;
        // Only the low eight bits count. A payload of 96 69 sums to 61 + 01 + 02 + 96 + 69 =
        // 0x163, so the checksum byte must be 0x63.
        return checksum == uint8_t(sum) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
    }
    // 10 bits: b9 is the inverse of b8, and the low 9 bits are the sum's.
    if (ZUV_FAILED(err = words.read(&checksum, &top, nullptr))) return err;
    // The same payload in ten bits sums 161 + 101 + 102 + 296 + 269 = 0x863, whose low nine bits
    // are 0x063. With b8 = 0, b9 must be 1, so the word expected is 0x263.
    const bool b9 = top & 2, b8 = top & 1;
    const uint32_t low9 = (uint32_t(b8) << 8) | checksum;
    return b9 != b8 && low9 == (sum & 0x1FF) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR;
}

// ---- 436M extraction ----------------------------------------------------------

namespace {

// Reads exactly n bytes; a short read is bad data.
ZUVErr readExactly(ZUVCSStream *stream, void *buffer, uint64_t n) {
    uint64_t count = 0;
    ZUVErr err = zuvCSStream_readBytes(stream, buffer, n, &count);
    if (ZUV_FAILED(err)) return err;
    return count == n ? ZUVPLUGIN_NOERR : ZUVPLUGIN_INVALID_DATA_ERR;
}

// Takes the most significant byte first: 01 02 gives 258. More than four bytes would push the
// first ones out of the result.
uint32_t bigEndian(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The bytes between the stream's position and its end.
ZUVErr bytesLeft(ZUVCSStream *stream, uint64_t *left) {
    uint64_t size = 0;
    int64_t position = 0;
    ZUVErr err = zuvCSStream_getSize(stream, &size);
    // Moving by zero bytes from the current position leaves the stream in place and reports where
    // it stands. A position past the end counts as nothing left, so the subtraction can't wrap.
    if (!ZUV_FAILED(err)) err = zuvCSStream_setPosition(stream, 0, ZUVCSStreamPosition_CURRENT, &position);
    if (ZUV_FAILED(err)) return err;
    *left = position >= 0 && uint64_t(position) <= size ? size - uint64_t(position) : 0;
    return ZUVPLUGIN_NOERR;
}

// The 291M word format of a 436M payload sample coding, or -1 when it carries no words we read.
int formatOfSampleCoding(uint8_t coding) {
    if (coding >= 4 && coding <= 6) return ZUVCSClosedCaptions_8BIT;
    if (coding >= 7 && coding <= 9) return ZUVCSClosedCaptions_10BIT;
    return -1;
}

bool isCaptionLine(uint32_t line) {
    return line == 4 || line == 9 || line == 21;
}

// Extracts a CDP from a payload held in memory.
ZUVErr extractFromPayload(const uint8_t *payload, uint64_t size, int format, int32_t atom, uint8_t *buffer,
                          uint32_t *ioSize) {
    // Gives the memory stream a valid address when the payload is empty.
    static const uint8_t none = 0;
    ZUVCSMemoryStream memory;
    ZUVErr err = zuvCSMemoryStream_initWithBytes(&memory, size ? payload : &none, size);
    if (ZUV_FAILED(err)) return err;
    uint32_t outSize = *ioSize;
    err = zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(
        &memory.m_genericStream, uint32_t(format), atom, buffer, &outSize);
    // Released on success and on failure alike, before the result is looked at.
    zuvCSStream_free(&memory.m_genericStream);
    if (!ZUV_FAILED(err)) *ioSize = outSize;
    return err;
}

} // namespace

// Goes through the packets in order and returns the first caption packet that extracts without
// error; the stream is then left just after that packet's payload. When none is found, or the
// packet count is zero, the result is the generic error. Read errors and sizes beyond the end of
// the stream stop the search at once.
ZUVErr zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(ZUVCSStream *stream, int32_t atom,
                                                                          uint8_t *buffer, uint32_t *ioSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(ioSize);
    uint8_t countBytes[2];
    ZUVErr err = readExactly(stream, countBytes, sizeof countBytes);
    if (ZUV_FAILED(err)) return err;
    const uint32_t packets = bigEndian(countBytes, 2);
    for (uint32_t i = 0; i < packets; ++i) {
        // Used from this header are the line number (bytes 0 and 1), the sample coding (byte 3)
        // and the two factors of the payload size (bytes 6 to 9 and 10 to 13).
        uint8_t header[14];
        if (ZUV_FAILED(err = readExactly(stream, header, sizeof header))) return err;
        const uint32_t line = bigEndian(header, 2);
        const uint8_t coding = header[3];
        // Both factors are 32-bit: their product fits in 64 bits.
        const uint64_t payloadSize = uint64_t(bigEndian(header + 6, 4)) * bigEndian(header + 10, 4);
        uint64_t left = 0;
        if (ZUV_FAILED(err = bytesLeft(stream, &left))) return err;
        // Comes before the allocation, so a damaged size can't ask for more memory than the stream
        // has bytes left.
        if (payloadSize > left) return ZUVPLUGIN_INVALID_DATA_ERR;

        const int format = formatOfSampleCoding(coding);
        if (isCaptionLine(line) && format >= 0) {
            // A zero size still allocates one byte, so that a null result can only mean that
            // memory ran out.
            auto *payload = static_cast<uint8_t *>(xpl_malloc(payloadSize ? payloadSize : 1));
            if (!payload) return ZUVPLUGIN_MEMALLOC_ERR;
            err = readExactly(stream, payload, payloadSize);
            if (ZUV_FAILED(err)) {
                xpl_free(payload);
                return err;
            }
            // A payload that holds no caption packet is passed over: the next packet follows.
            err = extractFromPayload(payload, payloadSize, format, atom, buffer, ioSize);
            xpl_free(payload);
            if (!ZUV_FAILED(err)) return err;
            // The whole payload was read above, so the stream already stands at the next packet's
            // header and must not be moved again.
            continue;
        }
        // Payloads on other lines or in other codings are skipped unread, to reach the next
        // header.
        if (ZUV_FAILED(err = zuvCSStream_setPosition(stream, int64_t(payloadSize),
                                                     ZUVCSStreamPosition_CURRENT, nullptr)))
            return err;
    }
    return ZUVPLUGIN_GENERIC_ERR;
}

// ---- CDP reading ------------------------------------------------------------

namespace {

// Checks the CDP's header and walks its sections up to the checksum, handing
// every cc-data section (triplets and their count) to onCCData.
template <class OnCCData>
ZUVErr walkCDP(const uint8_t *cdp, uint32_t length, int32_t atom, OnCCData onCCData) {
    if (atom) {
        if (length < ZUVCS_CAPTION_ATOM_HEADER_SIZE) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        cdp += ZUVCS_CAPTION_ATOM_HEADER_SIZE;
        length -= ZUVCS_CAPTION_ATOM_HEADER_SIZE;
    }
    // The length byte at offset 2 must exist before it is read.
    if (length <= 2) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    if (cdp[0] != kCDPIdentifier0 || cdp[1] != kCDPIdentifier1) return ZUVPLUGIN_GENERIC_ERR;
    const uint32_t cdpLength = cdp[2];
    if (cdpLength > length || cdpLength < kHeaderSize) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    // For an 82-byte packet end is 81: the footer at offset 78 takes three bytes and the walk
    // stops exactly there. Packets of 7 or 8 bytes have no sections to walk.
    const uint32_t end =
        cdpLength > kHeaderSize + 1 ? cdpLength - 1 : kHeaderSize; // the checksum is not walked
    for (uint32_t pos = kHeaderSize; pos < end;) {
        const uint32_t left = end - pos;
        const uint8_t id = cdp[pos];
        uint32_t size = 0;
        switch (id) {
        case kSectionTimeCode:
            size = 5;
            break;
        case kSectionCCData:
        case kSectionServiceInfo:
            if (left < 2) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
            // Masks off the marker bits and keeps the count. 0xF4 means 20 triplets, 2 + 60 = 62
            // bytes; 0x91 in a service section means one entry, 9 bytes.
            size = id == kSectionCCData ? 2 + 3 * (cdp[pos + 1] & 0x1F) : 2 + 7 * (cdp[pos + 1] & 0x0F);
            break;
        case kSectionFooter:
            size = 3;
            break;
        case kSectionFiller:
            size = 1;
            break;
        // The length of an unknown section can't be worked out here, so there is no next position
        // to go on from.
        default:
            return ZUVPLUGIN_GENERIC_ERR;
        }
        // Checked before the callback, so the triplets it receives lie wholly inside the packet.
        if (size > left) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        if (id == kSectionCCData) {
            ZUVErr err = onCCData(cdp + pos + 2, uint32_t(cdp[pos + 1] & 0x1F));
            if (ZUV_FAILED(err)) return err;
        }
        pos += size;
    }
    return ZUVPLUGIN_NOERR;
}

} // namespace

// Fills four bytes: the field 1 pair, then the field 2 pair. Without a field 1 triplet the result
// is the no-data code, though a field 2 pair found on the way is still in outPairs.
ZUVErr zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(const uint8_t *cdp, uint32_t length,
                                                                      int32_t atom, uint8_t *outPairs,
                                                                      uint32_t inSize) {
    ZUVCS_REQUIRE(cdp);
    ZUVCS_REQUIRE(outPairs);
    if (inSize < 4) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    // 0x80 is a zero byte with odd parity, so a field absent from the packet reads as an empty
    // pair.
    for (int i = 0; i < 4; ++i)
        outPairs[i] = 0x80;
    bool field1 = false;
    ZUVErr err = walkCDP(cdp, length, atom, [&](const uint8_t *triplets, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *t = triplets + 3 * i;
            // Bit 2 is the valid flag and the low two bits are the type: 0xFC is valid field 1,
            // 0xFD valid field 2. Types 2 and 3 are not 608 data and are passed over. If a field
            // occurs twice, the later pair replaces the earlier.
            const bool valid = t[0] & 0x04;
            const uint8_t type = t[0] & 0x03;
            if (!valid || type > 1) continue;
            outPairs[2 * type] = t[1];
            outPairs[2 * type + 1] = t[2];
            if (type == 0) field1 = true;
        }
        return ZUVPLUGIN_NOERR;
    });
    if (ZUV_FAILED(err)) return err;
    return field1 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NO_DATA;
}

// With a null outBuffer it only reports the size needed in ioSize; otherwise ioSize is the
// capacity going in and the bytes written coming out. Twenty triplets need 3 * 20 + 2 = 62 bytes,
// and the first byte is 0xC0 | 20 = 0xD4.
ZUVErr zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(const uint8_t *cdp, uint32_t length,
                                                                      int32_t atom, uint8_t *outBuffer,
                                                                      uint32_t *ioSize) {
    ZUVCS_REQUIRE(cdp);
    ZUVCS_REQUIRE(ioSize);
    return walkCDP(cdp, length, atom, [&](const uint8_t *triplets, uint32_t count) -> ZUVErr {
        const uint32_t size = 3 * count + 2;
        if (!outBuffer) {
            *ioSize = size;
            return ZUVPLUGIN_NOERR;
        }
        if (size > *ioSize) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        *ioSize = size;
        outBuffer[0] = uint8_t(0xC0 | count);
        outBuffer[1] = 0xFF;
        if (count) xpl_memcpy(outBuffer + 2, triplets, 3 * count);
        return ZUVPLUGIN_NOERR;
    });
}

// ---- CDP packing ------------------------------------------------------------

ZUVErr zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(int32_t atom, uint8_t *packet,
                                                                 uint32_t length, uint16_t sequence) {
    ZUVCS_REQUIRE(packet);
    if (atom) {
        if (length < ZUVCS_CAPTION_ATOM_HEADER_SIZE) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        packet += ZUVCS_CAPTION_ATOM_HEADER_SIZE;
        length -= ZUVCS_CAPTION_ATOM_HEADER_SIZE;
    }
    // Ten bytes is the least at which the counter in the header (offsets 5 and 6) and the last
    // three bytes don't overlap.
    if (length < 10) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    const uint8_t high = uint8_t(sequence >> 8), low = uint8_t(sequence);
    packet[5] = high;
    packet[6] = low;
    packet[length - 3] = high;
    packet[length - 2] = low;
    uint8_t sum = 0;
    for (uint32_t i = 0; i + 1 < length; ++i)
        sum = uint8_t(sum + packet[i]);
    // Makes all bytes of the packet add up to 0 modulo 256: if the others sum to 0x34, the
    // checksum is 0xCC.
    packet[length - 1] = uint8_t(-sum);
    return ZUVPLUGIN_NOERR;
}

// Takes one pair (field 1) or two (fields 1 and 2) and copies them unchanged, so parity bits must
// already be set. The output is a bare CDP without atom header. Nothing is written when the byte
// count or the capacity is refused.
ZUVErr zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(const uint8_t *pairs,
                                                                         uint32_t byteCount,
                                                                         uint8_t *outBuffer, uint32_t *ioSize,
                                                                         uint16_t sequence,
                                                                         int32_t twoServices) {
    ZUVCS_REQUIRE(pairs);
    ZUVCS_REQUIRE(outBuffer);
    ZUVCS_REQUIRE(ioSize);
    if (byteCount != 2 && byteCount != 4) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    const Template608 &t = twoServices ? kTemplate608TwoServices : kTemplate608;
    if (*ioSize < t.size) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    xpl_memcpy(outBuffer, t.bytes, t.size);
    outBuffer[10] = pairs[0];
    outBuffer[11] = pairs[1];
    // With only one pair, field 2 keeps the template's 0x80 0x80, which is still marked valid.
    if (byteCount == 4) {
        outBuffer[13] = pairs[2];
        outBuffer[14] = pairs[3];
    }
    zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(0, outBuffer, t.size, sequence);
    *ioSize = t.size;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(const uint8_t *pairs, uint32_t byteCount,
                                                                   uint8_t *outBuffer, uint32_t *ioSize,
                                                                   uint16_t sequence) {
    return zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(pairs, byteCount, outBuffer,
                                                                             ioSize, sequence, 0);
}

// Unlike the 608 packers, this one always puts the atom header in front. For 60 bytes of cc data
// the CDP is 60 + 22 = 82 bytes long and the section's count byte is 0xE0 | 20 = 0xF4. ccData may
// be null only when the length is 0, which gives an empty cc-data section.
ZUVErr zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(const uint8_t *ccData, uint32_t length,
                                                                   uint8_t *outBuffer, uint32_t *ioSize,
                                                                   uint16_t sequence) {
    ZUVCS_REQUIRE(ccData || length == 0);
    ZUVCS_REQUIRE(outBuffer);
    ZUVCS_REQUIRE(ioSize);
    // The cc-data section holds whole triplets, at most 31 of them.
    if (length % 3 != 0 || length > ZUVCS_CDP_MAX_CC_DATA) return ZUVPLUGIN_PARAM_ERR;
    const uint32_t total = length + ZUVCS_CDP708_FRAME_OVERHEAD;
    if (*ioSize < total) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    uint8_t *cursor = outBuffer;
    zuvCSClosedCaptions_writeQuickTimeAtom(&cursor, total);
    uint8_t *cdp = cursor;
    xpl_memcpy(cursor, kFrame708Head, sizeof kFrame708Head);
    // The CDP's own length leaves out the atom header. With at most 93 bytes of cc data it reaches
    // 115, so it fits the single byte.
    cdp[2] = uint8_t(total - ZUVCS_CAPTION_ATOM_HEADER_SIZE); // cdp_length
    cdp[sizeof kFrame708Head - 1] = uint8_t(0xE0 | (length / 3));
    cursor += sizeof kFrame708Head;
    if (length) xpl_memcpy(cursor, ccData, length);
    cursor += length;
    xpl_memcpy(cursor, kFrame708Tail, sizeof kFrame708Tail);
    zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(1, outBuffer, total, sequence);
    *ioSize = total;
    return ZUVPLUGIN_NOERR;
}

// ---- CEA-608 descriptions -----------------------------------------------------

namespace {

const char *const kSpecialCharacters[16] = {"Registered mark",
                                            "Degree sign",
                                            "1/2",
                                            "Inverse query",
                                            "Trademark symbol",
                                            "Cents sign",
                                            "Pounds Sterling sign",
                                            "Music note",
                                            "Lower-case a grave accent",
                                            "Transparent space",
                                            "Lower-case e grave accent",
                                            "Lower-case a circumflex",
                                            "Lower-case e circumflex",
                                            "Lower-case i circumflex",
                                            "Lower-case o circumflex",
                                            "Lower-case u circumflex"};

// Midrow codes use just the first eight entries; preambles index all sixteen with four bits.
const char *const kAttributes[16] = {
    "white",    "green",    "blue",     "cyan",      "red",       "yellow",    "magenta",   "italics",
    "indent 0", "indent 4", "indent 8", "indent 12", "indent 16", "indent 20", "indent 24", "indent 28"};

// Indexed by the low three bits of the first byte, doubled, plus bit 5 of the second. The pair 14
// 60 gives 4 * 2 + 1 = 9, row 15. The -1 marks the one index that has no row.
const int kRows[16] = {11, -1, 1, 2, 3, 4, 12, 13, 14, 15, 5, 6, 7, 8, 9, 10};

const char *const kCommands[16] = {"resume caption loading",
                                   "backspace",
                                   "invalid",
                                   "invalid",
                                   "delete to end of row",
                                   "roll-up captions 2-rows",
                                   "roll-up captions 3-rows",
                                   "roll-up captions 4-rows",
                                   "flash on (0.25 seconds once per second)",
                                   "resume direct captioning",
                                   "text restart",
                                   "resume text display",
                                   "erase displayed memory",
                                   "carriage return",
                                   "erase nondisplayed memory",
                                   "end of caption"};

} // namespace

// Ignores the parity bits and tests the code ranges in order, so earlier branches take precedence
// over later ones. The text buffer must hold ZUVCS_CEA608_DESCRIPTION_SIZE bytes. A pair that is
// zero without parity, such as 80 80, returns an error and leaves the text untouched.
ZUVErr zuvCSClosedCaptions_decodeCEA608CCPair(uint8_t first, uint8_t second, char *text) {
    if (!text) return ZUVPLUGIN_PARAM_ERR;
    const unsigned c1 = first & 0x7F, c2 = second & 0x7F;
    // Bit 3 of the first byte selects the channel, printed as 0 or 1: 0x14 is channel 0 and 0x1C
    // is channel 1.
    const int channel = (c1 >> 3) & 1;
    const size_t n = ZUVCS_CEA608_DESCRIPTION_SIZE;
    const bool specialFirst = c1 == 0x11 || c1 == 0x19;
    // Bit 5 or 6 is set only from 0x20 upwards, so this takes the pairs of ordinary characters and
    // leaves first bytes below 0x20 to the branches that follow.
    if (c1 & 0x60) {
        std::snprintf(text, n, "Character pair %c%c", c1, c2);
    } else if (specialFirst && c2 >= 0x30 && c2 <= 0x3F) {
        std::snprintf(text, n, "Channel %i special character %s", channel, kSpecialCharacters[c2 - 0x30]);
    } else if (specialFirst && c2 >= 0x20 && c2 <= 0x2F) {
        std::snprintf(text, n, "Midrow channel %i = attribute %s, underline %i", channel,
                      kAttributes[(c2 >> 1) & 7], int(c2 & 1));
    } else if (specialFirst) {
        std::snprintf(text, n, "Channel %i unknown special character %02x", channel, c2);
    } else if ((c1 == 0x12 || c1 == 0x13 || c1 == 0x1A || c1 == 0x1B) && c2 >= 0x20 && c2 <= 0x3F) {
        // Joins the two code sets into one number from 00 to 3f: 12 21 gives 01 and 13 21 gives
        // 21.
        std::snprintf(text, n, "Extended character %02x", ((c1 & 1) << 5) | (c2 & 0x1F));
    } else if (c1 >= 0x10 && c1 <= 0x1F && (c2 & 0x40)) {
        std::snprintf(text, n, "Preamble channel %i = row %i, attribute %s, underline %i", channel,
                      kRows[(c1 & 7) * 2 + ((c2 >> 5) & 1)], kAttributes[(c2 >> 1) & 0xF], int(c2 & 1));
    } else if ((c1 & 0x76) == 0x14 && c2 >= 0x20 && c2 <= 0x2F) {
        std::snprintf(text, n, "Control channel %i = command %s, line %s", channel, kCommands[c2 & 0xF],
                      (c1 & 1) ? "284" : "21");
    } else if ((c1 == 0x17 || c1 == 0x1F) && c2 >= 0x20 && c2 <= 0x23) {
        std::snprintf(text, n, "Tab channel %i = %i", channel, int(c2 & 3));
    } else if (c1 != 0 || c2 != 0) {
        std::snprintf(text, n, "? %02x %02x", c1, c2);
    } else {
        return ZUVPLUGIN_GENERIC_ERR;
    }
    return ZUVPLUGIN_NOERR;
}
