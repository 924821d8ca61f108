// The frame record: slots, caption choice, output conversions, deinterlacing,
// proxy pictures and reset.
#include "preview/tests/TestRenderContext.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVFrameConversion.h"
#include "preview/ZUVVideoController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Counts the releases a frame passes to its controller and then lets the base class do its work,
// so that the slot is treated as it would be without the counter.
class CountingController : public ZUVVideoController {
  public:
    int released = 0;
    void releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *frame) override {
        ++released;
        ZUVVideoController::releaseVideoFrame(slot, frame);
    }
};

// A track without attributes, used for its identity: slots are looked up by its address.
class Track : public ZUVTrackElement {
  public:
    std::string identifier() const override { return "v0"; }
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view) const override { return nullptr; }
};

// A frame of the given size whose output pictures it makes itself.
ZUVFrame::Ptr makeFrame(TestRenderContext &context, float width = 8, float height = 4) {
    // The dictionary of pixel buffer attributes, even an empty one, is what makes the frame create
    // output pictures. Frames built with nullptr in its place have none.
    return ZUVFrame::create(width, height, zuv::Value::Dictionary{}, &context);
}

// Writes four bytes per pixel and steps by the buffer's own row size, so it suits packed 32-bit
// formats and leaves any padding at the end of a row untouched.
void fill(ZUVPixelBufferRef buffer, const uint8_t (&pixel)[4]) {
    auto *bytes = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(buffer);
    for (int32_t y = 0; y < ZUVPixelBufferGetHeight(buffer); ++y)
        for (int32_t x = 0; x < ZUVPixelBufferGetWidth(buffer); ++x)
            std::memcpy(bytes + size_t(y) * rowBytes + 4 * size_t(x), pixel, 4);
}

const uint8_t *bytes(ZUVPixelBufferRef buffer, size_t plane = 0) {
    // Packed buffers report no planes and have a single base address; the plane argument is then
    // ignored.
    if (ZUVPixelBufferGetPlaneCount(buffer) > 0)
        return static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(buffer, plane));
    return static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
}

CCParams captionRecord(uint8_t first) {
    CCParams record{};
    record.bUseCC = true;
    record.type = kCCParamsType608;
    record.dataSize = 2;
    // The first byte tells the records of different slots apart.
    record.data[0] = first;
    return record;
}

} // namespace

TEST(CaptionRecord, FixedPacketsWriteOnlyTheirBytes) {
    CCParams record;
    // The 0x55 pattern shows what a call leaves alone: both packets are four bytes long, so the
    // fifth byte must still be 0x55.
    std::memset(&record, 0x55, sizeof record);
    ZUVClosedCaptionMedia::clear608Packet(&record);
    EXPECT_TRUE(record.bUseCC);
    EXPECT_EQ(record.type, 0x63363038u);
    EXPECT_EQ(record.dataSize, 4);
    EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + 5),
              (std::vector<uint8_t>{0x94, 0x2C, 0x94, 0x2C, 0x55}));
    ZUVClosedCaptionMedia::default608Packet(&record);
    EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + 5),
              (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80, 0x55}));
}

TEST(Frame, CaptionChoiceFollowsOpacityAndFlags) {
    TestRenderContext context({});
    ZUVFrame frame(8, 4, nullptr, &context);
    // Without flags, the last slot with an opacity above 0 decides alone. If it has no captions
    // the answer is none, even when a visible clip before it has some. Flag 0x100 gives the clear
    // packet where there would be nothing, and skips the clips unless 0x800 is set too.
    struct Case {
        const char *name;
        std::vector<std::pair<float, bool>> slots; // opacity, has captions
        uint32_t flags;
        int expected; // slot index, -1 none, -2 the clear packet
    } cases[] = {
        {"only clip invisible", {{0.f, true}}, 0, -1},
        {"only clip invisible, captions always", {{0.f, true}}, 0x100, -2},
        {"two visible clips", {{1.f, true}, {0.5f, true}}, 0, 1},
        {"last visible clip has none", {{1.f, true}, {0.5f, false}}, 0, -1},
        {"later clip invisible", {{1.f, true}, {0.f, true}}, 0, 0},
        {"captions always skip the clips", {{1.f, true}}, 0x100, -2},
        {"captions always, clips first", {{1.f, true}}, 0x900, 0},
        {"captions always, clips first, none", {{1.f, false}}, 0x900, -2},
        {"no clips", {}, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One frame serves all cases. The reset takes back the slots and clears the flags, so the
        // flags have to be set after it.
        frame.resetWithAlpha(1);
        for (size_t i = 0; i < c.slots.size(); ++i) {
            VideoFrameSlot *slot = frame.nextAvailableVideoFrame();
            ASSERT_NE(slot, nullptr);
            slot->clipOpacity = c.slots[i].first;
            slot->ccParams = captionRecord(uint8_t(i + 1));
            // The caption bytes stay in the record even when the slot counts as having no
            // captions; bUseCC alone marks the difference.
            slot->ccParams.bUseCC = c.slots[i].second;
        }
        frame.setFlags(c.flags);
        const CCParams *chosen = frame.closedCaptions();
        if (c.expected == -1) {
            EXPECT_EQ(chosen, nullptr);
        } else if (c.expected == -2) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->dataSize, 4);
            EXPECT_EQ(std::vector<uint8_t>(chosen->data, chosen->data + 4),
                      (std::vector<uint8_t>{0x94, 0x2C, 0x94, 0x2C}));
        } else {
            // Compares addresses: the result is the slot's own record, not a copy, so it is tied
            // to the slot's life.
            EXPECT_EQ(chosen, &frame.videoFrameAtIndex(uint32_t(c.expected))->ccParams);
        }
    }
}

