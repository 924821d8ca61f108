#include "ZUVQuartzComposerPlugIns.h"

#include "ZUVCompositionRendererPlugIns.h"
#include "ZUVDelayPlugIn.h"
#include "ZUVFilePatches.h"
#include "ZUVHTTPRequestPlugIn.h"
#include "ZUVImageLoaderPlugIn.h"
#include "ZUVInterpolation.h"
#include "ZUVPSDPlugIns.h"
#include "ZUVPathWatcherPlugIn.h"
#include "ZUVQuicktimePlayerPlugIn.h"
#include "ZUVRTFImagePlugIns.h"
#include "ZUVRTFPlugIns.h"
#include "ZUVSafeAreasPlugIn.h"
#include "ZUVShapePlugIns.h"
#include "ZUVStepFunctionPlugIn.h"
#include "ZUVStopWatchPlugIn.h"
#include "ZUVStopframesPlugIn.h"
#include "ZUVTexturedSquarePlugIn.h"
#include "ZUVValuePatches.h"
#include "ZUVVideoSubtitlerPlugIns.h"
#include "ZUVXMLPlugIn.h"
#include "TextScrollerPlugIn.h"

std::vector<zuv::QCPlugInClass> zuvQuartzComposerPlugInClasses() {
    return {ZUVStopframesPlugIn::plugInClass(),   ZUVPatchTimePlugIn::plugInClass(),
            ZUVStepFunctionPlugIn::plugInClass(), ZUVInterpolationPlugIn::plugInClass(),
            ZUVSmoothPlugIn::plugInClass(),       ZUVStopWatchPlugIn::plugInClass(),
            ZUVRenderTimePlugIn::plugInClass(),   ZUVCompositionRendererPatchPlugIn::plugInClass(),
            ZUVCompositionRendererImagePlugIn::plugInClass(), ZUVImageLoaderPlugIn::plugInClass(),
            ZUVTexturedSquarePlugIn::plugInClass(),
            RTF_String_CheckerPlugIn::plugInClass(), RTF_String_LengthPlugIn::plugInClass(),
            RTF_String_PrinterPlugIn::plugInClass(), RTF_String_SubrangePlugIn::plugInClass(),
            RTF_String_to_Plain_TextPlugIn::plugInClass(), RTF_String_With_StringPlugIn::plugInClass(),
            RTF_StylePlugIn::plugInClass(), Image_With_RTF_StringPlugIn::plugInClass(),
            RTF_File_ReaderPlugIn::plugInClass(), RTF_File_to_ImagePlugIn::plugInClass(), ZUVXMLPlugIn::plugInClass(),
            ZUVHTTPRequestPlugIn::plugInClass(), ZUVURLStringDecoderPlugIn::plugInClass(),
            ZUVURLStringEncoderPlugIn::plugInClass(), TextScrollerPlugIn::plugInClass(),
            ZUVVideoSubtitlerPlugIn::plugInClass(), ZUVVideoSubtitlerPlusPlugIn::plugInClass(),
            ZUVQuicktimePlayerPlugIn::plugInClass(), ZUVDelayPlugIn::plugInClass(),
            QCCirclePlugIn::plugInClass(), QCPolygonPlugIn::plugInClass(), QCRoundedRectPlugIn::plugInClass(),
            QCSkewedRectanglePlugIn::plugInClass(), ZUVPSDLayerImporterPlugIn::plugInClass(),
            ZUVPSDLayerPlugIn::plugInClass(), ZUVSafeAreasPlugIn::plugInClass(),
            ZUVPathWatcherPlugIn::plugInClass(), ZUVDirectoryScannerPlugIn::plugInClass(),
            ZUVTextFileReaderPlugIn::plugInClass(), ZUVPathInfoPlugIn::plugInClass(),
            DateTimeFormatPlugIn::plugInClass(), ConvertTimePlugIn::plugInClass(),
            ZUVStructureSortPlugIn::plugInClass(), ZUVLoggerPlugIn::plugInClass()};
}
