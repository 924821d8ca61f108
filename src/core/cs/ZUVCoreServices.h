// Host glue of ZUVCoreServices: the process-wide portable-layer set-up and
// the translation of portable-layer codes into ZUVErr codes.
#pragma once

#include "ZUVPlugInErrors.h"
#include "xplBase.h"

ZUV_EXTERN_C_BEGIN

// The process-wide portable-layer record installed by zuvCS_initXPL.
ZUV_EXPORT extern xplGlobals g_xpl_globals;

// Installs the standard C-library memory and file callbacks and a timer
// callback that does nothing. Safe to call more than once.
ZUV_EXPORT ZUVErr zuvCS_initXPL(void);
ZUV_EXPORT void zuvCS_xplTimerCallback(uint32_t op, void *request);

ZUV_EXPORT ZUVErr zuvCS_xplErr2ZUVErr(xplErr err);

ZUV_EXTERN_C_END
