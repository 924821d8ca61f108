#include "ZUVCoreServicesHost.h"

#include "RunLoop.h"

ZUVErr zuqCS_performSelector(ZUVPlugInDispatchFunction dispatch, ZUVPlugInEngine *, ZUVPlugInEntry *entry,
                             uint32_t selector, ZUVPlugInParams *params, uint32_t) {
    if (!dispatch) return ZUVPLUGIN_NOERR;
    if (zuv::RunLoop::isMainThread()) return dispatch(entry, selector, params);
    ZUVErr result = ZUVPLUGIN_NOERR;
    zuv::RunLoop::main()->performSync([&] { result = dispatch(entry, selector, params); }, zuv::RunLoop::DefaultMode);
    return result;
}
