// The host's side of the plug-in engine callbacks that need the main run loop.
#pragma once

#include "ZUVPlugInEngine.h"

ZUV_EXTERN_C_BEGIN

// The engine's perform-selector callback of a host: runs dispatch(entry,
// selector, params) on the main run loop (default mode) and returns its
// result once it has run. Called on the main thread it runs the call at once,
// since waiting there for the main run loop would never end. When the main
// run loop can no longer run anything, the plug-in is not called and the
// result is 0. The argument is not used.
ZUV_EXPORT ZUVErr zuqCS_performSelector(ZUVPlugInDispatchFunction dispatch, ZUVPlugInEngine *engine,
                                        ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params,
                                        uint32_t argument);

ZUV_EXTERN_C_END
