/*
 * Describes one display mode, built either from a card's atom tree or from a format name for the
 * screen. Both ways fill the same fields: size, resolution, refresh rate in 16.16, name and a
 * codec list. From these, imageDescription makes a description for the selected codec, and
 * getDefaultInterlaceMode derives the interlacing from height, rate and name.
 */
#include "engine/ZUVVideoOutputMode.h"

#include "platform/devices/ZUVOutputDevice.h"
#include "model/ZUVProjectFormat.h"
#include "platform/base/ZUVUserDefaults.h"

#include <cstring>

namespace {

constexpr int32_t kScreenResolution = 0x480000; // 72 dpi in 16.16

// Refresh rate (16.16) of the schedule model's frame-rate index.
int32_t refreshRateOfIndex(uint32_t index) {
    // The upper 16 bits are whole frames and the lower 16 the fraction: 0x1DF851 is 29 +
    // 63569/65536, about 29.97. An index of 8 or more gives 0.
    static const int32_t rates[] = {0x17FAE1, 0x180000, 0x190000, 0x1DF851, 0x1E0000, 0x320000, 0x3BF0A3, 0x3C0000};
    return index < 8 ? rates[index] : 0;
}

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

} // namespace

std::string ZUVVideoOutputCodec::name() const {
    // Highest byte first, so 0x72617720 reads "raw " with its trailing space.
    const char text[4] = {char(codec_ >> 24), char(codec_ >> 16), char(codec_ >> 8), char(codec_)};
    return std::string(text, 4);
}

// Sets what both factories have in common; the codec type is filled in by imageDescription.
ZUVVideoOutputMode::ZUVVideoOutputMode() {
    description_.idSize = sizeof(ZUVCSImageDescription);
    description_.spatialQuality = 512;
    description_.depth = 24;
    description_.clutID = -1;
}

// Every child atom is optional. A missing one leaves its field at the default, so a mode can come
// out with no name, a size of zero or no codecs, but never as null.
ZUVVideoOutputMode::Ptr ZUVVideoOutputMode::initWithAtom(const ZUVAtom &atom) {
    using namespace zuv::devices;
    auto mode = std::make_shared<ZUVVideoOutputMode>();
    mode->modeID_ = atom.atomID();
    int32_t pair[2] = {0, 0};
    // The buffer is shared with the resolution below; each use depends on its own successful read,
    // so leftover values are not taken over.
    if (auto dimensions = atom.childWithType(kDimensionsAtom, 1); dimensions && dimensions->getInt32ArrayData(pair, 2, true)) {
        mode->description_.width = int16_t(pair[0]);
        mode->description_.height = int16_t(pair[1]);
    }
    if (auto resolution = atom.childWithType(kResolutionAtom, 1); resolution && resolution->getInt32ArrayData(pair, 2, true)) {
        mode->description_.hRes = pair[0];
        mode->description_.vRes = pair[1];
    }
    if (auto refresh = atom.childWithType(kRefreshRateAtom, 1)) refresh->getInt32ArrayData(&mode->refreshRate_, 1, true);
    if (auto name = atom.childWithType(kNameAtom, 1))
        if (auto text = name->string()) mode->name_ = *text;
    // Entries without a codec type are skipped, so selectedCodec_ counts only the codecs kept, in
    // the order of the atoms.
    for (const ZUVAtom::Ptr &decompressor : atom.childrenWithType(kDecompressorAtom))
        if (auto type = decompressor->childWithType(kCodecTypeAtom, 1))
            mode->codecs_.push_back(ZUVVideoOutputCodec::codecWithType(type->osType()));
    return mode;
}

ZUVVideoOutputMode::Ptr ZUVVideoOutputMode::displayModeWithName(const std::string &format, int32_t modeID) {
    auto mode = std::make_shared<ZUVVideoOutputMode>();
    // The rate starts one past the table's last index, so if the format sets none the refresh rate
    // becomes 0 instead of that of index 0.
    uint32_t width = 0, height = 0, rate = 8;
    ZUVProjectFormat::getWidth(&width, &height, format);
    ZUVProjectFormat::getFrameRate(&rate, nullptr, nullptr, format);
    mode->description_.width = int16_t(width);
    mode->description_.height = int16_t(height);
    mode->description_.hRes = mode->description_.vRes = kScreenResolution;
    mode->refreshRate_ = refreshRateOfIndex(rate);
    // Has to be the format's exact name, because getDefaultInterlaceMode looks the interlace up by
    // it for screen modes.
    mode->name_ = format;
    mode->codecs_.push_back(ZUVVideoOutputCodec::codecWithType(0x32767579)); // '2vuy'
    mode->modeID_ = modeID;
    mode->isScreenMode_ = true;
    return mode;
}

// The caller owns the copy, and the mode's own description stays unchanged. With no codec at the
// selected index the type is left as it stands in that description.
std::unique_ptr<ZUVCSImageDescription> ZUVVideoOutputMode::imageDescription() const {
    auto copy = std::make_unique<ZUVCSImageDescription>(description_);
    if (selectedCodec_ < codecs_.size()) copy->cType = codecs_[selectedCodec_]->codec();
    return copy;
}

// First match wins: taller than 1080 lines is progressive (answer false); a
// screen mode has its format's interlace; Blackmagic modes are progressive
// with a "p", NTSC-sized ones 1, others 0; AJA modes with "psf" are 3 (2 with
// the setting treatPSFasP), with a "p" 2, NTSC-sized or DV 1, others 0. Any
// other name has none.
bool ZUVVideoOutputMode::getDefaultInterlaceMode(int32_t *outMode) const {
    if (!outMode) return false;
    const int height = description_.height;
    // A mode of exactly 1080 lines goes on to the checks below. Here the value is set although the
    // answer is false, so false alone does not mean that nothing was written.
    if (height >= 1081) {
        *outMode = 2;
        return false;
    }
    if (isScreenMode_) {
        uint32_t interlace = 0;
        ZUVProjectFormat::getFrameRate(nullptr, nullptr, &interlace, name_);
        *outMode = int32_t(interlace);
        return true;
    }
    // Dropping the fraction makes 29.97 count as 29, so both it and 30 match, while 25 does not.
    const int32_t wholeRate = refreshRate_ >> 16;
    const bool ntscSized = (wholeRate == 29 || wholeRate == 30) && (height == 480 || height == 486);
    if (!name_.starts_with("AJA")) {
        // An unknown maker leaves the caller's value untouched.
        if (!name_.starts_with("Blackmagic")) return false;
        *outMode = contains(name_, "p") ? 2 : ntscSized ? 1 : 0;
        return true;
    }
    // Must be tested before the plain "p", which every "psf" name contains too.
    if (contains(name_, "psf"))
        *outMode = zuv::UserDefaults::standard().boolean("treatPSFasP") ? 2 : 3;
    else if (contains(name_, "p"))
        *outMode = 2;
    else
        *outMode = (ntscSized || contains(name_, "DV")) ? 1 : 0;
    return true;
}
