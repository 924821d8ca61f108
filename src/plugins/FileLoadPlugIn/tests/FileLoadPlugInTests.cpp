// The FileLoadPlugIn bundle through the plug-in engine, with a recording
// observer instance receiving its announcements.
#include "plugins/FileLoadPlugIn/FileLoadPlugIn.h"
#include "plugins/common/tests/observer/RecordingObserverTestSupport.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace zuv::test;
using namespace std::string_literals;

namespace {

// The fixture gives each test a loaded plug-in instance, a temporary folder and small wrappers
// that fill a parameter block, call a selector and turn the answer into a std::string. Most tests
// write a file, read it through the plug-in and compare what the instance hands out; the others
// check refusals and the number of blocks the instance holds. The recording observer has to be
// installed before an instance loads, and the leak check in TearDown runs after the base class has
// torn down, so it covers every test here.
class FileLoad : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        installRecordingObserver(engine);
        loadInstance({"FileLoadPlugIn"}, "FileLoadPlugIn");
    }
    void TearDown() override {
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    std::string file(const std::string &name, const std::string &bytes) {
        const std::string path = files.file(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    ZUVErr read(const char *path) {
        SelectorBlock<FileLoadReadParams> b;
        b.p.m_filename = path;
        return call(kFileLoadReadFile, b);
    }
    ZUVErr read(const std::string &path) { return read(path.c_str()); }
    // The loaded bytes, through 'frgd'.
    std::string data() {
        SelectorBlock<FileLoadDataParams> b;
        EXPECT_EQ(call(kFileLoadGetData, b), ZUVPLUGIN_NOERR);
        const void *bytes = copyOf(b.p.m_data);
        return bytes ? std::string(static_cast<const char *>(bytes), size_t(copyOf(b.p.m_dataSize))) : "(none)";
    }
    // Returns the status and puts the converted text, or "(null)", in out. A text that came back
    // belongs to the caller and is freed here against the instance; one left behind would count
    // against the leak check in TearDown.
    ZUVErr converted(int32_t encoding, std::string &out) {
        SelectorBlock<FileLoadEncodingParams> b;
        // The result pointer starts as a non-null dummy, so a failing call gives "(null)" only if
        // the plug-in itself clears the field.
        b.p = {encoding, reinterpret_cast<char *>(0x1)};
        const ZUVErr err = call(kFileLoadGetDataAsStringWithEncoding, b);
        char *text = copyOf(b.p.m_string);
        out = text ? text : "(null)";
        if (text) {
            EXPECT_EQ(ZUVPlugInEngine_memFree(instance, text), ZUVPLUGIN_NOERR);
        }
        return err;
    }

    TempFolder files;
};

TEST_F(FileLoad, DescribesItselfWithItsBlockSizes) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "FileLoadPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"FileLoadPlugIn", nullptr, ZUV_FOURCC('F', 'I', 'L', 'E'), ZUV_FOURCC('R', 'E', 'A', 'D'), 0,
                    uint32_t(sizeof(FileLoadLocals)), "DDFBB2E3-5161-4BD2-BC83-82BD618AB4A4"},
                   {{kFileLoadSetObserver, 8},
                    {kFileLoadReadFile, 8},
                    {kFileLoadGetData, 12},
                    {kFileLoadGetDataAsString, 8},
                    {kFileLoadGetDataAsStringWithEncoding, 12}});
}

