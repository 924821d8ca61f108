// A SpiderMonkey context on the calling thread for the code fuzz target and
// its seeds program, set up once and kept for the process.
#pragma once

#include "ZUVJavaScriptRuntime.h"

#include <jsapi.h>
#include <js/Initialization.h>

namespace zuv::javascript {

inline JSContext *codeContext() {
    static JSContext *cx = [] () -> JSContext * {
        if (!startRuntime()) return nullptr;
        JSContext *context = JS_NewContext(JS::DefaultHeapMaxBytes);
        if (!context || !JS::InitSelfHostedCode(context)) return nullptr;
        static const JSClass global = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr,
                                       nullptr};
        JS::RealmOptions options;
        JSObject *object = JS_NewGlobalObject(context, &global, nullptr, JS::FireOnNewGlobalHook, options);
        if (!object) return nullptr;
        static JS::PersistentRootedObject kept(context, object);
        JS::EnterRealm(context, object);
        contextMade();
        return context;
    }();
    return cx;
}

} // namespace zuv::javascript