TEST(Frame, HandsOutThirtyTwoSlotsAndFindsThemByControllerAndTrack) {
    TestRenderContext context({});
    ZUVFrame frame(8, 4, nullptr, &context);
    auto controller = std::make_shared<CountingController>();
    auto track = std::make_shared<Track>();
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_NE(frame.nextAvailableVideoFrame(), nullptr) << i;
    // The slots are a fixed supply. The 33rd request gets null, and the count of active slots
    // stays at 32.
    EXPECT_EQ(frame.nextAvailableVideoFrame(), nullptr);
    EXPECT_EQ(frame.activeVideoFrames(), 32u);
    EXPECT_NE(frame.videoFrameAtIndex(31), nullptr);
    EXPECT_EQ(frame.videoFrameAtIndex(32), nullptr);
    EXPECT_EQ(frame.videoFrameForController(controller.get()), nullptr);

    VideoFrameSlot *slot = frame.videoFrameAtIndex(5);
    slot->videoController = controller;
    slot->track = track;
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 2, ZUVPixelFormat_2vuy, &picture), ZUVPixelBufferSuccess);
    slot->setPixelBufferIn(picture);
    // One reference is the test's and one the slot's.
    EXPECT_EQ(ZUVPixelBufferGetRetainCount(picture), 2);
    EXPECT_EQ(frame.videoFrameForController(controller.get()), slot);
    EXPECT_EQ(frame.videoFrameForTrack(track.get()), slot);

    frame.releaseVideoFrames();
    // Of the 32 slots, one has a controller, so exactly one release is passed on.
    EXPECT_EQ(controller->released, 1);
    EXPECT_EQ(controller.use_count(), 1) << "the slot let go of its controller";
    EXPECT_EQ(track.use_count(), 1);
    EXPECT_EQ(frame.activeVideoFrames(), 0u);
    // Slots are reached by index only while they are active, so index 0 gives null again once the
    // count is back to 0.
    EXPECT_EQ(frame.videoFrameAtIndex(0), nullptr);
    frame.resetWithAlpha(1);
    EXPECT_EQ(ZUVPixelBufferGetRetainCount(picture), 1) << "reset releases the slot's picture";
    ZUVPixelBufferRelease(picture);
}

