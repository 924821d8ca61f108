// Helpers of the streaming library's tests.
#pragma once

#include "beam/CFTypes.h"
#include "beam/Logging.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/base/ZUVValue.h"
#include "beam/zuv_beam_priv_packet.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv::beam::test {

// The message of the exception of the expected kind that the operation throws.
template <typename Error, typename Operation> std::string failure_of(Operation operation) {
    try {
        operation();
    } catch (const Error &error) {
        return error.what();
    }
    return "<no exception of the expected kind>";
}

// A 48 kHz linear PCM description: 16-bit integers or 32-bit floats.
inline ZUVAudioStreamDescription pcm_description(uint32_t channels, uint32_t bits, bool isFloat,
                                                 bool nonInterleaved) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = 48000;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = (isFloat ? uint32_t(ZUVAudioFormatFlag_IsFloat) : uint32_t(ZUVAudioFormatFlag_IsSignedInteger)) |
                    ZUVAudioFormatFlag_IsPacked | (nonInterleaved ? uint32_t(ZUVAudioFormatFlag_IsNonInterleaved) : 0u);
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bits;
    d.bytesPerFrame = (nonInterleaved ? 1 : channels) * bits / 8;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

struct CapturedRecord {
    int32_t severity;
    std::string file;
    int32_t line;
    std::string thread;
    std::string message;
    uint32_t length;
};

// Registers itself as a log listener while it lives and keeps every record.
class LogCapture {
  public:
    LogCapture() { logging::Core::get().add_client(&LogCapture::receive, this); }
    ~LogCapture() { logging::Core::get().remove_client(&LogCapture::receive, this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<CapturedRecord> records() const {
        std::lock_guard lock(*mutex_);
        return records_;
    }
    // Records whose message contains the text.
    std::vector<CapturedRecord> matching(const std::string &text) const {
        std::vector<CapturedRecord> found;
        for (auto &record : records())
            if (record.message.find(text) != std::string::npos) found.push_back(record);
        return found;
    }
    bool contains(const std::string &text, int32_t severity) const {
        for (auto &record : matching(text))
            if (record.severity == severity) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(*mutex_);
        records_.clear();
    }

  private:
    static void receive(int32_t severity, const char *file, int32_t line, const struct tm *,
                        const char *thread, const char *message, uint32_t length, void *userData) {
        auto *self = static_cast<LogCapture *>(userData);
        std::lock_guard lock(*self->mutex_);
        self->records_.push_back({severity, file, line, thread, std::string(message, length), length});
    }

    // On the heap: a mutex on the stack may share its address with an earlier
    // one there, which the thread sanitizer would take for the same lock.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    std::vector<CapturedRecord> records_;
};

// A video format with a field count and field detail where given (0 and null leave them out).
inline cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> format_with_fields(uint32_t code, int32_t width, int32_t height,
                                                                          int fields = 0, const char *detail = nullptr) {
    Value::Dictionary extensions;
    if (fields) extensions[kZUVFormatDescriptionExtension_FieldCount] = int32_t(fields);
    if (detail) extensions[kZUVFormatDescriptionExtension_FieldDetail] = std::string(detail);
    ZUVValueRef ref = createValueRef(Value(std::move(extensions)));
    ZUVFormatDescriptionRef format = nullptr;
    ZUVVideoFormatDescriptionCreate(code, width, height, ref, &format);
    ZUVValueRelease(ref);
    return cpp_utils::make_cfshared_and_release(format);
}

} // namespace zuv::beam::test
