// Ending a host's call from one of its natives as the watchdog ends a
// runaway, once the call's real-time limit is up (ZUVJavaScriptCallDeadline.h).
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptCallDeadline.h"

#include <jsapi.h>

#include <string>

namespace zuv::javascript {

// In a native, once the call's limit is up: reports the runaway as the
// watchdog does ("Script ran longer than N ms" at the script's line that
// called the native) through the host's error callback, or the plug-in's log
// without one, and answers false for the native to return, which ends the
// call without an exception the script could catch.
inline bool endCallAsRunaway(JSContext *cx, const CallDeadline &deadline, ZUVJavaScriptErrorCallback callback) {
    const std::string message = "Script ran longer than " + std::to_string(deadline.limit()) + " ms";
    JS::AutoFilename filename;
    unsigned line = 0;
    const char *file = "";
    if (JS::DescribeScriptedCaller(cx, &filename, &line) && filename.get())
        file = filename.get();
    else
        line = 0;
    ZUVPlugInEntry *instance = ZUVJavaScript_getInstance(cx);
    // The report counts lines from zero, as the interpreter's own reports do.
    const ZUVJavaScriptErrorReport report{file, line > 0 ? line - 1 : 0,
                                          kZUVJavaScriptReportException | kZUVJavaScriptReportTimeLimit};
    if (callback)
        callback(instance, message.c_str(), &report);
    else if (instance)
        ZUVPlugInEngine_logPlugInMessageF(instance, kZUVLogError, "%s:%u: %s", file, line, message.c_str());
    JS_ClearPendingException(cx);
    return false;
}

} // namespace zuv::javascript
