// Selector profiles: per-selector call counts and durations.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cfloat>

ZUVErr ZUVPlugInEnginePrv_initSelectorProfile(ZUVPlugInSelectorProfile *profile) {
    if (!profile) return ZUVPLUGIN_PARAM_ERR;
    ZUVPlugInSelectorProfile reset = {0, FLT_MAX, 0, 0, 0, 0};
    *profile = reset;
    return ZUVPLUGIN_NOERR;
}

void ZUVPlugInEnginePrv_updateSelectorProfile(ZUVPlugInSelectorProfile *profile, float seconds, uint32_t windowSize) {
    ZUVPlugInSelectorProfile p = *profile;
    p.m_calls += 1;
    p.m_sum += seconds;
    if (seconds < p.m_min) p.m_min = seconds;
    if (seconds > p.m_max) p.m_max = seconds;
    p.m_average = p.m_sum / float(p.m_window + 1);
    p.m_window += 1;
    // the mean of a finished window becomes the first sample of the next
    if (p.m_window >= windowSize) {
        p.m_window = 1;
        p.m_sum = p.m_average;
    }
    *profile = p;
}

ZUVErr ZUVPlugInEngine_getPlugInSelectorProfile(ZUVPlugInEntry *entry, uint32_t selector,
                                                ZUVPlugInSelectorProfile **outProfile) {
    if (!entry || !outProfile) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    *outProfile = nullptr;
    if (!entry->m_profiles) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_PROFILE_ERR, ZUVPLUGIN_FN_PROFILES);
    uint32_t row = 0;
    ZUVErr err = ZUVPlugInEngine_findSelector(entry, selector, &row);
    if (err != ZUVPLUGIN_NOERR) return err;
    *outProfile = &entry->m_profiles[row];
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceProfiles(ZUVPlugInEntry *entry, ZUVPlugInSelectorProfile **outArray) {
    if (!entry || !outArray) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    uint32_t count = 0;
    ZUVErr err = ZUVPlugInEngine_countPlugInSelectors(entry, &count);
    if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(entry->m_engine, entry, err, ZUVPLUGIN_FN_PROFILES);
    if (!entry->m_profiles) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_PROFILE_ERR, ZUVPLUGIN_FN_PROFILES);
    for (uint32_t i = 0; i < count; ++i) outArray[i] = &entry->m_profiles[i];
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_resetPlugInProfiles(ZUVPlugInEntry *entry) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    if (!entry->m_profiles) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_PROFILE_ERR, ZUVPLUGIN_FN_PROFILES);
    uint32_t count = 0;
    ZUVPlugInEngine_countPlugInSelectors(entry, &count);
    for (uint32_t i = 0; i < count; ++i) ZUVPlugInEnginePrv_initSelectorProfile(&entry->m_profiles[i]);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_resetPlugInSelectorProfile(ZUVPlugInEntry *entry, uint32_t selector) {
    ZUVPlugInSelectorProfile *profile = nullptr;
    ZUVErr err = ZUVPlugInEngine_getPlugInSelectorProfile(entry, selector, &profile);
    return err != ZUVPLUGIN_NOERR ? err : ZUVPlugInEnginePrv_initSelectorProfile(profile);
}

ZUVErr ZUVPlugInEngine_setProfileEnable(ZUVPlugInEngine *engine, int32_t on) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    ZUVPlugInEnginePrv_switchFlag(engine->m_flags, kZUVPlugInEngineFlagProfiling, on, nullptr);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getProfileEnable(ZUVPlugInEngine *engine, int32_t *outOn) {
    if (!engine || !outOn) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    *outOn = (engine->m_flags & kZUVPlugInEngineFlagProfiling) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInProfileEnable(ZUVPlugInEntry *entry, int32_t on) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    ZUVPlugInEnginePrv_switchFlag(entry->m_flags, kZUVPlugInFlagProfiling, on, nullptr);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInProfileEnable(ZUVPlugInEntry *entry, int32_t *outOn) {
    if (!entry || !outOn) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    *outOn = (entry->m_flags & kZUVPlugInFlagProfiling) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_enableProfileForAllInstances(ZUVPlugInEngine *engine, int32_t on) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PROFILES);
    ZUVPlugInEngineLockGuard lock(engine);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInEntry>(engine->m_instances, [&](ZUVPlugInEntry *instance) {
        ZUVPlugInEnginePrv_switchFlag(instance->m_flags, kZUVPlugInFlagProfiling, on, nullptr);
    });
    return ZUVPLUGIN_NOERR;
}
