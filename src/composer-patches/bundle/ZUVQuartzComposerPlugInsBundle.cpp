// The bundle's one entry: registers its patch classes with the registry it is handed.
#include "ZUVQuartzComposerPlugIns.h"

extern "C" __attribute__((visibility("default"))) bool
ZUVQCPlugInBundleRegister(zuv::QCPatchRegistry *registry) {
    if (!registry) return false;
    for (zuv::QCPlugInClass &plugInClass : zuvQuartzComposerPlugInClasses())
        zuv::registerPlugInClass(*registry, std::move(plugInClass));
    return true;
}
