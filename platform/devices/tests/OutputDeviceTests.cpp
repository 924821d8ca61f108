// Simulated video output devices: enumeration, display-mode list, instances,
// clocks, frames with their caption records in files and named pipes.
#include "platform/media/ZUVAtomContainer.h"
#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zuv;
using namespace zuv::devices;

namespace {

// The codec array is moved into one nested Value. The names handed in are four characters each,
// hence the space that ends "raw ".
Value modeEntry(const std::string &name, int id, int w, int h, double rate, Value::Array codecs) {
    return Value::Dictionary{{"Name", name}, {"ID", id},           {"Width", w},
                             {"Height", h},  {"RefreshRate", rate}, {"Codecs", Value(std::move(codecs))}};
}

// A test calls declare before openTiny: the card, its clock and its frame destination come from
// the property list that declare writes, and a later declare shows in the instances opened after
// it.
class OutputDevices : public ::testing::Test {
  protected:
    // Writes two cards, replacing the list of an earlier call. A negative limit leaves
    // FrameDestinationLimit out altogether, and the entries of more are set last, so they win over
    // a key of the same name. The ASSERT inside returns from this helper only, not from the
    // calling test.
    void declare(Value::Dictionary clock, const std::string &destination = "", int64_t limit = -1,
                 const Value::Dictionary &more = {}) {
        Value::Dictionary aja{{"Name", "AJA"},
                              {"Manufacturer", "AjaV"},
                              {"Subtype", "kona"},
                              {"Clock", Value(std::move(clock))},
                              {"FrameDestination", destination},
                              {"DisplayModes",
                               Value::Array{modeEntry("AJA 1080i 29.97 8 Bit", 4, 1920, 1080, 29.97, {"2vuy"}),
                                            modeEntry("AJA tiny 8 Bit", 5, 4, 2, 25, {"2vuy", "raw ", "xxxx"})}}};
        if (limit >= 0) aja["FrameDestinationLimit"] = limit;
        for (const auto &[key, value] : more)
            aja[key] = value;
        // The second card has neither a subtype nor display modes, which gives the tests a card
        // with an empty mode list.
        Value::Dictionary other{{"Name", "Blackmagic Intensity"}, {"Manufacturer", "BMAG"}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist",
                                          Value::Dictionary{{"Cards", Value::Array{aja, other}}}));
    }
    // Picks mode 5, 4 by 2 pixels at 25 frames a second, so a '2vuy' frame is 4 * 2 * 2 = 16
    // bytes. It uses EXPECT because a fatal gtest assertion can't stand in a function that returns
    // a value; the result is null when no card opens.
    std::unique_ptr<OutputDeviceInstance> openTiny() {
        auto instance = OutputDevice::openDefault(kOutputDeviceType, 0x6B6F6E61 /* 'kona' */);
        EXPECT_TRUE(instance);
        if (instance) {
            EXPECT_EQ(instance->setDisplayMode(5), kOutputDeviceNoErr);
        }
        return instance;
    }
    test::TempRoots roots;
    test::TempFolder folder;
};

// The callback is a plain function with a context pointer, so fill is static and finds its counter
// through the context. The running call number goes into data[1], which lets a caption read from
// the file show which call filled it.
struct CaptionCounter {
    int calls = 0;
    static void fill(CaptionRecord *record, void *context) {
        auto *self = static_cast<CaptionCounter *>(context);
        ++self->calls;
        record->bUseCC = 1;
        record->type = 0x63363038; // 'c608'
        record->dataSize = 2;
        record->data[0] = 0x94;
        record->data[1] = uint8_t(self->calls);
    }
};

} // namespace

// With no call to declare there is no property list, and that counts as no cards.
TEST_F(OutputDevices, WithoutDeclarationThereAreNone) { EXPECT_TRUE(OutputDevice::find({}).empty()); }

