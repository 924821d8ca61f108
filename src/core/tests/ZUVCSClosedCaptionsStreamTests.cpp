/*
 * Drives the MCC and SCC caption readers and the MCC writer over memory streams and one temporary
 * file, comparing parsed bytes, written text and error codes with fixed expectations. A reader is
 * used in a set order: init, then readHeader, which also loads the first caption into m_caption,
 * then lookups that move forward from that caption until a reset. Timecode strings become frame
 * counts under the rate last given to zuvCSTimecode_setFrameRate, which is state outside the
 * streams, so each MCC and SCC test sets it before it parses a timecode. The writer tests check
 * the text itself, and the file test closes the loop by reading back what was written.
 */
#include "core/cs/ZUVCSClosedCaptionsStream.h"
#include "core/cs/ZUVCSFileStream.h"
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCSString.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A field of a packed record, by value: the checks cannot bind references to unaligned fields.
template <class T> T field(T value) {
    // Returning a copy gives the gtest macros, which take their arguments by const reference, an
    // aligned temporary to bind to.
    return value;
}

using Bytes = std::vector<uint8_t>;

// A caption stream reading a text held in memory.
class TextCaptions {
  public:
    // The text is kept in text_, which is declared before the streams so that it outlives them.
    // captions_ is given the address of memory_'s generic stream, so an object has to stay where
    // it was built. The last two init arguments select reading and hand the byte stream over,
    // which is why the destructor frees only captions_.
    explicit TextCaptions(const std::string &text) : text_(text) {
        EXPECT_EQ(zuvCSMemoryStream_initWithBytes(&memory_, text_.data(), text_.size()), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSClosedCaptionsMCCStream_init(&captions_, &memory_.m_genericStream, 1, 1),
                  ZUVPLUGIN_NOERR);
    }
    ~TextCaptions() { zuvCSClosedCaptionsMCCStream_free(&captions_); }
    ZUVCSClosedCaptionsStream *operator->() { return &captions_; }
    ZUVCSClosedCaptionsStream *get() { return &captions_; }

  private:
    std::string text_;
    ZUVCSMemoryStream memory_;
    ZUVCSClosedCaptionsStream captions_;
};

// Converts under the current frame rate: "00:00:03:00" gives 90 at 30 frames per second and 75 at
// 25. Set the rate first, and do not carry a value across a change of rate.
ZUVCSTimecodeValue tc(const char *text) {
    ZUVCSTimecodeValue value = 0;
    // EXPECT is needed here because gtest's ASSERT macros return without a value, which a function
    // with a result cannot do. On a parse error the test fails but carries on.
    EXPECT_EQ(zuvCSTimecode_initWithString(&value, text), ZUVPLUGIN_NOERR) << text;
    return value;
}

// Only the first m_byteCount bytes are compared, so what lies behind them in m_data has no
// influence on a check.
Bytes dataOf(const ZUVCSClosedCaptionsCaption &c) {
    return Bytes(c.m_data, c.m_data + c.m_byteCount);
}

// The sample mixes LF and CRLF line ends, an empty line, a comment line and a UUID line in front
// of the captions. In the payloads T stands for 61 01 and S for 96 69, so "T52S" expands to 61 01
// 52 96 69 and "T03SAABB" to 61 01 03 96 69 AA BB.
const char kMCC1[] = "File Format=MacCaption_MCC V1.0\n"
                     "\n"
                     "// a comment\n"
                     "UUID=F00D\n"
                     "Time Code Rate=30\r\n"
                     "\r\n"
                     "00:00:01:00\tT52S\n"
                     "00:00:03:00\tT03SAABB\n";

// Writes captions through a caption stream into memory and returns the text.
std::string written(int32_t version, const std::vector<ZUVCSClosedCaptionsCaption> &captions,
                    bool header = false) {
    ZUVCSMemoryStream memory;
    EXPECT_EQ(zuvCSMemoryStream_init(&memory, 64, 256), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsStream out;
    // Opened for writing and without ownership of the byte stream, so memory is still the caller's
    // to free after the caption stream is gone.
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_init(&out, &memory.m_genericStream, 0, 0), ZUVPLUGIN_NOERR);
    // Set by hand because a run without a header has no other step here that tells the stream its
    // version, and the version decides whether field suffixes may be written.
    out.m_version = version;
    if (header) {
        EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&out, version, "UID-1", "Quorvane", "Monday",
                                                           "10:00:00"),
                  ZUVPLUGIN_NOERR);
    }
    for (const auto &c : captions)
        EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeCaption(&out, &c), ZUVPLUGIN_NOERR);
    void *bytes = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(zuvCSStream_getBytes(&memory.m_genericStream, &bytes, &size), ZUVPLUGIN_NOERR);
    // The copy has to be made before the streams are freed, since bytes points at data obtained
    // from the memory stream. The length comes from size, so no terminator is needed.
    std::string text(static_cast<char *>(bytes), size);
    zuvCSClosedCaptionsMCCStream_free(&out);
    zuvCSStream_free(&memory.m_genericStream);
    return text;
}

