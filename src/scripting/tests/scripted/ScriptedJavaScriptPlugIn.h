// A stand-in "JavaScript PlugIn" for the facade's tests: it answers every
// selector of the script plug-in as the test scripted it and keeps what it
// was sent. The test hands it its script with 'tscr' on the plug-in's entry.
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"

#include <atomic>

enum { kScriptedJavaScriptSetScript = ZUV_FOURCC('t', 's', 'c', 'r') };

struct ScriptedJavaScript {
    ZUVErr status = ZUVPLUGIN_NOERR; // the answer of every selector of the script plug-in
    uint32_t writeSlots = 0;         // bit i set: slot i is set to slots[i] before answering
    uint64_t slots[9] = {};
    ZUVErr initInstanceStatus = ZUVPLUGIN_NOERR; // the answer to making an instance
    std::atomic<uint32_t> lastSelector{0};
    ZUVJavaScriptParams lastBlock{}; // the block as the last selector got it
};
