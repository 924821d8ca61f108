// The plug-in engine: the host side of the plug-in system. It finds the
// plug-in bundles of a folder, loads and checks them against the contract
// (ZUVPlugIn.h), makes instances and calls their selectors, and answers the
// host selectors plug-ins call back with.
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "core/plugin/ZUVPlugIn.h"
#include "core/xpl/xplCRC32.h"

#include <pthread.h>
#include <stdarg.h>

// Everything down to ZUV_EXTERN_C_END keeps to plain C, so there are no overloads: two ways of
// doing one job need two names, as with callPlugInSelector and callPlugInNamedSelector. Nearly all
// functions give their status as a ZUVErr and their result through an out pointer, so check the
// status before using what the pointer received.
ZUV_EXTERN_C_BEGIN

// The host's routine that runs a selector call on its own terms (normally on
// its main run loop): it must run dispatch(entry, selector, params) and return its result.
typedef ZUVErr (*ZUVPlugInPerformSelectorCallback)(ZUVPlugInDispatchFunction dispatch, ZUVPlugInEngine *engine,
                                                   ZUVPlugInEntry *entry, uint32_t selector,
                                                   ZUVPlugInParams *params, uint32_t argument);

// Each value is a single bit, so both can be on in one flag word: 0x01 | 0x02 = 0x03. A further
// flag has to take an unused bit, the next being 0x04; a value such as 0x03 would read as both of
// these.
enum {
    kZUVPlugInEngineFlagProfiling = 0x01,
    kZUVPlugInEngineFlagSilent = 0x02,
};

// An absolute path in the system-wide Library folder of macOS, not the one in a user's home, so a
// plug-in placed here is there for all accounts. It ends in a slash, so an item name can be
// appended directly.
#define ZUVPLUGIN_DEFAULT_FOLDER "/Library/Application Support/Quorvane/Plugins/"
// In bytes: 0x20000 is 131072, or 128 KiB. The u suffix keeps it unsigned like the uint32_t sizes
// it is used with, so comparing the two does not mix signed and unsigned.
#define ZUVPLUGIN_SCRATCHPAD_SIZE 0x20000u
// Counted in timed calls, not in seconds: a profile restarts its window when this many calls have
// been added, so its figures describe recent calls and not the whole life of the plug-in.
#define ZUVPLUGIN_PROFILE_WINDOW 10000u
#define ZUVPLUGIN_SELF_TEST_INTERVAL 25u
#define ZUVPLUGIN_MAX_FOLDER_ITEMS 1024u
// This is the length of the array inside the engine record. Changing it changes the size of
// ZUVPlugInEngine and the offset of each field after the array, so all code that uses the record
// must be rebuilt together.
#define ZUVPLUGIN_SCRATCHPAD_PENDING 32

// A scratchpad region given back out of order, kept until the regions above it are back.
typedef struct ZUVPlugInScratchRegion {
    // Address and size together give the end of the region, m_address + m_size. That is what tells
    // whether it touches the current top of the scratchpad: a region at offset 0x100 of size 0x300
    // ends at 0x400, and can be taken back once the top has come down to 0x400.
    uint8_t *m_address;
    uint32_t m_size;
} ZUVPlugInScratchRegion;

