/*
 * Reads the label colours from one kit, sends each through its hex text and back, and installs the
 * resulting list in both kits.
 */
#include "views/modelgui/ZUVProjectColourHelper_GUIAdditions.h"

#include "guikit/ZUVColorWell.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "model/ZUVProjectColourHelper.h"

void ZUVProjectColourHelper_GUIAdditions::setFinderColors() {
    std::vector<zuv::Color> colors;
    for (const zuv::Color &label : ZUVGK2ColorWell::finderColors()) {
        const zuv::Color color = ZUVGK2ColorWell::isEmptyFinderColor(label) ? zuv::Color::clear() : label;
        const auto stored = ZUVProjectColourHelper::projectColourWithHexRepresentation(
            ZUVProjectColourHelper::hexRepresentation(color));
        // A colour whose hex text does not read back is left out, and later ones move up.
        if (stored) colors.push_back(*stored);
    }
    ZUVColorWell::setFinderColors(colors);
    ZUVGK2ColorWell::setFinderColors(std::move(colors));
}
