// The "SelectorFanout" bundle: one instance stands for a list of observer
// plug-in instances; a selector it does not answer itself goes to each of
// them in the order they were added, with the caller's own block, so that
// what one observer writes into the block the next one sees.
#include "plugins/SelectorFanout/SelectorFanout.h"

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// Function number of the fan-out's own error reports.
enum { kFnForward = 1 };

SelectorFanoutLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<SelectorFanoutLocals>(entry);
}

// The cast holds because link is the first member of SelectorFanoutNode, so both share one
// address. Putting a field ahead of link would break each use of this function.
SelectorFanoutNode *nodeOf(xplLinkElem *link) { return reinterpret_cast<SelectorFanoutNode *>(link); }

// Compares instance pointers from the head on and answers null when none matches. Adding and
// removing both go through it, which is what keeps an observer to one node at most.
SelectorFanoutNode *find(SelectorFanoutLocals *l, ZUVPlugInEntry *observer) {
    for (xplLinkElem *e = l->observers.m_next; e; e = e->m_next)
        if (nodeOf(e)->observer == observer) return nodeOf(e);
    return nullptr;
}

// Adding an observer twice succeeds without a second node, so it is still called once per selector
// and one removal is enough to drop it. Null is refused before the list is searched.
ZUVErr addObserver(ZUVPlugInEntry *entry, SelectorFanoutLocals *l, ZUVPlugInEntry *observer) {
    if (!observer) return ZUVPLUGIN_PARAM_ERR;
    if (find(l, observer)) return ZUVPLUGIN_NOERR;
    void *memory = nullptr;
    // The node is allocated on the fan-out's own entry, so it has to be freed with that same
    // entry. If the allocation fails, the list has not been touched yet.
    if (ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, sizeof(SelectorFanoutNode), &memory, __FILE__, __LINE__))
        return err;
    auto *node = static_cast<SelectorFanoutNode *>(memory);
    node->observer = observer;
    xplLinkList_appendElem(&l->observers, &node->link);
    return ZUVPLUGIN_NOERR;
}

// Removing an observer that is not on the list succeeds and changes nothing; only null is an
// error. The node is freed, the observer instance itself is left alone.
ZUVErr removeObserver(ZUVPlugInEntry *entry, SelectorFanoutLocals *l, ZUVPlugInEntry *observer) {
    if (!observer) return ZUVPLUGIN_PARAM_ERR;
    if (SelectorFanoutNode *node = find(l, observer)) {
        // Unlinking comes first because the link lives inside the node that is freed next.
        xplLinkList_removeElem(&l->observers, &node->link);
        ZUVPlugInEngine_memFree(entry, node);
    }
    return ZUVPLUGIN_NOERR;
}

// Takes the head again on each round instead of stepping along, so nothing is read from a node
// after it was freed. An empty list ends the loop at once.
void removeAllObservers(ZUVPlugInEntry *entry, SelectorFanoutLocals *l) {
    while (xplLinkElem *first = l->observers.m_next) {
        xplLinkList_removeElem(&l->observers, first);
        ZUVPlugInEngine_memFree(entry, nodeOf(first));
    }
}

// The selector on every observer in turn. An observer that is no longer an
// instance of the engine is not called: it counts as a call that answered
// ZUVPLUGIN_NOT_AN_INSTANCE_ERR.
ZUVErr forward(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    SelectorFanoutLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    // An empty list returns no error in every mode, but only mode 1 stamps the block. Without the
    // stamp the caller gets ZUVPLUGIN_NO_ANSWER_ERR from the engine, as the tests show for modes 0
    // and 2.
    if (!l->observers.m_next) {
        if (l->errorMode == kSelectorFanoutAnswerWhenEmpty) ZUVPlugIn_stamp(params);
        return ZUVPLUGIN_NOERR;
    }
    ZUVPlugInEngine *engine = entry->m_engine;
    // Holds the result of the latest observer only. Outside mode 0 a later success replaces an
    // earlier failure: success, failure, success ends as ZUVPLUGIN_NOERR.
    ZUVErr status = ZUVPLUGIN_NOERR;
    for (xplLinkElem *e = l->observers.m_next; e;) {
        xplLinkElem *next = e->m_next; // an observer may take itself off the list
        ZUVPlugInEntry *observer = nodeOf(e)->observer;
        // The list keeps bare pointers and an observer's node stays on it after that observer was
        // freed, so the engine is asked before each call.
        if (ZUVPlugInEngine_isPlugInInstance(engine, observer) != ZUVPLUGIN_NOERR)
            status = ZUVPlugInEnginePrv_reportError(engine, entry, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, kFnForward,
                                                    __FILE__, __LINE__);
        else
            status = ZUVPlugInEngine_callPlugInSelector(engine, observer, selector, params);
        // The test covers both branches above: in mode 0 an observer that is gone ends the round
        // just as a failing one does.
        if (status != ZUVPLUGIN_NOERR && l->errorMode == kSelectorFanoutStopAtFirstError) break;
        e = next;
    }
    return status;
}