// Builds a caption that has data but neither field nor number. There is no length check: data must
// fit m_data, and the frame rate must already be set for the timecode.
ZUVCSClosedCaptionsCaption captionWith(const char *timecode, const Bytes &data) {
    ZUVCSClosedCaptionsCaption c{};
    c.m_timecode = tc(timecode);
    c.m_flags = ZUVCSClosedCaptionsCaption_HAS_DATA;
    c.m_byteCount = uint32_t(data.size());
    std::copy(data.begin(), data.end(), c.m_data);
    return c;
}

} // namespace

TEST(ZUVCSClosedCaptionsLines, SkipsEmptyAndCommentLinesForEveryLineEnd) {
    // Splits into "first" with CRLF, an empty CRLF line, a comment ended by a lone CR, "second"
    // with LF, an empty line, a bare "//", and "last" with no line end. Three lines must remain,
    // and the unterminated last one counts as a full line.
    const std::string text = "first\r\n\r\n// note\rsecond\n\n//\nlast";
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, text.data(), text.size()), ZUVPLUGIN_NOERR);
    char line[ZUVCS_CAPTION_LINE_SIZE];
    for (const char *expected : {"first", "second", "last"}) {
        // The size goes in as the capacity of the buffer and comes out as the length of the line,
        // so it has to be set again before each call. Otherwise the second call would see a
        // capacity of 5 after "first".
        uint32_t size = sizeof line;
        ASSERT_EQ(zuvCSClosedCaptions_readLine(&m.m_genericStream, line, &size), ZUVPLUGIN_NOERR);
        EXPECT_STREQ(line, expected);
        EXPECT_EQ(size, std::string(expected).size());
    }
    uint32_t size = sizeof line;
    EXPECT_EQ(zuvCSClosedCaptions_readLine(&m.m_genericStream, line, &size), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    zuvCSStream_free(&m.m_genericStream);

    // Data that ends inside a comment yields no line at all, so the result is the end of the data
    // and not an empty line.
    const std::string onlyComment = "\n// nothing here";
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, onlyComment.data(), onlyComment.size()), ZUVPLUGIN_NOERR);
    size = sizeof line;
    EXPECT_EQ(zuvCSClosedCaptions_readLine(&m.m_genericStream, line, &size), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    zuvCSStream_free(&m.m_genericStream);
}

TEST(ZUVCSClosedCaptionsLines, LinesMustFitTheBuffer) {
    // The terminating zero needs a place in the buffer too: 1023 characters fit and 1024 do not.
    // An overlong line is refused with an error of its own, distinct from the end of the data.
    for (size_t length : {1023u, 1024u, 5000u}) {
        const std::string text = std::string(length, 'A') + "\n";
        ZUVCSMemoryStream m;
        ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, text.data(), text.size()), ZUVPLUGIN_NOERR);
        char line[ZUVCS_CAPTION_LINE_SIZE];
        uint32_t size = sizeof line;
        EXPECT_EQ(zuvCSClosedCaptions_readLine(&m.m_genericStream, line, &size),
                  length < 1024 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR)
            << length;
        zuvCSStream_free(&m.m_genericStream);
    }
}

TEST(ZUVCSClosedCaptionsMCC, ReadsHeaderRateAndExpandsLetters) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    TextCaptions mcc(kMCC1);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(mcc.get()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(mcc->m_version), 1);
    EXPECT_EQ(field(mcc->m_rate), int32_t(ZUVCSFrameRate30));
    EXPECT_EQ(dataOf(mcc->m_caption), (Bytes{0x61, 0x01, 0x52, 0x96, 0x69}));
    // The first caption, one second in at 30 frames per second, is frame 30. The cast makes a
    // copy, as field() does for the other members.
    EXPECT_EQ(uint32_t(mcc->m_caption.m_timecode), 30u);
    EXPECT_EQ(field(mcc->m_caption.m_flags), uint32_t(ZUVCSClosedCaptionsCaption_HAS_DATA));
}

