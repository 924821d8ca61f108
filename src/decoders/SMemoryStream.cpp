/*
 * Keeps a byte FIFO in one heap buffer without wrapping around. A producer takes room from
 * RequestFree, fills it and commits it with ConfirmData; CopyData and AddByte do both steps at
 * once. The consumer sees the whole held run through RequestData and drops bytes from its front
 * with ReleaseData. Room comes back when the FIFO runs empty or when ReleaseData moves the rest to
 * the start.
 */
#include "decoders/SMemoryStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr int32_t kNoRoom = -5;
constexpr int32_t kSlack = 16;
} // namespace

SMemoryStream *SMemoryStream::Create(void *user, NotifyCallback callback, int32_t capacity) {
    auto *stream = new (std::nothrow) SMemoryStream;
    if (stream && stream->Init(user, callback, capacity) != 0) {
        delete stream;
        return nullptr;
    }
    return stream;
}

int32_t SMemoryStream::Init(void *user, NotifyCallback callback, int32_t capacity) {
    if (capacity < 1024) return -1;
    auto *buffer = static_cast<uint8_t *>(std::malloc(size_t(capacity) + kSlack));
    if (!buffer) return -1;
    // The old buffer goes only after the new one was obtained, so a failed Init leaves the stream
    // as it was.
    std::free(start_);
    user_ = user;
    callback_ = callback;
    start_ = buffer;
    end_ = buffer + capacity;
    capacity_ = capacity;
    return Reset();
}

SMemoryStream::~SMemoryStream() {
    std::free(start_);
}

int32_t SMemoryStream::Reset() {
    write_ = start_;
    read_ = nullptr;
    held_ = 0;
    return 0;
}

int32_t SMemoryStream::Notify(int32_t event, void *data, int64_t size) {
    return callback_ ? callback_(user_, event, data, size) : -1;
}

uint8_t *SMemoryStream::RequestFree(int32_t size) {
    if (!start_ || size < 0) return nullptr;
    // While bytes are held, new ones must follow them directly, so only the tail up to end_ counts
    // as room, not the released space in front.
    if (held_ > 0) return write_ > read_ && end_ - write_ >= size ? write_ : nullptr;
    if (size > capacity_) return nullptr;
    write_ = start_;
    return write_;
}

int32_t SMemoryStream::ConfirmData(int32_t size) {
    if (size <= 0) return 0;
    if (held_ > 0) {
        if (!(write_ > read_) || end_ - write_ < size) return kNoRoom;
    } else {
        if (size > capacity_ || end_ - write_ < size) return kNoRoom;
        read_ = write_;
    }
    write_ += size;
    held_ += size;
    return 0;
}

int32_t SMemoryStream::CopyData(const uint8_t *bytes, int32_t size) {
    // A hook takes the place of the store: nothing is buffered, and its own result is ignored.
    if (copyHook_) {
        copyHook_(copyUser_, bytes, size);
        return size;
    }
    if (size < 0 || (size > 0 && !bytes)) return kNoRoom;
    uint8_t *room = RequestFree(size);
    if (!room) return kNoRoom;
    if (size > 0) std::memcpy(room, bytes, size_t(size));
    const int32_t result = ConfirmData(size);
    return result != 0 ? result : size;
}

int32_t SMemoryStream::RequestData(uint8_t **outBytes, int32_t *outSize) {
    if (held_ == 0) return 1;
    if (outBytes) *outBytes = read_;
    if (outSize) *outSize = held_;
    return 0;
}

int32_t SMemoryStream::ReleaseData(int32_t size) {
    if (size < 0 || held_ < size) return -1;
    if (size == 0) return 0;
    read_ += size;
    held_ -= size;
    if (held_ == 0) return Reset();
    const int32_t tenth = capacity_ / 10;
    // With a capacity of 4096 a tenth is 409: the held bytes move once fewer than 409 are free
    // behind them and more than 409 were released in front. The ranges may overlap, hence memmove,
    // and pointers from an earlier RequestData no longer fit afterwards.
    if (end_ - write_ < tenth && read_ - start_ > tenth) {
        std::memmove(start_, read_, size_t(held_));
        read_ = start_;
        write_ = start_ + held_;
    }
    return 0;
}

int32_t SMemoryStream::AddByte(uint8_t byte) {
    uint8_t *room = RequestFree(1);
    if (!room) return kNoRoom;
    *room = byte;
    const int32_t result = ConfirmData(1);
    return result != 0 ? result : 1;
}

void CMyLogger::DoLogError(const char *message) {
    std::printf("Error: %s\n", message ? message : "");
}

void CMyLogger::DoLogWarning(const char *message) {
    std::printf("%s\n", message ? message : "");
}

void CMyLogger::DoLogInfo(const char *message) {
    std::printf("%s\n", message ? message : "");
}

void CMyLogger::DoLogDebug(const char *message) {
    std::printf("%s\n", message ? message : "");
}
