/*
 * Runs a fresh designer document through one cycle of set-up, fill, save and clean-up; the lower
 * third is that cycle with its own fill callback. The callback works on the composition before
 * anything is written, and its result decides whether saving is tried at all.
 */
#include "apps/ZUVDemoChannel/DesignedPackage.h"

#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/ZUVDemoChannel/LowerThird.h"

namespace zuv::demo {

bool saveDesignedPackage(const std::string &package, const std::string &standardComponents, double seconds,
                         const std::function<bool(Composition &)> &fill, std::string *error) {
    Composition::setStandardComponentsFolder(standardComponents);
    CompositionDocument document;
    document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
    Composition &composition = *document.composition();
    composition.setDuration(seconds);
    bool saved = fill(composition);
    // Covers a refused fill alone; a failed save reports through the same pointer inside
    // saveToURL. The && below skips the save after a refused fill, while the clean-up runs on
    // either path.
    if (!saved && error) *error = "the components of " + package + " could not be made";
    saved = saved && document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, error);
    // The components stop watching their attributes before the document goes.
    for (QuartzComponent *component : composition.componentsSortedByZLevel())
        component->cleanUp();
    return saved;
}

bool saveLowerThird(const std::string &package, const std::string &standardComponents,
                    const std::string &movie, std::string *error,
                    const std::function<void(Composition &)> &designed) {
    return saveDesignedPackage(
        package, standardComponents, 20,
        [&](Composition &composition) {
            // A failed build returns an empty list, so 0 against the table's 5 rows stops the
            // save, and `designed` sees complete compositions only.
            if (lowerthird::build(composition, standardComponents, movie).size() != lowerthird::rows().size())
                return false;
            if (designed) designed(composition);
            return true;
        },
        error);
}

} // namespace zuv::demo
