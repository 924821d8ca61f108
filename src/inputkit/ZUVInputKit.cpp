/*
 * Defines the kit's version constants and adds the suite named by the host's bundle identifier to
 * the standard defaults.
 */
#include "inputkit/ZUVInputKit.h"

#include "platform/base/ZUVUserDefaults.h"

const unsigned char ZUVInputKitVersionString[] = "@(#)PROGRAM:ZUVInputKit  PROJECT:ZUVInputKit-1\n";
const double ZUVInputKitVersionNumber = 1.0;

void ZUVInputKit::initializeInputKitWithBundleIdentifier(const std::string &bundleIdentifier) {
    if (bundleIdentifier.empty()) return;
    zuv::UserDefaults::standard().addSuiteNamed(bundleIdentifier);
}
