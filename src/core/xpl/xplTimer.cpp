/*
 * Forwards timer work to one callback kept in the globals, which must be installed with
 * xplTimer_init before anything else here is used. Each call fills a request on the stack, and the
 * callback writes its answer into it before returning. The functions add the bookkeeping around
 * that: allocation, the active mark and the order of stopping and restarting.
 */
#include "core/xpl/xplTimer.h"

#include <sched.h>

void xplTimer_init(xplTimerCallback _timer_callback) {
    XPL_ASSERT(_timer_callback);
    xplGlobals_get()->timer_cb = _timer_callback;
}

static void timerRequest(uint32_t op, xplTimerRequest *r) {
    XPL_ASSERT(xplGlobals_get()->timer_cb);
    xplGlobals_get()->timer_cb(op, r);
}

uint32_t xplTimer_getTicks(void) {
    xplTimerRequest r{};
    timerRequest(XPL_TIMER_GET_TICKS, &r);
    return r.m_param.m_ticks_p.m_result;
}

uint32_t xplTimer_getSize(void) {
    xplTimerRequest r{};
    timerRequest(XPL_TIMER_GET_SIZE, &r);
    return r.m_param.m_ticks_p.m_result;
}

xplTimer *xplTimer_create(int32_t _interval, xplTimerFunc _callback, void *_user_data) {
    XPL_ASSERT(_callback);
    uint32_t size = xplTimer_getSize();
    // The callback may ask for a larger block than xplTimer, but never gets a smaller one.
    if (size < sizeof(xplTimer)) size = sizeof(xplTimer);
    auto *timer = static_cast<xplTimer *>(xpl_zeromalloc(size));
    if (!timer) return nullptr;
    timer->m_interval = _interval;
    timer->m_callback = _callback;
    timer->m_user_data = _user_data;
    return timer;
}

int32_t xplTimer_activate(xplTimer *_timer) {
    XPL_ASSERT(_timer);
    // A running timer is stopped first, so activating it again restarts it.
    xplTimer_deactivate(_timer);
    xplTimerRequest r{};
    r.m_param.m_activate_p = {_timer, 0};
    timerRequest(XPL_TIMER_ACTIVATE, &r);
    _timer->m_active = r.m_param.m_activate_p.m_result;
    return _timer->m_active;
}

int32_t xplTimer_deactivate(xplTimer *_timer) {
    XPL_ASSERT(_timer);
    if (!_timer->m_active) return 1; // nothing to do: report it as done
    while (_timer->m_busy) sched_yield();
    xplTimerRequest r{};
    r.m_param.m_activate_p = {_timer, 0};
    timerRequest(XPL_TIMER_DEACTIVATE, &r);
    _timer->m_active = 0;
    return r.m_param.m_activate_p.m_result;
}

int32_t xplTimer_changeInterval(xplTimer *_timer, int32_t _interval) {
    XPL_ASSERT(_timer);
    if (_timer->m_interval == _interval) return 1;
    bool wasActive = _timer->m_active != 0;
    if (wasActive) {
        int32_t result = xplTimer_deactivate(_timer);
        // The old interval is kept here, yet the timer is already marked inactive.
        if (result != 1) return result;
    }
    _timer->m_interval = _interval;
    return wasActive ? xplTimer_activate(_timer) : 1;
}

void xplTimer_delete(xplTimer *_timer) {
    if (!_timer) return;
    // Must come before the release, so that a busy timer is waited for while its memory still
    // exists.
    xplTimer_deactivate(_timer);
    xpl_free(_timer);
}
