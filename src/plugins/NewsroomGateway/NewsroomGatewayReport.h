// The report step of the request and response handlers: a formatted context
// text handed to the runtime's error report with the code.
#pragma once

#include "plugins/soap/ZUVPlugInSOAPUtilities.h"

#include <cstdarg>
#include <cstdio>

namespace zuv::newsroom {

inline bool isError(ZUVErr code) {
    return (code & 0x80000000u) != 0;
}

inline void report(ZUVPlugInEntry *self, ZUVErr code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
inline void report(ZUVPlugInEntry *self, ZUVErr code, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZUVPlugInSOAPUtilities_logEncounteredError(self, code, text);
}

// The report of a failing step with a plain context text; answers the code.
inline ZUVErr reported(ZUVPlugInEntry *self, ZUVErr code, const char *context) {
    ZUVPlugInSOAPUtilities_logEncounteredError(self, code, context);
    return code;
}

} // namespace zuv::newsroom
