// The card-output sink: which buffer it asks for, what reaches the simulated
// card's frame file, the converter in front of other codecs, and the caption
// record the card gets for standard- and high-definition output.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSPixelBuffer.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVFrameCompressorVOut.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace enginetest;

namespace {

// Four-character codes, the first character in the highest byte: '2', 'v', 'u', 'y' are 0x32,
// 0x76, 0x75, 0x79. The tests compare them with the format the sink expects and with the codec in
// a sent frame's header.
constexpr uint32_t k2vuy = 0x32767579, kV210 = 0x76323130, kRaw = 0x72617720;

// The caller owns the returned buffer and has to release it. Byte i is seed + i * 7 cut to eight
// bits, so seed 3 gives 3, 10, 17 and the pattern repeats after 256 bytes. A picture that arrives
// shifted by a few bytes therefore fails a memcmp.
ZUVPixelBufferRef makeBuffer(int32_t width, int32_t height, uint32_t format, uint8_t seed) {
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, format, &buffer), 0);
    // kept locked, so that the test reads the bytes as the sink sent them
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    auto *bytes = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    for (size_t i = 0; i < ZUVPixelBufferGetDataSize(buffer); ++i) bytes[i] = uint8_t(seed + i * 7);
    return buffer;
}

class FrameSink : public CardsTest {
  protected:
    // One AJA card with one mode, opened as the engine opens it.
    ZUVVideoOutputComponent::Ptr openCard(const std::string &modeName, int width, int height,
                                          std::vector<std::string> codecs, bool open = true) {
        // The cards have to be declared before find() looks for devices. FrameDestination is the
        // path that sent() reads back, so the two must name the same file.
        declareCards({card("AJA", "AjaV", {mode(modeName, 1, width, height, 25, std::move(codecs))}, {},
                           {{"FrameDestination", frames_.file("frames")}})});
        auto devices = zuv::devices::OutputDevice::find({});
        // EXPECT and not ASSERT, here and below: a fatal gtest assertion returns without a value
        // and does not compile in a function that returns one.
        EXPECT_EQ(devices.size(), 1u);
        auto component = ZUVVideoOutputComponent::initWithComponent(devices.front());
        EXPECT_FALSE(component->displayModes().empty());
        component->setDisplayMode(component->displayModes().front());
        // With open false the component has its display mode but does not run, which is the state
        // the set-up failure test needs.
        if (open) {
            EXPECT_TRUE(component->open());
        }
        return component;
    }
    std::vector<SentFrame> sent() const { return readFrames(frames_.file("frames")); }

    // A frame whose visible clip carries the caption record.
    static ZUVFrame::Ptr frameWithCaptions(const CCParams *captions) {
        // With null captions no slot is taken here, so the frame has no clip to carry a record.
        // Otherwise the record is copied into the slot, and the caller's copy need not outlive the
        // call.
        auto frame = ZUVFrame::create(8, 4, zuv::Value(), nullptr);
        if (captions) {
            VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
            slot->clipOpacity = 1;
            slot->ccParams = *captions;
        }
        return frame;
    }

    zuv::test::TempFolder frames_;
};

// The parameter is a reference to an array of exactly four bytes, which keeps dataSize and the
// memcpy length in step with the argument. The rest of the record is zero.
CCParams record608(const uint8_t (&pairs)[4]) {
    CCParams record{};
    record.bUseCC = true;
    record.type = kCCParamsType608;
    record.dataSize = 4;
    std::memcpy(record.data, pairs, 4);
    return record;
}

} // namespace

