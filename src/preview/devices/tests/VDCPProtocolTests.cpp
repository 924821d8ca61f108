// The VDCP protocol layer on its own: checks, checksums, encodings, reply
// builders, and the listener's frame reader and play cue against scripted
// callbacks.
#include "core/testsupport/ZUVHostLogCapture.h"
#include "preview/devices/VDCP/vdcpListener.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// A frame with its byte count and checksum filled in.
Bytes frame(uint8_t cmd1, uint8_t cmd2, const Bytes &data = {}) {
    // The byte count covers the two command bytes and the data, not STX, itself or the checksum.
    // One data byte gives a count of 3 and a frame of 6 bytes.
    Bytes f{kVDCPSTX, uint8_t(data.size() + 2), cmd1, cmd2};
    f.insert(f.end(), data.begin(), data.end());
    // Holds the place of the checksum: vdcp_calcChecksum writes to the byte behind the data, which
    // must already be part of the vector.
    f.push_back(0);
    vdcp_calcChecksum(f.data());
    return f;
}

// A listener whose line is a byte queue and a list of written replies.
struct ScriptedLine {
    ScriptedLine() {
        // The listener keeps this address and hands it to the callbacks as self, so the object has
        // to stay where it was built.
        vdcpListener_init(&listener, this);
        vdcpListener_setReadBytesCallback(&listener, [](uint8_t *buffer, int count, void *self, vdcpListener *) {
            auto &in = static_cast<ScriptedLine *>(self)->input;
            // A read longer than the queue takes what is left and then fails, so a cut-off frame
            // leaves the queue empty.
            for (int i = 0; i < count; ++i) {
                if (in.empty()) return -1; // the line ends
                buffer[i] = in.front();
                in.pop_front();
            }
            return 0;
        });
        vdcpListener_setWriteBytesCallback(&listener, [](const uint8_t *buffer, int count, void *self,
                                                         vdcpListener *) {
            // One entry per write call, so comparing an entry with a frame also checks that the
            // reply went out in a single call.
            static_cast<ScriptedLine *>(self)->written.emplace_back(buffer, buffer + count);
            return 0;
        });
        vdcpListener_setIDRequestCallback(&listener, [](const char *id, void *self, vdcpListener *) {
            auto *line = static_cast<ScriptedLine *>(self);
            line->requested.push_back(id);
            return line->cueResult;
        });
    }
    void feed(const Bytes &bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    // Reads the next frame into the request buffer.
    void receive(const Bytes &bytes) {
        feed(bytes);
        ASSERT_EQ(vdcpListener_readFrame(&listener), 0);
    }

    vdcpListener listener;
    std::deque<uint8_t> input;
    std::vector<Bytes> written;
    std::vector<std::string> requested;
    // What the cue callback returns: 0 for a cued clip, or an error code that a test sets before
    // the command.
    int cueResult = 0;
};

} // namespace

TEST(VDCPProtocol, ChecksumsMakeTheSumOfTheFrameZero) {
    // Only the bytes after the count are summed: 0x30 + 0x01 = 0x31, and 0x31 + 0xCF = 0x100,
    // whose low byte is zero.
    Bytes f{0x02, 0x02, 0x30, 0x01, 0x00};
    ASSERT_EQ(vdcp_calcChecksum(f.data()), 0);
    EXPECT_EQ(f[4], 0xCF);
    EXPECT_EQ(vdcp_verifyChecksum(f.data()), 0);
    EXPECT_EQ(vdcp_isValidCommandByteCount(f.data()), 0);
    EXPECT_EQ(vdcp_isValidCommandType(f.data()), 0);
    EXPECT_EQ(vdcp_isValidCommand(f.data()), 0);
    // Starts at 2 because STX and the count are outside the sum. Flipping bit 4 moves the sum by
    // 16 either way, so it can't come out as zero again; the last round changes the checksum
    // itself.
    for (size_t i = 2; i < f.size(); ++i) {
        Bytes changed = f;
        changed[i] ^= 0x10;
        EXPECT_EQ(vdcp_verifyChecksum(changed.data()), kVDCPChecksumErr) << "byte " << i;
    }
    Bytes empty{0x02, 0x00, 0x30};
    EXPECT_EQ(vdcp_calcChecksum(empty.data()), kVDCPMissingArgument);
    EXPECT_EQ(vdcp_verifyChecksum(nullptr), kVDCPMissingArgument);

    uint8_t sum = 0;
    // 0xAA and 0x55 stand around the range of offset 1 and length 2; if either were summed, the
    // result would no longer be 0xCF.
    const uint8_t data[] = {0xAA, 0x30, 0x01, 0x55};
    EXPECT_EQ(vdcp_calcDataChecksum(data, 1, 2, &sum), 0);
    EXPECT_EQ(sum, 0xCF);
    EXPECT_EQ(vdcp_verifyDataChecksum(data, 1, 2, 0xCF), 0);
    EXPECT_EQ(vdcp_verifyDataChecksum(data, 1, 2, 0xCE), kVDCPChecksumErr);
    EXPECT_EQ(vdcp_verifyDataChecksum(data, 1, 0, 0xCF), kVDCPMissingArgument);
    EXPECT_EQ(vdcp_calcDataChecksum(data, -1, 2, &sum), kVDCPMissingArgument);
}

