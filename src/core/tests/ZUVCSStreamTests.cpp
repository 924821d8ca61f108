/*
 * Drives memory, file, pipe and named-pipe streams through the shared zuvCSStream_ calls and
 * checks bytes, positions, sizes and error codes. A test sets up a record on the stack with the
 * init function of its kind, passes it through S to the generic calls, and gives it back with free
 * or close. Order matters in most tests, because a stream has one position that writes, reads and
 * seeks move along. The kinds differ where the shared calls look alike: in how END offsets count,
 * in what a short read returns and in which errors they report. The last test starts a child
 * process to see which descriptors it receives.
 */
#include "core/cs/ZUVCSFileStream.h"
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCSPipeStream.h"
#include "core/cs/ZUVCSTask.h"
#include "core/xpl/xplFiles.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A field of a packed record, by value: the checks cannot bind references to unaligned fields.
template <class T> T field(T value) {
    return value;
}

// Takes a void pointer so that any stream record can be passed without a cast at the call. The
// compiler therefore does not check that the argument is a stream at all.
ZUVCSStream *S(void *stream) {
    return static_cast<ZUVCSStream *>(stream);
}

// Compares raw bytes, padding included, so it holds only when the whole record was zeroed and not
// just its members one by one. A size of 0 counts as cleared.
bool isCleared(const void *record, size_t size) {
    auto *bytes = static_cast<const uint8_t *>(record);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

} // namespace

TEST(ZUVCSStreamBits, ReadsMostSignificantBitFirstAcrossBytes) {
    const uint8_t bytes[] = {0xA5, 0x0F};
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, bytes, sizeof bytes), ZUVPLUGIN_NOERR);
    uint8_t v = 0;
    // The call reports success but moves nothing: the first read below still starts at the top bit
    // of 0xA5.
    EXPECT_EQ(zuvCSStream_skipBits(S(&m), 3), ZUVPLUGIN_NOERR); // before beginReadBits: nothing
    ASSERT_EQ(zuvCSStream_beginReadBits(S(&m)), ZUVPLUGIN_NOERR);
    // 0xA5 is 1010 0101, so the first four bits give 1010, which is 0xA, and the next four give
    // 0101. The bits arrive right-aligned in v.
    ASSERT_EQ(zuvCSStream_readBits(S(&m), 4, &v), ZUVPLUGIN_NOERR);
    EXPECT_EQ(v, 0xA);
    ASSERT_EQ(zuvCSStream_readBits(S(&m), 4, &v), ZUVPLUGIN_NOERR);
    EXPECT_EQ(v, 0x5);
    EXPECT_FALSE(zuvCSStream_isEndOfBits(S(&m)));
    ASSERT_EQ(zuvCSStream_readBits(S(&m), 8, &v), ZUVPLUGIN_NOERR);
    EXPECT_EQ(v, 0x0F);
    // One call delivers 1 to 8 bits, as many as the uint8_t result holds. The count is checked
    // before the data: the 16 bits are already used up here, yet the answer is PARAM_ERR.
    EXPECT_EQ(zuvCSStream_readBits(S(&m), 9, &v), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSStream_readBits(S(&m), 0, &v), ZUVPLUGIN_PARAM_ERR);
    // The data is used up: further bits are refused, never made up.
    EXPECT_TRUE(zuvCSStream_isEndOfBits(S(&m)));
    EXPECT_EQ(zuvCSStream_readBits(S(&m), 1, &v), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    EXPECT_EQ(zuvCSStream_free(S(&m)), ZUVPLUGIN_NOERR);
}

