// The MovieOutputPlugIn bundle loaded by the plug-in engine over simulated
// cards: enumeration by video format, sessions, frames in the card's frame
// file, and the clock (the card's own, or the clock plug-in's).
#include "plugins/MovieClockPlugIn/MovieClockPlugIn.h"
#include "plugins/MovieOutputPlugIn/MovieOutputPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;
using namespace zuv::devices;

namespace {

template <typename P> using Block = SelectorBlock<P>;

// One display mode of a simulated card, 720 by 576 at 25 Hz. The order of the codecs matters,
// because enumDevice judges a mode by its first one.
Value mode(const std::string &name, int id, Value::Array codecs) {
    return Value::Dictionary{{"Name", name},    {"ID", id},           {"Width", 720},
                             {"Height", 576},   {"RefreshRate", 25.0}, {"Codecs", Value(std::move(codecs))}};
}

// Loads the movie output and the clock plug-in and wraps the selector calls, so that a test reads
// as a sequence of host calls. No cards exist until a test calls declare.
class MovieOutput : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        loadInstance({"MovieOutputPlugIn", "MovieClockPlugIn"}, "MovieOutputPlugIn");
        // The one format the tests ask for. Its size and rate agree with the modes built by
        // mode(), so a mode's first codec alone decides whether it matches.
        ASSERT_EQ(zuvCSVideoFormat_matchFormat(720, 576, 720, 576, 2, ZUVCSVideoPixelFormat_2vuy, &pal_),
                  ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // The clock instance handed out by a start belongs to the caller, so it is freed here,
        // while the engine still runs.
        if (clockInstance_) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, clockInstance_), ZUVPLUGIN_NOERR);
        }
        BuiltPlugInTest::TearDown();
        // Checked after the base class has torn down, so that leaks reported during the teardown
        // count as well.
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }
    // Two cards: "AJA" without a clock of its own, whose first mode starts
    // with 'v210' (never offered); "DeckLink" with a clock.
    void declare() {
        Value::Dictionary aja{{"Name", "AJA"},
                              {"Manufacturer", "AjaV"},
                              {"Subtype", "kona"},
                              {"Clock", Value::Dictionary{{"Kind", "none"}}},
                              {"FrameDestination", frames_.file("aja.bin")},
                              {"DisplayModes", Value::Array{mode("AJA PAL 10 Bit", 1, {"v210", "2vuy"}),
                                                            mode("AJA PAL 8 Bit", 2, {"2vuy", "v210"})}}};
        Value::Dictionary deckLink{{"Name", "DeckLink"},
                                   {"Manufacturer", "BMAG"},
                                   {"Subtype", "deck"},
                                   {"Clock", Value::Dictionary{{"Kind", "manual"}, {"TicksPerSecond", 25000},
                                                               {"Start", 1234}}},
                                   {"FrameDestination", frames_.file("decklink.bin")},
                                   {"DisplayModes", Value::Array{mode("PAL", 7, {"2vuy"})}}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        // The cards are read from this file during kMovieOutputBeginEnumDevices, so declare has to
        // come before that call.
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist",
                                          Value::Dictionary{{"Cards", Value::Array{aja, deckLink}}}));
    }
    // Asks for the match at the given index. The id goes in as all ones, so one that was never
    // written cannot pass for a real id.
    ZUVErr enumDevice(int32_t index, uint64_t &id, char *name = nullptr, int32_t size = 0) {
        Block<MovieOutputEnumDeviceParams> b;
        b.p = {int32_t(pal_), index, name, size, ~0ull};
        const ZUVErr err = call(kMovieOutputEnumDevice, b);
        // The record is packed and m_deviceID sits at offset 20, not aligned for 8 bytes; copyOf
        // gives a plain value to compare instead of a reference into the record.
        id = copyOf(b.p.m_deviceID);
        return err;
    }
    // Starts a session in the PAL format. The clock goes in as null and is copied out whatever the
    // result, so a start that fails before writing it gives null.
    ZUVErr start(uint64_t id, ZUVPlugInEntry **clock = nullptr) {
        Block<MovieOutputStartSessionParams> b;
        b.p = {int32_t(pal_), 3, id, nullptr};
        const ZUVErr err = call(kMovieOutputStartSession, b);
        if (clock) *clock = copyOf(b.p.m_clockPlugin);
        return err;
    }
    // For selectors that take no parameters; the block only gives call something to pass.
    ZUVErr simple(uint32_t selector) {
        Block<uint32_t> b;
        return call(selector, b);
    }

    TempRoots roots_; // the card declaration of this test alone
    TempFolder frames_;
    ZUVCSVideoFormat pal_ = 0;
    // Set only when a start returns an instance of the clock plug-in. The movie output's own
    // instance must not be stored here, since TearDown would free it a first time before the base
    // class does.
    ZUVPlugInEntry *clockInstance_ = nullptr;
};

