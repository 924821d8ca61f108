// The facade's parameter block: cleared on construction, sent to an instance.
#pragma once

#include "ZUVJavaScriptAPI.h"

#include <cstring>

namespace zuv::javascript {

struct Block : ZUVJavaScriptParams {
    Block() { std::memset(static_cast<ZUVJavaScriptParams *>(this), 0, sizeof(ZUVJavaScriptParams)); }
    ZUVErr call(ZUVPlugInEntry *instance, uint32_t selector) {
        return ZUVPlugInEngine_callPlugInSelector(
            instance->m_engine, instance, selector,
            reinterpret_cast<ZUVPlugInParams *>(static_cast<ZUVJavaScriptParams *>(this)));
    }
};

inline bool failed(ZUVErr err) {
    return int32_t(err) < 0;
}

} // namespace zuv::javascript
