/*
 * Turns the engine's pictures into 'v210' or 'yuvs' frames on the caller's thread.
 * createCompressionSession builds the converter from the image description; after that
 * compressFrame passes its buffer to encode, which checks it, brings BGRA into '2vuy' order,
 * repacks it row by row and calls doneCompressingFrame before compressFrame returns. The sink owns
 * the converter, and the converter refers back to the sink.
 */
#include "engine/ZUVFrameCompressor.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVFrameConversion.h"

#include <cstring>

namespace {

constexpr uint32_t kCodec2vuy = 0x32767579; // '2vuy'
constexpr uint32_t kCodecYuvs = 0x79757673; // 'yuvs'
constexpr uint32_t kCodecV210 = 0x76323130; // 'v210'
constexpr uint32_t kCodecY420 = 0x79343230; // 'y420'
constexpr uint32_t kCodecBGRA = 0x42475241; // 'BGRA'
// Goes into the log text only; createCompressionSession itself answers false.
constexpr int32_t kCodecNotFoundErr = -8961;

// 'v210' rows: 48 pixels in 128 bytes, the row padded to a whole group.
size_t v210RowBytes(int32_t width) { return size_t((width + 47) / 48) * 128; }

// The components of a '2vuy' row (Cb Y Cr Y ...) in their order, three to a
// little-endian 32-bit word, each widened to 10 bits.
void pack2vuyRowToV210(const uint8_t *row, int32_t width, uint8_t *out, size_t outBytes) {
    // Clears the padding too: 1280 pixels fill 854 words, 3416 bytes, of a 3456 byte row.
    std::memset(out, 0, outBytes);
    const size_t components = size_t(width) * 2;
    for (size_t i = 0; i < components; i += 3) {
        uint32_t word = 0;
        // Shifting by 2 more than the 10-bit slot multiplies the 8-bit value by four: 0x80, 0x10,
        // 0x80 become 0x200, 0x040, 0x200 and the word 0x20010200. The second condition leaves the
        // slots past the row's last component at 0.
        for (size_t k = 0; k < 3 && i + k < components; ++k) word |= uint32_t(row[i + k]) << (2 + 10 * k);
        const size_t at = i / 3 * 4;
        out[at] = uint8_t(word);
        out[at + 1] = uint8_t(word >> 8);
        out[at + 2] = uint8_t(word >> 16);
        out[at + 3] = uint8_t(word >> 24);
    }
}

// Cb Y0 Cr Y1 to Y0 Cb Y1 Cr.
void swap2vuyRowToYuvs(const uint8_t *row, int32_t width, uint8_t *out) {
    for (int32_t i = 0; i + 1 < width * 2; i += 2) {
        out[i] = row[i + 1];
        out[i + 1] = row[i];
    }
}

} // namespace

// Converts 4:2:2 pictures into the output's codec, in place of a compression
// session; every converted frame goes to the sink's doneCompressingFrame.
class ZUVFrameConverter {
  public:
    static bool canProduce(uint32_t codec) { return codec == kCodecV210 || codec == kCodecYuvs; }
    ZUVFrameConverter(ZUVFrameCompressor &sink, uint32_t codec, int32_t width, int32_t height)
        : sink_(sink), codec_(codec), width_(width), height_(height) {}

