// ZUVDecodedPictureStore: the storage of the pictures a decoder child sends,
// kept for the next pictures once the frames let go of them. A picture is read
// into storage taken from the store and handed on as a pixel buffer that gives
// its storage back when it is released, on whatever thread that happens; so a
// playing clip reads its pictures into the same few blocks of memory instead
// of a fresh, zeroed one per frame.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ZUV_EXPORT ZUVDecodedPictureStore : public std::enable_shared_from_this<ZUVDecodedPictureStore> {
  public:
    // Blocks kept beyond those in use: the engine's frames hold the rest.
    static constexpr size_t kKeptBlocks = 4;

    static std::shared_ptr<ZUVDecodedPictureStore> create();

    // A kept block of exactly bytes bytes, else an empty one.
    std::vector<uint8_t> take(size_t bytes);
    // Keeps the block for a later take (up to kKeptBlocks of them).
    void giveBack(std::vector<uint8_t> &&block);
    // A pixel buffer over the block with the header's geometry, which gives
    // the block back when it goes; null (and the block kept) when the header
    // does not describe the block.
    ZUVPixelBufferRef wrap(std::vector<uint8_t> &&block, const RemoteDecoderMediaHeader &header);
    size_t keptBlocks() const;

  private:
    ZUVDecodedPictureStore() = default;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> kept_;
};
