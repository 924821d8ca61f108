// ZUVVideoOutputMode: one display mode of a video output device (read from
// its 'qdmi' atom) or of the screen output (made from a format name);
// ZUVVideoOutputCodec: one pixel format a mode accepts.
//
// Interlace modes (signed 32-bit): 0 interlaced, 1 interlaced (480- and
// 486-line modes at 29.97/30 fps and DV modes), 2 progressive, 3 progressive
// segmented frame ("psf").
#pragma once

#include "engine/ZUVAtom.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


class ZUV_EXPORT ZUVVideoOutputCodec {
  public:
    using Ptr = std::shared_ptr<ZUVVideoOutputCodec>;
    static Ptr codecWithType(uint32_t codec) { return std::make_shared<ZUVVideoOutputCodec>(codec); }
    explicit ZUVVideoOutputCodec(uint32_t codec) : codec_(codec) {}
    uint32_t codec() const { return codec_; }
    // The four characters in reading order ("raw " keeps its space).
    std::string name() const;

  private:
    uint32_t codec_;
};

class ZUV_EXPORT ZUVVideoOutputMode {
  public:
    using Ptr = std::shared_ptr<ZUVVideoOutputMode>;

    // A card's mode from its 'qdmi' atom: the atom's id, 'dimn', 'resl',
    // 'refr', 'name' and one codec per 'deco' ('dety'). Missing numbers stay 0.
    static Ptr initWithAtom(const ZUVAtom &atom);
    // A screen mode for a format name of the schedule model: its size, 72 dpi,
    // the refresh rate of its frame-rate index, one codec '2vuy'.
    static Ptr displayModeWithName(const std::string &format, int32_t modeID);

    // A copy of the description whose codec type is the selected codec.
    std::unique_ptr<ZUVCSImageDescription> imageDescription() const;
    const ZUVCSImageDescription &description() const { return description_; }
    int32_t refreshRate() const { return refreshRate_; } // 16.16
    float frameRate() const { return float(refreshRate_) / 65536.0f; }
    float frameWidth() const { return float(description_.width); }
    float frameHeight() const { return float(description_.height); }
    bool isSD() const { return description_.height <= 576; }
    // The mode's own interlace mode (see the .cpp); false when it has none.
    bool getDefaultInterlaceMode(int32_t *outMode) const;

    const std::string &name() const { return name_; }
    const std::vector<ZUVVideoOutputCodec::Ptr> &codecs() const { return codecs_; }
    uint32_t selectedCodec() const { return selectedCodec_; }
    int32_t modeID() const { return modeID_; }
    bool isScreenMode() const { return isScreenMode_; }
    const std::string &debugDescription() const { return name_; }

    ZUVVideoOutputMode();

  private:
    ZUVCSImageDescription description_{};
    int32_t refreshRate_ = 0;
    std::string name_;
    std::vector<ZUVVideoOutputCodec::Ptr> codecs_;
    uint32_t selectedCodec_ = 0;
    int32_t modeID_ = 0;
    bool isScreenMode_ = false;
};
