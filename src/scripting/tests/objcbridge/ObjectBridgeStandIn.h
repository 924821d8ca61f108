// A stand-in "ScriptObjectBridge" for the facade's tests: it answers 'init'
// with the status the test sets, counts its live instances and keeps the last
// blocks of 'init' and 'jooo'. The test reaches its state with 'tbst' on the
// plug-in's entry (slot: the address of an ObjectBridgeStandIn).
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"

enum { kObjectBridgeStandInSetState = ZUV_FOURCC('t', 'b', 's', 't') };

struct ObjectBridgeStandIn {
    ZUVErr initStatus = ZUVPLUGIN_NOERR;
    int liveInstances = 0;
    ZUVJavaScriptObjCInitParams lastInit{};
    ZUVJavaScriptObjCObjectParams lastObject{};
    JSObject *answer = nullptr; // what 'jooo' answers
};
