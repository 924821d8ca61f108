// The locals of the switcher tests' observer plug-in.
#pragma once

#include "core/plugin/interfaces/SwitcherPlugIn.h"

struct SwitcherTestObserverLocals {
    int32_t count;
    SwitcherEventRecord last;
};