// The engine record: one per host process as a rule (g_plugin_engine).
struct ZUVPlugInEngine {
    // Masters and instances are both ZUVPlugInEntry records and differ only in the list that holds
    // them. The compiler therefore accepts one in place of the other; go by the parameter names
    // plugIn and instance to see which is expected.
    xplLinkList m_plugIns; // master entries in the order found
    uint32_t m_flags;
    // A single slot for the whole engine, so a later error replaces an earlier one. The value
    // returned by a call is the reliable way to tell how that call ended.
    ZUVErr m_lastError;
    // This callback and the error and hash callbacks below are the engine-wide ones. Each also has
    // a setter that takes a ZUVPlugInEntry, so a single plug-in can be given a different one.
    ZUVPlugInHostCallback m_hostCallback;
    ZUVPlugInErrorCallback m_errorCallback;
    ZUVPlugInHashCallback m_hashCallback;
    xplLinkList m_instances; // every live instance, in creation order
    // Held by value, so the CRC-32 data lives exactly as long as the engine record and needs no
    // separate release.
    xplCRC32Param m_hashTable;
    uint32_t m_profileWindow;
    // Holds ZUVPlugInListener records, chained through their m_link fields. The list below does
    // the same with ZUVPlugInUserValue records, so neither kind of record may be on two lists at
    // once through its one link.
    xplLinkList m_listeners;
    xplLinkList m_userValues;
    ZUVPlugInPerformSelectorCallback m_performSelector;
    // Unsigned, so counting past 4294967295 goes back to 0 and is not undefined, as overflow of a
    // signed counter would be.
    uint32_t m_idleCount;
    uint32_t m_selfTestInterval;
    int32_t m_maxLogLevel;
    // The scratchpad has a mutex of its own, apart from m_lock, so taking or returning scratch
    // memory need not wait for a thread that holds the engine lock. Code that needs both must take
    // them in the same order everywhere, or two threads can each wait for the other.
    ZUVCSMutex m_scratchpadMutex;
    uint32_t m_scratchpadSize;
    // The three pointers describe one buffer and keep the order start <= current <= end. What is
    // in use is current - start and what is left is end - current: with the default 0x20000 bytes,
    // regions of 0x100 and 0x300 leave current at start + 0x400 and 0x1FC00 bytes free, before any
    // rounding for alignment.
    uint8_t *m_scratchpadStart;
    uint8_t *m_scratchpadCurrent;
    uint8_t *m_scratchpadEnd;
    // At most 32 regions can wait here at one time. They arise when releases do not run in the
    // reverse order of the allocations: if A is taken before B and returned first, A must wait
    // until B is back, because the top can only come down past both together. Code that releases
    // in reverse order needs no entry.
    ZUVPlugInScratchRegion m_scratchpadPending[ZUVPLUGIN_SCRATCHPAD_PENDING];
    // Being recursive, it lets a thread that already holds it lock again, which matters when a
    // plug-in calls back into the engine on the same thread. Each lock still needs its own unlock:
    // after two locks, one unlock leaves it held. As the mutex is stored by value, the engine
    // record must not be copied or moved once set up, since POSIX defines no use of a copied
    // mutex.
    pthread_mutex_t m_lock; // recursive
    // POSIX offers no way to ask whether a pthread_mutex_t has been initialised, so that has to be
    // recorded beside it. Locking or destroying a mutex that was not initialised is undefined.
    int32_t m_lockValid;
    struct ZUVPlugInEngineShared *m_shared; // the engine's own locks and queued-call counts, made by init
};

// ---- set-up, enumeration and loading -------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_init(ZUVPlugInEngine *engine, const char *folder, ZUVPlugInHostCallback hostCallback,
                                       int32_t maxLogLevel);
// Engine functions take a pointer to a record that the caller supplies, so the storage must
// outlive each instance and queued call that refers to it. This variant has one more argument than
// init, placed before maxLogLevel.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_initNewEngine(ZUVPlugInEngine *engine, const char *folder,
                                                ZUVPlugInHostCallback hostCallback, uint32_t ignored,
                                                int32_t maxLogLevel);
// Here maxLogLevel comes before stopOnError, while initAndLoadNewEngine takes stopOnError first.
// Both are int32_t, so swapped arguments compile without a warning: a level of 4 in the wrong
// place becomes a true stopOnError. Check the order when changing a call from one to the other.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_initAndLoad(ZUVPlugInEngine *engine, const char *folder,
                                              ZUVPlugInHostCallback hostCallback, int32_t maxLogLevel,
                                              int32_t stopOnError);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_initAndLoadNewEngine(ZUVPlugInEngine *engine, const char *folder,
                                                       ZUVPlugInHostCallback hostCallback, int32_t stopOnError,
                                                       int32_t maxLogLevel, uint32_t *word);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_initScratchpad(ZUVPlugInEngine *engine, uint32_t size);
