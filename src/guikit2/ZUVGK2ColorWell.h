// ZUVGK2ColorWell: the colour well of the second widget kit. So far its
// class-wide list of label colours: the platform's file label colours until a
// program sets its own list.
#pragma once

#include "ZUVColor.h"
#include "zuv_export.h"

#include <vector>

class ZUV_EXPORT ZUVGK2ColorWell {
  public:
    // The list set last, else the label colours in label order (the first is the empty label's).
    static std::vector<zuv::Color> finderColors();
    static void setFinderColors(std::vector<zuv::Color> colors);
    // Whether the colour is the empty label's colour (the first of finderColors).
    static bool isEmptyFinderColor(const zuv::Color &color);
    // The platform's label colours: none, grey, green, purple, blue, yellow, red, orange.
    static const std::vector<zuv::Color> &labelColors();
};