    // False when the picture is not '2vuy' or BGRA of the output's size: the frame is dropped.
    bool encode(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) {
        // A larger buffer passes, and its top left part of width_ by height_ is converted; a
        // smaller one would be read past its end.
        if (!pixelBuffer || ZUVPixelBufferGetWidth(pixelBuffer) < width_ ||
            ZUVPixelBufferGetHeight(pixelBuffer) < height_)
            return false;
        const uint32_t format = ZUVPixelBufferGetPixelFormatType(pixelBuffer);
        if (format != kCodec2vuy && format != kCodecBGRA) return false;
        ZUVPixelBufferLockBaseAddress(pixelBuffer, 0);
        const auto *bytes = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(pixelBuffer));
        size_t rowBytes = ZUVPixelBufferGetBytesPerRow(pixelBuffer);
        if (bytes && format == kCodecBGRA) {
            // The scratch picture has no row padding, so its row length replaces the buffer's
            // below. It stays allocated from frame to frame.
            scratch_.resize(size_t(width_) * 2 * size_t(height_));
            zuv::preview::convertBGRAToCbYCr422(bytes, rowBytes, scratch_.data(), size_t(width_) * 2, width_, height_,
                                                zuv::preview::YCbCrMatrix::FullRangeRGB);
            bytes = scratch_.data();
            rowBytes = size_t(width_) * 2;
        }
        auto frame = std::make_shared<ZUVEncodedFrame>();
        frame->codec = codec_;
        frame->timeStamp = timeStamp;
        frame->duration = duration > 0 ? duration : 0;
        // A row of 1920 pixels takes 5120 bytes as 'v210' and 3840 as 'yuvs'.
        const size_t outRow = codec_ == kCodecV210 ? v210RowBytes(width_) : size_t(width_) * 2;
        frame->data.resize(outRow * size_t(height_));
        for (int32_t y = 0; bytes && y < height_; ++y) {
            const uint8_t *row = bytes + size_t(y) * rowBytes;
            uint8_t *out = frame->data.data() + size_t(y) * outRow;
            if (codec_ == kCodecV210)
                pack2vuyRowToV210(row, width_, out, outRow);
            else
                swap2vuyRowToYuvs(row, width_, out);
        }
        // A buffer without a base address skips the loop but still has to be unlocked, so the
        // failure is answered after this.
        ZUVPixelBufferUnlockBaseAddress(pixelBuffer, 0);
        if (!bytes) return false;
        sink_.doneCompressingFrame(std::move(frame));
        return true;
    }

  private:
    ZUVFrameCompressor &sink_;
    const uint32_t codec_;
    const int32_t width_, height_;
    std::vector<uint8_t> scratch_;
};

// Without a display mode the description stays zeroed, and createCompressionSession then refuses
// its codec 0.
ZUVFrameCompressor::ZUVFrameCompressor(const ZUVVideoOutputComponent &component, int32_t timeScale)
    : timeScale_(timeScale) {
    if (ZUVVideoOutputMode::Ptr mode = component.displayMode())
        if (auto description = mode->imageDescription()) imageDescription_ = *description;
    allowAsyncCompletion_ = 1;
    quality_ = kNormalQuality;
}

ZUVFrameCompressor::ZUVFrameCompressor(int32_t timeScale) : timeScale_(timeScale) {}

// Defined here because the unique_ptr needs the complete ZUVFrameConverter to delete it, and the
// header only declares that class.
ZUVFrameCompressor::~ZUVFrameCompressor() = default;

ZUVPixelBufferRef ZUVFrameCompressor::pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame &frame, bool repeat) {
    if (repeat) return frame.pixelBufferOut();
    switch (sink.expectedFormat()) {
    case kCodec2vuy: return frame.yuv422Output();
    case kCodecY420: return frame.yuv420Output();
    default: return frame.pixelBufferOut();
    }
}

bool ZUVFrameCompressor::createCompressionSession() {
    // The old converter goes first, so a refused codec leaves none behind and compressFrame does
    // nothing.
    compressionSession_.reset();
    if (!ZUVFrameConverter::canProduce(imageDescription_.cType)) {
        ZUVCSLog("ICMCompressionSessionCreate() failed with error %i", kCodecNotFoundErr);
        return false;
    }
    // Codec and size are copied into the converter; a later change to imageDescription_ takes
    // effect only when this runs again.
    compressionSession_ = std::make_unique<ZUVFrameConverter>(*this, imageDescription_.cType, imageDescription_.width,
                                                              imageDescription_.height);
    return true;
}

void ZUVFrameCompressor::compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) {
    // The result of encode is dropped: a picture it refuses never reaches doneCompressingFrame,
    // and the caller is not told.
    if (compressionSession_) compressionSession_->encode(pixelBuffer, timeStamp, duration);
}