TEST(ZUVCSClosedCaptionsMCC, HeaderRatesAndVersions) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    // One header per row: its first line, the value of its rate line, the expected result and the
    // expected m_rate. The index is compared only on success, so the 0 in the failing rows is just
    // a filler.
    struct Case {
        const char *first, *rate;
        ZUVErr err;
        int32_t index;
    } cases[] = {
        {"File Format=MacCaption_MCC V2.0", "30DF", ZUVPLUGIN_NOERR, 3},
        {"File Format=MacCaption_MCC V1.0", "60DF", ZUVPLUGIN_NOERR, 6},
        {"File Format=MacCaption_MCC V1.0", "24", ZUVPLUGIN_NOERR, 1},
        {"File Format=MacCaption_MCC V1.0", "60", ZUVPLUGIN_NOERR, 7},
        {"File Format=MacCaption_MCC V1.0", "29.97", ZUVPLUGIN_INVALID_FRAME_RATE_ERR, 0},
        {"File Format=MacCaption_MCC V3.0", "30", ZUVPLUGIN_INVALID_HEADER_ERR, 0},
        {"Scenarist_SCC V1.0", "30", ZUVPLUGIN_INVALID_HEADER_ERR, 0},
    };
    for (const auto &c : cases) {
        // The global rate stays at 30 in all rows, so a header may name another rate, such as
        // 60DF, and still be read. The rate from the file is reported in m_rate.
        TextCaptions mcc(std::string(c.first) + "\nTime Code Rate=" + c.rate + "\n\n00:00:01:00\tT52S\n");
        EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(mcc.get()), c.err) << c.first << " " << c.rate;
        if (c.err == ZUVPLUGIN_NOERR) {
            EXPECT_EQ(field(mcc->m_rate), c.index) << c.rate;
        }
    }
    // The header itself is well formed, but readHeader also has to load a first caption, so a file
    // that ends after the header fails.
    TextCaptions noCaption("File Format=MacCaption_MCC V1.0\nTime Code Rate=25\n");
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(noCaption.get()), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
}

TEST(ZUVCSClosedCaptionsMCC, LookupGoesForwardAndKeepsTheLaterCaption) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    TextCaptions mcc(kMCC1);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(mcc.get()), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsCaption found;
    ZUVCSTimecodeValue asked = tc("00:00:01:00");
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(dataOf(found), (Bytes{0x61, 0x01, 0x52, 0x96, 0x69}));
    // Nothing is stored for second 2. The lookup reads on to the caption at second 3, sees that it
    // is later, and keeps it in m_caption while found comes back with its flags cleared. Without
    // that, the next request, for second 3, would have lost its caption, as lookups do not go
    // back.
    asked = tc("00:00:02:00");
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(field(found.m_flags), 0u);
    EXPECT_EQ(uint32_t(mcc->m_caption.m_timecode), 90u);
    asked = tc("00:00:03:00");
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(dataOf(found), (Bytes{0x61, 0x01, 0x03, 0x96, 0x69, 0xAA, 0xBB}));
    // Past the last line the end of the data is reported; a reset starts again.
    asked = tc("00:00:04:00");
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found),
              ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_reset(mcc.get()), ZUVPLUGIN_NOERR);
    asked = tc("00:00:01:00");
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
}