TEST(VDCPProtocol, TypesCombinationsAndByteCountsFollowTheTables) {
    struct Case {
        uint8_t cmd1, cmd2;
        // In these rows 25 goes with a first byte whose high nibble is 6, 7, 9, C or E. 26 marks
        // the other refused pairs, such as 0x10 0x0B next to the accepted 0x10 0x0A.
        int expected;
    } cases[] = {
        {0x10, 0x01, 0},  {0x10, 0x0A, 0},  {0x10, 0x0B, 26}, {0x60, 0x01, 25}, {0x7F, 0x01, 25}, {0x90, 0x00, 25},
        {0xC0, 0x00, 25}, {0xE0, 0x00, 25}, {0x00, 0x0C, 0},  {0x00, 0x0E, 26}, {0x20, 0x24, 0},  {0x20, 0x28, 26},
        {0x20, 0x36, 26}, {0x30, 0x04, 26}, {0x30, 0x25, 0},  {0x40, 0x05, 0},  {0x50, 0x67, 0},  {0x80, 0x13, 26},
        {0xA0, 0x24, 0},  {0xA0, 0x20, 26}, {0xB0, 0x11, 0},  {0xB0, 0x05, 26}, {0xD0, 0x62, 26}, {0xD0, 0x63, 0},
        {0xF0, 0x00, 26},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vdcp_isValidCommandCombo(c.cmd1, c.cmd2), c.expected) << std::hex << int(c.cmd1) << " " << int(c.cmd2);
    // The lower limit is the two command bytes alone; the upper one is 2 + 1 + 94, a variable ID
    // of full length with its length byte. The counter is an int because a uint8_t would wrap
    // before reaching 256.
    for (int bc = 0; bc < 256; ++bc)
        EXPECT_EQ(vdcp_isValidByteCount(uint8_t(bc)), bc >= 2 && bc <= 97 ? 0 : kVDCPInvalidByteCount) << bc;
    EXPECT_EQ(vdcp_isValidCommandType(nullptr), kVDCPMissingArgument);
}

