// A test bundle under the name "ScriptedGL" that records what a script
// graphic hands it. The test reaches its record with 'tgst' on an instance of
// its own (slot: the address of a RecordedScriptedGL).
#pragma once

#include "core/plugin/interfaces/ZUVScriptedGL.h"

#include <cstdint>

enum { kRecordingScriptedGLSetRecord = ZUV_FOURCC('t', 'g', 's', 't') };

struct RecordedScriptedGL {
    int setups = 0;        // 'ogsi' calls
    int liveInstances = 0; // instances made and not yet freed
    ZUVPlugInEntry *scriptInstance = nullptr;
    zuv::GLContext *context = nullptr;
    uintptr_t keptScript = 0, keptContext = 0; // the instance's user values 'oglp' and 'cglc'
};