// All scratchpad regions lie in the one buffer, so each address handed out by allocateScratchpad
// becomes invalid with it. Release them, or at least stop using them, before this call.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freeScratchpad(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_enumPlugIns(ZUVPlugInEngine *engine, const char *folder);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_countFolderFiles(const char *folder, uint32_t *outCount);
// There is no out argument here, nor in checkRequiredPlugInSelectors and validatePlugInIdentifier,
// so the verdict is the return code itself. Ignoring that code means that no check took place as
// far as the caller is concerned.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_checkSignature(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_loadAllPlugIns(ZUVPlugInEngine *engine, int32_t stopOnError);
// The index is a position in m_plugIns, which is in the order the bundles were found. It can
// change when the folder's contents change, so keep the entry pointer, name or identifier, not the
// index, to refer to a plug-in later.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_loadIndPlugIn(ZUVPlugInEngine *engine, uint32_t index);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_loadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callIdentifyPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                     ZUVPlugInParams *params);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callQueryPlugInSelectors(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                           ZUVPlugInParams *params);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_checkRequiredPlugInSelectors(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocPlugInProfiles(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
// Takes the entry alone, while allocPlugInProfiles also needs the engine.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freePlugInProfiles(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_unloadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_unloadAllPlugIns(ZUVPlugInEngine *engine, int32_t stopOnError);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freePlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freeAllPlugInInstances(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_free(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_reloadPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_reloadNamedPlugIn(ZUVPlugInEngine *engine, const char *name);
// The old setting comes back through outPrevious, so that a caller can silence the engine for one
// step and then restore what was there. If it was already silent, outPrevious gives a non-zero
// value, and passing that back keeps it silent; passing a fixed 0 would undo the outer caller's
// choice.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_beSilent(ZUVPlugInEngine *engine, int32_t silent, int32_t *outPrevious);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_lock(ZUVPlugInEngine *engine);
// Must be called on the thread that took the lock, once for each successful lock. This includes
// the early exits of a function, as a lock left behind blocks all other threads that want it.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_unlock(ZUVPlugInEngine *engine);

