// What hosts of the "SelectorFanout" plug-in pass and receive: its selectors,
// their parameter records and the instance's records. An instance stands for
// a list of observer plug-in instances: every selector it does not answer
// itself is called on each observer in turn, with the caller's own block.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kSelectorFanoutAddObserver = ZUV_FOURCC('s', 's', 'a', 'o'),
    kSelectorFanoutRemoveObserver = ZUV_FOURCC('s', 's', 'r', 'o'),
    kSelectorFanoutRemoveAllObservers = ZUV_FOURCC('s', 's', 'r', 'a'),
    kSelectorFanoutSetErrorMode = ZUV_FOURCC('s', 's', 's', 'e'),
};

// Error modes: 0 stops at the first failing observer; any other mode calls
// every observer; only 1 answers for an empty list.
enum : int32_t {
    kSelectorFanoutStopAtFirstError = 0,
    kSelectorFanoutAnswerWhenEmpty = 1,
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct SelectorFanoutObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct SelectorFanoutErrorModeParams {
    int32_t m_errorMode;
};
#pragma pack(pop)

// One observer of the list, in managed memory of the instance.
struct SelectorFanoutNode {
    xplLinkElem link;
    ZUVPlugInEntry *observer;
};

// The instance's locals.
struct SelectorFanoutLocals {
    xplLinkList observers; // of SelectorFanoutNode, in the order they were added
    int32_t errorMode;
};

static_assert(sizeof(SelectorFanoutObserverParams) == 8 && sizeof(SelectorFanoutErrorModeParams) == 4);
static_assert(sizeof(SelectorFanoutNode) == 32 && offsetof(SelectorFanoutNode, observer) == 24);
static_assert(sizeof(SelectorFanoutLocals) == 24 && offsetof(SelectorFanoutLocals, errorMode) == 20);