TEST_F(FileLoad, AnnouncesTheLoadedBytesAndAnswersWithTheObserversStatus) {
    RecordingLog *observer = newRecordingObserver(&engine.engine);
    SelectorBlock<FileLoadObserverParams> none;
    // The block was never filled in, so its observer is null and the selector refuses it.
    EXPECT_EQ(call(kFileLoadSetObserver, none), ZUVPLUGIN_PARAM_ERR);
    SelectorBlock<FileLoadObserverParams> set;
    set.p.m_observer = observer->instance;
    ASSERT_EQ(call(kFileLoadSetObserver, set), ZUVPLUGIN_NOERR);

    ASSERT_EQ(read(file("a.txt", "hello")), ZUVPLUGIN_NOERR);
    SelectorBlock<FileLoadDataParams> loaded;
    ASSERT_EQ(call(kFileLoadGetData, loaded), ZUVPLUGIN_NOERR);
    ASSERT_EQ(observer->calls.size(), 1u);
    const RecordedCall &c = observer->calls[0];
    EXPECT_EQ(c.selector, kFileLoadBufferLoaded);
    EXPECT_EQ(c.caller, instance);
    // The offsets follow the packed FileLoadBufferParams: reserved pointer at 0, data pointer at
    // 8, size at 16. "hello" gives a size of 5; the zero bytes after it are not counted.
    EXPECT_EQ(c.param<void *>(0), nullptr);
    EXPECT_EQ(c.param<void *>(8), copyOf(loaded.p.m_data));
    EXPECT_EQ(c.param<int32_t>(16), 5);

    // The announcement goes out after the bytes are stored, so a failing observer changes the
    // status of the read but not the loaded data.
    setRecordingAnswer(&engine.engine, observer, ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(read(file("b.txt", "world")), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(data(), "world");
}

TEST_F(FileLoad, TextOfAThreeByteFileIsFollowedByZeroBytes) {
    ASSERT_EQ(read(file("three", "abc")), ZUVPLUGIN_NOERR);
    SelectorBlock<FileLoadStringParams> b;
    ASSERT_EQ(call(kFileLoadGetDataAsString, b), ZUVPLUGIN_NOERR);
    const char *text = copyOf(b.p.m_string);
    ASSERT_NE(text, nullptr);
    // Five bytes are compared, the three of the file and the two zero bytes the plug-in puts
    // behind them. The s suffix keeps the embedded zeros in the expected string.
    EXPECT_EQ(std::string(text, 5), "abc\0\0"s);
}

TEST_F(FileLoad, AFailedReadLeavesTheEarlierBytes) {
    const std::string huge = files.file("huge");
    ASSERT_TRUE(writeFile(huge, ""));
    // kFileLoadMaxSize is a 64-bit constant, so adding 1 gives 2147483648 without overflow, one
    // byte more than the plug-in accepts.
    ASSERT_EQ(truncate(huge.c_str(), kFileLoadMaxSize + 1), 0); // sparse: nothing is written
    struct Case {
        const char *name;
        const char *path;
        ZUVErr expected;
    };
    // These strings must outlive the loop, because the cases keep only their c_str() pointers.
    const std::string empty = file("empty", ""), missing = files.file("missing");
    const Case cases[] = {
        {"empty file", empty.c_str(), ZUVPLUGIN_FILE_READ_ERR},
        {"file too large for the count", huge.c_str(), ZUVPLUGIN_FILE_READ_ERR},
        {"missing file", missing.c_str(), ZUVPLUGIN_INVALID_FILENAME_ERR},
        {"no name", nullptr, ZUVPLUGIN_PARAM_ERR},
    };
    ASSERT_EQ(read(file("first", "earlier")), ZUVPLUGIN_NOERR);
    for (const Case &c : cases) {
        EXPECT_EQ(read(c.path), c.expected) << c.name;
        EXPECT_EQ(data(), "earlier") << c.name;
    }
    // One block is left, the buffer of "earlier": the four failed reads neither replaced it nor
    // left one of their own.
    EXPECT_EQ(copyOf(instance->m_memory.m_count), 1u);
}

TEST_F(FileLoad, TwoReadsLeaveOneBuffer) {
    ASSERT_EQ(read(file("one", "first file")), ZUVPLUGIN_NOERR);
    ASSERT_EQ(read(file("two", "second")), ZUVPLUGIN_NOERR);
    EXPECT_EQ(data(), "second");
    EXPECT_EQ(copyOf(instance->m_memory.m_count), 1u);
}

TEST_F(FileLoad, NothingIsHandedOutBeforeARead) {
    SelectorBlock<FileLoadDataParams> data;
    EXPECT_EQ(call(kFileLoadGetData, data), ZUVPLUGIN_PARAM_ERR);
    SelectorBlock<FileLoadStringParams> text;
    EXPECT_EQ(call(kFileLoadGetDataAsString, text), ZUVPLUGIN_PARAM_ERR);
    std::string out;
    EXPECT_EQ(converted(2, out), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(out, "(null)");
}

// Each file holds "hé" in one encoding, without a terminator: the conversion
// reads exactly the loaded bytes (AddressSanitizer watches the UTF-32 ones,
// whose terminator would be four bytes).
TEST_F(FileLoad, ConvertsTheLoadedBytesFromEachEncoding) {
    struct Case {
        int32_t encoding;
        std::string bytes;
    };
    // The letter é is U+00E9: C3 A9 in UTF-8, 00 E9 or E9 00 in two-byte units, and a lone E9 in
    // the one-byte encoding 7. Encoding 0 gets plain "he".
    const Case cases[] = {
        {0, "he"},
        {1, "h\xC3\xA9"},
        {2, "h\xC3\xA9"},
        {3, "\0h\0\xE9"s},
        {4, "h\0\xE9\0"s},
        {5, "\0\0\0h\0\0\0\xE9"s},
        {6, "h\0\0\0\xE9\0\0\0"s},
        {7, "h\xE9"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(read(file("text" + std::to_string(c.encoding), c.bytes)), ZUVPLUGIN_NOERR);
        std::string out;
        EXPECT_EQ(converted(c.encoding, out), ZUVPLUGIN_NOERR) << c.encoding;
        EXPECT_EQ(out, c.encoding == 0 ? "he" : "h\xC3\xA9") << c.encoding;
    }
    for (int32_t encoding : {8, -1}) {
        std::string out;
        EXPECT_EQ(converted(encoding, out), ZUVPLUGIN_PARAM_ERR) << encoding;
        EXPECT_EQ(out, "(null)") << encoding;
    }
    // bytes that are no text of the encoding: the conversion's status, no result
    ASSERT_EQ(read(file("odd", "abc")), ZUVPLUGIN_NOERR);
    std::string out;
    // Encoding 6 uses four-byte units, and the three bytes of "abc" do not fill one.
    EXPECT_NE(converted(6, out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "(null)");
}

} // namespace
