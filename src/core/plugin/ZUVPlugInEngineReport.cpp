#include "ZUVPlugInEnginePrv.h"

// The engine's error reporting. Until an engine record exists to carry
// callbacks and silence flags, a report simply hands the code back.
ZUVErr ZUVPlugInEnginePrv_reportError(ZUVPlugInEngine *, ZUVPlugInEntry *, ZUVErr code, int32_t, const char *,
                                      long) {
    return code;
}
