// The dispatch every plug-in bundle writes around its own selectors, once.
//
// A bundle lists the selectors it answers with their handlers in a route
// table and hands every call to `dispatch`: a selector with a route has its
// block stamped before its handler runs, any other gets the standard answers
// of ZUVPlugIn_standardDispatch (which leave a selector nobody knows
// unstamped). Handlers reach their instance's locals and the plug-in's
// globals through `localsOf` and `globalsOf`; `withLocals` makes a handler of
// a function over the locals that answers a fixed error without them.
//
// The parameter size of a selector row is the size of the packed record the
// selector's handler reads: ZUVPLUGIN_ROW takes the record and writes its
// sizeof, so that the table and the record cannot drift apart (the engine
// refuses a table whose sizes disagree with its descriptors).
#pragma once

#include "ZUVPlugInSide.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zuv::plugin {

// The instance's locals block and the plug-in's globals block, typed; null
// without an entry (and until the engine gives the block).
template <typename T> T *localsOf(ZUVPlugInEntry *entry) {
    return entry ? static_cast<T *>(entry->m_locals) : nullptr;
}
template <typename T> T *globalsOf(ZUVPlugInEntry *entry) {
    return entry ? static_cast<T *>(entry->m_globals) : nullptr;
}

// The m_params_size of a selector whose parameters are the packed record R.
template <typename R>
inline constexpr uint32_t paramsSize = [] {
    static_assert(std::is_trivially_copyable_v<R>, "parameter records are copied bytewise");
    static_assert(sizeof(R) <= UINT32_MAX);
    return uint32_t(sizeof(R));
}();

// One selector the bundle answers, and its handler.
using Handler = ZUVErr (*)(ZUVPlugInEntry *entry, ZUVPlugInParams *params);
struct Route {
    uint32_t selector;
    Handler handler;
};

// The answer to one call: the route's handler for a routed selector, after
// stamping the block; the standard answers for every other.
template <size_t N>
ZUVErr dispatch(const Route (&routes)[N], ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    for (const Route &route : routes) {
        if (route.selector != selector) continue;
        ZUVPlugIn_stamp(params);
        return route.handler(entry, params);
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

// A handler made of a function over the instance's locals: `missing` when
// the instance has none.
template <typename L, ZUVErr (*answer)(L &locals, ZUVPlugInParams *params),
          ZUVErr missing = ZUVPLUGIN_PARAM_ERR>
ZUVErr withLocals(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    L *locals = localsOf<L>(entry);
    return locals ? answer(*locals, params) : missing;
}

} // namespace zuv::plugin

// The m_params_size of a selector that takes nothing (its descriptor list is
// empty; ZUVPLUGIN_PAD_PARAMS_SIZE is the one of a selector with the pad).
#define ZUVPLUGIN_NO_PARAMS_SIZE 0u

// A selector row whose parameters are the packed record `record`.
#define ZUVPLUGIN_ROW(selector, name, params, record, description)                                           \
    ZUVPLUGIN_SELECTOR_ROW(selector, name, params, zuv::plugin::paramsSize<record>, description)
