#include "ZUVQuartzComposerPlugIns.h"

#include "ZUVCompositionRendererPlugIns.h"
#include "ZUVImageLoaderPlugIn.h"
#include "ZUVInterpolation.h"
#include "ZUVStepFunctionPlugIn.h"
#include "ZUVStopWatchPlugIn.h"
#include "ZUVStopframesPlugIn.h"
#include "ZUVTexturedSquarePlugIn.h"

std::vector<zuv::QCPlugInClass> zuvQuartzComposerPlugInClasses() {
    return {ZUVStopframesPlugIn::plugInClass(),   ZUVPatchTimePlugIn::plugInClass(),
            ZUVStepFunctionPlugIn::plugInClass(), ZUVInterpolationPlugIn::plugInClass(),
            ZUVSmoothPlugIn::plugInClass(),       ZUVStopWatchPlugIn::plugInClass(),
            ZUVRenderTimePlugIn::plugInClass(),   ZUVCompositionRendererPatchPlugIn::plugInClass(),
            ZUVCompositionRendererImagePlugIn::plugInClass(), ZUVImageLoaderPlugIn::plugInClass(),
            ZUVTexturedSquarePlugIn::plugInClass()};
}
