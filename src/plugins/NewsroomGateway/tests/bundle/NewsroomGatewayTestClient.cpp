// A test bundle that carries the newsroom gateway's generated schema: its
// instances stand for the gateway plug-in where the runtime loads master.xsd.
#include "core/plugin/side/ZUVPlugInSide.h"

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('n', 'g', 'w', 't'), 0, 0, 0, {0}, "NewsroomGatewayTestClient",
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