TEST(VDCPProtocol, IDsAndTimesAreEncodedAsTheProtocolSpellsThem) {
    uint8_t shortID[8];
    char text[kVDCPMaxVarIDLength + 1];
    // Padding is reported by a nonzero code although the ID is complete, so a caller can't treat
    // every nonzero result as a failure. The eight bytes carry no terminator, hence the explicit
    // length below.
    EXPECT_EQ(vdcp_createShortIDFromString(shortID, "AB"), kVDCPIDPadded);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shortID), 8), "AB      ");
    EXPECT_EQ(vdcp_createStringFromShortID(text, shortID), 0);
    EXPECT_STREQ(text, "AB");
    EXPECT_EQ(vdcp_createShortIDFromString(shortID, "ABCDEFGHI"), kVDCPIDTooLong);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shortID), 8), "ABCDEFGH");
    EXPECT_EQ(vdcp_createShortIDFromString(shortID, "ABCDEFGH"), 0);
    EXPECT_EQ(vdcp_createShortIDFromString(shortID, "        "), 0);
    vdcp_createStringFromShortID(text, shortID);
    EXPECT_STREQ(text, "        ") << "an ID of spaces stays as it is";
    // Only the spaces at the end are padding; the one between the letters belongs to the ID.
    const uint8_t inner[8] = {'A', ' ', 'B', ' ', ' ', ' ', ' ', ' '};
    vdcp_createStringFromShortID(text, inner);
    EXPECT_STREQ(text, "A B");

    uint8_t varID[1 + kVDCPMaxVarIDLength];
    EXPECT_EQ(vdcp_createVarIDFromString(varID, std::string(94, 'x').c_str()), 0);
    EXPECT_EQ(varID[0], 94);
    // An overlong ID is reported and still written, cut to its first 94 characters, with the
    // length byte giving the cut length.
    EXPECT_EQ(vdcp_createVarIDFromString(varID, std::string(95, 'y').c_str()), kVDCPIDTooLong);
    EXPECT_EQ(varID[0], 94);
    EXPECT_EQ(vdcp_createStringFromVarID(text, varID), 0);
    EXPECT_EQ(std::string(text), std::string(94, 'y'));

    uint8_t time[4];
    // The U32 form turns decimal numbers into BCD, 29 into 0x29, while the BCD form below stores
    // its arguments unchanged.
    EXPECT_EQ(vdcp_setTimeU32(time, 29, 59, 59, 23), 0);
    EXPECT_EQ(Bytes(time, time + 4), (Bytes{0x29, 0x59, 0x59, 0x23}));
    EXPECT_EQ(vdcp_setTimeBCD(time, 1, 2, 3, 4), 0);
    EXPECT_EQ(Bytes(time, time + 4), (Bytes{1, 2, 3, 4}));
}

TEST(VDCPProtocol, RepliesEchoTheRequestsCommandByte) {
    uint8_t response[kVDCPFrameBufferSize] = {};
    // The low nibble of 0x11 isn't zero, which shows that the reply repeats the whole first
    // command byte and not just its type.
    const Bytes play = frame(0x11, 0x01);
    ASSERT_EQ(vdcp_ackCommand(play.data(), response, 1), 0);
    EXPECT_EQ(Bytes(response, response + 5), frame(0x11, kVDCPAck));
    ASSERT_EQ(vdcp_ackCommand(play.data(), response, 0), 0);
    EXPECT_EQ(Bytes(response, response + 5), frame(0x11, kVDCPNak));
    // Clears the previous reply, whose STX would otherwise still be in the first byte when the
    // refused request is checked.
    std::memset(response, 0, sizeof response);
    EXPECT_EQ(vdcp_ackCommand(frame(0x30, 0x05, {1}).data(), response, 1), kVDCPInvalidCommandType);
    EXPECT_EQ(response[0], 0) << "nothing is built for a sense request";
    ASSERT_EQ(vdcp_initOpenPortResponse(frame(0x32, 0x01).data(), response), 0);
    EXPECT_EQ(Bytes(response, response + 5), frame(0x32, 0x81));
    // Five data bytes make a byte count of 7 and a frame of 10: the 0x01 passed in comes first,
    // then the four time values in BCD.
    ASSERT_EQ(vdcp_initPositionRequestResponseU32(response, 0x30, 0x01, 12, 34, 56, 7), 0);
    EXPECT_EQ(Bytes(response, response + 10), frame(0x30, 0x86, {0x01, 0x12, 0x34, 0x56, 0x07}));
}

TEST(VDCPListener, StatusRepliesCarryWhatTheMaskAsksFor) {
    ScriptedLine line;
    struct Case {
        uint8_t mask;
        Bytes expected;
    } cases[] = {
        {0x01, frame(0x30, 0x85, {0x01, 0x01, 0x00})},
        {0x04, frame(0x30, 0x85, {0x04, 0x00, 0x00, 0x00})},
        {0x05, frame(0x30, 0x85, {0x05, 0x01, 0x00, 0x00, 0x00, 0x00})},
        {0x00, frame(0x30, 0x85, {0x00})},
    };
    for (const Case &c : cases) {
        // The status reply takes its mask from the request buffer, so a frame has to be received
        // before each call.
        line.receive(frame(0x30, 0x05, {c.mask}));
        ASSERT_EQ(vdcpListener_respondStatus(&line.listener), 0);
        EXPECT_EQ(line.written.back(), c.expected) << int(c.mask);
    }
    // Two command bytes, the repeated mask, two bytes for bit 0x01 and three for bit 0x04 make 8.
    EXPECT_EQ(line.written[2][1], 8) << "mask 0x05 with BC 3 answers BC 8";
}