TEST(ZUVCSClosedCaptionsMCC, FieldSuffixesOnlyInVersion2) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    // Three lines: a field suffix, a field with a number, and a plain timecode. Version 1 accepts
    // only the last form, so its first usable caption is at second 3, frame 90. No rate line is
    // given, and readHeader accepts that.
    const std::string lines = "00:00:01:00.1\tT52S\n00:00:02:00.0,42\tT52S\n00:00:03:00\tZZ\n";
    TextCaptions v1("File Format=MacCaption_MCC V1.0\n" + lines);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(v1.get()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(uint32_t(v1->m_caption.m_timecode), 90u); // the suffixed lines were passed over
    // A reset has to arrive at the same first caption as readHeader did, with the suffixed lines
    // passed over again.
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_reset(v1.get()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(uint32_t(v1->m_caption.m_timecode), 90u);

    // Here the first caption is a valid one at frame 10, so the suffixed lines are met by the
    // lookup and not by readHeader. The request for second 1 must not match the line
    // "00:00:01:00.1".
    TextCaptions v1Lookup("File Format=MacCaption_MCC V1.0\n00:00:00:10\tZ\n" + lines);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(v1Lookup.get()), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsCaption found;
    ZUVCSTimecodeValue asked = tc("00:00:01:00");
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(v1Lookup.get(), &asked, &found),
              ZUVPLUGIN_NOT_FOUND_ERR);

    TextCaptions v2("File Format=MacCaption_MCC V2.0\n" + lines);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(v2.get()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(v2->m_caption.m_field), 1u);
    // The flags are bits: 3 joins data and field, and the 7 below adds the number. A field of 0 is
    // a real value, so m_flags and not m_field tells whether a suffix was present.
    EXPECT_EQ(field(v2->m_caption.m_flags), 3u);
    asked = tc("00:00:02:00");
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(v2.get(), &asked, &found), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(found.m_flags), 7u);
    EXPECT_EQ(field(found.m_field), 0u);
    EXPECT_EQ(field(found.m_number), 42u);
}

TEST(ZUVCSClosedCaptionsMCC, BadCaptionLines) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    // The rows fall into groups. A line whose timecode, suffix or tab has the wrong form ends in
    // NOT_FOUND, even with the right length, as in "00:00:1:000". A well-formed line with a bad
    // payload reports the payload's error: lower-case letters, half a byte or a foreign character.
    // A timecode of the right form but with 61 minutes is illegal, while a semicolon before the
    // frames is accepted at this rate.
    struct Case {
        std::string line;
        ZUVErr err;
    } cases[] = {
        {"00:00:01:00", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:01:00 T52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:1:000\tT52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00-00-01-00\tT52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:01:00.2\tT52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:01:00.1,12345678901234567\tT52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:01:00.1,\tT52S", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:01:00\tt52s", ZUVPLUGIN_INVALID_CHARS_ERR},
        {"00:00:01:00\tT5", ZUVPLUGIN_INVALID_CHARS_ERR},
        {"00:00:01:00\tT52S!", ZUVPLUGIN_INVALID_CHARS_ERR},
        {"00:00:01:00\t" + std::string(29, 'O'), ZUVPLUGIN_BUFFER_FULL_ERR_ERR}, // 29 x 27 bytes
        {"00:00:01:00\t" + std::string(259, 'Z'), ZUVPLUGIN_NOERR},
        {"00:00:01:00\t" + std::string(260, 'Z'), ZUVPLUGIN_BUFFER_FULL_ERR_ERR},
        {"00:00:01:00\tVWXY", ZUVPLUGIN_NOERR},
        {"00:00:01;00\tG", ZUVPLUGIN_NOERR},
        {"00:61:01:00\tG", ZUVPLUGIN_ILLEGAL_TIMECODE_ERR},
    };
    for (const auto &c : cases) {
        // The valid caption at frame 0 satisfies readHeader, so the line under test is first
        // parsed by the lookup and its error is the one returned there. Z stands for a single 00
        // byte, so 259 of them fill a caption and one more overflows it.
        TextCaptions mcc("File Format=MacCaption_MCC V2.0\n00:00:00:00\tZ\n" + c.line + "\n");
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(mcc.get()), ZUVPLUGIN_NOERR);
        ZUVCSClosedCaptionsCaption found;
        ZUVCSTimecodeValue asked = tc("00:00:01:00");
        EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(mcc.get(), &asked, &found), c.err)
            << c.line;
    }
}

