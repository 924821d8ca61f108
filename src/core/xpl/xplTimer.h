// The portable timer front end: requests to the host's timer callback.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

enum {
    XPL_TIMER_GET_TICKS = 0,
    XPL_TIMER_GET_SIZE = 1,
    XPL_TIMER_ACTIVATE = 4,
    XPL_TIMER_DEACTIVATE = 5,
};

typedef void (*xplTimerFunc)(void *_user_data);

// The layout is fixed for 64-bit pointers: three 32-bit fields take 12 bytes, 4 bytes of padding
// put the callback at offset 16, and two 8-byte pointers end the struct at 32. The assertion at
// the end stops a C++ build when a changed field moves this.
typedef struct xplTimer {
    int32_t m_interval;
    volatile int32_t m_active;
    volatile int32_t m_busy; // set by the platform while the callback runs
    xplTimerFunc m_callback;
    void *m_user_data;
} xplTimer;

typedef struct { uint32_t m_result; } xplTimerTicksParam;
typedef struct { xplTimer *m_timer; int32_t m_result; } xplTimerActivateParam;

// The two members share storage, so only the one that fits the request code may be read: a result
// written through one lies at a different offset in the other.
typedef struct xplTimerRequest {
    union {
        xplTimerTicksParam m_ticks_p; // ticks and size
        xplTimerActivateParam m_activate_p; // activate and deactivate
    } m_param;
} xplTimerRequest;

ZUV_EXPORT void xplTimer_init(xplTimerCallback _timer_callback);
ZUV_EXPORT uint32_t xplTimer_getTicks(void);
ZUV_EXPORT uint32_t xplTimer_getSize(void);
ZUV_EXPORT xplTimer *xplTimer_create(int32_t _interval, xplTimerFunc _callback, void *_user_data);
ZUV_EXPORT int32_t xplTimer_activate(xplTimer *_timer);
ZUV_EXPORT int32_t xplTimer_deactivate(xplTimer *_timer);
ZUV_EXPORT int32_t xplTimer_changeInterval(xplTimer *_timer, int32_t _interval);
ZUV_EXPORT void xplTimer_delete(xplTimer *_timer);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(xplTimer, m_callback) == 16 && sizeof(xplTimer) == 32);
#endif
