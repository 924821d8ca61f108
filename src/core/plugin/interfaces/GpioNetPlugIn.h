// What callers of "GpioNetPlugIn" pass: the 24 GPI contacts of a network GPI
// box ("eBox") over TCP. The box reports its inputs in 7-byte reports; the
// instance's receive thread keeps the last input bitmap and calls the
// caller's callback on every change after the first report.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kGpioNetOpenDevice = ZUV_FOURCC('s', 'u', 'o', 'd'),
    kGpioNetCloseDevice = ZUV_FOURCC('s', 'u', 'c', 'd'),
    kGpioNetSetOutputs = ZUV_FOURCC('s', 'u', 's', 'o'),
    kGpioNetGetInputs = ZUV_FOURCC('s', 'u', 'g', 'i'),
};

#pragma pack(push, 1)
// Handed to the callback, on the receive thread, for one change of the inputs.
struct GpioNetCallbackRecord {
    ZUVPlugInEntry *m_instance;
    uint32_t m_bitmap; // bit n is contact n + 1
};
typedef void (*GpioNetCallback)(GpioNetCallbackRecord *record);

struct GpioNetOpenParams {
    const char *m_IPAddress;
    int32_t m_port;
    GpioNetCallback m_callback; // may be null
};
struct GpioNetBitmapParams {
    uint32_t m_bitmap; // 24 bits, least significant
};
#pragma pack(pop)

static_assert(sizeof(GpioNetCallbackRecord) == 12 && sizeof(GpioNetOpenParams) == 20 &&
              offsetof(GpioNetOpenParams, m_callback) == 12);

namespace zuv::gpionet {

constexpr size_t kReportSize = 7;

// Cuts the box's byte stream into 7-byte reports, however the receives split it.
class EBoxReportReader {
  public:
    // Calls onReport(bitmap) for each report that the bytes complete.
    template <typename OnReport> void feed(const uint8_t *bytes, size_t count, OnReport onReport) {
        for (size_t i = 0; i < count; ++i) {
            report_[filled_++] = bytes[i];
            if (filled_ < kReportSize) continue;
            filled_ = 0;
            onReport(uint32_t(report_[4]) | uint32_t(report_[5]) << 8 | uint32_t(report_[6]) << 16);
        }
    }
    size_t pending() const { return filled_; }

  private:
    uint8_t report_[kReportSize] = {};
    size_t filled_ = 0;
};

} // namespace zuv::gpionet