TEST(ZUVCSClosedCaptionsMCC, WritesLettersOnlyWhereBytesRemain) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    // A letter is used only if at least one byte follows it, so the last byte is always written as
    // hex digits. Nine bytes of FA 00 00 and then 41 give "I41", but 61 01 FA 00 00 gives
    // "TFAZ00": the group ends the data, so FA is spelled out, the first 00 becomes Z and the last
    // stays "00". FB 80 80 alone stays in hex for the same reason.
    struct Case {
        Bytes data;
        const char *payload;
    } cases[] = {
        {{0xFA, 0, 0, 0xFA, 0, 0, 0xFA, 0, 0, 0x41}, "I41"},
        {{0x61, 0x01, 0xFA, 0x00, 0x00}, "TFAZ00"},
        {{0x61, 0x01, 0x52, 0x96, 0x69, 0xFC, 0x80, 0x80, 0xE1, 0x00, 0x00, 0x07}, "T52SQU07"},
        {{0xFB, 0x80, 0x80}, "FB8080"},
        {{0x00, 0x00}, "Z00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(1, {captionWith("00:00:01:00", c.data)}),
                  std::string("\n00:00:01:00\t") + c.payload);

    // The same caption is used three times: written as version 2 it gives the suffix ".1,7", as
    // version 1 it is refused, and with field 2 it is refused even in version 2. The payload 61 01
    // 00 becomes "T00".
    auto withField = captionWith("01:02:03:04", {0x61, 0x01, 0x00});
    withField.m_flags |= ZUVCSClosedCaptionsCaption_HAS_FIELD | ZUVCSClosedCaptionsCaption_HAS_NUMBER;
    withField.m_field = 1;
    withField.m_number = 7;
    EXPECT_EQ(written(2, {withField}), "\n01:02:03:04.1,7\tT00");

    // Fields cannot be written into a version-1 file, nor fields above 1.
    ZUVCSMemoryStream memory;
    ASSERT_EQ(zuvCSMemoryStream_init(&memory, 64, 64), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsStream out;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_init(&out, &memory.m_genericStream, 0, 1), ZUVPLUGIN_NOERR);
    out.m_version = 1;
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeCaption(&out, &withField), ZUVPLUGIN_INVALID_DATA_ERR);
    out.m_version = 2;
    withField.m_field = 2;
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeCaption(&out, &withField), ZUVPLUGIN_INVALID_DATA_ERR);
    // This stream was opened for writing, so reading a header from it is refused as a wrong
    // parameter.
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(&out), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_free(&out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(memory.m_buffer), nullptr); // the owned byte stream was freed with it
}

