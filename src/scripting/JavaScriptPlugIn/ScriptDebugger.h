// The script plug-in's debugger: SpiderMonkey's Debugger in a global of its
// own (a compartment of its own in the instance's context), driven by a small
// script there. Debug scripts are handles on its Debugger.Script objects;
// hooks and breakpoint handlers are the host's, called on the script thread.
#pragma once

#include "scripting/JavaScriptPlugIn/ScriptInstance.h"

#include <map>
#include <string>

namespace zuv::javascript {

class ScriptDebugger {
  public:
    explicit ScriptDebugger(ScriptInstance &self);
    ~ScriptDebugger();
    ScriptDebugger(const ScriptDebugger &) = delete;
    ScriptDebugger &operator=(const ScriptDebugger &) = delete;

    // Performs one of the debugger's selectors; false for any other selector.
    bool perform(ZUVPlugInEntry *entry, uint32_t selector, ZUVJavaScriptParams *b, ZUVErr *outErr);
    // The function hook for a host native (entering, then leaving); false ends the call.
    bool nativeCalled(JSObject *callee, bool entering);

  private:
    struct Hook {
        ZUVJavaScriptDebugHook hook = nullptr;
        void *closure = nullptr;
    };
    static bool hostStop(JSContext *cx, unsigned argc, JS::Value *vp);
    static bool hostNewScript(JSContext *cx, unsigned argc, JS::Value *vp);
    ZUVErr enable(bool on, ZUVJavaScriptParams *b);
    bool setUp();
    // Calls a function of the debugger's script with numbers and texts; the answer in the debugger's realm.
    bool call(const char *name, std::initializer_list<JS::Value> args, JS::MutableHandleValue result);
    ZUVErr scriptId(ZUVJavaScriptDebugScript script, double *outId) const;
    // Runs the host's hook; answers undefined to go on, null to end the script, a text to throw.
    JS::Value stop(const Hook &hook, ZUVJavaScriptDebugStop &where);
    ZUVErr evaluate(const char *text, ZUVJavaScriptParams *b);
    ZUVErr callStack(ZUVPlugInEntry *entry, ZUVJavaScriptParams *b);

    ScriptInstance &self_;
    JSContext *cx_;
    JS::PersistentRootedObject global_;
    bool enabled_ = false;
    int stops_ = 0;
    bool throwPending_ = false;
    std::string throwText_;
    Hook hooks_[kZUVJavaScriptDebugStopTopLevel + 1];
    std::map<uint64_t, Hook> breakpoints_;
    uint64_t nextBreakpoint_ = 1;
    ZUVJavaScriptDebugScriptHook scriptHook_ = nullptr;
    void *scriptHookClosure_ = nullptr;
};

} // namespace zuv::javascript