TEST_F(FrameSink, A2vuyModeSendsThe422BufferUnencodedWithSDCaptionsAsFieldPairs) {
    auto component = openCard("NTSC 8 Bit", 720, 486, {"2vuy"});
    auto sink = ZUVFrameCompressorVOut::initWithComponent(component, 27000000, true);
    ASSERT_TRUE(sink);
    // A '2vuy' mode takes the picture in the form it already has, so no converter session is made.
    // The 'v210' test below shows the opposite case with the same expected input format.
    EXPECT_FALSE(sink->hasCompressionSession());
    EXPECT_EQ(sink->expectedFormat(), k2vuy);
    EXPECT_EQ(sink->imageDescription().depth, 16);
    EXPECT_TRUE(sink->send608CC());
    EXPECT_EQ(sink->sendFlags(), 2u);

    // The frame's captions are a caption distribution packet with both fields.
    const uint8_t pairs[4] = {0xC1, 0xC2, 0x94, 0x2C};
    // The sink has to undo this packet: at 486 lines send608CC() is true, so the card is expected
    // to get the four bare bytes back as a 608 record and not the 708 packet given here.
    CCParams cdp{};
    cdp.bUseCC = true;
    cdp.type = kCCParamsType708;
    // The size goes in as the capacity of the data array and comes back as the length of the
    // packet written, which then becomes dataSize.
    uint32_t size = sizeof cdp.data;
    ASSERT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 4, cdp.data, &size, 9), 0u);
    cdp.dataSize = int32_t(size);

    ZUVPixelBufferRef picture = makeBuffer(720, 486, k2vuy, 3);
    // A frame takes two calls in this order: compressFrame() brings the picture, sendFrame()
    // brings the captions of the engine frame and lets the picture go to the card. The times step
    // by 1080000, a twenty-fifth of the 27000000 given at set-up.
    sink->compressFrame(picture, 0, 1080000);
    sink->sendFrame(frameWithCaptions(&cdp).get());
    // A frame without captions leaves the card's record untouched.
    sink->compressFrame(picture, 1080000, 1080000);
    sink->sendFrame(frameWithCaptions(nullptr).get());
    // A buffer of another format is not sent.
    ZUVPixelBufferRef rgba = makeBuffer(720, 486, ZUVPixelFormat_BGRA, 0);
    sink->compressFrame(rgba, 2160000, 1080000);
    sink->sendFrame(frameWithCaptions(nullptr).get());

    // Three rounds were run but two frames are expected, because the BGRA buffer does not match
    // expectedFormat() and its sendFrame() writes nothing.
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.codec, k2vuy);
    // Two bytes a pixel without row padding: 720 * 2 * 486 = 699840 bytes. The ASSERT comes before
    // the memcmp because the comparison reads that many bytes from both sides.
    ASSERT_EQ(frames[0].pixels.size(), size_t(720 * 2 * 486));
    EXPECT_EQ(std::memcmp(frames[0].pixels.data(), ZUVPixelBufferGetBaseAddress(picture), frames[0].pixels.size()), 0);
    EXPECT_TRUE(frames[0].captions.bUseCC);
    EXPECT_EQ(frames[0].captions.type, kCCParamsType608);
    EXPECT_EQ(frames[0].captions.dataSize, 4);
    EXPECT_EQ(std::memcmp(frames[0].captions.data, pairs, 4), 0);
    // The second frame had no captions, so its record must equal a zeroed one byte for byte. A
    // sink that repeated the first frame's record would fail here.
    const CCParams untouched{};
    EXPECT_EQ(std::memcmp(&frames[1].captions, &untouched, sizeof untouched), 0);
    ZUVPixelBufferRelease(picture);
    ZUVPixelBufferRelease(rgba);
}

TEST_F(FrameSink, HDOutputPacks608CaptionsIntoPacketsWhoseSequenceRisesByOne) {
    auto component = openCard("720p 8 Bit", 64, 720, {"2vuy"});
    auto sink = ZUVFrameCompressorVOut::initWithComponent(component, 27000000, true);
    ASSERT_TRUE(sink);
    // With 720 lines the sink goes the other way than at 486: the 608 pairs handed in below must
    // leave as a 708 packet.
    EXPECT_FALSE(sink->send608CC());
    const CCParams captions = record608({0x94, 0x20, 0x80, 0x80});
    ZUVPixelBufferRef picture = makeBuffer(64, 720, k2vuy, 1);
    for (int i = 0; i < 3; ++i) {
        sink->compressFrame(picture, i, 1);
        sink->sendFrame(frameWithCaptions(&captions).get());
    }
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 3u);
    // The counter is shared by the whole process and earlier tests may have moved it, so the first
    // packet's number is taken as the base and the others are checked relative to it.
    uint16_t first = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const CCParams &record = frames[i].captions;
        EXPECT_TRUE(record.bUseCC);
        ASSERT_EQ(record.type, kCCParamsType708);
        ASSERT_EQ(record.dataSize, int32_t(ZUVCS_CDP608_SIZE));
        EXPECT_EQ(record.data[0], 0x96);
        // The sequence number is stored high byte first: bytes 0x01 and 0x02 give 0x0102, or 258.
        const uint16_t sequence = uint16_t(record.data[5] << 8 | record.data[6]);
        if (i == 0) first = sequence;
        // The cast keeps the comparison right when the counter wraps: with a first number of 65535
        // the second packet has to carry 0 and not 65536.
        EXPECT_EQ(sequence, uint16_t(first + i));
        // the packet still carries the pairs it was made from
        uint8_t pairs[4] = {};
        ASSERT_FALSE(ZUV_FAILED(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(
            record.data, uint32_t(record.dataSize), 0, pairs, 4)));
        EXPECT_EQ(pairs[0], 0x94);
        EXPECT_EQ(pairs[1], 0x20);
    }
    // the number is process-wide: the next packet of any sink follows
    EXPECT_EQ(ZUVFrameCompressorVOut::nextCaptionSequenceNumber(), uint16_t(first + 3));
    ZUVPixelBufferRelease(picture);
}

