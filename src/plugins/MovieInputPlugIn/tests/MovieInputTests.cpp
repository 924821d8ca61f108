// The MovieInputPlugIn bundle loaded by the plug-in engine, on movies made
// here: 25 fps with a sync sample every 5 frames, the same with two edits,
// sound only, user data, and a sample placed outside its file.
#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace zuv::test;
using zuv::media::test::MovieSpec;

namespace {

template <typename P> using Block = SelectorBlock<P>;

// 12800 / 25 = 512. The tests multiply this by a sample number to get the expected display time,
// which holds because the movies have a constant frame rate and no reordering.
constexpr int64_t kFrame = 512; // media units of one frame at 25 fps (time scale 12800)

// Fixture that makes the movies once for the suite and loads a new plug-in instance for each test.
// A test calls open(), then seek() with a frame of the clip, and passes the sample number and
// output time it gets back to fetch().
class MovieInput : public BuiltPlugInTest {
  protected:
    static void SetUpTestSuite() {
        // The path helpers below dereference this pointer, so it must be set before the first path
        // is asked for. The suite owns it and deletes it in TearDownTestSuite().
        movies_ = new TempFolder;
        MovieSpec spec; // 50 frames at 25 fps, a sync sample every 5, no reordering
        spec.gopSize = 5;
        spec.bFrames = 0;
        spec.title = "Morning News";
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(plainPath(), spec, &error)) << error;
        // The edit list goes into a copy, so plain.mov keeps its continuous 50 frames for the
        // tests that count on them.
        copy(plainPath(), editedPath());
        auto movie = zuv::media::Movie::open(plainPath());
        ASSERT_TRUE(movie);
        // An edit mixes two units: its length is in the movie's time scale, its start in media
        // units. The second edit below is 30 * movieFrame long and starts at 20 * 512 = 10240, so
        // the clip has 10 + 30 = 40 frames.
        const int64_t movieFrame = movie->timeScale() / 25;
        // Frames 0-9, then 20-49.
        ASSERT_TRUE(zuv::media::test::setEditList(editedPath(), zuv::media::kMovieMediaVideo,
                                                  {{10 * movieFrame, 0}, {30 * movieFrame, 20 * kFrame}}, &error))
            << error;
        // With the video codec cleared and one audio channel set, the movie has sound but no video
        // track.
        MovieSpec sound = spec;
        sound.videoCodec.clear();
        sound.audioChannels = 1;
        ASSERT_TRUE(zuv::media::test::makeMovie(soundPath(), sound, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete movies_;
        movies_ = nullptr;
    }
    static void copy(const std::string &from, const std::string &to) {
        std::ifstream in(from, std::ios::binary);
        // The output stream is a temporary, closed at the end of this statement, so the copy is
        // complete on disk before setEditList() changes it.
        std::ofstream(to, std::ios::binary) << in.rdbuf();
    }
    static std::string plainPath() { return movies_->file("plain.mov"); }
    static std::string editedPath() { return movies_->file("edited.mov"); }
    static std::string soundPath() { return movies_->file("sound.mov"); }
    static TempFolder *movies_;

    void SetUp() override {
        // Durations in frames count at the core's frame rate.
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
        loadInstance({"MovieInputPlugIn"}, "MovieInputPlugIn");
    }
    void TearDown() override {
        // The base class tears down first, so that a leak reported during its teardown is still
        // seen by the check after it.
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    // Initialises the instance with a path and then starts the session, stopping at the first
    // error. Tests that need to see how each of the two selectors fails call them separately.
    ZUVErr open(const std::string &path) {
        Block<MovieInputInitMovieParams> init;
        init.p.m_filename = path.c_str();
        const ZUVErr err = call(kMovieInputInitMovie, init);
        if (err) return err;
        Block<uint32_t> start;
        return call(kMovieInputStartSession, start);
    }
    // The frame index goes in as a frame of the clip and comes out as the number of the sync
    // sample to read from. Both results are copied out even when the call fails, so check the
    // returned error before using them.
    ZUVErr seek(int64_t frame, int64_t &index, int64_t &outputTime) {
        Block<MovieInputSyncFrameParams> b;
        // The output time starts at -1, which no test expects, so a value the plug-in failed to
        // write would be noticed.
        b.p = {frame, -1};
        const ZUVErr err = call(kMovieInputGetVideoSyncFrame, b);
        index = copyOf(b.p.m_frameIndex);
        outputTime = copyOf(b.p.m_outputTime);
        return err;
    }
    struct Fetched {
        ZUVErr err;
        int64_t index, outputTime, displayTime;
        uint32_t length;
        int32_t flags;
    };
    // Fetches one sample by its number in the media, not in the clip, and gives its data back at
    // once; callers see the length but never the bytes.
    Fetched fetch(int64_t index, int64_t outputTime) {
        // Starting from null lets the check below tell whether the call delivered data that has to
        // be freed.
        MovieInputFrameData data{nullptr, 0};
        Block<MovieInputFrameParams> b;
        b.p.m_frameIndex = index;
        b.p.m_outputTime = outputTime;
        b.p.m_frameData = &data;
        const ZUVErr err = call(kMovieInputGetVideoFrame, b);
        // The values are copied before the data is freed, so the result does not depend on what
        // freeing does to the record.
        Fetched f{err, copyOf(b.p.m_frameIndex), copyOf(b.p.m_outputTime), copyOf(b.p.m_displayTime),
                  copyOf(data.length), copyOf(b.p.m_flags)};
        if (copyOf(data.data)) {
            Block<MovieInputFreeDataParams> free;
            free.p.m_data = &data;
            EXPECT_EQ(call(kMovieInputFreeData, free), ZUVPLUGIN_NOERR);
        }
        return f;
    }
};
TempFolder *MovieInput::movies_ = nullptr;

TEST_F(MovieInput, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "MovieInputPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    // 80 is the size of MovieInputLocals, and the selector sizes match the packed records in the
    // header: 'vigd' has 8 + 5 * 4 = 28 bytes. Changing a record means changing its number here
    // and the static_assert there.
    expectIdentity(&engine.engine, plugIn,
                   {"MovieInputPlugIn", nullptr, ZUV_FOURCC('V', 'I', 'N', 'P'), ZUV_FOURCC('Q', 'M', 'V', 'I'), 0,
                    80, "78C466FB-8FB0-4A57-81EF-EC11D9BDE1BA"},
                   {{kMovieInputStartSession, 0},
                    {kMovieInputGetDescription, 28},
                    {kMovieInputGetVideoSyncFrame, 16},
                    {kMovieInputGetVideoFrame, 72},
                    {kMovieInputFreeData, 8},
                    {kMovieInputInitMovie, 8},
                    {kMovieInputGetMovie, 8},
                    {kMovieInputGetUserData, 12},
                    {kMovieInputGetUserDataAsText, 12},
                    {kMovieInputGetDuration, 12}});
}

TEST_F(MovieInput, DescribesTheMovieAndPositionsOnTheSyncSampleBeforeAFrame) {
    ASSERT_EQ(open(plainPath()), ZUVPLUGIN_NOERR);
    Block<MovieInputDurationParams> duration;
    ASSERT_EQ(call(kMovieInputGetDuration, duration), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(duration.p.m_sampleCount), 50);
    EXPECT_EQ(copyOf(duration.p.m_timeScale), 12800);
    EXPECT_EQ(copyOf(duration.p.m_unitsPerSample), kFrame);

    Block<MovieInputDescriptionParams> description;
    ASSERT_EQ(call(kMovieInputGetDescription, description), ZUVPLUGIN_NOERR);
    ZUVImageDescription *image = copyOf(description.p.m_imageDescription);
    ASSERT_TRUE(image);
    EXPECT_EQ(copyOf(image->cType), ZUV_FOURCC('a', 'v', 'c', '1'));
    EXPECT_EQ(copyOf(image->width), 64);
    EXPECT_EQ(copyOf(image->height), 48);
    EXPECT_EQ(copyOf(image->depth), 24);
    EXPECT_EQ(copyOf(description.p.m_timeScale), 12800);
    EXPECT_EQ(copyOf(description.p.m_duration), 50);
    EXPECT_EQ(copyOf(description.p.m_deliveryFormat), 0);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, image), ZUVPLUGIN_NOERR);