TEST_F(OutputDevices, DescribeThemselvesAndTheirDisplayModes) {
    declare({});
    auto all = OutputDevice::find({});
    ASSERT_EQ(all.size(), 2u);
    // Fields left at their defaults don't narrow the search: the empty description found both
    // cards, the manufacturer alone finds one.
    ComponentDescription aja;
    aja.componentManufacturer = 0x416A6156; // 'AjaV'
    auto found = OutputDevice::find(aja);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->description().componentType, kOutputDeviceType);
    EXPECT_EQ(found[0]->description().componentSubType, 0x6B6F6E61u);
    // The name record is a length byte followed by the characters, with no null at the end.
    EXPECT_EQ(found[0]->nameRecord(), (std::vector<uint8_t>{3, 'A', 'J', 'A'}));
    EXPECT_TRUE(all[1]->displayModeList().empty());

    auto bytes = found[0]->displayModeList();
    // The mode list is checked by reading its bytes back as an atom container, in which atom 0 is
    // the root. The first mode is a child of the root that carries its declared ID, and its
    // refresh rate is a leaf below it.
    ZUVAtomContainerRef container = nullptr;
    ASSERT_EQ(ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container), ZUVAtomContainerSuccess);
    int32_t count = 0;
    ZUVAtomContainerCountChildrenOfType(container, 0, kDisplayModeAtom, &count);
    ASSERT_EQ(count, 2);
    ZUVQTAtom mode = 0, leaf = 0;
    // The 1 is an index counted from one, not an ID: it gives the first mode, whose ID is then 4.
    ASSERT_EQ(ZUVAtomContainerFindChildOfType(container, 0, kDisplayModeAtom, 1, &mode), ZUVAtomContainerSuccess);
    uint32_t type = 0;
    int32_t id = 0;
    ZUVAtomContainerGetAtomTypeAndID(container, mode, &type, &id);
    EXPECT_EQ(id, 4);
    ASSERT_EQ(ZUVAtomContainerFindChildOfType(container, mode, kRefreshRateAtom, 1, &leaf), ZUVAtomContainerSuccess);
    const void *data = nullptr;
    size_t length = 0;
    ZUVAtomContainerGetAtomData(container, leaf, &data, &length);
    ASSERT_EQ(length, 4u);
    const auto *b = static_cast<const uint8_t *>(data);
    // The bytes are joined with the high byte first. 29.97 * 65536 is 1964113.92 and 0x1DF851 is
    // 1964113, so the fraction is cut off and not rounded.
    EXPECT_EQ(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3], 0x1DF851u); // 29.97 in 16.16
    ZUVAtomContainerRelease(container);
}

TEST_F(OutputDevices, FramesGoToTheFileWithTheirCaptionRecords) {
    const std::string path = folder.file("frames.bin");
    declare({}, path);
    auto instance = openTiny();
    ASSERT_TRUE(instance);
    // Sizes for mode 5: two bytes a pixel make 16, four bytes a pixel make 32. The different fill
    // bytes tell the two frames apart in the file.
    const std::vector<uint8_t> yuv(4 * 2 * 2, 0x80), rgba(4 * 4 * 2, 0xFF);
    // A frame sent before begin is refused and leaves no trace: the counts and the file size
    // checked below include only frames sent later.
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNotRunningErr);
    // An unknown mode ID leaves the mode chosen in openTiny in place, as the frame size of 16
    // below shows.
    EXPECT_EQ(instance->setDisplayMode(99), kOutputDeviceModeErr);
    CaptionCounter captions;
    instance->setCaptionCallback(CaptionCounter::fill, &captions);
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    EXPECT_EQ(instance->setDisplayMode(4), kOutputDeviceParamErr); // not while running
    EXPECT_EQ(instance->frameBytes(0x32767579), 16u);
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
    EXPECT_EQ(instance->sendFrame(rgba.data(), rgba.size(), 0x72617720), kOutputDeviceNoErr);
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size() - 1, 0x32767579), kOutputDeviceCodecErr); // wrong size
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x76323130), kOutputDeviceCodecErr);     // not offered
    EXPECT_EQ(instance->sendFrame(yuv.data(), 3, 0x78787878), kOutputDeviceNoErr); // a codec of any size
    // Five frames were sent and two refused. The callback ran three times, so a refused frame uses
    // up no caption and no frame index.
    EXPECT_EQ(captions.calls, 3);
    EXPECT_EQ(instance->framesSent(), 3u);
    instance->end();

    const std::string bytes = test::readFile(path);
    const size_t record = sizeof(OutputFrameHeader) + sizeof(CaptionRecord);
    // In the file a frame is a header, a caption record and then the pixels, without padding
    // between frames. The three accepted frames carry 16, 32 and 3 pixel bytes.
    ASSERT_EQ(bytes.size(), 3 * record + 16 + 32 + 3);
    OutputFrameHeader header;
    CaptionRecord caption;
    // The second frame starts after the first one's records and its 16 pixel bytes. The fields are
    // copied out with memcpy because that offset need not be aligned for the struct.
    std::memcpy(&header, bytes.data() + record + 16, sizeof header);
    std::memcpy(&caption, bytes.data() + record + 16 + sizeof header, sizeof caption);
    EXPECT_EQ(header.magic, kOutputFrameMagic);
    EXPECT_EQ(header.codec, 0x72617720u);
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.length, 32u);
    // Frame indexes count from 0, while the caption counter counts from 1, so the second frame has
    // index 1 and caption number 2.
    EXPECT_EQ(header.index, 1u);
    EXPECT_EQ(caption.bUseCC, 1);
    EXPECT_EQ(caption.data[1], 2);
    EXPECT_EQ(uint8_t(bytes[record + 16 + record]), 0xFF);

    // Read back as a sink: the frames taken and the last one's bytes.
    OutputFrames frames;
    ASSERT_TRUE(readOutputFrames(path, frames));
    EXPECT_EQ(frames.count, 3u);
    EXPECT_EQ(frames.lastHeader.codec, 0x78787878u);
    EXPECT_EQ(frames.lastPixels, std::vector<uint8_t>(3, 0x80));
    EXPECT_FALSE(readOutputFrames(folder.file("missing.bin"), frames));

    // a new begin starts the file anew
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    // Both the frame count and the file are reset by begin itself, before a frame is sent.
    EXPECT_EQ(instance->framesSent(), 0u);
    EXPECT_EQ(test::readFile(path).size(), 0u);
}