TEST(Frame, ResetClearsTimecodesListsAndFields) {
    TestRenderContext context({});
    ZUVFrame frame(8, 4, nullptr, &context);
    EXPECT_EQ(frame.width(), 8u);
    frame.timecode()->addFrames(100);
    EXPECT_EQ(frame.videoTimecode(), frame.timecode());
    EXPECT_FALSE(frame.hasBroadcastTimecode());
    frame.setBroadcastTimecode(*ZUVProjectTimecode::timecodeWithFrames(7));
    EXPECT_TRUE(frame.hasBroadcastTimecode());
    frame.setReferenceTimecode(ZUVProjectTimecode::timecodeWithFrames(3));
    frame.addTrackEvent("play v0");
    frame.addTrackEvents({"a", "b"});
    // Does nothing when triggered; the test needs an object it can put in the list.
    struct Event : ZUVFrameEventObject {
        void trigger(bool) override {}
    };
    frame.eventStarts().add(std::make_shared<Event>());
    frame.eventScripts().add("script");
    frame.renderAttributes()["opacity"] = 0.5;
    frame.setFlags(0x333);
    frame.setOffsetTimecodeFrames(4);
    frame.setResyncFrames(2);
    frame.setTimeRender(9);
    // 2^40 does not fit in 32 bits, so a narrower counter would show 0 here.
    frame.setStreamOutputBytes(1ull << 40);
    // Single events and batches go into the same list and keep the order in which they were added.
    EXPECT_EQ(frame.trackEvents().items(), (std::vector<std::string>{"play v0", "a", "b"}));

    frame.resetWithAlpha(0.25f);
    // The frame's own timecode and the broadcast timecode stay in place and go back to zero, while
    // the reference timecode is dropped and reads as null.
    EXPECT_EQ(frame.timecode()->ticks(), 0u);
    EXPECT_EQ(frame.broadcastTimecode()->ticks(), 0u);
    EXPECT_FALSE(frame.hasBroadcastTimecode());
    EXPECT_EQ(frame.referenceTimecode(), nullptr);
    EXPECT_EQ(frame.trackEvents().count(), 0u);
    EXPECT_EQ(frame.eventStarts().count(), 0u);
    EXPECT_EQ(frame.eventScripts().count(), 0u);
    EXPECT_EQ(frame.renderAttributes().size(), 0u);
    EXPECT_EQ(frame.flags(), 0u);
    EXPECT_EQ(frame.frameAlpha(), 0.25f);
    EXPECT_EQ(frame.offsetTimecodeFrames(), 0);
    EXPECT_EQ(frame.resyncFrames(), 0);
    EXPECT_EQ(frame.timeRender(), 0u);
    EXPECT_EQ(frame.streamOutputBytes(), 1ull << 40) << "the streaming figures are not the reset's";
}

TEST(Frame, TrackEventsArriveFromOtherThreadsUnderTheListsLock) {
    TestRenderContext context({});
    ZUVFrame frame(8, 4, nullptr, &context);
    std::vector<std::thread> threads;
    // Four threads add 500 events apiece, so a lost append would leave the count below 2000.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                frame.addTrackEvent("event");
                if (i % 100 == 0) frame.setStreamInputVideoFramesDropped(uint64_t(i));
            }
        });
    // Reads the list while the others append to it. The contents vary from run to run and are not
    // checked; what matters is that reading and adding can overlap.
    for (int i = 0; i < 50; ++i)
        (void)frame.trackEvents().items();
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(frame.trackEvents().count(), 2000u);
    ZUVFrame::safeRemoveAll(frame.trackEvents());
    EXPECT_EQ(frame.trackEvents().count(), 0u);
}

TEST(Frame, WithoutPixelBufferAttributesThereIsNoOutput) {
    TestRenderContext context({.outputPixelFormat = ZUVPixelFormat_BGRA, .proxyWidth = 4, .proxyHeight = 2});
    // The context does name an output format and a proxy size; the null attributes alone are
    // enough to leave the frame without pictures.
    ZUVFrame frame(8, 4, nullptr, &context);
    EXPECT_EQ(frame.pixelBufferOut(), nullptr);
    EXPECT_EQ(frame.proxyPixelBufferOut(), nullptr);
    EXPECT_EQ(frame.yuv422Output(), nullptr);
    EXPECT_EQ(frame.yuv420Output(), nullptr);
    ZUVImageBuffer image;
    EXPECT_FALSE(frame.getOutputImageBuffer(&image));
}

