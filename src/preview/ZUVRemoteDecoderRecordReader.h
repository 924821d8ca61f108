// The parent's reader of a decoder child's replies on the data pipe: frame
// records (status, silence count, media header once, picture, caption record,
// audio) and prepare replies. Every length is checked against the media
// header and fixed caps before anything is allocated; a reply that breaks
// them (or names another ring slot than the next) fails the exchange, and the
// pipe is then out of step for good.
#pragma once

#include "preview/ZUVRemoteDecoder.h"
#include "preview/ZUVRemoteDecoderPictureRing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ZUV_EXPORT ZUVRemoteDecoderRecordReader {
  public:
    // Reads exactly length bytes; false when the source ends or fails.
    using Source = bool (*)(void *context, void *buffer, size_t length);

    static constexpr int64_t kMaximumPictureBytes = 64 << 20;  // 8K 4:4:4:4 16-bit fits
    static constexpr int32_t kMaximumAudioChannels = kRemoteDecoderMaximumAudioChannels;
    static constexpr int32_t kMaximumAudioBytesPerChannel = 1 << 20;
    static constexpr uint32_t kMaximumSilenceSamples = 1 << 20;

    struct Frame {
        uint8_t status = kRemoteDecoderNoFrame;
        uint32_t silenceSamples = 0; // status 1
        bool hasPicture = false;
        std::vector<uint8_t> picture; // frameHeight x bytesPerRow
        bool hasCaptions = false;
        CCParams captions{};
        uint32_t audioBytesPerChannel = 0;
        std::vector<std::vector<uint8_t>> audio; // one per channel buffer
    };

    ZUVRemoteDecoderRecordReader(Source source, void *context) : source_(source), context_(context) {}

    // One frame record; wantsPicture: the child was started with wants video 1.
    // A picture vector already of the picture's size is read into as it is
    // (storage the caller lends); any other is replaced.
    bool readFrame(Frame &frame, bool wantsPicture);
    bool readPrepareReply(uint8_t &status);
    // From the next record on pictures arrive in the ring's slots in turn
    // (the ring, which the caller keeps, holds pictures of the header's size).
    void usePictureRing(const ZUVRemoteDecoderPictureRing *ring) {
        ring_ = ring;
        ringNext_ = 0;
    }

    bool headerRead() const { return headerRead_; }
    const RemoteDecoderMediaHeader &header() const { return header_; }

    // A Source over a file descriptor (the context is a pointer to the int).
    static bool readFromDescriptor(void *context, void *buffer, size_t length);

  private:
    bool read(void *buffer, size_t length) { return length == 0 || source_(context_, buffer, length); }
    bool readInto(std::vector<uint8_t> &buffer, size_t length);
    static bool headerIsSound(const RemoteDecoderMediaHeader &header);

    Source source_;
    void *context_;
    bool headerRead_ = false;
    RemoteDecoderMediaHeader header_{};
    const ZUVRemoteDecoderPictureRing *ring_ = nullptr;
    uint32_t ringNext_ = 0;
};