TEST(ZUVCSStreamBits, SkipCrossesBytesAndBitWritingWritesNothing) {
    const uint8_t bytes[] = {0xFF, 0x40, 0x00};
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, bytes, sizeof bytes), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_beginReadBits(S(&m)), ZUVPLUGIN_NOERR);
    // Nine bits are the whole of 0xFF and the top bit of 0x40, which is 0100 0000. The next bit is
    // therefore the single 1 in that byte.
    ASSERT_EQ(zuvCSStream_skipBits(S(&m), 9), ZUVPLUGIN_NOERR);
    uint8_t v = 0;
    ASSERT_EQ(zuvCSStream_readBits(S(&m), 1, &v), ZUVPLUGIN_NOERR);
    EXPECT_EQ(v, 1);
    // 10 of the 24 bits are used, so 14 are left and a skip of 20 has to fail.
    EXPECT_EQ(zuvCSStream_skipBits(S(&m), 20), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    // Starting to write ends the reading of bits, which shows in the generic part of the record as
    // m_readBits going back to 0.
    ASSERT_EQ(zuvCSStream_beginWriteBits(S(&m)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(m.m_genericStream.m_readBits, 0);
    // Writing bits reports success without storing anything, so a caller cannot tell from the
    // result that 0xAB went nowhere.
    EXPECT_EQ(zuvCSStream_writeBits(S(&m), 8, 0xAB), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSStream_endBits(S(&m)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::memcmp(bytes, "\xFF\x40\x00", 3), 0);
    zuvCSStream_free(S(&m));
}

TEST(ZUVCSMemoryStream, GrowsByWholeStepsAndKeepsData) {
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_init(&m, 16, 16), ZUVPLUGIN_NOERR);
    // A running alphabet instead of one repeated letter, so that a byte lost or moved while the
    // buffer grows changes the comparison.
    std::string data(40, 'x');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    uint64_t count = 0;
    ASSERT_EQ(zuvCSStream_writeBytes(S(&m), data.data(), data.size(), &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 40u);
    // The buffer starts at 16 and grows by 16 at a time: 40 bytes do not fit in 32, so it ends at
    // 48. The capacity is not the size, which stays at the 40 bytes written.
    EXPECT_EQ(field(m.m_capacity), 48u);
    uint64_t size = 0;
    ASSERT_EQ(zuvCSStream_getSize(S(&m), &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 40u);
    // Overwriting inside the data keeps the size; reading returns what is there.
    ASSERT_EQ(zuvCSStream_setPosition(S(&m), 2, ZUVCSStreamPosition_START, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_writeBytes(S(&m), "ZZ", 2, &count), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_getSize(S(&m), &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 40u);
    // Makes the same change in the expected text: position 2 and two bytes written cover indexes 2
    // and 3.
    data[2] = data[3] = 'Z';
    void *bytes = nullptr;
    ASSERT_EQ(zuvCSStream_getBytes(S(&m), &bytes, &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(static_cast<char *>(bytes), size), data);
    char back[64];
    // The overwrite left the position at 4, so reading the whole content needs a seek back to the
    // start.
    ASSERT_EQ(zuvCSStream_setPosition(S(&m), 0, ZUVCSStreamPosition_START, nullptr), ZUVPLUGIN_NOERR);
    // Asking for 64 bytes when 40 are left is no error. The call succeeds, and count tells how
    // many bytes of the buffer are valid.
    ASSERT_EQ(zuvCSStream_readBytes(S(&m), back, sizeof back, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(back, count), data);
    int32_t end = 0;
    ASSERT_EQ(zuvCSStream_isEndOfStream(S(&m), &end), ZUVPLUGIN_NOERR);
    EXPECT_EQ(end, 1);
    // Reading at the end also succeeds, with a count of 0. A loop that waits for an error code to
    // stop would not end.
    ASSERT_EQ(zuvCSStream_readBytes(S(&m), back, 4, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(zuvCSStream_free(S(&m)), ZUVPLUGIN_NOERR);
    // Freeing a memory stream zeroes the entire record, which is why the same variable can be
    // tested after the call.
    EXPECT_TRUE(isCleared(&m, sizeof m));
    // A freed stream has no operations left.
    EXPECT_EQ(zuvCSStream_readBytes(S(&m), back, 1, &count), ZUVPLUGIN_PARAM_ERR);
}

TEST(ZUVCSMemoryStream, SeekModesStayInsideTheData) {
    const char data[] = "0123456789";
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, data, 10), ZUVPLUGIN_NOERR);
    // The rows run in order on one stream, so a row starts where the one before it ended. With 10
    // bytes, END counts backwards: offset 3 gives 10 - 3 = 7, and 11 would fall before the start.
    // From 7, CURRENT -2 gives 5, and 6 more would be 11, past the end. Position 10, just behind
    // the last byte, is allowed. INT64_MIN is there because subtracting it from 10 does not fit in
    // an int64_t.
    struct Case {
        int64_t offset;
        uint32_t mode;
        ZUVErr err;
        int64_t position; // afterwards
    } cases[] = {
        {3, ZUVCSStreamPosition_END, ZUVPLUGIN_NOERR, 7},
        {11, ZUVCSStreamPosition_END, ZUVPLUGIN_PARAM_ERR, 7},
        {-2, ZUVCSStreamPosition_CURRENT, ZUVPLUGIN_NOERR, 5},
        {6, ZUVCSStreamPosition_CURRENT, ZUVPLUGIN_PARAM_ERR, 5},
        {10, ZUVCSStreamPosition_START, ZUVPLUGIN_NOERR, 10},
        {-1, ZUVCSStreamPosition_START, ZUVPLUGIN_PARAM_ERR, 10},
        {0, ZUVCSStreamPosition_MAX, ZUVPLUGIN_PARAM_ERR, 10},
        {INT64_MIN, ZUVCSStreamPosition_END, ZUVPLUGIN_PARAM_ERR, 10},
    };
    for (const auto &c : cases) {
        int64_t position = -5;
        EXPECT_EQ(zuvCSStream_setPosition(S(&m), c.offset, c.mode, &position), c.err)
            << c.offset << "/" << c.mode;
        // A move by 0 from the current place reports the position without changing it. After a
        // refused seek this proves that the old position was kept.
        ASSERT_EQ(zuvCSStream_setPosition(S(&m), 0, ZUVCSStreamPosition_CURRENT, &position), ZUVPLUGIN_NOERR);
        EXPECT_EQ(position, c.position) << c.offset << "/" << c.mode;
    }
    zuvCSStream_free(S(&m));
}

TEST(ZUVCSMemoryStream, RefusesBadSizesAndWritesBeyondCallerBytes) {
    ZUVCSMemoryStream m;
#ifdef NDEBUG
    EXPECT_EQ(zuvCSMemoryStream_init(&m, 0, 16), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSMemoryStream_init(&m, 16, 0), ZUVPLUGIN_PARAM_ERR);
#else
    // Without NDEBUG a zero size stops the process in an assertion, and with it the call returns
    // PARAM_ERR. EXPECT_DEATH matches the text of the assertion, so rewording the condition in the
    // stream code breaks these lines.
    EXPECT_DEATH(zuvCSMemoryStream_init(&m, 0, 16), "initialSize > 0");
    EXPECT_DEATH(zuvCSMemoryStream_init(&m, 16, 0), "growSize > 0");
#endif
    // The stream works directly on this array and makes no copy, so writes show up in data. The
    // array has to outlive the stream.
    char data[4] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, data, sizeof data), ZUVPLUGIN_NOERR);
    uint64_t count = 0;
    ASSERT_EQ(zuvCSStream_writeBytes(S(&m), "XY", 2, &count), ZUVPLUGIN_NOERR);
    // Two of the four bytes are taken, and three more would end at 5. The caller's bytes cannot
    // grow, and the write is refused as a whole: "cd" stays, with no partial "12".
    EXPECT_EQ(zuvCSStream_writeBytes(S(&m), "123", 3, &count), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(std::string(data, 4), "XYcd");
    zuvCSStream_free(S(&m));
}

TEST(ZUVCSStreamStrings, LengthPrefixedTextRoundTrip) {
    ZUVCSMemoryStream m;
    ASSERT_EQ(zuvCSMemoryStream_init(&m, 8, 8), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_writeUTF8String(S(&m), "abc"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_writeUTF8String(S(&m), nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_writeUTF8String(S(&m), "abc"), ZUVPLUGIN_NOERR);
    void *bytes = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(zuvCSStream_getBytes(S(&m), &bytes, &size), ZUVPLUGIN_NOERR);
    // A text is stored as an eight-byte length and its characters, without a terminator. A null
    // text takes the eight bytes alone, so the second "abc" starts at offset 8 + 3 + 8 = 19.
    ASSERT_EQ(size, 8u + 3u + 8u + 8u + 3u);
    uint64_t length = 0;
    // Copies the length in the byte order of the machine, so the stored form is the native one.
    std::memcpy(&length, bytes, 8);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(static_cast<char *>(bytes) + 8, "abc", 3), 0);

    ASSERT_EQ(zuvCSStream_setPosition(S(&m), 0, ZUVCSStreamPosition_START, nullptr), ZUVPLUGIN_NOERR);
    char *text = nullptr;
    ASSERT_EQ(zuvCSStream_readUTF8String(S(&m), &text), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "abc");
    // A text handed out by readUTF8String is given back through the stream. Null is refused here,
    // although reading may produce it, so callers check before they free.
    EXPECT_EQ(zuvCSStream_freeUTF8String(S(&m), text), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSStream_freeUTF8String(S(&m), nullptr), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(zuvCSStream_readUTF8String(S(&m), &text), ZUVPLUGIN_NOERR);
    // A null text comes back as null and not as an empty string.
    EXPECT_EQ(text, nullptr);
    char small[4], buffer[5];
    // The buffer must be larger than the text with its terminator: "abc" needs 4 bytes, yet a size
    // of 4 is refused and 5 is accepted. The length reported below counts the terminator too.
    EXPECT_EQ(zuvCSStream_readUTF8StringToBuffer(S(&m), small, sizeof small, &length), ZUVPLUGIN_PARAM_ERR);
    // Eleven bytes before the end, 8 of length and 3 of text, is the start of the last string,
    // wherever the refused call left the position.
    ASSERT_EQ(zuvCSStream_setPosition(S(&m), 11, ZUVCSStreamPosition_END, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_readUTF8StringToBuffer(S(&m), buffer, sizeof buffer, &length), ZUVPLUGIN_NOERR);
    EXPECT_EQ(length, 4u);
    EXPECT_STREQ(buffer, "abc");
    zuvCSStream_free(S(&m));
}

TEST(ZUVCSStreamStrings, LengthsBeyondTheDataFail) {
    // A stored length that promises more than there is, and one that cannot be allocated.
    for (uint64_t claimed : {uint64_t(5), uint64_t(8) << 20, uint64_t(UINT64_MAX)}) {
        // Eight bytes of length and two of text, so even the smallest claim, 5, is three bytes too
        // many. For UINT64_MAX, adding one byte for a terminator would wrap round to 0.
        uint8_t bytes[10];
        std::memcpy(bytes, &claimed, 8);
        bytes[8] = 'a';
        bytes[9] = 'b';
        ZUVCSMemoryStream m;
        ASSERT_EQ(zuvCSMemoryStream_initWithBytes(&m, bytes, sizeof bytes), ZUVPLUGIN_NOERR);
        char *text = nullptr;
        EXPECT_EQ(zuvCSStream_readUTF8String(S(&m), &text), ZUVPLUGIN_FILE_READ_ERR) << claimed;
        EXPECT_EQ(text, nullptr) << "nothing is allocated or handed out for a length beyond the data";
        if (text) zuvCSStream_freeUTF8String(S(&m), text);
        // The failed read may have moved past the length, so the second way of reading starts
        // again from the front.
        zuvCSStream_setPosition(S(&m), 0, ZUVCSStreamPosition_START, nullptr);
        char buffer[16];
        uint64_t length = 0;
        // Any failure will do, as the claims can fail for different reasons: a text of 5 would fit
        // in the 16 bytes and lacks only data, while the others are also too large for the buffer.
        EXPECT_TRUE(ZUV_FAILED(zuvCSStream_readUTF8StringToBuffer(S(&m), buffer, sizeof buffer, &length)));
        zuvCSStream_free(S(&m));
    }
}

TEST(ZUVCSFileStream, ReadsWritesSizesAndTruncatesOnRewrite) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("captions.bin");
    ZUVCSFileStream f;
    EXPECT_EQ(zuvCSFileStream_init(&f, folder.file("missing/x").c_str(), "r"),
              ZUVPLUGIN_INVALID_FILENAME_ERR);
    ASSERT_TRUE(zuv::test::writeFile(path, "an older and much longer content"));
    // "w+" empties the file on opening and allows reading as well. The old content is longer than
    // "hello", so a file that was not emptied would show in the size and in the final text.
    ASSERT_EQ(zuvCSFileStream_init(&f, path.c_str(), "w+"), ZUVPLUGIN_NOERR);
    uint64_t count = 0, size = 0;
    ASSERT_EQ(zuvCSStream_writeBytes(S(&f), "hello", 5, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 5u);
    // Asked straight after the write, with no flush in between, so the size has to include bytes
    // just written. It must also leave the position alone, since the stream is still expected to
    // be at its end.
    ASSERT_EQ(zuvCSStream_getSize(S(&f), &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 5u);
    int32_t end = 0;
    ASSERT_EQ(zuvCSStream_isEndOfStream(S(&f), &end), ZUVPLUGIN_NOERR);
    EXPECT_EQ(end, 1);
    int64_t position = 0;
    // For files an END offset is added to the size, as with fseek: 5 - 2 = 3. Memory streams
    // subtract it, so the same place there takes a positive 2.
    ASSERT_EQ(zuvCSStream_setPosition(S(&f), -2, ZUVCSStreamPosition_END, &position), ZUVPLUGIN_NOERR);
    EXPECT_EQ(position, 3);
    char buffer[8] = {};
    // A block running past the end counts as nothing read.
    ASSERT_EQ(zuvCSStream_readBytes(S(&f), buffer, 3, &count), ZUVPLUGIN_NOERR);
    // Two bytes are left at position 3 and three were asked for. A memory stream would hand over
    // the two; here the count is 0.
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(zuvCSStream_setPosition(S(&f), 1, ZUVCSStreamPosition_START, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSStream_readBytes(S(&f), buffer, 3, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer, count), "ell");
    // The last read left the position at 4, yet the whole file is returned from its start. The
    // bytes belong to the caller until freeBytes.
    void *bytes = nullptr;
    ASSERT_EQ(zuvCSStream_getBytes(S(&f), &bytes, &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(static_cast<char *>(bytes), size), "hello");
    EXPECT_EQ(zuvCSStream_freeBytes(S(&f), bytes), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSStream_setPosition(S(&f), 0, 7, nullptr), ZUVPLUGIN_PARAM_ERR);
    // Closing clears the record as free does for the other kinds. The file is read back only
    // afterwards, when buffered data must have reached it.
    EXPECT_EQ(zuvCSStream_close(S(&f)), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(isCleared(&f, sizeof f));
    EXPECT_EQ(zuv::test::readFile(path), "hello");
}

TEST(ZUVCSPipeStream, LoopsBackAndRefusesSeeking) {
    ZUVCSPipeStream p;
    ASSERT_EQ(zuvCSPipeStream_init(&p), ZUVPLUGIN_NOERR);
    uint64_t count = 0, size = 0;
    // One thread plays both ends. This works because five bytes fit in the buffer of the pipe, so
    // the write does not wait for a reader.
    ASSERT_EQ(zuvCSStream_writeBytes(S(&p), "cc608", 5, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 5u);
    char buffer[8];
    // Asks for 8 bytes and gets the 5 that are there. Nothing else writes to this pipe, so a read
    // that waited for a full buffer would hang the test.
    ASSERT_EQ(zuvCSStream_readBytes(S(&p), buffer, sizeof buffer, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer, count), "cc608");
    EXPECT_EQ(zuvCSStream_getSize(S(&p), &size), ZUVPLUGIN_PIPE_ERR);
    EXPECT_EQ(zuvCSStream_setPosition(S(&p), 0, 0, nullptr), ZUVPLUGIN_PIPE_ERR);
    // Starts at 1 so that the 0 must come from the call. An empty pipe is not at its end, as more
    // may still be written.
    int32_t end = 1;
    ASSERT_EQ(zuvCSStream_isEndOfStream(S(&p), &end), ZUVPLUGIN_NOERR);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(zuvCSStream_free(S(&p)), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(isCleared(&p, sizeof p));
#ifdef NDEBUG
    EXPECT_EQ(zuvCSPipeStream_initWithPipes(&p, 0, 5), ZUVPLUGIN_PARAM_ERR);
#else
    EXPECT_DEATH(zuvCSPipeStream_initWithPipes(&p, 0, 5), "readPipe > 0");
#endif
}

TEST(ZUVCSNamedPipeStream, CreatesCarriesAndRemovesTheFifo) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("commands");
    ZUVCSNamedPipeStream reader, writer;
    // Without the CREATE flag a missing FIFO is an error and is not made on the way.
    EXPECT_EQ(zuvCSNamedPipeStream_init(&reader, path.c_str(), ZUVCSNamedPipe_READ), ZUVPLUGIN_FAILED_ERR);
    // Non-blocking reader first, so that the writer's open finds it.
    ASSERT_EQ(zuvCSNamedPipeStream_init(&reader, path.c_str(),
                                        ZUVCSNamedPipe_READ | ZUVCSNamedPipe_NONBLOCKING |
                                            ZUVCSNamedPipe_CREATE | ZUVCSNamedPipe_REMOVE),
              ZUVPLUGIN_NOERR);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A blocking open for writing waits until someone has the FIFO open for reading. The reader
    // above already does, so this returns at once in a single thread.
    ASSERT_EQ(zuvCSNamedPipeStream_init(&writer, path.c_str(), ZUVCSNamedPipe_WRITE), ZUVPLUGIN_NOERR);
    uint64_t count = 0, size = 0;
    ASSERT_EQ(zuvCSStream_writeBytes(S(&writer), "next", 4, &count), ZUVPLUGIN_NOERR);
    char buffer[8];
    ASSERT_EQ(zuvCSStream_readBytes(S(&reader), buffer, sizeof buffer, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer, count), "next");
    EXPECT_EQ(zuvCSStream_getSize(S(&reader), &size), ZUVPLUGIN_UNKNOWN_ERR);
    EXPECT_EQ(zuvCSStream_free(S(&writer)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSStream_free(S(&reader)), ZUVPLUGIN_NOERR);
    // This kind leaves -1 in the record instead of clearing it, as 0 is itself a valid descriptor
    // number. That is why isCleared is not used here.
    EXPECT_EQ(field(reader.m_fd), -1);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    // A non-blocking writer with no reader cannot open.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The FIFO exists this time, made by hand because the reader removed the first one. The failed
    // open is still reported as a bad filename.
    EXPECT_EQ(
        zuvCSNamedPipeStream_init(&writer, path.c_str(), ZUVCSNamedPipe_WRITE | ZUVCSNamedPipe_NONBLOCKING),
        ZUVPLUGIN_INVALID_FILENAME_ERR);
}

// What a descriptor of this process refers to ("pipe:[123]", a path).
static std::string descriptorTarget(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so the text is built from the returned length. A failed call
    // gives an empty string.
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Notes what the open descriptors refer to, lets a child list its own descriptors, and looks for
// the same targets there. Targets are compared because a number may stand for something else in
// the child.
TEST(ZUVCSStreams, ChildProcessesInheritNoneOfTheStreamsDescriptors) {
    zuv::test::TempFolder folder;
    ZUVCSPipeStream pipeStream;
    ASSERT_EQ(zuvCSPipeStream_init(&pipeStream), ZUVPLUGIN_NOERR);
    ZUVCSNamedPipeStream named;
    ASSERT_EQ(zuvCSNamedPipeStream_init(&named, folder.file("fifo").c_str(),
                                        ZUVCSNamedPipe_READ | ZUVCSNamedPipe_CREATE | ZUVCSNamedPipe_NONBLOCKING),
              ZUVPLUGIN_NOERR);
    ZUVCSFileStream file;
    ASSERT_EQ(zuvCSFileStream_init(&file, folder.file("stream.bin").c_str(), "w"), ZUVPLUGIN_NOERR);
    xplFile *captions = xpl_fopen(folder.file("captions.scc").c_str(), "w");
    ASSERT_NE(captions, nullptr);

    int32_t readPipe, writePipe, namedFd;
    // The members are copied out as bytes because the records are packed and the members may be
    // unaligned.
    std::memcpy(&readPipe, &pipeStream.m_readPipe, sizeof readPipe);
    std::memcpy(&writePipe, &pipeStream.m_writePipe, sizeof writePipe);
    std::memcpy(&namedFd, &named.m_fd, sizeof namedFd);
    FILE *streamFile;
    std::memcpy(&streamFile, &file.m_file, sizeof streamFile);
    std::vector<std::string> ours;
    for (int fd : {readPipe, writePipe, namedFd, fileno(streamFile), fileno(reinterpret_cast<FILE *>(captions))})
        ours.push_back(descriptorTarget(fd));
    // With an empty target the search below would look for "> " alone, which occurs in every link
    // line of the listing.
    for (const auto &target : ours) ASSERT_FALSE(target.empty());

    const std::string listingPath = folder.file("fds.txt");
    // /proc/self is resolved by ls itself, so the listing shows the descriptors of the child and
    // not those of the test. The null ends the argument list.
    const char *args[] = {"-l", "/proc/self/fd", nullptr};
    ZUVCSTask *task = nullptr;
    ASSERT_EQ(zuvCSTask_create(&task, "/bin/ls", args), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_setStdOutFile(task, listingPath.c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTask_launch(task), ZUVPLUGIN_NOERR);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
    const std::string listing = zuv::test::readFile(listingPath);
    // The child's own standard output must be listed. Otherwise an empty listing would pass the
    // checks below without proving anything.
    ASSERT_NE(listing.find(" 1 -> "), std::string::npos) << listing;
    for (const auto &target : ours) EXPECT_EQ(listing.find("> " + target), std::string::npos) << target << "\n" << listing;

    xpl_fclose(captions);
    zuvCSStream_free(S(&file));
    zuvCSStream_free(S(&named));
    zuvCSStream_free(S(&pipeStream));
}
