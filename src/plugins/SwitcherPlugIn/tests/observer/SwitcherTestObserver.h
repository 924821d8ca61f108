// The locals of the switcher tests' observer plug-in.
#pragma once

#include "SwitcherPlugIn.h"

struct SwitcherTestObserverLocals {
    int32_t count;
    SwitcherEventRecord last;
};
