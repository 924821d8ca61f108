/*
 * Encodes small synthetic pictures with AppleH264Encoder and decodes the packets again with
 * libavcodec, so frames and captions are checked as a receiver would see them. The order is
 * construction, initialize_encoder with a shared codec context, encode, flush and then pop_packet.
 * The encoder writes its stream header into that shared context, and decode_all needs it to open
 * the decoder. A second test covers constructor refusals and a run with the forward-compatible
 * calls hidden.
 */
#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/QJOutputStream.h"
#include "beam/zuv_beam_priv_h264_encoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <stdexcept>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;

namespace {

const Time kFrame(1, 25);

SampleBufferHolder picture(int64_t index, const Value *caption) {
    FormatHolder format = video_format(ZUVPixelFormat_420v, 320, 180);
    SampleBufferHolder sample = video_sample(format.get(), kFrame * int32_t(index), kFrame);
    ZUVPixelBufferRef image = ZUVSampleBufferGetImageBuffer(sample.get());
    // Stays locked until the function returns, so the luma pointer is valid throughout the loops.
    zuv::media::PixelBufferLock lock(image);
    auto *luma = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(image, 0));
    // Draws a diagonal ramp that moves by 8 per picture, so consecutive frames differ. Values wrap
    // at 256: x = 250, y = 0 in picture 1 gives 258, stored as 2.
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            luma[y * ZUVPixelBufferGetBytesPerRowOfPlane(image, 0) + x] = uint8_t((x + y + index * 8) & 0xFF);
    // A null caption means no attachment. Otherwise the local reference is released once the
    // attachment has been set.
    if (caption) {
        ZUVValueRef ref = zuv::createValueRef(*caption);
        ZUVSampleBufferSetAttachment(sample.get(), kQJCMSampleBufferAttachmentKey_CEA708CCData, ref);
        ZUVValueRelease(ref);
    }
    return sample;
}

// captions gets one entry per decoded frame, empty when the frame had none, so its index is the
// frame's position in output order.
struct Decoded {
    int frames = 0;
    std::vector<std::vector<uint8_t>> captions;
};

Decoded decode_all(AVCodecContext *muxerContext, AppleH264Encoder &encoder) {
    Decoded result;
    const AVCodec *h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *decoder = avcodec_alloc_context3(h264);
    // The decoder frees its extradata together with its context, so it gets a copy and not the
    // encoder's pointer. The 64 extra zero bytes are padding, because libavcodec may read past the
    // end of the data.
    decoder->extradata = static_cast<uint8_t *>(av_mallocz(size_t(muxerContext->extradata_size) + 64));
    std::memcpy(decoder->extradata, muxerContext->extradata, size_t(muxerContext->extradata_size));
    decoder->extradata_size = muxerContext->extradata_size;
    EXPECT_EQ(avcodec_open2(decoder, h264, nullptr), 0);
    AVFrame *frame = av_frame_alloc();
    // Takes frames until the decoder asks for more input or reports its end; both are nonzero
    // results.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            ++result.frames;
            const AVFrameSideData *side = av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC);
            result.captions.push_back(side ? std::vector<uint8_t>(side->data, side->data + side->size)
                                           : std::vector<uint8_t>{});
        }
    };
    Packet packet;
    // Popping empties the encoder's queue, so its length has to be checked before this function is
    // called. Receiving after each packet keeps the decoder ready to accept the next.
    while (encoder.pop_packet(packet)) {
        EXPECT_EQ(avcodec_send_packet(decoder, packet.av_packet()), 0);
        receive();
    }
    // A null packet starts draining; without it, frames the decoder still holds for reordering
    // would be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    return result;
}

