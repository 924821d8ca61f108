// The facade's parameter block: cleared on construction, sent to an instance.
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"

#include <cstring>
#include <functional>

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

// Runs work on the instance's script thread ('jrun'; at once when already
// there) and answers its status: values the interpreter hands back are read
// there, before a collection can take them.
inline ZUVErr performOnScriptThread(ZUVPlugInEntry *instance, const std::function<ZUVErr()> &work) {
    ZUVJavaScriptPerformFunction thunk = [](void *closure) -> ZUVErr {
        return (*static_cast<const std::function<ZUVErr()> *>(closure))();
    };
    Block b;
    setSlot(&b, 0, thunk);
    setSlot(&b, 1, static_cast<void *>(const_cast<std::function<ZUVErr()> *>(&work)));
    return b.call(instance, kZUVJavaScriptPerform);
}

} // namespace zuv::javascript