// ---- messages, logging, scratchpad and switches ------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_allocateScratchpad(ZUVPlugInEngine *engine, uint32_t size, void **outAddress);
// Needs the size as well as the address, so the caller must remember what it asked for and give
// back the same pair. Releasing in the reverse order of allocation returns the space at once; any
// other order uses up one of the pending places.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_releaseScratchpad(ZUVPlugInEngine *engine, uint32_t size, void *address);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_printMessage(ZUVPlugInEntry *entry, const char *text);
// The format attribute names argument 2 as the format and 3 as the first value, counted from 1, so
// the compiler can check the values against the format. Both numbers must be changed if a
// parameter is inserted. Text that comes from elsewhere belongs in a %s argument and not in the
// format, because a percent sign in it would be read as a conversion.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_printMessageF(ZUVPlugInEntry *entry, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
ZUV_EXPORT ZUVErr ZUVPlugInEngine_logPlugInMessage(ZUVPlugInEntry *entry, int32_t level, const char *text);
// The added level moves the format to argument 3 and the values to 4, hence other numbers than in
// printMessageF.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_logPlugInMessageF(ZUVPlugInEntry *entry, int32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
ZUV_EXPORT ZUVErr ZUVPlugInEngine_logEngineMessage(ZUVPlugInEngine *engine, int32_t level, const char *text);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_logEngineMessageF(ZUVPlugInEngine *engine, int32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes to a buffer passed as a plain char pointer, unlike the string lookups further down, which
// take the address of such a pointer.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getLogLevelName(int32_t level, char *buffer, uint32_t size);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getLogLevel(ZUVPlugInEngine *engine, int32_t *outLevel);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setLogLevel(ZUVPlugInEngine *engine, int32_t level);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInLogLevel(ZUVPlugInEntry *entry, int32_t *outLevel);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInLogLevel(ZUVPlugInEntry *entry, int32_t level);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getSelfTestInterval(ZUVPlugInEngine *engine, uint32_t *outInterval);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_plugInBeSilent(ZUVPlugInEntry *entry, int32_t silent, int32_t *outPrevious);
// May come back without the lock, so the return code decides whether to go on. Call unlock only if
// it was taken; unlocking a recursive mutex the thread does not hold is an error.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_tryLock(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setHostPerformSelectorCallback(ZUVPlugInEngine *engine,
                                                                 ZUVPlugInPerformSelectorCallback routine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_printDocumentation(ZUVPlugInEntry *entry);

// ---- host callbacks, error reporting, hashing, idle and self test --------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setErrorCallback(ZUVPlugInEngine *engine, ZUVPlugInErrorCallback callback);
// Works on one entry, so the engine-wide m_errorCallback stays in place for the other plug-ins.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInErrorCallback(ZUVPlugInEntry *entry, ZUVPlugInErrorCallback callback);
// Returns nothing, so it can report an error but cannot change the code that the failing function
// hands to its own caller. The function, file and line values describe where the error was raised.
ZUV_EXPORT void ZUVPlugInEngine_defaultErrorCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                                     int32_t function, const char *file, long line);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setHostCallback(ZUVPlugInEngine *engine, ZUVPlugInHostCallback callback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getHostCallback(ZUVPlugInEngine *engine, ZUVPlugInHostCallback *outCallback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getDefaultHostCallback(ZUVPlugInEngine *engine,
                                                         ZUVPlugInHostCallback *outCallback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setDefaultHostCallback(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInHostCallback(ZUVPlugInEntry *entry, ZUVPlugInHostCallback *outCallback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInHostCallback(ZUVPlugInEntry *entry, ZUVPlugInHostCallback callback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_defaultHostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                      uint32_t selector, void *block);
// The type of block depends on selector, and as a void pointer it gets no check from the compiler.
// A selector paired with the block of another one would be read with the wrong layout, so choose
// the two together.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callHostCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                                   void *block);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callEngineHostCallback(ZUVPlugInEngine *engine, uint32_t selector, void *block);
// The yes or no goes to outAnswer, and the return code only tells whether the question could be
// put. A caller that tests the return code alone would mix up an answer of no with a failed call.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_shouldPlugInHandleSelector(ZUVPlugInEntry *entry, uint32_t selector, void *value,
                                                             uint32_t number, uint32_t *outAnswer);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_shouldPlugInInstanceIdle(ZUVPlugInEntry *instance, void *value, uint32_t number,
                                                           uint32_t *outAnswer);
// Hashes can be compared only if the same routine made them. Set the callback before hashes are
// computed or stored: one made with the old routine will in general not match in
// findSelectorByHash afterwards.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setHashCallback(ZUVPlugInEngine *engine, ZUVPlugInHashCallback callback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInHashCallback(ZUVPlugInEntry *entry, ZUVPlugInHashCallback callback);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callHashCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const void *bytes,
                                                   uint32_t length, uint32_t *outHash);
// Has no entry parameter, unlike callHashCallback, so its result cannot depend on which plug-in
// asked.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_defaultHashCallback(ZUVPlugInEngine *engine, const void *bytes, uint32_t length,
                                                      uint32_t *outHash);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setSelfTestInterval(ZUVPlugInEngine *engine, uint32_t interval);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_idle(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_selfTest(ZUVPlugInEngine *engine);

// ---- instances --------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_createPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn,
                                                       ZUVPlugInEntry **outInstance);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_createPlugInInstanceByName(ZUVPlugInEngine *engine, const char *name,
                                                             ZUVPlugInEntry **outInstance);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_validatePlugInIdentifier(ZUVPlugInEntry *entry,
                                                           const ZUVPlugInDescription *description);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_calcPlugInSelectorParamsMaxSize(ZUVPlugInEntry *entry, uint32_t *outSize);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInID(ZUVPlugInEntry *entry, const char *id);
// The answer is in the return code, as there is no out argument. It matters because masters and
// instances have the same type, so nothing in a pointer's type tells which of the two it is.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);
// If calls are still queued for the instance, the actual release waits until the last one has
// ended. A return from here is therefore no proof that the instance is gone or that its
// completions have all run, but the caller must not use the pointer any more.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freePlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freeInstancesOfPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn);

// ---- calling selectors ----------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                     uint32_t selector, ZUVPlugInParams *params);
// Caller and target have the same type, so swapping them compiles and would send the selector to
// the wrong plug-in. The order is the same in all the FromPlugIn functions: who asks comes first,
// who is asked second.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                               ZUVPlugInEntry *target, uint32_t selector,
                                                               ZUVPlugInParams *params);
// The last argument has the same type and place as the last argument of
// ZUVPlugInPerformSelectorCallback. That routine returns the selector's result, so the call is
// synchronous even if it runs on another thread, and params may be on the caller's stack.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_performPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                        uint32_t selector, ZUVPlugInParams *params,
                                                        uint32_t argument);
// The selector is chosen by text at run time, so a misspelt name is not caught by the compiler, as
// a misspelt selector constant would be.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                          const char *name, ZUVPlugInParams *params);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInNamedSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                                    ZUVPlugInEntry *target, const char *name,
                                                                    ZUVPlugInParams *params);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_performPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                             const char *name, ZUVPlugInParams *params,
                                                             uint32_t argument);