// Uniform colours through each matrix, from BGRA and from ARGB output pictures.
TEST(Frame, UniformColoursConvertByEachFormulaWithinOneLevel) {
    // The pure colours drive the formulas past the byte range: studio Cb for blue is 0.511 * 255 +
    // 128 = 258.3, which must become 255 and not wrap to 2.
    const uint8_t colours[][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                  {0, 0, 255}, {16, 128, 235},  {200, 100, 50}};
    for (uint32_t format : {uint32_t(ZUVPixelFormat_BGRA), uint32_t(ZUVPixelFormat_32ARGB)}) {
        TestRenderContext context({.outputPixelFormat = format});
        auto frame = makeFrame(context, 7, 5); // odd sizes: a last unpaired column and row
        for (bool full : {false, true}) {
            for (const auto &c : colours) {
                SCOPED_TRACE(testing::Message() << format << " full " << full << " rgb " << int(c[0]) << " "
                                                << int(c[1]) << " " << int(c[2]));
                const double r = c[0], g = c[1], b = c[2];
                // The same colour in the byte order of both formats, with alpha last in one and
                // first in the other.
                const uint8_t bgra[4] = {c[2], c[1], c[0], 255}, argb[4] = {255, c[0], c[1], c[2]};
                fill(frame->pixelBufferOut(), format == ZUVPixelFormat_BGRA ? bgra : argb);
                // Without the rewind the frame would count as converted already and return the
                // previous colour's result.
                frame->rewind();
                frame->setFullRangeRGB(full);
                double y, cb, cr;
                // With the flag set, full range RGB is squeezed into studio levels: white gives
                // 0.859 * 255 + 16 = 235. Without it the luma weights add up to 1, and white stays
                // at 255.
                if (full) {
                    y = 0.257 * r + 0.504 * g + 0.098 * b + 16;
                    cb = -0.148 * r - 0.291 * g + 0.439 * b + 128;
                    cr = 0.439 * r - 0.368 * g - 0.071 * b + 128;
                } else {
                    y = 0.213 * r + 0.715 * g + 0.072 * b;
                    cb = -0.117 * r - 0.394 * g + 0.511 * b + 128;
                    cr = 0.511 * r - 0.464 * g - 0.047 * b + 128;
                }
                const auto clamp = [](double v) { return std::min(255.0, std::max(0.0, v)); };
                ZUVPixelBufferRef out = frame->yuv422Output();
                ASSERT_NE(out, nullptr);
                const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(out);
                for (size_t row = 0; row < 5; ++row) {
                    const uint8_t *p = bytes(out) + row * rowBytes;
                    // Seven pixels need four pairs, the last of which has no second pixel of its
                    // own. Its second luma value still has to be written, and in a uniform picture
                    // it equals the first.
                    for (size_t pair = 0; pair < 4; ++pair) {
                        EXPECT_NEAR(p[4 * pair], clamp(cb), 1.0);
                        EXPECT_NEAR(p[4 * pair + 1], clamp(y), 1.0);
                        EXPECT_NEAR(p[4 * pair + 2], clamp(cr), 1.0);
                        EXPECT_NEAR(p[4 * pair + 3], clamp(y), 1.0);
                    }
                }
                // 4:2:0 always takes the BT.709 studio formula.
                ZUVPixelBufferRef planar = frame->yuv420Output();
                ASSERT_NE(planar, nullptr);
                const double y709 = 0.213 * r + 0.715 * g + 0.072 * b;
                const double cb709 = -0.117 * r - 0.394 * g + 0.511 * b + 128;
                const double cr709 = 0.511 * r - 0.464 * g - 0.047 * b + 128;
                // Runs through the plane as one block, which relies on rows of exactly 7 bytes.
                for (size_t i = 0; i < 7 * 5; ++i)
                    EXPECT_NEAR(bytes(planar, 0)[i], clamp(y709), 1.0);
                // Chroma sizes are rounded down: 7 x 5 pixels give 3 x 2 samples, so the last
                // column and row have luma but no chroma of their own.
                for (size_t i = 0; i < 3 * 2; ++i) {
                    EXPECT_NEAR(bytes(planar, 1)[i], clamp(cb709), 1.0);
                    EXPECT_NEAR(bytes(planar, 2)[i], clamp(cr709), 1.0);
                }
            }
        }
    }
}

TEST(Frame, ChromaOfAPixelPairIsTheirMean) {
    const uint8_t pair[8] = {0, 0, 0, 255, 255, 255, 255, 255}; // black, white (BGRA)
    uint8_t out[4];
    // The chroma weights cancel out on greys: -0.117 - 0.394 + 0.511 = 0. The mean of black and
    // white is a grey, so Cb and Cr are both 128, while the two luma values stay separate at 0 and
    // 255.
    zuv::preview::convertBGRAToCbYCr422(pair, 8, out, 4, 2, 1, zuv::preview::YCbCrMatrix::BT709StudioRGB);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[3], 255);
}