TEST(VDCPListener, BadFramesAreLoggedAndDroppedUntilAGoodOneComes) {
    zuv::test::HostLogCapture log;
    ScriptedLine line;
    Bytes badChecksum = frame(0x30, 0x01);
    badChecksum.back() ^= 1;
    line.feed({0x07});             // no STX
    line.feed({0x02, 0x01});       // byte count 1
    // Stops at the refused byte: the reader must drop it without waiting for a fourth, or it would
    // swallow the start of the next frame.
    line.feed({0x02, 0x02, 0x60}); // command type 6
    line.feed(badChecksum);
    line.feed(frame(0x30, 0x11));
    // A single call has to pass over all four bad pieces and return with the good frame.
    ASSERT_EQ(vdcpListener_readFrame(&line.listener), 0);
    EXPECT_EQ(Bytes(line.listener.request, line.listener.request + 5), frame(0x30, 0x11));
    EXPECT_EQ(vdcpListener_readFrame(&line.listener), -1) << "the end of the line ends the wait";
    for (const char *text : {"NO STX, received 7", "BC error, received 1", "NO VALID CMD-1 TYPE, received 60",
                             "CHKSUM ERR"})
        EXPECT_TRUE(log.contains(text)) << text;
}

TEST(VDCPListener, APlayCueTakesTheIDAndIsAcknowledgedWhetherOrNotTheClipWasCued) {
    ScriptedLine line;
    uint8_t shortID[8];
    // Padded to eight bytes with spaces, which must be gone again when the ID reaches the callback
    // as "news".
    vdcp_createShortIDFromString(shortID, "news");
    line.receive(frame(0x20, 0x24, Bytes(shortID, shortID + 8)));
    // The last argument tells how the ID is encoded: 0 for eight fixed characters, 1 for a length
    // byte followed by the text.
    ASSERT_EQ(vdcpListener_respondPlayCueCommand(&line.listener, 0), 0);
    EXPECT_EQ(line.listener.portStatus1, 0x83);
    // From here on the clip isn't found: the reply stays an acknowledgement, and only portStatus1
    // shows the failure by going back to 0.
    line.cueResult = kVDCPIDNotFound;
    line.receive(frame(0xA0, 0x24, {5, 'w', 'e', 'a', 't', 'h'}));
    ASSERT_EQ(vdcpListener_respondPlayCueCommand(&line.listener, 1), 0);
    EXPECT_EQ(line.listener.portStatus1, 0x00);
    EXPECT_EQ(line.requested, (std::vector<std::string>{"news", "weath"}));
    EXPECT_EQ(line.written, (std::vector<Bytes>{frame(0x20, kVDCPAck), frame(0xA0, kVDCPAck)}));
    // Without an ID callback the command ends with an error before any reply is written, so the
    // count of replies stays at two.
    line.listener.idRequest = nullptr;
    EXPECT_EQ(vdcpListener_respondPlayCueCommand(&line.listener, 1), kVDCPNoWriteCallback);
    EXPECT_EQ(line.written.size(), 2u);
}

TEST(VDCPListener, AVariableIDLongerThanItsFrameIsCutToWhatTheFrameHolds) {
    ScriptedLine line;
    struct Case {
        uint8_t claimed;
        size_t held;
    } cases[] = {{200, 17}, {200, 94}, {95, 94}, {3, 3}, {0, 10}};
    for (const Case &c : cases) {
        // With 17 characters held, the data takes 18 bytes, the checksum sits at index 22 and the
        // 'Z' at 23, the first byte behind the frame. The letters are lower case, so a 'Z' in the
        // ID can only come from there.
        Bytes data{c.claimed};
        for (size_t i = 0; i < c.held; ++i) data.push_back(uint8_t('a' + i % 26));
        // what lies behind the frame in the request buffer must not be read
        line.listener.requestBuffer[4 + data.size() + 1] = 'Z';
        line.receive(frame(0xA0, 0x24, data));
        ASSERT_EQ(vdcpListener_respondPlayCueCommand(&line.listener, 1), 0);
        const std::string id = line.requested.back();
        // The shorter of the two lengths wins: 200 claimed with 17 held gives 17, and 0 claimed
        // with 10 held gives an empty ID.
        EXPECT_EQ(id.size(), std::min<size_t>(c.claimed, c.held)) << int(c.claimed) << " " << c.held;
        EXPECT_EQ(id.find('Z'), std::string::npos);
    }
}
