// The dispatch every plug-in bundle writes around its own selectors, once.
//
// A bundle lists the selectors it answers with their handlers in a route
// table and hands every call to `dispatch`: a selector with a route has its
// block stamped before its handler runs, any other gets the standard answers
// of ZUVPlugIn_standardDispatch (which leave a selector nobody knows
// unstamped). A bundle that answers the selectors of its own table in one
// function hands that function to `dispatch` as well; one that passes on what
// it does not answer hands its forwarder to `dispatchPassingOn`. Handlers
// reach their instance's locals and the plug-in's globals through `localsOf`
// and `globalsOf`; the small adapters below make handlers of functions that
// take only the locals, the entry or the parameters.
//
// The parameter size of a selector row is the size of the packed record the
// selector's handler reads: ZUVPLUGIN_ROW takes the record and writes its
// sizeof, so that the table and the record cannot drift apart (the engine
// refuses a table whose sizes disagree with its descriptors).
#pragma once

#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstdint>
#include <span>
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

// A handler of one selector, and one that answers several and tells them apart.
using Handler = ZUVErr (*)(ZUVPlugInEntry *entry, ZUVPlugInParams *params);
using SelectorHandler = ZUVErr (*)(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params);

// One selector the bundle answers, and its handler.
struct Route {
    constexpr Route(uint32_t routed, Handler answer) : selector(routed), handler(answer) {}
    constexpr Route(uint32_t routed, SelectorHandler answer) : selector(routed), selectorHandler(answer) {}

    ZUVErr answer(ZUVPlugInEntry *entry, ZUVPlugInParams *params) const {
        return handler ? handler(entry, params) : selectorHandler(entry, selector, params);
    }

    uint32_t selector;
    Handler handler = nullptr;
    SelectorHandler selectorHandler = nullptr;
};

// Handlers made of a bundle's functions that take less than the whole call:
//   onParams<f>            f(params)
//   onEntry<f>             f(entry)
//   onLocals<L, f>         f(entry, locals, params), f(locals, params) or
//                          f(locals), the locals maybe null
//   withLocals<L, f, err>  the same, or f(entry, params), but `err` without locals
template <auto answer> ZUVErr onParams(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    return answer(params);
}
template <auto answer> ZUVErr onEntry(ZUVPlugInEntry *entry, ZUVPlugInParams *) {
    return answer(entry);
}
template <typename L, auto answer> ZUVErr onLocals(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    using F = decltype(answer);
    if constexpr (std::is_invocable_v<F, ZUVPlugInEntry *, L *, ZUVPlugInParams *>)
        return answer(entry, localsOf<L>(entry), params);
    else if constexpr (std::is_invocable_v<F, L *, ZUVPlugInParams *>)
        return answer(localsOf<L>(entry), params);
    else
        return answer(localsOf<L>(entry));
}
template <typename L, auto answer, ZUVErr missing>
ZUVErr withLocals(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    if (!localsOf<L>(entry)) return missing;
    if constexpr (std::is_invocable_v<decltype(answer), ZUVPlugInEntry *, ZUVPlugInParams *>)
        return answer(entry, params);
    else
        return onLocals<L, answer>(entry, params);
}

// The locals type of a pointer member of the locals.
template <typename> struct LocalsMember;
template <typename L, typename T> struct LocalsMember<T * L::*> { using Locals = L; };

// A handler made of a function over the object that a member of the locals
// points to, f(object, params) or f(object): `missing` without the object.
//   withObject<&Locals::m_connection, f, err>
template <auto member, auto answer, ZUVErr missing>
ZUVErr withObject(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto *locals = localsOf<typename LocalsMember<decltype(member)>::Locals>(entry);
    auto *object = locals ? locals->*member : nullptr;
    if (!object) return missing;
    if constexpr (std::is_invocable_v<decltype(answer), decltype(*object), ZUVPlugInParams *>)
        return answer(*object, params);
    else
        return answer(*object);
}

// The route of a selector, or null.
inline const Route *routeOf(std::span<const Route> routes, uint32_t selector) {
    for (const Route &route : routes)
        if (route.selector == selector) return &route;
    return nullptr;
}

// The answer to one call: the route's handler for a routed selector, after
// stamping the block; the standard answers for every other.
inline ZUVErr dispatch(std::span<const Route> routes, ZUVPlugInEntry *entry, uint32_t selector,
                       ZUVPlugInParams *params) {
    const Route *route = routeOf(routes, selector);
    if (!route) return ZUVPlugIn_standardDispatch(entry, selector, params);
    ZUVPlugIn_stamp(params);
    return route->answer(entry, params);
}

// The same, with every selector of the bundle's own table that has no route
// stamped and handed to `own`.
inline ZUVErr dispatch(std::span<const Route> routes, SelectorHandler own, ZUVPlugInEntry *entry,
                       uint32_t selector, ZUVPlugInParams *params) {
    if (routeOf(routes, selector) || !ZUVPlugIn_isOwnSelector(selector))
        return dispatch(routes, entry, selector, params);
    ZUVPlugIn_stamp(params);
    return own(entry, selector, params);
}

// For a bundle that passes on what it does not answer: routed selectors as
// above, the standard selectors answered, every other handed to `forward`
// unstamped (whoever answers it stamps it).
inline ZUVErr dispatchPassingOn(std::span<const Route> routes, SelectorHandler forward, ZUVPlugInEntry *entry,
                                uint32_t selector, ZUVPlugInParams *params) {
    if (routeOf(routes, selector) || ZUVPlugInEngine_isRequiredPlugInSelector(selector) == ZUVPLUGIN_NOERR)
        return dispatch(routes, entry, selector, params);
    return forward(entry, selector, params);
}

} // namespace zuv::plugin

// The m_params_size of a selector that takes nothing (its descriptor list is
// empty; ZUVPLUGIN_PAD_PARAMS_SIZE is the one of a selector with the pad).
#define ZUVPLUGIN_NO_PARAMS_SIZE 0u

// A selector row whose parameters are the packed record `record`.
#define ZUVPLUGIN_ROW(selector, name, params, record, description)                                           \
    ZUVPLUGIN_SELECTOR_ROW(selector, name, params, zuv::plugin::paramsSize<record>, description)
