// ZUVColorWell: the colour well of the first widget kit. So far its class-wide
// list of the label colours it offers.
#pragma once

#include "ZUVColor.h"
#include "zuv_export.h"

#include <vector>

class ZUV_EXPORT ZUVColorWell {
  public:
    static void setFinderColors(std::vector<zuv::Color> colors);
    // The list set last (empty before).
    static const std::vector<zuv::Color> &finderColors();
};
