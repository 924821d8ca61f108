#include "ZUVColorWell.h"

namespace {
std::vector<zuv::Color> gFinderColors;
} // namespace

void ZUVColorWell::setFinderColors(std::vector<zuv::Color> colors) { gFinderColors = std::move(colors); }

const std::vector<zuv::Color> &ZUVColorWell::finderColors() { return gFinderColors; }