// A frame goes on air with the frame period of the card's clock it arrives
// in: its time is the period's start on the grid from 0, on the card's
// clock and on the monotonic clock; a manual clock times it as it arrives.
TEST_F(OutputDevices, EveryFrameTakenIsTimedWithThePeriodItWentOnAirIn) {
    const std::string frames = folder.file("frames.bin"), times = folder.file("frame-times");
    // One period is 27000000 / 25 = 1080000 ticks, or 40 ms. The start value is no multiple of it,
    // so a grid laid from the clock's start instead of from 0 would fail the modulo check below.
    constexpr uint64_t kStart = 123456, kTicksPerSecond = 27000000, kPeriod = kTicksPerSecond / 25;
    declare({{"Kind", "monotonic"}, {"TicksPerSecond", int64_t(kTicksPerSecond)}, {"Start", int64_t(kStart)}},
            frames, -1, {{"FrameTimes", times}});
    auto instance = openTiny();
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    const std::vector<uint8_t> yuv(16, 0x80);
    std::vector<std::pair<uint64_t, uint64_t>> arrivals; // the clock just before and after each frame
    for (int i = 0; i < 3; ++i) {
        // The exact tick at which a frame arrives can't be known from outside, so the clock is
        // read on both sides of the call and the arrival lies between the two readings.
        const uint64_t before = instance->clockTime();
        EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
        arrivals.emplace_back(before, instance->clockTime());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    instance->end();
    std::vector<OutputFrameTime> timed;
    ASSERT_TRUE(readOutputFrameTimes(times, timed));
    ASSERT_EQ(timed.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(timed[i].index, i);
        EXPECT_EQ(timed[i].clockTicks % kPeriod, 0u);
        // The two checks together say that the period overlaps the interval in which the frame
        // arrived. With readings of 2000000 and 2000100 the start must be 1080000: it is not after
        // the second reading, and its end, 2160000, is after the first.
        EXPECT_LE(timed[i].clockTicks, arrivals[i].second);
        EXPECT_GT(timed[i].clockTicks + kPeriod, arrivals[i].first);
        // Turns nanoseconds of the monotonic clock into card ticks, the card's clock being at
        // Start when the monotonic clock is at 0. The product needs 128 bits: at 27000000 ticks a
        // second it passes 64 bits once hostTime exceeds about 683 seconds.
        const auto ticksOfHost =
            uint64_t((unsigned __int128)timed[i].hostTime * kTicksPerSecond / 1000000000u) + kStart;
        // The division cuts off fractions, so the two times may differ by one tick, about 37 ns.
        // Taking the smaller from the larger keeps the unsigned difference from wrapping.
        EXPECT_LE(std::max(ticksOfHost, timed[i].clockTicks) - std::min(ticksOfHost, timed[i].clockTicks),
                  1u);
    }

    // At 1000 ticks a second the period would be 40 ticks, and 777 is 19 * 40 + 17, so it lies off
    // the grid. Finding 777 in the file shows that a manual clock's time is kept as it is.
    declare({{"Kind", "manual"}, {"TicksPerSecond", 1000}, {"Start", 777}}, frames, -1,
            {{"FrameTimes", times}});
    auto manual = openTiny();
    ASSERT_EQ(manual->begin(), kOutputDeviceNoErr);
    EXPECT_EQ(manual->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
    manual->end();
    ASSERT_TRUE(readOutputFrameTimes(times, timed));
    // One entry, not four: the times file also starts anew with a new begin.
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].clockTicks, 777u);
}

