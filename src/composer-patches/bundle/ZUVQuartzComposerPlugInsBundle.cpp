// The bundle's one entry: registers its patch classes with the registry it is
// handed, with the GPI patch, which only the bundle (linking the driver) holds.
#include "composer-patches/bundle/UsbGpioPlugIn.h"
#include "composer-patches/ZUVQuartzComposerPlugIns.h"

extern "C" __attribute__((visibility("default"))) bool
ZUVQCPlugInBundleRegister(zuv::QCPatchRegistry *registry) {
    if (!registry) return false;
    for (zuv::QCPlugInClass &plugInClass : zuvQuartzComposerPlugInClasses())
        zuv::registerPlugInClass(*registry, std::move(plugInClass));
    zuv::registerPlugInClass(*registry, UsbGpioPlugIn::plugInClass());
    return true;
}
