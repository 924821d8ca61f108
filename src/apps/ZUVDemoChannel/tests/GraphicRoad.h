// What the road tests of designed graphics share: a designed package saved
// as the designer saves it, and the plain grey clip that plays under a graphic.
#pragma once

#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/tests/LowerThirdScene.h"
#include "apps/ZUVDemoChannel/DesignedPackage.h"
#include "beam/testsupport/ClipMaker.h"

#include <filesystem>

#include <string>

namespace zuv::demo::test {

// The designer's standard components of the source tree.
inline std::string standardComponentsFolder() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Ivrent/Resources/QTZ Standard Components";
}

// Saves "<name>.composition" of that many seconds in the folder, an SD PAL
// document of the designer's standard image component showing a red 200 x 100
// picture at (100, 100) for the whole of the graphic: its path, or "" with *error set.
inline std::string saveRedPicturePackage(const std::string &folder, const std::string &name, double seconds,
                                         std::string *error) {
    const std::string components = standardComponentsFolder();
    const std::string package = folder + "/" + name + ".composition";
    const auto fill = [&](Composition &composition) {
        zuv::Value::Dictionary inputs{
            {"Image", ivrent::imageValue(lowerthird::plainPicture(200, 100, lowerthird::kBarRed))}};
        QuartzComponent *picture =
            composition.addComponenWithQuartzCompositionFile(components + "/ImageComponent.qtz", &inputs);
        if (!picture) return false;
        picture->setWidth(200);
        picture->setHeight(100);
        picture->setOriginX(100);
        picture->setOriginY(100);
        return true;
    };
    return saveDesignedPackage(package, components, seconds, fill, error) ? package : std::string();
}

// Makes "<name>.mov" in the folder: that many seconds of the lower third's
// clip grey at the card's SD PAL size, as H.264; its path, or "" with *error set.
inline std::string makeGreyClip(const std::string &folder, const std::string &name, int seconds, std::string *error) {
    zuv::beam::test::ClipSpec grey;
    grey.width = 720;
    grey.height = 576;
    grey.frames = seconds * 25;
    grey.videoCodec = "libx264";
    grey.videoSource = "color";
    grey.videoFilter = "drawbox=w=iw:h=ih:color=0x404040:t=fill";
    std::filesystem::create_directories(folder);
    const std::string clip = folder + "/" + name + ".mov";
    return zuv::beam::test::makeClip(clip, grey, error) ? clip : std::string();
}

} // namespace zuv::demo::test