// No format attribute is declared here, so the compiler does not compare format with the values
// that follow; a wrong count or type shows up only at run time. The usual promotions apply to the
// values: a float arrives as a double, and a char or short as an int, and whatever reads them must
// ask for those types.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInSelectorVarArg(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                           uint32_t selector, const char *format, ...);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callPlugInSelectorVarArgFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                                     ZUVPlugInEntry *target, uint32_t selector,
                                                                     const char *format, ...);
// Asynchronous calls: the engine copies the block, queues the call on queue
// and returns 0 at once. When a completion queue and a completion are given,
// completion(context, instance, the engine's copy, result) then runs on the
// completion queue while the worker waits; the copy is valid only during it.
// The copy of an asynchronous call's block is a managed block of the
// instance; the instance lives until its queued calls have ended (a free
// asked for meanwhile happens after the last of them).
typedef void (*ZUVPlugInCompletionFunction)(void *context, ZUVPlugInEntry *instance, ZUVPlugInParams *params,
                                            ZUVErr result);
// A return of 0 tells only that the call was queued. The selector's own result reaches the
// completion and nothing else, so a caller who needs it must give both a completion queue and a
// completion. Since the worker waits for the completion, completionQueue must not be a serial
// queue that is also running the worker: each would wait for the other. The context pointer must
// stay valid until the completion has run, which can be long after this returns.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_dispatchPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance,
                                                         uint32_t selector, ZUVPlugInParams *params,
                                                         ZUVDispatchQueueRef queue,
                                                         ZUVDispatchQueueRef completionQueue,
                                                         ZUVPlugInCompletionFunction completion, void *context);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_dispatchPlugInSelectorFromPlugIn(
    ZUVPlugInEngine *engine, ZUVPlugInEntry *caller, ZUVPlugInEntry *target, uint32_t selector,
    ZUVPlugInParams *params, ZUVDispatchQueueRef queue, ZUVDispatchQueueRef completionQueue,
    ZUVPlugInCompletionFunction completion, void *context);
// Uses the same queues, completion and copied block as dispatchPlugInSelector, and the same rules
// about waiting and about the life of context hold.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_dispatchPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance,
                                                              const char *name, ZUVPlugInParams *params,
                                                              ZUVDispatchQueueRef queue,
                                                              ZUVDispatchQueueRef completionQueue,
                                                              ZUVPlugInCompletionFunction completion, void *context);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_dispatchPlugInNamedSelectorFromPlugIn(
    ZUVPlugInEngine *engine, ZUVPlugInEntry *caller, ZUVPlugInEntry *target, const char *name,
    ZUVPlugInParams *params, ZUVDispatchQueueRef queue, ZUVDispatchQueueRef completionQueue,
    ZUVPlugInCompletionFunction completion, void *context);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callIndPlugIn(ZUVPlugInEngine *engine, uint32_t index, uint32_t selector,
                                                ZUVPlugInParams *params);
// One return code has to stand for the calls to several plug-ins, so it cannot say which of them
// failed. Where that matters, go through the plug-ins one by one with an iterator or with
// callIndPlugIn.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_callAllPlugIns(ZUVPlugInEngine *engine, uint32_t selector, ZUVPlugInParams *params,
                                                 int32_t stopOnError);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findSelectorByName(ZUVPlugInEntry *entry, const char *name, uint32_t *outIndex);

// ---- lookups used across the engine ------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getNumPlugIns(ZUVPlugInEngine *engine, uint32_t *outCount);
// The result is the return code; isPlugInLoaded, by contrast, has an out argument for it. The
// index is unsigned, so a -1 passed by mistake arrives as 4294967295, far past the end of any real
// list.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isPlugInIndexValid(ZUVPlugInEngine *engine, uint32_t index);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isInstanceIndexValid(ZUVPlugInEngine *engine, uint32_t index);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getIndPlugIn(ZUVPlugInEngine *engine, uint32_t index, ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getIndPlugInInstance(ZUVPlugInEngine *engine, uint32_t index,
                                                       ZUVPlugInEntry **outInstance);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findPlugInByName(ZUVPlugInEngine *engine, const char *name,
                                                   ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isPlugInLoaded(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, int32_t *outLoaded);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getFirstPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn,
                                                         ZUVPlugInEntry **outInstance);