TEST(ZUVCSClosedCaptionsMCC, HeaderNamesTheRateAndTheCalendarYear) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    // No captions are passed, so the text is the header alone. The 29.97 drop-frame rate must
    // appear under the name "30DF".
    const std::string text = written(2, {}, true);
    EXPECT_EQ(text.rfind("File Format=MacCaption_MCC V2.0\n", 0), 0u);
    // A row of slashes begins with "//", so readLine skips it as a comment when the file is read
    // back.
    EXPECT_NE(text.find("\n" + std::string(83, '/') + "\n"), std::string::npos);
    EXPECT_NE(text.find("Time Code Rate=[24, 25, 30, 30DF, 50, 60]\n"), std::string::npos);
    EXPECT_NE(
        text.find("\nUUID=UID-1\nCreation Program=Quorvane\nCreation Date=Monday\nCreation Time=10:00:00\n"
                  "Time Code Rate=30DF\n"),
        std::string::npos);

    // 23.98 has no name in the header. The two calls after the first keep this rate and still
    // return PARAM_ERR, so a bad version or a missing program name is reported ahead of the rate.
    // A null UUID, date or time does not count as a wrong parameter.
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2398), ZUVPLUGIN_NOERR);
    ZUVCSMemoryStream memory;
    ASSERT_EQ(zuvCSMemoryStream_init(&memory, 64, 64), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsStream out;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_init(&out, &memory.m_genericStream, 0, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&out, 1, nullptr, "Quorvane", nullptr, nullptr),
              ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&out, 3, nullptr, "Quorvane", nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&out, 1, nullptr, nullptr, nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    zuvCSClosedCaptionsMCCStream_free(&out);

    // 30 December 2024, noon UTC, lies in the first week of 2025: the header's date keeps 2024.
    const double lateDecember = 1735560000.0;
    char *date = nullptr;
    ASSERT_EQ(zuvCSClosedCaptionsPrv_createDateStringForTime("EEEE, MMMM d, yyyy", lateDecember, &date),
              ZUVPLUGIN_NOERR);
    // Only "December 3" is searched for, because the day depends on the time zone used for
    // formatting: noon UTC on the 30th is already the 31st at UTC+13. The year is 2024 in either
    // case.
    EXPECT_NE(std::string(date).find("December 3"), std::string::npos) << date;
    EXPECT_EQ(std::string(date).substr(std::string(date).size() - 6), ", 2024") << date;
    zuvCSString_freeCString(date);
    ASSERT_EQ(zuvCSClosedCaptionsPrv_createDateStringForTime("YYYY", lateDecember, &date), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(date, "2025"); // the week-based year the header must not use
    zuvCSString_freeCString(date);
}

TEST(ZUVCSClosedCaptionsMCC, WrittenFileReadsBackItsPackets) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
    zuv::test::TempFolder folder;
    const std::string path = folder.file("clip.mcc");
    // An 82-byte CDP carrying one 608 pair, wrapped as a 291M packet per caption.
    uint8_t cdp[82];
    uint32_t cdpSize = sizeof cdp;
    const uint8_t pair[2] = {0x94, 0x2C};
    ASSERT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pair, 2, cdp, &cdpSize, 0x0102),
              ZUVPLUGIN_NOERR);

    ZUVCSFileStream file;
    ASSERT_EQ(zuvCSFileStream_init(&file, path.c_str(), "w"), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsStream out;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_init(&out, &file.m_genericStream, 0, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&out, 1, nullptr, "Quorvane", nullptr, nullptr),
              ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsCaption caption;
    for (const char *when : {"10:00:00:00", "10:00:00:01"}) {
        ZUVCSTimecodeValue t = tc(when);
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_initCaptionWithSMPTE334CDP708Packet(&out, &caption, &t, cdp,
                                                                                   cdpSize),
                  ZUVPLUGIN_NOERR);
        // 86 is 3 bytes of packet header, the 82 bytes of the CDP and 1 checksum byte.
        EXPECT_EQ(field(caption.m_byteCount), 86u);
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_writeCaption(&out, &caption), ZUVPLUGIN_NOERR);
    }
    // The writer owns the file stream, so this call closes the file. It has to come before the
    // file is read, or buffered text could still be missing from it.
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_free(&out), ZUVPLUGIN_NOERR);

    const std::string text = zuv::test::readFile(path);
    // The header ends with its rate line, and each caption is written with a newline in front of
    // it. That gives the empty line between the two.
    EXPECT_NE(text.find("\nTime Code Rate=25\n\n10:00:00:00\tT52S"), std::string::npos);
    const size_t uuid = text.find("\nUUID=");
    ASSERT_NE(uuid, std::string::npos);
    // No UUID was passed, so one was generated. The search starts at uuid + 1 to skip the newline
    // that opens the match, and uuid + 6 is the first character after "UUID=", leaving the 36
    // characters of a UUID's text form.
    EXPECT_EQ(text.find('\n', uuid + 1) - (uuid + 6), 36u);
    EXPECT_NE(text.find("\nCreation Date="), std::string::npos);

    ZUVCSFileStream in;
    ASSERT_EQ(zuvCSFileStream_init(&in, path.c_str(), "r"), ZUVPLUGIN_NOERR);
    ZUVCSClosedCaptionsStream reader;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_init(&reader, &in.m_genericStream, 1, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readHeader(&reader), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(reader.m_rate), int32_t(ZUVCSFrameRate25));
    ZUVCSTimecodeValue asked = tc("10:00:00:01");
    ZUVCSClosedCaptionsCaption found;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(&reader, &asked, &found), ZUVPLUGIN_NOERR);
    // After the loop, caption still holds the one written for 10:00:00:01, the same timecode that
    // was looked up.
    EXPECT_EQ(dataOf(found), dataOf(caption));
    uint8_t atom[100];
    // The extracted atom needs 90 bytes: 8 in front of the 82-byte CDP. One byte less must fail,
    // and the size is set again afterwards because the call also writes to it.
    uint32_t atomSize = 89;
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(&reader, &found, 1, atom,
                                                                                  &atomSize),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    atomSize = sizeof atom;
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(&reader, &found, 1, atom,
                                                                                  &atomSize),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(atomSize, 90u);
    EXPECT_EQ(Bytes(atom + 8, atom + 90), Bytes(cdp, cdp + 82));
    ASSERT_EQ(zuvCSClosedCaptionsMCCStream_freeCaption(&reader, &found), ZUVPLUGIN_NOERR);
    // A freed caption no longer has data to extract, so this must fail although found is still in
    // scope.
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(&reader, &found, 1, atom,
                                                                                  &atomSize),
              ZUVPLUGIN_INVALID_DATA_ERR);
    // The packet's count is one byte, so a CDP of 256 bytes cannot be described. The largest, 255,
    // makes a packet of 259 bytes, which is just what a caption holds.
    EXPECT_EQ(
        zuvCSClosedCaptionsMCCStream_initCaptionWithSMPTE334CDP708Packet(&reader, &caption, &asked, cdp, 256),
        ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSClosedCaptionsMCCStream_free(&reader), ZUVPLUGIN_NOERR);
    EXPECT_EQ(field(in.m_file), nullptr);
}

