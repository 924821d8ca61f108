// A test bundle with a schema resource: instances of it stand for a SOAP
// client plug-in (the runtime looks the schema up in the caller's bundle).
#include "core/plugin/side/ZUVPlugInSide.h"

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('s', 'o', 'a', 'p'), 0, 0, 0, {0}, "SOAPTestClient",
    nullptr, nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