TEST_F(FrameSink, AnRGBAModeTakesTheMainPictureAsItIs) {
    auto component = openCard("1080 8 Bit RGBA", 16, 8, {"raw "});
    ASSERT_TRUE(component->sendRGBA());
    auto sink = ZUVFrameCompressorVOut::initWithComponent(component, 25, false);
    ASSERT_TRUE(sink);
    EXPECT_FALSE(sink->hasCompressionSession());
    // The same format value, 32, is used to make the picture below. The pixel depth reads as the
    // characters R, G, B, A.
    EXPECT_EQ(sink->expectedFormat(), 32u);
    EXPECT_EQ(sink->pixelDepth(), 0x52474241u);

    // the engine hands its main picture for such a sink
    auto frame = ZUVFrame::create(16, 8, zuv::Value(), nullptr);
    ZUVPixelBufferRef picture = makeBuffer(16, 8, 32, 5);
    frame->setPixelBufferOut(picture);
    // The very same buffer has to come back, not a converted copy. If it were another one, the
    // byte comparison at the end would no longer show that the main picture reaches the card
    // unchanged.
    ASSERT_EQ(ZUVFrameCompressor::pixelBufferForCompressor(*sink, *frame), picture);
    sink->compressFrame(ZUVFrameCompressor::pixelBufferForCompressor(*sink, *frame), 0, 1);
    sink->sendFrame(frame.get());
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.codec, kRaw);
    ASSERT_EQ(frames[0].pixels.size(), size_t(16 * 8 * 4));
    EXPECT_EQ(std::memcmp(frames[0].pixels.data(), ZUVPixelBufferGetBaseAddress(picture), 16 * 8 * 4), 0);
    ZUVPixelBufferRelease(picture);
}

TEST_F(FrameSink, AV210ModeGoesThroughTheConverterAndReadsBackThroughTheCore) {
    auto component = openCard("1080 8 Bit", 64, 4, {"v210"});
    auto sink = ZUVFrameCompressorVOut::initWithComponent(component, 25, true);
    ASSERT_TRUE(sink);
    // The expected input stays '2vuy' although the card takes 'v210': callers deliver 8-bit 4:2:2
    // and the session makes the card's format from it.
    EXPECT_TRUE(sink->hasCompressionSession());
    EXPECT_EQ(sink->expectedFormat(), k2vuy);
    ZUVPixelBufferRef picture = makeBuffer(64, 4, k2vuy, 11);
    sink->compressFrame(picture, 0, 0);
    sink->sendFrame(frameWithCaptions(nullptr).get());
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.codec, kV210);
    ASSERT_EQ(frames[0].pixels.size(), size_t(256 * 4)); // two groups of 48 pixels a row

    // The core's 'v210' to '2vuy' conversion gives the picture back.
    ZUVPixelBufferRef packed = nullptr;
    // The row length has to be the padded one: 'v210' packs 48 pixels into 128 bytes, so 64 pixels
    // take two groups and 256 bytes. The const_cast is needed for the writable pointer parameter;
    // frames keeps the bytes and is still in scope when packed is released.
    ASSERT_EQ(ZUVPixelBufferCreateWithBytes(64, 4, kV210, const_cast<uint8_t *>(frames[0].pixels.data()), 256, nullptr,
                                            nullptr, &packed),
              0);
    ZUVPixelBufferRef unpacked = nullptr;
    ASSERT_EQ(zuvCSPixelBuffer_convert(packed, &unpacked, 0), 0u);
    ZUVPixelBufferLockBaseAddress(unpacked, ZUVPixelBufferLock_ReadOnly);
    const auto *original = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(picture));
    const auto *back = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(unpacked));
    // Rows are compared one at a time because the two buffers may have different row lengths. 128
    // bytes are the 64 visible pixels at two bytes each, so padding does not take part.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(original + y * ZUVPixelBufferGetBytesPerRow(picture),
                              back + y * ZUVPixelBufferGetBytesPerRow(unpacked), 128),
                  0)
            << "row " << y;
    ZUVPixelBufferUnlockBaseAddress(unpacked, ZUVPixelBufferLock_ReadOnly);
    ZUVPixelBufferRelease(unpacked);
    ZUVPixelBufferRelease(packed);
    ZUVPixelBufferRelease(picture);
}

