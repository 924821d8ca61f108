/*
 * Checks H.264 encoding through the C-style compression session: the order of results, the form of
 * the encoded data, and which properties and pictures are refused. The test submits small pictures
 * with encode, and the session answers through Output::callback, which records one entry per frame
 * under a mutex. Frames must be completed before the records are read, since encoding is
 * asynchronous. Properties are set before the first frame, because the session refuses them
 * afterwards.
 */
#include "platform/media/movie/ZUVCompressionSession.h"
#include "platform/media/ZUVFormatDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The vectors run in parallel: entry i of each describes the i-th frame delivered. It must outlive
// the session, which holds its address as the callback context.
struct Output {
    std::mutex mutex;
    std::vector<intptr_t> references;
    std::vector<bool> keyFrames;
    std::vector<bool> wellFormed;
    std::vector<size_t> avccSizes;

    static void callback(void *context, void *reference, int32_t status, uint32_t flags, ZUVSampleBufferRef sample) {
        auto *self = static_cast<Output *>(context);
        std::lock_guard lock(self->mutex);
        self->references.push_back(reinterpret_cast<intptr_t>(reference));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(flags & ZUVEncodeInfo_FrameDropped, 0u);
        ZUVValueRef attachments = ZUVSampleBufferGetSampleAttachmentsArray(sample, 0);
        const zuv::Value *array = zuv::valueOf(attachments);
        // Attachments are one dictionary per sample, and index 0 is the one sample of this buffer.
        // A missing NotSync entry, or one that is false, means a key frame.
        const zuv::Value *notSync = array ? (*array->array())[0].find(kZUVSampleAttachmentKey_NotSync) : nullptr;
        self->keyFrames.push_back(!(notSync && notSync->toBool()));
        // Length-prefixed units that fill the data exactly.
        ZUVBlockBufferRef block = ZUVSampleBufferGetDataBuffer(sample);
        std::vector<uint8_t> data(ZUVBlockBufferGetDataLength(block));
        ZUVBlockBufferCopyDataBytes(block, 0, data.size(), data.data());
        size_t offset = 0;
        // Each unit is a 4-byte big-endian length and that many bytes. Units of 10 and 20 bytes
        // move the offset to 14 and then 38, which must be the data size. A length that is too
        // large overshoots it, and stray bytes at the end leave it short.
        while (offset + 4 <= data.size()) {
            const size_t length = size_t(data[offset]) << 24 | size_t(data[offset + 1]) << 16 |
                                  size_t(data[offset + 2]) << 8 | data[offset + 3];
            offset += 4 + length;
        }
        // Empty data needs its own check, as offset 0 would equal size 0.
        self->wellFormed.push_back(offset == data.size() && !data.empty());
        const zuv::Value *extensions = zuv::valueOf(ZUVFormatDescriptionGetExtensions(ZUVSampleBufferGetFormatDescription(sample)));
        const zuv::Value *atoms = extensions ? extensions->find(kZUVFormatDescriptionExtension_SampleDescriptionExtensionAtoms) : nullptr;
        const zuv::Value *avcc = atoms ? atoms->find("avcC") : nullptr;
        // Records 0 when a link of the chain is absent, so the size check in the test fails
        // instead of the callback reading through null.
        self->avccSizes.push_back(avcc && avcc->data() ? avcc->data()->size() : 0);
    }
};

// Submits one picture at index / 25 seconds. The reference is index + 1, so frame 0 also carries a
// non-null value that can be told from a lost one.
void encode(ZUVCompressionSessionRef session, int64_t index) {
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(64, 36, ZUVPixelFormat_420v, &picture), ZUVPixelBufferSuccess);
    uint32_t flags = 0;
    EXPECT_EQ(ZUVCompressionSessionEncodeFrame(session, picture, ZUVMediaTimeMake(index, 25), ZUVMediaTimeMake(1, 25),
                                               reinterpret_cast<void *>(intptr_t(index + 1)), &flags),
              ZUVCompressionSuccess);
    EXPECT_EQ(flags, ZUVEncodeInfo_Asynchronous);
    // Released as soon as the call returns, possibly before the frame is encoded, so the session
    // has to hold on to what it still needs.
    ZUVPixelBufferRelease(picture);
}

TEST(CompressionSession, FramesComeBackInOrderWithTheirReferences) {
    Output output;
    ZUVCompressionSessionRef session = nullptr;
    ASSERT_EQ(ZUVCompressionSessionCreate(64, 36, ZUVVideoCodecType_H264, nullptr, &Output::callback, &output, &session),
              ZUVCompressionSuccess);
    // Kept until after the late RealTime attempt below, its last use.
    ZUVValueRef yes = zuv::createValueRef(zuv::Value(true));
    EXPECT_EQ(ZUVCompressionSessionSetProperty(session, kZUVCompressionPropertyKey_RealTime, yes), ZUVCompressionSuccess);
    EXPECT_EQ(ZUVCompressionSessionSetProperty(session, kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder, yes),
              ZUVCompressionPropertyNotSupported);
    ZUVValueRef two = zuv::createValueRef(zuv::Value(2));
    EXPECT_EQ(ZUVCompressionSessionSetProperty(session, kZUVCompressionPropertyKey_FieldCount, two),
              ZUVCompressionPropertyNotSupported);
    ZUVValueRelease(two);
    for (int64_t i = 0; i < 3; ++i)
        encode(session, i);
    EXPECT_EQ(ZUVCompressionSessionSetProperty(session, kZUVCompressionPropertyKey_RealTime, yes),
              ZUVCompressionInvalidSession); // too late once frames flow
    ZUVValueRelease(yes);
    // An invalid time asks for all pending frames, so the three callbacks have run when this
    // returns.
    EXPECT_EQ(ZUVCompressionSessionCompleteFrames(session, kZUVMediaTimeInvalid), ZUVCompressionSuccess);
    {
        std::lock_guard lock(output.mutex);
        EXPECT_EQ(output.references, (std::vector<intptr_t>{1, 2, 3}));
        // Frame 0 must be a key frame, since nothing precedes it to predict from; the two after it
        // depend on earlier ones.
        EXPECT_EQ(output.keyFrames, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(output.wellFormed, (std::vector<bool>{true, true, true}));
        // An avcC record without parameter sets takes 7 bytes, so a larger one carries some.
        EXPECT_GT(output.avccSizes[0], 7u);
    }
    encode(session, 3); // a session goes on after completing its frames
    EXPECT_EQ(ZUVCompressionSessionCompleteFrames(session, kZUVMediaTimeInvalid), ZUVCompressionSuccess);
    {
        std::lock_guard lock(output.mutex);
        EXPECT_EQ(output.references.size(), 4u);
    }
    ZUVPixelBufferRef wrongSize = nullptr;
    // Half the session's width of 64, with the height unchanged, so the width alone causes the
    // refusal.
    ZUVPixelBufferCreate(32, 36, ZUVPixelFormat_420v, &wrongSize);
    EXPECT_EQ(ZUVCompressionSessionEncodeFrame(session, wrongSize, kZUVMediaTimeZero, ZUVMediaTimeMake(1, 25), nullptr,
                                               nullptr),
              ZUVCompressionInvalidArgument);
    ZUVPixelBufferRelease(wrongSize);
    ZUVCompressionSessionRelease(session);
}

} // namespace
