// A stand-in of "MovieClockPlugIn" for the movie output's tests: a plug-in of
// that name with the standard selectors only.
#include "ZUVPlugInSide.h"

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('C', 'L', 'O', 'K'), ZUV_FOURCC('T', 'E', 'S', 'T'), 0, 0, 4, {0}, "MovieClockPlugIn",
    nullptr,    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {ZUVPLUGIN_STANDARD_SELECTORS, ZUVPLUGIN_SELECTORS_END};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
