/*
 * Takes the label colours before and after setFinderColors and checks that both kits then hold the
 * same converted list, in the same order.
 */
#include "guikit/ZUVColorWell.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "model/ZUVProjectColourHelper.h"
#include "views/modelgui/ZUVProjectColourHelper_GUIAdditions.h"

#include <gtest/gtest.h>

TEST(ColourHelperGUI, BothKitsGetTheLabelColoursAsNodeXMLKeepsThem) {
    // Copied, because the call below replaces the kit's list while the loop still compares with
    // the old one.
    const std::vector<zuv::Color> labels = ZUVGK2ColorWell::finderColors();
    EXPECT_EQ(ZUVColorWell::finderColors(), labels); // both kits start from the platform's label colours
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_TRUE(ZUVGK2ColorWell::isEmptyFinderColor(labels[0]));
    EXPECT_FALSE(ZUVGK2ColorWell::isEmptyFinderColor(labels[1]));

    ZUVProjectColourHelper_GUIAdditions::setFinderColors();
    const std::vector<zuv::Color> &wells = ZUVColorWell::finderColors();
    ASSERT_EQ(wells.size(), labels.size());
    EXPECT_EQ(ZUVGK2ColorWell::finderColors(), wells);
    EXPECT_TRUE(ZUVProjectColourHelper::isClearColour(wells[0]));
    // Starts at 1, as label 0 turns clear; hex texts are compared because the conversion may round
    // components.
    for (size_t i = 1; i < labels.size(); ++i) {
        EXPECT_EQ(ZUVProjectColourHelper::hexRepresentation(wells[i]), ZUVProjectColourHelper::hexRepresentation(labels[i]));
        EXPECT_EQ(wells[i].space, zuv::Color::Space::GenericRGB); // as read back from node XML
    }
}
