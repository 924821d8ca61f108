// Selector profiles: per-selector call counts and durations.
#include "ZUVPlugInEnginePrv.h"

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
