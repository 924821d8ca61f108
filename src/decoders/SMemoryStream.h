// The streaming decoder's byte FIFO over one buffer, into which the MXF kit
// puts the samples of the ancillary data stream. The held bytes always lie
// together between the read and the write position.
#pragma once

#include "platform/media/movie/ZUVMXFDemux.h"

#include <cstdint>

class SMemoryStream : public SMediaStream {
  public:
    using NotifyCallback = int32_t (*)(void *user, int32_t event, void *data, int64_t size);
    using CopyHook = int32_t (*)(void *user, const uint8_t *bytes, int32_t size);

    // Null when Init fails.
    static SMemoryStream *Create(void *user, NotifyCallback callback, int32_t capacity);

    int32_t Reset() override;
    int32_t Notify(int32_t event, void *data, int64_t size) override;
    uint8_t *RequestFree(int32_t size) override;
    int32_t ConfirmData(int32_t size) override;
    int32_t CopyData(const uint8_t *bytes, int32_t size) override;
    int32_t RequestData(uint8_t **outBytes, int32_t *outSize) override;
    int32_t ReleaseData(int32_t size) override;
    // -1 for a capacity under 1024.
    int32_t Init(void *user, NotifyCallback callback, int32_t capacity);
    ~SMemoryStream() override;
    int32_t AddByte(uint8_t byte);

    void setCopyHook(CopyHook hook, void *user) {
        copyHook_ = hook;
        copyUser_ = user;
    }
    int32_t held() const { return held_; }

  private:
    NotifyCallback callback_ = nullptr;
    void *user_ = nullptr;
    CopyHook copyHook_ = nullptr;
    void *copyUser_ = nullptr;
    uint8_t *start_ = nullptr;
    uint8_t *end_ = nullptr;
    uint8_t *write_ = nullptr;
    uint8_t *read_ = nullptr; // null while empty
    int32_t capacity_ = 0;
    int32_t held_ = 0;
};

// The kit's log sink of the streaming decoder: errors as "Error: " lines, the
// rest as plain lines, on standard output.
class CMyLogger : public CSnitcher {
  public:
    void DoLogError(const char *message) override;
    void DoLogWarning(const char *message) override;
    void DoLogInfo(const char *message) override;
    void DoLogDebug(const char *message) override;
};
