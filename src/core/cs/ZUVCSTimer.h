// Periodic timers: on a thread of their own or on a run loop.
#pragma once

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSPThread.h"

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_TIMER_OWN_THREAD = 0x01,       // runs on a thread of its own
    ZUVCS_TIMER_RUNLOOP = 0x02,          // run-loop timer, added later with zuvCSTimer_addToRunLoop
    ZUVCS_TIMER_MAIN_RUNLOOP = 0x04,     // run-loop timer on the main run loop, common modes
    ZUVCS_TIMER_CURRENT_RUNLOOP = 0x08,  // run-loop timer on the calling thread's run loop, common modes
};

// The callback's result on a timer thread: 1 ends the thread, 2 calls again
// at once, anything else waits for the next period. Run-loop timers ignore it.
enum {
    ZUVCS_TIMER_RESULT_STOP = 1,
    ZUVCS_TIMER_RESULT_AGAIN = 2,
};

typedef int32_t (*ZUVCSTimerCallback)(void *userData);

// A heap record made by zuvCSTimer_create. Its flag is polled by the timer
// thread, so the record keeps its natural alignment (not packed).
typedef struct ZUVCSTimer {
    uint8_t m_running;       // 1 while the timer runs; cleared by cancel
    int32_t m_options;       // ZUVCS_TIMER_...
    ZUVCSThread *m_thread;   // own-thread timers
    void *m_runLoopTimer;    // run-loop timers (the loop's timer object)
    ZUVCSTimerCallback m_callback;
    void *m_userData;
    double m_interval;       // seconds
    double m_firstFireTime;  // absolute time (ZUVAbsoluteTimeGetCurrent) when the first period starts
} ZUVCSTimer;

ZUV_EXPORT ZUVErr zuvCSTimer_create(ZUVCSTimer **outTimer, ZUVCSTimerCallback callback, void *userData,
                                    int32_t options, double interval, double firstFireTime);
ZUV_EXPORT ZUVErr zuvCSTimer_addToRunLoop(ZUVCSTimer *timer, ZUVRunLoopRef runLoop, const char *mode);
ZUV_EXPORT ZUVErr zuvCSTimer_cancel(ZUVCSTimer *timer);
ZUV_EXPORT ZUVErr zuvCSTimer_free(ZUVCSTimer *timer);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSTimer, m_options) == 4 && offsetof(ZUVCSTimer, m_thread) == 8 &&
              offsetof(ZUVCSTimer, m_callback) == 24 && offsetof(ZUVCSTimer, m_firstFireTime) == 48 &&
              sizeof(ZUVCSTimer) == 56);
#endif
