/*
 * Recycles picture memory: take() hands out a kept block, the caller fills it, wrap() lends it to
 * a pixel buffer, and that buffer's release callback passes it to giveBack(). The list of kept
 * blocks is the shared state, and the mutex guards it because the callback may run on another
 * thread.
 */
#include "preview/ZUVDecodedPictureStore.h"

namespace {
// What a wrapped picture's release hands back: the block and its store.
struct Lent {
    std::shared_ptr<ZUVDecodedPictureStore> store;
    std::vector<uint8_t> block;
};
} // namespace

std::shared_ptr<ZUVDecodedPictureStore> ZUVDecodedPictureStore::create() {
    // The private constructor makes this the way to get a store, so a shared_ptr owns it, as
    // shared_from_this() in wrap() needs.
    return std::shared_ptr<ZUVDecodedPictureStore>(new ZUVDecodedPictureStore);
}

std::vector<uint8_t> ZUVDecodedPictureStore::take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto block = kept_.begin(); block != kept_.end(); ++block) {
        if (block->size() != bytes) continue;
        std::vector<uint8_t> taken = std::move(*block);
        kept_.erase(block);
        return taken;
    }
    return {};
}

void ZUVDecodedPictureStore::giveBack(std::vector<uint8_t> &&block) {
    if (block.empty()) return;
    // Declared before the lock, so it is destroyed after the mutex is released; with four blocks
    // kept, a fifth ends here.
    std::vector<uint8_t> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() < kKeptBlocks)
        kept_.push_back(std::move(block));
    else
        dropped = std::move(block); // freed outside the lock
}

size_t ZUVDecodedPictureStore::keptBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

ZUVPixelBufferRef ZUVDecodedPictureStore::wrap(std::vector<uint8_t> &&block,
                                               const RemoteDecoderMediaHeader &header) {
    // The block may be larger than the picture but not smaller: 7680 bytes per row and 1080 rows
    // need 8294400 bytes.
    if (header.bytesPerRow <= 0 || header.frameHeight <= 0 ||
        block.size() < size_t(header.bytesPerRow) * size_t(header.frameHeight)) {
        giveBack(std::move(block));
        return nullptr;
    }
    // Holds the store alive until the picture's release; the block moves in first, so data() below
    // points into its lasting owner.
    auto *lent = new Lent{shared_from_this(), std::move(block)};
    ZUVPixelBufferRef picture = nullptr;
    const auto giveBackBlock = [](void *context, void *) {
        auto *returned = static_cast<Lent *>(context);
        returned->store->giveBack(std::move(returned->block));
        delete returned;
    };
    if (ZUVPixelBufferCreateWithBytes(header.frameWidth, header.frameHeight, header.pixelFormat,
                                      lent->block.data(), size_t(header.bytesPerRow), giveBackBlock, lent,
                                      &picture) != ZUVPixelBufferSuccess) {
        giveBack(std::move(lent->block));
        delete lent;
        return nullptr;
    }
    return picture;
}