// The numbers are the packed sizes of the locals and of each parameter record, 0 for a selector
// without parameters. Hosts lay out their blocks by them, so a failure here means the binary
// interface has changed.
TEST_F(MovieOutput, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "MovieOutputPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"MovieOutputPlugIn", nullptr, ZUV_FOURCC('V', 'O', 'U', 'T'), ZUV_FOURCC('Q', 'T', 'V', 'O'), 0,
                    124, "CC9A3DBE-207D-11DF-A5C6-002500EE3681"},
                   {{kMovieOutputBeginEnumDevices, 0},
                    {kMovieOutputEnumDevice, 28},
                    {kMovieOutputStartSession, 24},
                    {kMovieOutputPreflightFrame, 12},
                    {kMovieOutputOutputFrame, 12},
                    {kMovieOutputGetTime, 8},
                    {kMovieOutputGetScale, 8}});
}

// The list is empty because declare was not called; the search itself succeeds.
TEST_F(MovieOutput, WithoutCardsThereAreNoDevices) {
    EXPECT_EQ(simple(kMovieOutputBeginEnumDevices), ZUVPLUGIN_NO_VIDEO_DEVICES_ERR);
}

TEST_F(MovieOutput, EnumeratesTheModesThatShowTheFormat) {
    declare();
    uint64_t id = 0;
    EXPECT_EQ(enumDevice(0, id), ZUVPLUGIN_PARAM_ERR) << "before the list is built";
    ASSERT_EQ(simple(kMovieOutputBeginEnumDevices), ZUVPLUGIN_NOERR);
    char name[16] = {};
    ASSERT_EQ(enumDevice(0, id, name, sizeof name), ZUVPLUGIN_NOERR);
    // Index 0 is the first match, not the first mode: the card's mode 0 starts with 'v210', so
    // mode 1 is taken and the id is 0x000100.
    EXPECT_EQ(id, movieOutputDeviceID(0, 1, 0)) << "the mode that starts with 'v210' is skipped";
    EXPECT_STREQ(name, "AJA");
    ASSERT_EQ(enumDevice(1, id, name, sizeof name), ZUVPLUGIN_NOERR);
    // The AJA card has one match, so index 1 goes on to the second card and its id is 0x010000.
    EXPECT_EQ(id, movieOutputDeviceID(1, 0, 0));
    EXPECT_STREQ(name, "DeckLink");
    // "DeckLink" has 8 characters and a buffer of 4 has room for 3 and the terminator.
    EXPECT_EQ(enumDevice(1, id, name, 4), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(id, movieOutputDeviceID(1, 0, 0)) << "the id is written all the same";
    EXPECT_EQ(enumDevice(2, id), ZUVPLUGIN_NO_MORE_DEVICES_ERR);
    Block<MovieOutputEnumDeviceParams> invalid;
    // No video format has this value, so the call fails on the format before it looks at any
    // device.
    invalid.p = {-5, 0, nullptr, 0, 0};
    EXPECT_NE(call(kMovieOutputEnumDevice, invalid), ZUVPLUGIN_NOERR);
    ASSERT_EQ(simple(kMovieOutputEndEnumDevices), ZUVPLUGIN_NOERR);
    EXPECT_EQ(enumDevice(0, id), ZUVPLUGIN_PARAM_ERR) << "after the list is freed";
}

TEST_F(MovieOutput, StartingChecksTheDeviceID) {
    declare();
    EXPECT_EQ(start(0), ZUVPLUGIN_PARAM_ERR) << "no list";
    ASSERT_EQ(simple(kMovieOutputBeginEnumDevices), ZUVPLUGIN_NOERR);
    // Mode 1 of the first card has codecs 0 and 1, so index 2 is the first past the end; the next
    // two lines do the same for modes and devices. A bad component gives a different error from a
    // bad mode or codec.
    EXPECT_EQ(start(movieOutputDeviceID(0, 1, 2)), ZUVPLUGIN_INVALID_VIDEO_MODE_ERR) << "two codecs";
    EXPECT_EQ(start(movieOutputDeviceID(0, 2, 0)), ZUVPLUGIN_INVALID_VIDEO_MODE_ERR) << "two modes";
    EXPECT_EQ(start(movieOutputDeviceID(2, 0, 0)), ZUVPLUGIN_PARAM_ERR) << "two devices";
}

TEST_F(MovieOutput, AnOutputWithoutItsOwnClockHandsOutTheClockPlugIn) {
    declare();
    ASSERT_EQ(simple(kMovieOutputBeginEnumDevices), ZUVPLUGIN_NOERR);
    // Stored in the fixture, which frees it, since ending the session leaves the clock instance
    // alive.
    ASSERT_EQ(start(movieOutputDeviceID(0, 1, 0), &clockInstance_), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(clockInstance_);
    EXPECT_NE(clockInstance_, instance);
    EXPECT_STREQ(clockInstance_->m_desc.m_name, "MovieClockPlugIn");
    Block<MovieClockScaleParams> clockScale;
    ASSERT_EQ(callSelector(&engine.engine, clockInstance_, kMovieClockGetScale, clockScale), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(clockScale.p.m_scale), 1000000) << "a microsecond clock";
    Block<MovieOutputTimeParams> time;
    // The session is running, but its output has no clock, so the movie output refuses both
    // questions and the time has to come from the clock instance.
    EXPECT_EQ(call(kMovieOutputGetTime, time), ZUVPLUGIN_PARAM_ERR);
    Block<MovieOutputScaleParams> scale;
    EXPECT_EQ(call(kMovieOutputGetScale, scale), ZUVPLUGIN_PARAM_ERR);

    // Frames go to the card in the session's codec.
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(720, 576, ZUVPixelFormat_2vuy, &picture), ZUVPixelBufferSuccess);
    {
        // The braces release this lock before outputFrame takes its own on the same buffer.
        media::PixelBufferLock lock(picture);
        std::memset(lock.bytes(), 0x42, ZUVPixelBufferGetDataSize(picture));
    }
    Block<MovieOutputFrameParams> frame;
    // The -1 is a mark: the handler does not write m_framesDropped, so it has to come back
    // unchanged.
    frame.p = {picture, -1};
    EXPECT_EQ(call(kMovieOutputPreflightFrame, frame), ZUVPLUGIN_NOERR);
    EXPECT_EQ(call(kMovieOutputOutputFrame, frame), ZUVPLUGIN_NOERR);
    EXPECT_EQ(call(kMovieOutputOutputFrame, frame), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(frame.p.m_framesDropped), -1) << "never written";
    ZUVPixelBufferRelease(picture);
    // A missing buffer is refused even though the session is running.
    frame.p = {nullptr, 0};
    EXPECT_EQ(call(kMovieOutputOutputFrame, frame), ZUVPLUGIN_PARAM_ERR);
    // The session ends before the frame file is read, so the card's output is closed by then.
    EXPECT_EQ(simple(kMovieOutputEndSession), ZUVPLUGIN_NOERR);

    OutputFrames sent;
    ASSERT_TRUE(readOutputFrames(frames_.file("aja.bin"), sent));
    // Two output calls make two frames; the preflight and the refused call add none.
    EXPECT_EQ(sent.count, 2u);
    EXPECT_EQ(sent.lastHeader.codec, ZUV_FOURCC('2', 'v', 'u', 'y'));
    // A 2vuy pixel takes 2 bytes, so a frame is 720 * 2 * 576 = 829440 bytes.
    ASSERT_EQ(sent.lastPixels.size(), size_t(720 * 2 * 576));
    EXPECT_EQ(sent.lastPixels.front(), 0x42);
}

TEST_F(MovieOutput, AnOutputWithAClockIsItsOwnClockAndASecondStartEndsTheFirst) {
    declare();
    ASSERT_EQ(simple(kMovieOutputBeginEnumDevices), ZUVPLUGIN_NOERR);
    // A local and not clockInstance_, because the clock returned here is the movie output's own
    // instance.
    ZUVPlugInEntry *clock = nullptr;
    ASSERT_EQ(start(movieOutputDeviceID(1, 0, 0), &clock), ZUVPLUGIN_NOERR);
    EXPECT_EQ(clock, instance);
    Block<MovieOutputScaleParams> scale;
    ASSERT_EQ(call(kMovieOutputGetScale, scale), ZUVPLUGIN_NOERR);
    // Scale and time are the TicksPerSecond and Start values that declare gives the card's manual
    // clock.
    EXPECT_EQ(copyOf(scale.p.m_scale), 25000);
    Block<MovieOutputTimeParams> time;
    ASSERT_EQ(call(kMovieOutputGetTime, time), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(time.p.m_time), 1234);

    // Again without an end: the first output is closed and the new one runs.
    ASSERT_EQ(start(movieOutputDeviceID(0, 1, 1), &clockInstance_), ZUVPLUGIN_NOERR);
    EXPECT_EQ(call(kMovieOutputGetTime, time), ZUVPLUGIN_PARAM_ERR) << "the new output has no clock";
    EXPECT_EQ(simple(kMovieOutputEndSession), ZUVPLUGIN_NOERR);
    // The first end has already cleared the output, so the second finds nothing to close.
    EXPECT_EQ(simple(kMovieOutputEndSession), ZUVPLUGIN_NOERR) << "ending twice is harmless";
}

} // namespace