    int64_t index = 0, outputTime = 0;
    // Sync samples lie at 0, 5, 10 and so on, so frame 7 is reached from sample 5, while the
    // output time stays that of the requested frame: 7 * 512 = 3584.
    ASSERT_EQ(seek(7, index, outputTime), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 5) << "the sync sample before frame 7";
    EXPECT_EQ(outputTime, 7 * kFrame);
    // The host reads on from the sync sample.
    for (int64_t i = index; i < 8; ++i) {
        const Fetched f = fetch(i, outputTime);
        ASSERT_EQ(f.err, ZUVPLUGIN_NOERR) << i;
        EXPECT_EQ(f.displayTime, i * kFrame);
        EXPECT_GT(f.length, 0u);
        EXPECT_EQ(f.flags, kMovieInputFrameFlags);
    }
    Block<MovieInputGetMovieParams> movie;
    ASSERT_EQ(call(kMovieInputGetMovie, movie), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(copyOf(movie.p.m_movie));
    EXPECT_EQ(copyOf(movie.p.m_movie)->path(), plainPath());
}

TEST_F(MovieInput, FetchingPastAnEditContinuesAtTheNextEditsSyncSample) {
    ASSERT_EQ(open(editedPath()), ZUVPLUGIN_NOERR);
    int64_t index = 0, outputTime = 0;
    // Frame 12 of the clip is frame 22 of the media.
    ASSERT_EQ(seek(12, index, outputTime), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 20);
    EXPECT_EQ(outputTime, 22 * kFrame);

    // Seeking back makes the first edit current again, which the two fetches below depend on.
    ASSERT_EQ(seek(8, index, outputTime), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 5);
    Fetched f = fetch(9, outputTime);
    ASSERT_EQ(f.err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.index, 9);
    EXPECT_EQ(f.displayTime, 9 * kFrame);
    // Sample 10 is shown at 5120, exactly where the first edit ends. The end is exclusive, so the
    // fetch moves to the second edit and returns its sync sample 20, with the output time replaced
    // by that edit's start.
    f = fetch(10, outputTime); // media frame 10 lies in the skipped part
    ASSERT_EQ(f.err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.index, 20);
    EXPECT_EQ(f.outputTime, 20 * kFrame);
    EXPECT_EQ(f.displayTime, 20 * kFrame);

    // Beyond the last edit: the position fails, and so does fetching until it is set again.
    EXPECT_EQ(seek(40, index, outputTime), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(fetch(20, 0).err, ZUVPLUGIN_PARAM_ERR);
    // Frame 39 is the last of the 40 in the clip: 20 + (39 - 10) = 49 in the media, read from sync
    // sample 45.
    ASSERT_EQ(seek(39, index, outputTime), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 45);
    EXPECT_EQ(fetch(49, outputTime).err, ZUVPLUGIN_NOERR);
    EXPECT_EQ(fetch(50, outputTime).err, ZUVPLUGIN_PARAM_ERR) << "after the last sample";
}

TEST_F(MovieInput, AMovieWithoutVideoFailsTheSession) {
    // The record holds just a pointer into this string, so the string needs a name that outlives
    // the call.
    const std::string sound = soundPath();
    Block<MovieInputInitMovieParams> init;
    init.p.m_filename = sound.c_str();
    EXPECT_EQ(call(kMovieInputInitMovie, init), ZUVPLUGIN_TRACK_NOT_FOUND_ERR);
    Block<uint32_t> start;
    EXPECT_EQ(call(kMovieInputStartSession, start), ZUVPLUGIN_TRACK_NOT_FOUND_ERR);
    init.p.m_filename = nullptr;
    EXPECT_EQ(call(kMovieInputInitMovie, init), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(MovieInput, AFileThatIsNoMovieFailsOnceEvenOffTheMainThread) {
    const std::string text = movies_->file("text.mov");
    std::ofstream(text) << "no movie";
    Block<MovieInputInitMovieParams> init;
    init.p.m_filename = text.c_str();
    EXPECT_EQ(call(kMovieInputInitMovie, init), ZUVPLUGIN_INVALID_MOVIE_ERR);
    Block<uint32_t> start;
    EXPECT_EQ(call(kMovieInputStartSession, start), ZUVPLUGIN_INVALID_MOVIE_ERR);
    // Off the main thread it is tried once more on the main run loop (which
    // this host does not run), then given up.
    ZUVErr offMain = 0;
    // The thread is joined at once, so the parameter block outlives its use and offMain can be
    // read without a race.
    std::thread([&] { offMain = call(kMovieInputStartSession, start); }).join();
    EXPECT_EQ(offMain, ZUVPLUGIN_INVALID_MOVIE_ERR);
}

TEST_F(MovieInput, UserDataIsFoundByType) {
    ASSERT_EQ(open(plainPath()), ZUVPLUGIN_NOERR);
    Block<MovieInputUserDataTextParams> text;
    // The pointer is preset to a non-null value, so a null result further down can come only from
    // the plug-in writing it.
    text.p = {0xA96E616Du, reinterpret_cast<char *>(1)}; // '\xA9nam'
    ASSERT_EQ(call(kMovieInputGetUserDataAsText, text), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(copyOf(text.p.m_text));
    EXPECT_STREQ(copyOf(text.p.m_text), "Morning News");
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, copyOf(text.p.m_text)), ZUVPLUGIN_NOERR);

    text.p = {ZUV_FOURCC('n', 'o', 'n', 'e'), reinterpret_cast<char *>(1)};
    // The two selectors report a missing item differently: the text one returns ZUVPLUGIN_NO_DATA,
    // the raw one below succeeds. Both set the pointer to null.
    EXPECT_EQ(call(kMovieInputGetUserDataAsText, text), ZUVPLUGIN_NO_DATA);
    EXPECT_EQ(copyOf(text.p.m_text), nullptr);

    void *data = reinterpret_cast<void *>(1);
    Block<MovieInputUserDataParams> raw;
    raw.p = {ZUV_FOURCC('n', 'o', 'n', 'e'), &data};
    EXPECT_EQ(call(kMovieInputGetUserData, raw), ZUVPLUGIN_NOERR);
    EXPECT_EQ(data, nullptr);
    raw.p = {0xA96E616Du, &data};
    EXPECT_EQ(call(kMovieInputGetUserData, raw), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(data);
    // In the raw item the text begins 4 bytes in. The 12 characters are compared by length,
    // without relying on a terminating zero.
    EXPECT_EQ(std::memcmp(static_cast<const char *>(data) + 4, "Morning News", 12), 0);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, data), ZUVPLUGIN_NOERR);
}

TEST_F(MovieInput, ASampleOutsideItsFileIsNotRead) {
    const std::string broken = movies_->file("outside.mov");
    std::ifstream in(plainPath(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char stco[] = "stco";
    // Finds the type code of the chunk offset table. Version and flags and then the entry count
    // follow it, 4 bytes each, so the first offset is 12 bytes after the start of the code. It is
    // stored big-endian, hence the loop writes 7F, FF, FF, F0.
    const auto at = std::search(bytes.begin(), bytes.end(), stco, stco + 4) - bytes.begin();
    // The search yields the end of the buffer when nothing matches, which would make the writes
    // below go out of bounds.
    ASSERT_LT(size_t(at), bytes.size());
    // The first chunk's offset: far beyond the end of the file.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(at) + 12 + i] = uint8_t(0x7FFFFFF0u >> (24 - 8 * i));
    std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
    // Opening and seeking still succeed with the bad offset; the error appears once the sample's
    // data is fetched.
    ASSERT_EQ(open(broken), ZUVPLUGIN_NOERR);
    int64_t index = 0, outputTime = 0;
    ASSERT_EQ(seek(0, index, outputTime), ZUVPLUGIN_NOERR);
    EXPECT_EQ(fetch(0, outputTime).err, ZUVPLUGIN_PARAM_ERR);
}

} // namespace
