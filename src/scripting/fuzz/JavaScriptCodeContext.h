// A SpiderMonkey context on the calling thread for the code fuzz target and
// its seeds program, set up once and kept for the process.
#pragma once

#include "scripting/runtime/ZUVJavaScriptRuntime.h"

#include <jsapi.h>
#include <js/Initialization.h>

#include <cstdlib>

namespace zuv::javascript {

inline JSContext *codeContext() {
    static JSContext *cx = []() -> JSContext * {
        if (!startRuntime()) return nullptr;
        JSContext *context = JS_NewContext(JS::DefaultHeapMaxBytes);
        if (!context || !JS::InitSelfHostedCode(context)) return nullptr;
        static const JSClass global = {
            "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
        JS::RealmOptions options;
        JSObject *object = JS_NewGlobalObject(context, &global, nullptr, JS::FireOnNewGlobalHook, options);
        if (!object) return nullptr;
        static JS::PersistentRootedObject *kept = new JS::PersistentRootedObject(context, object);
        static JSContext *made = context;
        JS::EnterRealm(context, object);
        contextMade();
        // Gone before SpiderMonkey shuts down at exit (registered earlier, it runs later).
        std::atexit([] {
            delete kept;
            JS_DestroyContext(made);
            contextDestroyed();
        });
        return context;
    }();
    return cx;
}

} // namespace zuv::javascript