TEST(Frame, EachConversionRunsOncePerFrameUntilRewound) {
    TestRenderContext context({});
    auto frame = makeFrame(context);
    const uint8_t grey[4] = {100, 100, 100, 255}, white[4] = {255, 255, 255, 255};
    fill(frame->pixelBufferOut(), grey);
    ZUVPixelBufferRef out422 = frame->yuv422Output();
    ZUVPixelBufferRef out420 = frame->yuv420Output();
    ASSERT_NE(out422, nullptr);
    ASSERT_NE(out420, nullptr);
    // One bit per conversion marks it as done for this frame; rewind clears both.
    EXPECT_EQ(frame->flags() & 0x30, 0x30u);
    // The luma weights add up to 1, so a grey of 100 keeps its value.
    EXPECT_EQ(bytes(out422)[1], 100);
    // Changes the picture without telling the frame, so an unwanted second conversion would show
    // as 255.
    fill(frame->pixelBufferOut(), white);
    EXPECT_EQ(frame->yuv422Output(), out422);
    EXPECT_EQ(frame->yuv420Output(), out420);
    EXPECT_EQ(bytes(out422)[1], 100) << "a second call does not convert again";
    EXPECT_EQ(bytes(out420)[0], 100);
    frame->rewind();
    EXPECT_EQ(frame->flags() & 0x30, 0u);
    frame->yuv422Output();
    frame->yuv420Output();
    // Read through the pointers from before the rewind: the frame converts into the same buffers
    // again instead of making new ones.
    EXPECT_EQ(bytes(out422)[1], 255);
    EXPECT_EQ(bytes(out420)[0], 255);
}

TEST(Frame, OtherOutputFormatsGiveNoConversion) {
    TestRenderContext context({.outputPixelFormat = ZUVPixelFormat_2vuy});
    auto frame = makeFrame(context);
    ASSERT_NE(frame->pixelBufferOut(), nullptr);
    EXPECT_EQ(frame->yuv422Output(), nullptr);
    EXPECT_EQ(frame->yuv420Output(), nullptr);
    // A conversion that could not be made is not marked as done.
    EXPECT_EQ(frame->flags(), 0u);
}

TEST(Frame, DeinterlacesOncePerFrameInEitherDirection) {
    for (bool evenField : {true, false}) {
        SCOPED_TRACE(evenField);
        TestRenderContext context({});
        auto frame = makeFrame(context, 2, 5);
        ZUVPixelBufferRef out = frame->pixelBufferOut();
        auto *base = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(out));
        const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(out);
        // One byte stands for the whole row, since number() fills rows uniformly, with 1 to 5 from
        // the top.
        const auto row = [&](size_t r) { return base[r * rowBytes]; };
        const auto number = [&] {
            for (size_t r = 0; r < 5; ++r)
                std::memset(base + r * rowBytes, int(r + 1), rowBytes);
        };
        number();
        frame->deinterlace(evenField);
        // The kept field is copied over its neighbour. With evenField, rows 0 and 2 go down onto 1
        // and 3; otherwise rows 1 and 3 go up onto 0 and 2. Row 4 has no partner below it in a
        // picture of five rows and keeps its 5 both ways.
        const std::vector<uint8_t> expected =
            evenField ? std::vector<uint8_t>{1, 1, 3, 3, 5} : std::vector<uint8_t>{2, 2, 4, 4, 5};
        EXPECT_EQ((std::vector<uint8_t>{row(0), row(1), row(2), row(3), row(4)}), expected);
        number();
        frame->deinterlace(evenField);
        // Had the second call worked on the renumbered picture, row 1 would hold 1 in the
        // evenField case.
        EXPECT_EQ(row(1), 2) << "once per frame";
        // The reset permits another run but leaves the output picture's bytes and address alone:
        // the rows are still the ones numbered above, and base still points at them.
        frame->resetWithAlpha(1);
        frame->deinterlace(evenField);
        EXPECT_EQ((std::vector<uint8_t>{row(0), row(1), row(2), row(3), row(4)}), expected);
    }
}

TEST(Frame, ProxyPicturesAreMadeAndConvertedToRGB) {
    TestRenderContext context({.proxyWidth = 3, .proxyHeight = 2});
    auto frame = makeFrame(context);
    ASSERT_NE(frame->proxyPixelBufferOut(), nullptr);
    ASSERT_NE(frame->proxyPixelBufferRGB(), nullptr);
    EXPECT_EQ(ZUVPixelBufferGetWidth(frame->proxyPixelBufferRGB()), 3);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(frame->proxyPixelBufferRGB()), uint32_t(ZUVPixelFormat_24RGB));
    const uint8_t bgra[4] = {10, 20, 30, 40};
    fill(frame->proxyPixelBufferOut(), bgra);
    frame->convertProxyToRGB();
    const uint8_t *rgb = bytes(frame->proxyPixelBufferRGB());
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(frame->proxyPixelBufferRGB());
    // Looks at the second row, found through the buffer's row size, so padding after the nine
    // bytes of a row does no harm. Red and blue change places and the alpha of 40 is dropped.
    EXPECT_EQ((std::vector<uint8_t>(rgb + rowBytes, rgb + rowBytes + 9)),
              (std::vector<uint8_t>{30, 20, 10, 30, 20, 10, 30, 20, 10}));

    ZUVImageBuffer image;
    ASSERT_TRUE(frame->getOutputImageBuffer(&image));
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    // 8 pixels of 4 bytes, with no padding.
    EXPECT_EQ(image.rowBytes, 32u);
}

