#include "ZUVQuartzComposerPlugIns.h"

#include "ZUVInterpolation.h"
#include "ZUVStepFunctionPlugIn.h"
#include "ZUVStopWatchPlugIn.h"
#include "ZUVStopframesPlugIn.h"

std::vector<zuv::QCPlugInClass> zuvQuartzComposerPlugInClasses() {
    return {ZUVStopframesPlugIn::plugInClass(),   ZUVPatchTimePlugIn::plugInClass(),
            ZUVStepFunctionPlugIn::plugInClass(), ZUVInterpolationPlugIn::plugInClass(),
            ZUVSmoothPlugIn::plugInClass(),       ZUVStopWatchPlugIn::plugInClass()};
}
