// ZUVProjectFormat: the channel video formats by name ("HD 1080i25", "UHD p59.94" ...)
// and what follows from a name: the timecode objects' rate code, the aspect
// ratio, the interlace mode and the frame size. Class operations only; the codes
// come from rules on the name, so names outside the list still get an aspect and
// an interlace mode.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZUV_EXPORT ZUVProjectFormat {
  public:
    // The 38 format names in the list's order.
    static std::vector<std::string> formats();

    // Rate code 0-7 as the timecode objects count it (8: not recognised), aspect
    // 1 (4:3) or 2 (16:9), interlace 0 (interlaced), 1 (SD NTSC and DV) or 2
    // (progressive). Null outputs are skipped.
    static void getFrameRate(uint32_t *outFrameRate, uint32_t *outAspectRatio, uint32_t *outInterlace,
                             std::string_view format);
    // Writes the frame size and answers true, or leaves both outputs untouched
    // and answers false for a name of no known family.
    static bool getWidth(uint32_t *outWidth, uint32_t *outHeight, std::string_view format);
};
