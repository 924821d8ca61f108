/*
 * Derives the properties of a video mode from its name alone. The frame rate and the sizes are
 * found by two separate sets of rules, mostly exact names for the rate and prefixes for the sizes,
 * so a name can match one set and miss the other: "HD 1080p12" gets 1920 x 1080 but no known rate.
 */
#include "apps/Ivrent/model/VideoResolution.h"

#include "platform/base/ZUVUserDefaults.h"

#include <initializer_list>
#include <string_view>

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// The rules in the order they are tried: the 23.98 names come first because
// "SD NTSC 23.98" also begins with "SD NTSC".
int frameRateIndex(std::string_view name) {
    if (isOneOf(name, {"SD NTSC 23.98", "HD 1080p23.98", "HD 720p23.98", "UHD p23.98", "4K p23.98"})) return 0;
    // The prefix also covers "SD PAL Widescreen"; the other modes have to match in full, including
    // case and spaces.
    if (name.starts_with("SD PAL") || isOneOf(name, {"HD 1080i25", "HD 1080p25", "UHD p25", "4K p25"}))
        return 2;
    if (name.starts_with("SD NTSC") ||
        isOneOf(name, {"HD 1080i29.97", "HD 1080p29.97", "UHD p29.97", "4K p29.97"}))
        return 3;
    if (isOneOf(name, {"HD 1080i30", "HD 1080p30", "UHD p30", "4K p30"})) return 4;
    if (isOneOf(name, {"HD 720p50", "HD 1080p50", "UHD p50", "4K p50"})) return 5;
    if (isOneOf(name, {"HD 720p60", "HD 1080p60", "UHD p60", "4K p60"})) return 7;
    if (isOneOf(name, {"HD 720p59.94", "HD 1080p59.94", "UHD p59.94", "4K p59.94"})) return 6;
    if (isOneOf(name, {"HD 1080p24", "HD 720p24", "UHD p24", "4K p24"})) return 1;
    return VideoResolution::kUnknownFrameRate;
}

} // namespace

VideoResolution::VideoResolution(std::string broadcastMode) : title_(std::move(broadcastMode)) {
    // Reads title_ rather than the parameter, which has been moved from by now.
    frameRate_ = frameRateIndex(title_);
    const bool widescreen = title_.ends_with("Widescreen");
    auto set = [&](int w, int h, int cw, int ch, float ratio) {
        width_ = w;
        height_ = h;
        compositionWidth_ = cw;
        compositionHeight_ = ch;
        aspectRatio_ = ratio;
    };
    // The suffix matters for the SD modes only: "SD PAL Widescreen" keeps the 720 x 576 output but
    // has a 1024 x 576 canvas instead of 768 x 576. "SD NTSC 23.98" takes the NTSC sizes here
    // despite its different rate.
    if (title_.starts_with("SD PAL"))
        set(720, 576, widescreen ? 1024 : 768, 576, widescreen ? 1.4587f : 1.064f);
    else if (title_.starts_with("SD NTSC"))
        set(720, 480, widescreen ? 854 : 620, 480, widescreen ? 1.2121f : 0.9117f);
    else if (title_.starts_with("HD 720"))
        set(1280, 720, 1280, 720, 1.0f);
    else if (title_.starts_with("HD 1080"))
        set(1920, 1080, 1920, 1080, 1.0f);
    else if (title_.starts_with("UHD"))
        set(3840, 2160, 3840, 2160, 1.0f);
    else if (title_.starts_with("4K"))
        set(4096, 2160, 4096, 2160, 1.0f);
}

VideoResolution::Ptr VideoResolution::videoResolutionForBroadcastMode(const std::string &broadcastMode) {
    return std::make_shared<const VideoResolution>(broadcastMode);
}

VideoResolution::Ptr VideoResolution::defaultVideoResolution() {
    return videoResolutionForBroadcastMode(zuv::UserDefaults::standard().string("defaultDocumentMode", "SD PAL"));
}