// Only a pointer is passed and no length, so it must lead to the 16 raw bytes of a UUID, not to
// its 36-character text form.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findPlugInByUUID(ZUVPlugInEngine *engine, const uint8_t *uuid,
                                                   ZUVPlugInEntry **outEntry);

// By type and subtype. Array-filling lookups take an array large enough for
// every match (size it with the count function), a count place, or both.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInCountOfType(ZUVPlugInEngine *engine, uint32_t type, uint32_t *outCount);
// The array has no capacity argument, so the function cannot notice its end. When it is sized with
// the count function, nothing may add a match between the two calls: a count of 3 gives room for
// three pointers, and a fourth match would be written past them.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInsOfType(ZUVPlugInEngine *engine, uint32_t type, ZUVPlugInEntry **array,
                                                   uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceCountOfType(ZUVPlugInEngine *engine, uint32_t type,
                                                               uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstancesOfType(ZUVPlugInEngine *engine, uint32_t type,
                                                           ZUVPlugInEntry **array, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInCountOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type,
                                                              uint32_t subType, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInsOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                          ZUVPlugInEntry **array, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceCountOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type,
                                                                      uint32_t subType, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstancesOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type,
                                                                  uint32_t subType, ZUVPlugInEntry **array,
                                                                  uint32_t *outCount);
// Only one entry can come out, even when several match. Use getPlugInsOfTypeSubType where the
// others matter too.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type, uint32_t subType,
                                                         ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceOfTypeSubType(ZUVPlugInEngine *engine, uint32_t type,
                                                                 uint32_t subType, ZUVPlugInEntry **outInstance);
// This and the two tests below answer through the return code, so they can be used directly in a
// condition only after checking which code stands for a match.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isPlugInOfTypeSubType(ZUVPlugInEntry *entry, uint32_t type, uint32_t subType);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isInstanceOfTypeSubType(ZUVPlugInEntry *instance, uint32_t type, uint32_t subType);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isScriptingPlugInOfSubType(ZUVPlugInEntry *entry, uint32_t subType);

// By implemented selector.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInsImplementingSelector(ZUVPlugInEngine *engine, uint32_t selector,
                                                                 ZUVPlugInEntry **array, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstancesImplementingSelector(ZUVPlugInEngine *engine, uint32_t selector,
                                                                         ZUVPlugInEntry **array, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInsImplementingNamedSelector(ZUVPlugInEngine *engine, const char *name,
                                                                      ZUVPlugInEntry **array, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstancesImplementingNamedSelector(ZUVPlugInEngine *engine,
                                                                              const char *name,
                                                                              ZUVPlugInEntry **array,
                                                                              uint32_t *outCount);

// The bundle of a loaded plug-in (a zuv::Bundle in C++) and its identifier, both owned by the engine.
typedef struct ZUVBundleOpaque *ZUVBundleRef;
// Both the bundle and the identifier are borrowed: the caller must not release them, and must not
// rely on them after the plug-in is unloaded. Copy the text of the identifier if it is needed for
// longer.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInBundle(ZUVPlugInEntry *entry, ZUVBundleRef *outBundle);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInBundleIdentifier(ZUVPlugInEntry *entry, ZUVStringRef *outIdentifier);

// ---- strings: the out text is the caller's buffer of the given size -----------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                    ZUVStringRef table, ZUVStringRef key, char **outText,
                                                    uint32_t size);
// The table comes without a row count, so its end has to be marked by a row in the table itself. A
// table built by hand needs that closing row, or the search would run on into other memory.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findValueKeyEntry(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                    const ZUVPlugInValueKeyEntry *table, ZUVErr code,
                                                    const ZUVPlugInValueKeyEntry **outRow);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getKeyValueStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                            ZUVStringRef table, ZUVErr code,
                                                            const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                            uint32_t size);
// The same from the plug-in's own bundle (default table "Localizable").
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                          ZUVStringRef table, ZUVStringRef key, char **outText,
                                                          uint32_t size);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef key,
                                                  char **outText, uint32_t size);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInKeyValueStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                                  ZUVStringRef table, ZUVErr code,
                                                                  const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                                  uint32_t size);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInKeyValueString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                                          const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                          uint32_t size);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInErrorString(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                                       char **outText, uint32_t size);