TEST(ZUVCSClosedCaptionsSCC, HandsOutOnePairPerFrame) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate30), ZUVPLUGIN_NOERR);
    TextCaptions scc("Scenarist_SCC V1.0\n\n00:00:10:00\t9420 9420 94ae\n\n00:00:12:00\t942c\n");
    ASSERT_EQ(zuvCSClosedCaptionsSCCStream_readHeader(scc.get()), ZUVPLUGIN_NOERR);
    // Each pair of bytes takes one frame, so three pairs starting at 10:00 cover frames 0 to 2.
    // m_end is the first frame after them, not the last one covered.
    EXPECT_EQ(uint32_t(scc->m_caption.m_end), uint32_t(tc("00:00:10:03")));
    ZUVCSClosedCaptionsCaption found;
    ZUVCSTimecodeValue asked = tc("00:00:10:02");
    ASSERT_EQ(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(scc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(dataOf(found), (Bytes{0x94, 0xAE}));
    // The result is a caption of its own for the requested frame: it holds the third pair only and
    // carries the asked timecode, not that of the line.
    EXPECT_EQ(field(found.m_timecode), asked);
    // The end is exclusive, so frame 3 belongs to no pair. The lookup moves on to the line at
    // second 12 and keeps it for a later request.
    asked = tc("00:00:10:03");
    EXPECT_EQ(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(scc.get(), &asked, &found),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(uint32_t(scc->m_caption.m_timecode), uint32_t(tc("00:00:12:00"))); // the next line was read
    asked = tc("00:00:12:00");
    ASSERT_EQ(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(scc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(dataOf(found), (Bytes{0x94, 0x2C}));
    ASSERT_EQ(zuvCSClosedCaptionsSCCStream_reset(scc.get()), ZUVPLUGIN_NOERR);
    asked = tc("00:00:10:00");
    ASSERT_EQ(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(scc.get(), &asked, &found),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(dataOf(found), (Bytes{0x94, 0x20}));
}

TEST(ZUVCSClosedCaptionsSCC, BadHeaderAndLines) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    TextCaptions notSCC("File Format=MacCaption_MCC V1.0\n00:00:10;00\t9420\n");
    EXPECT_EQ(zuvCSClosedCaptionsSCCStream_readHeader(notSCC.get()), ZUVPLUGIN_INVALID_HEADER_ERR);
    // Hex digits may be lower case here, unlike in MCC payloads. Incomplete or foreign digits are
    // errors, and a space in place of the tab means that the line does not match. 518 digits are
    // 259 bytes and just fit, while 520 are one byte too many. Drop-frame counting skips frames 00
    // and 01 at the start of minute 1, so "00:01:00;00" names no frame.
    struct Case {
        std::string line;
        ZUVErr err;
    } cases[] = {
        {"00:00:10;02\t942", ZUVPLUGIN_INVALID_CHARS_ERR},
        {"00:00:10;02\t94g0", ZUVPLUGIN_INVALID_CHARS_ERR},
        {"00:00:10;02 9420", ZUVPLUGIN_NOT_FOUND_ERR},
        {"00:00:10;02\t" + std::string(520, 'a'), ZUVPLUGIN_BUFFER_FULL_ERR_ERR},
        {"00:00:10;02\t" + std::string(518, 'a'), ZUVPLUGIN_NOERR},
        {"00:01:00;00\t9420", ZUVPLUGIN_ILLEGAL_TIMECODE_ERR}, // a dropped label
    };
    for (const auto &c : cases) {
        // The caption at frame 0 lets readHeader succeed, so each bad line is first met by the
        // lookup.
        TextCaptions scc("Scenarist_SCC V1.0\n00:00:00;00\t8080\n" + c.line + "\n");
        ASSERT_EQ(zuvCSClosedCaptionsSCCStream_readHeader(scc.get()), ZUVPLUGIN_NOERR);
        ZUVCSClosedCaptionsCaption found;
        ZUVCSTimecodeValue asked = tc("00:00:10:02");
        EXPECT_EQ(zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(scc.get(), &asked, &found), c.err)
            << c.line;
    }
}
