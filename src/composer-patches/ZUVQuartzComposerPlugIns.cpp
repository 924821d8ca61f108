/*
 * Gathers the class records of the bundle's patches into one vector for a host to register. A
 * record comes from the patch class's own static plugInClass and describes it, for example by its
 * name, its ports and a function that creates an instance. Nothing is kept here between calls, and
 * the order of the list is the order the caller receives.
 */
#include "composer-patches/ZUVQuartzComposerPlugIns.h"

#include "composer-patches/ZUVCompositionRendererPlugIns.h"
#include "composer-patches/ZUVDelayPlugIn.h"
#include "composer-patches/ZUVFilePatches.h"
#include "composer-patches/ZUVHTTPRequestPlugIn.h"
#include "composer-patches/ZUVImageLoaderPlugIn.h"
#include "composer-patches/ZUVInterpolation.h"
#include "composer-patches/ZUVPSDPlugIns.h"
#include "composer-patches/ZUVPathWatcherPlugIn.h"
#include "composer-patches/ZUVQuicktimePlayerPlugIn.h"
#include "composer-patches/ZUVRTFImagePlugIns.h"
#include "composer-patches/ZUVRTFPlugIns.h"
#include "composer-patches/ZUVSafeAreasPlugIn.h"
#include "composer-patches/ZUVShapePlugIns.h"
#include "composer-patches/ZUVStepFunctionPlugIn.h"
#include "composer-patches/ZUVStopWatchPlugIn.h"
#include "composer-patches/ZUVStopframesPlugIn.h"
#include "composer-patches/ZUVTexturedSquarePlugIn.h"
#include "composer-patches/ZUVValuePatches.h"
#include "composer-patches/ZUVVideoSubtitlerPlugIns.h"
#include "composer-patches/ZUVXMLPlugIn.h"
#include "composer-patches/TextScrollerPlugIn.h"

// Builds the records anew on each call, so a caller that needs them repeatedly should hold on to
// the result. A new patch needs two edits: the include of its header above and its entry in this
// list; with the include alone it compiles but is not returned. In the player patch, building the
// record makes no instance, because its create member is a function that is run later; an entry
// added here should likewise do no work beyond describing its class.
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