// ---- selector tables and descriptors --------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEngine_countPlugInSelectors(ZUVPlugInEntry *entry, uint32_t *outCount);
// The index given back is a position in this entry's selector table, not the selector value. It
// means nothing for another plug-in, whose table may have a different order.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findSelector(ZUVPlugInEntry *entry, uint32_t selector, uint32_t *outIndex);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findSelectorByHash(ZUVPlugInEntry *entry, uint32_t hash, uint32_t *outIndex);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findPlugInSelectorByName(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                           const char *name, uint32_t *outIndex);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_countPlugInSelectorParams(ZUVPlugInEntry *entry, uint32_t selector,
                                                            uint32_t *outCount);
// Works on a bare descriptor array without an entry or a length, so the array must carry its own
// end mark. It lets parameters be counted where there is a descriptor list but no plug-in at hand.
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_countPlugInSelectorParams(const ZUVPlugInParamDesc *params, uint32_t *outCount);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInSelectorParamSize(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                             uint32_t selector, uint32_t *outSize);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInSelectorParamPtr(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                                            uint32_t selector, uint32_t param, ZUVPlugInParams *params,
                                                            void **outAddress);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_initSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInSelector *row);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_initPlugInSelectorParams(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry);

// ---- iterators, identifiers and protocols ----------------------------------------------------------
typedef struct ZUVPlugInIterator {
    // The iterator borrows the engine and remembers a position, not an entry. Adding or removing
    // entries during a walk can therefore shift what the position stands for, so that an entry is
    // skipped or met twice; collect entries first if the loop is to free them.
    ZUVPlugInEngine *m_engine;
    // Signed, unlike the uint32_t index of getIndPlugIn, so a place before the first entry can be
    // expressed while walking backwards.
    int32_t m_index;
    int32_t m_first;
} ZUVPlugInIterator;
typedef ZUVPlugInIterator ZUVPlugInInstanceIterator;