TEST_F(OutputDevices, TheFrameFileStopsGrowingAtItsLimit) {
    const std::string path = folder.file("frames.bin");
    // Here the record includes the 16 pixel bytes, so it is the whole space one frame takes in the
    // file.
    const size_t record = sizeof(OutputFrameHeader) + sizeof(CaptionRecord) + 16;
    // The limit is two and a half records. The third frame would cross it and is left out whole,
    // so the file ends on a frame boundary and stays readable.
    declare({}, path, int64_t(2 * record + record / 2));
    auto instance = openTiny();
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    const std::vector<uint8_t> yuv(16, 0x80);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
    EXPECT_EQ(instance->framesSent(), 4u); // shown, though not all recorded
    EXPECT_EQ(test::readFile(path).size(), 2 * record);
    // a new begin starts a new file with the whole limit
    instance->end();
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
    // The file is read before end is called, so a frame must have reached it by the time sendFrame
    // returns.
    EXPECT_EQ(test::readFile(path).size(), record);
    instance->end();
}

TEST_F(OutputDevices, NamedPipeTakesFramesOnlyWithAReader) {
    const std::string path = folder.file("frames.fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    declare({}, path);
    auto instance = openTiny();
    // Starting succeeds although nobody has the pipe open for reading; the missing reader shows
    // only when a frame is sent.
    ASSERT_EQ(instance->begin(), kOutputDeviceNoErr);
    const std::vector<uint8_t> yuv(16, 0x10);
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceWriteErr); // nobody reads

    // O_NONBLOCK lets this open return at once without waiting for a writer, and keeps the read
    // below from hanging if no frame is there.
    int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceNoErr);
    std::vector<uint8_t> got(sizeof(OutputFrameHeader) + sizeof(CaptionRecord) + 16);
    // One read must return the complete frame of header, caption and pixels. The refused frame
    // before it left nothing in the pipe, or the bytes would be out of step.
    ASSERT_EQ(::read(reader, got.data(), got.size()), ssize_t(got.size()));
    EXPECT_EQ(got.back(), 0x10);
    ::close(reader);
    // the reader is gone: no signal ends the process, the frame is refused
    EXPECT_EQ(instance->sendFrame(yuv.data(), yuv.size(), 0x32767579), kOutputDeviceWriteErr);
}

TEST_F(OutputDevices, Clocks) {
    declare({{"Kind", "manual"}, {"TicksPerSecond", 30000}, {"Start", 100}});
    auto manual = openTiny();
    EXPECT_EQ(manual->clockTimeScale(), 30000);
    EXPECT_EQ(manual->clockTime(), 100u);
    // A value of 2 to the 40th shows that a manual clock is not cut to 32 bits, unlike the counter
    // below.
    EXPECT_EQ(manual->setManualClockTime(uint64_t(1) << 40), kOutputDeviceNoErr);
    EXPECT_EQ(manual->clockTime(), uint64_t(1) << 40);

    // The counter starts at its highest 32-bit value with a tick each nanosecond, so it wraps
    // almost at once. A clock that counted on in 64 bits would fail the upper bound check.
    declare({{"Kind", "counter32"}, {"TicksPerSecond", 1000000000}, {"Start", int64_t(0xFFFFFFFF)}});
    auto wrapping = openTiny();
    // Only the manual kind of clock can be set by hand; this one refuses.
    EXPECT_EQ(wrapping->setManualClockTime(5), kOutputDeviceParamErr);
    EXPECT_LE(wrapping->clockTime(), 0xFFFFFFFFu); // counts in 32 bits

    declare({{"Kind", "none"}});
    auto none = openTiny();
    EXPECT_FALSE(none->hasClock());
    EXPECT_EQ(none->clockTimeScale(), 0);
    EXPECT_EQ(none->clockTime(), 0u);
    // The first instance still has its clock after the list was rewritten with none: an open
    // instance is not changed by a later declaration.
    EXPECT_TRUE(manual->hasClock());

    declare({{"Kind", "monotonic"}, {"TicksPerSecond", 1000000000}, {"Start", int64_t(1) << 40}});
    auto monotonic = openTiny();
    const uint64_t first = monotonic->clockTime();
    EXPECT_GT(first, uint64_t(1) << 40);
    // The clock moves by itself, so the test waits for a later value instead of sleeping for a
    // fixed time.
    EXPECT_TRUE(test::waitUntil([&] { return monotonic->clockTime() > first; }));
}