TEST(AppleH264Encoder, EncodesFramesWithTheirCaptions) {
    LogCapture capture;
    const Value properties(Value::Dictionary{{kZUVCompressionPropertyKey_ProfileLevel, Value("H264_Main_4_1")},
                                             {kZUVCompressionPropertyKey_AverageBitRate, Value(1000000)},
                                             {kZUVCompressionPropertyKey_MaxKeyFrameInterval, Value(25)}});
    AppleH264Encoder encoder(320, 180, kFrame, 16, &properties);
    EXPECT_FALSE(encoder.uses_hardware_encoder());
    EXPECT_TRUE(capture.contains("Using software-based H.264 encoder.", logging::kInfo));
    EXPECT_TRUE(capture.contains("Setting encoder to real-time mode (FWD-compat).", logging::kInfo));
    auto holder = std::make_shared<utils::AVCodecContextHolder>(avcodec_alloc_context3(nullptr));
    encoder.initialize_encoder(holder);
    EXPECT_EQ(holder->context()->bit_rate, 1000000);
    // The header does not exist yet: it appears once the first picture has been encoded.
    EXPECT_EQ(holder->context()->extradata, nullptr);

    const Value first(cc_data({{0x94, 0x20}, {0x94, 0xAE}}));
    // Two unusable captions: one is a string where data is expected, the other is 247 bytes of
    // data, which is too long. Both must cost the caption and not the frame.
    const Value text(Value("not data"));
    const Value tooLong(Value::Data(247, 0xFA));
    encoder.encode(picture(0, &first).get());
    // Packets arrive asynchronously, so the test waits for the first one before it reads the
    // header.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return encoder.packet_queue_had_num_elements() == 1; }));
    ASSERT_NE(holder->context()->extradata, nullptr);
    const uint8_t *extradata = holder->context()->extradata;
    EXPECT_EQ(extradata[0], 1); // an avcC record
    EXPECT_EQ(extradata[1], 77); // Main profile
    encoder.encode(picture(1, nullptr).get());
    encoder.encode(picture(2, &text).get());
    encoder.encode(picture(3, &tooLong).get());
    // After the flush the remaining packets are in the queue, so no further waiting is needed.
    encoder.flush();
    // Compares pointers, not contents: later pictures must not replace the buffer.
    EXPECT_EQ(holder->context()->extradata, extradata); // written once
    EXPECT_TRUE(capture.contains("CEA 708 is not of type CFData. Ignoring attachment.", logging::kError));
    EXPECT_TRUE(capture.contains("does not fit one SEI unit. Sending the frame without captions.", logging::kError));
    ASSERT_EQ(encoder.packet_queue_had_num_elements(), 4u);

    const Decoded decoded = decode_all(holder->context(), encoder);
    EXPECT_EQ(decoded.frames, 4);
    ASSERT_EQ(decoded.captions.size(), 4u);
    // Each two-byte pair comes back with 0xFC in front, so two pairs make six bytes.
    EXPECT_EQ(decoded.captions[0], (std::vector<uint8_t>{0xFC, 0x94, 0x20, 0xFC, 0x94, 0xAE}));
    EXPECT_TRUE(decoded.captions[1].empty());
    EXPECT_TRUE(decoded.captions[2].empty());
    EXPECT_TRUE(decoded.captions[3].empty());
}

TEST(AppleH264Encoder, ConstructionChecksAndHiddenNames) {
    const Value properties(Value::Dictionary{});
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AppleH264Encoder(0, 180, kFrame, 8, &properties); }),
              "Invalid width.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AppleH264Encoder(320, 180, kFrame, 0, &properties); }),
              "Output packet queue size can't be 0.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] { AppleH264Encoder(320, 180, kFrame, 8, nullptr); }),
              "Codec properties are nullptr.");

    LogCapture capture;
    // Makes the helper behave as if the newer calls did not exist. The encoder must still
    // construct, without the messages tied to them.
    VTFwdCompatHelper::get().look_up(true);
    {
        AppleH264Encoder encoder(320, 180, kFrame, 8, &properties);
        EXPECT_FALSE(encoder.uses_hardware_encoder());
    }
    // The helper is shared through get(), so the normal lookup is restored for whatever runs next.
    VTFwdCompatHelper::get().look_up();
    EXPECT_TRUE(capture.matching("real-time mode").empty());
    EXPECT_TRUE(capture.matching("Preparing codec for encoding").empty());
    EXPECT_TRUE(VTFwdCompatHelper::get().have_forward_compatible_api());
}

} // namespace
