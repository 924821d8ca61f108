/*
 * Answers questions about the card's modes, channels and frame buffers by looking them up in
 * constant tables. kVideoFormats has no keys: its position is the common mode's number, so its
 * order must follow VRQVideoMode::commonModes(). supportedAJAModes joins the two lists, and the
 * mode tests rely on the same numbering through mode.mode.
 */
#include "inputkit/ZUVAJAModes.h"

#include "inputkit/VRQFrame.h"
#include "inputkit/drivers/ZUVAJADriver.h"

#include <array>

namespace {

using namespace zuv::aja;

// The card's video format of the common modes 0 to 67.
constexpr std::array<uint32_t, 68> kVideoFormats = {
    // 525i29.97, 625i25, 720p50, 720p59.94, 720p60 (8 and 10 bit)
    32, 32, 33, 33, 17, 17, 4, 4, 5, 5,
    // 1080p23.98, 1080p24, 1080i25, 1080i29.97, 1080i30
    11, 11, 12, 12, 1, 1, 2, 2, 3, 3,
    // 1080p50 A, 1080p59.94 A, 1080p60 A, 1080p25, 1080p29.97, 1080p30
    23, 23, 24, 24, 25, 25, 10, 10, 8, 8, 9, 9,
    // 2160p23.98 to 30, 8 bit then 10 bit
    83, 84, 85, 92, 93, 83, 84, 85, 92, 93,
    // 1080p50 B, 1080p59.94 B, 1080p60 B
    18, 18, 19, 19, 20, 20,
    // 2160p50, 2160p59.94, 2160p60
    100, 100, 101, 101, 102, 102,
    // 525psf29.97, 625psf25, 1080psf23.98, 1080psf24, 1080psf25, 1080psf29.97, 1080psf30
    36, 36, 37, 37, 6, 6, 7, 7, 1, 1, 2, 2, 3, 3,
};

constexpr std::array<uint32_t, 8> kChannelCrosspoints = {CrosspointInput1, CrosspointInput2, CrosspointInput3,
                                                         CrosspointInput4, CrosspointInput5, CrosspointInput6,
                                                         CrosspointInput7, CrosspointInput8};

} // namespace

const std::vector<ZUVAJAModeEntry> &supportedAJAModes() {
    // Built on the first call and constant afterwards, so a pointer to an entry stays valid; the
    // video device keeps one.
    static const std::vector<ZUVAJAModeEntry> table = [] {
        std::vector<ZUVAJAModeEntry> entries;
        const auto &common = VRQVideoMode::commonModes();
        for (size_t i = 0; i < kVideoFormats.size(); ++i) {
            // Indexed without a check, so the common table must hold at least 68 modes. Index 48,
            // for instance, pairs common mode 48 with card format 100.
            const VRQVideoMode &mode = common[i];
            const uint32_t frameBuffer =
                mode.pixelFormat == kVRQPixelFormatV210 ? FrameBufferFormat10BitYCbCr : FrameBufferFormat8BitYCbCr;
            entries.push_back({mode, kVideoFormats[i], frameBuffer});
        }
        return entries;
    }();
    return table;
}

bool isAJA4KMode(const VRQVideoMode &mode) {
    return (mode.mode >= 32 && mode.mode <= 41) || (mode.mode >= 48 && mode.mode <= 53);
}

bool isAJA1080BMode(const VRQVideoMode &mode) { return mode.mode >= 42 && mode.mode <= 47; }

uint32_t ajaFrameSizeForVideoMode(const VRQVideoMode &mode) {
    struct Size {
        uint64_t height;
        uint32_t bytes2vuy, bytesV210;
    };
    constexpr Size kSizes[] = {{486, 699840, 933120},
                               {576, 829440, 1105920},
                               {720, 1843200, 2488320},
                               {1080, 4147200, 5529600},
                               {2160, 16588800, 22118400}};
    // Matching is by height and pixel format alone; the width is not looked at. A 1080-line '2vuy'
    // picture has rows of 3840 bytes, 1080 * 3840 = 4147200, and a 'v210' one rows of 5120 bytes,
    // giving 5529600.
    for (const Size &size : kSizes) {
        if (size.height != mode.height) continue;
        if (mode.pixelFormat == kVRQPixelFormat2vuy) return size.bytes2vuy;
        if (mode.pixelFormat == kVRQPixelFormatV210) return size.bytesV210;
    }
    return 0;
}

bool ajaChannelSpecForIterator(int64_t iterator, ZUVAJAChannelSpec &spec) {
    if (iterator < 0 || iterator >= int64_t(kChannelCrosspoints.size())) return false;
    spec.channel = uint32_t(iterator);
    spec.audioSystem = uint32_t(iterator);
    spec.crosspoint = kChannelCrosspoints[size_t(iterator)];
    return true;
}

// Channel 2 has buffers 14 to 20, for example; on an Io XT, channel 1 has 5 to 9 and any other
// channel 0 to 4.
uint32_t ajaInputFrame(uint32_t deviceID, uint32_t channel, bool first) {
    if (deviceID == kAJADeviceIDIoXT) return channel == 1 ? (first ? 5 : 9) : (first ? 0 : 4);
    constexpr std::array<std::array<uint32_t, 2>, 8> kRanges = {
        {{0, 6}, {7, 13}, {14, 20}, {21, 27}, {28, 32}, {33, 39}, {40, 46}, {47, 53}}};
    if (channel >= kRanges.size()) return 0;
    return first ? kRanges[channel][0] : kRanges[channel][1];
}