ZUVErr ownSelector(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    SelectorFanoutLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    switch (selector) {
    case kSelectorFanoutAddObserver:
        return addObserver(entry, l, readParam<SelectorFanoutObserverParams>(params, 0).m_observer);
    case kSelectorFanoutRemoveObserver:
        return removeObserver(entry, l, readParam<SelectorFanoutObserverParams>(params, 0).m_observer);
    case kSelectorFanoutRemoveAllObservers: removeAllObservers(entry, l); return ZUVPLUGIN_NOERR;
    case kSelectorFanoutSetErrorMode:
        // The value is stored unchecked. A mode such as 2 calls all observers like mode 1 but
        // leaves the block unstamped when the list is empty.
        l->errorMode = readParam<SelectorFanoutErrorModeParams>(params, 0).m_errorMode;
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_NOERR;
}

// The nodes are given back before the locals are reset, since the reset clears the list head that
// leads to them. Afterwards the list is empty and the mode is 0.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    SelectorFanoutLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    removeAllObservers(entry, l);
    *l = SelectorFanoutLocals{};
    return ZUVPLUGIN_NOERR;
}

constexpr uint32_t kIn = 0;

ZUVPlugInParamDesc observerParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc noParams[] = {ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc errorModeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'r', 'r', 'm'), "m_errorMode", kZUVPlugInVarInt32, 4, kIn, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// Selectors to be answered here need a route; others may be passed on to the observers. A new
// selector of the fan-out's own therefore needs a route, a case in ownSelector and a row in
// ZUVPlugIn_selectors.
const Route kRoutes[] = {
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
    {kSelectorFanoutAddObserver, ownSelector},
    {kSelectorFanoutRemoveObserver, ownSelector},
    {kSelectorFanoutRemoveAllObservers, ownSelector},
    {kSelectorFanoutSetErrorMode, ownSelector},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('F', 'L', 'O', 'W'),
    ZUV_FOURCC('S', 'P', 'L', 'I'),
    0,
    0,
    sizeof(SelectorFanoutLocals),
    {0xD1, 0xEB, 0x33, 0x0D, 0x17, 0x40, 0x42, 0x90, 0x8D, 0x92, 0x97, 0xA2, 0x6B, 0xAF, 0x6B, 0xAE},
    "SelectorFanout",
    nullptr,
    nullptr,
};

// Adding and removing share observerParams because both take the same 8-byte record. Removing all
// has no record, so its row states the size itself.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSelectorFanoutAddObserver, "addObserver", observerParams, SelectorFanoutObserverParams,
                  nullptr),
    ZUVPLUGIN_ROW(kSelectorFanoutRemoveObserver, "removeObserver", observerParams,
                  SelectorFanoutObserverParams, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kSelectorFanoutRemoveAllObservers, "removeAllObservers", noParams,
                           ZUVPLUGIN_NO_PARAMS_SIZE, nullptr),
    ZUVPLUGIN_ROW(kSelectorFanoutSetErrorMode, "setErrorMode", errorModeParams, SelectorFanoutErrorModeParams,
                  nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatchPassingOn(kRoutes, forward, entry, selector, params);
}

} // extern "C"