// Every pixel of a varied picture, in the vector and the scalar parts of a row.
TEST(Frame, EveryPixelOfAVariedPictureConvertsByTheFormula) {
    // An odd width leaves pixels over after any vector step and a last column without a partner.
    constexpr int32_t width = 13, height = 4;
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (auto &b : bgra)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const auto at = [&](int32_t x, int32_t y, int c) {
        return double(bgra[size_t(y * width + x) * 4 + size_t(c)]);
    };
    std::vector<uint8_t> out422(size_t((width + 1) / 2) * 4 * height);
    zuv::preview::convertBGRAToCbYCr422(bgra.data(), width * 4, out422.data(), size_t((width + 1) / 2) * 4,
                                        width, height, zuv::preview::YCbCrMatrix::FullRangeRGB);
    // Luma takes 13 * 4 = 52 bytes and the two chroma planes 6 * 2 = 12 each. They lie one behind
    // the other, with Cb at 52 and Cr at 64.
    std::vector<uint8_t> planes(size_t(width) * height + 2 * size_t(width / 2) * (height / 2));
    uint8_t *const planePointers[3] = {planes.data(), planes.data() + width * height,
                                       planes.data() + width * height + (width / 2) * (height / 2)};
    const size_t planeRows[3] = {width, width / 2, width / 2};
    zuv::preview::convertBGRAToYCbCr420(bgra.data(), width * 4, planePointers, planeRows, width, height);
    const auto clamp = [](double v) { return std::min(255.0, std::max(0.0, v)); };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const double b = at(x, y, 0), g = at(x, y, 1), r = at(x, y, 2);
            const uint8_t *pair = &out422[size_t(y) * ((width + 1) / 2) * 4 + size_t(x / 2) * 4];
            // A pair is stored as Cb, Y, Cr, Y, so luma sits at offset 1 for even columns and 3
            // for odd ones. Neither luma formula can leave the byte range, so no clamp is needed.
            EXPECT_NEAR(pair[1 + 2 * (x % 2)], 0.257 * r + 0.504 * g + 0.098 * b + 16, 1.0);
            EXPECT_NEAR(planePointers[0][y * width + x], 0.213 * r + 0.715 * g + 0.072 * b, 1.0);
            // Column 12 has no right neighbour to average with, so its chroma is not compared.
            if (x % 2 == 0 && x + 1 < width) {
                // The colours are averaged before the formula is applied, and the clamp comes
                // last. Clamping each pixel first could give another result for strong colours.
                const double mb = (b + at(x + 1, y, 0)) / 2, mg = (g + at(x + 1, y, 1)) / 2,
                             mr = (r + at(x + 1, y, 2)) / 2;
                EXPECT_NEAR(pair[0], clamp(-0.148 * mr - 0.291 * mg + 0.439 * mb + 128), 1.0);
                EXPECT_NEAR(pair[2], clamp(0.439 * mr - 0.368 * mg - 0.071 * mb + 128), 1.0);
            }
            // In 4:2:0 one chroma sample covers a block of 2 x 2 pixels. Column 12 belongs to no
            // full block and has no sample in the planes.
            if (x % 2 == 0 && y % 2 == 0 && x + 1 < width && y + 1 < height) {
                double mb = 0, mg = 0, mr = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        mb += at(x + dx, y + dy, 0) / 4;
                        mg += at(x + dx, y + dy, 1) / 4;
                        mr += at(x + dx, y + dy, 2) / 4;
                    }
                const size_t c = size_t(y / 2) * (width / 2) + size_t(x / 2);
                EXPECT_NEAR(planePointers[1][c], clamp(-0.117 * mr - 0.394 * mg + 0.511 * mb + 128), 1.0);
                EXPECT_NEAR(planePointers[2][c], clamp(0.511 * mr - 0.464 * mg - 0.047 * mb + 128), 1.0);
            }
        }
    }
}
