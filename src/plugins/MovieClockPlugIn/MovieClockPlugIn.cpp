// The "MovieClockPlugIn" bundle: a time base on the host's clock, made when
// the first instance is made and shared by all, read at a time scale of
// 1,000,000 (a microsecond clock). The movie output plug-in takes it for
// outputs without a clock of their own.
#include "plugins/MovieClockPlugIn/MovieClockPlugIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

MovieClockGlobals *globalsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::globalsOf<MovieClockGlobals>(entry);
}

// 'tpin': the time base, running at rate 1 from the clock's own time.
ZUVErr init(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVPlugIn_init(params);
    MovieClockGlobals *g = globalsOf(entry);
    // An existing time base is kept, so running this again neither restarts the clock nor leaks
    // the first one.
    if (!g || g->m_timebase) return ZUVPLUGIN_NOERR;
    // The globals hold a reference of their own to the host clock, given back in freeClock().
    ZUVClockRef clock = ZUVClockRetain(ZUVClockGetHostTimeClock());
    ZUVTimebaseRef timebase = nullptr;
    // The steps run in order and stop at the first failure. Starting from the clock's current time
    // at rate 1.0 keeps the time base level with the host clock.
    if (ZUVTimebaseCreateWithMasterClock(clock, &timebase) != ZUVTimebaseSuccess ||
        ZUVTimebaseSetTime(timebase, ZUVClockGetTime(clock)) != ZUVTimebaseSuccess ||
        ZUVTimebaseSetRate(timebase, 1.0) != ZUVTimebaseSuccess) {
        ZUVTimebaseRelease(timebase);
        ZUVClockRelease(clock);
        return ZUVPLUGIN_GENERIC_ERR;
    }
    // The globals are filled only after every step has succeeded, so getTime() never meets a time
    // base that is not running.
    g->m_clock = clock;
    g->m_timebase = timebase;
    return ZUVPLUGIN_NOERR;
}

// 'tpfr': the plug-in is unloaded.
ZUVErr freeClock(ZUVPlugInEntry *entry) {
    MovieClockGlobals *g = globalsOf(entry);
    if (!g) return ZUVPLUGIN_NOERR;
    // The time base goes before the clock it follows. Both pointers are then cleared, so a later
    // init would build them again.
    if (g->m_timebase) ZUVTimebaseRelease(g->m_timebase);
    if (g->m_clock) ZUVClockRelease(g->m_clock);
    *g = {};
    return ZUVPLUGIN_NOERR;
}

// Reads the shared globals, so instances asked at the same moment give the same time. Without a
// time base it returns an error and leaves the record unwritten.
ZUVErr getTime(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieClockGlobals *g = globalsOf(entry);
    if (!g || !g->m_timebase) return ZUVPLUGIN_PARAM_ERR;
    // The value becomes a count of microseconds: 1.5 seconds is returned as 1,500,000.
    const ZUVMediaTime now = ZUVMediaTimeConvertScale(ZUVTimebaseGetTime(g->m_timebase), kMovieClockTimeScale,
                                                      ZUVMediaTimeRound_Default);
    writeParam(params, 0, MovieClockTimeParams{now.value});
    return ZUVPLUGIN_NOERR;
}

ZUVErr getScale(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieClockGlobals *g = globalsOf(entry);
    if (!g || !g->m_timebase) return ZUVPLUGIN_PARAM_ERR;
    // The scale is a constant, yet it is refused without a time base, so a host learns of a failed
    // init from either selector.
    writeParam(params, 0, MovieClockScaleParams{int64_t(kMovieClockTimeScale)});
    return ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc getTimeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_time", kZUVPlugInVarInt64, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc getScaleParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'c', 'a', 'l'), "m_scale", kZUVPlugInVarInt64, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// freeClock() takes no parameters and is adapted by onEntry; init() is routed directly because it
// passes its parameters on to ZUVPlugIn_init().
const Route kRoutes[] = {
    {kMovieClockGetTime, getTime},
    {kMovieClockGetScale, getScale},
    {kZUVPlugInSelectorInit, init},
    {kZUVPlugInSelectorFree, onEntry<freeClock>},
};

} // namespace

extern "C" {

// The size of the state is given for the globals and is 0 for the locals, as instances keep
// nothing of their own.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('C', 'L', 'C', 'K'),
    ZUV_FOURCC('Q', 'T', 'C', 'K'),
    0,
    sizeof(MovieClockGlobals),
    0,
    {0xE4, 0x74, 0xA7, 0xC4, 0x41, 0x77, 0x42, 0x95, 0xAB, 0xD5, 0xF7, 0x68, 0xEC, 0x91, 0x29, 0x67},
    "MovieClockPlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kMovieClockGetTime, "getTime", getTimeParams, MovieClockTimeParams, nullptr),
    ZUVPLUGIN_ROW(kMovieClockGetScale, "getScale", getScaleParams, MovieClockScaleParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
