#include "ZUVGK2ColorWell.h"

#include <optional>

namespace {
std::optional<std::vector<zuv::Color>> gFinderColors;
} // namespace

const std::vector<zuv::Color> &ZUVGK2ColorWell::labelColors() {
    using zuv::Color;
    static const std::vector<Color> colors{
        Color::white(1, 1),
        Color::rgb(0.66f, 0.66f, 0.66f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.70f, 0.86f, 0.33f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.76f, 0.55f, 0.85f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.40f, 0.69f, 1.00f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.98f, 0.88f, 0.31f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.99f, 0.40f, 0.38f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.98f, 0.68f, 0.27f, 1, Color::Space::DeviceRGB),
    };
    return colors;
}

std::vector<zuv::Color> ZUVGK2ColorWell::finderColors() { return gFinderColors.value_or(labelColors()); }

void ZUVGK2ColorWell::setFinderColors(std::vector<zuv::Color> colors) { gFinderColors = std::move(colors); }

bool ZUVGK2ColorWell::isEmptyFinderColor(const zuv::Color &color) {
    const std::vector<zuv::Color> colors = finderColors();
    return !colors.empty() && colors.front() == color;
}