TEST_F(FrameSink, SetUpFailsForACodecItCannotMakeAndForAnOutputThatDoesNotRun) {
    LogCapture log;
    // openCard() runs twice in this test, and its check for exactly one device means that the
    // second declaration has to replace the first.
    EXPECT_FALSE(ZUVFrameCompressorVOut::initWithComponent(openCard("1080 8 Bit", 64, 4, {"avc1"}), 25, true));
    EXPECT_TRUE(log.contains("ICMCompressionSessionCreate() failed with error"));
    // The codec is one that works in the tests above, so the output that was not opened is what
    // makes the set-up fail here.
    EXPECT_FALSE(ZUVFrameCompressorVOut::initWithComponent(openCard("1080 8 Bit", 64, 4, {"2vuy"}, false), 25, true));
    EXPECT_TRUE(log.contains("Video out component creation failed (error"));
}

// The card's thread reads the caption copy while the output thread replaces
// it: every record read is one frame's whole record.
TEST_F(FrameSink, TheCaptionCallbackReadsOneFramesWholeRecordWhileFramesAreSent) {
    auto component = openCard("PAL 8 Bit", 8, 576, {"2vuy"});
    auto sink = ZUVFrameCompressorVOut::initWithComponent(component, 25, true);
    ASSERT_TRUE(sink);
    // These are shared between the two threads without a lock, hence atomic. The records
    // themselves are not compared across threads: a record is checked against its own contents.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};
    std::thread card([&] {
        while (!done.load()) {
            zuv::devices::CaptionRecord record{};
            // The callback gets the sink as a raw pointer, so the thread must be joined before the
            // sink goes out of scope.
            ZUVFrameCompressorVOut::captionCallback(&record, sink.get());
            // Until the first sendFrame() the copy holds no captions; such a record says nothing
            // about tearing and is not counted.
            if (!record.bUseCC) continue;
            ++seen;
            for (int i = 1; i < record.dataSize; ++i)
                if (record.data[i] != record.data[0]) ++torn;
            // The length can be worked out from the first byte: frame 150 is filled with 150 and
            // has 2 + 150 % 100 = 52 bytes. A length from one frame with bytes from another is
            // caught here even if the bytes agree among themselves.
            if (record.dataSize != 2 + record.data[0] % 100) ++torn;
        }
    });
    std::vector<ZUVFrame::Ptr> frames;
    for (int i = 0; i < 200; ++i) {
        CCParams record{};
        record.bUseCC = true;
        record.type = kCCParamsType608;
        // Lengths run from 2 to 101, and i stays below 200, so it fits the byte that memset writes
        // and the reader can recover it.
        record.dataSize = 2 + i % 100;
        std::memset(record.data, i, size_t(record.dataSize));
        frames.push_back(frameWithCaptions(&record));
    }
    // No compressFrame() is needed, since sendFrame() alone replaces the caption copy. Twenty
    // rounds make 4000 sends, and the loop goes on until the other thread has seen a record, so
    // the check for torn ones does not pass on nothing.
    for (int round = 0; round < 20 || seen.load() == 0; ++round)
        for (auto &frame : frames) sink->sendFrame(frame.get());
    // The flag has to be set before the join, because the thread's loop ends on nothing else.
    done = true;
    card.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}