ZUV_EXPORT ZUVErr ZUVPlugInIterator_init(ZUVPlugInIterator *iterator, ZUVPlugInEngine *engine, int32_t index);
ZUV_EXPORT ZUVErr ZUVPlugInIterator_next(ZUVPlugInIterator *iterator, ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInIterator_prev(ZUVPlugInIterator *iterator, ZUVPlugInEntry **outEntry);
// The instance iterator is only another name for the same struct, so the compiler does not object
// to mixing the families. One set up here must be moved with the instance versions of next and
// prev, because the others go through the plug-ins.
ZUV_EXPORT ZUVErr ZUVPlugInInstanceIterator_init(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEngine *engine,
                                                 int32_t index);
ZUV_EXPORT ZUVErr ZUVPlugInInstanceIterator_next(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInInstanceIterator_prev(ZUVPlugInInstanceIterator *iterator, ZUVPlugInEntry **outEntry);

// Hands out a pointer to const text and takes no buffer size, so the caller gets text it does not
// own and must not change. Copy it if it has to outlive the entry.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInID(ZUVPlugInEntry *entry, const char **outText);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findPlugInByID(ZUVPlugInEngine *engine, const char *text, ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_findInstanceInByID(ZUVPlugInEngine *engine, const char *text,
                                                     ZUVPlugInEntry **outEntry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_isPlugInImplementingProtocol(ZUVPlugInEntry *entry, uint32_t protocol);
// The fourth argument stands in for the array when only the check is wanted; it is not written.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInsImplementingProtocol(ZUVPlugInEngine *engine, uint32_t protocol,
                                                                 ZUVPlugInEntry **array, void *alternative);

// ---- listeners and user values used by the engine itself ----------------------------------------------
typedef void (*ZUVPlugInListenerCallback)(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t event,
                                          uintptr_t value, uintptr_t userValue);
typedef struct ZUVPlugInListener {
    // As the first member, the link has the same address as the whole record, so a pointer to the
    // link can be cast back to the listener. Putting another field before it would break such
    // casts.
    xplLinkElem m_link;
    ZUVPlugInListenerCallback m_callback;
    // Wide enough for an integer or a pointer. Given at registration and passed to the callback as
    // its last argument, it lets one callback function serve several listeners with different
    // state.
    uintptr_t m_userValue;
} ZUVPlugInListener;
typedef struct ZUVPlugInUserValue {
    xplLinkElem m_link;
    uint32_t m_key;
    uintptr_t m_value;
} ZUVPlugInUserValue;

// The codes share their first two letters and differ in the last two. A new event needs a
// combination not used here, since listeners can tell events apart only by this value.
enum {
    kZUVPlugInEventNewInstance = ZUV_FOURCC('p', 'm', 'n', 'i'),
    kZUVPlugInEventFreeInstance = ZUV_FOURCC('p', 'm', 'f', 'i'),
    kZUVPlugInEventCallSelector = ZUV_FOURCC('p', 'm', 'c', 's'),
    kZUVPlugInEventSelectorProfile = ZUV_FOURCC('p', 'm', 's', 'p'),
};

// No event is named at registration, so a callback must look at its event argument and pass over
// those it does not know; events added later will then do no harm. Keep the record from
// outListener, as removeListener takes that and not the callback.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_addListener(ZUVPlugInEngine *engine, ZUVPlugInListenerCallback callback,
                                              uintptr_t userValue, ZUVPlugInListener **outListener);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_removeListener(ZUVPlugInEngine *engine, ZUVPlugInListener *listener);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_broadcastChange(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t event,
                                                  uintptr_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_freePlugInUserValues(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInUserData(ZUVPlugInEntry *entry, uint32_t *outData);
// Holds 32 bits only, so a 64-bit pointer would lose its upper half here. For a pointer use
// setPlugInUserValue, whose value is a uintptr_t.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInUserData(ZUVPlugInEntry *entry, uint32_t data);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t *outValue);
// Gives the removed value back through outValue, so a caller who stored a pointer can release what
// it leads to after the key is gone, without a separate lookup first.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_removeUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t value);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_removePlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t *outValue);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInUserFlags(ZUVPlugInEntry *plugIn, uint32_t *outFlags);
// Takes the whole word and no mask, so to turn on one bit, read the flags first and set the
// combination: 0x05 with 0x02 added is 0x07. Passing 0x02 alone would not carry over the other two
// bits.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInUserFlags(ZUVPlugInEntry *plugIn, uint32_t flags);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceUserFlags(ZUVPlugInEntry *instance, uint32_t *outFlags);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInInstanceUserFlags(ZUVPlugInEntry *instance, uint32_t flags);

// ---- selector profiles used by the call path ---------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_initSelectorProfile(ZUVPlugInSelectorProfile *profile);
// Adds one timed call of t seconds to a profile, restarting its window at windowSize.
ZUV_EXPORT void ZUVPlugInEnginePrv_updateSelectorProfile(ZUVPlugInSelectorProfile *profile, float seconds,
                                                         uint32_t windowSize);
// Gives a pointer to the profile and not a copy, so its figures can change as further calls are
// timed. Copy the struct first if several values have to belong together.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInSelectorProfile(ZUVPlugInEntry *entry, uint32_t selector,
                                                           ZUVPlugInSelectorProfile **outProfile);
// The array comes without a length. Take the bounds from the entry's selectors and do not look for
// an end mark.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceProfiles(ZUVPlugInEntry *entry, ZUVPlugInSelectorProfile **outArray);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_resetPlugInProfiles(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_resetPlugInSelectorProfile(ZUVPlugInEntry *entry, uint32_t selector);
// Profiling can be switched for the engine here, for one entry with setPlugInProfileEnable, or for
// all instances with enableProfileForAllInstances. Each has its own call, so reading one setting
// back does not tell the state of the others.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setProfileEnable(ZUVPlugInEngine *engine, int32_t on);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getProfileEnable(ZUVPlugInEngine *engine, int32_t *outOn);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_setPlugInProfileEnable(ZUVPlugInEntry *entry, int32_t on);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInProfileEnable(ZUVPlugInEntry *entry, int32_t *outOn);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_enableProfileForAllInstances(ZUVPlugInEngine *engine, int32_t on);

// The service headers come after this point because they build on the types declared above.
// Included at the top of the file, they would be read before ZUVPlugInEngine and the other types
// were complete. They also fall outside the C block, so they have to set the linkage of their own
// functions.
ZUV_EXTERN_C_END

// The services to plug-ins: managed memory, typed variables and file access.
#include "core/plugin/ZUVPlugInEngineFiles.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInEngineVariables.h"
